// The page's hold on the program, made once per visit: the worker's script
// as a Blob URL and the compiled module, which every conversion's worker
// instantiates; the private file that the PGN is written to; and, on a
// served page, the service worker that keeps the page offline.
//
// The worker starts from a Blob URL in both forms of the page, so that it
// keeps the page's Content-Security-Policy: a worker loaded from a URL of
// the server would take its policy from response headers, which a plain
// server does not send. The one file carries the module's glue, the
// worker's script and the module in two inline data blocks; the served page
// fetches them from its own folder.
'use strict';

const pawnshiftProgram = (() => {
  const inlinedScript = document.getElementById('worker-source');
  const inlinedModule = document.getElementById('module-source');
  const pageFolder = new URL('.', document.baseURI).href;
  // The private file system's folder of the pages' PGN files, as the worker
  // names it.
  const PGN_FOLDER = 'pgn';

  function base64Bytes(text) {
    const binary = atob(text.trim());
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function fetchText(name) {
    const response = await fetch(new URL(name, pageFolder));
    if (!response.ok) throw new Error(`${name}: ${response.status}`);
    return response.text();
  }

  async function load() {
    if (inlinedScript !== null) {
      return {
        workerUrl: URL.createObjectURL(new Blob([inlinedScript.textContent], { type: 'text/javascript' })),
        module: await WebAssembly.compile(base64Bytes(inlinedModule.textContent)),
      };
    }
    const [glue, worker, module] = await Promise.all([
      fetchText('pawnshift.js'),
      fetchText('worker.js'),
      WebAssembly.compileStreaming(fetch(new URL('pawnshift.wasm', pageFolder))),
    ]);
    return {
      workerUrl: URL.createObjectURL(new Blob([glue, '\n', worker], { type: 'text/javascript' })),
      module,
    };
  }
  const loaded = load();

  // This page's id names its private PGN file; the lock, held while the page
  // is open, tells other pages' workers to leave that file alone.
  const pageId = self.crypto?.randomUUID ? crypto.randomUUID() : null;
  if (pageId !== null && navigator.locks) {
    navigator.locks.request(pageId, () => new Promise(() => {})).catch(() => {});
  }
  // The file goes with the page: the folder's handle is at hand beforehand,
  // so that the removal leaves the page in one call as it closes. Should it
  // not be done, the next conversion of any page removes the file.
  let pgnFolder = null;
  if (pageId !== null && navigator.storage?.getDirectory) {
    navigator.storage.getDirectory()
      .then((root) => root.getDirectoryHandle(PGN_FOLDER, { create: true }))
      .then((folder) => {
        pgnFolder = folder;
      }, () => {});
  }
  // (A page kept for the Back button keeps its file.)
  window.addEventListener('pagehide', (event) => {
    if (pgnFolder !== null && !event.persisted) pgnFolder.removeEntry(`${pageId}.pgn`).catch(() => {});
  });

  if ('serviceWorker' in navigator && inlinedScript === null && location.protocol !== 'file:') {
    navigator.serviceWorker.register('service-worker.js').catch(() => {});
  }

  // A worker that runs one conversion, used as a Worker: onmessage, onerror,
  // postMessage({ files, args }) and terminate. It starts once the program
  // is loaded; the message gets the compiled module and the page's id.
  class ProgramWorker {
    constructor() {
      this.onmessage = null;
      this.onerror = null;
      this.worker = null;
      this.module = null;
      this.ended = false;
      this.ready = loaded.then(({ workerUrl, module }) => {
        if (this.ended) return;
        this.worker = new Worker(workerUrl);
        this.worker.onmessage = (event) => this.onmessage?.(event);
        this.worker.onerror = (event) => this.onerror?.(event);
        this.module = module;
      }, (error) => {
        const message = `the program did not load: ${error}`;
        this.onerror?.({ message, preventDefault() {} });
      });
    }

    postMessage({ files, args }) {
      this.ready.then(() => {
        if (this.worker !== null) this.worker.postMessage({ files, args: { ...args, pageId }, program: this.module });
      });
    }

    terminate() {
      this.ended = true;
      if (this.worker !== null) this.worker.terminate();
    }
  }

  return { startWorker: () => new ProgramWorker() };
})();

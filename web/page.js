// The page's side of a conversion: it gathers the files and settings, starts
// a worker that runs the program, and draws what the worker reports.
'use strict';

// The PGN's chunks are gathered into a Blob this often, so the browser can
// keep the finished part out of the page's memory.
const BLOB_PART_BYTES = 16 << 20;
const ADVICE_FILES = 'pick all files of the database, at least .bfi .bgh .bba .bgb .lib';

const byId = (id) => document.getElementById(id);
const form = byId('settings');
const filesInput = byId('files');
const convertButton = byId('convert');
const cancelButton = byId('cancel');
const progressBar = byId('progress');
const statusLine = byId('status');
const consoleText = byId('console');
const downloadLink = byId('download');

// The PGN as a list of Blobs, made from the chunks the worker sends.
function makePgnCollector() {
  const parts = [];
  let pending = [];
  let pendingBytes = 0;
  let totalBytes = 0;
  const gather = () => {
    if (pending.length === 0) return;
    parts.push(new Blob(pending));
    pending = [];
    pendingBytes = 0;
  };
  return {
    add(bytes) {
      pending.push(bytes);
      pendingBytes += bytes.length;
      totalBytes += bytes.length;
      if (pendingBytes >= BLOB_PART_BYTES) gather();
    },
    finish() {
      gather();
      return { blob: new Blob(parts, { type: 'application/x-chess-pgn' }), bytes: totalBytes };
    },
  };
}

let worker = null;
let downloadUrl = null;

function setStatus(text) {
  statusLine.textContent = text;
}

function showConsole(text) {
  consoleText.append(text);
}

function clearDownload() {
  downloadLink.hidden = true;
  downloadLink.removeAttribute('href');
  downloadLink.removeAttribute('download');
  if (downloadUrl !== null) URL.revokeObjectURL(downloadUrl);
  downloadUrl = null;
}

function setRunning(running) {
  convertButton.disabled = running;
  cancelButton.disabled = !running;
  document.body.dataset.state = running ? 'running' : 'idle';
}

function endWorker() {
  if (worker !== null) worker.terminate();
  worker = null;
  setRunning(false);
}

// The member files under the names the program opens: the database's base
// name with a lower-case extension, as a DOS machine's upper-case names are
// often spelt.
function memberFiles(files) {
  return Array.from(files, (file) => {
    const dot = file.name.lastIndexOf('.');
    const name = dot < 0 ? file.name : file.name.slice(0, dot) + file.name.slice(dot).toLowerCase();
    return { name, data: file };
  });
}

function programOptions() {
  const options = [];
  if (byId('standard').checked) options.push('-s');
  if (byId('ignore').checked) options.push('-i');
  const charset = byId('charset').value;
  if (charset !== '') options.push('-c', charset);
  const range = byId('range').value.trim();
  if (range !== '') options.push('-r', range);
  return options;
}

function formatBytes(bytes) {
  if (bytes >= 1 << 20) return `${(bytes / (1 << 20)).toFixed(1)} MB`;
  if (bytes >= 1 << 10) return `${(bytes / (1 << 10)).toFixed(1)} KB`;
  return `${bytes} bytes`;
}

function finishRun(message, pgn, pgnName, ignoring) {
  const { status, heapBytes } = message;
  document.body.dataset.heapBytes = String(heapBytes);
  endWorker();
  if (status !== 0) {
    const ignoreHint = ignoring ? '' : ', or check "Ignore errors" to go on past a wrong move';
    setStatus(`The conversion stopped (status ${status}). If a file is missing or damaged, ` +
              `${ADVICE_FILES}${ignoreHint}.`);
    return;
  }
  // The worker's private file when it wrote one, else the chunks it sent.
  const { blob, bytes } = message.pgn ? { blob: message.pgn, bytes: message.pgn.size } : pgn.finish();
  if (bytes === 0) {
    setStatus('Done, but no game was converted: there is no PGN to save.');
    return;
  }
  downloadUrl = URL.createObjectURL(blob);
  downloadLink.href = downloadUrl;
  downloadLink.download = pgnName;
  downloadLink.textContent = `Download ${pgnName} (${formatBytes(bytes)})`;
  downloadLink.hidden = false;
  setStatus('Done.');
}

function startConversion() {
  if (worker !== null) return;
  const files = memberFiles(filesInput.files);
  const bfi = files.find((file) => file.name.endsWith('.bfi'));
  clearDownload();
  consoleText.textContent = '';
  progressBar.value = 0;
  if (!bfi) {
    setStatus(files.length === 0 ? `No files picked: ${ADVICE_FILES}.`
                                 : `No .bfi file among the picked files: ${ADVICE_FILES}.`);
    return;
  }
  const baseName = bfi.name.slice(0, -'.bfi'.length);
  const pgnName = `${baseName}.pgn`;
  const ignoring = byId('ignore').checked;
  worker = pawnshiftProgram.startWorker();
  setRunning(true);
  setStatus('Converting...');
  const pgn = makePgnCollector();
  worker.onmessage = ({ data }) => {
    if (data.type === 'pgn') {
      pgn.add(data.bytes);
    } else if (data.type === 'console') {
      showConsole(data.text);
    } else if (data.type === 'progress') {
      const { first, last } = data.range;
      progressBar.max = Math.max(1, last - first + 1);
      progressBar.value = Math.max(0, data.game - first + 1);
    } else if (data.type === 'done') {
      finishRun(data, pgn, pgnName, ignoring);
    } else if (data.type === 'crashed') {
      endWorker();
      setStatus(`The conversion failed (${data.reason}). If a file is missing or damaged, ${ADVICE_FILES}.`);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    endWorker();
    setStatus(`The conversion failed (${event.message}). If a file is missing or damaged, ${ADVICE_FILES}.`);
  };
  worker.postMessage({ files, args: { options: programOptions(), bfiName: bfi.name, pgnName } });
}

form.addEventListener('submit', (event) => {
  event.preventDefault();
  startConversion();
});

cancelButton.addEventListener('click', () => {
  if (worker === null) return;
  endWorker();
  clearDownload();
  setStatus('Cancelled: nothing was saved.');
  convertButton.focus();
});

// Files dropped anywhere on the page are picked as if chosen in the field.
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  if (event.dataTransfer && event.dataTransfer.files.length > 0) {
    filesInput.files = event.dataTransfer.files;
    setStatus(`${event.dataTransfer.files.length} files picked.`);
  }
});

setRunning(false);

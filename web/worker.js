// The conversion itself, off the page's thread. One worker runs one
// conversion: the page starts a new one for each run and ends it to cancel.
// The picked files are mounted read-only where they are (WORKERFS); the
// console and the PGN leave the module's heap through two devices, chunk by
// chunk, as the program writes them.
'use strict';

const INPUT_DIR = '/in';
const OUTPUT_DIR = '/out';
const CONSOLE_PATH = '/dev/console-text';
// Each read of a picked File is a round trip through the browser, whatever
// its size: the files are read in windows this large, kept outside the heap.
// (16 MB reads a large database in half the time 4 MB windows took.)
const READ_WINDOW_BYTES = 16 << 20;
// The PGN goes to the page in chunks this large, gathered from the program's
// smaller writes: fewer messages and fewer buffers to allocate than one per
// write.
const PGN_CHUNK_BYTES = 4 << 20;

self.onmessage = (event) => convert(event.data);

// The console text without the progress counter ("\rGame# N" before each
// game): the counter goes to the progress bar, and the last one shown stands
// in the text wherever other text follows it, as on a terminal.
function makeConsoleReader(post) {
  const decoder = new TextDecoder();
  const counter = /\rGame# (\d+)/g;
  const unfinishedCounter = /\r(G(a(m(e(#( \d*)?)?)?)?)?)?$/;
  let carry = '';
  let shownCounter = null;  // the last counter, while no other text has followed it
  let latestGame = null;
  let head = '';
  let range = null;

  function emit(text, game) {
    if (range === null && head.length < 8192) {
      head += text;
      const found = /Games from (\d+) to (\d+) will be converted/.exec(head);
      if (found) range = { first: Number(found[1]), last: Number(found[2]) };
    }
    post(text, game, range);
  }

  function take(text) {
    let out = '';
    let at = 0;
    const plain = (piece) => {
      if (piece === '') return;
      if (shownCounter !== null) out += `Game# ${shownCounter}`;
      shownCounter = null;
      out += piece;
    };
    counter.lastIndex = 0;
    let match;
    while ((match = counter.exec(text)) !== null) {
      plain(text.slice(at, match.index));
      shownCounter = match[1];
      latestGame = Number(match[1]);
      at = counter.lastIndex;
    }
    plain(text.slice(at));
    emit(out, latestGame);
  }

  return {
    write(bytes) {
      let text = carry + decoder.decode(bytes, { stream: true });
      const tail = unfinishedCounter.exec(text);
      carry = tail ? tail[0] : '';
      if (tail) text = text.slice(0, tail.index);
      take(text);
    },
    finish() {
      take(carry + decoder.decode());
      carry = '';
      if (shownCounter !== null) emit(`Game# ${shownCounter}`, latestGame);
      shownCounter = null;
    },
  };
}

// WORKERFS's reads through a window of each file: the bytes asked for are
// copied into the heap from the window, which is read anew when they are not
// all in it.
function readThroughWindows() {
  const reader = new FileReaderSync();
  const windows = new Map();
  WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    const { node } = stream;
    if (position >= node.size) return 0;
    const wanted = Math.min(length, node.size - position);
    let window = windows.get(node);
    if (!window || position < window.start || position + wanted > window.start + window.bytes.length) {
      const end = position + Math.max(wanted, READ_WINDOW_BYTES);
      window = { start: position, bytes: new Uint8Array(reader.readAsArrayBuffer(node.contents.slice(position, end))) };
      windows.set(node, window);
    }
    const from = position - window.start;
    buffer.set(window.bytes.subarray(from, from + wanted), offset);
    return wanted;
  };
}

// A character device whose writes go to `sink` as views of the heap, valid
// only during the call: the sink copies what it keeps. The console's says it
// is a terminal, as the page shows it like one: the program then shows its
// progress counter a few times a second, not for every game.
function registerSink(minor, path, sink, terminal) {
  const device = FS.makedev(64, minor);
  FS.registerDevice(device, {
    open(stream) {
      if (terminal) stream.tty = true;
    },
    close() {},
    read() {
      throw new FS.ErrnoError(28 /* EINVAL */);
    },
    write(stream, buffer, offset, length) {
      sink(buffer.subarray(offset, offset + length));
      return length;
    },
  });
  FS.mkdev(path, device);
}

function convert({ files, args }) {
  let lastPost = 0;
  let lastGame = null;
  let range = null;
  const consoleReader = makeConsoleReader((text, game, gameRange) => {
    range = gameRange;
    if (game !== null) lastGame = game;
    if (text !== '') self.postMessage({ type: 'console', text });
    const now = performance.now();
    if (lastGame !== null && range !== null && now - lastPost > 50) {
      lastPost = now;
      self.postMessage({ type: 'progress', game: lastGame, range });
    }
  });
  // The PGN's bytes are copied out of the heap into a chunk, and each full
  // chunk goes to the page, handed over without a copy; the page gathers
  // them into Blobs.
  let chunk = null;
  let chunkLength = 0;
  const sendChunk = () => {
    if (chunkLength === 0) return;
    const bytes = chunkLength === chunk.length ? chunk : chunk.slice(0, chunkLength);
    self.postMessage({ type: 'pgn', bytes }, [bytes.buffer]);
    chunk = null;
    chunkLength = 0;
  };
  const takePgn = (bytes) => {
    for (let at = 0; at < bytes.length;) {
      if (chunk === null) chunk = new Uint8Array(PGN_CHUNK_BYTES);
      const count = Math.min(bytes.length - at, chunk.length - chunkLength);
      chunk.set(bytes.subarray(at, at + count), chunkLength);
      chunkLength += count;
      at += count;
      if (chunkLength === chunk.length) sendChunk();
    }
  };
  let finished = false;

  const finish = (status) => {
    if (finished) return;
    finished = true;
    sendChunk();
    consoleReader.finish();
    if (lastGame !== null && range !== null) {
      self.postMessage({ type: 'progress', game: lastGame, range });
    }
    self.postMessage({ type: 'done', status, heapBytes: HEAP8.length });
  };

  self.Module = {
    preRun: [
      () => {
        FS.mkdir(INPUT_DIR);
        FS.mount(WORKERFS, { blobs: files.map((file) => ({ name: file.name, data: file.data })) },
                 INPUT_DIR);
        readThroughWindows();
        FS.mkdir(OUTPUT_DIR);
        registerSink(0, CONSOLE_PATH, (bytes) => consoleReader.write(bytes), true);
        registerSink(1, `${OUTPUT_DIR}/${args.pgnName}`, takePgn, false);
        // Standard output and standard error both into the console device,
        // in the order they are written.
        FS.init();
        FS.close(FS.getStream(1));
        FS.close(FS.getStream(2));
        FS.open(CONSOLE_PATH, 'w');
        FS.open(CONSOLE_PATH, 'w');
      },
    ],
    print: (text) => self.postMessage({ type: 'console', text: `${text}\n` }),
    printErr: (text) => self.postMessage({ type: 'console', text: `${text}\n` }),
    onExit: (status) => finish(status),
    onAbort: (reason) => {
      finished = true;
      self.postMessage({ type: 'crashed', reason: String(reason) });
    },
    onRuntimeInitialized: () => {
      const argv = [...args.options, '-o', `${OUTPUT_DIR}/${args.pgnName}`, `${INPUT_DIR}/${args.bfiName}`];
      let status;
      try {
        status = Module.callMain(argv);
      } catch (error) {
        if (!finished) self.postMessage({ type: 'crashed', reason: String(error) });
        return;
      }
      finish(status);
    },
  };
  importScripts('pawnshift.js');
}

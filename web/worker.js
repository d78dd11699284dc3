// The conversion itself, off the page's thread. One worker runs one
// conversion: the page starts a new one for each run and ends it to cancel.
// The program runs as in a terminal-less shell in the database's folder: the
// picked files form that folder, read where they are, and the PGN goes out
// through a device under the name that the program gives it, chunk by chunk,
// either to a file of the origin's private file system (served page) or to
// the page (a page opened from disk, which has no such file system).
//
// This script runs after the module's glue (createPawnshift): the page
// starts it from a Blob URL, so that it keeps the page's
// Content-Security-Policy. The compiled module comes from the page in each
// conversion's message.
'use strict';

const DATABASE_DIR = '/database';
const CONSOLE_PATH = '/dev/console-text';
// Each read of a picked File is a round trip through the browser, whatever
// its size: the files are read in windows this large, kept outside the heap.
// (16 MB reads a large database in half the time 4 MB windows took.)
const READ_WINDOW_BYTES = 16 << 20;
// The PGN leaves in chunks this large, gathered from the program's smaller
// writes: fewer messages, buffers and file writes than one per write. (On
// the 1,000,000-game database Firefox ran at 0.41 of the native speed with
// 16 MB chunks, 0.37 with 4 MB. A writer worker of its own, to overlap the
// writes with the conversion, let unwritten chunks pile up by 400 MB.)
const PGN_CHUNK_BYTES = 16 << 20;
// The origin private file system's folder of the pages' PGN files: one file
// per open page, named by the page's id, whose Web Lock the page holds while
// it is open.
const PGN_FOLDER = 'pgn';

// The file system's error numbers (those of WASI, which the module uses).
const EPERM = 63;
const ENOENT = 44;
const EINVAL = 28;
const EIO = 29;

self.onmessage = (event) => {
  convert(event.data).catch((error) => self.postMessage({ type: 'crashed', reason: String(error) }));
};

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

// The picked files as a folder of the module's file system, read-only but
// for the devices made in it. A read copies the bytes asked for into the heap
// from a window of the file, read anew when they are not all in it.
function pickedFilesType(FS, files) {
  const DIR_MODE = 0o40777;
  const FILE_MODE = 0o100777;
  const reader = new FileReaderSync();
  const refuse = (code) => () => {
    throw new FS.ErrnoError(code);
  };
  const getattr = (node) => {
    const time = new Date(node.timestamp);
    return {
      dev: 1, ino: node.id, mode: node.mode, nlink: 1, uid: 0, gid: 0, rdev: node.rdev,
      size: node.size, atime: time, mtime: time, ctime: time,
      blksize: 4096, blocks: Math.ceil(node.size / 4096),
    };
  };
  const fileStreamOps = {
    read(stream, buffer, offset, length, position) {
      const { node } = stream;
      if (position >= node.size) return 0;
      const wanted = Math.min(length, node.size - position);
      let { window } = node;
      if (!window || position < window.start || position + wanted > window.start + window.bytes.length) {
        const end = position + Math.max(wanted, READ_WINDOW_BYTES);
        window = { start: position, bytes: new Uint8Array(reader.readAsArrayBuffer(node.contents.slice(position, end))) };
        node.window = window;
      }
      const from = position - window.start;
      buffer.set(window.bytes.subarray(from, from + wanted), offset);
      return wanted;
    },
    write: refuse(EIO),
    llseek(stream, offset, whence) {
      const origin = [0, stream.position, stream.node.size][whence];
      if (origin === undefined || origin + offset < 0) throw new FS.ErrnoError(EINVAL);
      return origin + offset;
    },
  };
  const fileNodeOps = { getattr, setattr() {} };
  const deviceNodeOps = { getattr, setattr() {} };
  const folderNodeOps = {
    getattr,
    setattr() {},
    lookup: refuse(ENOENT),
    // Only the program's output device is made here.
    mknod(parent, name, mode, dev) {
      if (!FS.isChrdev(mode)) throw new FS.ErrnoError(EPERM);
      const node = FS.createNode(parent, name, mode, dev);
      node.node_ops = deviceNodeOps;
      node.stream_ops = FS.chrdev_stream_ops;
      node.size = 0;
      node.timestamp = Date.now();
      parent.contents[name] = node;
      return node;
    },
    readdir: (node) => ['.', '..', ...Object.keys(node.contents)],
    rename: refuse(EPERM),
    unlink: refuse(EPERM),
    rmdir: refuse(EPERM),
    symlink: refuse(EPERM),
    readlink: refuse(EPERM),
  };
  return {
    mount() {
      const root = FS.createNode(null, '/', DIR_MODE, 0);
      root.node_ops = folderNodeOps;
      root.stream_ops = {};
      root.size = 4096;
      root.timestamp = Date.now();
      root.contents = {};
      for (const { name, data } of files) {
        const node = FS.createNode(root, name, FILE_MODE, 0);
        node.node_ops = fileNodeOps;
        node.stream_ops = fileStreamOps;
        node.size = data.size;
        node.timestamp = data.lastModified ?? Date.now();
        node.contents = data;
        root.contents[name] = node;
      }
      return root;
    },
  };
}

// A character device whose writes go to `sink` as views of the heap, valid
// only during the call: the sink copies what it keeps. The console's says it
// is a terminal, as the page shows it like one: the program then shows its
// progress counter a few times a second, not for every game.
function registerSink(FS, minor, path, sink, terminal) {
  const device = FS.makedev(64, minor);
  FS.registerDevice(device, {
    open(stream) {
      if (terminal) stream.tty = true;
    },
    close() {},
    read() {
      throw new FS.ErrnoError(EINVAL);
    },
    // A sink that fails (the private file system full) is a failed write to
    // the program, which reports it as it does on disk.
    write(stream, buffer, offset, length) {
      try {
        sink(buffer.subarray(offset, offset + length));
      } catch (error) {
        if (error instanceof FS.ErrnoError) throw error;
        throw new FS.ErrnoError(EIO);
      }
      return length;
    },
  });
  FS.mkdev(path, device);
}

// The file of the origin's private file system that the PGN is written to,
// with a synchronous access handle; null where there is none (a page opened
// from disk, a private window). This page's earlier file goes, and so do the
// files of pages that are no longer open (their locks are free).
async function openPgnFile(pageId) {
  if (!pageId || !navigator.storage?.getDirectory || !navigator.locks) return null;
  try {
    const root = await navigator.storage.getDirectory();
    const folder = await root.getDirectoryHandle(PGN_FOLDER, { create: true });
    const held = new Set((await navigator.locks.query()).held.map((lock) => lock.name));
    const stale = [];
    for await (const name of folder.keys()) {
      if (name === `${pageId}.pgn` || !held.has(name.replace(/\.pgn$/, ''))) stale.push(name);
    }
    await Promise.all(stale.map((name) => folder.removeEntry(name).catch(() => {})));
    const handle = await folder.getFileHandle(`${pageId}.pgn`, { create: true });
    const access = await handle.createSyncAccessHandle();
    return { handle, access };
  } catch {
    return null;
  }
}

// The PGN's way out: chunks written to the private file (whose File the page
// gets at the end) or handed to the page without a copy.
function makePgnSink(file) {
  let chunk = null;
  let chunkLength = 0;
  let written = 0;
  const flush = () => {
    if (chunkLength === 0) return;
    if (file !== null) {
      const count = file.access.write(chunk.subarray(0, chunkLength), { at: written });
      if (count !== chunkLength) throw new Error(`${count} of ${chunkLength} bytes written`);
      written += count;
      chunkLength = 0;
      return;
    }
    const bytes = chunkLength === chunk.length ? chunk : chunk.slice(0, chunkLength);
    self.postMessage({ type: 'pgn', bytes }, [bytes.buffer]);
    chunk = null;
    chunkLength = 0;
  };
  return {
    take(bytes) {
      for (let at = 0; at < bytes.length;) {
        if (chunk === null) chunk = new Uint8Array(PGN_CHUNK_BYTES);
        const count = Math.min(bytes.length - at, chunk.length - chunkLength);
        chunk.set(bytes.subarray(at, at + count), chunkLength);
        chunkLength += count;
        at += count;
        if (chunkLength === chunk.length) flush();
      }
    },
    // The private file, closed, as a File on disk; null when the chunks went
    // to the page.
    async finish() {
      flush();
      if (file === null) return null;
      file.access.flush();
      file.access.close();
      return file.handle.getFile();
    },
  };
}

// The files are named as the program opens them: the database's base name
// with a lower-case extension, as a DOS machine's upper-case names are often
// spelt. args: { options, bfiName, pgnName, pageId }; program: the compiled
// module.
async function convert({ files, args, program }) {
  const pgnFile = await openPgnFile(args.pageId);
  const pgn = makePgnSink(pgnFile);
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

  let finished = false;
  const finish = async (status) => {
    if (finished) return;
    finished = true;
    let file;
    try {
      file = await pgn.finish();
    } catch (error) {
      self.postMessage({ type: 'crashed', reason: `the PGN could not be saved: ${error}` });
      return;
    }
    consoleReader.finish();
    if (lastGame !== null && range !== null) {
      self.postMessage({ type: 'progress', game: lastGame, range });
    }
    self.postMessage({ type: 'done', status, heapBytes: module.HEAP8.length, pgn: file });
  };
  const crashed = (reason) => {
    if (finished) return;
    finished = true;
    self.postMessage({ type: 'crashed', reason: String(reason) });
  };

  const module = {
    preRun: [
      () => {
        const { FS } = module;
        FS.mkdir(DATABASE_DIR);
        FS.mount(pickedFilesType(FS, files), {}, DATABASE_DIR);
        FS.chdir(DATABASE_DIR);
        registerSink(FS, 0, CONSOLE_PATH, (bytes) => consoleReader.write(bytes), true);
        registerSink(FS, 1, `${DATABASE_DIR}/${args.pgnName}`, (bytes) => pgn.take(bytes), false);
        // Standard output and standard error both into the console device,
        // in the order they are written.
        FS.init();
        FS.close(FS.getStream(1));
        FS.close(FS.getStream(2));
        FS.open(CONSOLE_PATH, 'w');
        FS.open(CONSOLE_PATH, 'w');
      },
    ],
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(program, imports).then((instance) => receive(instance), crashed);
      return {};
    },
    print: (text) => self.postMessage({ type: 'console', text: `${text}\n` }),
    printErr: (text) => self.postMessage({ type: 'console', text: `${text}\n` }),
    onExit: (status) => finish(status),
    onAbort: crashed,
    onRuntimeInitialized: () => {
      let status;
      try {
        status = module.callMain([...args.options, args.bfiName]);
      } catch (error) {
        crashed(error);
        return;
      }
      finish(status);
    },
  };
  createPawnshift(module);
}

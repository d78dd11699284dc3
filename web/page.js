// The page's side of a conversion: it gathers the files and settings, starts
// a worker that runs the program, and draws what the worker reports.
'use strict';

// The PGN's chunks are gathered into a Blob this often, so the browser can
// keep the finished part out of the page's memory.
const BLOB_PART_BYTES = 16 << 20;
// The files the program opens; the others of a database are not needed.
const MEMBER_EXTENSIONS = ['bfi', 'bgh', 'bba', 'bgb', 'lib'];
const ADVICE_FILES = 'pick all files of the database, at least .bfi .bgh .bba .bgb .lib';
// The preview shows this many games at most, read from the PGN's start only.
const PREVIEW_GAMES = 100;
const PREVIEW_BYTES = 1 << 20;
const PREVIEW_TAGS = ['White', 'Black', 'Event', 'Site', 'Date', 'Result'];
// The program reads a game number as a long and keeps it in 32 bits.
const LARGEST_GAME_NUMBER = 2147483647;
// How much of the console's start and end is kept to read its lines.
const CONSOLE_KEPT_CHARS = 16384;

const byId = (id) => document.getElementById(id);
const form = byId('settings');
const filesInput = byId('files');
const folderInput = byId('folder');
const databaseField = byId('database-field');
const databaseSelect = byId('database');
const rangeInput = byId('range');
const rangeError = byId('range-error');
const convertButton = byId('convert');
const cancelButton = byId('cancel');
const progressBar = byId('progress');
const resultBlock = byId('result');
const statusLine = byId('status');
const consoleText = byId('console');
const downloadLink = byId('download');
const previewSection = byId('preview-section');
const previewCharset = byId('preview-charset');
const previewTable = byId('preview');

// ---------------------------------------------------------------------------
// Zip archives, read where they are: the central directory and each member's
// local header are read as small slices of the File; a stored member is a
// slice of it, a deflated one is inflated by the browser into a Blob. Each
// member's CRC-32 is checked, so that a damaged archive says so before the
// program reads it.

class ZipError extends Error {}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32Update(crc, bytes) {
  let c = ~crc;
  for (let i = 0; i < bytes.length; ++i) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

async function bytesOf(blob, start, end) {
  return new Uint8Array(await blob.slice(start, end).arrayBuffer());
}

// The central directory's entries: { path, method, flags, crc, compressedSize, size, localOffset }.
async function zipEntries(zip) {
  const tailStart = Math.max(0, zip.size - (22 + 0xffff));
  const tail = await bytesOf(zip, tailStart, zip.size);
  const view = new DataView(tail.buffer);
  let end = -1;
  for (let at = tail.length - 22; at >= 0; --at) {
    if (view.getUint32(at, true) === 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end < 0) throw new ZipError('it has no list of its contents');
  let count = view.getUint16(end + 10, true);
  let directorySize = view.getUint32(end + 12, true);
  let directoryOffset = view.getUint32(end + 16, true);
  if (count === 0xffff || directorySize === 0xffffffff || directoryOffset === 0xffffffff) {
    // A ZIP64 archive: the real values are in its own end record.
    const locator = end - 20;
    if (locator < 0 || view.getUint32(locator, true) !== 0x07064b50) throw new ZipError('its list of contents is damaged');
    const recordAt = Number(view.getBigUint64(locator + 8, true));
    const record = new DataView((await bytesOf(zip, recordAt, recordAt + 56)).buffer);
    if (record.byteLength < 56 || record.getUint32(0, true) !== 0x06064b50) throw new ZipError('its list of contents is damaged');
    count = Number(record.getBigUint64(32, true));
    directorySize = Number(record.getBigUint64(40, true));
    directoryOffset = Number(record.getBigUint64(48, true));
  }
  if (directoryOffset + directorySize > zip.size) throw new ZipError('it is cut short');
  const directory = await bytesOf(zip, directoryOffset, directoryOffset + directorySize);
  const entryView = new DataView(directory.buffer);
  const entries = [];
  for (let at = 0, index = 0; index < count; ++index) {
    if (at + 46 > directory.length || entryView.getUint32(at, true) !== 0x02014b50) {
      throw new ZipError('its list of contents is damaged');
    }
    const flags = entryView.getUint16(at + 8, true);
    const nameLength = entryView.getUint16(at + 28, true);
    const extraLength = entryView.getUint16(at + 30, true);
    const commentLength = entryView.getUint16(at + 32, true);
    const entry = {
      flags,
      method: entryView.getUint16(at + 10, true),
      crc: entryView.getUint32(at + 16, true),
      compressedSize: entryView.getUint32(at + 20, true),
      size: entryView.getUint32(at + 24, true),
      localOffset: entryView.getUint32(at + 42, true),
      // Bit 11 marks UTF-8 names; a database's names are plain ASCII either way.
      path: new TextDecoder(flags & 0x800 ? 'utf-8' : 'windows-1252').decode(directory.subarray(at + 46, at + 46 + nameLength)),
    };
    readZip64Sizes(entry, entryView, at + 46 + nameLength, extraLength);
    entries.push(entry);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

// A ZIP64 extra field holds, in this order, each of the sizes and the offset
// that the entry itself marks as too large.
function readZip64Sizes(entry, view, start, length) {
  for (let at = start; at + 4 <= start + length;) {
    const id = view.getUint16(at, true);
    const size = view.getUint16(at + 2, true);
    if (id === 0x0001) {
      let field = at + 4;
      for (const key of ['size', 'compressedSize', 'localOffset']) {
        if (entry[key] === 0xffffffff && field + 8 <= at + 4 + size) {
          entry[key] = Number(view.getBigUint64(field, true));
          field += 8;
        }
      }
    }
    at += 4 + size;
  }
}

// Why the page cannot read the member, or null when it can.
function unreadableMember(entry) {
  if (entry.flags & 1) return 'it is encrypted';
  if (entry.method !== 0 && entry.method !== 8) {
    return `it is compressed by a method the page cannot read (method ${entry.method}; only stored and deflate are read)`;
  }
  return null;
}

// The member's bytes as a Blob, after its size and CRC-32 were checked.
async function zipMemberBlob(zip, entry) {
  const header = await bytesOf(zip, entry.localOffset, entry.localOffset + 30);
  const headerView = new DataView(header.buffer);
  if (header.length < 30 || headerView.getUint32(0, true) !== 0x04034b50) throw new ZipError(`the entry of ${entry.path} is damaged`);
  const start = entry.localOffset + 30 + headerView.getUint16(26, true) + headerView.getUint16(28, true);
  const end = start + entry.compressedSize;
  if (end > zip.size) throw new ZipError('it is cut short');
  const packed = zip.slice(start, end);
  let crc = 0;
  let size = 0;
  const check = new TransformStream({
    transform(chunk, controller) {
      crc = crc32Update(crc, chunk);
      size += chunk.length;
      controller.enqueue(chunk);
    },
  });
  let bytes = packed.stream();
  if (entry.method === 8) bytes = bytes.pipeThrough(new DecompressionStream('deflate-raw'));
  let blob;
  try {
    if (entry.method === 0) {
      await bytes.pipeThrough(check).pipeTo(new WritableStream());
      blob = packed;
    } else {
      blob = await new Response(bytes.pipeThrough(check)).blob();
    }
  } catch {
    throw new ZipError(`${entry.path} cannot be unpacked`);
  }
  if (size !== entry.size || crc !== entry.crc) throw new ZipError(`${entry.path} has a wrong check sum`);
  return blob;
}

// ---------------------------------------------------------------------------
// The picked files, grouped into databases: the members of one database share
// a folder and a base name, in any case.

const splitPath = (path) => {
  const slash = path.lastIndexOf('/');
  return { folder: path.slice(0, slash + 1), name: path.slice(slash + 1) };
};

function memberExtension(name) {
  const dot = name.lastIndexOf('.');
  const extension = dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
  return MEMBER_EXTENSIONS.includes(extension) ? extension : null;
}

// `picked` is a list of { file, path }; gives the databases and what could
// not be read, with the zips' entries listed but not yet unpacked.
async function gatherDatabases(picked) {
  const members = [];
  const problems = [];
  const zips = [];
  for (const { file, path } of picked) {
    if (/\.zip$/i.test(file.name)) {
      zips.push(file.name);
      let entries;
      try {
        entries = await zipEntries(file);
      } catch (error) {
        problems.push(error instanceof ZipError ? `${file.name} is damaged or is not a zip archive (${error.message}).`
                                                : `${file.name} cannot be read (${error.message}).`);
        continue;
      }
      for (const entry of entries) {
        // A zip's folders are its own: its databases never join the loose files'.
        const { folder, name } = splitPath(`${path}/${entry.path}`);
        const extension = memberExtension(name);
        if (extension !== null && !entry.path.endsWith('/')) members.push({ folder, name, extension, zip: file, entry });
      }
    } else {
      const { folder, name } = splitPath(path);
      const extension = memberExtension(name);
      if (extension !== null) members.push({ folder, name, extension, file });
    }
  }
  const groups = new Map();
  for (const member of members) {
    const base = member.name.slice(0, -member.extension.length - 1);
    const key = `${member.folder}${base.toLowerCase()}`;
    if (!groups.has(key)) groups.set(key, { folder: member.folder, base, members: new Map() });
    const group = groups.get(key);
    group.members.set(member.extension, member);
    if (member.extension === 'bfi') group.base = base;  // the names the program is given follow the .bfi's
  }
  const databases = [...groups.values()].filter((group) => group.members.has('bfi'));
  databases.sort((a, b) => (a.base.localeCompare(b.base) || a.folder.localeCompare(b.folder)));
  const count = new Map();
  for (const database of databases) count.set(database.base, (count.get(database.base) ?? 0) + 1);
  for (const database of databases) {
    database.label = count.get(database.base) > 1 ? `${database.folder}${database.base}` : database.base;
  }
  return { databases, problems, zips, memberCount: members.length };
}

// What stops the database from being converted, or null.
function databaseProblem(database) {
  const missing = MEMBER_EXTENSIONS.filter((extension) => !database.members.has(extension))
    .map((extension) => `${database.base}.${extension}`);
  if (missing.length > 0) {
    const names = missing.length === 1 ? missing[0]
      : `${missing.slice(0, -1).join(', ')} and ${missing[missing.length - 1]}`;
    return `${names} ${missing.length === 1 ? 'is' : 'are'} missing: ${ADVICE_FILES}.`;
  }
  for (const member of database.members.values()) {
    const why = member.entry ? unreadableMember(member.entry) : null;
    if (why) return `${member.name} in ${member.zip.name} cannot be read: ${why}. Unpack the archive and pick the files.`;
  }
  return null;
}

// The files under the names the program opens: the .bfi's base name with a
// lower-case extension, as a DOS machine's upper-case names are often spelt.
async function programFiles(database) {
  return Promise.all(MEMBER_EXTENSIONS.map(async (extension) => {
    const member = database.members.get(extension);
    let data = member.file;
    if (!data) {
      try {
        data = await zipMemberBlob(member.zip, member.entry);
      } catch (error) {
        if (error instanceof ZipError) error.message = `${member.zip.name} is damaged: ${error.message}.`;
        throw error;
      }
    }
    return { name: `${database.base}.${extension}`, data };
  }));
}

// ---------------------------------------------------------------------------
// The range of games, checked as typed: a game number, or two joined by a
// dash, with blanks allowed around the dash. Gives the program's -r value,
// or null with the field marked.

function checkedRange() {
  const text = rangeInput.value.trim();
  const found = /^(\d+)(?:\s*-\s*(\d+))?$/.exec(text);
  let problem = null;
  if (text === '') {
    problem = null;
  } else if (!found) {
    problem = 'Type one game number, or two joined by a dash, for example 1-500 (digits only, no commas or letters).';
  } else if (Number(found[1]) > LARGEST_GAME_NUMBER || Number(found[2] ?? 0) > LARGEST_GAME_NUMBER) {
    problem = `A game number goes up to ${LARGEST_GAME_NUMBER}.`;
  }
  rangeError.textContent = problem ?? '';
  rangeError.hidden = problem === null;
  if (problem === null) {
    rangeInput.removeAttribute('aria-invalid');
    rangeInput.setAttribute('aria-describedby', 'range-hint');
  } else {
    rangeInput.setAttribute('aria-invalid', 'true');
    rangeInput.setAttribute('aria-describedby', 'range-hint range-error');
  }
  if (problem !== null) return { valid: false };
  if (text === '') return { valid: true, value: null };
  return { valid: true, value: found[2] === undefined ? String(Number(found[1])) : `${Number(found[1])}-${Number(found[2])}` };
}

// ---------------------------------------------------------------------------
// The PGN, the result and the preview.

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

// The tag values of the first games in `text` (the PGN's start), with PGN's
// escapes \" and \\ undone: the names as a reader shows them. A game cut off
// at the end of `text` is left out when more of the PGN follows.
function previewGames(text, cutShort) {
  const games = [];
  let game = null;
  const tag = /^\[([A-Za-z0-9_]+) "((?:[^"\\]|\\.)*)"\]\s*$/;
  for (const line of text.split('\n')) {
    const found = tag.exec(line);
    if (found) {
      if (game === null) {
        if (games.length === PREVIEW_GAMES) break;
        game = {};
        games.push(game);
      }
      game[found[1]] = found[2].replace(/\\(["\\])/g, '$1');
    } else {
      game = null;
    }
  }
  if (cutShort && games.length > 0 && games.length < PREVIEW_GAMES && game !== null) games.pop();
  return games;
}

// Draws nothing when `current` says that a newer pick or run came meanwhile.
async function showPreview(blob, charsetLine, current) {
  const head = await blob.slice(0, PREVIEW_BYTES).text();
  if (!current()) return;
  const games = previewGames(head, blob.size > PREVIEW_BYTES);
  const body = previewTable.tBodies[0];
  body.replaceChildren(...games.map((game) => {
    const row = document.createElement('tr');
    for (const name of PREVIEW_TAGS) {
      const cell = document.createElement('td');
      cell.textContent = game[name] ?? '';
      row.append(cell);
    }
    return row;
  }));
  byId('preview-caption').textContent = games.length === 1 ? 'The first game'
    : `The first ${games.length} games`;
  previewCharset.textContent = charsetLine;
  previewSection.hidden = games.length === 0;
}

function clearPreview() {
  previewSection.hidden = true;
  previewTable.tBodies[0].replaceChildren();
  previewCharset.textContent = '';
}

// The console's first and last lines, kept while it grows.
function makeConsoleWatch() {
  let head = '';
  let tail = '';
  return {
    add(text) {
      if (head.length < CONSOLE_KEPT_CHARS) head += text;
      tail = (tail + text).slice(-CONSOLE_KEPT_CHARS);
    },
    rangeLine: () => /^Games from \d+ to \d+ will be converted \(.*\)$/m.exec(head)?.[0] ?? null,
    charsetLine: () => /^Character set: .*$/m.exec(head)?.[0] ?? null,
    tally() {
      const found = /There were (\d+) games converted\s+(\d+) of them with error/.exec(tail);
      return found ? { converted: Number(found[1]), withErrors: Number(found[2]) } : null;
    },
    libraryWarning: () => /in the \.lib file can be wrong or unreadable/.test(head + tail),
    // The program's last words, as the reason a run stopped, with the game
    // its progress counter had reached when they follow it.
    lastLine() {
      const lines = tail.split('\n').map((line) => line.trim()).filter((line) => line !== '' && !/^Game# \d+$/.test(line));
      return lines.length > 0 ? lines[lines.length - 1].replace(/^Game# (\d+)/, 'in game $1, ') : null;
    },
  };
}

// ---------------------------------------------------------------------------
// The page's state and its controls.

let worker = null;
let downloadUrl = null;
let runNumber = 0;  // a run that is not the latest draws nothing
let preparing = false;  // busy with no worker: unpacking a zip before the run, drawing the preview after it
let picked = [];  // { file, path } of the last pick or drop
let pickNumber = 0;  // a pick that is not the latest draws nothing
let gathered = Promise.resolve({ databases: [], problems: [], zips: [], memberCount: 0 });

function setStatus(text) {
  statusLine.textContent = text;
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

function endRun() {
  runNumber += 1;
  preparing = false;
  if (worker !== null) worker.terminate();
  worker = null;
  setRunning(false);
}

// A new pick or setting: the last run's result no longer holds, and a run
// under way is stopped.
function clearResult() {
  if (worker !== null || preparing) endRun();
  clearDownload();
  clearPreview();
  consoleText.textContent = '';
  progressBar.value = 0;
  setStatus('');
}

// On a phone the result is below the form: it is brought into view, and the
// focus goes to what to do next.
function showResult(focusTarget) {
  resultBlock.scrollIntoView({ block: 'start' });
  focusTarget.focus({ preventScroll: true });
}

function chosenDatabase(databases) {
  return databases.find((database) => database.label === databaseSelect.value) ?? databases[0];
}

function describePick({ databases, problems, zips, memberCount }) {
  if (problems.length > 0) return problems.join(' ');
  if (picked.length === 0) return `No files picked: ${ADVICE_FILES}.`;
  if (databases.length === 0) {
    if (zips.length > 0 && memberCount === 0) {
      return `${zips.join(', ')} ${zips.length === 1 ? 'holds' : 'hold'} no database: ${ADVICE_FILES}, or a zip that holds them.`;
    }
    return `No .bfi file among the picked files: ${ADVICE_FILES}.`;
  }
  const database = chosenDatabase(databases);
  const problem = databaseProblem(database);
  if (problem) return problem;
  if (databases.length > 1) return `${databases.length} databases picked; ${database.label} will be converted (choose another under "Database").`;
  return `Database ${database.label} picked.`;
}

async function takePick(files) {
  clearResult();
  picked = files;
  const pick = ++pickNumber;
  gathered = gatherDatabases(files);
  const found = await gathered;
  if (pick !== pickNumber) return;
  databaseSelect.replaceChildren(...found.databases.map((database) => new Option(database.label, database.label)));
  databaseField.hidden = found.databases.length < 2;
  setStatus(describePick(found));
}

const pickedFrom = (fileList) => Array.from(fileList, (file) => ({ file, path: file.webkitRelativePath || file.name }));

function programOptions(range) {
  const options = [];
  if (byId('standard').checked) options.push('-s');
  if (byId('ignore').checked) options.push('-i');
  const charset = byId('charset').value;
  if (charset !== '') options.push('-c', charset);
  if (range !== null) options.push('-r', range);
  return options;
}

function formatBytes(bytes) {
  if (bytes >= 1 << 20) return `${(bytes / (1 << 20)).toFixed(1)} MB`;
  if (bytes >= 1 << 10) return `${(bytes / (1 << 10)).toFixed(1)} KB`;
  return `${bytes} bytes`;
}

// "Games from 2 to 5 will be converted (8 games in real.bfi)" as the games
// that were converted.
function rangeWords(rangeLine) {
  const found = rangeLine && /^Games from (\d+) to (\d+) will be converted \((\d+) games in (.*)\)$/.exec(rangeLine);
  return found ? ` (games ${found[1]} to ${found[2]} of the ${found[3]} in ${found[4].replace(/^.*\//, '')})` : '';
}

function chosenCharsetLine() {
  const select = byId('charset');
  return select.value === '' ? 'Character set: none (the names\' bytes as they are)'
    : `Character set: ${select.value} (chosen)`;
}

async function finishRun(message, pgn, pgnName, ignoring, watch) {
  const { status, heapBytes } = message;
  const run = runNumber;
  document.body.dataset.heapBytes = String(heapBytes);
  // The page stays busy until the preview is drawn.
  worker.terminate();
  worker = null;
  preparing = true;
  if (status !== 0) {
    endRun();
    const ignoreHint = ignoring ? '' : ', or check "Ignore errors" to go on past a wrong move';
    const reason = watch.lastLine();
    setStatus(`The conversion stopped${reason ? `: ${reason}` : ''}. If a file is missing or damaged, ` +
              `${ADVICE_FILES}${ignoreHint}.`);
    showResult(statusLine);
    return;
  }
  const tally = watch.tally();
  // The worker's private file when it wrote one, else the chunks it sent.
  const { blob, bytes } = message.pgn ? { blob: message.pgn, bytes: message.pgn.size } : pgn.finish();
  const converted = tally ? `${tally.converted} ${tally.converted === 1 ? 'game' : 'games'} converted` +
    `${rangeWords(watch.rangeLine())}, ${tally.withErrors === 0 ? 'none' : tally.withErrors} of them with errors` +
    `${tally.withErrors > 0 ? ' (listed in the console)' : ''}.` : 'The conversion ended.';
  const warning = watch.libraryWarning()
    ? ' Warning: a part of the name library (.lib) is too long to be read whole, so some names can be wrong (see the console).'
    : '';
  if (bytes === 0) {
    endRun();
    setStatus(`${converted}${warning} There is no PGN to save.`);
    showResult(statusLine);
    return;
  }
  downloadUrl = URL.createObjectURL(blob);
  downloadLink.href = downloadUrl;
  downloadLink.download = pgnName;
  downloadLink.textContent = `Download ${pgnName} (${formatBytes(bytes)})`;
  downloadLink.hidden = false;
  setStatus(`${converted}${warning}`);
  await showPreview(blob, watch.charsetLine() ?? chosenCharsetLine(), () => run === runNumber);
  if (run !== runNumber) return;
  endRun();
  showResult(downloadLink);
}

async function startConversion() {
  if (worker !== null || preparing) return;
  clearResult();
  const range = checkedRange();
  if (!range.valid) {
    setStatus('The games to convert are not written as a range: see the field.');
    rangeInput.focus();
    return;
  }
  const run = runNumber;
  preparing = true;
  setRunning(true);
  setStatus('Reading the files...');
  // Convert is disabled while the run lasts: the focus goes to the status,
  // which a phone brings into view below the form.
  statusLine.focus({ preventScroll: true });
  resultBlock.scrollIntoView({ block: 'nearest' });
  const found = await gathered;
  const database = found.databases.length > 0 ? chosenDatabase(found.databases) : null;
  const problem = found.problems.length > 0 || database === null ? describePick(found) : databaseProblem(database);
  if (run !== runNumber) return;
  if (problem !== null) {
    endRun();
    setStatus(problem);
    showResult(statusLine);
    return;
  }
  let files;
  try {
    files = await programFiles(database);
  } catch (error) {
    if (run !== runNumber) return;
    endRun();
    setStatus(error instanceof ZipError ? `${error.message} Get the archive again, or pick the database's own files (at least .bfi .bgh .bba .bgb .lib).`
                                        : `The files cannot be read (${error.message}).`);
    showResult(statusLine);
    return;
  }
  if (run !== runNumber) return;
  preparing = false;
  const bfiName = `${database.base}.bfi`;
  const pgnName = `${database.base}.pgn`;
  const ignoring = byId('ignore').checked;
  worker = pawnshiftProgram.startWorker();
  setStatus('Converting...');
  const pgn = makePgnCollector();
  const watch = makeConsoleWatch();
  let rangeShown = false;
  worker.onmessage = ({ data }) => {
    if (data.type === 'pgn') {
      pgn.add(data.bytes);
    } else if (data.type === 'console') {
      consoleText.append(data.text);
      watch.add(data.text);
      if (!rangeShown && watch.rangeLine() !== null) {
        rangeShown = true;
        setStatus(watch.rangeLine());
      }
    } else if (data.type === 'progress') {
      const { first, last } = data.range;
      progressBar.max = Math.max(1, last - first + 1);
      progressBar.value = Math.max(0, data.game - first + 1);
    } else if (data.type === 'done') {
      finishRun(data, pgn, pgnName, ignoring, watch);
    } else if (data.type === 'crashed') {
      endRun();
      setStatus(`The conversion failed (${data.reason}). If a file is missing or damaged, ${ADVICE_FILES}.`);
      showResult(statusLine);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    endRun();
    setStatus(`The conversion failed (${event.message}). If a file is missing or damaged, ${ADVICE_FILES}.`);
    showResult(statusLine);
  };
  worker.postMessage({ files, args: { options: programOptions(range.value), bfiName, pgnName } });
}

// A dropped folder is walked for its files, with their paths inside it.
async function droppedFiles(dataTransfer) {
  const entries = Array.from(dataTransfer.items ?? [], (item) => item.webkitGetAsEntry?.() ?? null);
  if (entries.length === 0 || entries.some((entry) => entry === null) || entries.every((entry) => entry.isFile)) {
    return pickedFrom(dataTransfer.files);
  }
  const files = [];
  const walk = async (entry, path) => {
    if (entry.isFile) {
      files.push({ file: await new Promise((resolve, reject) => entry.file(resolve, reject)), path: `${path}${entry.name}` });
      return;
    }
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const child of batch) await walk(child, `${path}${entry.name}/`);
    }
  };
  for (const entry of entries) await walk(entry, '');
  return files;
}

form.addEventListener('submit', (event) => {
  event.preventDefault();
  startConversion();
});

cancelButton.addEventListener('click', () => {
  if (worker === null && !preparing) return;
  endRun();
  clearDownload();
  setStatus('Cancelled: nothing was saved.');
  convertButton.focus();
});

filesInput.addEventListener('change', () => {
  folderInput.value = '';
  takePick(pickedFrom(filesInput.files));
});
folderInput.addEventListener('change', () => {
  filesInput.value = '';
  takePick(pickedFrom(folderInput.files));
});
databaseSelect.addEventListener('change', async () => {
  clearResult();
  setStatus(describePick(await gathered));
});
for (const id of ['standard', 'charset', 'ignore']) byId(id).addEventListener('change', clearResult);
rangeInput.addEventListener('input', () => {
  clearResult();
  if (rangeInput.getAttribute('aria-invalid') === 'true') checkedRange();
});
rangeInput.addEventListener('change', () => checkedRange());

// Files or a folder dropped anywhere on the page are picked as if chosen in
// the fields.
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  if (!event.dataTransfer || event.dataTransfer.files.length === 0) return;
  const walked = droppedFiles(event.dataTransfer);
  filesInput.value = '';
  folderInput.value = '';
  takePick(await walked);
});

setRunning(false);

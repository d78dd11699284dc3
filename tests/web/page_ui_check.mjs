// What a chess player meets on the conversion page, in one browser engine:
// a zip dropped or picked whole, several databases to choose from, a folder,
// missing files named, the range checked before the run, a status that says
// what happened, a preview of the names, and nothing stale. Downloads are
// compared with the program's own .pgn.
// usage: node page_ui_check.mjs <page_dir> <pawnshift> <make_names_db> <real_games_dir> <sample_dir> <work_dir> [engine]
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync } from 'node:zlib';
import { servePage, launchBrowser, openPage, download, waitIdle } from './page_driver.mjs';

const [pageDir, native, makeNamesDb, realGamesDir, sampleDir, workDir, engine = 'chromium'] = process.argv.slice(2);
// The name lists of the code page evaluation, beside this test in the source tree.
const nameListsDir = fileURLToPath(new URL('../../tools/charset_eval/names/', import.meta.url));
const MEMBERS = ['bfi', 'bgh', 'bba', 'bgb', 'lib'];
const DEFAULTS = ['-s', '-i', '-c', 'auto'];

let failures = 0;
function check(condition, what) {
  if (!condition) {
    failures += 1;
    console.log(`  FAILED: ${what}`);
  }
}

rmSync(workDir, { recursive: true, force: true });
mkdirSync(workDir, { recursive: true });
const membersOf = (dir, base) => MEMBERS.map((ext) => join(dir, `${base}.${ext}`));
const realFiles = membersOf(realGamesDir, 'real');
const sampleFiles = membersOf(sampleDir, 'sample');

// The program's own .pgn and console for the options, run in a folder of
// its own on a copy of the members.
const nativeRuns = new Map();
function runNative(options, files) {
  const key = JSON.stringify([options, files]);
  if (nativeRuns.has(key)) return nativeRuns.get(key);
  const dir = join(workDir, `native-${nativeRuns.size}`);
  mkdirSync(dir, { recursive: true });
  for (const file of files) copyFileSync(file, join(dir, basename(file)));
  const bfi = basename(files[0]);
  const run = spawnSync(resolve(native), [...options, bfi], { cwd: dir, encoding: 'latin1' });
  const result = { status: run.status, console: run.stdout, pgn: readFileSync(join(dir, bfi.replace(/\.bfi$/, '.pgn'))) };
  nativeRuns.set(key, result);
  return result;
}

// A zip of `members` ({ name, bytes, method }): method 0 stores, 8 deflates,
// any other is written as stored bytes under that method's number.
function crc32(bytes) {
  let c = ~0;
  for (const byte of bytes) {
    c ^= byte;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return ~c >>> 0;
}
function makeZip(path, members) {
  const locals = [];
  const central = [];
  let offset = 0;
  for (const { name, bytes, method = 8 } of members) {
    const packed = method === 8 ? deflateRawSync(bytes) : bytes;
    const nameBytes = Buffer.from(name);
    const header = (signature, size) => {
      const buffer = Buffer.alloc(size);
      buffer.writeUInt32LE(signature, 0);
      return buffer;
    };
    const local = header(0x04034b50, 30);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(method, 8);
    local.writeUInt32LE(crc32(bytes), 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(bytes.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const entry = header(0x02014b50, 46);
    entry.writeUInt16LE(20, 4);
    entry.writeUInt16LE(20, 6);
    entry.writeUInt16LE(method, 10);
    entry.writeUInt32LE(crc32(bytes), 16);
    entry.writeUInt32LE(packed.length, 20);
    entry.writeUInt32LE(bytes.length, 24);
    entry.writeUInt16LE(nameBytes.length, 28);
    entry.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, packed);
    central.push(entry, nameBytes);
    offset += local.length + nameBytes.length + packed.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  const zip = Buffer.concat([...locals, directory, end]);
  writeFileSync(path, zip);
  return path;
}
const zipMembers = (files, rename = (name) => name, method = 8) =>
  files.map((file) => ({ name: rename(basename(file)), bytes: readFileSync(file), method }));

// The real games with every 7919th byte of the scores flipped: games with
// wrong moves, which -i reports and goes past.
const damagedDir = join(workDir, 'damaged');
mkdirSync(damagedDir);
for (const file of realFiles) copyFileSync(file, join(damagedDir, basename(file)));
{
  const scores = readFileSync(join(damagedDir, 'real.bgb'));
  for (let at = 1000; at < scores.length; at += 7919) scores[at] ^= 0x5a;
  writeFileSync(join(damagedDir, 'real.bgb'), scores);
}
const damagedFiles = membersOf(damagedDir, 'real');

// Two games whose names hold PGN's escaped characters and, in CP1251 bytes,
// a Russian name (with a German one in CP1252).
const namesDir = join(workDir, 'names');
mkdirSync(namesDir);
writeFileSync(join(namesDir, 'names.txt'), Buffer.concat([
  Buffer.from('P\tO"Neil, Sean\nP\tBack\\slash, Ann\nP\t'),
  Buffer.from([0xc8, 0xe2, 0xe0, 0xed, 0xee, 0xe2, 0x2c, 0x20, 0xc8, 0xe2, 0xe0, 0xed]),
  Buffer.from('\nP\tM\xfcller, J\xfcrgen\nS\tPraha\nE\tThe "Open"\n', 'latin1'),
]));
if (spawnSync(makeNamesDb, [join(namesDir, 'names.txt'), join(namesDir, 'names')]).status !== 0) {
  throw new Error('make_names_db failed');
}
const namesFiles = membersOf(namesDir, 'names');

// A library merged from two code pages: Polish names in CP852 (DOS) and
// Czech ones in CP1250 (Windows), which -c auto reads name by name. The
// encoding is the C library's iconv, as the program's own tables are.
const mixedDir = join(workDir, 'mixed');
mkdirSync(mixedDir);
const namesOfList = (list, count) => readFileSync(join(nameListsDir, list), 'utf8')
  .split('\n').filter((line) => line !== '' && !line.startsWith('[')).join(' ').split(' ').filter(Boolean).slice(0, count);
const encoded = (text, charset) => {
  const run = spawnSync('iconv', ['-f', 'UTF-8', '-t', charset], { input: text });
  if (run.status !== 0) throw new Error(`iconv to ${charset} failed`);
  return run.stdout;
};
writeFileSync(join(mixedDir, 'mixed.txt'), Buffer.concat([
  encoded(namesOfList('polish.txt', 120).map((name) => `P\t${name}\n`).join(''), 'CP852'),
  encoded(namesOfList('czech.txt', 12).map((name) => `P\t${name}\n`).join(''), 'CP1250'),
]));
if (spawnSync(makeNamesDb, [join(mixedDir, 'mixed.txt'), join(mixedDir, 'mixed')]).status !== 0) {
  throw new Error('make_names_db failed');
}
const mixedFiles = membersOf(mixedDir, 'mixed');

const server = await servePage(pageDir);
const { browser, session, downloadDir } = await launchBrowser(engine);

// The page's state, as a user sees it.
const shownState = (page) => page.evaluate(() => {
  const byId = (id) => document.getElementById(id);
  return {
    status: byId('status').textContent,
    console: byId('console').textContent,
    downloadShown: !byId('download').hidden,
    downloadName: byId('download').getAttribute('download'),
    previewShown: !byId('preview-section').hidden,
    databases: byId('database-field').hidden ? null : Array.from(byId('database').options, (option) => option.value),
    focused: document.activeElement && document.activeElement.id,
  };
});

// Picks files (or drops them, by a drop event carrying them) and waits for
// the page to have read them.
async function pick(page, files, how = 'files') {
  const before = await page.evaluate(() => document.getElementById('status').textContent);
  if (how === 'drop') {
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.type = 'file';
      input.multiple = true;
      input.id = 'drop-source';
      input.hidden = true;
      document.body.append(input);
    });
    await (await page.$('#drop-source')).uploadFile(...files);
    await page.evaluate(() => {
      const input = document.getElementById('drop-source');
      const carried = new DataTransfer();
      for (const file of input.files) carried.items.add(file);
      input.remove();
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: carried, bubbles: true, cancelable: true }));
    });
  } else {
    await (await page.$(`#${how}`)).uploadFile(...files);
  }
  await page.waitForFunction((old) => {
    const text = document.getElementById('status').textContent;
    return text !== '' && text !== old;
  }, { timeout: 10000 }, before).catch(() => {});
}

// Starts a conversion and waits for its end; the status line's every text
// is kept, as the page shows them one after another.
async function convertNow(page, timeoutMs = 60000) {
  await page.evaluate(() => {
    window.statusTexts = [];
    const status = document.getElementById('status');
    window.statusWatch?.disconnect();
    window.statusWatch = new MutationObserver(() => window.statusTexts.push(status.textContent));
    window.statusWatch.observe(status, { childList: true, characterData: true, subtree: true });
  });
  await page.click('#convert');
  await page.waitForFunction(() => document.body.dataset.state === 'idle' &&
                             (document.getElementById('status').textContent !== 'Reading the files...'),
                             { timeout: timeoutMs });
  return { ...(await shownState(page)), statusTexts: await page.evaluate(() => window.statusTexts) };
}

async function downloaded(page) {
  return (await download(session, downloadDir, () => page.click('#download'))).bytes;
}

async function freshPage(viewport) {
  const opened = await openPage(browser, server.url, viewport);
  return opened;
}

async function setSetting(page, id, key, value) {
  await page.evaluate((settingId, settingKey, settingValue) => {
    const control = document.getElementById(settingId);
    control[settingKey] = settingValue;
    control.dispatchEvent(new Event(settingKey === 'value' && control.tagName === 'INPUT' ? 'input' : 'change', { bubbles: true }));
  }, id, key, value);
}

// --- A zip picked or dropped whole gives the bytes of its unpacked files.
const zipCases = [
  { name: 'deflated, upper-case names in a folder', how: 'files', expected: realFiles, database: null,
    members: zipMembers(realFiles, (name) => `Real Games/${name.toUpperCase()}`) },
  { name: 'stored, at the top, dropped', how: 'drop', expected: realFiles, database: null,
    members: [...zipMembers(realFiles, undefined, 0), { name: 'readme.txt', bytes: Buffer.from('x'), method: 12 }] },
  { name: 'two databases, the second picked', how: 'files', expected: sampleFiles, database: 'sample',
    members: [...zipMembers(realFiles, (name) => `one/${name}`), ...zipMembers(sampleFiles, (name) => `two/${name}`)] },
];
for (const zipCase of zipCases) {
  console.log(`case: zip, ${zipCase.name}`);
  const zip = makeZip(join(workDir, `${zipCase.name.replace(/\W+/g, '-')}.zip`), zipCase.members);
  const { page, errors } = await freshPage();
  await pick(page, [zip], zipCase.how);
  if (zipCase.database) {
    const state = await shownState(page);
    check(JSON.stringify(state.databases) === '["real","sample"]', `select#database lists both: ${state.databases}`);
    await page.select('#database', zipCase.database);
  }
  const shown = await convertNow(page);
  check(shown.downloadShown, `a download is offered: ${shown.status}`);
  const expected = runNative(DEFAULTS, zipCase.expected);
  if (shown.downloadShown) check((await downloaded(page)).equals(expected.pgn), 'the download equals the program\'s .pgn');
  check(errors.length === 0, `no page errors: ${errors}`);
  await page.close();
}

// --- Names of two code pages: the page's reading is the program's, byte
// for byte, and its charset line names both.
{
  console.log('case: names of two code pages');
  const { page, errors } = await freshPage();
  await pick(page, mixedFiles);
  const shown = await convertNow(page);
  const expected = runNative(DEFAULTS, mixedFiles);
  check(/Character set: CP852 \(detected\), \d+ names? read as CP1250/.test(expected.console),
        `the program reads both code pages: ${expected.console}`);
  check(shown.console.includes(expected.console.match(/Character set: .*/)[0]), `the page's charset line: ${shown.console}`);
  check(shown.downloadShown && (await downloaded(page)).equals(expected.pgn), 'the download equals the program\'s .pgn');
  check(errors.length === 0, `no page errors: ${errors}`);
  await page.close();
}

// --- Zips the page cannot convert: a clear message, no run, no download.
{
  const good = makeZip(join(workDir, 'good.zip'), zipMembers(realFiles));
  const goodBytes = readFileSync(good);
  const flipped = Buffer.from(goodBytes);
  flipped[flipped.length >> 1] ^= 0xff;  // inside a member's deflated bytes
  writeFileSync(join(workDir, 'flipped.zip'), flipped);
  writeFileSync(join(workDir, 'cut.zip'), goodBytes.subarray(0, goodBytes.length - 40));
  writeFileSync(join(workDir, 'text.zip'), 'this is no archive');
  makeZip(join(workDir, 'none.zip'), [{ name: 'notes/readme.txt', bytes: Buffer.from('games elsewhere') }]);
  makeZip(join(workDir, 'method.zip'),
          zipMembers(realFiles).map((member) => (member.name === 'real.bgb' ? { ...member, method: 14 } : member)));
  const badZips = [
    { file: 'none.zip', message: /none\.zip holds no database/ },
    { file: 'text.zip', message: /text\.zip is damaged or is not a zip archive/ },
    { file: 'cut.zip', message: /cut\.zip is damaged or is not a zip archive/ },
    { file: 'flipped.zip', message: /^flipped\.zip is damaged: real\.\w+ has a wrong check sum\./ },
    { file: 'method.zip', message: /real\.bgb in method\.zip cannot be read: .*method 14/ },
  ];
  const { page } = await freshPage();
  for (const bad of badZips) {
    console.log(`case: zip, ${bad.file}`);
    await pick(page, [join(workDir, bad.file)]);
    const shown = await convertNow(page, 10000);
    check(bad.message.test(shown.status), `status: ${shown.status}`);
    check(!shown.downloadShown && shown.console === '', 'no run, no download');
  }
  await page.close();
}

// --- The range: checked as typed, and the status in the program's words.
const rangeCases = [
  { typed: '10 - 20', option: '10-20', range: 'Games from 10 to 20 will be converted (5014 games in',
    summary: '11 games converted (games 10 to 20 of the 5014 in real.bfi), none of them with errors.' },
  { typed: '500-10', option: '500-10', range: 'Games from 500 to 5014 will be converted (5014 games in',
    summary: '4515 games converted (games 500 to 5014 of the 5014 in real.bfi), none of them with errors.' },
  { typed: ' 5000 ', option: '5000', range: 'Games from 5000 to 5014 will be converted (5014 games in',
    summary: '15 games converted (games 5000 to 5014 of the 5014 in real.bfi), none of them with errors.' },
  { typed: 'abc' },
  { typed: '1,000-2,000' },
  { typed: '5-' },
  { typed: '-5' },
  { typed: '1-2-3' },
  { typed: '99999999999' },
];
{
  const { page } = await freshPage();
  await pick(page, realFiles);
  for (const rangeCase of rangeCases) {
    console.log(`case: range "${rangeCase.typed}"`);
    await setSetting(page, 'range', 'value', rangeCase.typed);
    const shown = await convertNow(page);
    const field = await page.evaluate(() => {
      const input = document.getElementById('range');
      const error = document.getElementById('range-error');
      return { invalid: input.getAttribute('aria-invalid'), describedBy: input.getAttribute('aria-describedby'),
               error: error.hidden ? '' : error.textContent, focused: document.activeElement === input };
    });
    if (rangeCase.option === undefined) {
      check(field.invalid === 'true' && field.describedBy.split(' ').includes('range-error') && field.error !== '' && field.focused,
            `the field says what is wrong: ${JSON.stringify(field)}`);
      check(shown.console === '' && !shown.downloadShown, 'no run');
    } else {
      check(field.invalid === null && field.error === '', `the field is fine: ${JSON.stringify(field)}`);
      // While it runs, the status is the program's range line, as the console has it.
      const rangeLine = /^Games from .*$/m.exec(shown.console)?.[0];
      check(rangeLine && rangeLine.startsWith(rangeCase.range) && /real\.bfi\)$/.test(rangeLine) &&
            shown.statusTexts.includes(rangeLine), `the status gave the range line: ${shown.statusTexts}`);
      check(shown.status === rangeCase.summary, `status after the run: ${shown.status}`);
      if (shown.downloadShown) {
        check((await downloaded(page)).equals(runNative([...DEFAULTS, '-r', rangeCase.option], realFiles).pgn),
              'the download equals the program\'s .pgn');
      }
    }
  }
  await page.close();
}

// --- Games with errors: the status counts them as the program does.
{
  console.log('case: games with wrong moves');
  const { page } = await freshPage();
  await pick(page, damagedFiles);
  const shown = await convertNow(page);
  const expected = runNative(DEFAULTS, damagedFiles);
  const tally = /There were (\d+) games converted\s+(\d+) of them with error/.exec(expected.console);
  check(tally && Number(tally[2]) > 0, 'the fixture has games with errors');
  check(tally && shown.status.startsWith(`${tally[1]} games converted`) &&
        shown.status.includes(`${tally[2]} of them with errors (listed in the console)`), `status: ${shown.status}`);
  check(shown.downloadShown && (await downloaded(page)).equals(expected.pgn), 'the download equals the program\'s .pgn');
  console.log('case: games with wrong moves, errors not ignored');
  await setSetting(page, 'ignore', 'checked', false);
  const stopped = await convertNow(page);
  const stoppedNative = runNative(['-s', '-c', 'auto'], damagedFiles);
  const [, game, move] = /\rGame# (\d+)(Invalid move - \S+)/.exec(stoppedNative.console) ?? [];
  check(stoppedNative.status === 1 && move, `the program stops at a wrong move (status ${stoppedNative.status})`);
  check(stopped.status.startsWith(`The conversion stopped: in game ${game}, ${move}.`) &&
        stopped.status.includes('check "Ignore errors"'), `status: ${stopped.status}`);
  check(!stopped.downloadShown, 'no download');
  await page.close();
}

// --- Missing members are named before any run.
const missingCases = [
  { leaveOut: ['lib'], message: /^real\.lib is missing: pick all files/ },
  { leaveOut: ['bba', 'bgb'], message: /^real\.bba and real\.bgb are missing/ },
  { leaveOut: ['bfi'], message: /^No \.bfi file among the picked files/ },
];
{
  const { page } = await freshPage();
  for (const missing of missingCases) {
    console.log(`case: missing ${missing.leaveOut.join(' ')}`);
    await pick(page, realFiles.filter((file) => !missing.leaveOut.some((ext) => file.endsWith(`.${ext}`))));
    check(missing.message.test((await shownState(page)).status), 'said when picked');
    const shown = await convertNow(page, 10000);
    check(missing.message.test(shown.status), `status: ${shown.status}`);
    check(shown.console === '' && !shown.downloadShown, 'no run, no download');
  }
  await page.close();
}

// --- Several databases among loose files, and a folder picked whole.
{
  console.log('case: several databases picked');
  const { page } = await freshPage();
  await pick(page, [...sampleFiles, ...realFiles]);
  const state = await shownState(page);
  check(JSON.stringify(state.databases) === '["real","sample"]', `select#database lists both: ${state.databases}`);
  await page.select('#database', 'sample');
  const shown = await convertNow(page);
  check(shown.downloadName === 'sample.pgn', `download name ${shown.downloadName}`);
  if (shown.downloadShown) check((await downloaded(page)).equals(runNative(DEFAULTS, sampleFiles).pgn), 'the download is the sample\'s');
  console.log('case: a folder');
  // Firefox's WebDriver BiDi sets no folder on a file input: the folder
  // picker then gets the folder's files, without their paths.
  await pick(page, engine === 'firefox' ? realFiles : [realGamesDir], 'folder');
  const fromFolder = await convertNow(page);
  check(fromFolder.downloadShown && fromFolder.downloadName === 'real.pgn', `status: ${fromFolder.status}`);
  if (fromFolder.downloadShown) check((await downloaded(page)).equals(runNative(DEFAULTS, realFiles).pgn), 'the download is the real games\'');
  if (engine === 'chromium') {
    // A real drop, which only Chromium's own protocol makes: two folders,
    // walked for their files.
    console.log('case: two folders dropped');
    const before = (await shownState(page)).status;
    const cdp = await page.createCDPSession();
    const data = { items: [], files: [resolve(realGamesDir), resolve(sampleDir)], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', { type, x: 50, y: 50, data });
    await page.waitForFunction((old) => document.getElementById('status').textContent !== old, { timeout: 10000 }, before)
      .catch(() => {});
    const dropped = await shownState(page);
    check(JSON.stringify(dropped.databases) === '["real","sample"]', `select#database lists both: ${dropped.databases}`);
    await page.select('#database', 'sample');
    const shown = await convertNow(page);
    check(shown.downloadName === 'sample.pgn', `download name ${shown.downloadName}: ${shown.status}`);
    if (shown.downloadShown) check((await downloaded(page)).equals(runNative(DEFAULTS, sampleFiles).pgn), 'the download is the sample\'s');
  }
  await page.close();
}

// --- The preview: the first 100 games' tags as the PGN holds them, under
// the console's charset line; on a phone it is brought into view with the
// download focused.
const tagsOf = (pgn) => pgn.split(/\n\n(?=\[)/).slice(0, 100).map((game) => {
  const tags = {};
  for (const [, name, value] of game.matchAll(/^\[(\w+) "((?:[^"\\]|\\.)*)"\]$/gm)) tags[name] = value.replace(/\\(["\\])/g, '$1');
  return ['White', 'Black', 'Event', 'Site', 'Date', 'Result'].map((name) => tags[name] ?? '');
});
for (const { charset, options, viewport } of [
  { charset: 'auto', options: DEFAULTS, viewport: { width: 360, height: 740 } },
  { charset: '', options: ['-s', '-i'], viewport: { width: 1280, height: 900 } },
]) {
  console.log(`case: preview, charset "${charset}" at ${viewport.width} pixels`);
  const { page } = await freshPage(viewport);
  await pick(page, realFiles);
  await setSetting(page, 'charset', 'value', charset);
  const shown = await convertNow(page);
  const expected = runNative(options, realFiles);
  const preview = await page.evaluate(() => {
    const table = document.getElementById('preview');
    const charsetLine = document.getElementById('preview-charset');
    const box = document.getElementById('result').getBoundingClientRect();
    return {
      head: Array.from(table.tHead.rows[0].cells, (cell) => cell.textContent),
      rows: Array.from(table.tBodies[0].rows, (row) => Array.from(row.cells, (cell) => cell.textContent)),
      charsetLine: charsetLine.textContent,
      charsetAbove: charsetLine.nextElementSibling.contains(table),
      resultInView: box.top >= 0 && box.top < innerHeight,
      pageWidth: document.documentElement.scrollWidth,
    };
  });
  check(shown.previewShown, 'the preview is shown');
  check(preview.head.join() === 'White,Black,Event,Site,Date,Result', `header row: ${preview.head}`);
  const expectedRows = tagsOf(new TextDecoder().decode(expected.pgn));
  check(JSON.stringify(preview.rows) === JSON.stringify(expectedRows),
        `rows equal the PGN's tags:\n${JSON.stringify(preview.rows.slice(0, 3))}\n${JSON.stringify(expectedRows.slice(0, 3))}`);
  const consoleCharset = /^Character set: .*$/m.exec(shown.console)?.[0] ?? 'Character set: none (the names\' bytes as they are)';
  check(preview.charsetLine === consoleCharset && preview.charsetAbove, `charset line above the table: ${preview.charsetLine}`);
  check(shown.focused === 'download' && preview.resultInView, `the result in view, the download focused (${shown.focused})`);
  check(preview.pageWidth <= viewport.width, `page width ${preview.pageWidth}`);
  await page.close();
}

// The names as a reader shows them, PGN's escapes undone; another charset
// shows another reading at once.
const namesCases = [
  { charset: 'CP1251', rows: [['O"Neil, Sean', 'Back\\slash, Ann', 'The "Open"', 'Praha', '????.??.??', '0-1'],
                              ['Иванов, Иван', 'Mьller, Jьrgen', 'The "Open"', 'Praha', '????.??.??', '0-1']] },
  { charset: 'CP1252', rows: [['O"Neil, Sean', 'Back\\slash, Ann', 'The "Open"', 'Praha', '????.??.??', '0-1'],
                              ['Èâàíîâ, Èâàí', 'Müller, Jürgen', 'The "Open"', 'Praha', '????.??.??', '0-1']] },
];
{
  const { page } = await freshPage();
  await pick(page, namesFiles);
  for (const namesCase of namesCases) {
    console.log(`case: preview of escaped and non-Latin names, charset ${namesCase.charset}`);
    await setSetting(page, 'charset', 'value', namesCase.charset);
    const shown = await convertNow(page);
    const rows = await page.evaluate(() => Array.from(document.getElementById('preview').tBodies[0].rows,
                                                      (row) => Array.from(row.cells, (cell) => cell.textContent)));
    check(shown.previewShown && JSON.stringify(rows) === JSON.stringify(namesCase.rows), `rows: ${JSON.stringify(rows)}`);
  }
  await page.close();
}

// --- Nothing stale: each change after a conversion clears its result.
const staleCases = [
  { change: 'other files picked', act: (page) => pick(page, sampleFiles) },
  { change: 'files dropped', act: (page) => pick(page, sampleFiles, 'drop') },
  { change: 'the charset', act: (page) => setSetting(page, 'charset', 'value', 'CP850') },
  { change: 'the export format', act: (page) => setSetting(page, 'standard', 'checked', false) },
  { change: 'ignore errors', act: (page) => setSetting(page, 'ignore', 'checked', false) },
  { change: 'the range', act: (page) => setSetting(page, 'range', 'value', '1-5') },
];
// A fresh page for each: Firefox keeps a reloaded form's settings.
for (const stale of staleCases) {
  const { page } = await freshPage();
  console.log(`case: stale result, ${stale.change}`);
  await pick(page, realFiles);
  const before = await convertNow(page);
  check(before.downloadShown && before.previewShown, `converted first: ${before.status}`);
  await stale.act(page);
  await waitIdle(page, 5000);
  const after = await shownState(page);
  check(!after.downloadShown && !after.previewShown && after.console === '' && !after.status.includes('converted'),
        `cleared: ${JSON.stringify(after)}`);
  await page.close();
}

await browser.close();
server.close();
rmSync(workDir, { recursive: true, force: true });
console.log(failures === 0 ? 'all page UI checks passed' : `${failures} page UI checks failed`);
process.exit(failures === 0 ? 0 : 1);

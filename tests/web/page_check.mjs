// The conversion page in headless Chromium: its downloads must be byte for
// byte what the program writes with the same options, bad input must give
// the program's message and no download, Cancel must stop a run at once, and
// the keyboard alone must reach the conversion and the download.
// usage: node page_check.mjs <page_dir> <pawnshift> <real_games_dir> <large.bfi> <work_dir> [random.bfi]
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { createHash } from 'node:crypto';
import { servePage, launchBrowser, openPage, convert, download, setForm, pageResult, waitIdle } from './page_driver.mjs';

const [pageDir, native, realGamesDir, largeBfi, workDir, randomBfi] = process.argv.slice(2);
const MEMBERS = ['bfi', 'bgh', 'bba', 'bgb', 'lib'];
const ADVICE = 'pick all files of the database, at least .bfi .bgh .bba .bgb .lib';

let failures = 0;
function check(condition, what) {
  if (!condition) {
    failures += 1;
    console.log(`  FAILED: ${what}`);
  }
}
const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');
const membersOf = (bfi) => MEMBERS.map((ext) => bfi.replace(/\.bfi$/, `.${ext}`));

// The program's own run: its .pgn and its console text as the page shows it
// (the progress counter's last value where other text follows it, the page's
// paths in place of the real ones).
function runNative(options, bfi) {
  const pgn = join(workDir, 'native.pgn');
  rmSync(pgn, { force: true });
  const run = spawnSync(native, [...options, '-o', pgn, bfi], { encoding: 'latin1', maxBuffer: 1 << 30 });
  let text = run.stdout.replace(/(\rGame# \d+)+/g, (counters) => counters.slice(counters.lastIndexOf('\r') + 1));
  text = text.split(bfi).join(`/in/${basename(bfi)}`).split(pgn).join(`/out/${basename(bfi, '.bfi')}.pgn`);
  let bytes = null;
  try {
    bytes = readFileSync(pgn);
  } catch {}
  return { status: run.status, console: Buffer.from(text, 'latin1').toString('utf8'), bytes };
}

const server = await servePage(pageDir);
const { browser, session, downloadDir } = await launchBrowser();
mkdirSync(workDir, { recursive: true });
const realBfi = join(realGamesDir, 'real.bfi');

const freshPage = () => openPage(browser, server.url);

async function sameBytesCase(name, settings, options, bfi = realBfi) {
  console.log(`case: ${name}`);
  const { page, errors } = await freshPage();
  const expected = runNative(options, bfi);
  const shown = await convert(page, { files: membersOf(bfi), ...settings });
  check(expected.status === 0, `the program's own run succeeds (status ${expected.status})`);
  check(shown.downloadShown, `a download is offered (status line: ${shown.status})`);
  check(shown.downloadName === `${basename(bfi, '.bfi')}.pgn`, `download name ${shown.downloadName}`);
  check(shown.console === expected.console,
        `console text equals the program's\n--- page\n${shown.console.slice(0, 2000)}\n--- program\n${expected.console.slice(0, 2000)}`);
  check(shown.progress[0] === shown.progress[1], `progress full at the end: ${shown.progress}`);
  if (shown.downloadShown) {
    const saved = await download(session, downloadDir, () => page.click('#download'));
    check(saved.bytes.equals(expected.bytes), `download (${saved.bytes.length} bytes) equals the .pgn (${expected.bytes.length} bytes)`);
  }
  check(errors.length === 0, `no page errors: ${errors}`);
  await page.close();
  return shown;
}

// The page's defaults are -s -i -c auto; the console then names the code
// page the library was found to be in.
const defaults = ['-s', '-i', '-c', 'auto'];
const shownByDefault = await sameBytesCase('real games, defaults', {}, defaults);
check(/Character set: .* \(detected\)/.test(shownByDefault.console),
      `the console names the detected character set:\n${shownByDefault.console.slice(0, 500)}`);
await sameBytesCase('real games, export format unchecked', { standard: false }, ['-i', '-c', 'auto']);
await sameBytesCase('real games, a named charset', { charset: 'CP850' }, ['-s', '-i', '-c', 'CP850']);
await sameBytesCase('real games, no charset', { charset: '' }, ['-s', '-i']);
await sameBytesCase('real games, a range', { range: '100-2000' }, [...defaults, '-r', '100-2000']);
if (randomBfi) {
  // Games with wrong moves: the console lists them as the program does.
  await sameBytesCase('random scores, errors reported', {}, defaults, randomBfi);
}

// Bad input: the program's message and the advice; no download, no hang.
function damagedCopy(name, damage) {
  const dir = join(workDir, name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  for (const member of membersOf(realBfi)) copyFileSync(member, join(dir, basename(member)));
  damage(dir);
  return join(dir, 'real.bfi');
}
const badInputs = [
  { name: 'the .bgb left out', message: "Can't open file /in/real.bgb", leaveOut: 'bgb',
    make: (dir) => rmSync(join(dir, 'real.bgb')) },
  { name: 'a .bfi that is no database', message: 'Error reading file /in/real.bfi',
    make: (dir) => writeFileSync(join(dir, 'real.bfi'), 'garbage') },
  { name: 'a truncated .bgb', message: 'Error reading file /in/real.bgb',
    make: (dir) => truncateSync(join(dir, 'real.bgb'), 5000) },
];
for (const bad of badInputs) {
  console.log(`case: ${bad.name}`);
  const bfi = damagedCopy(bad.name.replace(/\W+/g, '-'), bad.make);
  const files = membersOf(bfi).filter((file) => !bad.leaveOut || !file.endsWith(`.${bad.leaveOut}`));
  const { page } = await freshPage();
  const started = Date.now();
  const shown = await convert(page, { files }, 20000);
  check(Date.now() - started < 20000, 'the run ends');
  check(shown.console.includes(bad.message), `console holds "${bad.message}":\n${shown.console}`);
  check(shown.status.includes(ADVICE), `status line gives the advice: ${shown.status}`);
  check(!shown.downloadShown && shown.downloadHref === null, 'no download');
  await page.close();
}

// No .bfi among the files: the page says so itself.
{
  console.log('case: no .bfi picked');
  const { page } = await freshPage();
  const shown = await convert(page, { files: membersOf(realBfi).slice(1) }, 5000);
  check(shown.status.includes('No .bfi file') && shown.status.includes(ADVICE), `status: ${shown.status}`);
  check(!shown.downloadShown, 'no download');
  await page.close();
}

// A large database: the whole run with the module's heap as small at the end
// as a few buffers, however large the PGN; then a run cancelled partway.
{
  console.log('case: large database, heap flat');
  const { page } = await freshPage();
  const expected = runNative(defaults, largeBfi);
  const shown = await convert(page, { files: membersOf(largeBfi) }, 300000);
  check(shown.downloadShown, `download offered: ${shown.status}`);
  const saved = await download(session, downloadDir, () => page.click('#download'));
  check(sha(saved.bytes) === sha(expected.bytes), 'download equals the .pgn');
  check(shown.heapBytes > 0 && shown.heapBytes <= 64 << 20 && shown.heapBytes * 4 < saved.bytes.length,
        `heap ${shown.heapBytes} bytes after a PGN of ${saved.bytes.length}`);
  await page.close();
}
{
  console.log('case: cancel partway, then convert again');
  const { page } = await freshPage();
  await setForm(page, { files: membersOf(largeBfi) });
  await page.click('#convert');
  await page.waitForFunction(() => {
    const bar = document.getElementById('progress');
    return bar.max > 1 && bar.value > bar.max * 0.05;
  }, { timeout: 60000 });
  const before = await pageResult(page);
  check(before.progress[0] < before.progress[1], `cancelled before the end: ${before.progress}`);
  const started = Date.now();
  await page.click('#cancel');
  await waitIdle(page, 1000).catch(() => {});
  const stopped = await pageResult(page);
  check(Date.now() - started < 1000, 'stopped within a second');
  check(/cancelled/i.test(stopped.status), `says cancelled: ${stopped.status}`);
  check(!stopped.downloadShown && stopped.downloadHref === null, 'no download');
  await new Promise((resolve) => setTimeout(resolve, 700));
  const later = await pageResult(page);
  check(later.progress[0] === stopped.progress[0] && later.console === stopped.console, 'nothing more arrives');
  const expected = runNative(defaults, realBfi);
  const again = await convert(page, { files: membersOf(realBfi) });
  check(again.downloadShown, 'the second conversion offers its download');
  const saved = await download(session, downloadDir, () => page.click('#download'));
  check(saved.bytes.equals(expected.bytes), 'the second conversion gives the right bytes');
  await page.close();
}

// Keyboard only: Tab to Convert, Enter, Tab on to the download, Enter.
{
  console.log('case: keyboard only');
  const { page } = await freshPage();
  await setForm(page, { files: membersOf(realBfi) });
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  const tabTo = async (id) => {
    for (let step = 0; step < 20; ++step) {
      await page.keyboard.press('Tab');
      if (await page.evaluate(() => document.activeElement && document.activeElement.id) === id) return true;
    }
    return false;
  };
  check(await tabTo('convert'), 'Tab reaches Convert');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.getElementById('download').hidden, { timeout: 60000 });
  check(await tabTo('download'), 'Tab reaches the download');
  const saved = await download(session, downloadDir, () => page.keyboard.press('Enter'));
  check(saved.bytes.equals(runNative(defaults, realBfi).bytes), 'the download by keyboard gives the right bytes');
  await page.close();
}

// A phone's width: nothing wider than the screen.
{
  console.log('case: narrow viewport');
  const { page } = await openPage(browser, server.url, { width: 360, height: 740 });
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  check(width <= 360, `page width ${width} at a 360-pixel viewport`);
  await page.close();
}

await browser.close();
server.close();
console.log(failures === 0 ? 'all page checks passed' : `${failures} page checks failed`);
process.exit(failures === 0 ? 0 : 1);

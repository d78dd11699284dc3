// The conversion page in one browser engine, headless, in both its forms:
// served by a plain static server, and the one file opened from disk. In
// each: the downloads must be byte for byte what the program writes with the
// same options in the database's folder, and the console what it prints
// there; bad input must give the program's message and no download; Cancel
// must stop a run at once; the keyboard alone must reach the conversion and
// the download; the Content-Security-Policy must refuse other origins; axe
// finds no accessibility fault. The one file fetches nothing; the served page
// converts offline after one visit, every entry of its charset list gives
// the program's bytes, and its PGN lives in the origin's private file system,
// so that a large conversion raises the browser's memory by little.
// usage: node page_check.mjs <engine> <page_dir> <pawnshift> <real_games_dir> <large.bfi> <big.bfi> <work_dir> [random.bfi]
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync, truncateSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { createHash } from 'node:crypto';
import { createRequire } from 'node:module';
import {
  servePage, launchBrowser, openPage, convert, download, setForm, pageResult, waitIdle, peakMemoryDuring,
} from './page_driver.mjs';

const [engine, pageDir, native, realGamesDir, largeBfi, bigBfi, workDir, randomBfi] = process.argv.slice(2);
const MEMBERS = ['bfi', 'bgh', 'bba', 'bgb', 'lib'];
const ADVICE = 'pick all files of the database, at least .bfi .bgh .bba .bgb .lib';
// What converting the 1,000,000-game database may add to the browser's
// memory over converting the real games, with the PGN on disk.
const MEMORY_RISE_LIMIT = 300 << 20;
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'];

let failures = 0;
let caseName = '';
function check(condition, what) {
  if (!condition) {
    failures += 1;
    console.log(`  FAILED (${engine}, ${caseName}): ${what}`);
  }
}
const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');
const membersOf = (bfi) => MEMBERS.map((ext) => bfi.replace(/\.bfi$/, `.${ext}`));
mkdirSync(workDir, { recursive: true });

// The program's own run in a folder that holds the database's files (links
// to them), as a user runs it there: its .pgn, named by the program, and
// what it prints, as the page shows it (of each run of progress counters, the
// last, where other text follows it).
const nativeRuns = new Map();
let nativeFolders = 0;
function runNative(options, bfi) {
  const key = JSON.stringify([options, bfi]);
  if (nativeRuns.has(key)) return nativeRuns.get(key);
  const folder = join(workDir, `native-${nativeFolders++}`);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder);
  const stem = basename(bfi, '.bfi');
  for (const name of readdirSync(dirname(bfi))) {
    if (name.startsWith(`${stem}.`) && !name.endsWith('.pgn')) symlinkSync(join(dirname(bfi), name), join(folder, name));
  }
  // Standard output and standard error in one stream, in the order written.
  const run = spawnSync('sh', ['-c', 'exec "$0" "$@" 2>&1', native, ...options, basename(bfi)],
                        { cwd: folder, encoding: 'latin1', maxBuffer: 1 << 30 });
  const text = run.stdout.replace(/(\rGame# \d+)+/g, (counters) => counters.slice(counters.lastIndexOf('\r') + 1));
  let bytes = null;
  try {
    bytes = readFileSync(join(folder, `${stem}.pgn`));
  } catch {}
  rmSync(folder, { recursive: true, force: true });
  const result = { status: run.status, console: Buffer.from(text, 'latin1').toString('utf8'), bytes };
  nativeRuns.set(key, result);
  return result;
}

const server = await servePage(pageDir);
const launched = await launchBrowser(engine);
const { browser, downloadDir } = launched;
const realBfi = join(realGamesDir, 'real.bfi');
const defaults = ['-s', '-i', '-c', 'auto'];
const saveDownload = (page, activate = () => page.click('#download')) =>
  download(null, downloadDir, activate, 180000);

// The two forms of the page. Every request of the one file is noted, and so
// is every breach of the policy that the page itself sees.
const FORMS = [
  { name: 'served page', url: server.url, served: true },
  { name: 'one file', url: `file://${join(pageDir, 'pawnshift.html')}`, served: false, requests: [] },
];
function freshPage(form, viewport) {
  return openPage(browser, form.url, viewport, async (page) => {
    if (form.requests) page.on('request', (request) => form.requests.push(request.url()));
    await page.evaluateOnNewDocument(() => {
      window.pawnshiftTestBreaches = [];
      document.addEventListener('securitypolicyviolation', (event) => {
        window.pawnshiftTestBreaches.push(`${event.effectiveDirective} ${event.blockedURI}`);
      });
    });
  });
}
const breaches = (page) => page.evaluate(() => window.pawnshiftTestBreaches);

// axe-core in the page, run through the automation (the page's policy
// allows no script of elsewhere): the WCAG 2.2 AA and best-practice rules.
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
async function checkAccessibility(page, when) {
  await page.evaluate(axeSource);
  const violations = await page.evaluate(async (tags) => {
    const results = await window.axe.run(document, { runOnly: { type: 'tag', values: tags } });
    return results.violations.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(', ')}`);
  }, AXE_TAGS);
  check(violations.length === 0, `axe ${when}: ${violations.join('; ')}`);
}

async function sameBytesCase(form, name, settings, options, bfi = realBfi) {
  caseName = `${form.name}: ${name}`;
  console.log(`case (${engine}, ${caseName})`);
  const { page, errors } = await freshPage(form);
  const expected = runNative(options, bfi);
  const shown = await convert(page, { files: membersOf(bfi), ...settings });
  check(expected.status === 0, `the program's own run succeeds (status ${expected.status})`);
  check(shown.downloadShown, `a download is offered (status line: ${shown.status})`);
  check(shown.downloadName === `${basename(bfi, '.bfi')}.pgn`, `download name ${shown.downloadName}`);
  check(shown.console === expected.console,
        `console text equals the program's\n--- page\n${shown.console.slice(0, 2000)}\n--- program\n${expected.console.slice(0, 2000)}`);
  check(shown.progress[0] === shown.progress[1], `progress full at the end: ${shown.progress}`);
  if (shown.downloadShown) {
    const saved = await saveDownload(page);
    check(saved.bytes.equals(expected.bytes), `download (${saved.bytes.length} bytes) equals the .pgn (${expected.bytes?.length} bytes)`);
  }
  check(errors.length === 0, `no page errors: ${errors}`);
  check((await breaches(page)).length === 0, `no breach of the policy: ${await breaches(page)}`);
  await page.close();
  return shown;
}

// Bad input: the program's message (the same console as the program's own
// run on the same files) and the advice; no download, no hang.
function damagedCopy(name, damage) {
  const dir = join(workDir, name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  for (const member of membersOf(realBfi)) copyFileSync(member, join(dir, basename(member)));
  damage(dir);
  return join(dir, 'real.bfi');
}
// A member left out is found by the page before any run, and named.
const BAD_INPUTS = [
  { name: 'the .bgb left out', message: 'real.bgb is missing', beforeRun: true, make: (dir) => rmSync(join(dir, 'real.bgb')) },
  { name: 'a .bfi that is no database', message: 'Error reading file real.bfi',
    make: (dir) => writeFileSync(join(dir, 'real.bfi'), 'garbage') },
  { name: 'a truncated .bgb', message: 'Error reading file real.bgb', make: (dir) => truncateSync(join(dir, 'real.bgb'), 5000) },
];

for (const form of FORMS) {
  // The page's defaults are -s -i -c auto; the console then names the code
  // page the library was found to be in.
  const shownByDefault = await sameBytesCase(form, 'real games, defaults', {}, defaults);
  check(/Character set: .* \(detected\)/.test(shownByDefault.console),
        `the console names the detected character set:\n${shownByDefault.console.slice(0, 500)}`);
  check(shownByDefault.console.includes('Conversion real.bfi --> real.pgn\n'), 'the console names the files as the program does');
  await sameBytesCase(form, 'real games, export format unchecked', { standard: false }, ['-i', '-c', 'auto']);
  await sameBytesCase(form, 'real games, a named charset', { charset: 'CP850' }, ['-s', '-i', '-c', 'CP850']);
  await sameBytesCase(form, 'real games, no charset', { charset: '' }, ['-s', '-i']);
  await sameBytesCase(form, 'real games, a range', { range: '100-2000' }, [...defaults, '-r', '100-2000']);
  if (randomBfi) {
    // Games with wrong moves: the console lists them as the program does.
    await sameBytesCase(form, 'random scores, errors reported', {}, defaults, randomBfi);
  }

  for (const bad of BAD_INPUTS) {
    caseName = `${form.name}: ${bad.name}`;
    console.log(`case (${engine}, ${caseName})`);
    const bfi = damagedCopy(bad.name.replace(/\W+/g, '-'), bad.make);
    const files = membersOf(bfi).filter((file) => existsSync(file));
    const { page } = await freshPage(form);
    const started = Date.now();
    const shown = await convert(page, { files }, 20000);
    check(Date.now() - started < 20000, 'the run ends');
    if (bad.beforeRun) {
      check(shown.status.includes(bad.message) && shown.console === '', `status says "${bad.message}", no run: ${shown.status}`);
    } else {
      check(shown.console.includes(bad.message), `console holds "${bad.message}":\n${shown.console}`);
      check(shown.console === runNative(defaults, bfi).console, `console equals the program's:\n${shown.console}`);
      check(shown.status.includes(ADVICE), `status line gives the advice: ${shown.status}`);
    }
    check(!shown.downloadShown && shown.downloadHref === null, 'no download');
    await page.close();
  }

  // No .bfi among the files: the page says so itself.
  {
    caseName = `${form.name}: no .bfi picked`;
    console.log(`case (${engine}, ${caseName})`);
    const { page } = await freshPage(form);
    const shown = await convert(page, { files: membersOf(realBfi).slice(1) }, 5000);
    check(shown.status.includes('No .bfi file') && shown.status.includes(ADVICE), `status: ${shown.status}`);
    check(!shown.downloadShown, 'no download');
    await page.close();
  }

  // Accessibility: idle, after a conversion, after bad input.
  {
    caseName = `${form.name}: accessibility`;
    console.log(`case (${engine}, ${caseName})`);
    const { page } = await freshPage(form);
    await checkAccessibility(page, 'idle');
    await convert(page, { files: membersOf(realBfi) });
    await checkAccessibility(page, 'after a conversion');
    await convert(page, { files: membersOf(realBfi).slice(1) }, 5000);
    await checkAccessibility(page, 'after bad input');
    await page.close();
  }

  // The policy: no connection to elsewhere from the page, nor from a worker
  // made as the page makes the program's (from a Blob URL, whose policy is
  // the page's); no script, worker or module from elsewhere.
  {
    caseName = `${form.name}: Content-Security-Policy`;
    console.log(`case (${engine}, ${caseName})`);
    const elsewhere = await servePage(pageDir);
    const { page } = await freshPage(form);
    const policy = await page.evaluate(() =>
      document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? '');
    const directives = new Map(policy.split(';').map((part) => part.trim().split(/\s+/)).filter((part) => part[0])
      .map(([name, ...sources]) => [name, sources]));
    const only = (name, allowed) => {
      const sources = directives.get(name) ?? [];
      return sources.length > 0 && sources.every((source) => allowed.includes(source) || /^'sha256-[A-Za-z0-9+/=]+'$/.test(source));
    };
    check(directives.get('default-src')?.join(' ') === "'none'", `default-src 'none': ${policy}`);
    check(directives.get('connect-src')?.join(' ') === (form.served ? "'self'" : "'none'"), `connect-src: ${policy}`);
    check(only('script-src', ["'self'", "'wasm-unsafe-eval'"]), `script-src from the page alone: ${policy}`);
    check(only('worker-src', ["'self'", 'blob:']), `worker-src from the page alone: ${policy}`);
    const target = `${elsewhere.url}index.html`;
    const fromPage = await page.evaluate((url) => fetch(url).then(() => 'fetched', () => 'refused'), target);
    const fromWorker = await page.evaluate((url) => new Promise((resolve) => {
      const source = `fetch(${JSON.stringify(url)}).then(() => postMessage('fetched'), () => postMessage('refused'));`;
      const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
      worker.onmessage = ({ data }) => resolve(data);
      worker.onerror = () => resolve('no worker');
    }), target);
    check(fromPage === 'refused', `a fetch to another origin from the page: ${fromPage}`);
    check(fromWorker === 'refused', `a fetch to another origin from a worker: ${fromWorker}`);
    check(elsewhere.requests.length === 0, `the other origin was asked nothing: ${elsewhere.requests}`);
    await page.close();
    await elsewhere.close();
  }

  // A large database: the whole run with the module's heap as small at the
  // end as a few buffers, however large the PGN; then a run cancelled
  // partway.
  {
    caseName = `${form.name}: large database, heap flat`;
    console.log(`case (${engine}, ${caseName})`);
    const { page } = await freshPage(form);
    const expected = runNative(defaults, largeBfi);
    const shown = await convert(page, { files: membersOf(largeBfi) }, 300000);
    check(shown.downloadShown, `download offered: ${shown.status}`);
    const saved = await saveDownload(page);
    check(sha(saved.bytes) === sha(expected.bytes), 'download equals the .pgn');
    check(shown.heapBytes > 0 && shown.heapBytes <= 64 << 20 && shown.heapBytes * 4 < saved.bytes.length,
          `heap ${shown.heapBytes} bytes after a PGN of ${saved.bytes.length}`);
    await page.close();
  }
  {
    caseName = `${form.name}: cancel partway, then convert again`;
    console.log(`case (${engine}, ${caseName})`);
    const { page } = await freshPage(form);
    await setForm(page, { files: membersOf(largeBfi) });
    await page.click('#convert');
    await page.waitForFunction(() => {
      const bar = document.getElementById('progress');
      return bar.max > 1 && bar.value > bar.max * 0.05;
    }, { timeout: 60000, polling: 20 });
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
    const again = await convert(page, { files: membersOf(realBfi) });
    check(again.downloadShown, 'the second conversion offers its download');
    const saved = await saveDownload(page);
    check(saved.bytes.equals(runNative(defaults, realBfi).bytes), 'the second conversion gives the right bytes');
    await page.close();
  }

  // Keyboard only: Tab to Convert, Enter, Tab on to the download, Enter.
  {
    caseName = `${form.name}: keyboard only`;
    console.log(`case (${engine}, ${caseName})`);
    const { page } = await freshPage(form);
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
    await page.waitForFunction(() => !document.getElementById('download').hidden, { timeout: 60000, polling: 50 });
    check(await tabTo('download'), 'Tab reaches the download');
    const saved = await saveDownload(page, () => page.keyboard.press('Enter'));
    check(saved.bytes.equals(runNative(defaults, realBfi).bytes), 'the download by keyboard gives the right bytes');
    await page.close();
  }

  // A phone's width: nothing wider than the screen.
  {
    caseName = `${form.name}: narrow viewport`;
    console.log(`case (${engine}, ${caseName})`);
    const { page } = await freshPage(form, { width: 360, height: 740 });
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    check(width <= 360, `page width ${width} at a 360-pixel viewport`);
    await page.close();
  }
}

// The one file fetched nothing, in all the cases above.
{
  caseName = 'one file: requests';
  const oneFile = FORMS.find((form) => !form.served);
  const elsewhere = oneFile.requests.filter((url) => !/^(file|blob|data):/.test(url));
  check(oneFile.requests.length > 0, 'requests were seen');
  check(elsewhere.length === 0, `every request is file:, blob: or data:: ${elsewhere.slice(0, 5)}`);
}

// Every code page that the page offers gives the program's bytes.
{
  caseName = 'served page: every charset offered';
  console.log(`case (${engine}, ${caseName})`);
  const { page } = await freshPage(FORMS[0]);
  const charsets = await page.evaluate(() => Array.from(document.getElementById('charset').options, (option) => option.value));
  // Exactly the program's own code pages, which work on every platform.
  const tables = readFileSync(new URL('../../src/charset/builtin_charsets.cpp', import.meta.url), 'utf8');
  const builtin = [...tables.slice(tables.indexOf('builtin_charsets[')).split('};')[0].matchAll(/\{"([^"]+)", &/g)]
    .map((found) => found[1]);
  check(builtin.length > 10, `the program's code pages read from its source: ${builtin}`);
  const offered = charsets.filter((value) => value !== 'auto' && value !== '');
  check(JSON.stringify([...offered].sort()) === JSON.stringify([...builtin].sort()),
        `the page offers the program's code pages:\n  page:    ${[...offered].sort()}\n  program: ${[...builtin].sort()}`);
  check(charsets.includes('auto') && charsets.includes(''), `auto and none offered: ${charsets}`);
  for (const charset of charsets) {
    const options = charset === '' ? ['-s', '-i'] : ['-s', '-i', '-c', charset];
    const expected = runNative(options, realBfi);
    const shown = await convert(page, { files: membersOf(realBfi), charset });
    check(expected.status === 0, `the program takes -c ${charset} (status ${expected.status})`);
    check(shown.downloadShown, `-c ${charset}: a download is offered (${shown.status})\n${shown.console.slice(-300)}`);
    if (!shown.downloadShown) continue;
    check(shown.console === expected.console, `-c ${charset}: console equals the program's`);
    const saved = await saveDownload(page);
    check(saved.bytes.equals(expected.bytes), `-c ${charset}: download equals the .pgn`);
  }
  await page.close();
}

// The PGN in the origin's private file system: one file per open page, the
// earlier one gone when the page converts again, and all gone once the page
// is closed. The download is that file.
const privateFiles = (page) => page.evaluate(async () => {
  const root = await navigator.storage.getDirectory();
  const found = [];
  for await (const [name, handle] of root.entries()) {
    if (handle.kind !== 'directory') continue;
    for await (const [inner, file] of handle.entries()) found.push({ name: `${name}/${inner}`, size: (await file.getFile()).size });
  }
  return found;
});
{
  caseName = 'served page: the PGN on disk';
  console.log(`case (${engine}, ${caseName})`);
  const { page } = await freshPage(FORMS[0]);
  for (const bfi of [realBfi, randomBfi ?? realBfi]) {
    const shown = await convert(page, { files: membersOf(bfi) });
    const saved = await saveDownload(page);
    const files = await privateFiles(page);
    check(files.length === 1 && files[0].size === saved.bytes.length,
          `one private file of the PGN's size (${saved.bytes.length}) after converting ${basename(bfi)}: ${JSON.stringify(files)}`);
    check(shown.downloadHref?.startsWith('blob:'), `the download is a Blob URL: ${shown.downloadHref}`);
  }
  await page.close();
  const { page: next } = await freshPage(FORMS[0]);
  let left = await privateFiles(next);
  for (let tries = 0; left.length > 0 && tries < 20; ++tries) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    left = await privateFiles(next);
  }
  check(left.length === 0, `the closed page's file is gone: ${JSON.stringify(left)}`);
  await next.close();
}

// Memory: the 1,000,000-game database against the real games, each in a
// fresh tab, the browser's processes summed at their peak.
{
  caseName = 'served page: memory of a large conversion';
  console.log(`case (${engine}, ${caseName})`);
  const peakOf = async (bfi) => {
    const { page } = await freshPage(FORMS[0]);
    const { result, peak } = await peakMemoryDuring(browser, () => convert(page, { files: membersOf(bfi) }, 600000));
    check(result.downloadShown, `${basename(bfi)} converted: ${result.status}`);
    await page.close();
    return peak;
  };
  const small = await peakOf(realBfi);
  const large = await peakOf(bigBfi);
  const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MiB`;
  console.log(`  browser's memory at its peak: ${mib(small)} (real games), ${mib(large)} (${basename(bigBfi)})`);
  check(large - small <= MEMORY_RISE_LIMIT, `the large conversion adds ${mib(large - small)} (at most ${mib(MEMORY_RISE_LIMIT)})`);
}

// Offline: after one visit the page loads from its service worker's cache
// and converts with the server gone. A new build's service worker (another
// cache name) drops the cache of the one before.
{
  caseName = 'served page: offline after one visit';
  console.log(`case (${engine}, ${caseName})`);
  let nextBuild = false;
  const own = await servePage(pageDir, (path, body) =>
    (path === '/service-worker.js' && nextBuild
      ? Buffer.from(body.toString('utf8').replace(/const CACHE_NAME = '([^']*)'/, "const CACHE_NAME = '$1-next'"))
      : body));
  const { page, errors } = await freshPage({ name: 'offline', url: own.url, served: true });
  const cachesBecome = async (names) => {
    await page.waitForFunction(async (expected) => navigator.serviceWorker.controller !== null &&
      JSON.stringify(await caches.keys()) === JSON.stringify(expected), { timeout: 20000, polling: 100 }, names)
      .catch(() => {});
    return page.evaluate(() => caches.keys());
  };
  const version = readFileSync(join(pageDir, 'service-worker.js'), 'utf8').match(/const CACHE_NAME = '([^']*)'/)[1];
  check(/^pawnshift-\d+\.\d+/.test(version), `the cache's name carries the version: ${version}`);
  const first = await cachesBecome([version]);
  check(first.length === 1 && first[0] === version, `one cache after the first visit: ${first}`);
  // Installable: the manifest with its icon, start and display, and the
  // service worker, as Chromium judges it.
  if (engine === 'chromium') {
    const session = await page.createCDPSession();
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    check(installabilityErrors.length === 0, `installable: ${JSON.stringify(installabilityErrors)}`);
    await session.detach();
  }
  nextBuild = true;
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  const second = await cachesBecome([`${version}-next`]);
  check(second.length === 1 && second[0] === `${version}-next`, `the next build's cache alone: ${second}`);
  await own.close();
  await page.reload({ waitUntil: 'load' });
  const shown = await convert(page, { files: membersOf(realBfi) });
  check(shown.downloadShown, `converted offline: ${shown.status}`);
  if (shown.downloadShown) {
    const saved = await saveDownload(page);
    check(saved.bytes.equals(runNative(defaults, realBfi).bytes), 'the offline download gives the right bytes');
  }
  check(errors.length === 0, `no page errors: ${errors}`);
  await page.close();
}

await launched.close();
await server.close();
console.log(failures === 0 ? `all page checks passed (${engine})` : `${failures} page checks failed (${engine})`);
process.exit(failures === 0 ? 0 : 1);

// Drives the conversion page in the installed Chromium or Firefox ESR,
// headless: serves the built page as plain static files (or opens the one
// file from disk), sets the form, picks files, converts and saves the
// download. Each browser runs with a profile and a downloads' folder of its
// own in a pawnshift-page-* folder of the temporary folder, which goes when
// the browser is closed or the process ends.
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { tmpdir } from 'node:os';
import puppeteer from 'puppeteer-core';

export const CHROMIUM = '/usr/bin/chromium';
export const FIREFOX = '/usr/bin/firefox-esr';
export const ENGINES = ['chromium', 'firefox'];

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// A static server on 127.0.0.1 with no headers beyond the content type: the
// page must work from any plain server. `requests` counts what it was asked.
// `rewrite(path, body)`, when given, may change a file's bytes as served.
export async function servePage(pageDir, rewrite = null) {
  const requests = [];
  const server = createServer(async (request, response) => {
    requests.push(request.url);
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(pageDir, path === '/' ? 'index.html' : path);
    try {
      let body = await readFile(file);
      if (rewrite) body = rewrite(path, body);
      response.writeHead(200, { 'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

// Chromium's switches that keep it from reaching the network on its own.
const QUIET_CHROMIUM = [
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-default-apps', '--disable-extensions', '--disable-domain-reliability',
  '--disable-client-side-phishing-detection', '--no-default-browser-check', '--no-first-run',
  '--metrics-recording-only', '--disable-features=Translate,OptimizationHints,MediaRouter',
  '--disable-gpu',
];

// Firefox's downloads go to the folder without a question; and a page
// opened from disk reaches no other file, as for a user (the automation's
// default profile relaxes that).
function firefoxPreferences(downloadDir) {
  return {
    'browser.download.dir': downloadDir,
    'browser.download.folderList': 2,
    'browser.download.useDownloadDir': true,
    'browser.download.always_ask_before_handling_new_types': false,
    'browser.download.start_downloads_in_tmp_dir': false,
    'browser.download.alwaysOpenPanel': false,
    'browser.download.panel.shown': true,
    'security.fileuri.strict_origin_policy': true,
    'app.update.enabled': false,
    'browser.safebrowsing.update.enabled': false,
    'network.captive-portal-service.enabled': false,
    'network.connectivity-service.enabled': false,
  };
}

// engine: 'chromium' or 'firefox'. Returns { browser, engine, downloadDir,
// session, close }; session is kept for callers of download() that pass it.
export async function launchBrowser(engine = 'chromium') {
  const tempDir = mkdtempSync(join(tmpdir(), 'pawnshift-page-'));
  const downloadDir = join(tempDir, 'downloads');
  const profileDir = join(tempDir, 'profile');
  mkdirSync(downloadDir);
  mkdirSync(profileDir);
  const removeTemp = () => rmSync(tempDir, { recursive: true, force: true });
  // The folder goes however the run ends.
  process.on('exit', removeTemp);
  let browser;
  if (engine === 'chromium') {
    const args = [...QUIET_CHROMIUM];
    if (process.getuid?.() === 0) args.push('--no-sandbox');  // root has no user namespace sandbox
    browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, userDataDir: profileDir, args });
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloadDir });
  } else if (engine === 'firefox') {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: FIREFOX,
      headless: true,
      args: ['--profile', profileDir],
      extraPrefsFirefox: firefoxPreferences(downloadDir),
    });
  } else {
    throw new Error(`no such engine: ${engine}`);
  }
  const close = async () => {
    await browser.close().catch(() => {});
    removeTemp();
  };
  return { browser, engine, session: null, downloadDir, close };
}

// `setup(page)`, when given, runs before the page loads (listeners, scripts
// to run in each new document).
export async function openPage(browser, url, viewport = { width: 900, height: 1100 }, setup = null) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  if (setup) await setup(page);
  await page.goto(url, { waitUntil: 'load' });
  return { page, errors };
}

// Sets the form's controls; absent settings keep the page's defaults.
export async function setForm(page, { files, standard, charset, range, ignore } = {}) {
  if (files) await (await page.$('#files')).uploadFile(...files);
  await page.evaluate((settings) => {
    const set = (id, key, value) => {
      if (value !== undefined) document.getElementById(id)[key] = value;
    };
    set('standard', 'checked', settings.standard);
    set('charset', 'value', settings.charset);
    set('range', 'value', settings.range);
    set('ignore', 'checked', settings.ignore);
  }, { standard, charset, range, ignore });
}

export async function waitIdle(page, timeoutMs) {
  await page.waitForFunction(() => document.body.dataset.state === 'idle', { timeout: timeoutMs, polling: 50 });
}

// What the page shows once a run is over.
export async function pageResult(page) {
  return page.evaluate(() => ({
    status: document.getElementById('status').textContent,
    console: document.getElementById('console').textContent,
    downloadShown: !document.getElementById('download').hidden,
    downloadHref: document.getElementById('download').getAttribute('href'),
    downloadName: document.getElementById('download').getAttribute('download'),
    heapBytes: Number(document.body.dataset.heapBytes ?? 0),
    progress: [document.getElementById('progress').value, document.getElementById('progress').max],
  }));
}

// Converts with `settings` and waits until the page is done with the run:
// it left the running state, or it answered without starting one (a message
// in the status line). Watched by mutation observers, so that a run shorter
// than a poll is not missed.
export async function convert(page, settings, timeoutMs = 120000) {
  await setForm(page, settings);
  await page.evaluate(() => {
    const watch = { leftRunning: false, everRunning: false, statusChanged: false };
    window.pawnshiftTestRun = watch;
    new MutationObserver((records) => {
      if (records.some((record) => record.oldValue === 'running')) watch.leftRunning = true;
      if (document.body.dataset.state === 'running') watch.everRunning = true;
    }).observe(document.body, { attributes: true, attributeFilter: ['data-state'], attributeOldValue: true });
    new MutationObserver(() => {
      watch.statusChanged = true;
    }).observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });
  });
  await page.click('#convert');
  await page.waitForFunction(() => {
    const watch = window.pawnshiftTestRun;
    return document.body.dataset.state === 'idle' &&
           (watch.leftRunning || (watch.statusChanged && !watch.everRunning));
  }, { timeout: timeoutMs, polling: 50 });
  return pageResult(page);
}

// The downloads' folder's files being written: Chromium's and Firefox's.
const PARTIAL = /\.(crdownload|part)$/;

// Starts the download by `activate` (a click, or keys), waits until the
// browser has written it whole into the downloads' folder, and returns its
// name and bytes; the file is removed. `session` is not used (it names the
// browser's session in older callers).
export async function download(session, downloadDir, activate, timeoutMs = 120000) {
  for (const name of readdirSync(downloadDir)) rmSync(join(downloadDir, name), { force: true });
  await activate();
  const deadline = Date.now() + timeoutMs;
  let last = null;
  for (;;) {
    const names = readdirSync(downloadDir);
    const done = names.filter((name) => !PARTIAL.test(name) && !names.includes(`${name}.part`));
    if (done.length === 1 && !names.some((name) => PARTIAL.test(name))) {
      const path = join(downloadDir, done[0]);
      const size = statSync(path).size;
      // Firefox makes the file before it fills it: the same size twice over.
      if (last !== null && last.name === done[0] && last.size === size) {
        const bytes = readFileSync(path);
        rmSync(path);
        return { name: done[0], bytes };
      }
      last = { name: done[0], size };
    }
    if (Date.now() > deadline) throw new Error(`download timed out (${names.join(', ') || 'no file'})`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The browser's processes: every process it started, with its proportional
// set size (a page shared by several processes counts once over them) and
// whether it runs web pages (Chromium's renderers, Firefox's tab processes).
export function browserProcesses(browser) {
  const root = browser.process()?.pid;
  if (!root) return [];
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {}
  }
  const found = [];
  const visit = (pid) => {
    try {
      const pss = Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]) * 1024;
      // Chromium rewrites its processes' command lines into one string.
      const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ').trim();
      found.push({ pid, pss, tab: /(^| )--type=renderer( |$)/.test(command) || / tab$/.test(command) });
    } catch {}
    for (const child of children.get(pid) ?? []) visit(child);
  };
  visit(root);
  return found;
}

// Memory of the browser: all its processes together.
export function browserMemoryBytes(browser) {
  return browserProcesses(browser).reduce((sum, process) => sum + process.pss, 0);
}

// The browser's peak memory while `run` runs, sampled every 100 ms: all its
// processes together, and the largest of the processes that run pages (the
// tab).
export async function peakMemoryDuring(browser, run) {
  let peak = 0;
  let peakTab = 0;
  const sample = () => {
    const processes = browserProcesses(browser);
    peak = Math.max(peak, processes.reduce((sum, process) => sum + process.pss, 0));
    for (const process of processes) if (process.tab) peakTab = Math.max(peakTab, process.pss);
  };
  sample();
  const sampler = setInterval(sample, 100);
  try {
    const result = await run();
    sample();
    return { result, peak, peakTab };
  } finally {
    clearInterval(sampler);
  }
}

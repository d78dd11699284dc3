// Drives the conversion page in the installed Chromium, headless: serves the
// built page as plain static files, sets the form, picks files, converts and
// saves the download.
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { tmpdir } from 'node:os';
import puppeteer from 'puppeteer-core';

export const CHROMIUM = '/usr/bin/chromium';

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// A static server on 127.0.0.1 with no headers beyond the content type: the
// page must work from any plain server.
export async function servePage(pageDir) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(pageDir, path === '/' ? 'index.html' : path);
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

export async function launchBrowser() {
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
  });
  const downloadDir = mkdtempSync(join(tmpdir(), 'pawnshift-page-'));
  // The downloads' folder goes however the run ends.
  process.on('exit', () => rmSync(downloadDir, { recursive: true, force: true }));
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', {
    behavior: 'allowAndName',  // saved under the download's guid
    downloadPath: downloadDir,
    eventsEnabled: true,
  });
  return { browser, session, downloadDir };
}

export async function openPage(browser, url, viewport = { width: 900, height: 1100 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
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
  await page.waitForFunction(() => document.body.dataset.state === 'idle', { timeout: timeoutMs });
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

export async function convert(page, settings, timeoutMs = 120000) {
  await setForm(page, settings);
  await page.click('#convert');
  await page.waitForFunction(() => document.body.dataset.state === 'running', { timeout: 5000 }).catch(() => {});
  await waitIdle(page, timeoutMs);
  return pageResult(page);
}

// Starts the download by `activate` (a click, or keys) and returns its bytes.
export async function download(session, downloadDir, activate, timeoutMs = 120000) {
  let settle;
  const finished = new Promise((resolve, reject) => {
    settle = { resolve, reject };
  });
  const guid = { value: null, name: null };
  const onBegin = (event) => {
    guid.value = event.guid;
    guid.name = event.suggestedFilename;
  };
  const onProgress = (event) => {
    if (event.guid !== guid.value) return;
    if (event.state === 'completed') settle.resolve();
    if (event.state === 'canceled') settle.reject(new Error('download cancelled'));
  };
  session.on('Browser.downloadWillBegin', onBegin);
  session.on('Browser.downloadProgress', onProgress);
  const timer = setTimeout(() => settle.reject(new Error('download timed out')), timeoutMs);
  try {
    await activate();
    await finished;
  } finally {
    clearTimeout(timer);
    session.off('Browser.downloadWillBegin', onBegin);
    session.off('Browser.downloadProgress', onProgress);
  }
  const path = join(downloadDir, guid.value);
  if (!existsSync(path)) throw new Error(`no downloaded file ${path}`);
  const bytes = readFileSync(path);
  rmSync(path);
  return { name: guid.name, bytes };
}

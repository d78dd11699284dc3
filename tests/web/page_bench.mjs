// Times the page on a database against the native program at -j 1 with the
// same options, and samples the memory of the browser's processes.
// usage: node page_bench.mjs <page_dir> <pawnshift> <database.bfi> [runs] [charset]
import { execFileSync, spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { tmpdir } from 'node:os';
import { servePage, launchBrowser, openPage, convert } from './page_driver.mjs';

const [pageDir, native, bfi, runsText = '3', charset = 'auto'] = process.argv.slice(2);
const runs = Number(runsText);
const stem = basename(bfi, '.bfi');
const members = readdirSync(dirname(bfi))
  .filter((name) => name.startsWith(`${stem}.`) && !name.endsWith('.pgn'))
  .map((name) => join(dirname(bfi), name));
const games = readFileSync(bfi).readUInt32LE(49);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Resident memory of every process below `pid`, in bytes.
function treeRss(pid) {
  const children = spawnSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).stdout.split('\n').filter(Boolean);
  let rss = 0;
  try {
    rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
  } catch {}
  let type = '';
  try {
    type = /--type=([a-z-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8'))?.[1] ?? '';
  } catch {}
  const per = [[type, rss]];
  for (const child of children) per.push(...treeRss(Number(child)));
  return per;
}

const options = [
  { name: 'page defaults (-s -i -c ' + charset + ')', settings: { charset }, native: ['-s', '-i', '-c', charset] },
  { name: 'standard unchecked (-i -c ' + charset + ')', settings: { charset, standard: false }, native: ['-i', '-c', charset] },
];

const server = await servePage(pageDir);
const { browser } = await launchBrowser();
const browserPid = browser.process().pid;
for (const option of options) {
  // Runs alternate, so that both see the same load of the machine.
  const nativeTimes = [];
  const pageTimes = [];
  const out = join(tmpdir(), `page-bench-${process.pid}.pgn`);
  let peakTab = 0;
  let heap = 0;
  for (let run = 0; run < runs; ++run) {
    const nativeStart = process.hrtime.bigint();
    execFileSync(native, ['-j', '1', ...option.native, '-o', out, bfi], { stdio: 'ignore' });
    nativeTimes.push(Number(process.hrtime.bigint() - nativeStart) / 1e9);
    rmSync(out, { force: true });

    const { page } = await openPage(browser, server.url);
    let peak = 0;
    const sampler = setInterval(() => {
      // The tab: the renderer process that runs the page and its worker.
      for (const [type, rss] of treeRss(browserPid)) if (type === 'renderer') peak = Math.max(peak, rss);
    }, 100);
    const start = process.hrtime.bigint();
    const result = await convert(page, { files: members, ...option.settings }, 600000);
    pageTimes.push(Number(process.hrtime.bigint() - start) / 1e9);
    clearInterval(sampler);
    if (!result.downloadShown) throw new Error(`no download: ${result.status}\n${result.console}`);
    peakTab = Math.max(peakTab, peak);
    heap = result.heapBytes;
    await page.close();
  }
  const nativeMedian = median(nativeTimes);
  const pageMedian = median(pageTimes);
  console.log(`${option.name}: ${games} games`);
  console.log(`  native -j 1: median ${nativeMedian.toFixed(2)} s (${nativeTimes.map((t) => t.toFixed(2)).join(' ')}), ${Math.round(games / nativeMedian)} games/s`);
  console.log(`  page:        median ${pageMedian.toFixed(2)} s (${pageTimes.map((t) => t.toFixed(2)).join(' ')}), ${Math.round(games / pageMedian)} games/s`);
  console.log(`  page/native games/s: ${(nativeMedian / pageMedian).toFixed(2)}; tab (renderer) RSS ${(peakTab / 2 ** 20).toFixed(0)} MiB at its peak; module heap at the end ${(heap / 2 ** 20).toFixed(0)} MiB`);
}
await browser.close();
server.close();

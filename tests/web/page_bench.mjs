// Times the page on a database against the native program at -j 1 with the
// same options, in each browser engine and each form of the page (served,
// and the one file opened from disk), and samples the memory of all the
// browser's processes: their peak while converting the database, and while
// converting a small baseline database (the real games) in the same way, and
// the peak of the tab (the process that runs the page).
// usage: node page_bench.mjs <page_dir> <pawnshift> <database.bfi> [runs] [engines] [baseline.bfi]
//   engines: comma-separated, default chromium,firefox
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { tmpdir } from 'node:os';
import { servePage, launchBrowser, openPage, convert, peakMemoryDuring } from './page_driver.mjs';

const [pageDir, native, bfi, runsText = '3', enginesText = 'chromium,firefox', baselineBfi] = process.argv.slice(2);
const runs = Number(runsText);
const membersOf = (database) => {
  const stem = basename(database, '.bfi');
  return readdirSync(dirname(database))
    .filter((name) => name.startsWith(`${stem}.`) && /^\.[a-z]{3}$/i.test(name.slice(stem.length)) && !name.endsWith('.pgn'))
    .map((name) => join(dirname(database), name));
};
const games = readFileSync(bfi).readUInt32LE(49);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MiB`;

// One conversion in a fresh tab: its time, or the browser's peak memory
// (sampling the processes' memory slows them down: timed runs do not).
async function pageRun(browser, url, database, sample = false) {
  const { page } = await openPage(browser, url);
  const start = process.hrtime.bigint();
  const run = () => convert(page, { files: membersOf(database) }, 900000);
  const { result, peak, peakTab } = sample ? await peakMemoryDuring(browser, run) : { result: await run(), peak: 0, peakTab: 0 };
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (!result.downloadShown) throw new Error(`no download: ${result.status}\n${result.console}`);
  await page.close();
  return { seconds, peak, peakTab };
}

const server = await servePage(pageDir);
const forms = [{ name: 'served page', url: server.url }];
if (!process.env.PAGE_BENCH_SERVED_ONLY) forms.push({ name: 'one file', url: `file://${join(pageDir, 'pawnshift.html')}` });
const out = join(tmpdir(), `pawnshift-page-bench-${process.pid}.pgn`);
console.log(`${basename(bfi)}: ${games} games; the page's defaults (-s -i -c auto)`);
for (const engine of enginesText.split(',')) {
  const launched = await launchBrowser(engine);
  for (const form of forms) {
    // Runs alternate, so that both see the same load of the machine.
    const nativeTimes = [];
    const pageTimes = [];
    for (let run = 0; run < runs; ++run) {
      const nativeStart = process.hrtime.bigint();
      execFileSync(native, ['-j', '1', '-s', '-i', '-c', 'auto', '-o', out, bfi], { stdio: 'ignore' });
      nativeTimes.push(Number(process.hrtime.bigint() - nativeStart) / 1e9);
      rmSync(out, { force: true });
      pageTimes.push((await pageRun(launched.browser, form.url, bfi)).seconds);
    }
    const { peak, peakTab } = await pageRun(launched.browser, form.url, bfi, true);
    let baseline = '';
    if (baselineBfi) {
      const { peak: basePeak } = await pageRun(launched.browser, form.url, baselineBfi, true);
      baseline = `; ${basename(baselineBfi)} ${mib(basePeak)}, ${mib(peak - basePeak)} more`;
    }
    const nativeMedian = median(nativeTimes);
    const pageMedian = median(pageTimes);
    console.log(`${engine}, ${form.name}:`);
    console.log(`  native -j 1: median ${nativeMedian.toFixed(2)} s (${nativeTimes.map((t) => t.toFixed(2)).join(' ')}), ${Math.round(games / nativeMedian)} games/s`);
    console.log(`  page:        median ${pageMedian.toFixed(2)} s (${pageTimes.map((t) => t.toFixed(2)).join(' ')}), ${Math.round(games / pageMedian)} games/s`);
    console.log(`  page/native: ${(nativeMedian / pageMedian).toFixed(2)}; browser's processes at their peak ${mib(peak)}${baseline}; the tab ${mib(peakTab)}`);
  }
  await launched.close();
}
await server.close();

// The page's two downloads as a user opens them, in Chromium and Firefox ESR:
// the one file from disk and the served page unpacked from its zip, each
// converting the real games with the page's defaults to the bytes that
// `pawnshift -s -i -c auto real.bfi` writes.
// usage: node dist_page_check.mjs <one-file.html> <unpacked web dir> <pawnshift> <real_games_dir> <work_dir>
import { spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { servePage, launchBrowser, openPage, convert, download, ENGINES } from '../web/page_driver.mjs';

const [oneFile, webDir, native, realGamesDir, workDir] = process.argv.slice(2).map((path) => resolve(path));
const members = ['bfi', 'bgh', 'bba', 'bgb', 'lib'].map((ext) => join(realGamesDir, `real.${ext}`));

// The program's own run in a folder holding the database's files.
const folder = join(workDir, 'native');
rmSync(folder, { recursive: true, force: true });
mkdirSync(folder, { recursive: true });
for (const name of readdirSync(realGamesDir)) {
  if (name.startsWith('real.') && !name.endsWith('.pgn')) symlinkSync(join(realGamesDir, name), join(folder, name));
}
const run = spawnSync(native, ['-s', '-i', '-c', 'auto', 'real.bfi'], { cwd: folder, stdio: 'ignore' });
if (run.status !== 0) throw new Error(`the program's own run ended with status ${run.status}`);
const expected = readFileSync(join(folder, 'real.pgn'));

let failures = 0;
const server = await servePage(webDir);
for (const engine of ENGINES) {
  const { browser, downloadDir, close } = await launchBrowser(engine);
  for (const [form, url] of [['one file', pathToFileURL(oneFile).href], ['unpacked zip', server.url]]) {
    const { page, errors } = await openPage(browser, url);
    const shown = await convert(page, { files: members });
    let bytes = null;
    if (shown.downloadShown) {
      bytes = (await download(null, downloadDir, () => page.click('#download'), 120000)).bytes;
    }
    const same = bytes !== null && bytes.equals(expected);
    if (!same || errors.length > 0) {
      failures += 1;
      console.log(`FAILED (${engine}, ${form}): status "${shown.status}", ` +
                  `${bytes === null ? 'no download' : `${bytes.length} bytes against ${expected.length}`}, errors: ${errors}`);
    } else {
      console.log(`${engine}, ${form}: ${bytes.length} bytes, the program's`);
    }
    await page.close();
  }
  await close();
}
await server.close();
rmSync(folder, { recursive: true, force: true });
process.exit(failures === 0 ? 0 : 1);

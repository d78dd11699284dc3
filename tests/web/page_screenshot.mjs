// Takes the README's picture of the page (docs/page.png) after a conversion
// of the real games with the page's defaults: the status, the download and
// the preview of the names under the form, the console last.
// usage: node page_screenshot.mjs <page_dir> <real_games_dir> <out.png> [width]
import { join } from 'node:path';
import { servePage, launchBrowser, openPage, convert } from './page_driver.mjs';

const [pageDir, realGamesDir, out, width = '760'] = process.argv.slice(2);
const server = await servePage(pageDir);
const { browser } = await launchBrowser();
const { page } = await openPage(browser, server.url, { width: Number(width), height: 900 });
const shown = await convert(page, { files: ['bfi', 'bgh', 'bba', 'bgb', 'lib'].map((ext) => join(realGamesDir, `real.${ext}`)),
                                    charset: process.env.PAGE_CHARSET });
const previewShown = await page.evaluate(() => !document.getElementById('preview-section').hidden);
if (!shown.downloadShown || !previewShown) {
  console.error(`the conversion gave no download or no preview: ${shown.status}`);
  process.exit(1);
}
// The picture shows the page as it is read, not the focus ring of the moment.
await page.evaluate(() => document.activeElement && document.activeElement.blur());
await page.screenshot({ path: out, fullPage: true });
await browser.close();
server.close();

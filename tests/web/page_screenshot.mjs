// Takes the README's picture of the page after a conversion of the real games.
// usage: node page_screenshot.mjs <page_dir> <real_games_dir> <out.png> [width]
import { join } from 'node:path';
import { servePage, launchBrowser, openPage, convert } from './page_driver.mjs';

const [pageDir, realGamesDir, out, width = '760'] = process.argv.slice(2);
const server = await servePage(pageDir);
const { browser } = await launchBrowser();
const { page } = await openPage(browser, server.url, { width: Number(width), height: 900 });
await convert(page, { files: ['bfi', 'bgh', 'bba', 'bgb', 'lib'].map((ext) => join(realGamesDir, `real.${ext}`)),
                      charset: process.env.PAGE_CHARSET });
await page.screenshot({ path: out, fullPage: true });
await browser.close();
server.close();

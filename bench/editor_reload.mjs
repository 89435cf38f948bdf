// How long the editor takes from the end of a pause in typing to the changed picture, for one of
// the examples: the editor page opens it from its menu, the show runs, and a number is changed
// ROUNDS times; each time the page's own report ("Back at frame N, M ms after the change") is
// read, M being from the script's write to the first frame drawn with it. Optionally saves a
// screenshot of the page, for the README.
//
//   node bench/editor_reload.mjs SITE_URL [EXAMPLE [ROUNDS [SCREENSHOT.png]]]
//
// Needs playwright-core where PLAYWRIGHT_PREFIX points (scripts/test-web.sh installs it into
// build-web/npm) and Debian's chromium.
import { createRequire } from 'node:module';
import { join } from 'node:path';

const [url, example = 'lit cube', rounds = '7', shot] = process.argv.slice(2);
if (!url) {
  console.error('usage: editor_reload.mjs SITE_URL [EXAMPLE [ROUNDS [SCREENSHOT.png]]]');
  process.exit(2);
}
const require = createRequire(join(process.env.PLAYWRIGHT_PREFIX || '.', 'node_modules/'));
const { chromium } = require('playwright-core');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required'] });
const page = await browser.newPage({ viewport: { width: 1280, height: 640 } });
await page.goto(new URL('editor.html?size=960x540&antialias=0', url).href);
await page.waitForSelector('#start:not([disabled])', { timeout: 60000 });
await page.selectOption('#open', { label: `Example: ${example}` });
await page.click('#start');
await page.waitForTimeout(3000);
const times = [];
for (let round = 0; round < Number(rounds); round++) {
  await page.locator('.cm-line', { hasText: 'set_fov(' }).first().click();
  await page.keyboard.press('End');
  await page.keyboard.type(` camera:set_fov(${50 + 5 * (round % 4)})`);
  const said = await page.waitForFunction(() => {
    const text = document.getElementById('said').textContent;
    return /^Back at frame/.test(text) && text;
  }, null, { timeout: 20000 });
  const m = / (\d+) ms after the change/.exec(await said.jsonValue());
  times.push(Number(m[1]));
  await page.evaluate(() => { document.getElementById('said').textContent = ''; });
  await page.waitForTimeout(700);
}
if (shot) {
  await page.keyboard.press('Control+Home');
  await page.waitForTimeout(300);
  await page.screenshot({ path: shot });
}
await browser.close();
times.sort((a, b) => a - b);
console.log(`${example}: from the pause in typing to the changed picture, ms: median ${times[times.length >> 1]}, ` +
  `range ${times[0]} to ${times[times.length - 1]} (${times.length} changes, plus the pause itself, 1000 ms)`);

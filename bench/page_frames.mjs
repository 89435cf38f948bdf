// A scene of a published page in headless Chromium (WebGL2 on SwiftShader), watched as a viewer
// would watch it; prints the page's own --stats rows and the WebGL calls a drawn frame made.
//
//   PLAYWRIGHT_PREFIX=build-web/npm node bench/page_frames.mjs SITE SCENE FRAMES WIDTHxHEIGHT
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { dirname, join, resolve } from 'node:path';
import { callsPerDrawnFrame, countWebGLCalls } from '../tests/web/webgl_calls.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [site, scene, frames, size] = process.argv.slice(2);
if (!site || !scene || !frames || !/^\d+x\d+$/.test(size || '')) {
  console.error('usage: page_frames.mjs SITE SCENE FRAMES WIDTHxHEIGHT');
  process.exit(2);
}
const require = createRequire(join(resolve(process.env.PLAYWRIGHT_PREFIX || '.'), 'node_modules/'));
const { chromium } = require('playwright-core');

const server = spawn(process.execPath, [join(here, '../web/serve.mjs'), resolve(site), '0']);
const url = await new Promise((found, fail) => {
  server.stdout.on('data', (data) => {
    const m = /at (http\S+)/.exec(String(data));
    if (m) found(m[1]);
  });
  server.on('exit', (code) => fail(new Error('the server ended with ' + code)));
});
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required'] });
try {
  const [width, height] = size.split('x').map(Number);
  const page = await browser.newPage({ viewport: { width, height: height + 130 } });
  await countWebGLCalls(page);
  const log = [];
  page.on('console', (message) => log.push(message.text()));
  await page.goto(`${url}?scene=${scene}&frames=${frames}&stats=1&size=${size}&antialias=0`);
  await page.waitForSelector('#start:not([disabled])', { timeout: 60000 });
  await page.click('#start', { noWaitAfter: true });
  await page.waitForSelector('#again:not([hidden]), #problem:not([hidden])', { timeout: 600000 });
  for (const line of log) if (/^stats:/.test(line)) console.log(line);
  const drawn = await callsPerDrawnFrame(page);
  console.log(`webgl: calls a drawn frame: median ${drawn[drawn.length >> 1]} over ${drawn.length} drawn frames`);
} finally {
  await browser.close();
  server.kill();
}

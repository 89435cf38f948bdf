// A scene of a published page in headless Chromium (WebGL2 on SwiftShader), watched as a viewer
// would watch it; prints the page's own --stats rows and the WebGL calls a drawn frame made.
//
//   PLAYWRIGHT_PREFIX=build-web/npm node bench/page_frames.mjs SITE SCENE FRAMES WIDTHxHEIGHT
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { dirname, join, resolve } from 'node:path';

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
  // Every call on the page's WebGL context, counted between one animation frame and the next.
  await page.addInitScript(() => {
    const counted = { total: 0, frames: [] };
    window.countedCalls = counted;
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, options) {
      const context = getContext.call(this, kind, options);
      if (kind === 'webgl2' && context && !context.counted) {
        context.counted = true;
        for (const name of Object.getOwnPropertyNames(WebGL2RenderingContext.prototype)) {
          const call = context[name];
          if (typeof call !== 'function' || name === 'constructor') continue;
          context[name] = function (...args) { counted.total++; return call.apply(context, args); };
        }
      }
      return context;
    };
    const requestAnimationFrame = window.requestAnimationFrame.bind(window);
    let last = 0;
    window.requestAnimationFrame = (callback) => requestAnimationFrame((time) => {
      counted.frames.push(counted.total - last);
      last = counted.total;
      callback(time);
    });
  });
  const log = [];
  page.on('console', (message) => log.push(message.text()));
  await page.goto(`${url}?scene=${scene}&frames=${frames}&stats=1&size=${size}&antialias=0`);
  await page.waitForSelector('#start:not([disabled])', { timeout: 60000 });
  await page.click('#start', { noWaitAfter: true });
  await page.waitForSelector('#again:not([hidden]), #problem:not([hidden])', { timeout: 600000 });
  for (const line of log) if (/^stats:/.test(line)) console.log(line);
  const drawn = (await page.evaluate(() => window.countedCalls.frames)).filter((n) => n > 20).sort((a, b) => a - b);
  console.log(`webgl: calls a drawn frame: median ${drawn[drawn.length >> 1]} over ${drawn.length} drawn frames`);
} finally {
  await browser.close();
  server.kill();
}

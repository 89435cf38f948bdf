// The show's page in headless Chromium (WebGL2 on SwiftShader), against the desktop program.
//
//   node tests/web/page_test.mjs SITE BROKEN_SITE DESKTOP_PROGRAM
//
// SITE is the page scripts/web.sh builds; BROKEN_SITE the same page packing a script that fails;
// DESKTOP_PROGRAM the desktop build's program, run under the display this runs on for the scene
// frames the page must match. Each case prints "ok" or "FAIL" lines; the exit status is 1 if any
// check failed.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { dirname, join, resolve } from 'node:path';
import { decodePng } from './png.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [site, brokenSite, desktop] = process.argv.slice(2).map((p) => resolve(p));
if (!site || !brokenSite || !desktop) {
  console.error('usage: page_test.mjs SITE BROKEN_SITE DESKTOP_PROGRAM');
  process.exit(2);
}
const require = createRequire(join(process.env.PLAYWRIGHT_PREFIX || '.', 'node_modules/'));
const { chromium } = require('playwright-core');

const WIDTH = 480;
const HEIGHT = 270;
const CHROMIUM_FLAGS = ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--autoplay-policy=no-user-gesture-required'];

let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) failures++;
}

function serve(dir) {
  const server = spawn(process.execPath, [join(here, '../../web/serve.mjs'), dir, '0']);
  return new Promise((resolveUrl, reject) => {
    server.stdout.on('data', (data) => {
      const m = /at (http\S+)/.exec(String(data));
      if (m) resolveUrl({ url: m[1], stop: () => server.kill() });
    });
    server.on('exit', (code) => reject(new Error('the server ended with ' + code)));
  });
}

const SCENE_LINE = /^\[scene\] (\d+|end) frame (\d+) music (\d+) ms$/;

// One visit of the page: its console, its failures and the [scene] lines as they come.
async function openPage(browser, url) {
  const page = await browser.newPage({ viewport: { width: WIDTH, height: HEIGHT + 130 } });
  const visit = { page, log: [], errors: [], scenes: [] };
  page.on('console', (message) => {
    const text = message.text();
    visit.log.push(text);
    if (message.type() === 'error') visit.errors.push(text);
    const m = SCENE_LINE.exec(text);
    if (m) visit.scenes.push({ scene: m[1], frame: +m[2], ms: +m[3], at: Date.now() });
  });
  page.on('pageerror', (error) => visit.errors.push(String(error)));
  page.on('response', (response) => {
    if (response.status() >= 400) visit.errors.push(`HTTP ${response.status()} ${response.url()}`);
  });
  await page.goto(url);
  return visit;
}

async function start(visit) {
  await visit.page.waitForSelector('#start:not([disabled])', { timeout: 60000 });
  await visit.page.click('#start', { noWaitAfter: true });
}

async function waitForScene(visit, scene, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const found = visit.scenes.find((s) => s.scene === String(scene));
    if (found) return found;
    await visit.page.waitForTimeout(50);
  }
  throw new Error(`scene ${scene} never came; the page said:\n${visit.log.slice(-20).join('\n')}`);
}

async function waitForEnd(visit, timeoutMs = 90000) {
  await visit.page.waitForSelector('#again:not([hidden])', { timeout: timeoutMs });
}

// The frame on the canvas, as the page shows it.
async function picture(visit) {
  return decodePng(await visit.page.locator('canvas').screenshot());
}

// Where the music being heard stands, in ms of the track, as the page's audio context says.
function heardMs(visit) {
  return visit.page.evaluate(() => {
    const audio = Module.korAudio;
    if (!audio || !audio.source) return null;
    const stamp = audio.context.getOutputTimestamp();
    const heard = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    return (audio.dueFrame / audio.buffer.sampleRate + Math.max(0, heard - audio.due)) * 1000;
  });
}

// The colour measures the desktop's frame tests use.
const vivid = (r, g, b) => {
  const max = Math.max(r, g, b);
  return max > 120 && max - Math.min(r, g, b) > 0.6 * max;
};
const stone = (r, g, b) => Math.max(r, g, b) - Math.min(r, g, b) <= 4 && Math.min(r, g, b) > 60;
const warm = (r, g, b) => r > 100 && g > 60 && r - b > 25;

function vividShare(img) {
  let count = 0;
  for (let k = 0; k < img.width * img.height; k++) count += vivid(...img.rgb(k));
  return count / (img.width * img.height);
}

function vividHue(img) {
  let x = 0;
  let y = 0;
  for (let k = 0; k < img.width * img.height; k++) {
    const [r, g, b] = img.rgb(k);
    if (!vivid(r, g, b)) continue;
    const angle = Math.atan2(Math.sqrt(3) * (g - b), 2 * r - g - b);
    x += Math.cos(angle);
    y += Math.sin(angle);
  }
  const hue = Math.atan2(y, x) / (2 * Math.PI);
  return hue < 0 ? hue + 1 : hue;
}

function largestPatch(img, test) {
  const n = img.width * img.height;
  const state = new Uint8Array(n);
  for (let k = 0; k < n; k++) state[k] = test(...img.rgb(k)) ? 1 : 2;
  let largest = 0;
  for (let seed = 0; seed < n; seed++) {
    if (state[seed] !== 1) continue;
    let size = 0;
    const stack = [seed];
    state[seed] = 2;
    while (stack.length) {
      const k = stack.pop();
      size++;
      const x = k % img.width;
      for (const m of [x > 0 ? k - 1 : -1, x + 1 < img.width ? k + 1 : -1, k - img.width, k + img.width]) {
        if (m >= 0 && m < n && state[m] === 1) {
          state[m] = 2;
          stack.push(m);
        }
      }
    }
    largest = Math.max(largest, size);
  }
  return largest;
}

const hueDistance = (a, b) => Math.min(Math.abs(a - b), 1 - Math.abs(a - b));

// The desktop's scene changes for the same stretch of the show, on its frame clock.
function desktopScenes(args) {
  const run = spawnSync(desktop, ['-f', '-x', '160', '-y', '90', '-a', '0', '--offline-clock', '--trace-scenes', ...args],
    { encoding: 'utf8', env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, timeout: 120000 });
  if (run.status !== 0) throw new Error(`the desktop program failed (${run.status}): ${run.stderr}`);
  return run.stdout.split('\n').map((l) => SCENE_LINE.exec(l)).filter(Boolean)
    .map((m) => ({ scene: m[1], frame: +m[2], ms: +m[3] }));
}

async function scenesAndMusic(browser, url) {
  // From scene 9 for 6 s of show: the tunnel's first scenes, and the first scene change on the way.
  const frames = 360;
  const visit = await openPage(browser, `${url}?scene=9&frames=${frames}&trace=1&stats=1&size=${WIDTH}x${HEIGHT}&antialias=0`);
  await start(visit);
  await waitForScene(visit, 9);
  const first = await heardMs(visit);
  await visit.page.waitForTimeout(1500);
  const second = await heardMs(visit);
  check(first !== null && second !== null && second - first > 1000 && second - first < 2000,
    'the audio clock advances with the page', `${first?.toFixed(0)} ms, then ${second?.toFixed(0)} ms 1.5 s later`);
  await waitForEnd(visit);

  const expected = desktopScenes(['--scene', '9', '--frames', String(frames)]);
  const got = visit.scenes.map(({ scene, frame, ms }) => `${scene}@${frame}/${ms}`).join(' ');
  const want = expected.map(({ scene, frame, ms }) => `${scene}@${frame}/${ms}`).join(' ');
  check(expected.length >= 3 && got === want, 'scenes change on the desktop\'s frames and music times',
    `page ${got}; desktop ${want}`);

  // The frame statistics: how far each drawn frame was from the music heard as it was shown.
  const table = visit.log.join('\n');
  const largest = /largest picture-music difference ([0-9.]+) ms/.exec(table);
  const drawn = /stats: frames drawn (\d+), logic-only (\d+)/.exec(table);
  const rows = [...table.matchAll(/^stats: +(\d+) +\d+ +\d+ +[0-9.]+ +[0-9.]+ +\d+ +([-+][0-9.]+|-) /gm)];
  check(drawn && +drawn[1] >= 20, 'frames are drawn', drawn ? `${drawn[1]} drawn, ${drawn[2]} logic-only` : table);
  check(rows.length >= 2 && rows.every((r) => r[2] !== '-' && Math.abs(+r[2]) <= 50),
    'each scene\'s drawn frames are within 50 ms of the music (median)', rows.map((r) => `scene ${r[1]} ${r[2]} ms`).join(', '));
  // A frame here takes 50 to 60 ms on SwiftShader and now and then three times that, on two
  // cores shared with the browser's other processes; such a frame is late by what it took beyond
  // its estimate. Nine in ten must still be in step: a clock gone wrong puts most of them out.
  const outOfStep = largest && /, (\d+) more than 50 ms/.exec(table);
  check(outOfStep && drawn && +outOfStep[1] <= 0.1 * +drawn[1],
    'at least 90 % of the drawn frames are within 50 ms of the music',
    outOfStep ? `${outOfStep[1]} of ${drawn[1]} beyond, the largest ${largest[1]} ms` : table);
  check(visit.errors.length === 0, 'no console error', visit.errors.join(' | '));
  await visit.page.close();
}

// The desktop program's frames of a scene, from its first: DIR/frame_NNNNNN.png.
const captures = [];
function desktopFrames(scene, count) {
  const dir = mkdtempSync(join(tmpdir(), `page-test-${scene}-`));
  captures.push(dir);
  const run = spawnSync(desktop, ['-f', '-x', String(WIDTH), '-y', String(HEIGHT), '-a', '0', '--scene', String(scene),
    '--frames', String(count), '--capture', dir + '/'], { encoding: 'utf8', env: { ...process.env, SDL_AUDIODRIVER: 'dummy' },
    timeout: 300000 });
  if (run.status !== 0) throw new Error(`the desktop capture of scene ${scene} failed (${run.status}): ${run.stderr}`);
  return (frame) => decodePng(readFileSync(join(dir, `frame_${String(frame).padStart(6, '0')}.png`)));
}

async function pictures(browser, url) {
  // What the page shows about a second into three scenes against the desktop's frame of the same
  // moment, by the measures the desktop's frame tests use. The moment is the music heard as the
  // screenshot is taken; the picture can trail it by a frame or two, which these scenes' colours
  // hardly change over.
  const CAPTURED = 150;
  const cases = [
    { scene: 3, what: 'the model and the cover', measures: (img) => ({
      stone: largestPatch(img, stone), warm: largestPatch(img, warm) }),
      same: (page, desk) => page.stone > 0.6 * desk.stone && page.warm > 0.6 * desk.warm && desk.stone > 400 && desk.warm > 50 },
    { scene: 10, what: 'the first set of figures', measures: (img) => ({ vivid: vividShare(img), hue: vividHue(img) }),
      same: (page, desk) => desk.vivid > 0.05 && page.vivid > 0.7 * desk.vivid && page.vivid < 1.4 * desk.vivid &&
        hueDistance(page.hue, desk.hue) < 0.05 },
    { scene: 13, what: 'the fourth set of figures', measures: (img) => ({ vivid: vividShare(img), hue: vividHue(img) }),
      same: (page, desk) => desk.vivid > 0.05 && page.vivid > 0.7 * desk.vivid && page.vivid < 1.4 * desk.vivid &&
        hueDistance(page.hue, desk.hue) < 0.05 },
  ];
  for (const c of cases) {
    const frameOf = desktopFrames(c.scene, CAPTURED);
    const visit = await openPage(browser, `${url}?scene=${c.scene}&trace=1&size=${WIDTH}x${HEIGHT}&antialias=0`);
    await start(visit);
    const begun = await waitForScene(visit, c.scene);
    await visit.page.waitForTimeout(900);
    const before = await heardMs(visit);
    const img = await picture(visit);
    const after = await heardMs(visit);
    // The screenshot was taken while the music went from `before` to `after`; the picture may
    // trail or lead the music by a few frames.
    const first = Math.round((before * 60) / 1000) - begun.frame - 3;
    const last = Math.round((after * 60) / 1000) - begun.frame + 3;
    check(img.width === WIDTH && img.height === HEIGHT, `scene ${c.scene}: the canvas is ${WIDTH}x${HEIGHT}`,
      `${img.width}x${img.height}`);
    if (first >= 0 && last < CAPTURED) {
      const page = c.measures(img);
      const show = (m) => Object.entries(m).map(([k, v]) => `${k} ${Number.isInteger(v) ? v : v.toFixed(3)}`).join(' ');
      let match = null;
      const seen = [];
      for (let frame = first; frame <= last && !match; frame++) {
        const desk = c.measures(frameOf(frame));
        if (c.same(page, desk)) match = frame;
        else seen.push(`${frame}: ${show(desk)}`);
      }
      check(match !== null, `scene ${c.scene}: ${c.what} as on the desktop`,
        match !== null ? `page ${show(page)}; frame ${match} of the scene on the desktop (of ${first} to ${last})`
          : `page ${show(page)}; desktop ${seen.join(', ')}`);
    } else {
      check(false, `scene ${c.scene}: the screenshot falls in the desktop's frames`, `frames ${first} to ${last}`);
    }

    if (c.scene === 3) {
      // Escape ends the show; "play again" starts it once more, from the start.
      await visit.page.keyboard.press('Escape');
      await waitForEnd(visit, 20000);
      const count = visit.scenes.length;
      await visit.page.click('#again', { noWaitAfter: true });
      const deadline = Date.now() + 60000;
      while (!visit.scenes.slice(count).some((s) => s.scene === '3') && Date.now() < deadline)
        await visit.page.waitForTimeout(50);
      check(visit.scenes.slice(count).some((s) => s.scene === '3'), 'Escape ends the show and "play again" plays it again',
        visit.scenes.slice(count).map((s) => s.scene).join(' '));
      await visit.page.keyboard.press('Escape');
      await waitForEnd(visit, 20000);
    }
    check(visit.errors.length === 0, `scene ${c.scene}: no console error`, visit.errors.join(' | '));
    await visit.page.close();
  }
}

async function scriptError(browser, url) {
  const visit = await openPage(browser, `${url}?size=${WIDTH}x${HEIGHT}`);
  await start(visit);
  await waitForEnd(visit, 60000);
  const shown = await visit.page.locator('#problem').innerText();
  check(/broken\.lua:\d+:/.test(shown) && /traceback/.test(shown), 'a script error is shown on the page with its traceback',
    shown.slice(0, 300));
  check(visit.errors.some((e) => /broken\.lua:\d+:/.test(e)), 'and in the console as an error', visit.errors.join(' | '));
  // That show is kept under a hidden folder: everything is packed but the dotfiles inside.
  const packed = await visit.page.evaluate((paths) => paths.filter((p) => Module.FS.analyzePath(p).exists),
    ['/assets/demo_final_tuned.ogg', '/assets/buddha.gltf', '/show/broken.lua', '/show/data/kept.txt',
      '/show/.env', '/show/.git', '/show/data/.draft.txt']);
  check(packed.join(' ') === '/assets/demo_final_tuned.ogg /assets/buddha.gltf /show/broken.lua /show/data/kept.txt',
    'a show kept under a hidden folder is packed whole but for its dotfiles, as are the assets', packed.join(' '));
  await visit.page.close();
}

async function refusedOptions(browser, url) {
  // What a page cannot do is refused with a line, before a window opens, as a failed start.
  for (const option of [['--capture', 'show.mp4'], ['--watch'], ['--export-show', 'show.lua']]) {
    const visit = await openPage(browser, `${url}?size=${WIDTH}x${HEIGHT}`);
    await visit.page.waitForSelector('#start:not([disabled])', { timeout: 60000 });
    await visit.page.evaluate((args) => Module.callMain(args), option);
    await waitForEnd(visit, 20000);
    const said = visit.log.find((line) => line.includes(`option '${option[0]}' is not available in a browser`));
    check(said && !visit.log.some((line) => line.startsWith('video:')), `${option[0]} is refused in a page`,
      said || visit.log.join(' | '));
    await visit.page.close();
  }
}

async function withoutWebGL2(url) {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
    args: [...CHROMIUM_FLAGS, '--disable-webgl2'] });
  const visit = await openPage(browser, url);
  await visit.page.waitForSelector('#problem:not([hidden])', { timeout: 20000 });
  const shown = await visit.page.locator('#problem').innerText();
  check(/no WebGL2/.test(shown) && await visit.page.locator('#start').isHidden(),
    'without WebGL2 the page says so and offers no start', shown);
  await browser.close();
}

const server = await serve(site);
const brokenServer = await serve(brokenSite);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS });
try {
  await scenesAndMusic(browser, server.url);
  await pictures(browser, server.url);
  await scriptError(browser, brokenServer.url);
  await refusedOptions(browser, server.url);
  await withoutWebGL2(server.url);
} catch (error) {
  check(false, 'the page test ran to its end', error.stack || String(error));
} finally {
  await browser.close();
  server.stop();
  brokenServer.stop();
  for (const dir of captures) rmSync(dir, { recursive: true, force: true });
}
console.log(failures ? `page test: ${failures} check(s) failed` : 'page test: all checks passed');
process.exit(failures ? 1 : 0);

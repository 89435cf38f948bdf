// The show's page in headless Chromium (WebGL2 on SwiftShader), against the desktop program.
//
//   node tests/web/page_test.mjs SITES DESKTOP_PROGRAM
//
// SITES holds the pages scripts/test-web.sh publishes: site/ (the show), broken/ (a script that
// fails), small/ (a show reading files beside its script), exits/ (a show that calls os.exit(3));
// DESKTOP_PROGRAM is the desktop build's program, run under the display this runs on for the
// scene frames the page must match. Each case prints "ok" or "FAIL" lines; the exit status is 1
// if any check failed.
import { spawn, spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, utimesSync, readdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { dirname, join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { CHROMIUM_FLAGS, check, chromium, finish, launch, serve } from './harness.mjs';
import { decodePng } from './png.mjs';
import { callsPerDrawnFrame, countWebGLCalls } from './webgl_calls.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [sites, desktop] = process.argv.slice(2).map((p) => resolve(p));
if (!sites || !desktop) {
  console.error('usage: page_test.mjs SITES DESKTOP_PROGRAM');
  process.exit(2);
}

const WIDTH = 480;
const HEIGHT = 270;

const SCENE_LINE = /^\[scene\] (\d+|end) frame (\d+) music (\d+) ms$/;
// The browser reports what WebGL refuses as a warning; every such call failed to draw.
const REFUSED_CALL = /WebGL|GL_INVALID/;

// One visit of the page: its console, its failures and the [scene] lines as they come.
// `pageOptions` add to the browser page's (a device scale, say); `beforeLoad` runs before the
// page loads (to wrap what the page will use).
async function openPage(browser, url, { pageOptions = {}, beforeLoad = null } = {}) {
  const page = await browser.newPage({ viewport: { width: WIDTH, height: HEIGHT + 130 }, ...pageOptions });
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
  if (beforeLoad) await beforeLoad(page);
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

// The end of a show that failed: the page says why.
async function waitForStop(visit, timeoutMs = 60000) {
  await visit.page.waitForSelector('#problem:not([hidden])', { timeout: timeoutMs });
  return {
    reason: await visit.page.locator('#reason').textContent(),
    details: await visit.page.locator('#log').textContent(),
    again: await visit.page.locator('#again').isVisible(),
  };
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
  // From scene 8 for 7.5 s of show: the last of the cover, the tunnel's first scenes with their
  // figures built and captured, and the scene changes on the way.
  const frames = 450;
  const visit = await openPage(browser, `${url}?scene=8&frames=${frames}&trace=1&stats=1&size=${WIDTH}x${HEIGHT}&antialias=0`);
  await start(visit);
  await waitForScene(visit, 9);
  const first = await heardMs(visit);
  await visit.page.waitForTimeout(1500);
  const second = await heardMs(visit);
  check(first !== null && second !== null && second - first > 1000 && second - first < 2000,
    'the audio clock advances with the page', `${first?.toFixed(0)} ms, then ${second?.toFixed(0)} ms 1.5 s later`);
  await waitForEnd(visit);

  const expected = desktopScenes(['--scene', '8', '--frames', String(frames)]);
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
  const refused = visit.log.filter((line) => REFUSED_CALL.test(line));
  check(refused.length === 0, 'WebGL refuses no call through scenes 8 to 10', refused.slice(0, 3).join(' | '));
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
  const stop = await waitForStop(visit);
  // A viewer reads one plain line; the author finds the traceback behind "Details".
  check(/^This show stopped: \/show\/broken\.lua:7: attempt to call a nil value \(global 'no_such_function'\)$/.test(stop.reason),
    'a script error is told in one line', stop.reason);
  check(/stack traceback:\n\t\/show\/broken\.lua:7: in function 'draw'/.test(stop.details) &&
    await visit.page.locator('#details summary').isVisible() && !await visit.page.locator('#log').isVisible(),
  'with its traceback behind a closed "Details"', stop.details.slice(0, 300));
  check(!stop.again, 'a show that failed is not offered to play again');
  check(visit.errors.some((e) => /broken\.lua:\d+:/.test(e)), 'and in the console as an error', visit.errors.join(' | '));
  // That show is kept under a hidden folder: everything is there but the dotfiles inside.
  const packed = await visit.page.evaluate((paths) => paths.filter((p) => Module.FS.analyzePath(p).exists),
    ['/assets/demo_final_tuned.ogg', '/assets/buddha.gltf', '/show/broken.lua', '/show/data/kept.txt',
      '/show/.env', '/show/.git', '/show/data/.draft.txt']);
  check(packed.join(' ') === '/assets/demo_final_tuned.ogg /assets/buddha.gltf /show/broken.lua /show/data/kept.txt',
    'a show kept under a hidden folder is published whole but for its dotfiles, as are the assets', packed.join(' '));
  await visit.page.close();
}

// Addresses the page or the program refuses: each gets its reason on the page, without a start
// where the page itself can tell, and in a few seconds where the program must.
async function badAddresses(browser, url) {
  const cases = [
    { query: 'size=12', reason: /^This address asks for something the show cannot do: size must read WIDTHxHEIGHT/ },
    { query: 'antialias=many', reason: /^This address asks for something the show cannot do: antialias must be a whole number/ },
    { query: 'scene=0', started: true, reason: /^This show stopped: option '--scene' needs a whole number from 1 to 1000000, not '0'$/ },
    { query: 'size=0x0', started: true, reason: /^This show stopped: option '--width' needs a whole number from 1 to 16384, not '0'$/ },
    { query: 'scene=99&size=160x90', started: true, seconds: 30,
      reason: /^This show stopped: --scene 99: the show ended in scene 25, before it reached scene 99$/ },
  ];
  for (const c of cases) {
    const visit = await openPage(browser, `${url}?${c.query}`);
    if (c.started) await start(visit);
    const began = Date.now();
    let stop;
    try {
      stop = await waitForStop(visit, (c.seconds || 10) * 1000);
    } catch {
      stop = { reason: `nothing said in ${c.seconds || 10} s` };
    }
    check(c.reason.test(stop.reason), `?${c.query}: the page says why`,
      `${stop.reason} (after ${((Date.now() - began) / 1000).toFixed(1)} s)`);
    await visit.page.close();
  }
}

// A show of one's own: files beside its script, named relatively, reach it; what it never opens
// is never downloaded; what its .publishignore names is not published; its title is its own.
async function smallShow(browser, url) {
  const visit = await openPage(browser, `${url}?size=${WIDTH}x${HEIGHT}`);
  let downloaded = 0;
  const fetched = [];
  visit.page.on('response', async (response) => {
    try {
      const body = await response.body();
      downloaded += gzipSync(body).length;
      fetched.push(response.url().replace(/^[^/]*\/\/[^/]*/, ''));
    } catch {
      // a redirect or an aborted request has no body
    }
  });
  await start(visit);
  await waitForEnd(visit, 60000);
  check(visit.log.includes('note: hello from beside the script') && visit.log.includes('texture: true'),
    'files beside the script load by their relative names', visit.log.filter((l) => /^(note|texture):/.test(l)).join(' | '));
  check(downloaded <= 6 * 1024 * 1024, 'a show reading the music and one texture downloads at most 6 MiB gzipped',
    `${(downloaded / 1024 / 1024).toFixed(2)} MiB in ${fetched.length} responses`);
  const manifest = JSON.parse(readFileSync(join(sites, 'small', 'show.json'), 'utf8'));
  const model = manifest.files['/assets/buddha.bin'][0];
  check(!fetched.some((path) => path.endsWith(model)), 'the engine\'s model, which this show never opens, is not fetched',
    fetched.join(' '));
  const published = Object.keys(manifest.files).filter((p) => p.startsWith('/show/')).sort().join(' ');
  check(published === '/show/cover.png /show/data/note.txt /show/show.lua',
    'only the show\'s files are published, less what its .publishignore names', published);
  check(await visit.page.title() === 'A Small Show' && await visit.page.locator('#title').textContent() === 'A Small Show',
    'the page carries the title given', await visit.page.title());
  check(visit.errors.length === 0, 'the small show: no console error', visit.errors.join(' | '));
  await visit.page.close();
}

// An exit from the middle of a script ends the show on the page with its status.
async function exitingShow(browser, url) {
  const visit = await openPage(browser, `${url}?size=${WIDTH}x${HEIGHT}`);
  await start(visit);
  const stop = await waitForStop(visit, 30000);
  check(stop.reason === 'This show stopped: it ended with status 3.' && !stop.again,
    'os.exit(3) in a script ends the show on the page', stop.reason);
  await visit.page.close();
}

// Opened as a file, the page says how to serve it.
async function openedAsAFile(browser) {
  const page = await browser.newPage();
  await page.goto('file://' + join(sites, 'site', 'index.html'));
  const reason = await page.locator('#reason').textContent();
  check(/has to come from a web server/.test(reason) && /http\.server/.test(reason) && await page.locator('#problem').isVisible(),
    'opened as a file, the page says how to serve it', reason);
  await page.close();
}

// A visitor who comes back after a republish sees the new show, though the browser kept the old
// page. Another static server (Python's, which sends no cache headers, so the browser keeps
// pages by its own rule: a tenth of their age), and a browser profile that lasts between visits.
async function republished() {
  const folder = mkdtempSync(join(tmpdir(), 'page-test-republish-'));
  captures.push(folder);
  const published = join(folder, 'page');
  const publish = (title) => {
    const run = spawnSync(process.execPath, [join(here, '../../web/publish.mjs'), '--out', published, '--program',
      join(sites, '..', 'program'), '--assets', join(sites, '..', '..', 'build', 'assets'),
      '--script', join(folder, 'show', 'show.lua'), '--title', title], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`publish failed: ${run.stderr}`);
    // Published days ago, as far as the server's Last-Modified says.
    const old = Date.now() / 1000 - 3 * 24 * 3600;
    const age = (dir) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) age(path);
        utimesSync(path, old, old);
      }
    };
    age(published);
  };
  cpSync(join(here, 'exits.lua'), join(folder, 'show', 'show.lua'));
  publish('First Edition');
  const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '0', '--directory', published]);
  const url = await new Promise((resolveUrl, reject) => {
    server.stdout.on('data', (data) => {
      const m = /port (\d+)/.exec(String(data));
      if (m) resolveUrl(`http://127.0.0.1:${m[1]}/`);
    });
    server.on('exit', (code) => reject(new Error('python3 -m http.server ended with ' + code)));
  });
  const profile = mkdtempSync(join(tmpdir(), 'page-test-profile-'));
  captures.push(profile);
  const visit = async () => {
    const context = await chromium.launchPersistentContext(profile, { executablePath: '/usr/bin/chromium',
      headless: true, args: CHROMIUM_FLAGS });
    const page = context.pages()[0] || await context.newPage();
    let loads = 0;
    page.on('load', () => loads++);
    await page.goto(url);
    await page.waitForSelector('#start:not([disabled])', { timeout: 60000 });
    const seen = { title: await page.title(), cover: await page.locator('#title').textContent(), loads };
    await context.close();
    return seen;
  };
  try {
    const first = await visit();
    publish('Second Edition');
    const second = await visit();
    check(first.title === 'First Edition' && second.title === 'Second Edition' && second.cover === 'Second Edition',
      'a returning visitor sees the page as published again', `first ${first.title}, then ${second.title} ` +
      `(${second.loads > 1 ? 'the kept copy was stale and the page loaded itself again' : 'the browser asked again'})`);
  } finally {
    server.kill();
  }
}

// What the tunnel asks of WebGL: every call on the page's context is counted between one animation
// frame and the next. Frames that only keep the show's time make a handful; a drawn one, in the
// densest scenes, some hundreds.
async function callsPerFrame(browser, url) {
  for (const scene of [13, 18]) {
    const visit = await openPage(browser, `${url}?scene=${scene}&frames=90&size=${WIDTH}x${HEIGHT}&antialias=0`,
      { beforeLoad: countWebGLCalls });
    await start(visit);
    await waitForEnd(visit);
    const drawn = await callsPerDrawnFrame(visit.page);
    const median = drawn[drawn.length >> 1];
    check(drawn.length >= 3 && median <= 700, `scene ${scene} makes at most 700 WebGL calls a drawn frame`,
      `median ${median}, most ${drawn[drawn.length - 1]}, over ${drawn.length} drawn frames`);
    await visit.page.close();
  }
}

// Without ?size=, the picture is drawn at the stage's size in device pixels, up to 1920x1080, and
// follows the window while the show runs.
async function followsTheStage(browser, url) {
  const visit = await openPage(browser, `${url}?scene=9&frames=240&trace=1&antialias=0`,
    { pageOptions: { deviceScaleFactor: 2 } });
  const page = visit.page;
  await start(visit);
  await waitForScene(visit, 9);
  const size = () => page.evaluate(() => {
    const rect = document.getElementById('stage').getBoundingClientRect();
    const canvas = document.getElementById('canvas');
    return { canvas: `${canvas.width}x${canvas.height}`, stage: `${rect.width}x${rect.height}` };
  });
  const first = await size();
  check(first.canvas === `${2 * WIDTH}x${2 * HEIGHT}`, 'the picture is drawn at the stage\'s size in device pixels',
    `canvas ${first.canvas} for a stage of ${first.stage} CSS pixels at 2 device pixels each`);
  await page.setViewportSize({ width: 1200, height: 675 + 130 });
  const grown = await page.waitForFunction(() => document.getElementById('canvas').width !== 960, null, { timeout: 20000 })
    .then(size, () => size());
  check(grown.canvas === '1920x1080', 'a larger window draws more, up to 1920x1080', `canvas ${grown.canvas}, stage ${grown.stage}`);
  await waitForEnd(visit);
  const refused = visit.log.filter((line) => REFUSED_CALL.test(line));
  check(visit.errors.length === 0 && refused.length === 0, 'the show draws on through the change of size',
    [...visit.errors, ...refused].join(' | '));
  await page.close();
}

async function refusedOptions(browser, url) {
  // What a page cannot do is refused with a line, before a window opens, as a failed start.
  for (const option of [['--capture', 'show.mp4'], ['--export-show', 'show.lua']]) {
    const visit = await openPage(browser, `${url}?size=${WIDTH}x${HEIGHT}`);
    await visit.page.waitForSelector('#start:not([disabled])', { timeout: 60000 });
    await visit.page.evaluate((args) => Module.callMain(args), option);
    await waitForStop(visit, 20000);
    const said = visit.log.find((line) => line.includes(`option '${option[0]}' is not available in a browser`));
    check(said && !visit.log.some((line) => line.startsWith('video:')), `${option[0]} is refused in a page`,
      said || visit.log.join(' | '));
    await visit.page.close();
  }
}

async function withoutWebGL2(url) {
  const browser = await launch(['--disable-webgl2']);
  const visit = await openPage(browser, url);
  await visit.page.waitForSelector('#problem:not([hidden])', { timeout: 20000 });
  const shown = await visit.page.locator('#problem').innerText();
  check(/no WebGL2/.test(shown) && await visit.page.locator('#start').isHidden(),
    'without WebGL2 the page says so and offers no start', shown);
  await browser.close();
}

const server = await serve(join(sites, 'site'));
const brokenServer = await serve(join(sites, 'broken'));
const smallServer = await serve(join(sites, 'small'));
const exitsServer = await serve(join(sites, 'exits'));
const browser = await launch();
try {
  await scenesAndMusic(browser, server.url);
  await pictures(browser, server.url);
  await scriptError(browser, brokenServer.url);
  await badAddresses(browser, server.url);
  await smallShow(browser, smallServer.url);
  await exitingShow(browser, exitsServer.url);
  await openedAsAFile(browser);
  await callsPerFrame(browser, server.url);
  await followsTheStage(browser, server.url);
  await refusedOptions(browser, server.url);
  await withoutWebGL2(server.url);
  await republished();
} catch (error) {
  check(false, 'the page test ran to its end', error.stack || String(error));
} finally {
  await browser.close();
  for (const s of [server, brokenServer, smallServer, exitsServer]) s.stop();
  for (const dir of captures) rmSync(dir, { recursive: true, force: true });
}
finish('page test');

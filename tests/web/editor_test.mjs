// The show editor (editor.html) in headless Chromium, as its user meets it: typing, saving,
// errors, a stuck script, links, reloads and downloads.
//
//   node tests/web/editor_test.mjs SITE DESKTOP_PROGRAM
//
// SITE is the show's page as scripts/test-web.sh publishes it; DESKTOP_PROGRAM runs the show a
// download holds. Each case prints "ok" or "FAIL" lines; the exit status is 1 if any failed.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { check, finish, launch, serve } from './harness.mjs';
import { decodePng } from './png.mjs';

const [site, desktop] = process.argv.slice(2).map((p) => resolve(p));
if (!site || !desktop) {
  console.error('usage: editor_test.mjs SITE DESKTOP_PROGRAM');
  process.exit(2);
}

// A show whose scenes come on set frames, whatever the machine's speed: its [scene] lines are the
// same on every run.
const COUNTED_SHOW = `-- scenes by frame count
function main()
  local renderer = KORGLRenderer()
  renderer:init()
  local context = renderer:get_context()
  local scene, camera = KORRenderScene(), KOROcularView()
  local frame = 0
  vortigo_show:set_scene(1)
  while vortigo_video:should_close_window() == 0 do
    vortigo_video:poll_events()
    frame = frame + 1
    if frame == 40 then vortigo_show:set_scene(2) end
    if frame == 80 then vortigo_show:set_scene(3) end
    context.bg_color = vec4(0.1, 0.2, 0.6, 1.0)
    renderer:render(scene, context, camera)
    vortigo_video:flip()
  end
end
`;

// One visit of the editor: the page, what the program printed, the [scene] lines.
async function openEditor(context, url) {
  const page = await context.newPage({ viewport: { width: 1100, height: 620 } });
  const visit = { page, log: [], errors: [] };
  page.on('console', (message) => visit.log.push(message.text()));
  page.on('pageerror', (error) => visit.errors.push(String(error)));
  await page.goto(url);
  await page.waitForSelector('.cm-content');
  return visit;
}

const scenesOf = (visit) => visit.log.map((l) => /^\[scene\] (\d+) frame (\d+)/.exec(l)).filter(Boolean)
  .map((m) => `${m[1]}@${m[2]}`);

async function waitForLine(visit, pattern, timeoutMs = 30000, from = 0) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const found = visit.log.slice(from).find((l) => pattern.test(l));
    if (found) return found;
    await visit.page.waitForTimeout(50);
  }
  throw new Error(`no line ${pattern} came; the page said:\n${visit.log.slice(-15).join('\n')}`);
}

const editorText = (visit) => visit.page.evaluate(() =>
  [...document.querySelectorAll('.cm-line')].map((line) => line.textContent).join('\n'));

// Replaces the whole text as a paste would, and waits until the editor holds it: the editor
// takes typed text in from the page a moment later. (A very long line is drawn only in part, so
// its start is compared.)
async function paste(visit, text) {
  await visit.page.click('.cm-content');
  await visit.page.keyboard.press('Control+A');
  await visit.page.keyboard.insertText(text);
  const lines = text.split('\n').map((line) => line.slice(0, 200));
  await visit.page.waitForFunction((expected) => {
    const shown = [...document.querySelectorAll('.cm-line')].map((line) => line.textContent);
    return shown.length === expected.length && shown.every((line, i) => line.startsWith(expected[i]));
  }, lines);
}

// Puts the cursor at the end of the first line holding `fragment`.
async function endOfLine(visit, fragment) {
  await visit.page.locator('.cm-line', { hasText: fragment }).first().click();
  await visit.page.keyboard.press('End');
}

async function startShow(visit) {
  await visit.page.waitForSelector('#start:not([disabled])', { timeout: 60000 });
  await visit.page.click('#start', { noWaitAfter: true });
  await waitForLine(visit, /^\[watch\] watching/);
}

const frameNow = (visit) => visit.page.evaluate(() => Module._kor_live_frame());
const picture = async (visit) => decodePng(await visit.page.locator('canvas').screenshot());

function meanColour(img) {
  const sum = [0, 0, 0];
  for (let k = 0; k < img.width * img.height; k++) img.rgb(k).forEach((v, c) => { sum[c] += v; });
  return sum.map((v) => v / (img.width * img.height));
}

// Typing changes the picture at the frame the show was paused on; a syntax error is marked on
// its line and shown on the picture, and fixing it resumes; a script stuck in a loop is stopped
// with the desktop's words while the editor takes typing.
async function liveEditing(browser, url) {
  const context = await browser.newContext();
  const visit = await openEditor(context, `${url}editor.html?size=480x270&antialias=0`);
  await paste(visit, COUNTED_SHOW);
  await startShow(visit);
  await waitForLine(visit, /^\[scene\] 2 /);
  await visit.page.click('#pause');
  await visit.page.waitForFunction(() => Module._kor_live_paused() === 1);
  const frame = await frameNow(visit);
  const before = meanColour(await picture(visit));

  const from = visit.log.length;
  await endOfLine(visit, 'context.bg_color');
  await visit.page.keyboard.type('; context.bg_color = vec4(0.8, 0.5, 0.1, 1.0)');
  const back = await waitForLine(visit, /^\[watch\] back at frame/, 20000, from);
  await visit.page.waitForTimeout(300);
  const after = meanColour(await picture(visit));
  check(back.startsWith(`[watch] back at frame ${frame},`), 'a change typed while paused comes back at the same frame',
    `paused at ${frame}; ${back}`);
  check(before[2] > before[0] + 50 && after[0] > after[2] + 50, 'the picture shows the change',
    `mean RGB ${before.map(Math.round)} before, ${after.map(Math.round)} after`);
  const said = await visit.page.locator('#said').textContent();
  check(/^Back at frame \d+, \d+ ms after the change\.$/.test(said), 'the editor says how long the change took', said);

  // A syntax error: the marker on its line, with the message, and the show's error screen.
  await endOfLine(visit, 'local frame = 0');
  await visit.page.keyboard.type(' x = = 1');
  await visit.page.keyboard.press('Control+s');
  await visit.page.waitForSelector('.cm-lint-marker-error', { timeout: 20000 });
  const marked = await visit.page.evaluate(() => {
    const marker = document.querySelector('.cm-lint-marker-error');
    const line = [...document.querySelectorAll('.cm-gutterElement')].find((g) => g.contains(marker));
    return { said: document.getElementById('said').textContent, top: line && line.getBoundingClientRect().top };
  });
  check(/^Line 7: .*unexpected symbol near '='/.test(marked.said), 'a syntax error is marked on its line', marked.said);
  await visit.page.waitForTimeout(500);
  const screen = await picture(visit);
  const [r, g, b] = screen.rgb(screen.width * 5 + 20);   // in the error screen's title band
  check(r > 100 && g < 60 && b < 60, 'the picture shows the error screen', `title band RGB ${r},${g},${b}`);
  const fixed = visit.log.length;
  await visit.page.keyboard.press('Control+z');
  await visit.page.keyboard.press('Control+Enter');
  await waitForLine(visit, /^\[watch\] back at frame/, 20000, fixed);
  await visit.page.waitForSelector('.cm-lint-marker-error', { state: 'detached', timeout: 5000 });
  check(true, 'the fix resumes the show and takes the marker away');

  // A loop that never ends a frame.
  const stuck = visit.log.length;
  await endOfLine(visit, 'frame = frame + 1');
  await visit.page.keyboard.type(' while frame > 0 do end');
  await visit.page.keyboard.press('Control+s');
  await waitForLine(visit, /was saved: running the show again/, 20000, stuck);
  await visit.page.waitForTimeout(1000);
  await visit.page.keyboard.press('Control+End');
  await visit.page.keyboard.type('-- typed while it was stuck');
  const typedBeforeStop = !visit.log.slice(stuck).some((l) => /has not finished a frame/.test(l));
  const stopLine = await waitForLine(visit, /show\.lua:11: the script has not finished a frame for 5 s/, 15000, stuck);
  check(typedBeforeStop && (await editorText(visit)).endsWith('-- typed while it was stuck'),
    'the editor takes typing while a script is stuck', stopLine);
  const stopSaid = await visit.page.locator('#said').textContent();
  check(/^Line 11: the script has not finished a frame for 5 s/.test(stopSaid), 'the stuck script is stopped and marked', stopSaid);
  check(!visit.errors.length, 'the page raised no error', visit.errors.join(' | '));

  // A reload keeps the text, as typed.
  const text = await editorText(visit);
  await visit.page.reload();
  await visit.page.waitForSelector('.cm-content');
  check(await editorText(visit) === text, 'a reload restores the text');
  await context.close();
}

// The transport: rehearsing to a scene from the list, a jump, and a loop.
async function transport(browser, url) {
  const context = await browser.newContext();
  const visit = await openEditor(context, `${url}editor.html?size=320x180&antialias=0`);
  await paste(visit, COUNTED_SHOW);
  await startShow(visit);
  await waitForLine(visit, /^\[scene\] 3 /);
  const sceneButtons = await visit.page.locator('#scenes button').allTextContents();
  check(sceneButtons.join(',') === 'scene 1,scene 2,scene 3', 'the scene list has the script\'s scenes', sceneButtons.join(','));
  const from = visit.log.length;
  await visit.page.click('#scenes button:has-text("scene 2")');
  const rehearsed = await waitForLine(visit, /^\[scene\] 2 /, 20000, from);
  check(/^\[scene\] 2 frame 39 /.test(rehearsed), 'a scene in the list is rehearsed to', rehearsed);

  await visit.page.fill('#seek', '20');
  await visit.page.press('#seek', 'Enter');
  await visit.page.waitForFunction(() => Module._kor_live_frame() >= 1200, null, { timeout: 20000 });
  check(true, 'a time typed in is jumped to');

  // Scene 2 runs from frame 39 until scene 3 would begin at frame 79, and again.
  await visit.page.fill('#loop', 's2:s2');
  const looped = visit.log.length;
  await visit.page.click('#loop-set');
  await waitForLine(visit, /^\[scene\] 2 /, 20000, looped);
  const frames = [];
  for (let i = 0; i < 15; i++) {
    frames.push(await frameNow(visit));
    await visit.page.waitForTimeout(100);
  }
  const passes = scenesOf({ log: visit.log.slice(looped) }).filter((s) => s === '2@39').length;
  check(passes >= 2 && Math.max(...frames) <= 80, 'a looped scene plays again and again',
    `${passes} passes; frames ${Math.min(...frames)} to ${Math.max(...frames)}`);
  await visit.page.fill('#loop', 'later');
  await visit.page.click('#loop-set');
  const refused = await visit.page.locator('#said').textContent();
  check(/two times or two scenes/.test(refused), 'a loop it cannot take is refused', refused);
  check(!visit.errors.length, 'the page raised no error', visit.errors.join(' | '));
  await context.close();
}

// A link carries the show to a fresh page, which plays it as the editor did; work in the page
// it opens in is kept as a draft, not lost.
async function sharing(browser, url) {
  const first = await browser.newContext();
  const author = await openEditor(first, `${url}editor.html?size=320x180&antialias=0`);
  await paste(author, COUNTED_SHOW);
  await startShow(author);
  await waitForLine(author, /^\[scene\] 3 /);
  const authorScenes = scenesOf(author).slice(0, 3);
  const authorText = await editorText(author);
  await author.page.click('#copy-link');
  await author.page.waitForSelector('#share:not([hidden])');
  const link = await author.page.inputValue('#share-link');
  check(/editor\.html\?size=320x180&antialias=0#show=[A-Za-z0-9_-]+$/.test(link), 'the link carries the show in its fragment',
    `${link.length} characters`);
  await first.close();

  const second = await browser.newContext();
  const viewer = await openEditor(second, `${url}editor.html?size=320x180&antialias=0`);
  await paste(viewer, '-- my own work, not saved anywhere else\n');
  await viewer.page.waitForTimeout(500);
  await viewer.page.goto(link);
  await viewer.page.waitForSelector('#notice:not([hidden])');
  check(await editorText(viewer) === authorText, 'the link opens its show in the editor');
  check(!(await viewer.page.evaluate(() => location.hash)), 'the address drops the show once it is open');
  await startShow(viewer);
  await waitForLine(viewer, /^\[scene\] 3 /);
  check(scenesOf(viewer).slice(0, 3).join(' ') === authorScenes.join(' '), 'the link\'s show plays the same scenes',
    `${scenesOf(viewer).slice(0, 3).join(' ')} against ${authorScenes.join(' ')}`);
  await viewer.page.click('#notice-action');
  check((await editorText(viewer)).startsWith('-- my own work'), 'the work a link replaced comes back');

  // Links that are cut, or changed, say so and leave the text as it was.
  for (const [what, fragment] of [['cut short', link.slice(link.indexOf('#'), -20)], ['not base64url', '#show=@@@'],
    ['empty', '#show=']]) {
    const visit = await openEditor(second, `${url}editor.html${fragment}`);
    await visit.page.waitForSelector('#notice:not([hidden])');
    const said = await visit.page.locator('#notice-text').textContent();
    check(/^This link's show could not be opened: .+\. Your own text is open instead\.$/.test(said) &&
      (await editorText(visit)).startsWith('-- my own work'), `a link ${what} says why it does not open`, said);
    await visit.page.close();
  }

  // Too long for a link: said, with the download offered.
  let noise = '';
  for (let i = 0; noise.length < 40000; i++) noise += ((i * 2654435761) >>> 0).toString(36);
  await paste(viewer, `-- ${noise}\n`);
  await viewer.page.click('#copy-link');
  await viewer.page.waitForSelector('#notice:not([hidden])');
  const tooLong = await viewer.page.locator('#notice').textContent();
  check(/too long for a link: a link holds at most 32,000 characters/.test(tooLong) && /Download/.test(tooLong),
    'a show too long for a link says so and offers the download', tooLong);
  await second.close();
}

// Typing begun while the program still loads stays in the editor when the program is ready. The
// program is held back until the typing has begun, so its arrival comes in the middle of it.
async function typingWhileLoading(browser, url) {
  const context = await browser.newContext();
  let release;
  const held = new Promise((resolveHeld) => { release = resolveHeld; });
  await context.route('**/*.wasm', async (route) => { await held; await route.continue(); });
  const visit = await openEditor(context, `${url}editor.html`);
  await paste(visit, '-- begun while loading\n');
  release();
  await visit.page.waitForSelector('#start:not([disabled])', { timeout: 60000 });
  await visit.page.keyboard.type('-- and typed on');
  const shown = await editorText(visit);
  check(shown.includes('-- begun while loading') && shown.includes('-- and typed on'),
    'typing begun while the program loads stays in the editor', JSON.stringify(shown.slice(0, 80)));
  await context.close();
}

// "Download" saves a folder the desktop program runs as it is.
async function download(browser, url) {
  const context = await browser.newContext({ acceptDownloads: true });
  const visit = await openEditor(context, `${url}editor.html`);
  const show = COUNTED_SHOW.replace('-- scenes by frame count', '-- scenes by frame count, for the desktop: ünïcode kept');
  await paste(visit, show);
  const [file] = await Promise.all([visit.page.waitForEvent('download'), visit.page.click('#download')]);
  const dir = mkdtempSync(join(tmpdir(), 'aurelune-download.'));
  try {
    const zip = join(dir, file.suggestedFilename());
    await file.saveAs(zip);
    const unpacked = spawnSync('python3', ['-m', 'zipfile', '-e', zip, dir], { encoding: 'utf8' });
    const script = join(dir, 'show', 'show.lua');
    check(unpacked.status === 0 && readFileSync(script, 'utf8') === show, 'the download holds the script as written',
      unpacked.stderr);
    const run = spawnSync(desktop, ['-f', '-x', '160', '-y', '90', '-a', '0', '--offline-clock', '--frames', '90',
      '--trace-scenes', 'show.lua'], { cwd: join(dir, 'show'), encoding: 'utf8', timeout: 60000,
      env: { ...process.env, SDL_AUDIODRIVER: 'dummy' } });
    check(run.status === 0 && /\[scene\] 3 frame 79/.test(run.stdout), 'the downloaded folder runs on the desktop',
      `status ${run.status}: ${run.stdout.trim().split('\n').slice(-3).join(' | ')} ${run.stderr.slice(-300)}`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  await context.close();
}

// The player links to the editor, and the editor's code stays within its budget.
async function sizes(url) {
  const index = await (await fetch(url)).text();
  check(/<a id="edit" href="editor.html">Edit this show<\/a>/.test(index), 'the player links to the editor');
  const editor = await (await fetch(`${url}editor.html`)).text();
  const script = /src="(editor\.[0-9a-f]{16}\.js)"/.exec(editor);
  const bytes = gzipSync(Buffer.from(await (await fetch(url + script[1])).arrayBuffer())).length;
  check(bytes <= 300 * 1024, 'the editor\'s code is at most 300 KB gzipped', `${(bytes / 1024).toFixed(0)} KB`);
}

const server = await serve(site);
const browser = await launch();
try {
  await sizes(server.url);
  await liveEditing(browser, server.url);
  await transport(browser, server.url);
  await sharing(browser, server.url);
  await typingWhileLoading(browser, server.url);
  await download(browser, server.url);
} catch (error) {
  check(false, 'the editor test ran to its end', error.stack || String(error));
} finally {
  await browser.close();
  server.stop();
}
finish('editor test');

// The show editor: the script beside the picture, live the way the desktop's --watch is. The
// program runs with --watch on the script the editor writes into the page's file system; a save
// (Ctrl+S, Ctrl+Enter, or a second's pause in typing) writes it there, and the program runs the
// show again at the frame it was on. The program's lines tell the editor what happened: where a
// script failed (a marker on its line), that the show is back, which scenes it reached.
//
// Loaded before page.js, which loads and starts the program: window.korHost is how the two meet.
import { basicSetup } from 'codemirror';
import { EditorView, keymap } from '@codemirror/view';
import { StreamLanguage } from '@codemirror/language';
import { lua } from '@codemirror/legacy-modes/mode/lua';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import { LINK_LIMIT, LinkError, scriptFromLink, showLink } from './link.js';
import { zipFiles } from './zip.js';

const STORE_TEXT = 'aurelune-editor:text';
const STORE_DRAFT = 'aurelune-editor:draft';
const STORE_SPLIT = 'aurelune-editor:split';
// A pause in typing this long runs the show again.
const PAUSE_MS = 1000;
// The program's keys (GLFW's codes), as LiveSession takes them.
const KEY = { pause: 32, back: 263, ahead: 262, overlay: 290 };
// Where a script is run from when the page publishes none of its own.
const DEFAULT_SCRIPT = '/show/show.lua';

const TEMPLATE = `-- A show of your own. Change a number and stop typing: the show runs again from where it was.
-- The engine's assets are in vortigo_asset_dir: shaders/, fonts, pictures and the music.
local function lit_program()
  local dir = vortigo_asset_dir .. "/shaders/"
  return KORResourceManager():load_shader("lit", dir .. "lit.vert", dir .. "lit.frag")
end

function main()
  local texture = KORGLTexture()
  assert(texture:load_from_file(vortigo_asset_dir .. "/white.png"))
  local material = KORGLMaterial()
  material:set_shader(lit_program())
  material:set_texture(texture)
  local cube = KORRenderMesh()
  cube:set_material(material)
  cube:set_geometry(KORGeometry.cube())
  cube:init()

  local scene, renderer, camera = KORRenderScene(), KORGLRenderer(), KOROcularView()
  scene:add(cube)
  local sun = KORLight()
  sun:set_type(KORLight.TYPE_DIRECTIONAL)
  sun:set_dir(vec3(0.3, 0.6, 0.8))
  scene:add_light(sun)
  renderer:init()
  local context = renderer:get_context()
  camera:set_viewport_aspect_ratio(vortigo_video:get_viewport_aspect_ratio())
  camera:set_pos(vec3(0, 0, 3))
  camera:set_axis_rotation(vec3(-90, 0, 0))

  local timer = KORFrameTimer()
  vortigo_show:set_scene(1)
  while vortigo_video:should_close_window() == 0 do
    timer:begin_frame()
    vortigo_video:poll_events()
    local t = timer:get_elapsed_time()
    if t > 10 then vortigo_show:set_scene(2) end
    cube:get_transform():set_rotation(vec3(t * 0.5, t * 0.8, 0))
    context.bg_color = vec4(0.1, 0.12, 0.3, 1)
    renderer:render(scene, context, camera)
    vortigo_video:flip()
    timer:end_frame(1 / 60)
  end
end
`;

const $ = (id) => document.getElementById(id);

// --- What the editor says -------------------------------------------------------------------

function say(text, bad = false) {
  $('said').textContent = text;
  $('said').classList.toggle('bad', bad);
}

// A line across the page that stays until closed: what happened to the viewer's text, or why a
// link did not open. `action` is [label, handler] for a button beside it.
function notice(text, { bad = false, action = null } = {}) {
  $('notice-text').textContent = text;
  $('notice').classList.toggle('bad', bad);
  const button = $('notice-action');
  button.hidden = !action;
  if (action) {
    button.textContent = action[0];
    button.onclick = () => {
      $('notice').hidden = true;
      action[1]();
    };
  }
  $('notice').hidden = false;
}
$('notice-close').addEventListener('click', () => {
  $('notice').hidden = true;
});

// --- The text, kept in the browser --------------------------------------------------------------

function stored(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;   // storage switched off: the text lives as long as the page
  }
}

function store(key, value) {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch (error) {
    say('This browser does not keep the text (' + error.name + '): download it to keep it.', true);
  }
}

let storeTimer = 0;
function storeSoon() {
  clearTimeout(storeTimer);
  storeTimer = setTimeout(() => store(STORE_TEXT, text()), 300);
}
window.addEventListener('pagehide', () => store(STORE_TEXT, text()));

// --- The editor ---------------------------------------------------------------------------------

let runTimer = 0;
function runNow() {
  clearTimeout(runTimer);
  push();
  return true;
}

const view = new EditorView({
  doc: stored(STORE_TEXT) ?? TEMPLATE,
  parent: $('code'),
  extensions: [
    keymap.of([
      { key: 'Mod-s', run: runNow, preventDefault: true },
      { key: 'Mod-Enter', run: runNow },
    ]),
    basicSetup,
    StreamLanguage.define(lua),
    lintGutter(),
    EditorView.updateListener.of((update) => {
      if (!update.docChanged) return;
      storeSoon();
      clearTimeout(runTimer);
      runTimer = setTimeout(() => {
        push();
        listScenes();
      }, PAUSE_MS);
    }),
  ],
});

function text() {
  return view.state.doc.toString();
}

function setText(value) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: value } });
  store(STORE_TEXT, value);
}

// Puts `value` in the editor. Text that differs is never lost: it becomes the draft, which the
// notice offers to bring back (and the text it replaces becomes the draft in turn).
function replaceText(value, why) {
  const before = text();
  if (before === value) return;
  const keep = before.trim() && before !== TEMPLATE;
  if (keep) store(STORE_DRAFT, before);
  setText(value);
  runNow();
  if (keep) {
    notice(why + ' Your earlier text is kept.', { action: ['Back to my earlier text', () => replaceText(before, 'Your text is back.')] });
  }
}

// --- The program --------------------------------------------------------------------------------

let program = null;     // the Module, once loaded
let running = false;    // a run is on (the cover is down)
let scriptPath = DEFAULT_SCRIPT;
let written = null;     // the text the program last got
let writtenAt = 0;      // performance.now() of that
let failure = null;     // { line, message } of the run's error, once marked

// The script goes in by a rename, as editors save: the program never reads half of it.
function writeScript(Module) {
  const FS = Module.FS;
  const folder = scriptPath.slice(0, scriptPath.lastIndexOf('/')) || '/';
  FS.mkdirTree(folder);
  const value = text();
  FS.writeFile(folder + '/.editing', value);
  FS.rename(folder + '/.editing', scriptPath);
  written = value;
  writtenAt = performance.now();
}

function push() {
  if (!program || !running) return;
  if (text() === written) return;
  writeScript(program);
  say('Running the show again…');
}

function escapeRegex(value) {
  return value.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// "…/show/show.lua:12: message": the first line of the program's report of a failure.
let errorLine = null;

function mark(line, message) {
  failure = { line, message };
  const doc = view.state.doc;
  const at = doc.line(Math.min(Math.max(1, line), doc.lines));
  view.dispatch(setDiagnostics(view.state, [{ from: at.from, to: at.to, severity: 'error', message }]));
  say('Line ' + line + ': ' + message, true);
}

function unmark() {
  if (!failure) return;
  failure = null;
  view.dispatch(setDiagnostics(view.state, []));
}

const SCENE_LINE = /^\[scene\] (\d+) frame (\d+)/;
const BACK_LINE = /^\[watch\] back at frame (\d+)/;

function programLine(line) {
  let m = BACK_LINE.exec(line);
  if (m) {
    unmark();
    const ms = Math.round(performance.now() - writtenAt);
    say(written === null ? '' : 'Back at frame ' + m[1] + ', ' + ms + ' ms after the change.');
    return;
  }
  m = SCENE_LINE.exec(line);
  if (m) {
    noteScene(+m[1], +m[2]);
    return;
  }
  m = errorLine.exec(line);
  if (m && !/^\s|^stack traceback/.test(line)) mark(+m[1], m[2]);
  else if (/^\[host\] .*(fail|error)/i.test(line) && !failure) say(line.replace(/^\[host\] /, ''), true);
}

// --- Keys: the show's only when the picture has them ---------------------------------------------

// The program listens for keys on the whole window (as a desktop window would), and would take
// a Space typed into the code as a pause and keep Backspace from the editor. Its key listeners
// hear only what is typed on the picture (or on nothing in particular).
(function keysForThePicture() {
  const add = window.addEventListener;
  const remove = window.removeEventListener;
  const wrapped = new WeakMap();
  const forThePicture = (event) => {
    const target = event.target;
    return target === window || target === document || target === document.body || target === $('canvas');
  };
  window.addEventListener = function (type, listener, options) {
    if (/^key/.test(type) && typeof listener === 'function') {
      if (!wrapped.has(listener)) {
        wrapped.set(listener, function (event) {
          if (forThePicture(event)) return listener.call(this, event);
        });
      }
      listener = wrapped.get(listener);
    }
    return add.call(this, type, listener, options);
  };
  window.removeEventListener = function (type, listener, options) {
    return remove.call(this, type, (typeof listener === 'function' && wrapped.get(listener)) || listener, options);
  };
})();

window.korHost = {
  script(manifest) {
    scriptPath = manifest.script || DEFAULT_SCRIPT;
    errorLine = new RegExp(escapeRegex(scriptPath) + ':(\\d+): (.*)$');
    return scriptPath;
  },
  args: ['--watch', '--trace-scenes'],
  beforeRun(Module) {
    running = true;
    unmark();
    writeScript(Module);
  },
  line: programLine,
  ready(Module, manifest) {
    program = Module;
    startingPoints(manifest);
  },
};

document.addEventListener('showended', () => {
  running = false;
});

// --- Transport ------------------------------------------------------------------------------------

function call(name, ...values) {
  if (program && running) program['_' + name](...values);
}

$('pause').addEventListener('click', () => call('kor_live_key', KEY.pause));
$('back').addEventListener('click', () => call('kor_live_key', KEY.back));
$('ahead').addEventListener('click', () => call('kor_live_key', KEY.ahead));
$('overlay').addEventListener('click', () => call('kor_live_key', KEY.overlay));
$('seek').addEventListener('change', () => {
  const seconds = Number($('seek').value);
  if (Number.isFinite(seconds) && seconds >= 0) call('kor_live_seek', seconds);
});
$('loop-set').addEventListener('click', () => {
  if (!program || !running) return;
  const section = $('loop').value.trim();
  // Into the program's own buffer for such texts (see app/LiveControl.h), ended by a zero.
  const bytes = new TextEncoder().encode(section).slice(0, 127);
  const buffer = program._kor_live_text();
  program.HEAPU8.set(bytes, buffer);
  program.HEAPU8[buffer + bytes.length] = 0;
  const taken = program._kor_live_loop(buffer);
  if (!taken) say('The loop reads two times or two scenes, as in 12:20.5 or s3:s5.', true);
  else say(section ? 'Looping ' + section + '.' : 'Playing on.');
});
$('run').addEventListener('click', runNow);

setInterval(() => {
  if (!program || !running) return;
  const frame = program._kor_live_frame();
  const paused = program._kor_live_paused();
  $('where').textContent = 'frame ' + frame + '  ' + (frame / 60).toFixed(2) + ' s';
  $('pause').textContent = paused ? 'Play' : 'Pause';
}, 200);

// The scenes: each the script has reached, with its first frame, and each set_scene(N) its text
// names. A click rehearses to it: logic only, from the start, to where it begins.
const scenes = new Map();
function noteScene(scene, frame) {
  if (scenes.get(scene) === frame) return;
  scenes.set(scene, frame);
  listScenes();
}

function listScenes() {
  const named = new Set([...text().matchAll(/set_scene\s*\(\s*(\d+)\s*\)/g)].map((m) => +m[1]));
  const all = [...new Set([...scenes.keys(), ...named])].sort((a, b) => a - b);
  const list = $('scenes');
  list.replaceChildren(...all.map((scene) => {
    const button = document.createElement('button');
    button.textContent = 'scene ' + scene;
    button.title = scenes.has(scene) ? 'Begins at frame ' + scenes.get(scene) + ': rehearse to it' : 'Rehearse to it';
    button.addEventListener('click', () => call('kor_live_rehearse', scene));
    return button;
  }));
}
listScenes();

// --- Starting points ------------------------------------------------------------------------------

async function fetchText(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error('HTTP ' + response.status);
  return response.text();
}

function startingPoints(manifest) {
  const menu = $('open');
  const add = (label, load) => {
    const option = document.createElement('option');
    option.textContent = label;
    option.value = String(menu.options.length);
    option.load = load;
    menu.appendChild(option);
  };
  const own = manifest.script ? manifest.files[manifest.script] : manifest.source ? [manifest.source] : null;
  if (own) add('This show\'s script', () => fetchText(own[0]));
  for (const [path, [url]] of Object.entries(manifest.files)) {
    const m = /^\/assets\/scripts\/([^/]+)\.lua$/.exec(path);
    if (m) add('Example: ' + m[1].replace(/_/g, ' '), () => fetchText(url));
  }
  add('A short template', async () => TEMPLATE);
}

$('open').addEventListener('change', async () => {
  const option = $('open').selectedOptions[0];
  $('open').value = '';
  if (!option || !option.load) return;
  try {
    replaceText(await option.load(), option.textContent + ' is open.');
  } catch (error) {
    say('Could not open ' + option.textContent + ': ' + error.message, true);
  }
});

// --- Share and download -------------------------------------------------------------------------

async function download() {
  const script = text();
  const readme = 'A show for Aurelune.\n\n' +
    'On the desktop:      aurelune show.lua          (add --watch to edit it live)\n' +
    'As a web page:       bash scripts/web.sh --script show/show.lua   (from the project\'s folder)\n';
  const blob = await zipFiles([{ name: 'show/show.lua', data: script }, { name: 'show/README.txt', data: readme }]);
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = 'show.zip';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  say('Saved show.zip: a folder with show.lua in it.');
}
$('download').addEventListener('click', download);

$('copy-link').addEventListener('click', async () => {
  const link = await showLink(location.href, text());
  if (!link) {
    $('share').hidden = true;
    notice('This show is too long for a link: a link holds at most ' + LINK_LIMIT.toLocaleString('en') +
      ' characters. Download it instead, and share the file.', { bad: true, action: ['Download', download] });
    return;
  }
  $('share-link').value = link;
  $('share').hidden = false;
  $('share-link').select();
  try {
    await navigator.clipboard.writeText(link);
    say('The link is copied (' + link.length.toLocaleString('en') + ' characters).');
  } catch {
    say('Copy the link from the field above.');
  }
});

// --- Split and hiding -----------------------------------------------------------------------------

function setSplit(percent) {
  $('code').style.flexBasis = Math.min(85, Math.max(10, percent)) + '%';
}
if (stored(STORE_SPLIT)) setSplit(Number(stored(STORE_SPLIT)));
$('divider').addEventListener('pointerdown', (event) => {
  const divider = $('divider');
  divider.setPointerCapture(event.pointerId);
  const move = (e) => setSplit((100 * e.clientX) / window.innerWidth);
  const up = () => {
    divider.removeEventListener('pointermove', move);
    divider.removeEventListener('pointerup', up);
    store(STORE_SPLIT, parseFloat($('code').style.flexBasis));
  };
  divider.addEventListener('pointermove', move);
  divider.addEventListener('pointerup', up);
});
$('toggle-code').addEventListener('click', () => {
  const hide = !$('code').hidden;
  $('code').hidden = hide;
  $('divider').hidden = hide;
  $('toggle-code').textContent = hide ? 'Show code' : 'Hide code';
});

// --- A show from a link ---------------------------------------------------------------------------

// At load, and when a link is opened in an editor already open (only its fragment changes).
async function openLink() {
  let script;
  try {
    script = await scriptFromLink(location.hash);
  } catch (error) {
    const why = error instanceof LinkError ? error.message : String(error);
    notice('This link\'s show could not be opened: ' + why + '. Your own text is open instead.', { bad: true });
    return;
  }
  if (script === null) return;
  // The link has done its work: a reload now restores the text as edited, not the link's.
  history.replaceState(null, '', location.pathname + location.search);
  replaceText(script, 'The show from the link is open.');
}
openLink();
window.addEventListener('hashchange', openLink);

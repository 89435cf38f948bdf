// The page around the show: checks what the browser offers, loads the program with a progress
// bar, starts the show (and its sound) on the viewer's click, and says how it ended. The show's
// files are fetched as it opens them (show.json lists them; see web/publish.mjs). The program's
// command line comes from the address:
//   ?scene=N       rehearse from scene N        ?size=WxH   the picture's size (the stage's, at most 1920x1080)
//   ?trace=1       print the [scene] lines      ?stats=1    print the frame statistics at the end
//   ?antialias=N   multisample N times          ?frames=N   stop after N frames
// A page around it (the editor) may set window.korHost before this loads, with any of:
//   script(manifest)  the path in the page's file system to run instead of the published script
//   args              more of the command line
//   beforeRun(Module) just before each run starts, the program's file system ready
//   line(text, error) each line the program prints
//   ready(Module, manifest)  once the program has loaded
'use strict';

(function () {
  const host = window.korHost || {};
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  const cover = $('cover');
  const status = $('status');
  const progress = $('progress');
  const start = $('start');
  const again = $('again');
  const fetching = $('fetching');
  // Everything the program printed on its error stream during this run, for the details.
  const errorLines = [];
  // Bumped by every run, so that one run's end is told once however many ways it reaches here.
  let run = 0;
  let endedRun = -1;
  let running = false;

  function say(text) {
    status.textContent = text;
  }

  // Shows why the show cannot play or has stopped: `reason` in plain words, and `details` (the
  // program's own lines, a traceback) behind a toggle for the show's author.
  function fail(reason, details = '') {
    say('');
    progress.hidden = true;
    start.hidden = true;
    $('reason').textContent = reason;
    $('log').textContent = details;
    $('details').hidden = !details;
    $('problem').hidden = false;
    cover.hidden = false;
    console.error(details ? reason + '\n' + details : reason);
  }

  if (location.protocol === 'file:') {
    fail('This page has to come from a web server: a browser does not let a page opened as a file load ' +
         'its program. Serve this folder with any static web server, for example python3 -m http.server ' +
         'run in it (then open http://localhost:8000/), or node web/serve.mjs FOLDER from the project.');
    return;
  }

  // Without ?size=, the picture is drawn at the stage's size on this screen in device pixels, up to
  // 1920x1080 (a browser drawing more mostly draws slower, for a picture no sharper from a
  // viewing distance), and follows the stage as the window or full screen changes it.
  const MAX_WIDTH = 1920;
  const MAX_HEIGHT = 1080;
  let fixedSize = null;   // [width, height] from ?size=
  function drawingSize() {
    if (fixedSize) return fixedSize;
    const rect = $('stage').getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const width = rect.width * ratio;
    const height = rect.height * ratio;
    if (!(width >= 1 && height >= 1)) return [1280, 720];
    const scale = Math.min(1, MAX_WIDTH / width, MAX_HEIGHT / height);
    return [Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale))];
  }
  function followStage() {
    if (!running) return;
    const [width, height] = drawingSize();
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;   // the program takes the new size at its next frame
      canvas.height = height;
    }
  }
  window.addEventListener('resize', followStage);
  document.addEventListener('fullscreenchange', followStage);
  // The stage also changes with the page around it (the editor's split).
  if (window.ResizeObserver) new ResizeObserver(followStage).observe($('stage'));

  function commandLine() {
    const query = new URLSearchParams(location.search);
    // The picture's size is added at each start: without ?size= it is the stage's then.
    const args = ['--fullscreen'];   // a toggle: the page's canvas is the window
    if (query.get('size') !== null) {
      const size = /^(\d+)x(\d+)$/.exec(query.get('size'));
      if (!size) throw new Error('size must read WIDTHxHEIGHT, as in ?size=1280x720, not "' + query.get('size') + '"');
      fixedSize = [+size[1], +size[2]];
    }
    const numbers = { scene: '--scene', frames: '--frames', antialias: '--antialias' };
    for (const [key, option] of Object.entries(numbers)) {
      const value = query.get(key);
      if (value === null) continue;
      if (!/^\d+$/.test(value)) throw new Error(key + ' must be a whole number, not "' + value + '"');
      args.push(option, value);
    }
    if (query.get('trace') === '1') args.push('--trace-scenes');
    if (query.get('stats') === '1') args.push('--stats');
    if (host.args) args.push(...host.args);
    return args;
  }

  function hasWebGL2() {
    try {
      return !!document.createElement('canvas').getContext('webgl2');
    } catch (e) {
      return false;
    }
  }

  if (!hasWebGL2()) {
    fail('This browser offers no WebGL2, which the show draws with. A current Chrome, Firefox, Edge or ' +
         'Safari has it; where it is switched off (in the browser\'s settings, or for this graphics card), ' +
         'turn it on.');
    return;
  }
  const AudioContextType = window.AudioContext || window.webkitAudioContext;
  const silent = !AudioContextType;

  let args;
  try {
    args = commandLine();
  } catch (e) {
    fail('This address asks for something the show cannot do: ' + e.message + '.');
    return;
  }

  // The program's lines that say why a run ended, and the first of them in a viewer's words: not
  // the lines of its progress (a rehearsal rewrites one line in place, the pieces of it separated
  // by carriage returns), nor a traceback, nor who is speaking or what the host was doing.
  function reasonOf(lines) {
    const said = lines.map((line) => line.split('\r').pop().trimEnd())
      .filter((line) => line.trim() && !/^running ahead to /.test(line));
    const first = said.find((line) => !/^(stack traceback:|\s|video: )/.test(line));
    if (!first) return null;
    const line = first.replace(/^(\[host\]|aurelune:) /, '')
      .replace(/^(Failed calling 'main': |Failed executing! |Loading script '[^']*' failed: )/, '');
    return { line, details: said.join('\n') };
  }

  // The program sits at /aurelune in the page's file system, the show's files beside it in
  // /assets and /show, as an installed program finds them from its own path. Each file is there
  // from the start with its size, and is fetched when the program first opens it.
  function placeFiles(manifest) {
    const FS = Module.FS;
    FS.writeFile('/aurelune', '');
    FS.symlink('/aurelune', '/proc/self/exe');
    for (const [path, [url, size]] of Object.entries(manifest.files)) {
      const slash = path.lastIndexOf('/');
      FS.mkdirTree(path.slice(0, slash));
      const node = FS.createFile(path.slice(0, slash), path.slice(slash + 1), null, true, true);
      node.usedBytes = size;
      node.korUrl = url;
    }
  }

  // A file that takes a moment to arrive is named over the picture while it does.
  const waiting = new Map();
  function fetchingFile(path, begun) {
    if (begun) {
      waiting.set(path, setTimeout(() => {
        fetching.textContent = 'Loading ' + path.split('/').pop() + '…';
        fetching.hidden = false;
      }, 300));
    } else {
      clearTimeout(waiting.get(path));
      waiting.delete(path);
      if (!waiting.size) fetching.hidden = true;
    }
  }

  let context = null;
  function play() {
    if (!silent && !context) {
      // Opened by the click, so the browser lets it sound.
      context = new AudioContextType({ latencyHint: 'playback' });
      Module.korAudioContext = context;
    }
    if (context) context.resume();
    errorLines.length = 0;
    run++;
    running = true;
    $('problem').hidden = true;
    cover.hidden = true;
    canvas.focus();
    const [width, height] = drawingSize();
    try {
      if (host.beforeRun) host.beforeRun(Module);
      Module.callMain([...args, '--width', String(width), '--height', String(height)]);
    } catch (e) {
      if (e !== 'unwind' && !(e && e.name === 'ExitStatus')) ended(1, 'the program could not start: ' + e);
    }
  }

  // Every end of a run comes here, once: the program's own end, an exit from anywhere in it, an
  // abort. A show that ended well may be played again; one that failed would only fail again.
  // The reason shown is the program's own line; `fallback` where it said none.
  function ended(code, fallback = null) {
    if (endedRun === run) return;
    endedRun = run;
    running = false;
    if (context) context.suspend();
    // A show that hides the cursor holds the pointer; the page's buttons need it back.
    if (document.pointerLockElement) document.exitPointerLock();
    if (document.fullscreenElement) document.exitFullscreen();
    fetching.hidden = true;
    start.hidden = true;
    if (code === 0) {
      cover.hidden = false;
      again.hidden = false;
      say('The show has ended.');
    } else {
      again.hidden = true;
      const said = reasonOf(errorLines);
      const reason = said ? said.line : fallback || 'it ended with status ' + code + '.';
      fail('This show stopped: ' + reason, said ? said.details : '');
    }
    document.dispatchEvent(new CustomEvent('showended', { detail: code }));
  }

  start.addEventListener('click', play);
  again.addEventListener('click', () => {
    again.hidden = true;
    play();
  });
  $('fullscreen').addEventListener('click', () => {
    const stage = $('stage');
    if (stage.requestFullscreen) stage.requestFullscreen().catch((e) => console.warn('full screen: ' + e));
  });

  function load(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error('cannot load ' + src));
      document.body.appendChild(script);
    });
  }

  // The program's code, with the bar showing how much of it has come.
  async function fetchWithProgress(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error('cannot load ' + url + ' (HTTP ' + response.status + ')');
    const total = Number(response.headers.get('Content-Length')) || 0;
    if (!total || !response.body) return new Uint8Array(await response.arrayBuffer());
    const reader = response.body.getReader();
    const bytes = new Uint8Array(total);
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (received + value.length > total) return new Uint8Array(await new Response(bytes).arrayBuffer());
      bytes.set(value, received);
      received += value.length;
      progress.value = received / total;
      say('Loading the show: ' + Math.round((100 * received) / total) + ' %');
    }
    return bytes.subarray(0, received);
  }

  // The page as published last. index.html may come from the browser's cache without a word to
  // the server; show.json is always asked for anew, and when it belongs to another publication
  // the page loads itself again, once, so the visitor sees what is published now.
  async function currentManifest() {
    const response = await fetch('show.json', { cache: 'no-cache' });
    if (!response.ok) throw new Error('cannot load show.json (HTTP ' + response.status + ')');
    const manifest = await response.json();
    const built = document.querySelector('meta[name="aurelune-build"]').content;
    if (manifest.build !== built) {
      const key = 'aurelune-reloaded-for';
      if (sessionStorage.getItem(key) !== manifest.build) {
        sessionStorage.setItem(key, manifest.build);
        location.reload();
        return null;
      }
      console.warn('page: this page is an older copy than its show.json, and reloading did not help');
    }
    return manifest;
  }

  async function begin() {
    say('Loading the show…');
    const manifest = await currentManifest();
    if (!manifest) return;
    const script = host.script ? host.script(manifest) : manifest.script;
    if (script) args.push('--script', script);
    const wasm = await fetchWithProgress(manifest.wasm);
    window.Module = {
      canvas: canvas,
      noInitialRun: true,
      arguments: [],
      thisProgram: 'aurelune',
      wasmBinary: wasm,
      print: (line) => {
        console.log(line);
        if (host.line) host.line(line, false);
      },
      printErr: (line) => {
        errorLines.push(line);
        if (errorLines.length > 200) errorLines.shift();
        console.warn(line);
        if (host.line) host.line(line, true);
      },
      preRun: [() => placeFiles(manifest)],
      onRuntimeInitialized: () => {
        progress.hidden = true;
        say(silent ? 'This browser has no Web Audio: the show will play without its music.' : '');
        start.disabled = false;
        // Not from a visitor already at work elsewhere on the page (typing in the editor, say):
        // their next keys would land on the button.
        if (!document.activeElement || document.activeElement === document.body) start.focus();
        if (host.ready) host.ready(Module, manifest);
      },
      korFetching: fetchingFile,
      onAbort: (what) => ended(134, 'the program aborted' + (what ? ' (' + what + ')' : '')),
      onShowEnded: (code) => ended(code),
      // exit() from anywhere in the program, os.exit in a script among them; not the exit the
      // runtime reports when main first waits and the call that started it returns.
      quit: (code, toThrow) => {
        if (!Module.korAsleep()) ended(code);
        throw toThrow;
      },
    };
    await load(manifest.program);
  }

  begin().catch((e) => fail('The show could not be loaded: ' + e.message));
})();

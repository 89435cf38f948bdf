// The page around the show: checks what the browser offers, loads the packed assets and the
// program with a progress bar, starts the show (and its sound) on the viewer's click, and shows
// how it ended. The program's command line comes from the address:
//   ?scene=N       rehearse from scene N        ?size=WxH   the picture's size (1280x720)
//   ?trace=1       print the [scene] lines      ?stats=1    print the frame statistics at the end
//   ?antialias=N   multisample N times          ?frames=N   stop after N frames
'use strict';

(function () {
  const show = window.AURELUNE_SHOW || {};
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  const cover = $('cover');
  const status = $('status');
  const progress = $('progress');
  const start = $('start');
  const again = $('again');
  const problem = $('problem');
  const errorLines = [];

  if (show.title) {
    document.title = show.title;
    $('title').textContent = show.title;
  }

  function say(text) {
    status.textContent = text;
  }

  function fail(text) {
    say('');
    progress.hidden = true;
    start.hidden = true;
    problem.textContent = text;
    problem.hidden = false;
    console.error(text);
  }

  function commandLine() {
    const query = new URLSearchParams(location.search);
    const args = ['--fullscreen'];   // a toggle: the page's canvas is the window
    const size = /^(\d+)x(\d+)$/.exec(query.get('size') || '1280x720');
    if (!size) throw new Error("size must read WIDTHxHEIGHT, as in ?size=1280x720");
    args.push('--width', size[1], '--height', size[2]);
    const numbers = { scene: '--scene', frames: '--frames', antialias: '--antialias' };
    for (const [key, option] of Object.entries(numbers)) {
      const value = query.get(key);
      if (value === null) continue;
      if (!/^\d+$/.test(value)) throw new Error(key + ' must be a whole number, not "' + value + '"');
      args.push(option, value);
    }
    if (query.get('trace') === '1') args.push('--trace-scenes');
    if (query.get('stats') === '1') args.push('--stats');
    if (show.script) args.push('--script', show.script);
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
    fail(e.message);
    return;
  }

  // The program sits at /aurelune in the page's file system, its assets beside it in /assets,
  // as an installed program finds them from its own path.
  function placeProgram() {
    Module.FS.writeFile('/aurelune', '');
    Module.FS.symlink('/aurelune', '/proc/self/exe');
  }

  window.Module = {
    canvas: canvas,
    noInitialRun: true,
    arguments: [],
    thisProgram: 'aurelune',
    print: (line) => console.log(line),
    printErr: (line) => {
      errorLines.push(line);
      if (errorLines.length > 200) errorLines.shift();
      console.warn(line);
    },
    setStatus: (text) => {
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
      if (m && +m[2] > 0) {
        progress.value = +m[1] / +m[2];
        say('Loading the show: ' + Math.round((100 * +m[1]) / +m[2]) + ' %');
      }
    },
    preRun: [() => placeProgram()],
    onRuntimeInitialized: () => {
      progress.hidden = true;
      say(silent ? 'This browser has no Web Audio: the show will play without its music.' : '');
      start.disabled = false;
      start.focus();
    },
    onAbort: (what) => fail('The show stopped: ' + what),
    onShowEnded: (code) => ended(code),
  };

  let context = null;
  function play() {
    if (!silent && !context) {
      // Opened by the click, so the browser lets it sound.
      context = new AudioContextType({ latencyHint: 'playback' });
      Module.korAudioContext = context;
    }
    if (context) context.resume();
    errorLines.length = 0;
    problem.hidden = true;
    cover.hidden = true;
    canvas.focus();
    try {
      Module.callMain(args.slice());
    } catch (e) {
      if (e !== 'unwind') fail('The show could not start: ' + e);
    }
  }

  function ended(code) {
    if (context) context.suspend();
    // A show that hides the cursor holds the pointer; the page's buttons need it back.
    if (document.pointerLockElement) document.exitPointerLock();
    cover.hidden = false;
    start.hidden = true;
    again.hidden = false;
    say(code === 0 ? 'The show has ended.' : '');
    if (code !== 0) {
      const text = errorLines.join('\n') || 'The show ended with status ' + code + '.';
      problem.textContent = text;
      problem.hidden = false;
      console.error(text);
    }
    document.dispatchEvent(new CustomEvent('showended', { detail: code }));
    if (document.fullscreenElement) document.exitFullscreen();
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

  say('Loading the show…');
  // The data loader registers its download with Module before the program starts.
  load('show-data.js')
    .then(() => load('aurelune.js'))
    .catch((e) => fail(e.message + ': serve this folder over HTTP (scripts/web.sh does)'));
})();

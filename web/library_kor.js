// The browser side of engine/platform/web/KORBrowser.h. The page may set Module.korAudioContext to the
// audio context it opened on the viewer's click; otherwise one is opened here, which a browser
// may leave suspended until the viewer does something.
mergeInto(LibraryManager.library, {
  kor_browser_wait_frame: function (deadline_ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      var woken = false;
      function wake() {
        if (!woken) {
          woken = true;
          wakeUp();
        }
      }
      function frame() {
        if (performance.now() >= deadline_ms - 1) wake();
        else requestAnimationFrame(frame);
      }
      requestAnimationFrame(frame);
      // A hidden page gets no animation frames; the show goes on at the pace timers allow.
      setTimeout(wake, Math.max(0, deadline_ms - performance.now()) + 250);
    });
  },

  $korAudio: {
    context: null,
    gain: null,
    buffer: null,
    source: null,
  },

  kor_audio_open__deps: ['$korAudio'],
  kor_audio_open: function () {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    if (!korAudio.context) {
      korAudio.context = Module['korAudioContext'] || new Context();
      korAudio.gain = korAudio.context.createGain();
      korAudio.gain.connect(korAudio.context.destination);
      Module['korAudio'] = korAudio;
    }
    return korAudio.context.sampleRate | 0;
  },

  kor_audio_running__deps: ['$korAudio'],
  kor_audio_running: function () {
    return korAudio.context && korAudio.context.state === 'running' ? 1 : 0;
  },

  kor_audio_track_begin__deps: ['$korAudio'],
  kor_audio_track_begin: function (frames, rate) {
    korAudio.buffer = korAudio.context.createBuffer(2, Math.max(frames, 1), rate);
  },

  kor_audio_track_piece__deps: ['$korAudio'],
  kor_audio_track_piece: function (first, left, right, frames) {
    korAudio.buffer.copyToChannel(HEAPF32.subarray(left >> 2, (left >> 2) + frames), 0, first);
    korAudio.buffer.copyToChannel(HEAPF32.subarray(right >> 2, (right >> 2) + frames), 1, first);
  },

  kor_audio_stop__deps: ['$korAudio'],
  kor_audio_stop: function () {
    if (korAudio.source) {
      korAudio.source.onended = null;
      korAudio.source.stop();
      korAudio.source.disconnect();
      korAudio.source = null;
    }
  },

  kor_audio_play_from__deps: ['$korAudio', 'kor_audio_stop'],
  kor_audio_play_from: function (frame) {
    _kor_audio_stop();
    var context = korAudio.context;
    var buffer = korAudio.buffer;
    if (!buffer) return context.currentTime;
    var offset = frame / buffer.sampleRate;
    if (offset >= buffer.duration) return context.currentTime;
    var source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(korAudio.gain);
    // Started a little ahead, so the first sample is due at a time known here rather than at
    // whatever render quantum the browser reaches first.
    var due = context.currentTime + 0.02;
    source.start(due, offset);
    korAudio.source = source;
    korAudio.due = due;
    korAudio.dueFrame = frame;
    return due;
  },

  kor_audio_set_volume__deps: ['$korAudio'],
  kor_audio_set_volume: function (volume) {
    korAudio.gain.gain.value = volume;
  },

  kor_audio_heard_time__deps: ['$korAudio'],
  kor_audio_heard_time: function () {
    var context = korAudio.context;
    if (context.getOutputTimestamp) {
      var stamp = context.getOutputTimestamp();
      if (stamp.contextTime > 0 && stamp.performanceTime > 0)
        return stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    }
    return Math.max(0, context.currentTime - (context.outputLatency || context.baseLatency || 0));
  },

  kor_audio_copy_recent__deps: ['$korAudio'],
  kor_audio_copy_recent: function (end, channel, out, frames) {
    var target = HEAPF32.subarray(out >> 2, (out >> 2) + frames);
    target.fill(0);
    var buffer = korAudio.buffer;
    if (!buffer) return;
    var last = Math.min(Math.floor(end), buffer.length);
    var first = Math.max(0, last - frames);
    if (last > first) target.set(buffer.getChannelData(channel).subarray(first, last), frames - (last - first));
  },

  kor_browser_canvas_size: function (width, height) {
    var canvas = Module['canvas'];
    HEAP32[width >> 2] = canvas ? canvas.width : 0;
    HEAP32[height >> 2] = canvas ? canvas.height : 0;
  },

  kor_page_show_ended__deps: ['$korPage'],
  kor_page_show_ended: function (status) {
    if (Module['onShowEnded']) Module['onShowEnded'](status);
  },

  // Whether the program is asleep in a wait (for an animation frame, a file): when main first
  // sleeps, the call that started it returns, and the runtime reports that as an exit, which the
  // page must not take for the end of the show.
  $korPage: {},
  $korPage__postset: "Module['korAsleep'] = function () { return !!Asyncify.currData; };",

  // The page's files are fetched when the show first opens them. The page makes each one an
  // empty file of its real size in the file system (so it is found, listed and measured like
  // any other) with `korUrl` set on its node; opening it fetches it first, the program waiting
  // for it as it waits for an animation frame.
  $korFiles: {
    // The node of a file not fetched yet, or null.
    pending: function (path) {
      try {
        var node = FS.lookupPath(path, { follow: true }).node;
        return node && node.korUrl ? node : null;
      } catch (e) {
        return null;
      }
    },
    fetch: function (node, path) {
      var report = Module['korFetching'];
      if (report) report(path, true);
      return fetch(node.korUrl).then(function (response) {
        if (!response.ok) throw new Error('HTTP ' + response.status);
        return response.arrayBuffer();
      }).then(function (buffer) {
        node.contents = new Uint8Array(buffer);
        node.usedBytes = buffer.byteLength;
        node.korUrl = null;
        if (report) report(path, false);
        return 0;
      }, function (error) {
        if (report) report(path, false);
        err('page: cannot fetch ' + path + ' (' + node.korUrl + '): ' + error.message);
        return 1;
      });
    },

    // FS.open, after fetching a file the page has not fetched yet: the call sleeps while it is
    // fetched, and runs again from its start as the program resumes. For the system calls that
    // open files, which run it inside what the library wraps every system call in (the variable
    // arguments, and a file system error as a negative errno).
    open: function (path, flags, mode) {
      var node = korFiles.pending(path);
      if (node || Asyncify.state === Asyncify.State.Rewinding) {
        var failed = Asyncify.handleSleep(function (wakeUp) {
          korFiles.fetch(node, path).then(wakeUp);
        });
        if (Asyncify.state === Asyncify.State.Unwinding) return 0;
        if (failed) return -{{{ cDefine('EIO') }}};
      }
      return FS.open(path, flags, mode).fd;
    },
  },

  __syscall_open__deps: ['$korFiles', '$FS', '$SYSCALLS'],
  __syscall_open: function (path, flags, varargs) {
    SYSCALLS.varargs = varargs;
    try {
      return korFiles.open(SYSCALLS.getStr(path), flags, varargs ? SYSCALLS.get() : 0);
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return -e.errno;
    }
  },

  __syscall_openat__deps: ['$korFiles', '$FS', '$SYSCALLS'],
  __syscall_openat: function (dirfd, path, flags, varargs) {
    SYSCALLS.varargs = varargs;
    try {
      path = SYSCALLS.calculateAt(dirfd, SYSCALLS.getStr(path));
      return korFiles.open(path, flags, varargs ? SYSCALLS.get() : 0);
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return -e.errno;
    }
  },
});


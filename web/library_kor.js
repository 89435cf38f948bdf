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

  kor_page_show_ended: function (status) {
    if (Module['onShowEnded']) Module['onShowEnded'](status);
  },
});

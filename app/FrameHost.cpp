#include "FrameHost.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "KORClock.h"
#include "KORFrameMode.h"
#include "KORGLCount.h"
#include "Platform.h"

namespace {

// The host whose recording an exit handler or a signal must finish.
FrameHost* g_active = nullptr;
volatile std::sig_atomic_t g_signal = 0;

void on_signal(int signal)
{
    g_signal = signal;
    // A second one ends the program at once, should the show never reach another frame's end.
    std::signal(signal, SIG_DFL);
}

KORFrameScheduler::Clocks scheduler_clocks(const std::shared_ptr<KORAudio>& audio)
{
    return {&KORClock::monotonic_ns, &KORClock::sleep_until_ns,
            [audio](double& ms) { return audio->get_heard_position(ms); }};
}

} // namespace

FrameHost::FrameHost(const CommandLineOptions& options, std::shared_ptr<KORVideo> video,
                     std::shared_ptr<KORAudio> audio, std::shared_ptr<ShowState> show)
    : _options(options), _video(std::move(video)), _audio(std::move(audio)), _show(std::move(show)),
      _scheduler(scheduler_clocks(_audio)), _run_ahead_screen(_video, _show->get_asset_dir())
{
}

FrameHost::~FrameHost()
{
    if (g_active == this)
        g_active = nullptr;
    finish_recording();
    // The script's state outlives this host and still holds the window and the show's state.
    _video->set_before_swap(nullptr);
    _video->set_frame_end(nullptr);
    _after_drawn = nullptr;
    _frame_ended = nullptr;
    _scene_changed = nullptr;
    KORFrameMode::set_late_check(nullptr);
    _show->set_scene_listener(nullptr);
}

bool FrameHost::start(StartupPhases& phases)
{
    _phases = &phases;
    _last_frame_end_ns = KORClock::monotonic_ns();
    _capturing = !_options.capture_path.empty();
    _offline = _options.offline_clock != 0;
    if (_capturing) {
        _capture.open(_options.capture_path, static_cast<int>(_video->get_window_width()),
                      static_cast<int>(_video->get_window_height()));
        // Registered after the window's own exit handler, so it runs first, with the context alive.
        g_active = this;
        std::atexit(&FrameHost::finish_at_exit);
        std::signal(SIGINT, &on_signal);
        std::signal(SIGTERM, &on_signal);
    }
    _audio->use_frame_clock();
    _scheduler.set_idle_rate(_options.target_frame_rate >= 0 ? _options.target_frame_rate
                                                              : KORFrameScheduler::FRAME_RATE);
    _show->set_scene_listener([this](int scene) { scene_changed(scene); });
    _video->set_before_swap([this] { before_swap(); });
    _video->set_frame_end([this] { frame_end(); });
    if (!_offline)
        KORFrameMode::set_late_check([this] { return !_fast_forward && _scheduler.too_late_to_draw(_audio->get_position()); });
    _target_scene = _options.loop.is_set() ? _options.loop.start_scene() : _options.start_scene;
    _target_frame = _options.loop.start_frame();
    set_fast_forward(_target_scene > 1 || _target_frame > 0);
    // The music starts once the first frame is on screen: loading what that frame draws first
    // takes longer than a frame, and the picture would begin behind it.
    _audio->hold_device(true);
    KORFrameMode::set_drawing(!_fast_forward);
    return true;
}

void FrameHost::set_fast_forward(bool on)
{
    if (on && !_fast_forward)
        _run_ahead_from = _frame;
    if (!on)
        _run_ahead_screen.done();
    _fast_forward = on;
    // Frames run ahead of the picture come thousands a second; the window is asked now and then.
    _video->set_polls_throttled(on);
}

void FrameHost::set_live_hooks(std::function<void()> after_drawn, std::function<void()> frame_ended,
                               std::function<void(int)> scene_changed)
{
    _after_drawn = std::move(after_drawn);
    _frame_ended = std::move(frame_ended);
    _scene_changed = std::move(scene_changed);
}

void FrameHost::restart(long to_frame, int to_scene)
{
    _frame = 0;
    _target_frame = to_frame > 0 ? to_frame : 0;
    _target_scene = to_scene;
    set_fast_forward(_target_frame > 0 || _target_scene > 1);
    _run_ahead_from = 0;
    _last_frame_end_ns = KORClock::monotonic_ns();
    _stall_reported = false;
    _scene_start_ms = 0;
    _audio->stop_playback();
    _audio->hold_device(true);
    _show->reset();
    _scheduler.restart();
    KORFrameMode::set_drawing(!_fast_forward);
}

void FrameHost::skip_to(long to_frame)
{
    if (to_frame <= _frame)
        return;
    _target_frame = to_frame;
    _target_scene = 1;
    set_fast_forward(true);
    _audio->hold_device(true);
    KORFrameMode::set_drawing(false);
}

void FrameHost::scene_changed(int scene)
{
    const unsigned music_ms = _audio->get_position();
    _scene_start_ms = music_ms;
    // Every show gets the line, the embedded one included: scenes are whatever it reports.
    if (_options.trace_scenes)
        std::printf("[scene] %d frame %ld music %u ms\n", scene, _frame, music_ms);
    if (_fast_forward && _target_scene > 1 && scene >= _target_scene)
        end_fast_forward();
    if (_scene_changed)
        _scene_changed(scene);
}

void FrameHost::end_fast_forward()
{
    // The scene begins in this very frame: it is drawn, and the music follows it.
    set_fast_forward(false);
    _target_frame = 0;
    _target_scene = 1;
    _scheduler.restart();
    KORFrameMode::set_drawing(true);
}

void FrameHost::before_swap()
{
    const unsigned music_ms = _audio->get_position();
    if (_presented == 0 && _options.stats) {
        _phases->end("script set-up, first frame");
        _phases->total("total to the first frame");
    }
    if (_capturing) {
        // The show loads its music in main, after the recording was set up.
        if (_presented == 0)
            _capture.set_music(_audio->get_file_path());
        if (!_capture.write_frame(music_ms)) {
            _recording_failed = true;
            _video->set_window_should_close();
        }
        _progress.update(static_cast<int>(_presented), _show->get_scene(), music_ms, _audio->get_length());
    }
    ++_presented;
    if (_after_drawn)
        _after_drawn();
}

void FrameHost::frame_end()
{
    if (g_signal)
        finish_on_signal();
    const bool drawn = KORFrameMode::is_drawing();
    const double ended_ms = _audio->get_position();
    const bool counted = !_fast_forward;
    if (counted)
        ++_counted;
    _audio->advance_frame();
    ++_frame;
    if (drawn)
        _audio->hold_device(false);
    bool next = false;
    if (_fast_forward && _target_frame > 0 && _frame >= _target_frame) {
        end_fast_forward();
        next = true;
    } else {
        next = decide_next_frame(drawn, ended_ms);
    }
    if (_fast_forward)
        ran_ahead();
    const KORGLCount::Counts gl_calls = KORGLCount::take();
    if (_options.stats && counted) {
        double offset = NAN;
        if (drawn && !_offline && !_scheduler.get_last_offset_ms(offset))
            offset = NAN;
        _stats.frame(_show->get_scene(), drawn, offset, ended_ms - _scene_start_ms);
        if (drawn && KORGLCount::enabled())
            _stats.gl_calls(_show->get_scene(), gl_calls);
    }
    KORFrameMode::set_drawing(next);
    _stall_reported = false;
    if (_frame_ended)
        _frame_ended();
    // After the live session's own work, which may hold the frame (a pause) for any time.
    _last_frame_end_ns = KORClock::monotonic_ns();
}

void FrameHost::ran_ahead()
{
    const long ahead = _frame - _run_ahead_from;
    const int limit = _options.ahead_limit;
    if (_target_scene > 1 && limit > 0 && ahead >= limit) {
        if (!_run_ahead_stopped)
            std::fprintf(stderr, "[host] scene %d not reached in %d frames run ahead (--ahead-limit); the show is in "
                                 "scene %d\n",
                         _target_scene, limit, _show->get_scene());
        _run_ahead_stopped = true;
        _video->set_window_should_close();
        return;
    }
    char target[48];
    if (_target_scene > 1)
        std::snprintf(target, sizeof target, "scene %d", _target_scene);
    else
        std::snprintf(target, sizeof target, "%.1f s", static_cast<double>(_target_frame) / KORAudio::FRAME_RATE);
    char line[160];
    std::snprintf(line, sizeof line, "running ahead to %s: frame %ld, %.1f s, in scene %d", target, _frame,
                  static_cast<double>(_frame) / KORAudio::FRAME_RATE, _show->get_scene());
    _run_ahead_screen.update(line);
}

const char* FrameHost::check_stall()
{
    // Without a frame for this long the page has waited past what a viewer forgives (a frame
    // that loads a model may take it); it then gets a turn as often as this.
    static const int64_t STUCK_NS = 250000000;
    static const int64_t TURN_NS = 50000000;
    static const std::string reason = [] {
        char line[80];
        std::snprintf(line, sizeof line, "the script has not finished a frame for %.0f s", STALL_SECONDS);
        return std::string(line);
    }();
    const int64_t now = KORClock::monotonic_ns();
    const int64_t since = now - _last_frame_end_ns;
    if (Platform::stops_stuck_scripts() && since > STUCK_NS && now - _page_turn_ns >= TURN_NS) {
        Platform::give_page_a_turn();
        _page_turn_ns = KORClock::monotonic_ns();
    }
    if (since < static_cast<int64_t>(STALL_SECONDS * 1e9))
        return nullptr;
    if (!_stall_reported) {
        _stall_reported = true;
        std::fprintf(stderr, "[host] %s\n", reason.c_str());
    }
    return Platform::stops_stuck_scripts() ? reason.c_str() : nullptr;
}

bool FrameHost::decide_next_frame(bool drawn, double ended_ms)
{
    if (_fast_forward)
        return false;
    const int limit = _options.frame_limit;
    if (limit > 0 && _counted >= limit) {
        // The script sees the request on its next check; whatever it still runs is not drawn.
        _video->set_window_should_close();
        return false;
    }
    if (_offline)
        return true;
    const double next_ms = _audio->get_position();
    return _scheduler.end_frame({drawn, ended_ms, next_ms, next_ms > ended_ms});
}

bool FrameHost::finish_recording()
{
    if (!_capturing || _finished)
        return !_recording_failed;
    _finished = true;
    _progress.done();
    if (!_capture.finish())
        _recording_failed = true;
    return !_recording_failed;
}

void FrameHost::finish_on_signal()
{
    const int signal = g_signal;
    std::fprintf(stderr, "capture: stopped by signal %d; finishing '%s' with the frames so far\n", signal,
                 _options.capture_path.c_str());
    finish_recording();
    std::exit(128 + signal);
}

void FrameHost::finish_at_exit()
{
    // The script ended the program itself (os.exit): the recording still gets its last frames.
    if (g_active && !g_active->finish_recording())
        _exit(EXIT_CAPTURE_FAILURE);
}

int FrameHost::finish()
{
    _run_ahead_screen.done();
    if (_options.trace_scenes && _show->get_scene() != 0)
        std::printf("[scene] end frame %ld music %u ms\n", _frame, _audio->get_position());
    const bool recorded = finish_recording();
    if (_options.stats) {
        std::fputs(_stats.table().c_str(), stdout);
        std::fputs(_stats.gl_table().c_str(), stdout);
    }
    if (_run_ahead_stopped)
        return EXIT_REHEARSAL_NOT_REACHED;
    if (_fast_forward && _options.start_scene > 1 && _target_scene == _options.start_scene) {
        std::fprintf(stderr, "[host] --scene %d: the show ended in scene %d, before it reached scene %d\n",
                     _options.start_scene, _show->get_scene(), _options.start_scene);
        return EXIT_REHEARSAL_NOT_REACHED;
    }
    return recorded ? 0 : EXIT_CAPTURE_FAILURE;
}

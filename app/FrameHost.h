// The program's work around every frame of a show, whatever shape the script's frame loop has:
// it runs inside KORVideo::flip, once per frame, drawn or logic-only.
//
//   FrameHost host(options, video, audio, show);
//   if (!host.start(phases)) return 4;   // after the window opened: recording, clocks, hooks
//   ... the script runs its main ...
//   int status = host.finish();          // the last frames of a recording, the statistics
//
// One clock for every mode: frame n of the show is n/60 s of its music (KORAudio's frame clock).
//   - Watching: the KORFrameScheduler draws a frame when the music heard reaches its time and
//     runs logic-only frames when the picture falls behind.
//   - Offline (--offline-clock, and every recording): every frame is drawn, nothing waits.
//   - Rehearsal (--scene N): the frames before scene N run logic-only from frame 0, with the
//     device silent, until the script reports scene N; that frame is drawn.
//   - The music is heard from the end of the first drawn frame, at the next frame's time.
//   - --frames N: after N frames (counted from where a rehearsal starts) the window is asked to
//     close; frames the script still runs after that are not drawn.
//   - --ahead-limit N: a rehearsal whose scene has not come after N frames run ahead stops.
//   - Frames run ahead for more than half a second say so on the terminal and in the window.
//   - A script that finishes no frame for 5 s is told about once, on standard error.
//   - A run again (live authoring: a reload, a jump back, a loop) starts the show over from
//     frame 0 and runs logic-only to a frame or a scene, the same way a rehearsal does.
// A recording finishes on every way out: the script's end, os.exit (an exit handler) and
// SIGINT or SIGTERM (at the next frame's end, then exit status 128 + the signal).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "CaptureProgress.h"
#include "CommandLineOptions.h"
#include "FrameCapture.h"
#include "FrameStats.h"
#include "KORAudio.h"
#include "KORFrameScheduler.h"
#include "KORVideo.h"
#include "RunAheadScreen.h"
#include "ShowState.h"
#include "StartupPhases.h"

class FrameHost {
public:
    static const int EXIT_CAPTURE_FAILURE = 4;
    static const int EXIT_REHEARSAL_NOT_REACHED = 1;

    FrameHost(const CommandLineOptions& options, std::shared_ptr<KORVideo> video, std::shared_ptr<KORAudio> audio,
              std::shared_ptr<ShowState> show);
    ~FrameHost();
    FrameHost(const FrameHost&) = delete;
    FrameHost& operator=(const FrameHost&) = delete;

    // Sets up recording and the frame clock and hooks into the window; false when a recording
    // cannot be started.
    bool start(StartupPhases& phases);
    // After the script's main returned: 0, or the status of a recording that failed or of a
    // rehearsal whose scene never came.
    int finish();

    static constexpr double STALL_SECONDS = 5.0;
    // Asked while the script runs (every few thousand instructions): says once, on standard
    // error, that no frame has ended for STALL_SECONDS. Where a stuck script holds the page
    // (Platform::stops_stuck_scripts), gives the page a turn every so often while no frame ends,
    // and at STALL_SECONDS returns the reason to stop the script; otherwise null.
    const char* check_stall();
    // True from that moment until the next frame ends.
    bool is_stalled() const { return _stall_reported; }

    bool is_fast_forwarding() const { return _fast_forward; }
    long get_frame() const { return _frame; }
    // Where the running fast-forward stops: a frame (0: none) or a scene (1 or less: none).
    long get_target_frame() const { return _target_frame; }
    int get_target_scene() const { return _target_scene; }

    // The show starts again from frame 0 (its script run again by the caller) and runs
    // logic-only, silent, until frame `to_frame` or scene `to_scene`, which is drawn.
    void restart(long to_frame, int to_scene);
    // Runs logic-only from here to frame `to_frame` of this run, then draws on.
    void skip_to(long to_frame);
    // After the frames were held (a pause): the schedule starts afresh from the next frame.
    void restart_schedule() { _scheduler.restart(); }

    // Live authoring's own work: after a drawn frame is finished, before it is shown; at the
    // end of every frame (which may throw to stop the script); at every scene change.
    void set_live_hooks(std::function<void()> after_drawn, std::function<void()> frame_ended,
                        std::function<void(int)> scene_changed);

private:
    void before_swap();
    void frame_end();
    void scene_changed(int scene);
    void end_fast_forward();
    void set_fast_forward(bool on);
    void ran_ahead();
    bool decide_next_frame(bool drawn, double ended_ms);
    bool finish_recording();
    void finish_on_signal();
    static void finish_at_exit();

    const CommandLineOptions& _options;
    std::shared_ptr<KORVideo> _video;
    std::shared_ptr<KORAudio> _audio;
    std::shared_ptr<ShowState> _show;
    StartupPhases* _phases = nullptr;

    KORFrameScheduler _scheduler;
    FrameCapture _capture;
    CaptureProgress _progress;
    FrameStats _stats;
    RunAheadScreen _run_ahead_screen;
    bool _capturing = false;
    bool _offline = false;
    bool _fast_forward = false;
    bool _finished = false;
    bool _recording_failed = false;
    long _target_frame = 0;
    int _target_scene = 1;
    std::function<void()> _after_drawn;
    std::function<void()> _frame_ended;
    std::function<void(int)> _scene_changed;

    long _frame = 0;             // frames run since the start, the one running included
    long _run_ahead_from = 0;    // the frame the current run ahead began at
    bool _run_ahead_stopped = false;   // --ahead-limit ended a run ahead that never reached its scene
    int64_t _last_frame_end_ns = 0;
    bool _stall_reported = false;
    int64_t _page_turn_ns = 0;   // when a stuck script last let the page run
    long _counted = 0;           // frames counted against --frames
    long _presented = 0;         // frames drawn and swapped
    double _scene_start_ms = 0;  // the frame clock when the current scene began
};

// Keeps a show's frames on its music: frame n of the show is on screen when the music heard
// reaches n/60 s on the show's frame clock.
//
//   KORFrameScheduler scheduler(clocks);
//   at the end of every frame, drawn or logic-only (see KORFrameMode):
//     bool draw = scheduler.end_frame({drawn, ended_ms, next_ms, clock_running});
//     KORFrameMode::set_drawing(draw);
//
// A frame that would be shown more than one frame late is run logic-only instead, until the
// picture is back in time; a frame to be drawn starts when the music is one frame's measured cost
// away from its time, so it is presented on time; at least one frame is drawn every 250 ms however
// slow the machine. The music heard may stop (no track, the end of a shorter one): the frame clock
// then keeps pace with the monotonic clock from where it was. While the frame clock stands still
// (the music paused or not yet started) frames are held to a fixed rate instead.
//
// The clocks are injected, so the decisions can be tested without a window or a sound device.
#pragma once

#include <cstdint>
#include <functional>

#include "KORFramePacer.h"

class KORFrameScheduler {
public:
    struct Clocks {
        std::function<int64_t()> now_ns;                 // monotonic nanoseconds
        std::function<void(int64_t)> sleep_until_ns;     // until this monotonic nanosecond
        // The music being heard, in ms on the frame clock's scale; false while none is heard.
        std::function<bool(double&)> heard_ms;
    };

    struct FrameEnd {
        bool drawn = true;          // the frame that ended was drawn (and swapped)
        double ended_ms = 0.0;      // its time on the frame clock
        double next_ms = 0.0;       // the next frame's time on the frame clock
        bool clock_running = true;  // false while the frame clock stands still
    };

    static constexpr double FRAME_RATE = 60.0;
    static constexpr double MAX_UNDRAWN_MS = 250.0;
    // A single wait never exceeds this, so a stalled music clock cannot hang the show.
    static constexpr double MAX_WAIT_MS = 250.0;

    explicit KORFrameScheduler(Clocks clocks);

    // The rate frames are held to while the frame clock stands still; 0 for none.
    void set_idle_rate(double fps);
    // Frames ran without the scheduler (a fast-forward): forget the timing of the last one.
    void restart();
    // Decides whether the next frame is drawn; when it is, waits until it should start.
    bool end_frame(const FrameEnd& frame);
    // Asked as a frame meant to be drawn begins to draw, with its time on the frame clock: true
    // when the work before it has already put it more than a frame behind the music (and a frame
    // was drawn recently enough to skip this one).
    bool too_late_to_draw(double frame_ms);

    // Frames that ended drawn and logic-only.
    long get_drawn_frames() const { return _drawn; }
    long get_logic_frames() const { return _logic; }
    // The largest difference between a drawn frame's time and the music heard as it was shown.
    double get_max_offset_ms() const { return _max_offset_ms; }
    // The offset of the frame the last end_frame ended (heard minus frame clock; positive: the
    // picture is behind); false when it was not drawn or no music was heard.
    bool get_last_offset_ms(double& ms) const;
    double get_frame_cost_ms() const { return _cost_ms; }

private:
    bool heard(const FrameEnd& frame, int64_t now, double& ms);

    Clocks _clocks;
    KORFramePacer _pacer;
    long _drawn = 0;
    long _logic = 0;
    double _max_offset_ms = 0.0;
    double _last_offset_ms = 0.0;
    bool _has_offset = false;
    double _cost_ms = 1000.0 / FRAME_RATE;
    int64_t _frame_start_ns = 0;
    int64_t _last_shown_ns = 0;
    bool _started = false;
    // Without music heard the frame clock keeps pace with the monotonic clock from this pair.
    bool _silent = false;
    double _silent_anchor_ms = 0.0;
    int64_t _silent_anchor_ns = 0;
};

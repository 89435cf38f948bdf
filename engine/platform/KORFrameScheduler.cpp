#include "KORFrameScheduler.h"

#include <algorithm>
#include <cmath>

namespace {
const double FRAME_MS = 1000.0 / KORFrameScheduler::FRAME_RATE;
// How quickly the estimate of a drawn frame's cost follows new measurements.
const double COST_WEIGHT = 0.25;

double ms_between(int64_t from_ns, int64_t to_ns)
{
    return static_cast<double>(to_ns - from_ns) * 1e-6;
}

int64_t ns_from_ms(double ms)
{
    return static_cast<int64_t>(std::llround(ms * 1e6));
}
} // namespace

KORFrameScheduler::KORFrameScheduler(Clocks clocks)
    : _clocks(std::move(clocks)), _pacer(_clocks.now_ns, _clocks.sleep_until_ns)
{
    _pacer.set_rate(FRAME_RATE);
}

void KORFrameScheduler::restart()
{
    _started = false;
    _silent = false;
    _pacer.reset();
}

void KORFrameScheduler::set_idle_rate(double fps)
{
    _pacer.set_rate(fps);
}

bool KORFrameScheduler::get_last_offset_ms(double& ms) const
{
    ms = _last_offset_ms;
    return _has_offset;
}

bool KORFrameScheduler::heard(const FrameEnd& frame, int64_t now, double& ms)
{
    if (_clocks.heard_ms(ms)) {
        _silent = false;
        return true;
    }
    if (!frame.clock_running) {
        _silent = false;
        return false;
    }
    // No music is heard, yet the show's clock runs: keep it on the monotonic clock from here.
    if (!_silent) {
        _silent = true;
        _silent_anchor_ms = frame.next_ms;
        _silent_anchor_ns = now;
    }
    ms = _silent_anchor_ms + ms_between(_silent_anchor_ns, now);
    return true;
}

bool KORFrameScheduler::too_late_to_draw(double frame_ms)
{
    double music_ms = 0.0;
    if (!_started || _silent || !_clocks.heard_ms(music_ms))
        return false;
    const int64_t now = _clocks.now_ns();
    return music_ms - frame_ms > FRAME_MS && ms_between(_last_shown_ns, now) < MAX_UNDRAWN_MS;
}

bool KORFrameScheduler::end_frame(const FrameEnd& frame)
{
    const int64_t now = _clocks.now_ns();
    _has_offset = false;
    if (frame.drawn)
        ++_drawn;
    else
        ++_logic;
    if (frame.drawn) {
        if (_started)
            _cost_ms += COST_WEIGHT * (std::clamp(ms_between(_frame_start_ns, now), 0.0, 1000.0) - _cost_ms);
        _last_shown_ns = now;
    }
    _started = true;

    double music_ms = 0.0;
    bool draw = true;
    if (!heard(frame, now, music_ms)) {
        // Nothing to keep time with: hold the frames to a steady rate.
        _pacer.pace();
    } else {
        _pacer.reset();
        if (frame.drawn) {
            _last_offset_ms = music_ms - frame.ended_ms;
            _has_offset = true;
            _max_offset_ms = std::max(_max_offset_ms, std::fabs(_last_offset_ms));
        }
        // How far the next frame is ahead of the music; a frame begun now is shown `_cost_ms` later.
        const double lead = frame.next_ms - music_ms;
        const bool would_be_late = lead + FRAME_MS < _cost_ms;
        const bool starved = ms_between(_last_shown_ns, now) >= MAX_UNDRAWN_MS;
        draw = !would_be_late || starved;
        if (draw && lead > _cost_ms)
            _clocks.sleep_until_ns(now + ns_from_ms(std::min(lead - _cost_ms, MAX_WAIT_MS)));
    }
    _frame_start_ns = _clocks.now_ns();
    return draw;
}

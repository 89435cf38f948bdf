#include "KORDeviceClock.h"

#include <algorithm>

KORDeviceClock::KORDeviceClock(report_fn report, int latency_frames, clock_fn now_ns)
    : _report(std::move(report)), _latency_frames(latency_frames), _now_ns(std::move(now_ns))
{
}

void KORDeviceClock::restart(double frame, int rate)
{
    _start_frame = frame;
    _rate = rate;
}

double KORDeviceClock::playing_frame() const
{
    const Report report = _report();
    // Until the device has taken a block of this playback, nothing of it is heard yet.
    if (!report.valid)
        return _start_frame;
    const double heard_at_callback = static_cast<double>(report.first_frame - _latency_frames);
    const double estimate = heard_at_callback + static_cast<double>(_now_ns() - report.time_ns) * 1e-9 * _rate;
    // Never ahead of what the device has been given: past that the device is starved.
    const double cap = report.at_end ? static_cast<double>(report.first_frame)
                                     : static_cast<double>(report.first_frame + report.frames - _latency_frames);
    return std::min(estimate, cap);
}

#include "FrameStats.h"

#include <algorithm>
#include <cstdio>

namespace {

const double FRAME_MS = 1000.0 / 60.0;

// The value at `fraction` of the sorted samples (nearest rank).
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(fraction * (values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

std::string row(const char* label, size_t frames, double median, double p99, int late, double offset)
{
    char line[128];
    std::snprintf(line, sizeof line, "stats: %5s %7zu %9.2f %9.2f %6d %+10.1f\n", label, frames, median, p99, late,
                  offset);
    return line;
}

} // namespace

void FrameStats::frame(int scene, unsigned music_ms)
{
    const Clock::time_point now = Clock::now();
    Scene& s = _scenes[scene];
    if (_frames == 0) {
        _start = now;
        _start_music_ms = music_ms;
    } else {
        s.frame_ms.push_back(std::chrono::duration<double, std::milli>(now - _previous).count());
    }
    const double since_start = std::chrono::duration<double, std::milli>(now - _start).count();
    if (since_start > (_frames + 1) * FRAME_MS)
        ++s.late;
    s.offset_ms.push_back(static_cast<double>(music_ms) - (_start_music_ms + _frames * FRAME_MS));
    _previous = now;
    ++_frames;
}

std::string FrameStats::table() const
{
    std::string out = "stats: scene  frames  median ms    p99 ms   late  music ms\n";
    std::vector<double> all_times, all_offsets;
    int all_late = 0;
    size_t all_frames = 0;
    for (const auto& [scene, s] : _scenes) {
        const size_t frames = s.offset_ms.size();
        out += row(std::to_string(scene).c_str(), frames, percentile(s.frame_ms, 0.5), percentile(s.frame_ms, 0.99),
                   s.late, percentile(s.offset_ms, 0.5));
        all_times.insert(all_times.end(), s.frame_ms.begin(), s.frame_ms.end());
        all_offsets.insert(all_offsets.end(), s.offset_ms.begin(), s.offset_ms.end());
        all_late += s.late;
        all_frames += frames;
    }
    out += row("all", all_frames, percentile(all_times, 0.5), percentile(all_times, 0.99), all_late,
               percentile(all_offsets, 0.5));
    return out;
}

/*
 * Collects what each frame reports and turns it into text tables of a run's timing and GL calls.
 * frame stamps the clock and hands over to frame_at, which files the numbers under the frame's
 * scene and keeps run-wide totals; logic-only frames are counted but leave the timing untouched.
 * table and gl_table only read these and take their medians through percentile, which sorts its
 * own copy. Missing values travel as NaN and print as a dash.
 */
#include "FrameStats.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "KORGLCount.h"

namespace {

const double FRAME_MS = 1000.0 / 60.0;
// Where a viewer starts to notice the picture and the sound apart.
const double IN_STEP_MS = 50.0;

std::string number_cell(double value, const char* format)
{
    if (std::isnan(value))
        return "-";
    char cell[32];
    std::snprintf(cell, sizeof cell, format, value);
    return cell;
}

std::string row(const std::string& label, long frames, long drawn, double median, double p99, int late, double offset,
                double start, double first)
{
    char line[160];
    std::snprintf(line, sizeof line, "stats: %5s %7ld %6ld %9.2f %9.2f %6d %9s %9s %9s\n", label.c_str(), frames, drawn,
                  median, p99, late, number_cell(offset, "%+.1f").c_str(), number_cell(start, "%+.1f").c_str(),
                  number_cell(first, "%.2f").c_str());
    return line;
}

double median_or_nan(const std::vector<double>& values)
{
    // percentile gives 0 for no samples, which would read as a picture exactly on the music; NaN
    // prints as a dash instead.
    return values.empty() ? NAN : FrameStats::percentile(values, 0.5);
}

} // namespace

double FrameStats::percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // Adding 0.5 before the cast rounds to the nearest index. Four samples at 0.5 give 1.5 + 0.5 =
    // 2, the upper of the two middle values; 100 samples at 0.99 give 98.51, so index 98, the
    // second largest.
    const size_t rank = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

void FrameStats::frame(int scene, bool drawn, double offset_ms, double scene_start_ms)
{
    frame_at(Clock::now(), scene, drawn, offset_ms, scene_start_ms);
}

void FrameStats::frame_at(Clock::time_point now, int scene, bool drawn, double offset_ms, double scene_start_ms)
{
    Scene& s = _scenes[scene];
    ++s.frames;
    if (!drawn) {
        ++_logic;
        return;
    }
    if (_drawn == 0) {
        _start = now;
    } else {
        // _previous moves only on drawn frames, so this time includes the logic-only frames in
        // between. The run's first drawn frame has nothing before it and adds no time.
        s.frame_ms.push_back(std::chrono::duration<double, std::milli>(now - _previous).count());
        if (s.drawn == 0)
            s.first_ms = s.frame_ms.back();
    }
    if (!std::isnan(offset_ms)) {
        s.offset_ms.push_back(offset_ms);
        if (offset_ms > FRAME_MS)
            ++s.late;
        if (std::isnan(_max_offset_ms) || std::fabs(offset_ms) > _max_offset_ms)
            _max_offset_ms = std::fabs(offset_ms);
        if (std::fabs(offset_ms) > IN_STEP_MS)
            ++_out_of_step;
    } else if (std::chrono::duration<double, std::milli>(now - _start).count() > (_drawn + 1) * FRAME_MS) {
        // _drawn does not count this frame yet. With 4 drawn before it, this one is due 66.7 ms
        // after the first and late past 83.3 ms.
        ++s.late;
    }
    // Set once per scene, by its first drawn frame with a known offset: 12 ms behind the music and
    // 5 ms into the scene gives 17 ms.
    if (std::isnan(s.start_ms) && !std::isnan(offset_ms) && !std::isnan(scene_start_ms))
        s.start_ms = offset_ms + scene_start_ms;
    _previous = now;
    ++_drawn;
    ++s.drawn;
}

std::string FrameStats::table() const
{
    std::string out = "stats: scene  frames  drawn median ms    p99 ms   late  music ms  start ms  first ms\n";
    std::vector<double> all_times, all_offsets;
    int all_late = 0;
    long all_frames = 0;
    for (const auto& [scene, s] : _scenes) {
        out += row(std::to_string(scene), s.frames, s.drawn,
                   percentile(s.frame_ms, 0.5), percentile(s.frame_ms, 0.99), s.late, median_or_nan(s.offset_ms),
                   s.start_ms, s.first_ms);
        all_times.insert(all_times.end(), s.frame_ms.begin(), s.frame_ms.end());
        all_offsets.insert(all_offsets.end(), s.offset_ms.begin(), s.offset_ms.end());
        all_late += s.late;
        all_frames += s.frames;
    }
    out += row("all", all_frames, _drawn, percentile(all_times, 0.5),
               percentile(all_times, 0.99), all_late, median_or_nan(all_offsets), NAN, NAN);
    out += "stats: frames drawn " + std::to_string(_drawn) + ", logic-only " + std::to_string(_logic) +
           ", largest picture-music difference " + number_cell(_max_offset_ms, "%.1f") + " ms, " +
           std::to_string(_out_of_step) + " more than 50 ms\n";
    return out;
}

void FrameStats::gl_calls(int scene, const std::array<uint64_t, 8>& counts)
{
    static_assert(KORGLCount::KINDS == 8, "a column for each kind of call");
    Scene& s = _scenes[scene];
    // One entry per recorded frame, so the length of this list is also the divisor for the means
    // in gl_table.
    s.gl_calls.push_back(static_cast<double>(std::accumulate(counts.begin(), counts.end(), uint64_t {0})));
    for (size_t k = 0; k < counts.size(); ++k)
        s.gl_kinds[k] += static_cast<double>(counts[k]);
}

std::string FrameStats::gl_table() const
{
    std::string out = "stats: GL calls a drawn frame: scene    median";
    for (const char* kind : KORGLCount::NAMES) {
        char cell[16];
        std::snprintf(cell, sizeof cell, " %9s", kind);
        out += cell;
    }
    out += "\n";
    bool any = false;
    for (const auto& [scene, s] : _scenes) {
        if (s.gl_calls.empty())
            continue;
        any = true;
        char line[64];
        std::snprintf(line, sizeof line, "stats: GL calls a drawn frame: %5d %9.0f", scene, percentile(s.gl_calls, 0.5));
        out += line;
        for (double sum : s.gl_kinds) {
            std::snprintf(line, sizeof line, " %9.1f", sum / static_cast<double>(s.gl_calls.size()));
            out += line;
        }
        out += "\n";
    }
    return any ? out : "";
}

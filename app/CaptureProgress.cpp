/*
 * Builds and throttles the status text: update() decides whether to print, line() formats, and
 * done() adds the newline only after something was shown.
 */
#include "CaptureProgress.h"

#include <cstdio>

#include <unistd.h>

std::string CaptureProgress::line(int frame, int scene, unsigned music_ms, unsigned length_ms, double seconds)
{
    char text[128];
    // Zero length or zero time gives 0 instead of a division by zero; 45000 of 180000 ms prints
    // 25%, and 600 frames in 8 s print 75.0 frames/s.
    std::snprintf(text, sizeof text, "capture: frame %d, scene %d, %3.0f%%, %.1f frames/s ", frame, scene,
                  length_ms ? 100.0 * music_ms / length_ms : 0.0, seconds > 0 ? frame / seconds : 0.0);
    return text;
}

void CaptureProgress::update(int frame, int scene, unsigned music_ms, unsigned length_ms)
{
    if (!_checked) {
        _terminal = isatty(2) != 0;
        _checked = true;
    }
    if (!_terminal)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The rate counts from frame 0, so a recording has to start there.
    if (frame == 0)
        _start = now;
    if (now - _last < std::chrono::milliseconds(250))
        return;
    _last = now;
    const double seconds = std::chrono::duration<double>(now - _start).count();
    std::fprintf(stderr, "\r%s", line(frame, scene, music_ms, length_ms, seconds).c_str());
    _shown = true;
}

void CaptureProgress::done()
{
    if (_shown)
        std::fputc('\n', stderr);
    _shown = false;
}

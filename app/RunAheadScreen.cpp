/*
 * Throttles progress lines by a steady clock. The first update only starts the timing, later ones
 * print and draw when due, and done() resets the state for the next run ahead.
 */
#include "RunAheadScreen.h"

#include <cstdio>

#include <unistd.h>

#include "PanelFont.h"

namespace {

using Clock = std::chrono::steady_clock;
const auto QUIET = std::chrono::milliseconds(500);
const auto EVERY = std::chrono::milliseconds(250);

} // namespace

RunAheadScreen::RunAheadScreen(std::shared_ptr<KORVideo> video, std::string asset_dir)
    : _video(std::move(video)), _asset_dir(std::move(asset_dir)), _terminal(isatty(2) != 0)
{
}

void RunAheadScreen::update(const std::string& line)
{
    const Clock::time_point now = Clock::now();
    if (!_running) {
        _running = true;
        _began = now;
        return;
    }
    // With an update every 100 ms, the first line appears at 500 ms and the next at 800 ms, since
    // at 700 only 200 have passed. _last counts only after a line was shown; before that it may be
    // left from an earlier run.
    if (now - _began < QUIET || (_shown && now - _last < EVERY))
        return;
    _last = now;
    _shown = true;
    // A log or a pipe gets no carriage returns: the terminal only.
    if (_terminal)
        std::fprintf(stderr, "\r%s ", line.c_str());
    draw(line);
}

void RunAheadScreen::done()
{
    if (_shown && _terminal)
        std::fputc('\n', stderr);
    _running = false;
    _shown = false;
}

void RunAheadScreen::draw(const std::string& line)
{
    const int width = static_cast<int>(_video->get_window_width());
    const int height = static_cast<int>(_video->get_window_height());
    if (!_font_tried) {
        // Set before the attempt, so a font that fails to open is not tried again on every draw.
        _font_tried = true;
        open_panel_font(_panel, _asset_dir, height);
    }
    if (!_panel.is_ready())
        return;
    _panel.begin(width, height);
    _panel.fill(0, 0, static_cast<float>(width), static_cast<float>(height), {0.0f, 0.0f, 0.0f, 1.0f});
    _panel.text(_panel.line_height(), (static_cast<float>(height) - _panel.line_height()) * 0.5f, line,
                {0.85f, 0.85f, 0.85f, 1.0f});
    _panel.end();
    _video->swap_window();
}

/*
 * Steers a show that can be paused, moved, looped and run again while its files are edited. Keys,
 * saves, shader failures and loop ends only leave marks; frame_ended acts on them at a frame's
 * end, and should_stop_script does so for a script that ends no frame. Stopping means throwing
 * StopScript or returning true, after which after_run decides between quitting and running again,
 * waiting on a message screen where needed. run_again must follow a RUN_AGAIN answer before the
 * script starts, since it hands the pending restart to the FrameHost and clears the stop. The
 * picture kept by after_drawn is the background of the pause and message screens.
 */
#include "LiveSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "KORClock.h"
#include "KORFrameMode.h"
#include "KORGLShader.h"
#include "KORLoadedFiles.h"
#include "KORReport.h"
#include "PanelFont.h"

namespace {

const int64_t MS = 1000000;
// A save is seen within this and settles within twice this (FileWatch waits one poll).
const int64_t POLL_NS = 50 * MS;
// A script that ends no frame for this long is stuck (or loading): the window keeps answering.
const int64_t STUCK_NS = 250 * MS;
// How fast the program's own screens are redrawn: they change only with a key or a save.
const int64_t SCREEN_FRAME_NS = 30 * MS;
// The engine's lines an error screen shows (a texture that did not load may explain the error).
const size_t ENGINE_LINES = 6;

// Thrown from the end of a frame to stop the script: the binding turns it into a Lua error.
class StopScript : public std::runtime_error {
public:
    StopScript() : std::runtime_error("the show was stopped to be run again") {}
};

int64_t now_ns()
{
    return KORClock::monotonic_ns();
}

// The message's lines, each cut into pieces of at most `columns` characters; at most `rows`
// of them, the last saying how many more there were.
std::vector<std::string> layout_lines(const std::string& message, size_t columns, size_t rows)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= message.size()) {
        size_t end = message.find('\n', start);
        if (end == std::string::npos)
            end = message.size();
        std::string line = KORTextPanel::printable(message.substr(start, end - start));
        // The body runs at least once, so an empty line in the message stays as an empty row.
        do {
            // Cut at a space where there is one in the line's second half, else mid-word.
            size_t cut = std::min(columns, line.size());
            // With 20 columns, a space at index 10 to 20 is taken as the cut and stays at the end
            // of its piece; without one the cut is at 20.
            if (line.size() > columns) {
                const size_t space = line.rfind(' ', columns);
                if (space != std::string::npos && space >= columns / 2)
                    cut = space + 1;
            }
            lines.push_back(line.substr(0, cut));
            // The indent marks a continuation and counts towards the next piece's width, so
            // columns must be well above 2 for the loop to end. wait_on_screen passes at least 20.
            line = line.size() > cut ? "  " + line.substr(cut) : std::string();
        } while (!line.empty());
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    if (rows > 0 && lines.size() > rows) {
        // The note takes a row of its own: 10 lines in 6 rows keep the first 5 and report 5 more.
        const size_t hidden = lines.size() - rows + 1;
        lines.resize(rows - 1);
        lines.push_back("... " + std::to_string(hidden) + " more lines on standard error");
    }
    return lines;
}

// The session the page's calls reach; null until start and again once that session is destroyed.
LiveSession* g_current = nullptr;

} // namespace

LiveSession* LiveSession::current()
{
    return g_current;
}

LiveSession::LiveSession(const CommandLineOptions& options, std::shared_ptr<KORVideo> video,
                         std::shared_ptr<KORAudio> audio, std::shared_ptr<ShowState> show, FrameHost& frames)
    : _options(options), _loop(options.loop), _video(std::move(video)), _audio(std::move(audio)),
      _show(std::move(show)), _frames(frames)
{
}

LiveSession::~LiveSession()
{
    // The hooks and listeners below capture this, so they must be gone before the object is. Those
    // that start sets only when watching are undone only then.
    if (g_current == this)
        g_current = nullptr;
    _frames.set_live_hooks(nullptr, nullptr, nullptr);
    _video->set_key_press_listener(nullptr);
    if (_watching) {
        KORGLShader::set_failure_listener(nullptr);
        KORLoadedFiles::set_enabled(false);
        KORReport::set_listener(nullptr);
    }
}

void LiveSession::start()
{
    _watching = _options.watch != 0;
    _frames.set_live_hooks([this] { after_drawn(); }, [this] { frame_ended(); },
                           [this](int scene) { scene_changed(scene); });
    _video->set_key_press_listener([this](int key) { pressed(key); });
    _last_frame_end_ns = now_ns();
    g_current = this;
    if (!_watching)
        return;
    if (!open_panel_font(_panel, _show->get_asset_dir(), static_cast<int>(_video->get_window_height())))
        std::fprintf(stderr, "[watch] no font to draw errors with; they are on standard error only\n");
    // Only the show's files and shaders from here on, not the panel's own.
    KORLoadedFiles::set_enabled(true);
    // The first failure is kept and later ones are dropped until after_run has shown it. A log
    // here is also what makes frame_ended stop the run.
    KORGLShader::set_failure_listener([this](const std::string& log) {
        if (_problem.empty())
            _problem = log;
    });
    KORReport::set_listener([this](const std::string& line) {
        _engine_lines.push_back(line);
        if (_engine_lines.size() > ENGINE_LINES)
            _engine_lines.pop_front();
    });
}

void LiveSession::announce(const std::string& script)
{
    if (!_watching || _announced)
        return;
    _announced = true;
    const std::string what = script.empty() ? "the embedded show's files" : "'" + script + "'";
    std::fprintf(stderr,
                 "[watch] watching %s and the files it loads; keys: Space pause, Left/Right 5 s, F1 status, "
                 "Escape quit\n",
                 what.c_str());
}

void LiveSession::pressed(int key)
{
    // Quitting is a flag of its own, so the loops that wait or check for a stop see it at once.
    // Other keys queue for apply_keys, and without watching they are ignored.
    if (key == KEY_QUIT)
        _quit = true;
    else if (_watching)
        _keys.push_back(key);
}

bool LiveSession::user_quit() const
{
    return _quit || _video->should_close_window();
}

long LiveSession::frame_now() const
{
    // During a run ahead to a frame, the show counts as being there already. Two presses of Right
    // at frame 600 therefore add up: the first aims at 900, the second at 1200.
    if (_frames.is_fast_forwarding() && _frames.get_target_frame() > 0)
        return _frames.get_target_frame();
    return _frames.get_frame();
}

void LiveSession::apply_keys()
{
    std::vector<int> keys;
    keys.swap(_keys);
    for (int key : keys) {
        switch (key) {
        case KEY_PAUSE: _paused = !_paused; break;
        case KEY_OVERLAY: _overlay = !_overlay; break;
        // A show cannot run backwards, so this starts it over and runs ahead to the earlier frame.
        // A press at frame 100 would give -200 and is held at 0.
        case KEY_BACK: request_restart(std::max(0L, frame_now() - std::lround(JUMP_SECONDS * KORAudio::FRAME_RATE)), 0);
            break;
        // Ignored while a stop is pending, and while running ahead to a scene: skip_to would
        // replace that scene with a frame.
        case KEY_AHEAD:
            // Forward needs no new run: the frames between run logic-only from here.
            if (!_stopping && !(_frames.is_fast_forwarding() && _frames.get_target_scene() > 1))
                _frames.skip_to(frame_now() + std::lround(JUMP_SECONDS * KORAudio::FRAME_RATE));
            break;
        default: break;
        }
    }
    // A rehearsal wins over a seek that came in before the same frame's end, and the seek is
    // dropped.
    if (_rehearse_scene > 0) {
        request_restart(0, _rehearse_scene);
        _rehearse_scene = 0;
        _seek_frame = -1;
    }
    // -1 means no seek is waiting. A target ahead is skipped to within this run; one behind needs
    // a new run, and so does any target during a rehearsal or with a stop pending. Seeking to the
    // present frame does nothing.
    if (_seek_frame >= 0) {
        const long target = _seek_frame;
        _seek_frame = -1;
        const bool rehearsing = _frames.is_fast_forwarding() && _frames.get_target_scene() > 1;
        if (target > frame_now() && !_stopping && !rehearsing)
            _frames.skip_to(target);
        else if (target != frame_now() || rehearsing)
            request_restart(target, 0);
    }
}

bool LiveSession::set_loop(const std::string& section, std::string& why)
{
    if (section.empty()) {
        _loop = LoopSection();
        _loop_done = false;
        return true;
    }
    // Parsed into a local first, so a section that cannot be read leaves the present loop and the
    // running show as they were.
    LoopSection loop;
    if (!LoopSection::parse(section, loop, why))
        return false;
    _loop = loop;
    _loop_done = false;
    restart_loop();
    return true;
}

bool LiveSession::files_changed()
{
    if (!_watching)
        return false;
    // A file is watched from the end of the frame that loaded it, not from the next poll: a
    // save made once that frame is on screen must count as a change.
    for (const std::string& path : KORLoadedFiles::take())
        _watch.add(path);
    const int64_t now = now_ns();
    // Newly loaded paths are taken over on every call, but the files themselves are polled at most
    // once in 50 ms, because this is asked from running scripts, frame ends and waiting loops
    // alike.
    if (now - _last_poll_ns < POLL_NS)
        return false;
    _last_poll_ns = now;
    if (!_watch.poll())
        return false;
    for (const std::string& path : _watch.changed())
        std::fprintf(stderr, "[watch] '%s' was saved: running the show again\n", path.c_str());
    // after_drawn measures from here to the first picture of the new run, then sets it back to 0.
    _reload_started_ns = now;
    return true;
}

void LiveSession::request_restart(long frame, int scene)
{
    // Nothing is run from here: the mark stops the script at its next check, and after_run then
    // finds the restart pending. A later request replaces an earlier one.
    _restart = {true, frame, scene};
    _stopping = true;
}

LiveSession::Restart LiveSession::here() const
{
    // While rehearsing, the frame count only says how far the run ahead has come, so the place to
    // return to is the scene itself.
    if (_frames.is_fast_forwarding() && _frames.get_target_scene() > 1)
        return {true, 0, _frames.get_target_scene()};
    return {true, frame_now(), 0};
}

void LiveSession::reload_here()
{
    const Restart target = here();
    request_restart(target.frame, target.scene);
}

void LiveSession::restart_loop()
{
    request_restart(_loop.start_frame(), _loop.start_scene());
}

void LiveSession::after_drawn()
{
    const int width = static_cast<int>(_video->get_window_width());
    const int height = static_cast<int>(_video->get_window_height());
    const int64_t now = now_ns();
    _drawn_ns.push_back(now);
    _drawn_this_run = true;
    // What remains was drawn within the last second, so the length of the queue is the frames/s in
    // the overlay.
    while (!_drawn_ns.empty() && now - _drawn_ns.front() > 1000 * MS)
        _drawn_ns.pop_front();
    if (!_watching)
        return;
    // Kept before the overlay is drawn, so the pause and message screens do not show an old status
    // line underneath their own text.
    _held.capture(width, height);
    if (_reload_started_ns != 0) {
        std::fprintf(stderr, "[watch] back at frame %ld, %.0f ms after the save was seen\n", _frames.get_frame(),
                     static_cast<double>(now - _reload_started_ns) / MS);
        _reload_started_ns = 0;
    }
    if (_overlay && _panel.is_ready())
        draw_overlay(width, height, false);
}

void LiveSession::scene_changed(int scene)
{
    // Scenes passed while running ahead do not end the section. The script is in the middle of a
    // frame here, so the loop is only marked as done and frame_ended starts it over.
    if (_loop.past_end(scene) && !_frames.is_fast_forwarding()) {
        // The frame that begins the next scene is not the section's: it is not shown.
        _loop_done = true;
        KORFrameMode::set_drawing(false);
    }
}

void LiveSession::frame_ended()
{
    _last_frame_end_ns = now_ns();
    if (_quit) {
        // Escape ends a live show even where its script ignores the key.
        _video->set_window_should_close();
        _stopping = true;
        throw StopScript();
    }
    // A closing window does not throw: the script sees the request and ends by itself. The frame
    // limit and a failed recording in FrameHost close the show this way too.
    if (_video->should_close_window())
        return;
    apply_keys();
    if (files_changed())
        reload_here();
    // Stops without a restart pending, which is how after_run comes to show the shader's log
    // instead of running again.
    if (!_problem.empty())
        _stopping = true;
    // The frame count has already moved on when this is called. With an end at frame 1230, frame
    // 1229 is the last one run.
    if (!_stopping && _loop.is_set() && !_frames.is_fast_forwarding() &&
        (_loop_done || (_loop.kind == LoopSection::TIMES && _frames.get_frame() >= _loop.to_frame()))) {
        _loop_done = false;
        restart_loop();
    }
    // A run again while paused draws the frame it came back to first: the change is seen.
    if (_paused && _drawn_this_run && !_stopping && !_frames.is_fast_forwarding())
        hold_paused();
    // Comes after the pause, because a jump or a save made while paused may have asked for the
    // stop.
    if (_stopping && !user_quit())
        throw StopScript();
}

bool LiveSession::should_stop_script()
{
    if (_stopping)
        return true;
    const int64_t now = now_ns();
    // Reached only when no frame has ended for 250 ms, and then at most every 50 ms. Escape or
    // closing the window stops the script from here; other keys stay queued until a frame ends.
    // Once FrameHost reports a stall, the message is redrawn at this same pace.
    if (now - _last_frame_end_ns > STUCK_NS && now - _last_event_poll_ns >= POLL_NS) {
        _last_event_poll_ns = now;
        _video->poll_events();
        if (user_quit())
            _stopping = true;
        else if (_frames.is_stalled())
            show_stall();
    }
    // Lets a save rescue a script caught in an endless loop, which would never reach frame_ended.
    if (files_changed())
        reload_here();
    return _stopping;
}

void LiveSession::show_stall()
{
    if (!_watching || !_panel.is_ready())
        return;
    const int width = static_cast<int>(_video->get_window_width());
    const int height = static_cast<int>(_video->get_window_height());
    char line[96];
    std::snprintf(line, sizeof line, "the script has not finished a frame for %.0f s", FrameHost::STALL_SECONDS);
    show_held(width, height);
    draw_message(width, height, "The show is not drawing", {line}, {},
                 {"Save to run the show again from here. Escape quits."});
    _video->swap_window();
}

void LiveSession::show_held(int width, int height)
{
    // Drawn rather than blitted: a browser's WebGL leaves a blit into its canvas black.
    if (!_panel.is_ready() || !_held.has_frame()) {
        _held.restore(width, height);
        return;
    }
    _panel.begin(width, height);
    _panel.picture(_held.texture(), 0, 0, static_cast<float>(width), static_cast<float>(height));
    _panel.end();
}

void LiveSession::hold_paused()
{
    // This runs inside the script's own frame, so the script stands still until the loop ends: by
    // a resume, a restart, a skip ahead or a quit.
    _audio->hold_device(true);
    const int width = static_cast<int>(_video->get_window_width());
    const int height = static_cast<int>(_video->get_window_height());
    while (_paused && !_stopping && !user_quit() && !_frames.is_fast_forwarding()) {
        const int64_t started = now_ns();
        show_held(width, height);
        if (_panel.is_ready())
            draw_overlay(width, height, true);
        _video->swap_window();
        _video->poll_events();
        apply_keys();
        if (files_changed())
            reload_here();
        KORClock::sleep_until_ns(started + SCREEN_FRAME_NS);
    }
    // The music goes on from the frame clock, which stood still; a jump releases it when it lands.
    if (!_stopping && !_frames.is_fast_forwarding())
        _audio->hold_device(false);
    // Without a fresh schedule the length of the pause would count as lag, and without a new end
    // time should_stop_script would take it for a stuck script.
    _frames.restart_schedule();
    _last_frame_end_ns = now_ns();
}

LiveSession::Next LiveSession::after_run(bool failed, const std::string& error)
{
    // StopScript arrives here as a failed run, so this tells a stop asked for by the session from
    // an error of the script's own.
    const bool stopped_here = _stopping;
    _stopping = false;
    _loop_done = false;
    if (user_quit()) {
        _ended_in_error = failed && !stopped_here;
        return QUIT;
    }
    // Checked before the failure: a restart that is already asked for needs no error screen.
    if (_restart.pending)
        return RUN_AGAIN;
    if (failed || !_problem.empty()) {
        if (!_watching) {
            _ended_in_error = true;
            return QUIT;
        }
        // A script that failed at frame 900 is run ahead to 900 again after the save, and a
        // rehearsal goes back to its scene.
        const Restart target = here();
        const std::string title = _problem.empty() ? "The script failed" : "A shader failed";
        const std::string message = _problem.empty() ? error : _problem;
        // A shader's log is the engine's own line already.
        const std::vector<std::string> notes =
            _problem.empty() ? std::vector<std::string>(_engine_lines.begin(), _engine_lines.end())
                             : std::vector<std::string>();
        // Left in place, it would stop the next run at the end of its first frame.
        _problem.clear();
        if (wait_on_screen(title, message, notes, "Save to run the show again from here. Escape quits.") == QUIT) {
            _ended_in_error = true;
            return QUIT;
        }
        request_restart(target.frame, target.scene);
        return RUN_AGAIN;
    }
    // Reached when the script ended by itself before the section did; the section then starts
    // over.
    if (_loop.is_set()) {
        restart_loop();
        return RUN_AGAIN;
    }
    if (_watching) {
        const int scene = _show->get_scene();
        char message[160];
        std::snprintf(message, sizeof message, "It ended after frame %ld%s.", _frames.get_frame(),
                      scene > 0 ? (", in scene " + std::to_string(scene)).c_str() : "");
        if (wait_on_screen("The show ended", message, {},
                           "Save to run it again from the start of that scene. Escape quits.") == QUIT)
            return QUIT;
        // A show that ended in scene 4 is rehearsed to scene 4. Scene 1 or none means drawing from
        // frame 0.
        request_restart(0, scene > 1 ? scene : 0);
        return RUN_AGAIN;
    }
    return QUIT;
}

void LiveSession::run_again()
{
    // The target must be handed over before it is cleared. _stopping is cleared or the new run
    // would be stopped at its first check, and _drawn_this_run so that a paused show draws a frame
    // before it is held again. The pause and the overlay carry over.
    _frames.restart(_restart.frame, _restart.scene);
    _restart = {};
    _stopping = false;
    _drawn_this_run = false;
    _last_frame_end_ns = now_ns();
    _engine_lines.clear();
}

LiveSession::Next LiveSession::wait_on_screen(const std::string& title, const std::string& message,
                                              const std::vector<std::string>& notes, const std::string& footer)
{
    _audio->hold_device(true);
    // Keys pressed before or during the wait must not act on the next run; Escape still works
    // through its own flag.
    _keys.clear();
    const int width = static_cast<int>(_video->get_window_width());
    const int height = static_cast<int>(_video->get_window_height());
    std::vector<std::string> lines, note_lines, footer_lines;
    if (_panel.is_ready()) {
        const float margin = _panel.line_height();
        const auto columns = static_cast<size_t>(std::max(20.0f, (width - 2 * margin) / _panel.char_width()));
        footer_lines = layout_lines(footer, columns, 2);
        if (!notes.empty()) {
            std::string said;
            for (const std::string& note : notes)
                said += note + "\n";
            note_lines = layout_lines(said, columns, ENGINE_LINES);
            note_lines.insert(note_lines.begin(), "The engine said, during this run:");
        }
        // Counts the rows left between title and footer. A height of 720 with lines of 24 gives
        // 28, less 3 for the title and 1 for the footer: 24. Seven note lines with the gap above
        // them take 8 more and leave 16.
        const float rows = (height - 2 * margin) / _panel.line_height() - 3 - static_cast<float>(footer_lines.size()) -
                           static_cast<float>(note_lines.empty() ? 0 : note_lines.size() + 1);
        lines = layout_lines(message, columns, static_cast<size_t>(std::max(1.0f, rows)));
    }
    while (!user_quit()) {
        const int64_t started = now_ns();
        show_held(width, height);
        if (_panel.is_ready())
            draw_message(width, height, title, lines, note_lines, footer_lines);
        _video->swap_window();
        _video->poll_events();
        _keys.clear();
        if (files_changed())
            return RUN_AGAIN;
        KORClock::sleep_until_ns(started + SCREEN_FRAME_NS);
    }
    return QUIT;
}

void LiveSession::draw_overlay(int width, int height, bool paused)
{
    const int scene = _show->get_scene();
    // _drawn_ns is trimmed only when a frame is drawn, so during a pause its length would stay at
    // the old rate; 0 is shown instead.
    char status[160];
    // The show's own time: frame n is n/60 s, with or without music.
    std::snprintf(status, sizeof status, "frame %ld  %.2f s  scene %d  %zu frames/s%s", _frames.get_frame(),
                  static_cast<double>(_frames.get_frame()) / KORAudio::FRAME_RATE, scene, paused ? size_t {0} : _drawn_ns.size(),
                  paused ? "  PAUSED" : "");
    const std::string keys = "Space pause  Left/Right 5 s  F1 this line  Esc quit";
    const float pad = _panel.line_height() * 0.4f;
    // One spare character and the padding on both sides are included, so the same measure serves
    // for the box and for the test of whether the keys fit.
    const auto width_of = [&](size_t characters) {
        return static_cast<float>(characters + 1) * _panel.char_width() + 2 * pad;
    };
    // A narrow window keeps the status and drops the reminder of the keys.
    const bool with_keys = width_of(keys.size()) <= static_cast<float>(width);
    const float box_width = width_of(std::max(std::string(status).size(), with_keys ? keys.size() : 0));
    _panel.begin(width, height);
    _panel.fill(0, 0, box_width, (with_keys ? 2 : 1) * _panel.line_height() + 2 * pad, {0.0f, 0.0f, 0.0f, 0.65f});
    _panel.text(pad, pad, status, {1.0f, 1.0f, 1.0f, 1.0f});
    if (with_keys)
        _panel.text(pad, pad + _panel.line_height(), keys, {0.7f, 0.7f, 0.7f, 1.0f});
    _panel.end();
}

void LiveSession::draw_message(int width, int height, const std::string& title, const std::vector<std::string>& lines,
                               const std::vector<std::string>& notes, const std::vector<std::string>& footer)
{
    const float line = _panel.line_height();
    const float margin = line;
    _panel.begin(width, height);
    // Darkens the held picture that the caller has drawn first; the bar and the texts go on top in
    // this order.
    _panel.fill(0, 0, static_cast<float>(width), static_cast<float>(height), {0.0f, 0.0f, 0.0f, 0.7f});
    _panel.fill(0, 0, static_cast<float>(width), margin * 0.5f + 1.5f * line, {0.55f, 0.08f, 0.06f, 0.9f});
    _panel.text(margin, margin * 0.5f, title, {1.0f, 1.0f, 1.0f, 1.0f});
    // The body starts three lines down, which is the 3 that wait_on_screen subtracts from its
    // rows. Change both together, or a long message runs into the footer.
    float y = margin * 0.5f + 2.5f * line;
    for (const std::string& text : lines) {
        _panel.text(margin, y, text, {1.0f, 0.92f, 0.85f, 1.0f});
        y += line;
    }
    // The engine's own words in amber, apart from the script's error.
    y += notes.empty() ? 0.0f : line;
    for (const std::string& text : notes) {
        _panel.text(margin, y, text, {0.95f, 0.75f, 0.3f, 1.0f});
        y += line;
    }
    // Placed from the bottom edge up, whatever the length of the text above: height 720, lines of
    // 24 and one footer line give 720 - 12 - 24 = 684.
    y = static_cast<float>(height) - margin * 0.5f - line * static_cast<float>(footer.size());
    for (const std::string& text : footer) {
        _panel.text(margin, y, text, {0.75f, 0.75f, 0.75f, 1.0f});
        y += line;
    }
    _panel.end();
}

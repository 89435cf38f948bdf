// Program entry: parse the command line, open the window, wire input, start audio, find the
// assets, and hand everything to the script host, whose script's `main` runs the show.
#include <chrono>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include <GLFW/glfw3.h>

#include "CommandLineOptions.h"
#include "FrameCapture.h"
#include "FrameStats.h"
#include "HugePageMalloc.h"
#include "InputHandler.h"
#include "KORAudio.h"
#include "KORGlobals.h"
#include "KORVideo.h"
#include "ResourcePath.h"
#include "ScriptLoader.h"
#include "Version.h"

namespace {

// The window callbacks are plain functions; these let them reach the input handler.
std::shared_ptr<KORVideo> _video;
std::shared_ptr<KORAudio> _audio;
std::shared_ptr<InputHandler> _input;

const int EXIT_STARTUP_FAILURE = 255;
const int EXIT_BAD_COMMAND_LINE = 1;
// A script that fails to load, fails at its top level or in main: not a normal end.
const int EXIT_SCRIPT_FAILURE = 3;
// A recording that could not be written completely.
const int EXIT_CAPTURE_FAILURE = 4;

void key_callback(GLFWwindow*, int key, int /*scancode*/, int action, int mods)
{
    _input->set_key(key, action != GLFW_RELEASE ? 1 : 0);
    _input->set_modifiers(mods);
}

void mouse_pos_callback(GLFWwindow*, double x, double y)
{
    _input->set_cursor_pos(x, y);
}

void mouse_button_callback(GLFWwindow*, int button, int action, int /*mods*/)
{
    _input->set_mouse_button(button, action == GLFW_PRESS ? 1 : 0);
}

void report_missing_resources()
{
    std::string looked_in;
    std::string dir = executable_dir();
    for (const std::string& candidate : resource_candidates(dir.empty() ? "." : dir))
        looked_in += (looked_in.empty() ? "" : ", ") + candidate;
    std::fprintf(stderr, "Failed getting resources URL! Looked in: %s\n", looked_in.c_str());
}

// The show counts frames of 1/60 s; so does an offline clock.
const double SHOW_FRAME_SECONDS = 1.0 / 60.0;

FrameCapture _capture;
FrameStats _stats;

// Start-up phases on the C++ side for --stats: the script reports its own.
const auto _main_start = std::chrono::steady_clock::now();
auto _phase_start = _main_start;

void print_phase(const char* name, std::chrono::steady_clock::time_point since)
{
    std::printf("startup: %-24s %8.1f ms\n", name,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count());
}

void startup_phase(const CommandLineOptions& options, const char* name)
{
    if (options.stats)
        print_phase(name, _phase_start);
    _phase_start = std::chrono::steady_clock::now();
}

// A progress line for recordings, rewritten in place a few times a second; only on a terminal.
class CaptureProgress {
public:
    void update(int frame, int scene, unsigned music_ms, unsigned length_ms)
    {
        if (!_terminal)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (frame == 0)
            _start = now;
        if (now - _last < std::chrono::milliseconds(250))
            return;
        _last = now;
        const double seconds = std::chrono::duration<double>(now - _start).count();
        std::fprintf(stderr, "\rcapture: frame %d, scene %d, %3.0f%%, %.1f frames/s ", frame, scene,
                     length_ms ? 100.0 * music_ms / length_ms : 0.0, seconds > 0 ? frame / seconds : 0.0);
        _shown = true;
    }
    void done()
    {
        if (_shown)
            std::fputc('\n', stderr);
    }

private:
    bool _terminal = isatty(2) != 0;
    bool _shown = false;
    std::chrono::steady_clock::time_point _start, _last;
};

CaptureProgress _progress;

// What happens between a finished frame and its swap: statistics, capture, the offline music
// clock moving on by one frame, and the frame limit (the script sees the window's close request
// on its next frame, which is the last one).
void hook_frame_end(const std::shared_ptr<CommandLineOptions>& options)
{
    const bool capturing = !options->capture_path.empty();
    const bool offline = options->offline_clock != 0;
    const bool stats = options->stats != 0;
    const int limit = options->frame_limit;
    if (limit == 1)
        _video->set_window_should_close();
    if (!capturing && !offline && !stats && limit == 0)
        return;
    _video->set_before_swap([options, capturing, offline, stats, limit, presented = 0]() mutable {
        const unsigned music_ms = _audio->get_position();
        if (stats) {
            if (presented == 0) {
                startup_phase(*options, "script set-up, first frame");
                print_phase("total to the first frame", _main_start);
            }
            _stats.frame(options->current_scene, music_ms);
        }
        if (capturing) {
            // The show loads its music in main, after the capture was set up.
            if (presented == 0)
                _capture.set_music(_audio->get_file_path());
            if (!_capture.write_frame(music_ms))
                _video->set_window_should_close();
            _progress.update(presented, options->current_scene, music_ms, _audio->get_length());
        }
        if (offline)
            _audio->advance_offline_clock(SHOW_FRAME_SECONDS);
        ++presented;
        if (limit > 0 && presented >= limit - 1)
            _video->set_window_should_close();
    });
}

int run(const std::shared_ptr<CommandLineOptions>& options, ScriptLoader& host)
{
    _input = std::make_shared<InputHandler>();
    host.set_input(_input);

    _video = std::make_shared<KORVideo>();
    _video->set_window_size(options->screen_width, options->screen_height);
    _video->set_fullscreen(options->fullscreen != 0);
    _video->set_msaa_samples(options->msaa_samples);
    _video->set_vsync(options->vsync != 0);
    _video->set_window_title(WINDOW_TITLE);
    _video->set_monitor_index(options->monitor_index);
    const bool capturing = !options->capture_path.empty();
    if (capturing) {
        // A recording is made off screen at the size asked for, as fast as the machine renders.
        if (!FrameCapture::check_target(options->capture_path))
            return EXIT_BAD_COMMAND_LINE;
        _video->set_fullscreen(false);
        _video->set_visible(false);
    }
    if (options->offline_clock)
        _video->set_target_frame_rate(0);
    else if (options->target_frame_rate >= 0)
        _video->set_target_frame_rate(options->target_frame_rate);
    if (!_video->init())
        return EXIT_STARTUP_FAILURE;
    startup_phase(*options, "window and context");
    if (capturing)
        _capture.open(options->capture_path, static_cast<int>(_video->get_window_width()),
                      static_cast<int>(_video->get_window_height()));

    GLFWwindow* window = _video->get_window();
    glfwSetKeyCallback(window, &key_callback);
    glfwSetCursorPosCallback(window, &mouse_pos_callback);
    glfwSetMouseButtonCallback(window, &mouse_button_callback);
    host.set_video(_video);

    _audio = std::make_shared<KORAudio>();
    if (options->offline_clock)
        _audio->use_offline_clock();
    if (!_audio->init())
        return EXIT_STARTUP_FAILURE;
    startup_phase(*options, "audio device");
    host.set_audio(_audio);
    hook_frame_end(options);

    std::string resources = get_resources_path();
    if (resources.empty()) {
        report_missing_resources();
        return EXIT_STARTUP_FAILURE;
    }
    options->asset_dir = resources;

    host.set_options(options);
    if (VELLUMO_SCRIPT_STR[0] != '\0')
        host.set_script_string(VELLUMO_SCRIPT_STR);
    int loaded = host.init();
    startup_phase(*options, "script host and binding");
    int ran = host.run_main();
    bool recorded = true;
    if (capturing) {
        _progress.done();
        recorded = _capture.finish();
    }
    if (options->stats)
        std::fputs(_stats.table().c_str(), stdout);
    if (loaded != 0 || ran != 0)
        return EXIT_SCRIPT_FAILURE;
    return recorded ? 0 : EXIT_CAPTURE_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    // Whole lines reach a pipe or file at once, so nothing printed is lost to a crash or a kill.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    reexec_with_huge_page_malloc(argv);
    KORGlobals::programName = argv[0];
    std::shared_ptr<CommandLineOptions> options = parseCmdLine(argc, argv);
    auto host = std::make_unique<ScriptLoader>();
    int status = run(options, *host);
    host.reset();
    options.reset();
    return status;
}

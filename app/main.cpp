// Program entry: parse the command line, open the window, start audio, find the assets, set up
// the work around every frame, and hand everything to the script host, whose script's `main`
// runs the show.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "CommandLineOptions.h"
#include "FrameCapture.h"
#include "FrameHost.h"
#include "HugePageMalloc.h"
#include "InputHandler.h"
#include "KORAudio.h"
#include "KORGlobals.h"
#include "KORVideo.h"
#include "LiveSession.h"
#include "Platform.h"
#include "ResourcePath.h"
#include "ScriptLoader.h"
#include "ShowState.h"
#include "StartupPhases.h"
#include "Version.h"

namespace {

const int EXIT_STARTUP_FAILURE = 255;
const int EXIT_BAD_COMMAND_LINE = 1;
// A script that fails to load, fails at its top level or in main: not a normal end.
const int EXIT_SCRIPT_FAILURE = 3;

// The option on the command line that cannot work where the program runs, as the user wrote it
// ("--capture"), or null.
const char* unavailable_option(const CommandLineOptions& options)
{
    if (!Platform::is_sandboxed())
        return nullptr;
    if (!options.capture_path.empty())
        return "--capture";
    if (!options.export_path.empty())
        return "--export-show";
    return nullptr;
}

void report_missing_resources()
{
    std::string looked_in;
    std::string dir = executable_dir();
    for (const std::string& candidate : resource_candidates(dir.empty() ? "." : dir))
        looked_in += (looked_in.empty() ? "" : ", ") + candidate;
    std::fprintf(stderr, "Failed getting resources URL! Looked in: %s\n", looked_in.c_str());
}

// Writes the embedded show's script to `path` for an author to start from; never over a file
// that exists. 0, or 1 after a line saying why not.
int export_show(const std::string& path)
{
    const char* text = VELLUMO_SCRIPT_STR;
    const size_t size = std::strlen(text);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "%s: cannot write the show to '%s': %s\n", KORGlobals::programName.c_str(), path.c_str(),
                     errno == EEXIST ? "the file exists (nothing was changed)" : std::strerror(errno));
        return EXIT_BAD_COMMAND_LINE;
    }
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, text + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    if (written < size || !closed) {
        std::fprintf(stderr, "%s: writing the show to '%s' failed: %s\n", KORGlobals::programName.c_str(), path.c_str(),
                     std::strerror(errno));
        unlink(path.c_str());
        return EXIT_BAD_COMMAND_LINE;
    }
    size_t lines = 0;
    for (const char* c = text; *c; ++c)
        lines += *c == '\n';
    std::printf("Wrote the show's script to '%s' (%zu lines). Run it with: %s -s %s --watch\n", path.c_str(), lines,
                KORGlobals::programName.c_str(), path.c_str());
    return 0;
}

std::shared_ptr<KORVideo> make_video(const CommandLineOptions& options, const std::shared_ptr<InputHandler>& input)
{
    auto video = std::make_shared<KORVideo>();
    video->set_window_size(options.screen_width, options.screen_height);
    video->set_fullscreen(options.fullscreen != 0);
    video->set_msaa_samples(options.msaa_samples);
    video->set_vsync(options.vsync != 0);
    // The host paces the frames, at the rate the video line reports: none for an offline clock.
    if (options.offline_clock)
        video->set_target_frame_rate(0);
    else if (options.target_frame_rate >= 0)
        video->set_target_frame_rate(options.target_frame_rate);
    video->set_window_title(WINDOW_TITLE);
    video->set_monitor_index(options.monitor_index);
    video->set_input(input);
    if (!options.capture_path.empty()) {
        // A recording is made off screen at the size asked for, as fast as the machine renders.
        video->set_fullscreen(false);
        video->set_visible(false);
    }
    return video;
}

// A script named on the command line that is not there fails before a window opens for it, with
// the host's own words. With --watch it may still appear: the window waits for it there.
bool script_is_there(const CommandLineOptions& options)
{
    if (!options.script_from_command_line || LiveSession::wanted(options))
        return true;
    const std::string resources = get_resources_path();
    if (resources.empty() || !ScriptLoader::script_path(resources, options.main_script_name, true).empty())
        return true;   // without the assets, their own report comes first
    std::fprintf(stderr, "[host] %s\n", ScriptLoader::missing_script(resources, options.main_script_name).c_str());
    return false;
}

int run(const std::shared_ptr<CommandLineOptions>& options, ScriptLoader& host, StartupPhases& phases)
{
    if (!options->capture_path.empty() && !FrameCapture::check_target(options->capture_path))
        return EXIT_BAD_COMMAND_LINE;
    if (!script_is_there(*options))
        return EXIT_SCRIPT_FAILURE;

    auto input = std::make_shared<InputHandler>();
    host.set_input(input);
    std::shared_ptr<KORVideo> video = make_video(*options, input);
    if (!video->init())
        return EXIT_STARTUP_FAILURE;
    phases.end("window and context");
    host.set_video(video);

    auto audio = std::make_shared<KORAudio>();
    if (options->offline_clock)
        audio->use_offline_clock();
    if (!audio->init())
        return EXIT_STARTUP_FAILURE;
    phases.end("audio device");
    host.set_audio(audio);

    std::string resources = get_resources_path();
    if (resources.empty()) {
        report_missing_resources();
        return EXIT_STARTUP_FAILURE;
    }
    auto show = std::make_shared<ShowState>(resources);
    host.set_show(show);
    host.set_options(options);

    FrameHost frames(*options, video, audio, show);
    if (!frames.start(phases))
        return FrameHost::EXIT_CAPTURE_FAILURE;

    host.set_watchdog([&frames] { return frames.check_stall(); });
    if (VELLUMO_SCRIPT_STR[0] != '\0')
        host.set_script_string(VELLUMO_SCRIPT_STR);
    std::unique_ptr<LiveSession> live;
    if (LiveSession::wanted(*options)) {
        live = std::make_unique<LiveSession>(*options, video, audio, show, frames);
        live->start();
        LiveSession* session = live.get();
        host.set_interrupt([session] { return session->should_stop_script(); },
                           [session] { return session->is_stopping(); });
    }
    bool failed = false;
    for (bool first = true;; first = false) {
        int loaded = host.init();
        if (first)
            phases.end("script host and binding");
        if (live)
            live->announce(options->script_from_command_line ? options->main_script_name : "");
        // A script that did not load has no main worth calling: its one line has been said.
        int ran = loaded == 0 ? host.run_main() : 0;
        failed = loaded != 0 || ran != 0;
        if (!live || live->after_run(failed, host.last_error()) == LiveSession::QUIT)
            break;
        host.close();
        live->run_again();
    }
    if (live)
        failed = live->ended_in_error();
    int status = frames.finish();
    host.set_interrupt(nullptr, nullptr);
    host.set_watchdog(nullptr);
    live.reset();
    if (failed)
        return EXIT_SCRIPT_FAILURE;
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Whole lines reach a pipe or file at once, so nothing printed is lost to a crash or a kill.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    reexec_with_huge_page_malloc(argv);
    KORGlobals::programName = argv[0];
    std::shared_ptr<CommandLineOptions> options = parseCmdLine(argc, argv);
    if (const char* option = unavailable_option(*options)) {
        std::fprintf(stderr, "%s: option '%s' is not available in a browser\n", KORGlobals::programName.c_str(),
                     option);
        Platform::ended(EXIT_BAD_COMMAND_LINE);
        return EXIT_BAD_COMMAND_LINE;
    }
    if (!options->export_path.empty())
        return export_show(options->export_path);
    StartupPhases phases(options->stats != 0);
    auto host = std::make_unique<ScriptLoader>();
    int status = run(options, *host, phases);
    host.reset();
    options.reset();
    Platform::ended(status);
    return status;
}

/*
 * Turns the argument vector into one options record, or ends the process. getopt_long hands each
 * option to a case in parseCmdLine(), which stores it directly or passes it through bounded() or
 * set_script() first. Checks that depend on several options wait until the scan is over, because
 * options may come in any order. Failures print a diagnostic and leave through
 * exit_pointing_to_help() with status 1. Messages take the program's name from
 * KORGlobals::programName, so that has to be set before parsing.
 */
#include "CommandLineOptions.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>

#include "CaptureTarget.h"
#include "KORGlobals.h"
#include "Version.h"

// Used as a printf format with the program name as its single argument, so a literal percent sign
// in the text would have to be doubled.
const char* const USAGE_TEXT =
    "Usage: %s\n\nCmdline options:\n"
    "-a, --antialias [N]\tMSAA sample count\n"
    "-h, --help\t\tDisplay this help and exit\n"
    "-f, --fullscreen\tToggle fullscreen mode\n"
    "-x, --width\t\tSet window width\n"
    "-y, --height\t\tSet window height\n"
    "-n, --vsync\t\tToggle vsync\n"
    "-m, --monitor [INDEX]\tForce to run on monitor INDEX\n"
    "-v, --version\t\tDisplay version information and exit\n";

// Also a printf format with one %s for the program name.
const char* const EXTENSION_USAGE_TEXT =
    "\nRehearsal and recording:\n"
    "--scene N\t\tRehearse from scene N: the frames before it run undrawn, the music starts there\n"
    "--trace-scenes\t\tPrint a line at every scene change: scene, frame, music position\n"
    "--offline-clock\t\tMove the music position by 1/60 s per frame instead of playing it\n"
    "--frames N\t\tEnd after N frames\n"
    "--ahead-limit N\t\tGive up a rehearsal whose scene has not come after N frames run ahead\n"
    "\t\t\t(default 216000, an hour of the show; 0: never)\n"
    "--frame-rate FPS\tHold frames to FPS where the display does not (0: as fast as possible)\n"
    "--capture DIR/\t\tWrite every frame as a PNG into DIR (implies --offline-clock)\n"
    "--capture FILE\t\tRecord a video with the music, FILE ending in .mp4, .mkv or .webm (needs ffmpeg)\n"
    "--stats\t\t\tPrint frame times, late frames and music sync per scene at the end\n"
    "\nYour own show: %s [OPTION]... [SCRIPT]\n"
    "SCRIPT\t\t\tRun SCRIPT (a .lua file, or a name in the assets' scripts folder) instead\n"
    "\t\t\tof the built-in show\n"
    "-s, --script SCRIPT\tThe same, as an option\n"
    "--watch\t\t\tReload the show when its script, shaders or textures are saved, back at the\n"
    "\t\t\tsame frame; errors are shown in the window. Keys: Space pause, Left/Right 5 s,\n"
    "\t\t\tF1 frame, time, scene and frame rate\n"
    "--loop A:B\t\tPlay from A to B again and again: seconds (12:20.5) or scenes (s3:s5)\n"
    "--export-show FILE\tWrite the built-in show's script to FILE (never over a file) and exit\n";

namespace {

// Long options without a short letter get codes beyond any character.
enum ExtensionOption {
    OPT_SCENE = 256,
    OPT_TRACE_SCENES,
    OPT_OFFLINE_CLOCK,
    OPT_FRAMES,
    OPT_AHEAD_LIMIT,
    OPT_FRAME_RATE,
    OPT_CAPTURE,
    OPT_STATS,
    OPT_WATCH,
    OPT_LOOP,
    // A new code also needs a row in LONG_OPTIONS and a case in parseCmdLine(); without the case
    // the option would end in the default branch and exit.
    OPT_EXPORT_SHOW,
};

// The show decides how many scenes it has; a rehearsal of one it never reaches says so at its end.
const long MAX_SCENE = 1000000;

// A colon marks a letter that takes an argument, so this string and the required_argument rows of
// LONG_OPTIONS have to agree; otherwise a case could read a null optarg.
const char* const SHORT_OPTIONS = "hfnva:m:s:x:y:";

// The largest window side any GL driver of today draws into, and more samples than any grants.
const long MAX_WINDOW_SIZE = 16384;
const long MAX_MSAA_SAMPLES = 32;

// With a null flag field getopt_long returns the last field, so "--width" and "-x" reach the same
// case. The zero row ends the table and must stay last.
const struct option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'v'},
    {"fullscreen", no_argument, nullptr, 'f'},
    {"vsync", no_argument, nullptr, 'n'},
    {"antialias", required_argument, nullptr, 'a'},
    {"monitor", required_argument, nullptr, 'm'},
    {"script", required_argument, nullptr, 's'},
    {"width", required_argument, nullptr, 'x'},
    {"height", required_argument, nullptr, 'y'},
    {"scene", required_argument, nullptr, OPT_SCENE},
    {"trace-scenes", no_argument, nullptr, OPT_TRACE_SCENES},
    {"offline-clock", no_argument, nullptr, OPT_OFFLINE_CLOCK},
    {"frames", required_argument, nullptr, OPT_FRAMES},
    {"ahead-limit", required_argument, nullptr, OPT_AHEAD_LIMIT},
    {"frame-rate", required_argument, nullptr, OPT_FRAME_RATE},
    {"capture", required_argument, nullptr, OPT_CAPTURE},
    {"stats", no_argument, nullptr, OPT_STATS},
    {"watch", no_argument, nullptr, OPT_WATCH},
    {"loop", required_argument, nullptr, OPT_LOOP},
    {"export-show", required_argument, nullptr, OPT_EXPORT_SHOW},
    {nullptr, 0, nullptr, 0},
};

// Any nonzero flag counts as on. Fullscreen starts at 1, so one -f asks for a window and a second
// -f goes back to fullscreen.
int toggled(int flag)
{
    return flag == 0 ? 1 : 0;
}

[[noreturn]] void exit_pointing_to_help();

// A whole decimal number within [low, high], or a diagnostic naming the option and exit 1.
long bounded(const char* option, const char* text, long low, long high)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // An empty text leaves end at its start, and "12x" leaves it at the 'x'; both are refused. A
    // number too large for long comes back as LONG_MAX, which fails the upper bound whenever high
    // is smaller.
    if (end == text || *end != '\0' || value < low || value > high) {
        std::fprintf(stderr, "%s: option '--%s' needs a whole number from %ld to %ld, not '%s'\n",
                     KORGlobals::programName.c_str(), option, low, high, text);
        exit_pointing_to_help();
    }
    return value;
}

[[noreturn]] void exit_pointing_to_help()
{
    std::fprintf(stderr, "try `%s -h' for more information\n", KORGlobals::programName.c_str());
    std::exit(1);
}

// A recording must be possible before the window opens: a name that says what to record, and
// a frame size its encoder takes (the window is made at the size asked for).
void check_capture(const CommandLineOptions& options)
{
    const std::string& target = options.capture_path;
    const char* program = KORGlobals::programName.c_str();
    // The kind goes first because takes_size() accepts names of unknown kind.
    if (CaptureTarget::kind_of(target) == CaptureTarget::UNKNOWN) {
        std::fprintf(stderr, "%s: option '--capture' needs %s, not '%s'\n", program, CaptureTarget::FORMATS,
                     target.c_str());
        exit_pointing_to_help();
    }
    // With 1281x720, "a.mp4" is refused here and "a.webm" passes.
    if (!CaptureTarget::takes_size(target, options.screen_width, options.screen_height)) {
        std::fprintf(stderr, "%s: option '--capture' records '%s' with H.264, which needs an even width and height, "
                             "not %dx%d (or record .webm)\n",
                     program, target.c_str(), options.screen_width, options.screen_height);
        exit_pointing_to_help();
    }
}

// A recording is one pass of the show, and a section played again and again has its own start.
void check_combinations(const CommandLineOptions& options)
{
    const char* program = KORGlobals::programName.c_str();
    // Stays null when nothing clashes; otherwise the first matching pair is the one reported.
    // "--scene 1" equals the default, so it may stand beside "--loop".
    const char* clash = nullptr;
    if (!options.capture_path.empty() && options.watch)
        clash = "'--watch' and '--capture'";
    else if (!options.capture_path.empty() && options.loop.is_set())
        clash = "'--loop' and '--capture'";
    else if (options.start_scene > 1 && options.loop.is_set())
        clash = "'--loop' and '--scene' (the loop starts where its section does)";
    if (clash) {
        std::fprintf(stderr, "%s: options %s cannot be used together\n", program, clash);
        exit_pointing_to_help();
    }
}

void set_script(CommandLineOptions& options, const char* name)
{
    const char* program = KORGlobals::programName.c_str();
    if (name[0] == '\0') {
        std::fprintf(stderr, "%s: option '--script' needs a non-empty script name\n", program);
        exit_pointing_to_help();
    }
    options.main_script_name = name;
    // Lets parseCmdLine() tell a script named by option from the default name, and refuse a bare
    // script on top of it.
    options.script_from_command_line = true;
}

} // namespace

std::shared_ptr<CommandLineOptions> parseCmdLine(int argc, char** argv)
{
    auto options = std::make_shared<CommandLineOptions>();
    const char* program = KORGlobals::programName.c_str();
    // 0 makes glibc start a fresh scan, so the parser also works when called more than once.
    optind = 0;
    int opt;
    // glibc normally moves bare arguments behind the options as it scans, so argv may be
    // reordered, and at -1 optind is the index of the first bare one.
    while ((opt = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr)) != -1) {
        switch (opt) {
        case 'h':
            // Help and version exit as soon as they are met: a bad option before -h still ends
            // with status 1, while one after it is never looked at.
            std::printf(USAGE_TEXT, program);
            std::printf(EXTENSION_USAGE_TEXT, program);
            std::exit(0);
        case 'v':
            std::printf("%s \"%s\"\n%s\n", program, VERSION_STR, AUTHOR_NOTICE);
            std::exit(0);
        case 'f': options->fullscreen = toggled(options->fullscreen); break;
        case 'n': options->vsync = toggled(options->vsync); break;
        // The ranges given to bounded() here and below fit in an int, so the narrowing casts lose
        // nothing.
        case 'a': options->msaa_samples = static_cast<int>(bounded("antialias", optarg, 0, MAX_MSAA_SAMPLES)); break;
        case 'm': options->monitor_index = static_cast<int>(bounded("monitor", optarg, 0, INT_MAX)); break;
        case 'x': options->screen_width = static_cast<int>(bounded("width", optarg, 1, MAX_WINDOW_SIZE)); break;
        case 'y': options->screen_height = static_cast<int>(bounded("height", optarg, 1, MAX_WINDOW_SIZE)); break;
        case 's':
            set_script(*options, optarg);
            break;
        case OPT_SCENE:
            options->start_scene = static_cast<int>(bounded("scene", optarg, 1, MAX_SCENE));
            break;
        case OPT_TRACE_SCENES: options->trace_scenes = 1; break;
        case OPT_OFFLINE_CLOCK: options->offline_clock = 1; break;
        case OPT_STATS: options->stats = 1; break;
        case OPT_FRAMES: options->frame_limit = static_cast<int>(bounded("frames", optarg, 1, 100000000)); break;
        case OPT_AHEAD_LIMIT:
            options->ahead_limit = static_cast<int>(bounded("ahead-limit", optarg, 0, 100000000));
            break;
        // Only whole rates are taken, so "59.94" is refused. The range starts at 0, which keeps
        // the record's negative default distinct from any rate given here.
        case OPT_FRAME_RATE: options->target_frame_rate = static_cast<double>(bounded("frame-rate", optarg, 0, 1000)); break;
        case OPT_CAPTURE:
            // An empty name has to be caught here: check_capture() runs only for a non-empty path,
            // so it would otherwise pass as no recording at all.
            if (optarg[0] == '\0') {
                std::fprintf(stderr, "%s: option '--capture' needs a folder or file name\n", program);
                exit_pointing_to_help();
            }
            options->capture_path = optarg;
            options->offline_clock = 1;
            break;
        case OPT_WATCH: options->watch = 1; break;
        case OPT_LOOP: {
            std::string why;
            // The reason lands in the middle of the message, after the option's name, so parse()
            // has to word it as the rest of that sentence.
            if (!LoopSection::parse(optarg, options->loop, why)) {
                std::fprintf(stderr, "%s: option '--loop' %s, not '%s'\n", program, why.c_str(), optarg);
                exit_pointing_to_help();
            }
            break;
        }
        case OPT_EXPORT_SHOW:
            // export_path starts out empty, so an empty name could not be told from the option
            // being absent.
            if (optarg[0] == '\0') {
                std::fprintf(stderr, "%s: option '--export-show' needs a file name\n", program);
                exit_pointing_to_help();
            }
            options->export_path = optarg;
            break;
        // getopt_long has already printed its own line for an unknown option or a missing
        // argument, so only the hint is added.
        default: exit_pointing_to_help();
        }
    }
    // A show's path may stand alone, the way engines take a game's folder: the same as -s.
    if (optind < argc) {
        // For "prog a.lua b.lua" optind is 1 and argc is 3, so 2 < 3 refuses the pair and names
        // b.lua. A single bare name is refused only when -s has already set a script.
        if (options->script_from_command_line || optind + 1 < argc) {
            std::fprintf(stderr, "%s: one script at a time, not '%s' as well\n", program, argv[argc - 1]);
            exit_pointing_to_help();
        }
        set_script(*options, argv[optind]);
    }
    // Waits for the whole scan because the size may follow the name, as in "--capture a.mp4 -x
    // 1281".
    if (!options->capture_path.empty())
        check_capture(*options);
    check_combinations(*options);
    return options;
}

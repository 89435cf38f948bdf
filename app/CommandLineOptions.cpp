#include "CommandLineOptions.h"

#include <cstdio>
#include <cstdlib>
#include <getopt.h>

#include "KORGlobals.h"
#include "Version.h"

const char* const USAGE_TEXT =
    "Usage: %s\n\nCmdline options:\n"
    "-a, --antialias [TIME]\tMSAA sample count\n"
    "-h, --help\t\tDisplay this help and exit\n"
    "-f, --fullscreen\tToggle fullscreen mode\n"
    "-x, --width\t\tSet window width\n"
    "-y, --height\t\tSet window height\n"
    "-n, --vsync\t\tToggle vsync\n"
    "-m, --monitor [INDEX]\tForce to run on monitor INDEX\n"
    "-v, --version\t\tDisplay version information and exit\n";

namespace {

const char* const SHORT_OPTIONS = "hfnva:m:s:x:y:";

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
    {nullptr, 0, nullptr, 0},
};

int toggled(int flag)
{
    return flag == 0 ? 1 : 0;
}

int number(const char* text)
{
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

[[noreturn]] void exit_pointing_to_help()
{
    std::fprintf(stderr, "try `%s -h' for more information\n", KORGlobals::programName.c_str());
    std::exit(1);
}

} // namespace

std::shared_ptr<CommandLineOptions> parseCmdLine(int argc, char** argv)
{
    auto options = std::make_shared<CommandLineOptions>();
    const char* program = KORGlobals::programName.c_str();
    // 0 makes glibc start a fresh scan, so the parser also works when called more than once.
    optind = 0;
    int opt;
    while ((opt = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr)) != -1) {
        switch (opt) {
        case 'h':
            std::printf(USAGE_TEXT, program);
            std::exit(0);
        case 'v':
            std::printf("%s \"%s\"\n%s\n", program, VERSION_STR, AUTHOR_NOTICE);
            std::exit(0);
        case 'f': options->fullscreen = toggled(options->fullscreen); break;
        case 'n': options->vsync = toggled(options->vsync); break;
        case 'a': options->msaa_samples = number(optarg); break;
        case 'm': options->monitor_index = number(optarg); break;
        case 'x': options->screen_width = number(optarg); break;
        case 'y': options->screen_height = number(optarg); break;
        case 's':
            if (optarg[0] == '\0') {
                std::fprintf(stderr, "%s: option '--script' needs a non-empty script name\n", program);
                exit_pointing_to_help();
            }
            options->main_script_name = optarg;
            options->script_from_command_line = true;
            break;
        default: exit_pointing_to_help();
        }
    }
    return options;
}

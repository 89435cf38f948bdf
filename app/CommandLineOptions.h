// The options record and the command-line parser that fills it.
//
//   auto options = parseCmdLine(argc, argv);   // may exit: -h, -v, bad options
//
// The record is shared by the entry, the script host and the script (as `vortigo_options`).
// Flags are ints so the script sees 0 or 1.
#pragma once

#include <memory>
#include <string>

#include "KORVideo.h"

class CommandLineOptions {
public:
    int fullscreen = 1;
    int vsync = 0;
    int screen_width = KORVideo::DEF_SCREEN_WIDTH;
    int screen_height = KORVideo::DEF_SCREEN_HEIGHT;
    int msaa_samples = KORVideo::DEF_MSAA_SAMPLES;
    int monitor_index = 0;
    int stereo = 0;
    int exit_after_one_frame = 0;
    std::string main_script_name = "vellumo";
    std::string asset_dir = "assets/vellumo";
    // Set by -s/--script: run that script instead of the embedded show. Not seen by scripts.
    bool script_from_command_line = false;
};

// Parses argv into a new record. Exits with status 0 after printing the usage (-h) or version
// (-v) text, and with status 1 after a diagnostic for an unknown option, a missing argument or
// an empty script name.
std::shared_ptr<CommandLineOptions> parseCmdLine(int argc, char** argv);

extern const char* const USAGE_TEXT;

// The options record and the command-line parser that fills it.
//
//   auto options = parseCmdLine(argc, argv);   // may exit: -h, -v, bad options
//
// The record is shared by the entry, the script host and the script (as `vortigo_options`). It
// holds what was asked for and is not written after parsing; what the running show is lives in
// ShowState.
// Flags are ints so the script sees 0 or 1.
#pragma once

#include <memory>
#include <string>

#include "KORVideo.h"
#include "LoopSection.h"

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
    // Set by -s/--script or a script given alone: run that script instead of the embedded show.
    // Not seen by scripts.
    bool script_from_command_line = false;

    // Rehearsal and recording (long options only, listed after the usage text).
    int start_scene = 1;            // --scene N: rehearse from scene N, reached by running the frames before it
    int trace_scenes = 0;           // --trace-scenes: one line per scene change
    int offline_clock = 0;          // --offline-clock: the music position follows the frame count
    int frame_limit = 0;            // --frames N: end after N frames (0: no limit)
    // --ahead-limit N: a rehearsal (--scene, a loop's start) gives up after N frames run ahead
    // without its scene (0: never). An hour of the show by default: more than any show runs
    // before a scene it has.
    int ahead_limit = 60 * 60 * 60;
    double target_frame_rate = -1;  // --frame-rate FPS: pacing target, 0 off (negative: the default)
    std::string capture_path;       // --capture DIR/ or FILE.mp4|.mkv|.webm: record every frame
    int stats = 0;                  // --stats: a table of frame times and music sync at exit

    // Live authoring (long options only).
    int watch = 0;                  // --watch: reload the show when its files are saved, errors on screen
    LoopSection loop;               // --loop A:B or sN:sM: play a section again and again
    std::string export_path;        // --export-show FILE: write the embedded show's script and exit
};

// Parses argv into a new record. Exits with status 0 after printing the usage (-h) or version
// (-v) text, and with status 1 after a diagnostic for an unknown option, a missing argument,
// an empty script name, a second script, or options that cannot go together.
std::shared_ptr<CommandLineOptions> parseCmdLine(int argc, char** argv);

extern const char* const USAGE_TEXT;
// The options beyond the classic set, printed after USAGE_TEXT by -h.
extern const char* const EXTENSION_USAGE_TEXT;

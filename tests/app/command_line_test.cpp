/*
 * Hands argument lists directly to parseCmdLine and checks the record it fills, without starting
 * the whole program. Accepted command lines run through a table whose rows spell out the expected
 * record, with separate tests for repeated parsing, live options and capture names. Refused ones
 * end the process, so they run as gtest death tests, where a child process does the parsing and
 * its exit status and standard error are checked. Both kinds go through parse(), which builds the
 * argument array that main would receive.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommandLineOptions.h"
#include "KORGlobals.h"

namespace {

// Takes the arguments by value because parseCmdLine wants writable char pointers. Those pointers
// lead into this copy, so they are valid only until the function returns.
std::shared_ptr<CommandLineOptions> parse(std::vector<std::string> args)
{
    // The program name takes the place of argv[0]. It has to be inserted before any pointer is
    // taken, since inserting moves the strings and can reallocate the vector.
    args.insert(args.begin(), "aurelune");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // As in main, a null pointer follows the last argument and is not counted: {"-x", "640"} gives
    // a count of 3 and an array of 4 pointers.
    argv.push_back(nullptr);
    return parseCmdLine(static_cast<int>(args.size()), argv.data());
}

struct ParseCase {
    std::vector<std::string> args;
    // Rows fill these by position and all are ints, so two swapped values still compile. A row
    // with no arguments shows the defaults: 1, 0, 960, 540, 8, 0.
    int fullscreen, vsync, width, height, samples, monitor;
    std::string script;
};

class CommandLineParse : public testing::TestWithParam<ParseCase> {};

// Compares every field of a row, so an option that disturbs a setting other than its own is
// noticed as well. The last two checks are fixed at 0 because no row is expected to change them.
TEST_P(CommandLineParse, FillsTheRecord)
{
    const ParseCase& c = GetParam();
    auto o = parse(c.args);
    EXPECT_EQ(o->fullscreen, c.fullscreen);
    EXPECT_EQ(o->vsync, c.vsync);
    EXPECT_EQ(o->screen_width, c.width);
    EXPECT_EQ(o->screen_height, c.height);
    EXPECT_EQ(o->msaa_samples, c.samples);
    EXPECT_EQ(o->monitor_index, c.monitor);
    EXPECT_EQ(o->main_script_name, c.script);
    EXPECT_EQ(o->stereo, 0);
    EXPECT_EQ(o->exit_after_one_frame, 0);
}

// -f toggles, so one, two and three of them give 0, 1 and 0, starting from 1. For options with a
// value the last one wins: -a 0 followed by -a 16 gives 16. One row sits on the limits of the
// accepted ranges, with width 1, height 16384 and 32 samples, and others cover values attached as
// -x640 or --width=800.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineParse,
    testing::Values(
        ParseCase{{}, 1, 0, 960, 540, 8, 0, "vellumo"},
        ParseCase{{"-f"}, 0, 0, 960, 540, 8, 0, "vellumo"},
        ParseCase{{"-f", "-f"}, 1, 0, 960, 540, 8, 0, "vellumo"},
        ParseCase{{"-f", "-f", "-f"}, 0, 0, 960, 540, 8, 0, "vellumo"},
        ParseCase{{"-n"}, 1, 1, 960, 540, 8, 0, "vellumo"},
        ParseCase{{"--vsync", "--fullscreen"}, 0, 1, 960, 540, 8, 0, "vellumo"},
        ParseCase{{"--width", "1280", "--height", "720", "--antialias", "4"}, 1, 0, 1280, 720, 4, 0, "vellumo"},
        ParseCase{{"-x", "1", "-y", "16384", "-a", "32", "-m", "0"}, 1, 0, 1, 16384, 32, 0, "vellumo"},
        ParseCase{{"-x640", "-y360"}, 1, 0, 640, 360, 8, 0, "vellumo"},
        ParseCase{{"--width=800"}, 1, 0, 800, 540, 8, 0, "vellumo"},
        ParseCase{{"-m", "2"}, 1, 0, 960, 540, 8, 2, "vellumo"},
        ParseCase{{"-a", "0", "-a", "16"}, 1, 0, 960, 540, 16, 0, "vellumo"},
        ParseCase{{"-s", "mine"}, 1, 0, 960, 540, 8, 0, "mine"},
        ParseCase{{"--script", "dir/show.lua"}, 1, 0, 960, 540, 8, 0, "dir/show.lua"},
        // A script given alone counts as -s, wherever it stands among the options.
        ParseCase{{"-f", "show.lua"}, 0, 0, 960, 540, 8, 0, "show.lua"},
        ParseCase{{"dir/show.lua", "-x", "640"}, 1, 0, 640, 540, 8, 0, "dir/show.lua"}));

// Neither values nor scanning position may carry over from one parse to the next. The second
// record has the default width of 960, not 100, and fullscreen is back at 1 although the first
// parse toggled it.
TEST(CommandLineParse, ParsesAgainAfterAnEarlierParse)
{
    parse({"-x", "100", "-f"});
    auto second = parse({"-y", "200"});
    EXPECT_EQ(second->screen_width, 960);
    EXPECT_EQ(second->screen_height, 200);
    EXPECT_EQ(second->fullscreen, 1);
}

struct BadCase {
    std::vector<std::string> args;
    // A regular expression that may match anywhere in standard error, so rows can leave out the
    // program name at the front. Literal parentheses need escaping, and 9+ stands for a long run
    // of nines.
    std::string stderr_pattern;
};

class CommandLineRejects : public testing::TestWithParam<BadCase> {};

TEST_P(CommandLineRejects, ExitsWithStatusOneAndPointsToHelp)
{
    // The pointer to help quotes the program name from this global, and the patterns expect it to
    // be aurelune. parse() only supplies the name as argv[0], so it is set here before the child
    // process is started.
    KORGlobals::programName = "aurelune";
    const BadCase& c = GetParam();
    // parse() runs in a child process, so its exit does not end the test program. Both the status
    // and the message must match, and a parse that returned normally would fail the test too.
    EXPECT_EXIT(parse(c.args), testing::ExitedWithCode(1), c.stderr_pattern);
}

// The first error decides, so -z followed by -h still fails. An empty argument standing alone
// counts as an empty script name, and a second script is refused whether the first came with -s or
// by itself.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRejects,
    testing::Values(
        BadCase{{"-z"}, "invalid option -- 'z'\ntry `aurelune -h' for more information\n"},
        BadCase{{"-z", "-h"}, "invalid option -- 'z'\ntry `aurelune -h' for more information\n"},
        BadCase{{"--bogus"}, "unrecognized option '--bogus'\ntry `aurelune -h' for more information\n"},
        BadCase{{"-x"}, "option requires an argument -- 'x'\ntry `aurelune -h' for more information\n"},
        BadCase{{"--width"}, "option '--width' requires an argument\ntry `aurelune -h' for more information\n"},
        BadCase{{"--script", ""}, "non-empty script name\ntry `aurelune -h' for more information\n"},
        BadCase{{"-s", ""}, "non-empty script name\ntry `aurelune -h' for more information\n"},
        BadCase{{""}, "non-empty script name\ntry `aurelune -h' for more information\n"},
        BadCase{{"a.lua", "-f", "b.lua"}, "one script at a time, not 'b.lua' as well\ntry `aurelune -h'"},
        BadCase{{"-s", "a", "b.lua"}, "one script at a time, not 'b.lua' as well\ntry `aurelune -h'"}));

// Every number is a whole number in a range the window, the driver and the monitor list can
// take; anything else is named, never taken in part or wrapped around.
INSTANTIATE_TEST_SUITE_P(
    Numbers, CommandLineRejects,
    testing::Values(
        BadCase{{"-x", "-1"}, "option '--width' needs a whole number from 1 to 16384, not '-1'\ntry `aurelune -h'"},
        BadCase{{"-x", "2147483648"}, "option '--width' needs a whole number from 1 to 16384, not '2147483648'\n"},
        BadCase{{"-x", "0"}, "option '--width' needs a whole number from 1 to 16384, not '0'\n"},
        BadCase{{"-x", "abc"}, "option '--width' needs a whole number from 1 to 16384, not 'abc'\n"},
        BadCase{{"-x", "12abc"}, "option '--width' needs a whole number from 1 to 16384, not '12abc'\n"},
        BadCase{{"--width=70000"}, "option '--width' needs a whole number from 1 to 16384, not '70000'\n"},
        BadCase{{"-y", "-5"}, "option '--height' needs a whole number from 1 to 16384, not '-5'\n"},
        BadCase{{"-y", "99999999999999999999"}, "option '--height' needs a whole number from 1 to 16384, not '9+'\n"},
        BadCase{{"-a", "x"}, "option '--antialias' needs a whole number from 0 to 32, not 'x'\n"},
        BadCase{{"-a", "33"}, "option '--antialias' needs a whole number from 0 to 32, not '33'\n"},
        BadCase{{"-m", "-1"}, "option '--monitor' needs a whole number from 0 to 2147483647, not '-1'\n"},
        BadCase{{"-m", ""}, "option '--monitor' needs a whole number from 0 to 2147483647, not ''\n"}));

// A recording is refused on the command line when its name says neither a folder nor a video
// format, or when the video's encoder cannot take the window's size.
INSTANTIATE_TEST_SUITE_P(
    Captures, CommandLineRejects,
    testing::Values(
        BadCase{{"--capture", "x.avi"}, "option '--capture' needs a folder name ending in '/' \\(PNG files\\) or a video "
                                        "file ending in .mp4, .mkv or .webm, not 'x.avi'\ntry `aurelune -h'"},
        BadCase{{"--capture", "noext"}, "option '--capture' needs a folder .*, not 'noext'\n"},
        BadCase{{"--capture", "frames/.mp4"}, "option '--capture' needs a folder .*, not 'frames/.mp4'\n"},
        BadCase{{"-f", "-x", "321", "-y", "180", "--capture", "a.mp4"},
                "option '--capture' records 'a.mp4' with H.264, which needs an even width and height, not 321x180"},
        BadCase{{"--capture", "a.MKV", "-x", "320", "-y", "181"}, "records 'a.MKV' with H.264, .* not 320x181"}));

// Live authoring: sections that do not play forward, options that cannot share a run.
INSTANTIATE_TEST_SUITE_P(
    Live, CommandLineRejects,
    testing::Values(
        BadCase{{"--loop", "12"}, "option '--loop' needs FROM:TO, two times in seconds \\(12:20.5\\) or two scenes "
                                  "\\(s3:s5\\), not '12'\ntry `aurelune -h'"},
        BadCase{{"--loop", "20:12"}, "option '--loop' needs the end at least a frame \\(1/60 s\\) after the start, not '20:12'"},
        BadCase{{"--loop", "s5:s3"}, "option '--loop' plays scenes forward: .*, not 's5:s3'"},
        BadCase{{"--loop", "s2:12"}, "option '--loop' needs two times .* not a mix, not 's2:12'"},
        BadCase{{"--loop", "1:2:3"}, "option '--loop' needs FROM:TO.*, not '1:2:3'"},
        BadCase{{"--export-show", ""}, "option '--export-show' needs a file name\ntry `aurelune -h'"},
        BadCase{{"--watch", "--capture", "a.mp4"}, "options '--watch' and '--capture' cannot be used together"},
        BadCase{{"--capture", "f/", "--loop", "1:2"}, "options '--loop' and '--capture' cannot be used together"},
        BadCase{{"--loop", "s2:s3", "--scene", "4"}, "options '--loop' and '--scene' .* cannot be used together"}));

// The four options must work together in one run, with the script standing alone after them. s3:s5
// has to be recognised as a pair of scenes and not of times, and a command line without --loop
// must leave the section unset.
TEST(CommandLineParse, LiveOptions)
{
    auto options = parse({"--watch", "--loop", "s3:s5", "--export-show", "mine.lua", "show.lua"});
    EXPECT_EQ(options->watch, 1);
    EXPECT_EQ(options->loop.kind, LoopSection::SCENES);
    EXPECT_EQ(options->export_path, "mine.lua");
    EXPECT_EQ(options->main_script_name, "show.lua");
    EXPECT_FALSE(parse({})->loop.is_set());
}

// A trailing slash marks a folder, and a video ending is recognised in any mix of cases, as in
// show.WebM. A name that begins with a dash is still taken as the value of --capture and not as
// another option.
TEST(CommandLineParse, CaptureNamesThatSayWhatToRecord)
{
    EXPECT_EQ(parse({"--capture", "frames/"})->capture_path, "frames/");
    EXPECT_EQ(parse({"--capture", "show.WebM", "-x", "321", "-y", "181"})->screen_width, 321);   // VP9 takes odd sizes
    EXPECT_EQ(parse({"--capture", "-dash.mp4"})->capture_path, "-dash.mp4");
}

} // namespace

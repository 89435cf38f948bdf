/*
 * Checks parseCmdLine from both sides: argument lists that must yield a filled record, and ones
 * that must end the process with status 1. Two parameterized suites run over tables of cases, and
 * each case goes through the helper parse, which builds a C-style argv from strings. A separate
 * test parses twice in one process to show that calls do not affect each other.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommandLineOptions.h"
#include "KORGlobals.h"

namespace {

std::shared_ptr<CommandLineOptions> parse(std::vector<std::string> args)
{
    // Insert before taking any pointers: it can move the strings, and short ones keep their
    // characters inside the object, so earlier pointers would dangle.
    args.insert(args.begin(), "aurelune");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The terminating null is left out of argc, which is taken from args: {"-x", "100"} gives argc
    // 3 and four argv entries.
    argv.push_back(nullptr);
    // The strings die when this returns, so the record must not keep pointers into argv.
    return parseCmdLine(static_cast<int>(args.size()), argv.data());
}

// Rows are filled by position, so the field order here must match the table. Each "-f" flips
// fullscreen from its default of 1: two give 1, three give 0.
struct ParseCase {
    std::vector<std::string> args;
    int fullscreen, vsync, width, height, samples, monitor;
    std::string script;
};

class CommandLineParse : public testing::TestWithParam<ParseCase> {};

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
    // No row sets these two, so they must stay 0 throughout.
    EXPECT_EQ(o->stereo, 0);
    EXPECT_EQ(o->exit_after_one_frame, 0);
}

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
        ParseCase{{"-x", "abc"}, 1, 0, 0, 540, 8, 0, "vellumo"},
        ParseCase{{"-x", "640px", "-y", "-20"}, 1, 0, 640, -20, 8, 0, "vellumo"},
        ParseCase{{"-x640", "-y360"}, 1, 0, 640, 360, 8, 0, "vellumo"},
        ParseCase{{"--width=800"}, 1, 0, 800, 540, 8, 0, "vellumo"},
        ParseCase{{"-m", "2"}, 1, 0, 960, 540, 8, 2, "vellumo"},
        ParseCase{{"-a", "0", "-a", "16"}, 1, 0, 960, 540, 16, 0, "vellumo"},
        ParseCase{{"-s", "mine"}, 1, 0, 960, 540, 8, 0, "mine"},
        ParseCase{{"--script", "dir/show.lua"}, 1, 0, 960, 540, 8, 0, "dir/show.lua"},
        ParseCase{{"stray", "-f", "words"}, 0, 0, 960, 540, 8, 0, "vellumo"}));

// Width and fullscreen must return to 960 and 1, although the first call changed both.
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
    // A regular expression searched for anywhere in stderr, so it may match just the end of a
    // message.
    std::string stderr_pattern;
};

class CommandLineRejects : public testing::TestWithParam<BadCase> {};

TEST_P(CommandLineRejects, ExitsWithStatusOneAndPointsToHelp)
{
    KORGlobals::programName = "aurelune";
    const BadCase& c = GetParam();
    // The parse runs in a child process, so its exit does not stop the test program.
    EXPECT_EXIT(parse(c.args), testing::ExitedWithCode(1), c.stderr_pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRejects,
    testing::Values(
        BadCase{{"-z"}, "invalid option -- 'z'\ntry `aurelune -h' for more information\n"},
        BadCase{{"-z", "-h"}, "invalid option -- 'z'\ntry `aurelune -h' for more information\n"},
        BadCase{{"--bogus"}, "unrecognized option '--bogus'\ntry `aurelune -h' for more information\n"},
        BadCase{{"-x"}, "option requires an argument -- 'x'\ntry `aurelune -h' for more information\n"},
        BadCase{{"--width"}, "option '--width' requires an argument\ntry `aurelune -h' for more information\n"},
        BadCase{{"--script", ""}, "non-empty script name\ntry `aurelune -h' for more information\n"},
        BadCase{{"-s", ""}, "non-empty script name\ntry `aurelune -h' for more information\n"}));

} // namespace

// The built program, run as a user runs it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <regex>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "RunProgram.h"
#include "TempDir.h"

namespace {

// The path comes from the build as a macro. It also goes into the expected texts below, because
// the program's messages start with the path it was run by.
const std::string EXE = AURELUNE_EXE;

// Compared byte for byte, so the tabs that align the columns are part of the expectation.
const std::string USAGE =
    "Usage: " + EXE + "\n\nCmdline options:\n"
    "-a, --antialias [N]\tMSAA sample count\n"
    "-h, --help\t\tDisplay this help and exit\n"
    "-f, --fullscreen\tToggle fullscreen mode\n"
    "-x, --width\t\tSet window width\n"
    "-y, --height\t\tSet window height\n"
    "-n, --vsync\t\tToggle vsync\n"
    "-m, --monitor [INDEX]\tForce to run on monitor INDEX\n"
    "-v, --version\t\tDisplay version information and exit\n";

const std::string POINT_TO_HELP = "try `" + EXE + " -h' for more information\n";

// The classic usage text stays byte for byte; the options added since follow it.
const std::string EXTENSIONS_HEADING = "\nRehearsal and recording:\n";

// Splits the output at the length of USAGE: the front must equal it exactly, while the rest only
// has to start with the extensions heading and name each newer option at the start of a line. New
// options can therefore be added without breaking this check.
void expect_usage(const std::string& out)
{
    EXPECT_EQ(out.substr(0, USAGE.size()), USAGE);
    // substr throws when its start lies past the end. The check above does not stop the function
    // on a mismatch, so output shorter than USAGE has to be caught here.
    const std::string rest = out.size() > USAGE.size() ? out.substr(USAGE.size()) : "";
    // rfind with position 0 can only match at the very start, which makes it a prefix test. The
    // same idiom is used in the tests below.
    EXPECT_EQ(rest.rfind(EXTENSIONS_HEADING, 0), 0u) << rest;
    for (const char* option : {"--scene N", "--trace-scenes", "--offline-clock", "--frames N", "--frame-rate FPS",
                               "--capture DIR/", "-s, --script SCRIPT", "--watch", "--loop A:B", "--export-show FILE"})
        EXPECT_NE(rest.find(std::string("\n") + option), std::string::npos) << option;
}

TEST(Cli, HelpPrintsTheUsageTextExactly)
{
    for (const char* flag : {"-h", "--help"}) {
        ProgramResult r = run_program(EXE, {flag});
        EXPECT_EQ(r.exit_status, 0) << flag;
        expect_usage(r.out);
        EXPECT_EQ(r.err, "") << flag;
    }
}

// Every option -h names is in the manual page, and the manual page names no other; both name
// the script that may stand alone after the options.
TEST(Cli, TheManualPageCoversEveryOptionOfTheUsage)
{
    // Collects the option names from the help output and from the manual page as two sets and
    // compares them in both directions, so a name in only one of them is reported with the side it
    // is missing from.
    const ProgramResult help = run_program(EXE, {"-h"});
    ASSERT_EQ(help.exit_status, 0);
    std::ifstream file(std::string(AURELUNE_SOURCE_DIR) + "/dist/aurelune.1");
    ASSERT_TRUE(file) << "no manual page";
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The page's text as man shows it: roff's escaped hyphens are plain ones.
    page = std::regex_replace(page, std::regex("\\\\-"), "-");
    // An option counts only at the start of the text or after white space, a comma or a double
    // quote, so the hyphen inside a word like frame-rate starts none. Group 2 leaves that leading
    // character out: "-x, --width" yields -x and --width.
    const auto options_in = [](const std::string& text) {
        std::set<std::string> found;
        const std::regex option("(^|[\\s,\"])(--?[a-z][a-z-]*)");
        for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
            found.insert((*it)[2]);
        return found;
    };
    std::set<std::string> in_help = options_in(help.out);
    const std::set<std::string> in_page = options_in(page);
    // Without this lower bound, a pattern that found nothing in either text would leave two empty
    // sets and both loops would pass.
    EXPECT_GT(in_help.size(), 25u);   // all of them were found, short and long
    for (const std::string& option : in_help)
        EXPECT_EQ(in_page.count(option), 1u) << option << " is in -h but not in the manual page";
    for (const std::string& option : in_page)
        EXPECT_EQ(in_help.count(option), 1u) << option << " is in the manual page but not in -h";
    EXPECT_NE(help.out.find(EXE + " [OPTION]... [SCRIPT]"), std::string::npos) << help.out;
    // The search text is roff source, not rendered text. Only escaped hyphens were replaced above,
    // so the \& after the dots is still there to match.
    EXPECT_NE(page.find(".RI [ OPTION ]...\\&\n.RI [ SCRIPT ]"), std::string::npos);
}

TEST(Cli, VersionPrintsTwoLines)
{
    ProgramResult r = run_program(EXE, {"--version"});
    EXPECT_EQ(r.exit_status, 0);
    std::string first = EXE + " \"0.528\"\n";
    // Must stop the test on a mismatch: once the prefix is known to be present, cutting it off in
    // the next step cannot start past the end of the output.
    ASSERT_EQ(r.out.substr(0, first.size()), first);
    std::string second = r.out.substr(first.size());
    // regex_match has to cover the whole remainder, so exactly one more line is allowed: a space,
    // at least one character, and the closing newline.
    EXPECT_TRUE(std::regex_match(second, std::regex(" [^\n]+\n"))) << second;
}

// Options are judged from left to right and the first one that settles the run decides: -h before
// -z prints the usage with status 0, while -z before -h fails with status 1. Options that only set
// something, such as -f or -x 5, do not settle it, so a later --help still takes effect.
TEST(Cli, TheFirstDecisiveOptionWins)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        // When false, standard output must be empty; the error text belongs on standard error
        // alone.
        bool usage_on_stdout;
        std::string err;
    };
    const Case cases[] = {
        {{"-h", "-z"}, 0, true, ""},
        {{"-f", "-x", "5", "--help"}, 0, true, ""},
        {{"-z", "-h"}, 1, false, EXE + ": invalid option -- 'z'\n" + POINT_TO_HELP},
        {{"-z"}, 1, false, EXE + ": invalid option -- 'z'\n" + POINT_TO_HELP},
        {{"-a"}, 1, false, EXE + ": option requires an argument -- 'a'\n" + POINT_TO_HELP},
        {{"--script", ""}, 1, false, EXE + ": option '--script' needs a non-empty script name\n" + POINT_TO_HELP},
        {{"--scene", "0"}, 1, false,
         EXE + ": option '--scene' needs a whole number from 1 to 1000000, not '0'\n" + POINT_TO_HELP},
        {{"--scene", "3x"}, 1, false,
         EXE + ": option '--scene' needs a whole number from 1 to 1000000, not '3x'\n" + POINT_TO_HELP},
        {{"--frames", "0"}, 1, false,
         EXE + ": option '--frames' needs a whole number from 1 to 100000000, not '0'\n" + POINT_TO_HELP},
        {{"--capture", ""}, 1, false, EXE + ": option '--capture' needs a folder or file name\n" + POINT_TO_HELP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ProgramResult r = run_program(EXE, c.args);
        EXPECT_EQ(r.exit_status, c.status);
        if (c.usage_on_stdout)
            expect_usage(r.out);
        else
            EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// One line that says what is missing and how to record the show all the same.
TEST(Cli, NoDisplayEndsWithStatus255AndALineSayingHowToRecordInstead)
{
    struct Case {
        const char* name;
        ProgramEnv env;
    };
    // The first case removes both display variables. The second removes only the Wayland one and
    // names an X display that should have no server, so opening it fails at the connection and not
    // for want of a name.
    const Case cases[] = {
        {"no DISPLAY", ProgramEnv{{"DISPLAY", "WAYLAND_DISPLAY"}, {}}},
        {"a DISPLAY nobody serves", ProgramEnv{{"WAYLAND_DISPLAY"}, {"DISPLAY=:4711"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramResult r = run_program(EXE, {"-f"}, c.env);
        EXPECT_EQ(r.exit_status, 255);
        EXPECT_EQ(r.out, "");
        // The pattern must match all of standard error, so any additional line fails the test. The
        // reason in parentheses may vary but has to stay on the same line.
        EXPECT_TRUE(std::regex_match(r.err, std::regex("video: no display to open a window on \\([^\n]+\\); to record "
                                                       "the show without one: xvfb-run -a " + EXE + " --capture show.mp4\n")))
            << r.err;
    }
}

// Needs a display from here on. Each run opens the window, then a script that returns at once.
class CliWindow : public testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so a missing display gives this one
    // message and not a failed run of the program.
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "no DISPLAY: run the tests through the test command, which starts Xvfb";
        _script = _dir.write("done.lua", "function main() end\n");
    }

    // Appends the script after the test's own options and selects SDL's dummy audio driver, so
    // that no sound device is needed.
    ProgramResult run_window(std::vector<std::string> args)
    {
        args.insert(args.end(), {"-s", _script});
        return run_program(EXE, args, ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}});
    }

    TempDir _dir;
    std::string _script;
};

// Returns the first video line including its newline, or an empty string when there is none, since
// an unmatched smatch converts to empty text. Callers can then compare without a separate check.
std::string video_line(const std::string& out)
{
    std::smatch m;
    std::regex_search(out, m, std::regex("video: [^\n]*\n"));
    return m.str();
}

// Fullscreen is the default and -f toggles it, so here the option asks for a window.
TEST_F(CliWindow, WindowedRunOpensTheRequestedSize)
{
    ProgramResult r = run_window({"-f", "-x", "640", "-y", "360"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string line = video_line(r.out);
    EXPECT_EQ(line.rfind("video: 640x360 window, OpenGL version ", 0), 0u) << r.out;
    EXPECT_NE(line.find("(GLFW_OPENGL_CORE_PROFILE)"), std::string::npos) << line;
}

// No -f is passed, so the run stays fullscreen and the requested 320x200 must give way to the size
// of the primary monitor, which the test asks GLFW for itself.
TEST_F(CliWindow, FullscreenRunTakesTheScreensSizeWhateverWasRequested)
{
    ASSERT_TRUE(glfwInit());
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(mode, nullptr);
    // The mode belongs to GLFW and is gone after glfwTerminate, so the size has to be copied into
    // a string first.
    std::string size = std::to_string(mode->width) + "x" + std::to_string(mode->height);
    glfwTerminate();

    ProgramResult r = run_window({"-x", "320", "-y", "200"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(video_line(r.out).rfind("video: " + size + " fullscreen, ", 0), 0u) << r.out;
}

TEST_F(CliWindow, EightSamplesRequestedStillGiveAWindow)
{
    ProgramResult r = run_window({"-f", "-x", "200", "-y", "100", "-a", "8"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    std::smatch m;
    std::string line = video_line(r.out);
    // The line states both the count obtained and the count requested. The driver may grant fewer
    // than 8, so only an upper limit can be checked on the captured number.
    ASSERT_TRUE(std::regex_search(line, m, std::regex(", (\\d+) MSAA samples \\(8 requested\\)"))) << line;
    EXPECT_LE(std::stoi(m[1]), 8);
    // The attempts that fell back must not leave GLFW complaints in the output.
    EXPECT_EQ(r.out.find("GLFW error"), std::string::npos) << r.out;
}

// The video line says how frames are held to time, and says nothing that is not so.
TEST_F(CliWindow, TheVideoLineSaysHowFramesArePaced)
{
    struct Case {
        std::vector<std::string> args;
        std::string ending;
    };
    // The empty argument list shows the default of 60 frames/s, and a rate of 0 turns pacing off.
    // With -n the line must name vsync and no rate, even alongside the offline clock.
    const Case cases[] = {
        {{"--frame-rate", "0"}, ", not paced\n"},
        {{}, ", paced to 60 frames/s\n"},
        {{"--frame-rate", "24"}, ", paced to 24 frames/s\n"},
        {{"-n", "--offline-clock"}, ", paced by vsync\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"-f", "-x", "64", "-y", "64"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramResult r = run_window(args);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        const std::string line = video_line(r.out);
        // Guards the subtraction in the next check: the sizes are unsigned, so a line shorter than
        // the ending would wrap to a huge start position and make substr throw.
        ASSERT_GE(line.size(), c.ending.size()) << r.out;
        EXPECT_EQ(line.substr(line.size() - c.ending.size()), c.ending);
    }
}

// A status line printed before the program is killed reaches a pipe all the same. (Lua's print
// flushes by itself; io.write, which the show's status lines use, and the engine's lines do not.)
TEST_F(CliWindow, LinesPrintedBeforeAKillAreNotLost)
{
    // os.execute starts a shell whose parent is the program, so $PPID is the program's own process
    // id. Signal 9 cannot be caught, which rules out any flush at exit, and the endless loop keeps
    // the script from finishing normally before the signal lands.
    const std::string script = _dir.write("killed.lua", "function main()\n"
                                                          "  io.write('before the kill\\n')\n"
                                                          "  os.execute('kill -9 $PPID')\n"
                                                          "  while true do end\n"
                                                          "end\n");
    ProgramResult r = run_program(EXE, {"-f", "-x", "64", "-y", "64", "-s", script},
                                  ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}}, 30.0);
    // A process ended by a signal is reported the way shells do it, as 128 plus the signal number,
    // here 137.
    EXPECT_EQ(r.exit_status, 128 + 9);
    EXPECT_NE(video_line(r.out), "") << r.out;
    EXPECT_NE(r.out.find("before the kill\n"), std::string::npos) << r.out;
}

// Runs a copy of the program from a fresh folder that holds nothing else, so the assets it expects
// beside itself are absent. The message must name that folder's assets path.
TEST_F(CliWindow, MissingResourcesEndWithStatus255AndSayWhereItLooked)
{
    TempDir dir;
    std::string copy = dir.file("aurelune");
    std::filesystem::copy_file(EXE, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    ProgramResult r = run_program(copy, {"-f", "-x", "64", "-y", "64"});
    EXPECT_EQ(r.exit_status, 255);
    EXPECT_EQ(r.err.rfind("Failed getting resources URL!", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(dir.path() + "/assets"), std::string::npos) << r.err;
    // Exactly one newline means that one message was printed and no follow-up errors came after
    // it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

} // namespace

// Live authoring as an author meets it: a show run with --watch in a window while its file is
// edited underneath it and keys are typed into it, and sections played again with --loop.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool, Status) that gtest's own names must not meet.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "ProcessWindow.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// A show that clears its window every frame: `top` is its first line, `each_frame` runs before
// each frame is drawn, with `context` and `frame` (counted from 0) in scope.
std::string clearing_show(const std::string& top, const std::string& each_frame)
{
    return top + R"(
function main()
  local renderer = KORGLRenderer()
  renderer:init()
  local context = renderer:get_context()
  local scene, camera = KORRenderScene(), KOROcularView()
  local frame = 0
  while vortigo_video:should_close_window() == 0 do
    vortigo_video:poll_events()
)" + each_frame + R"(
    renderer:render(scene, context, camera)
    vortigo_video:flip()
    frame = frame + 1
  end
end
)";
}

// A show whose clear colour is set by its first line; it reports a scene every 60 frames.
std::string colour_show(const std::string& rgb)
{
    return clearing_show("local colour = vec4(" + rgb + ", 1.0)",
                         "    context.bg_color = colour\n"
                         "    if frame % 60 == 0 then vortigo_show:set_scene(frame // 60 + 1) end");
}

// A show that shows its own frame number: red is the frame's low byte, green the next, blue full.
const std::string FRAME_SHOW =
    clearing_show("", "    context.bg_color = vec4((frame % 256) / 255, (frame // 256 % 256) / 255, 1.0, 1.0)");

const int WIDTH = 160, HEIGHT = 90;

// How long a test waits for what it expects to see. Only a hang runs it out: how fast a reload
// is belongs to bench/reload.sh, not to a pass or a fail on a slower or busier machine.
const double PATIENCE = 30.0;

// Polls `holds` every 20 ms; the seconds it took to hold, or a negative number after `limit`.
double seconds_until(const std::function<bool()>& holds, double limit)
{
    const Clock::time_point start = Clock::now();
    for (;;) {
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (holds())
            return took;
        if (took > limit)
            return -1.0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool near(const WindowPixel& p, int r, int g, int b)
{
    return std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8;
}

// Closes the show's window however the steps before ended, a failed assertion included, so a
// failing test does not wait for the program's timeout.
struct CloseWhenDone {
    int pid;
    ~CloseWhenDone() { request_window_close(pid); }
};

std::string describe(const WindowPixel& p)
{
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
}

class Live : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "no DISPLAY: run the tests through the test command, which starts Xvfb";
        // An X server resets when its last client leaves and refuses connections meanwhile: the
        // window of the program under test and the test's own looks come and go, so one
        // connection is held for the whole test. The previous test may have just let go.
        for (int attempt = 0; attempt < 100 && !_hold; ++attempt) {
            _hold = XOpenDisplay(nullptr);
            if (!_hold)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(_hold, nullptr) << "cannot open the display";
    }
    void TearDown() override
    {
        if (_hold)
            XCloseDisplay(_hold);
    }

    ProgramResult run(const std::vector<std::string>& extra, const std::function<void(int)>& while_running,
                      double timeout = 60.0)
    {
        std::vector<std::string> args = {"-f", "-x", std::to_string(WIDTH), "-y", std::to_string(HEIGHT), "-a", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_program(AURELUNE_EXE, args, ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}}, timeout, while_running);
    }

    // Saves `text` the way editors do: a new file renamed over the old one.
    void save(const std::string& name, const std::string& text)
    {
        _dir.write(name + ".new", text);
        std::rename(_dir.file(name + ".new").c_str(), _dir.file(name).c_str());
    }

    static WindowPixel pixel(int pid, int x, int y)
    {
        WindowPixel p;
        p.r = p.g = p.b = 0;
        if (!read_window_pixel(pid, x, y, p))
            p.r = 1, p.g = 2, p.b = 3;   // no window (yet): matches no colour a test waits for
        return p;
    }
    static WindowPixel centre(int pid) { return pixel(pid, WIDTH / 2, HEIGHT / 2); }

    TempDir _dir;
    Display* _hold = nullptr;
};

TEST_F(Live, SavedChangesAndErrorsShowInTheRunningWindow)
{
    const std::string script = _dir.write("show.lua", colour_show("1.0, 0.0, 0.0"));
    double to_green = -1, to_error = -1, to_blue = -1;
    ProgramResult r = run({"--watch", script}, [&](int pid) {
        CloseWhenDone close_window {pid};
        ASSERT_GE(seconds_until([&] { return near(centre(pid), 255, 0, 0); }, PATIENCE), 0.0)
            << "the show never showed red: " << describe(centre(pid));

        save("show.lua", colour_show("0.0, 1.0, 0.0"));
        to_green = seconds_until([&] { return near(centre(pid), 0, 255, 0); }, PATIENCE);

        // The error screen: the last good frame dimmed, under a red title band.
        save("show.lua", "local colour = vec4(0.0, 1.0,, 0.0)\n" + colour_show("0, 0, 0"));
        to_error = seconds_until(
            [&] {
                const WindowPixel c = centre(pid), title = pixel(pid, 2, 2);
                return c.g > 30 && c.g < 120 && c.r < 20 && title.r > 100 && title.g < 60;
            },
            PATIENCE);

        save("show.lua", colour_show("0.0, 0.0, 1.0"));
        to_blue = seconds_until([&] { return near(centre(pid), 0, 0, 255); }, PATIENCE);
        request_window_close(pid);
    });
    // For the record only: no timing decides a pass.
    RecordProperty("seconds_to_saved_colour", std::to_string(to_green));
    RecordProperty("seconds_to_fixed_colour", std::to_string(to_blue));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_GE(to_green, 0.0) << "the saved colour never showed";
    EXPECT_GE(to_error, 0.0) << "the syntax error never showed";
    EXPECT_GE(to_blue, 0.0) << "the fixed show never came back";
    EXPECT_NE(r.err.find("[host] Loading script '" + script + "' failed: " + script + ":1: unexpected symbol near ','"),
              std::string::npos)
        << r.err;
    // Stopping a run to run it again is the program's own doing, not an error to print.
    EXPECT_EQ(r.err.find("stopped to be run again"), std::string::npos) << r.err;
}

// An error in a running show stays on screen with its traceback until the next save, and the
// show then comes back at the frame it had reached, not at its start.
TEST_F(Live, RuntimeErrorsAndBrokenShadersWaitForTheNextSave)
{
    const std::string vertex = _dir.write("panel.vert", "#version 330 core\nlayout(location = 0) in vec3 p;\n"
                                                        "void main() { gl_Position = vec4(p, 1.0); }\n");
    const std::string fragment_ok = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    _dir.write("panel.frag", fragment_ok);
    const std::string shaders = "KORResourceManager():load_shader('mine', '" + _dir.file("panel.vert") + "', '" +
                                _dir.file("panel.frag") + "')\n";
    const std::string base = colour_show("0.0, 1.0, 0.0");
    const std::string script = _dir.write("show.lua", shaders + base);
    int failing_line = 0;
    ProgramResult r = run({"--watch", script}, [&](int pid) {
        CloseWhenDone close_window {pid};
        ASSERT_GE(seconds_until([&] { return near(centre(pid), 0, 255, 0); }, PATIENCE), 0.0);
        auto error_shown = [&] {
            const WindowPixel title = pixel(pid, 2, 2);
            return title.r > 100 && title.g < 60 && !near(centre(pid), 0, 255, 0);
        };
        // A failure deep in main, once the show has run for a while.
        std::string failing = shaders + base;
        const size_t at = failing.find("    frame = frame + 1\n");
        failing.replace(at, 0, "    if frame == 150 then local function deep(n) if n == 0 then error('deep failure') end "
                               "deep(n - 1) end deep(2) end\n");
        failing_line = 1 + static_cast<int>(std::count(failing.begin(), failing.begin() + static_cast<long>(at), '\n'));
        save("show.lua", failing);
        EXPECT_GE(seconds_until(error_shown, PATIENCE), 0.0) << "the runtime error never showed";

        save("show.lua", shaders + colour_show("0.0, 0.0, 1.0"));
        EXPECT_GE(seconds_until([&] { return near(centre(pid), 0, 0, 255); }, PATIENCE), 0.0);

        std::ofstream(_dir.file("panel.frag")) << "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(undeclared); }\n";
        EXPECT_GE(seconds_until(error_shown, PATIENCE), 0.0) << "the shader's failure never showed";
        std::ofstream(_dir.file("panel.frag")) << fragment_ok;
        EXPECT_GE(seconds_until([&] { return near(centre(pid), 0, 0, 255); }, PATIENCE), 0.0);
        request_window_close(pid);
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string at_line = script + ":" + std::to_string(failing_line) + ":";
    const size_t failure = r.err.find(at_line + " deep failure\nstack traceback:\n\t" + at_line + " in function 'deep'");
    ASSERT_NE(failure, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("undeclared"), std::string::npos) << r.err;
    // The fixed show came back where the failing run was, frame 150 on, not at the show's start.
    std::smatch back;
    const std::string after = r.err.substr(failure);
    ASSERT_TRUE(std::regex_search(after, back, std::regex("\\[watch\\] back at frame (\\d+)"))) << r.err;
    EXPECT_GE(std::stol(back[1]), 150) << r.err;
}

// The error screen shows what the engine said during the failed run, apart from the error: a
// texture that did not load may be why the script failed.
TEST_F(Live, TheErrorScreenShowsTheEnginesLastLines)
{
    // Amber, the engine's lines' colour: neither the error's pale text nor the red title band.
    auto amber_pixels = [](int pid) {
        std::vector<WindowPixel> pixels;
        int width = 0, height = 0;
        if (!read_window_image(pid, pixels, width, height))
            return -1L;
        return static_cast<long>(std::count_if(pixels.begin(), pixels.end(), [](const WindowPixel& p) {
            return p.r > 120 && p.b * 2 < p.r && p.g * 10 > p.r * 6 && p.g * 10 < p.r * 9;
        }));
    };
    for (const bool with_texture : {true, false}) {
        SCOPED_TRACE(with_texture ? "a texture that did not load" : "nothing said");
        std::string show = colour_show("0.0, 0.0, 0.0");
        show.replace(show.find("    frame = frame + 1\n"), 0, "    if frame == 20 then error('no crate') end\n");
        if (with_texture)
            show = "KORGLTexture():load_from_file('" + _dir.file("crate.png") + "')\n" + show;
        const std::string script = _dir.write("show.lua", show);
        long amber = -1;
        ProgramResult r = run_program(AURELUNE_EXE, {"-f", "-x", "480", "-y", "270", "-a", "0", "--watch", script},
                                      ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}}, 60.0, [&](int pid) {
                                          CloseWhenDone close_window {pid};
                                          const auto title_shown = [&] {
                                              const WindowPixel title = pixel(pid, 2, 2);
                                              return title.r > 100 && title.g < 60;
                                          };
                                          // The screen comes whole, in one swap.
                                          ASSERT_GE(seconds_until(title_shown, PATIENCE), 0.0) << "no error screen";
                                          amber = amber_pixels(pid);
                                      });
        EXPECT_EQ(r.exit_status, 3) << r.err;   // closed with the error unfixed
        if (with_texture) {
            EXPECT_NE(r.err.find("texture: cannot read"), std::string::npos) << r.err;
            EXPECT_GT(amber, 50) << r.err;
        } else {
            EXPECT_EQ(amber, 0) << r.err;
        }
    }
}

// A module the show requires is one of its files: saved broken it shows its error, and fixed it
// brings the show back with what it now says.
TEST_F(Live, RequiredModulesAreWatchedEvenWhenTheyDoNotCompile)
{
    _dir.write("palette.lua", "return vec4(0.0, 1.0, 0.0, 1.0)\n");
    std::string show = colour_show("0, 0, 0");
    show.replace(show.find("local colour = "), std::string("local colour = ").size(),
                 "local colour = require('palette')\nlocal _ = ");
    const std::string script = _dir.write("show.lua", show);
    ProgramEnv env{{}, {"SDL_AUDIODRIVER=dummy"}};
    env.directory = _dir.path();   // where './?.lua' finds the module
    ProgramResult r = run_program(
        AURELUNE_EXE, {"-f", "-x", std::to_string(WIDTH), "-y", std::to_string(HEIGHT), "-a", "0", "--watch", script},
        env, 60.0, [&](int pid) {
            CloseWhenDone close_window {pid};
            ASSERT_GE(seconds_until([&] { return near(centre(pid), 0, 255, 0); }, PATIENCE), 0.0);
            save("palette.lua", "return vec4(1.0, 1.0, 0.0, 1.0\n");
            EXPECT_GE(seconds_until(
                          [&] {
                              const WindowPixel title = pixel(pid, 2, 2);
                              return title.r > 100 && title.g < 60 && !near(centre(pid), 0, 255, 0);
                          },
                          PATIENCE),
                      0.0)
                << "the module's syntax error never showed";
            save("palette.lua", "return vec4(0.0, 0.0, 1.0, 1.0)\n");
            EXPECT_GE(seconds_until([&] { return near(centre(pid), 0, 0, 255); }, PATIENCE), 0.0)
                << "the fixed module never showed";
            request_window_close(pid);
        });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("palette.lua:2: ')' expected (to close '(' at line 1) near <eof>"), std::string::npos)
        << r.err;
}

// Starting on a file not written yet: the error says so, and the first save runs it.
TEST_F(Live, AScriptNotYetWrittenRunsOnceItIsSaved)
{
    const std::string script = _dir.file("new.lua");
    ProgramResult r = run({"--watch", script}, [&](int pid) {
        CloseWhenDone close_window {pid};
        ASSERT_GE(seconds_until([&] { return pixel(pid, 2, 2).r > 100 && pixel(pid, 2, 2).g < 60; }, PATIENCE), 0.0)
            << "no error screen for the missing file";
        save("new.lua", colour_show("0.0, 1.0, 0.0"));
        EXPECT_GE(seconds_until([&] { return near(centre(pid), 0, 255, 0); }, PATIENCE), 0.0) << "the new file never ran";
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("[host] Loading script '" + script + "' failed: no such file"), std::string::npos) << r.err;
}

TEST_F(Live, KeysPauseJumpAndShowTheOverlay)
{
    const std::string script = _dir.write("frames.lua", FRAME_SHOW);
    auto frame_of = [](const WindowPixel& p) { return p.b == 255 ? p.g * 256 + p.r : -1; };
    ProgramResult r = run({"--watch", script}, [&](int pid) {
        CloseWhenDone close_window {pid};
        auto frame = [&] { return frame_of(centre(pid)); };
        ASSERT_GE(seconds_until([&] { return frame() >= 60; }, PATIENCE), 0.0);

        // Paused, the status overlay darkens the top-left corner: the sign that the key took.
        ASSERT_TRUE(send_window_key(pid, XK_space));
        ASSERT_GE(seconds_until([&] { return pixel(pid, 2, 2).b < 150; }, PATIENCE), 0.0) << "Space did not pause";
        const int paused = frame();
        // Nothing to wait for here but time: a picture that moves on within it was not paused.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(frame(), paused) << "the picture went on while paused: " << describe(centre(pid));

        send_window_key(pid, XK_space);
        EXPECT_GE(seconds_until([&] { return frame() > paused + 10; }, PATIENCE), 0.0) << "never resumed";
        EXPECT_EQ(pixel(pid, 2, 2).b, 255) << "the overlay stayed without F1";

        const int before_ahead = frame();
        send_window_key(pid, XK_Right);
        EXPECT_GE(seconds_until([&] { return frame() >= before_ahead + 300; }, PATIENCE), 0.0)
            << "Right did not jump 5 s ahead of " << before_ahead;

        const int before_back = frame();
        send_window_key(pid, XK_Left);
        EXPECT_GE(seconds_until([&] { return frame() >= 0 && frame() < before_back - 200; }, PATIENCE), 0.0)
            << "Left did not jump 5 s back from " << before_back;

        send_window_key(pid, XK_F1);
        EXPECT_GE(seconds_until([&] { return pixel(pid, 2, 2).b < 150; }, PATIENCE), 0.0) << "F1 showed no overlay";

        send_window_key(pid, XK_Escape);
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

// Sections repeat: a scene section of a script of one's own, and a time section of the
// embedded show (whose scene trace says where each pass began).
TEST_F(Live, LoopsPlayASectionAgainAndAgain)
{
    std::string show = colour_show("0.2, 0.2, 0.2");
    show.replace(show.find("vortigo_show:set_scene(frame // 60 + 1)"), 0, "print('scene', frame // 60 + 1) ");
    show = "print('start')\n" + show;
    const std::string script = _dir.write("scenes.lua", show);
    ProgramResult scenes = run({"--offline-clock", "--loop", "s2:s3", "--frames", "400", script}, {});
    ASSERT_EQ(scenes.exit_status, 0) << scenes.err;
    // Each pass runs the script again from its start, undrawn up to scene 2, and stops where
    // scene 4 begins: 121 frames counted a pass, so 400 frames make three passes and 37 frames
    // of a fourth, which end in scene 2.
    std::string expected;
    for (int pass = 0; pass < 4; ++pass)
        expected += pass < 3 ? "start\nscene\t1\nscene\t2\nscene\t3\nscene\t4\n" : "start\nscene\t1\nscene\t2\n";
    EXPECT_EQ(scenes.out.substr(scenes.out.find("start\n")), expected);

    ProgramResult embedded = run({"--offline-clock", "--trace-scenes", "--loop", "1:3", "--frames", "400"}, {}, 120.0);
    ASSERT_EQ(embedded.exit_status, 0) << embedded.err;
    const std::regex scene_line("\\[scene\\] (\\w+) frame (\\d+)");
    int starts = 0;
    long last_frame = 0;
    for (std::sregex_iterator it(embedded.out.begin(), embedded.out.end(), scene_line), end; it != end; ++it) {
        if ((*it)[1] == "1" && (*it)[2] == "0")
            ++starts;
        last_frame = std::stol((*it)[2]);
    }
    // 120 frames a pass: 400 frames make three passes and part of a fourth, which ends the show
    // within the section.
    EXPECT_EQ(starts, 4) << embedded.out;
    EXPECT_GE(last_frame, 60);
    EXPECT_LT(last_frame, 180);
}

TEST_F(Live, ExportShowWritesTheEmbeddedScriptButNeverOverAFile)
{
    const std::string target = _dir.file("mine.lua");
    ProgramResult written = run_program(AURELUNE_EXE, {"--export-show", target});
    ASSERT_EQ(written.exit_status, 0) << written.err;
    std::ifstream source(std::string(AURELUNE_SOURCE_DIR) + "/app/show/vellumo.lua"), copy(target);
    const std::string expected((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    const std::string exported((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
    EXPECT_EQ(exported, expected);
    EXPECT_NE(written.out.find("-s " + target + " --watch"), std::string::npos) << written.out;

    const std::string kept = _dir.write("kept.lua", "-- my own show\n");
    ProgramResult refused = run_program(AURELUNE_EXE, {"--export-show", kept});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.err.find("the file exists"), std::string::npos) << refused.err;
    std::ifstream still(kept);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(still)), std::istreambuf_iterator<char>()), "-- my own show\n");
}

} // namespace

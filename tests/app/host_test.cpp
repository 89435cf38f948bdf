// The script host as a user meets it: scripts named with -s, their failures, their globals.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
// After gtest: Xlib's headers define macros gtest's own names must not meet.
#include <X11/keysym.h>

#include "ProcessWindow.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace {

// A copy of the program with an asset directory of its own, so scripts and modules can be
// placed where the program looks for them.
class Host : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "no DISPLAY: run the tests through the test command, which starts Xvfb";
        _exe = _dir.file("aurelune");
        std::filesystem::copy_file(AURELUNE_EXE, _exe);
        std::filesystem::permissions(_exe, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(_dir.file("assets/scripts"));
        // The embedded show's shaders and music marks, which it needs before its first frame.
        std::filesystem::create_directory_symlink(std::string(AURELUNE_SOURCE_DIR) + "/assets/shaders",
                                                  _dir.file("assets/shaders"));
        std::filesystem::create_symlink(std::filesystem::path(AURELUNE_EXE).parent_path() / "assets/music_marks.lua",
                                        _dir.file("assets/music_marks.lua"));
    }

    std::string asset(const std::string& name, const std::string& text) { return _dir.write("assets/" + name, text); }

    ProgramResult run_script(const std::vector<std::string>& script_args)
    {
        std::vector<std::string> args = {"-f", "-x", "64", "-y", "64"};
        args.insert(args.end(), script_args.begin(), script_args.end());
        return run_program(_exe, args, ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}});
    }

    TempDir _dir;
    std::string _exe;
};

const std::string NO_MAIN = "[host] Failed calling 'main': the script defines no function 'main' (it is nil)\n";

TEST_F(Host, ScriptFailuresPrintTheHostLinesAndExitWithThree)
{
    struct Case {
        const char* name;
        const char* text;
        std::string err;
    };
    const std::string dir = _dir.path() + "/assets/scripts/";
    const Case cases[] = {
        {"syntax", "function main(\n",
         "[host] Loading script '" + dir + "syntax.lua' failed: " + dir + "syntax.lua:2: <name> or '...' expected near <eof>\n"},
        {"raises", "local x = 1\nerror('boom')\nfunction main() end\n",
         "[host] Failed executing! " + dir + "raises.lua:2: boom\nstack traceback:\n\t" + dir +
             "raises.lua:2: in the main chunk\n"},
        {"nomain", "x = 1\n", NO_MAIN},
        {"mainfails", "function main() error({}) end\n", "[host] Failed calling 'main': table: "},
        {"mainerrors", "function main() local v = vec3(1, 2) end\n",
         "[host] Failed calling 'main': " + dir + "mainerrors.lua:1: bad argument #3 to 'vec3' (number expected, got no value)\n"
         "stack traceback:\n\t" + dir + "mainerrors.lua:1: in function 'main'\n"},
        {"misspelt", "function main() local eye = KOROcularView()\neye:set_fv(60) end\n",
         "[host] Failed calling 'main': " + dir + "misspelt.lua:2: KOROcularView has no method 'set_fv'; did you mean "
         "'set_fov'?\nstack traceback:\n\t" + dir + "misspelt.lua:2: in function 'main'\n"},
        // Only the script's own frames, each with its line.
        {"deeper", "local function inner() error('deep') end\nfunction outer() inner() end\nfunction main() outer() end\n",
         "[host] Failed calling 'main': " + dir + "deeper.lua:1: deep\nstack traceback:\n\t" + dir +
             "deeper.lua:1: in function 'inner'\n\t" + dir + "deeper.lua:2: in function 'outer'\n\t" + dir +
             "deeper.lua:3: in function 'main'\n"},
        // Turning the error into text, and looking main up, run script code too.
        {"tostringraises", "function main() error(setmetatable({}, {__tostring = function() error('no text') end})) end\n",
         "[host] Failed calling 'main': (error object is a table value; turning it into text failed: " + dir +
             "tostringraises.lua:1: no text)\n"},
        {"tostringtable", "error(setmetatable({}, {__tostring = function() return {} end}))\n",
         "[host] Failed executing! (error object is a table value; turning it into text failed: "
         "'__tostring' must return a string)\n"},
        {"strictglobals", "setmetatable(_G, {__index = function(_, name) error('undefined global ' .. name, 2) end})\n",
         "[host] Failed calling 'main': undefined global main\nstack traceback:\n\t" + dir +
             "strictglobals.lua:1: in a function\n"},
        // A precompiled chunk is refused before the VM sees any of it.
        {"binary", "\x1bLuaS\x00 as crafted as you like",
         "[host] Loading script '" + dir + "binary.lua' failed: attempt to load a binary chunk (mode is 't')\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asset(std::string("scripts/") + c.name + ".lua", c.text);
        ProgramResult r = run_script({"-s", c.name});
        EXPECT_EQ(r.exit_status, 3);
        // One failure, one message: nothing follows the expected text (an address can).
        if (c.err.back() == '\n')
            EXPECT_EQ(r.err, c.err);
        else
            EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    }
    // A script that is not there is named as it was given, never as a path made from it; and it
    // is found missing before any window opens: here there is no display to open one on.
    for (const char* name : {"absent", "shows/missing.lua"}) {
        ProgramResult missing = run_program(_exe, {"-s", name}, ProgramEnv{{"DISPLAY", "WAYLAND_DISPLAY"}, {"SDL_AUDIODRIVER=dummy"}});
        EXPECT_EQ(missing.exit_status, 3);
        EXPECT_EQ(missing.err, std::string("[host] Loading script '") + name + "' failed: no such file, nor a script of "
                                   "that name in '" + _dir.path() + "/assets/scripts'\n");
    }
}

// A script is a path, given with -s or alone, or a name in <assets>/scripts with or without
// its ".lua"; a file the path names comes before a script of the same name.
TEST_F(Host, ScriptsAreFoundByPathOrByNameInTheScriptsFolder)
{
    std::filesystem::create_directories(_dir.file("assets/scripts/shows"));
    std::filesystem::create_directories(_dir.file("elsewhere"));
    asset("scripts/hello.lua", "function main() print('hello from scripts') end\n");
    asset("scripts/shows/deep.lua", "function main() print('deep in scripts') end\n");
    const std::string path = _dir.write("elsewhere/hello.lua", "function main() print('hello from a path') end\n");
    struct Case {
        std::vector<std::string> args;
        const char* printed;
    };
    const Case cases[] = {
        {{"-s", "hello"}, "hello from scripts\n"},
        {{"-s", "hello.lua"}, "hello from scripts\n"},
        {{"--script", "shows/deep"}, "deep in scripts\n"},
        {{"shows/deep.lua"}, "deep in scripts\n"},
        {{"-s", path}, "hello from a path\n"},
        {{path}, "hello from a path\n"},
        {{path, "--frames", "2"}, "hello from a path\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        ProgramResult r = run_script(c.args);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

// --frames N draws N frames whatever the shape of the script's loop: the request to close
// comes at the end of the Nth frame, where a loop that checks first or last sees it alike; a
// loop that does not look runs on, undrawn.
TEST_F(Host, FramesGivesEveryLoopShapeItsFrames)
{
    struct Case {
        const char* shape;
        const char* loop;
        int flips;
    };
    const Case cases[] = {
        {"checks first", "while vortigo_video:should_close_window() == 0 do\n  step()\nend\n", 3},
        {"checks last", "repeat\n  step()\nuntil vortigo_video:should_close_window() ~= 0\n", 3},
        {"checks after polling", "while true do\n  vortigo_video:poll_events()\n"
                                 "  if vortigo_video:should_close_window() ~= 0 then break end\n  step()\nend\n", 3},
        {"does not look", "for i = 1, 7 do step() end\n", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        TempDir frames;
        const std::string script = _dir.write("loop.lua", std::string("local flips = 0\n"
                                                                      "function step()\n"
                                                                      "  vortigo_video:poll_events()\n"
                                                                      "  vortigo_video:flip()\n"
                                                                      "  flips = flips + 1\n"
                                                                      "end\n"
                                                                      "function main()\n") +
                                                              c.loop + "print('flips', flips)\nend\n");
        ProgramResult r = run_script({"-s", script, "--frames", "3", "--capture", frames.path() + "/"});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(r.out.find("flips\t" + std::to_string(c.flips) + "\n"), std::string::npos) << r.out;
        int written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(frames.path()))
            written += entry.path().extension() == ".png";
        EXPECT_EQ(written, 3);
        EXPECT_TRUE(std::filesystem::exists(frames.file("frame_000002.png")));
    }
}

// --trace-scenes follows whatever scenes a show reports, the embedded show's once each.
TEST_F(Host, TraceScenesFollowsTheScenesAnyShowReports)
{
    const std::string script = _dir.write("scenes.lua", "function main()\n"
                                                       "  vortigo_audio:start_playback()\n"
                                                       "  for frame = 0, 7 do\n"
                                                       "    if frame == 0 or frame == 3 or frame == 5 then\n"
                                                       "      vortigo_show:set_scene(frame // 2 + 1)\n"
                                                       "    end\n"
                                                       "    vortigo_video:flip()\n"
                                                       "  end\n"
                                                       "end\n");
    ProgramResult mine = run_script({"-s", script, "--offline-clock", "--trace-scenes"});
    EXPECT_EQ(mine.exit_status, 0) << mine.err;
    EXPECT_NE(mine.out.find("\n[scene] 1 frame 0 music 0 ms\n[scene] 2 frame 3 music 50 ms\n"
                            "[scene] 3 frame 5 music 83 ms\n[scene] end frame 8 music 133 ms\n"),
              std::string::npos)
        << mine.out;
    ProgramResult none = run_script({"-s", script, "--offline-clock"});
    EXPECT_EQ(none.out.find("[scene]"), std::string::npos) << none.out;

    ProgramResult embedded = run_program(AURELUNE_EXE, {"-f", "-x", "64", "-y", "64", "--offline-clock", "--trace-scenes",
                                                        "--frames", "5"},
                                         ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}});
    EXPECT_EQ(embedded.exit_status, 0) << embedded.err;
    // The show checks for the close request at the top of its loop: one more frame runs, undrawn.
    EXPECT_NE(embedded.out.find("\n[scene] 1 frame 0 music 0 ms\n[scene] end frame 6 music 100 ms\n"),
              std::string::npos)
        << embedded.out;
}

// Lua does not check precompiled chunks; a script cannot load one by any of the library's ways.
TEST_F(Host, EveryWayOfLoadingCodeRefusesBinaryChunks)
{
    asset("scripts/textmodule.lua", "return 'text module'\n");
    std::string path = _dir.write("loaders.lua",
                                  "local dumped = string.dump(function() return 1 end)\n"
                                  "local f = assert(io.open(vortigo_asset_dir .. '/binarymodule.lua', 'wb'))\n"
                                  "f:write(dumped); f:close()\n"
                                  "package.path = vortigo_asset_dir .. '/?.lua;' .. vortigo_asset_dir .. '/scripts/?.lua'\n"
                                  "function main()\n"
                                  "  print(load(dumped))\n"
                                  "  print(load(dumped, 'x', 'b'))\n"
                                  "  print(load('return 2', 'x', 'bt')())\n"
                                  "  print(loadfile(vortigo_asset_dir .. '/binarymodule.lua'))\n"
                                  "  print(pcall(dofile, vortigo_asset_dir .. '/binarymodule.lua'))\n"
                                  "  print(select(2, pcall(require, 'binarymodule')):match('cannot be loaded:.*'))\n"
                                  "  print(require('textmodule'))\n"
                                  "end\n");
    ProgramResult r = run_script({"--script", path});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string refused = "attempt to load a binary chunk (mode is 't')";
    EXPECT_NE(r.out.find("nil\t" + refused + "\n"
                         "nil\tattempt to load a binary chunk (mode is '')\n"
                         "2\n"
                         "nil\t" + refused + "\n"
                         "false\t" + refused + "\n"
                         "cannot be loaded:\n\t" + refused + "\n"
                         "text module\n"),
              std::string::npos)
        << r.out;
}

TEST_F(Host, GlobalsAndModulesAreThereBeforeTheTopLevelRuns)
{
    asset("helper.lua", "return { greeting = 'hello from the asset dir' }\n");
    std::string path = _dir.write("elsewhere.lua",
                                  "local helper = require 'helper'\n"
                                  "print(helper.greeting)\n"
                                  "print(vortigo_asset_dir == '" + _dir.path() + "/assets')\n"
                                  "print(getmetatable(vortigo_video).___type, getmetatable(vortigo_audio).___type)\n"
                                  "print(getmetatable(vortigo_input).___type, vortigo_options.screen_width)\n"
                                  "print(type(bit32), vortigo_video:get_window_width())\n"
                                  "print(pcall(function() vortigo_options.screen_width = 2^40 end))\n"
                                  "function main() print('main ran') end\n");
    ProgramResult r = run_script({"--script", path});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("hello from the asset dir\ntrue\nclass<KORVideo>\tclass<KORAudio>\n"
                         "class<InputHandler>\t64\ntable\t64\n"
                         "false\t" + path + ":7: bad argument #2 to 'screen_width' (value out of range "
                         "(-2147483648 to 2147483647))\nmain ran\n"),
              std::string::npos)
        << r.out;
}

// Modules are found beside the script first, then in the asset folder, whatever folder the
// program was started from.
TEST_F(Host, RequireLooksBesideTheScriptThenInTheAssets)
{
    std::filesystem::create_directories(_dir.file("shows/mine/parts"));
    asset("helper.lua", "return 'helper from the assets'\n");
    asset("both.lua", "return 'both from the assets'\n");
    _dir.write("shows/mine/both.lua", "return 'both from beside the script'\n");
    _dir.write("shows/mine/parts/init.lua", "return 'parts from its init'\n");
    const std::string script = _dir.write("shows/mine/show.lua",
                                          "print(require 'helper', require 'both', require 'parts')\n"
                                          "function main() end\n");
    for (const std::string& start_in : {_dir.path(), std::string("/")}) {
        SCOPED_TRACE(start_in);
        ProgramResult r = run_program(_exe, {"-f", "-x", "64", "-y", "64", "-s", script},
                                      ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}, start_in});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(r.out.find("\nhelper from the assets\tboth from beside the script\tparts from its init\n"),
                  std::string::npos)
            << r.out << r.err;
    }
}

// A file named relatively is the one beside the script, whichever folder the program started in:
// for the engine's loads and for Lua's own file functions alike. An absolute name stays as it is.
TEST_F(Host, FilesNamedRelativelyAreTheOnesBesideTheScript)
{
    std::filesystem::create_directories(_dir.file("shows/mine/data"));
    _dir.write("shows/mine/data/notes.txt", "notes beside the script");
    _dir.write("shows/mine/part.lua", "return 'part by dofile'\n");
    _dir.write("elsewhere.txt", "named absolutely");
    std::filesystem::copy_file(std::filesystem::path(AURELUNE_EXE).parent_path() / "assets/white.png",
                               _dir.file("shows/mine/white.png"));
    const std::string script = _dir.write(
        "shows/mine/show.lua",
        "local f = assert(io.open('data/notes.txt')); print(f:read('a')); f:close()\n"
        "for line in io.lines('./data/notes.txt') do print('lines: ' .. line) end\n"
        "print(dofile('part.lua'), loadfile('part.lua')())\n"
        "print(assert(io.open('" + _dir.file("elsewhere.txt") + "')):read('a'))\n"
        "print('texture', KORGLTexture():load_from_file('white.png'))\n"
        "print('music', vortigo_audio:load_file('missing.ogg'))\n"
        "function main() end\n");
    for (const std::string& start_in : {_dir.path(), std::string("/"), _dir.file("shows")}) {
        SCOPED_TRACE(start_in);
        ProgramResult r = run_program(_exe, {"-f", "-x", "64", "-y", "64", "-s", script},
                                      ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}, start_in});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(r.out.find("\nnotes beside the script\nlines: notes beside the script\npart by dofile\tpart by dofile\n"
                             "named absolutely\ntexture\ttrue\nmusic\tfalse\n"),
                  std::string::npos)
            << r.out << r.err;
        // What could not be read is named where it was looked for.
        EXPECT_NE(r.err.find("'" + _dir.file("shows/mine/missing.ogg") + "'"), std::string::npos) << r.err;
    }
}

// The program may start itself once more so that the allocator asks for huge pages; the script
// (and whatever it starts) must still see the environment the program was given.
TEST_F(Host, TheScriptSeesTheEnvironmentItWasGivenAndHugePagesWhereTheKernelGivesThemOnRequest)
{
    std::string path = _dir.write("env.lua",
                                  "function main()\n"
                                  "  print(os.getenv('GLIBC_TUNABLES'), os.getenv('AURELUNE_HUGE_PAGE_RESTART'),\n"
                                  "        os.getenv('AURELUNE_SAVED_TUNABLES'), io.open('/proc/self/comm'):read('l'))\n"
                                  "  local big = string.rep('x', 16 * 1024 * 1024)\n"
                                  "  for line in io.lines('/proc/self/smaps_rollup') do\n"
                                  "    local kb = line:match('^AnonHugePages:%s+(%d+)')\n"
                                  "    if kb then print('huge pages', tonumber(kb) > 0, #big) end\n"
                                  "  end\n"
                                  "end\n");
    std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    std::getline(thp, mode);
    const bool on_request = mode.find("[madvise]") != std::string::npos;
    struct Case {
        const char* tunables;   // null: unset
        const char* printed;
        bool huge;
    };
    const Case cases[] = {
        // The process keeps its name, too: ps and pkill find it as before.
        {nullptr, "nil\tnil\tnil\taurelune\n", true},
        {"", "\tnil\tnil\taurelune\n", true},
        {"glibc.malloc.arena_max=4", "glibc.malloc.arena_max=4\tnil\tnil\taurelune\n", true},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0\tnil\tnil\taurelune\n", false},   // the way to turn it off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tunables ? c.tunables : "(unset)");
        ProgramEnv env{{"GLIBC_TUNABLES"}, {"SDL_AUDIODRIVER=dummy"}};
        if (c.tunables)
            env.set.push_back(std::string("GLIBC_TUNABLES=") + c.tunables);
        ProgramResult r = run_program(_exe, {"-f", "-x", "64", "-y", "64", "--script", path}, env);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("\n") + c.printed), std::string::npos) << r.out;
        if (on_request) {
            EXPECT_NE(r.out.find(std::string("huge pages\t") + (c.huge ? "true" : "false")), std::string::npos) << r.out;
        }
    }
}

TEST_F(Host, TheScriptChoosesItsExitStatus)
{
    std::string path = _dir.write("exits.lua", "function main() os.exit(2) end\n");
    EXPECT_EQ(run_script({"-s", path}).exit_status, 2);
}

// A script under the default name in the assets must not take the place of the show compiled
// into the program: only -s chooses another script.
TEST_F(Host, WithoutAScriptOptionTheEmbeddedShowRuns)
{
    asset("scripts/vellumo.lua", "function main() print('default script') end\n");
    ProgramResult r = run_script({"--frames", "3"});
    EXPECT_EQ(r.out.find("default script\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[loading] 'Aurelune by "), std::string::npos) << r.out;
}

// Ctrl-C in the terminal and kill end the show as they end any program, whichever audio output
// it found (a driver that starts, here SDL's dummy one, brings up SDL's own signal handling).
TEST_F(Host, InterruptAndTerminateEndTheShow)
{
    const std::string path = _dir.write("forever.lua", "function main()\n"
                                                       "  while vortigo_video:should_close_window() == 0 do\n"
                                                       "    vortigo_video:poll_events()\n"
                                                       "    vortigo_video:flip()\n"
                                                       "  end\n"
                                                       "end\n");
    for (const std::vector<std::string>& extra : {std::vector<std::string> {}, std::vector<std::string> {"--watch"}}) {
        for (int signal : {SIGINT, SIGTERM}) {
            std::vector<std::string> args = {"-f", "-x", "64", "-y", "64", "-s", path};
            args.insert(args.end(), extra.begin(), extra.end());
            ProgramResult r = run_program(_exe, args, ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}}, 30.0, [&](int pid) {
                // Once its window is there, the show is in its frame loop.
                WindowPixel ignored;
                for (int attempt = 0; attempt < 300 && !read_window_pixel(pid, 0, 0, ignored); ++attempt)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                kill(pid, signal);
            });
            EXPECT_EQ(r.exit_status, 128 + signal) << "signal " << signal << (extra.empty() ? "" : " --watch") << ": "
                                                   << r.err;
        }
    }
}

TEST_F(Host, AFrameLoopEndsOnEscapeSentToTheWindow)
{
    // The window turns green once frames have ended: the sign that the loop runs, without which
    // an Escape could arrive at the first poll, before any frame ended.
    std::string path = _dir.write("loop.lua",
                                  "function main()\n"
                                  "  local renderer = KORGLRenderer()\n"
                                  "  renderer:init()\n"
                                  "  local context = renderer:get_context()\n"
                                  "  local scene, camera = KORRenderScene(), KOROcularView()\n"
                                  "  local timer = KORFrameTimer()\n"
                                  "  while vortigo_video:should_close_window() == 0 do\n"
                                  "    timer:begin_frame()\n"
                                  "    vortigo_video:poll_events()\n"
                                  "    if vortigo_input:key_pressed(256) ~= 0 then break end\n"
                                  "    if timer:get_elapsed_frames() >= 3 then context.bg_color = vec4(0, 1, 0, 1) end\n"
                                  "    renderer:render(scene, context, camera)\n"
                                  "    vortigo_video:flip()\n"
                                  "    timer:end_frame(1 / 60)\n"
                                  "  end\n"
                                  "  print('left after', timer:get_elapsed_frames() >= 3)\n"
                                  "end\n");
    bool saw_frames = false;
    auto press_escape_once_running = [&](int pid) {
        WindowPixel p;
        // Only a hang runs out this limit: the loop shows green within a few frames.
        for (int attempt = 0; attempt < 1200 && !saw_frames; ++attempt) {
            saw_frames = read_window_pixel(pid, 160, 100, p) && p.r == 0 && p.g == 255 && p.b == 0;
            if (!saw_frames)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Sent to the window as an event of its own: a key pressed through the server's keyboard
        // stays that keyboard's state, which a window opened by a later test can inherit.
        send_window_key(pid, XK_Escape);
    };
    ProgramResult r = run_program(_exe, {"-f", "-x", "320", "-y", "200", "-s", path},
                                  ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}}, 90.0, press_escape_once_running);
    ASSERT_TRUE(saw_frames) << "the loop never drew a frame: " << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("left after\ttrue\n"), std::string::npos) << r.out;
}

// A rehearsal of a scene the show never reaches: the window says what is happening, and
// --ahead-limit bounds how far it runs ahead (--frames counts the frames from the scene on).
TEST_F(Host, ARehearsalRunningAheadSaysSoAndFramesBoundsIt)
{
    const std::string path = _dir.write("two.lua", "function main()\n"
                                                   "  local frame = 0\n"
                                                   "  vortigo_show:set_scene(1)\n"
                                                   "  while vortigo_video:should_close_window() == 0 do\n"
                                                   "    vortigo_video:poll_events()\n"
                                                   "    if frame == 10 then vortigo_show:set_scene(2) end\n"
                                                   "    vortigo_video:flip()\n"
                                                   "    frame = frame + 1\n"
                                                   "  end\n"
                                                   "end\n");
    ProgramResult bounded = run_script({"-s", path, "--scene", "3", "--ahead-limit", "200", "--frames", "5"});
    EXPECT_EQ(bounded.exit_status, 1) << bounded.err;
    EXPECT_EQ(bounded.err, "[host] scene 3 not reached in 200 frames run ahead (--ahead-limit); the show is in scene 2\n");
    // The default limit ends it too, an hour of the show later.
    ProgramResult by_default = run_script({"-s", path, "--scene", "3"});
    EXPECT_EQ(by_default.exit_status, 1) << by_default.err;
    EXPECT_NE(by_default.err.find("in 216000 frames run ahead (--ahead-limit)"), std::string::npos) << by_default.err;

    // Unbounded, it runs ahead until the window is closed, saying so in the window: light text
    // where nothing of the show's is ever drawn.
    bool saw_progress = false;
    ProgramResult closed = run_program(
        _exe, {"-f", "-x", "480", "-y", "120", "-s", path, "--scene", "3", "--ahead-limit", "0"},
        ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}},
        90.0, [&](int pid) {
            std::vector<WindowPixel> pixels;
            int width = 0, height = 0;
            for (int attempt = 0; attempt < 1200 && !saw_progress; ++attempt) {
                if (read_window_image(pid, pixels, width, height))
                    saw_progress = std::any_of(pixels.begin(), pixels.end(), [](const WindowPixel& p) {
                        return p.r > 150 && p.r == p.g && p.g == p.b;
                    });
                if (!saw_progress)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            request_window_close(pid);
        });
    EXPECT_TRUE(saw_progress) << closed.err;
    EXPECT_EQ(closed.exit_status, 1) << closed.err;
    EXPECT_NE(closed.err.find("[host] --scene 3: the show ended in scene 2, before it reached scene 3\n"),
              std::string::npos)
        << closed.err;
}

// A script that stops finishing frames is told once, whether or not the window is watched;
// with --watch the window says so over the last frame, and Escape still ends the program.
TEST_F(Host, AScriptThatStopsFinishingFramesIsToldOnce)
{
    // os.clock is the program's processor time, which never runs ahead of the wall clock.
    const std::string path = _dir.write("stuck.lua", "function main()\n"
                                                     "  vortigo_video:flip()\n"
                                                     "  local t = os.clock()\n"
                                                     "  while os.clock() - t < 6.5 do end\n"
                                                     "  vortigo_video:flip()\n"
                                                     "end\n");
    const std::string told = "[host] the script has not finished a frame for 5 s\n";
    ProgramResult r = run_script({"-s", path});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, told);

    const std::string forever = _dir.write("forever.lua", "function main()\n"
                                                          "  vortigo_video:flip()\n"
                                                          "  while true do end\n"
                                                          "end\n");
    bool saw_screen = false;
    ProgramResult watched = run_program(
        _exe, {"-f", "-x", "320", "-y", "180", "-s", forever, "--watch"}, ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}},
        90.0, [&](int pid) {
            WindowPixel p;
            // The message screen's title bar, dark red across the top.
            for (int attempt = 0; attempt < 1200 && !saw_screen; ++attempt) {
                saw_screen = read_window_pixel(pid, 300, 4, p) && p.r > 100 && p.g < 40 && p.b < 40;
                if (!saw_screen)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            send_window_key(pid, XK_Escape);
        });
    EXPECT_TRUE(saw_screen) << watched.err;
    EXPECT_EQ(watched.exit_status, 0) << watched.err;
    size_t first = watched.err.find(told);
    EXPECT_NE(first, std::string::npos) << watched.err;
    EXPECT_EQ(watched.err.find(told, first + 1), std::string::npos) << watched.err;
}

} // namespace

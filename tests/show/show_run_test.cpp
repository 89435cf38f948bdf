// The show itself, played by the real program under Xvfb in a small window: its scene changes,
// its ends (last scene, Escape, closing the window) and what chosen frames show.
#include "RunProgram.h"
#include "TempDir.h"
#include "ProcessWindow.h"

#include "KORFileUtils.h"
#include "KORImage.h"

#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

namespace {

const std::string EXE = AURELUNE_EXE;
const int WIDTH = 320, HEIGHT = 180;
const double FRAME_MS = 1000.0 / 60.0;

struct SceneChange {
    int scene;   // 0 for the end of the show
    int frame;
    int music_ms;
};

std::vector<SceneChange> scene_trace(const std::string& out)
{
    std::vector<SceneChange> changes;
    const std::regex line("\\[scene\\] (\\d+|end) frame (\\d+) music (\\d+) ms");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        const std::smatch& m = *it;
        changes.push_back({m[1] == "end" ? 0 : std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])});
    }
    return changes;
}

std::optional<SceneChange> find_scene(const std::vector<SceneChange>& trace, int scene)
{
    for (const SceneChange& change : trace)
        if (change.scene == scene)
            return change;
    return std::nullopt;
}

ProgramResult run_show(std::vector<std::string> args, double timeout = 120.0,
                       const std::function<void(int pid)>& while_running = {},
                       const std::vector<std::string>& environment = {})
{
    if (!std::getenv("DISPLAY"))
        ADD_FAILURE() << "no DISPLAY: run the tests through the test command, which starts Xvfb";
    std::vector<std::string> all = {"-f", "-x", std::to_string(WIDTH), "-y", std::to_string(HEIGHT), "-a", "0",
                                    "--trace-scenes"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> set = {"SDL_AUDIODRIVER=dummy"};
    set.insert(set.end(), environment.begin(), environment.end());
    return run_program(EXE, all, ProgramEnv{{}, set}, timeout, while_running);
}

// Strongly saturated and bright: the tunnel's figures, never the starfield's pale stars or its
// dark nebula.
bool vivid(int r, int g, int b)
{
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    return max > 120 && max - min > 0.6 * max;
}

struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    explicit Frame(const std::string& path)
    {
        unsigned char* pixels = KORImage::load_image(path, &width, &height, nullptr, KORImage::LOAD_RGB);
        if (pixels)
            rgb.assign(pixels, pixels + static_cast<size_t>(width) * height * 3);
        KORImage::free_image_data(pixels);
    }
    bool loaded() const { return !rgb.empty(); }
    size_t pixels() const { return rgb.size() / 3; }

    double vivid_share() const
    {
        size_t count = 0;
        for (size_t k = 0; k < pixels(); ++k)
            count += vivid(rgb[k * 3], rgb[k * 3 + 1], rgb[k * 3 + 2]);
        return static_cast<double>(count) / pixels();
    }
    // Share of near-white pixels: the lit model, lettering, bright stars.
    double white_share() const
    {
        size_t white = 0;
        for (size_t k = 0; k < pixels(); ++k)
            white += std::min({rgb[k * 3], rgb[k * 3 + 1], rgb[k * 3 + 2]}) > 200;
        return static_cast<double>(white) / pixels();
    }
    // Dominant hue of the vivid pixels, 0..1.
    double vivid_hue() const
    {
        double x = 0, y = 0;
        for (size_t k = 0; k < pixels(); ++k) {
            if (!vivid(rgb[k * 3], rgb[k * 3 + 1], rgb[k * 3 + 2]))
                continue;
            const double r = rgb[k * 3] / 255.0, g = rgb[k * 3 + 1] / 255.0, b = rgb[k * 3 + 2] / 255.0;
            // The hue angle of the colour's chroma, averaged as a vector so red does not split in two.
            const double angle = std::atan2(std::sqrt(3.0) * (g - b), 2 * r - g - b);
            x += std::cos(angle);
            y += std::sin(angle);
        }
        const double hue = std::atan2(y, x) / (2 * M_PI);
        return hue < 0 ? hue + 1 : hue;
    }
    // The pixel indices of the largest 4-connected patch of pixels that pass `test`: a lit object
    // makes one big patch where stars only make specks.
    std::vector<size_t> largest_patch(const std::function<bool(int, int, int)>& test) const
    {
        std::vector<char> state(pixels(), 0);   // 0 unknown, 1 in, 2 out or counted
        for (size_t k = 0; k < pixels(); ++k)
            state[k] = test(rgb[k * 3], rgb[k * 3 + 1], rgb[k * 3 + 2]) ? 1 : 2;
        std::vector<size_t> largest, patch, stack;
        for (size_t seed = 0; seed < pixels(); ++seed) {
            if (state[seed] != 1)
                continue;
            patch.clear();
            stack.assign(1, seed);
            state[seed] = 2;
            while (!stack.empty()) {
                const size_t k = stack.back();
                stack.pop_back();
                patch.push_back(k);
                const size_t x = k % width;
                const size_t neighbours[] = {x > 0 ? k - 1 : k, x + 1 < static_cast<size_t>(width) ? k + 1 : k,
                                             k >= static_cast<size_t>(width) ? k - width : k, k + width};
                for (size_t n : neighbours)
                    if (n < pixels() && state[n] == 1) {
                        state[n] = 2;
                        stack.push_back(n);
                    }
            }
            if (patch.size() > largest.size())
                largest.swap(patch);
        }
        return largest;
    }
    size_t differing_pixels(const Frame& other) const
    {
        size_t count = 0;
        for (size_t k = 0; k < pixels() && k < other.pixels(); ++k)
            count += rgb[k * 3] != other.rgb[k * 3] || rgb[k * 3 + 1] != other.rgb[k * 3 + 1] ||
                     rgb[k * 3 + 2] != other.rgb[k * 3 + 2];
        return count;
    }
};

std::string frame_path(const TempDir& dir, int frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", frame);
    return dir.file(name);
}

double hue_distance(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 1.0 - d);
}

// The whole show, once (ctest runs every test in a process of its own, and a run takes minutes),
// with the music clock following the frame count so every scene change falls on the same frame
// in every run.
TEST(WholeShow, PlaysFromTheFirstSceneToTheLastOnItsMarks)
{
    // GL's error state is read after every draw of the show: none may fail (WebGL would refuse
    // what desktop GL lets pass, and a failed capture leaves a figure without its bands).
    const ProgramResult run = run_show({"--offline-clock"}, 900.0, {}, {"AURELUNE_GL_CHECK=1"});
    const std::vector<SceneChange> trace = scene_trace(run.out);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err.find("gl: "), std::string::npos) << run.err;
    ASSERT_EQ(trace.size(), 26u) << run.out;
    for (int scene = 1; scene <= 25; ++scene)
        EXPECT_EQ(trace[scene - 1].scene, scene);
    EXPECT_EQ(trace.back().scene, 0);
    for (size_t k = 1; k < trace.size(); ++k)
        EXPECT_GE(trace[k].frame, trace[k - 1].frame);

    // Scene 1 ends on its 722nd frame (frame 721 counting from 0): the single-precision sum of
    // 1/60 steps first exceeds 12 after 721 of them.
    EXPECT_EQ(find_scene(trace, 2)->frame, 721);
    // Scene 6 starts the cover's animation and ends at once; scene 7 waits for more than 5 s of
    // scene clock, which the single-precision sum of 1/60 steps passes after 300 of them.
    EXPECT_EQ(find_scene(trace, 7)->frame, find_scene(trace, 6)->frame + 1);
    EXPECT_EQ(find_scene(trace, 8)->frame - find_scene(trace, 7)->frame, 300);

    const double marks[] = {69.80, 80.885178, 85.30, 94.40, 101.3, 117.0, 129.0, 138.0, 153.0, 165.0};
    for (int scene = 10; scene <= 19; ++scene) {
        const SceneChange next = *find_scene(trace, scene + 1);
        const double mark_ms = 1000.0 * marks[scene - 10];
        EXPECT_GT(next.music_ms, mark_ms) << "scene " << scene;
        EXPECT_LE(next.music_ms - FRAME_MS, mark_ms + 1.0) << "scene " << scene;
    }

    // Scene 20 fades from 170 s by 0.0023 a frame: 435 frames.
    EXPECT_NEAR(find_scene(trace, 21)->music_ms, 170000 + 435 * FRAME_MS, 2 * FRAME_MS);
    // Four cycles of 57 steps, one step every fourth frame of the show.
    const int last_scene_frames = trace.back().frame - find_scene(trace, 25)->frame;
    EXPECT_GE(last_scene_frames, 4 * 57 * 4 - 4);
    EXPECT_LE(last_scene_frames, 4 * 57 * 4 + 4);
}

// Frames of a rehearsal run, read back from the PNG files the program writes. The trace counts
// frames from the show's first; the recording starts with the rehearsed scene's first.
struct Capture {
    TempDir dir;
    ProgramResult run;
    std::vector<SceneChange> trace;
    int first_frame = 0;

    Capture(int scene, int frames)
    {
        run = run_show({"--scene", std::to_string(scene), "--frames", std::to_string(frames), "--capture",
                        dir.path() + "/"},
                       300.0);
        trace = scene_trace(run.out);
        if (const std::optional<SceneChange> start = find_scene(trace, scene))
            first_frame = start->frame;
    }
    // The n-th frame recorded.
    Frame frame(int n) const { return Frame(frame_path(dir, n)); }
    // The frame the show numbers `show_frame`.
    Frame frame_of_show(int show_frame) const { return frame(show_frame - first_frame); }
};

// The model's light grey stone under white lights: colourless, where even the palest stars are
// tinted, and brighter than the night sky.
bool stone(int r, int g, int b)
{
    return std::max({r, g, b}) - std::min({r, g, b}) <= 4 && std::min({r, g, b}) > 60;
}

// The cover's sunrise under the scene's light: warm and fairly bright.
bool warm(int r, int g, int b)
{
    return r > 100 && g > 60 && r - b > 25;
}

TEST(ShowFrames, TheFirstScenesShowTheModelAndTheCoverInFrontOfTheStars)
{
    // The measures first, on a frame of nothing but the starfield (scene 21, before the credits).
    Capture sky(21, 2);
    ASSERT_EQ(sky.run.exit_status, 0) << sky.run.err;
    const Frame stars = sky.frame(1);
    ASSERT_TRUE(stars.loaded());
    EXPECT_LT(stars.largest_patch(stone).size(), 20u);
    EXPECT_LT(stars.largest_patch(warm).size(), 20u);

    Capture start(1, 2);
    ASSERT_EQ(start.run.exit_status, 0) << start.run.err;
    const Frame first = start.frame(0);
    ASSERT_TRUE(first.loaded());
    EXPECT_GT(first.largest_patch(stone).size(), 50u);   // the lit model, small and far
    EXPECT_LT(first.vivid_share(), 0.01);         // no figure of the tunnel yet

    Capture pass(3, 41);
    ASSERT_EQ(pass.run.exit_status, 0) << pass.run.err;
    const Frame near = pass.frame(40);
    ASSERT_TRUE(near.loaded());
    EXPECT_GT(near.largest_patch(stone).size(), 400u);   // the model, close by
    EXPECT_GT(near.largest_patch(warm).size(), 50u);     // the cover beside it
}

// Scene 2 flies down towards the figure's head and shoulders, face on: the figure, not the stars
// beside it, fills the middle of the picture.
TEST(ShowFrames, TheFigureFillsTheCentreOfSceneTwo)
{
    Capture run(2, 181);
    ASSERT_EQ(run.run.exit_status, 0) << run.run.err;
    const Frame frame = run.frame(180);
    ASSERT_TRUE(frame.loaded());
    const int w = frame.width / 10, h = frame.height / 10;
    const int x0 = (frame.width - w) / 2, y0 = (frame.height - h) / 2;
    int covered = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const unsigned char* p = &frame.rgb[(static_cast<size_t>(y) * frame.width + x) * 3];
            covered += stone(p[0], p[1], p[2]);
        }
    EXPECT_EQ(covered, w * h);
}

// Under the show's lights (ambient 0.5, directional 0.9) the figure keeps its shading, where a
// white texture clamped about two thirds of it to pure white. The figure is the frame's one large
// patch of stone; the cover beside it is warm and the stars are specks.
TEST(ShowFrames, TheLitFigureIsMostlyBelowPureWhiteInSceneFour)
{
    Capture run(4, 61);
    ASSERT_EQ(run.run.exit_status, 0) << run.run.err;
    const Frame frame = run.frame(60);
    ASSERT_TRUE(frame.loaded());
    const std::vector<size_t> figure = frame.largest_patch(stone);
    ASSERT_GT(figure.size(), 500u);
    size_t pure_white = 0;
    for (size_t k : figure)
        pure_white += frame.rgb[k * 3] == 255 && frame.rgb[k * 3 + 1] == 255 && frame.rgb[k * 3 + 2] == 255;
    EXPECT_LT(pure_white, figure.size() / 5);
}

TEST(ShowFrames, EachPolygonSetBringsItsOwnHues)
{
    // The nearest figures of each set dominate the picture; their hues come from the set's start
    // hue and step: orange for the first set, cyan-blue for the fourth, cyan for the tenth.
    const struct {
        int scene;
        double hue;
    } cases[] = {{10, 0.10}, {13, 0.55}, {19, 0.50}};
    for (const auto& c : cases) {
        Capture run(c.scene, 31);
        ASSERT_EQ(run.run.exit_status, 0) << run.run.err;
        const Frame frame = run.frame(30);
        ASSERT_TRUE(frame.loaded());
        EXPECT_GT(frame.vivid_share(), 0.05) << "scene " << c.scene;
        EXPECT_LT(hue_distance(frame.vivid_hue(), c.hue), 0.12) << "scene " << c.scene << ": " << frame.vivid_hue();
    }
}

TEST(ShowFrames, TheFiguresFadeOutByTheEndOfSceneTwenty)
{
    Capture run(20, 760);
    ASSERT_EQ(run.run.exit_status, 0) << run.run.err;
    const std::optional<SceneChange> credits = find_scene(run.trace, 21);
    ASSERT_TRUE(credits) << run.run.out;
    const Frame first = run.frame(0);
    const Frame last = run.frame_of_show(credits->frame - 1);
    ASSERT_TRUE(first.loaded());
    ASSERT_TRUE(last.loaded());
    EXPECT_GT(first.vivid_share(), 0.05);
    EXPECT_LT(last.vivid_share(), 0.002);
}

TEST(ShowFrames, CreditTextWritesItselfOnOnceTheMusicPassesItsMark)
{
    // The figures have faded by 177 s, past the credits' mark at 172 s: the line writes itself on
    // from the scene's first frame, a letter every sixth frame of the show, and off again.
    Capture run(21, 220);
    ASSERT_EQ(run.run.exit_status, 0) << run.run.err;
    const std::optional<SceneChange> credits = find_scene(run.trace, 21);
    ASSERT_TRUE(credits) << run.run.out;
    EXPECT_GT(credits->music_ms, 172000);
    const Frame first = run.frame(0);
    ASSERT_TRUE(first.loaded());
    const Frame written = run.frame(60);
    const Frame moved_on = run.frame(219);   // the line's tail is being taken off by now
    EXPECT_GT(written.differing_pixels(first), 100u);
    EXPECT_GT(moved_on.differing_pixels(first), 100u);
    EXPECT_GT(moved_on.differing_pixels(written), 100u);
}

// At 960x540 frame 603 of scene 3 saw the model's old wrapped texture seam edge on. With
// anisotropic filtering the software rasteriser sampled that footprint for over three minutes in
// one frame; the 620 frames take about 15 s when nothing stalls, and no texture the model is
// given may bring the stall back.
TEST(ShowFrames, TheModelsTextureSeamSeenEdgeOnDoesNotStallAFrame)
{
    ProgramResult r = run_program(EXE, {"-f", "-x", "960", "-y", "540", "-a", "0", "--scene", "3", "--frames", "620",
                                        "--offline-clock"},
                                  ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}}, 100.0);
    EXPECT_EQ(r.exit_status, 0) << "status 137 is the kill after 100 s\n" << r.err;
}

// One timeline in every mode: a rehearsal reaches its scene by running the frames before it
// undrawn, so from there on its frames are the whole show's, byte for byte.
TEST(Timeline, ARehearsalGivesTheWholeShowsFramesFromItsFirst)
{
    const std::vector<std::string> small = {"-x", "128", "-y", "72"};
    const int FRAMES = 5;
    TempDir whole;
    std::vector<std::string> args = small;
    // Scene 13, the last compared, begins on frame 5119.
    args.insert(args.end(), {"--frames", "5124", "--capture", whole.path() + "/"});
    const ProgramResult full = run_show(args, 600.0);
    ASSERT_EQ(full.exit_status, 0) << full.err;
    const std::vector<SceneChange> trace = scene_trace(full.out);
    for (int scene : {5, 9, 13}) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        const std::optional<SceneChange> start = find_scene(trace, scene);
        ASSERT_TRUE(start) << full.out;
        TempDir part;
        args = small;
        args.insert(args.end(), {"--scene", std::to_string(scene), "--frames", std::to_string(FRAMES), "--capture",
                                 part.path() + "/"});
        const ProgramResult rehearsal = run_show(args);
        ASSERT_EQ(rehearsal.exit_status, 0) << rehearsal.err;
        for (int k = 0; k < FRAMES; ++k) {
            const std::string mine = KORFileUtils::read_file_to_string(frame_path(part, k));
            ASSERT_FALSE(mine.empty()) << "frame " << k;
            EXPECT_TRUE(mine == KORFileUtils::read_file_to_string(frame_path(whole, start->frame + k)))
                << "frame " << k << " of the rehearsal, " << start->frame + k << " of the show";
        }
        EXPECT_FALSE(std::filesystem::exists(frame_path(part, FRAMES)));
    }
}

// A copy of the program whose assets are the build's, but for the music: cut short, or missing.
class ShortMusic {
public:
    explicit ShortMusic(double seconds)
    {
        _exe = _dir.file("aurelune");
        std::filesystem::copy_file(EXE, _exe);
        std::filesystem::permissions(_exe, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(_dir.file("assets"));
        const std::string music = "demo_final_tuned.ogg";
        for (const auto& entry : std::filesystem::directory_iterator(AURELUNE_ASSET_DIR))
            if (entry.path().filename() != music)
                std::filesystem::create_symlink(entry.path(), _dir.file("assets/" + entry.path().filename().string()));
        if (seconds > 0)
            cut = run_program("/usr/bin/ffmpeg", {"-v", "error", "-i", std::string(AURELUNE_ASSET_DIR) + "/" + music,
                                                  "-t", std::to_string(seconds), "-c", "copy",
                                                  _dir.file("assets/" + music)});
    }

    ProgramResult run(std::vector<std::string> args) const
    {
        std::vector<std::string> all = {"-f", "-x", "96", "-y", "54", "-a", "0", "--trace-scenes"};
        all.insert(all.end(), args.begin(), args.end());
        return run_program(_exe, all, ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}}, 300.0);
    }
    std::string file(const std::string& name) const { return _dir.file(name); }

    ProgramResult cut;

private:
    TempDir _dir;
    std::string _exe;
};

TEST(Timeline, AShowWithAShortTrackOrNoneGoesOnToItsLastScene)
{
    // Scene 24 begins at 193 s, long after a 115 s track ends; without a track the show runs
    // on its frame clock alone.
    for (double seconds : {115.0, 0.0}) {
        SCOPED_TRACE(seconds > 0 ? "short track" : "no track");
        ShortMusic show(seconds);
        if (seconds > 0) {
            ASSERT_EQ(show.cut.exit_status, 0) << show.cut.err;
        }
        const ProgramResult r = show.run({"--scene", "24", "--offline-clock"});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        const std::vector<SceneChange> trace = scene_trace(r.out);
        ASSERT_GE(trace.size(), 2u) << r.out;
        EXPECT_EQ(trace[trace.size() - 2].scene, 25) << r.out;
        EXPECT_EQ(trace.back().scene, 0) << r.out;
    }
}

TEST(Timeline, ARecordingPadsAShortTrackWithSilenceToItsLength)
{
    ShortMusic show(115.0);
    ASSERT_EQ(show.cut.exit_status, 0) << show.cut.err;
    const std::string video = show.file("credits.mkv");
    const ProgramResult r = show.run({"--scene", "24", "--frames", "120", "--capture", video});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const ProgramResult probe = run_program("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries",
                                                                 "packet=pts_time", "-of", "csv=p=0", video});
    ASSERT_EQ(probe.exit_status, 0) << probe.err;
    ASSERT_FALSE(probe.out.empty()) << "no audio in the recording";
    const double last_packet = std::stod(probe.out.substr(probe.out.rfind('\n', probe.out.size() - 2) + 1));
    EXPECT_GT(last_packet, 1.9);   // 120 frames are 2 s
}

TEST(Timeline, ARehearsalOfASceneTheShowNeverReachesSaysSo)
{
    const ProgramResult r = run_show({"--scene", "26", "--offline-clock"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("[host] --scene 26: the show ended in scene 25, before it reached scene 26\n"),
              std::string::npos)
        << r.err;
}

// The show's status lines repeat what the driver granted, not what was asked of it (under Xvfb
// a request for 8 samples gets 4).
TEST(ShowStatus, TheSampleCountIsTheOneGranted)
{
    ProgramResult r = run_program(EXE, {"-f", "-x", "64", "-y", "64", "-a", "8", "--frames", "1"},
                                  ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}}, 100.0);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::smatch m;
    const std::string out = r.out;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("video: [^\n]*, (\\d+) MSAA samples \\(8 requested\\)"))) << out;
    EXPECT_NE(out.find("\n[video] " + m[1].str() + " MSAA samples\n"), std::string::npos) << out;
}

// Escape and the window's close button end the show after the frame in progress, normally.
TEST(ShowEnds, OnEscapeOrWindowCloseDuringTheTunnel)
{
    const struct {
        const char* how;
        std::function<void(int)> act;
    } cases[] = {
        {"escape",
         [](int pid) {
             // An event of the window's own: a key pressed through the server's keyboard stays
             // its state, which a window opened by a later test can inherit.
             for (int attempt = 0; attempt < 300 && !send_window_key(pid, XK_Escape); ++attempt)
                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }},
        {"close",
         [](int pid) {
             for (int attempt = 0; attempt < 300 && !request_window_close(pid); ++attempt)
                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }},
    };
    for (const auto& c : cases) {
        bool drawing = false;
        ProgramResult r = run_show({"--scene", "15"}, 120.0, [&](int pid) {
            // The scenes before 15 run undrawn: figures on screen are the sign that the tunnel
            // is being drawn. Only a hang runs out the limit.
            std::vector<WindowPixel> pixels;
            int width = 0, height = 0;
            for (int attempt = 0; attempt < 1200 && !drawing; ++attempt) {
                drawing = read_window_image(pid, pixels, width, height) &&
                          std::any_of(pixels.begin(), pixels.end(),
                                      [](const WindowPixel& p) { return vivid(p.r, p.g, p.b); });
                if (!drawing)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            c.act(pid);
        });
        EXPECT_TRUE(drawing) << c.how << ": the tunnel never showed";
        EXPECT_EQ(r.exit_status, 0) << c.how << ": " << r.err;
        // The rehearsal runs the scenes before 15 undrawn; the user ends it during 15.
        const std::vector<SceneChange> trace = scene_trace(r.out);
        ASSERT_GE(trace.size(), 2u) << c.how << ": " << r.out;
        EXPECT_EQ(trace[trace.size() - 2].scene, 15) << c.how;
        EXPECT_EQ(trace.back().scene, 0) << c.how;
        // Ended by the user well before the scene's own mark at 117 s.
        EXPECT_LT(trace.back().music_ms, 110000) << c.how;
    }
}

}  // namespace

// The examples as a user runs them: by name from the scripts folder of the built program's
// assets, with nothing but the files the build makes, captured a few frames at a small size.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KORFileUtils.h"
#include "KORImage.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace {

const int WIDTH = 160, HEIGHT = 90;

struct Frame {
    std::vector<unsigned char> rgb;

    unsigned char at(int x, int y, int c) const { return rgb[3 * (y * WIDTH + x) + c]; }
    bool same_colour(int x, int y, int u, int v) const
    {
        for (int c = 0; c < 3; ++c)
            if (at(x, y, c) != at(u, v, c))
                return false;
        return true;
    }
    // Pixels that differ from the top-left corner: the background, in every example.
    int drawn() const
    {
        int count = 0;
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x)
                count += !same_colour(x, y, 0, 0);
        return count;
    }
};

Frame load_frame(const std::string& path)
{
    int width = 0, height = 0;
    unsigned char* pixels = KORImage::load_image(path, &width, &height, nullptr, KORImage::LOAD_RGB);
    Frame frame;
    if (pixels && width == WIDTH && height == HEIGHT)
        frame.rgb.assign(pixels, pixels + WIDTH * HEIGHT * 3);
    KORImage::free_image_data(pixels);
    return frame;
}

// Runs `aurelune -s NAME` for `frames` frames into PNGs; the frames in order.
std::vector<Frame> capture(const std::string& name, int frames)
{
    if (!std::getenv("DISPLAY"))
        ADD_FAILURE() << "no DISPLAY: run the tests through the test command, which starts Xvfb";
    TempDir dir;
    ProgramResult r = run_program(AURELUNE_EXE,
                                  {"-f", "-x", std::to_string(WIDTH), "-y", std::to_string(HEIGHT), "-a", "0", "-s", name,
                                   "--frames", std::to_string(frames), "--capture", dir.path() + "/"},
                                  ProgramEnv{{}, {"SDL_AUDIODRIVER=dummy"}}, 120.0);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");   // no error, no failed load
    std::vector<Frame> captured;
    for (int k = 0; k < frames; ++k) {
        char file[32];
        std::snprintf(file, sizeof file, "frame_%06d.png", k);
        captured.push_back(load_frame(dir.file(file)));
        EXPECT_EQ(captured.back().rgb.size(), static_cast<size_t>(WIDTH * HEIGHT * 3)) << file;
    }
    return captured;
}

TEST(Examples, AreInstalledWithTheAssetsAndDrawMoreThanABackground)
{
    struct Case {
        const char* name;
        int least_drawn;   // pixels of the last frame that are not the background
    };
    // A frame of one colour draws nothing; the cube with its stars fills most of the view, the
    // others draw a fraction of it (a line of text, thin outlines, a small cube).
    const Case cases[] = {{"lit_cube", 2000}, {"text", 100}, {"polygon_tunnel", 60}, {"synced", 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(AURELUNE_ASSET_DIR) + "/scripts/" + c.name + ".lua"));
        std::vector<Frame> frames = capture(c.name, 3);
        ASSERT_FALSE(frames.back().rgb.empty());
        EXPECT_GE(frames.back().drawn(), c.least_drawn);
    }
}

// The synced example's cube is largest on a beat and has shrunk half a beat later.
TEST(Examples, TheSyncedCubeJumpsOnTheBeat)
{
    // The music's first section has a beat of 0.518 s: frame 0 is on a beat, frame 32 just after one.
    std::vector<Frame> frames = capture("synced", 33);
    ASSERT_EQ(frames.size(), 33u);
    const int on_beat = frames[0].drawn(), between = frames[15].drawn();
    EXPECT_GT(on_beat, between * 3 / 2) << on_beat << " pixels on the beat, " << between << " between";
    EXPECT_GT(frames[32].drawn(), between * 3 / 2);
}

// The README walks a new user through this example: its listing must be the file that runs.
TEST(Examples, TheReadmeShowsTheSyncedExampleAsItIs)
{
    const std::string readme = KORFileUtils::read_file_to_string(std::string(AURELUNE_SOURCE_DIR) + "/README.md");
    const std::string synced = KORFileUtils::read_file_to_string(std::string(AURELUNE_SOURCE_DIR) + "/examples/synced.lua");
    ASSERT_FALSE(synced.empty());
    EXPECT_NE(readme.find("```lua\n" + synced + "```\n"), std::string::npos);
}

} // namespace

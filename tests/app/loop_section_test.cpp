/*
 * Checks how LoopSection::parse turns "from:to" text into a section of times or of scenes, and
 * which texts it refuses. Accepted texts run through a table of expected values, refused ones
 * through a plain list, and each text gets a fresh LoopSection.
 */
#include <gtest/gtest.h>

#include "LoopSection.h"

namespace {

TEST(LoopSection, ParsesTimesAndScenes)
{
    struct Case {
        const char* text;
        LoopSection::Kind kind;
        // Seconds become frames at 60 per second: 12 gives 720, 20.5 gives 1230, and 0.02 is 1.2
        // frames, kept as 1.
        long from_frame, to_frame;   // times
        int from_scene, to_scene;    // scenes
    } cases[] = {
        {"12:20.5", LoopSection::TIMES, 720, 1230, 0, 0},
        {"0:0.02", LoopSection::TIMES, 0, 1, 0, 0},      // one frame is the shortest section
        {".5:1", LoopSection::TIMES, 30, 60, 0, 0},
        {"s3:s5", LoopSection::SCENES, 0, 0, 3, 5},
        {"s14:s14", LoopSection::SCENES, 0, 0, 14, 14},  // one scene, again and again
    };
    for (const Case& c : cases) {
        LoopSection loop;
        std::string why;
        ASSERT_TRUE(LoopSection::parse(c.text, loop, why)) << c.text << ": " << why;
        EXPECT_EQ(loop.kind, c.kind) << c.text;
        if (c.kind == LoopSection::TIMES) {
            EXPECT_EQ(loop.from_frame(), c.from_frame) << c.text;
            EXPECT_EQ(loop.to_frame(), c.to_frame) << c.text;
        } else {
            EXPECT_EQ(loop.from_scene, c.from_scene) << c.text;
            EXPECT_EQ(loop.to_scene, c.to_scene) << c.text;
            // The last scene belongs to the section: s3:s5 is past its end at 6, not at 5.
            EXPECT_FALSE(loop.past_end(c.to_scene)) << c.text;
            EXPECT_TRUE(loop.past_end(c.to_scene + 1)) << c.text;
        }
    }
}

TEST(LoopSection, RefusesWhatDoesNotPlayForward)
{
    // 1:1.005 does run forward, but 60 and 60.3 frames are less than one frame apart. The scene
    // numbers of the last entry do not fit a 32-bit int.
    for (const char* text : {"", "12", ":", "1:", ":2", "1:2:3", "2:1", "1:1", "1:1.005", "s0:s2", "s3:s2", "s2:3",
                             "2:s3", "-1:2", "1:inf", "nan:2", "1e9:1e10", "s:s2", "s2x:s3", "0x10:0x20", " 1:2",
                             "s99999999999:s100000000000"}) {
        LoopSection loop;
        std::string why;
        EXPECT_FALSE(LoopSection::parse(text, loop, why)) << "'" << text << "'";
        EXPECT_FALSE(why.empty()) << text;
        EXPECT_FALSE(loop.is_set()) << text;
    }
}

} // namespace

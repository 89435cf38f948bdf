// The --stats table from frames whose times and offsets are given, not measured.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "FrameStats.h"

namespace {

using Clock = FrameStats::Clock;

Clock::time_point at_ms(double ms)
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
}

std::string row_of(const std::string& table, const std::string& label)
{
    std::smatch m;
    const std::regex row("stats: +" + label + " [^\n]*\n");
    return std::regex_search(table, m, row) ? m.str() : "";
}

} // namespace

TEST(FrameStats, ScenesCountDrawnAndLogicOnlyFramesAndMeasureTheMusicAgainstThePicture)
{
    FrameStats stats;
    // Scene 9: drawn every 20 ms, the music 2, 4 and 30 ms past each frame; one frame only stepped.
    stats.frame_at(at_ms(0), 9, true, 2.0, 0.0);
    stats.frame_at(at_ms(10), 9, false, NAN, 16.7);
    stats.frame_at(at_ms(20), 9, true, 4.0, 33.3);
    stats.frame_at(at_ms(40), 9, true, 30.0, 50.0);
    // Scene 10 begins on a logic-only frame; its first drawn frame is 33.3 ms of frame clock into
    // the scene and the music 5 ms past it: the scene was seen 38.3 ms after its time.
    stats.frame_at(at_ms(45), 10, false, NAN, 0.0);
    stats.frame_at(at_ms(50), 10, false, NAN, 16.7);
    stats.frame_at(at_ms(80), 10, true, 5.0, 33.3);
    const std::string table = stats.table();

    EXPECT_EQ(table.rfind("stats: scene  frames  drawn median ms    p99 ms   late  music ms  start ms  first ms\n", 0), 0u)
        << table;
    EXPECT_EQ(row_of(table, "9"), "stats:     9       4      3     20.00     20.00      1      +4.0      +2.0         -\n");
    EXPECT_EQ(row_of(table, "10"), "stats:    10       3      1     40.00     40.00      0      +5.0     +38.3     40.00\n");
    EXPECT_EQ(row_of(table, "all"), "stats:   all       7      4     20.00     40.00      1      +5.0         -         -\n");
    EXPECT_NE(table.find("stats: frames drawn 4, logic-only 3, largest picture-music difference 30.0 ms, "
                         "0 more than 50 ms\n"),
              std::string::npos)
        << table;
}

TEST(FrameStats, FramesMoreThanFiftyMillisecondsFromTheMusicAreCountedEitherWay)
{
    FrameStats stats;
    const double offsets[] = {50.0, 50.1, -50.0, -72.0, 12.0, NAN};
    double ms = 0.0;
    for (double offset : offsets)
        stats.frame_at(at_ms(ms += 20.0), 3, true, offset, 0.0);
    stats.frame_at(at_ms(ms += 20.0), 3, false, NAN, 0.0);
    const std::string table = stats.table();
    EXPECT_NE(table.find("largest picture-music difference 72.0 ms, 2 more than 50 ms\n"), std::string::npos) << table;
}

TEST(FrameStats, WithoutMusicLateMeansBehindTheSixtyHertzSchedule)
{
    // A recording or an offline run: no music is heard, so the columns that need it show dashes.
    FrameStats stats;
    stats.frame_at(at_ms(0), 1, true, NAN, 0.0);
    stats.frame_at(at_ms(16), 1, true, NAN, 16.7);
    stats.frame_at(at_ms(60), 1, true, NAN, 33.3);   // due by 50 ms
    const std::string table = stats.table();
    EXPECT_EQ(row_of(table, "1"), "stats:     1       3      3     44.00     44.00      1         -         -         -\n") << table;
    EXPECT_NE(table.find("largest picture-music difference - ms"), std::string::npos) << table;
}

TEST(FrameStats, PercentilesTakeTheNearestRank)
{
    const std::vector<double> values = {5, 1, 4, 2, 3};
    EXPECT_EQ(FrameStats::percentile(values, 0.0), 1.0);
    EXPECT_EQ(FrameStats::percentile(values, 0.5), 3.0);
    EXPECT_EQ(FrameStats::percentile(values, 0.99), 5.0);
    EXPECT_EQ(FrameStats::percentile({}, 0.5), 0.0);
}

// The GL calls of drawn frames, per scene: the median of all of a frame's, the mean of each kind.
TEST(FrameStats, GlCallsAreTabledPerSceneByKind)
{
    FrameStats stats;
    EXPECT_EQ(stats.gl_table(), "");   // nothing counted, nothing said
    stats.gl_calls(13, {10, 2, 0, 0, 0, 0, 0, 0});
    stats.gl_calls(13, {30, 4, 6, 0, 0, 0, 0, 0});
    stats.gl_calls(13, {20, 0, 0, 0, 0, 0, 0, 1});
    stats.gl_calls(18, {1, 1, 1, 1, 1, 1, 1, 1});
    const std::string table = stats.gl_table();
    EXPECT_EQ(table,
              "stats: GL calls a drawn frame: scene    median      draw     state   uniform attribute   binding"
              "      data     query    object\n"
              "stats: GL calls a drawn frame:    13        21      20.0       2.0       2.0       0.0       0.0"
              "       0.0       0.0       0.3\n"
              "stats: GL calls a drawn frame:    18         8       1.0       1.0       1.0       1.0       1.0"
              "       1.0       1.0       1.0\n")
        << table;
}

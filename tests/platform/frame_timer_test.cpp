/*
 * Checks how frame times are measured and added up. end_frame takes the frame's length from the
 * caller and adds it to the elapsed total, while begin_frame measures real time since the last
 * end_frame and answers a fixed constant as long as there is none to measure from.
 */
#include <thread>

#include <gtest/gtest.h>

#include "KORFrameTimer.h"

namespace {

TEST(FrameTimer, NewTimerAnswersOneSixtiethAndZeroes)
{
    KORFrameTimer timer;
    EXPECT_EQ(timer.begin_frame(), 0.016666668f);
    EXPECT_EQ(timer.get_elapsed_time(), 0.0f);
    EXPECT_EQ(timer.get_elapsed_frames(), 0);
}

TEST(FrameTimer, ElapsedTimeIsTheSumOfFrameTimesNotWallTime)
{
    KORFrameTimer timer;
    float expected = 0.0f;
    for (int i = 0; i < 720; ++i) {
        timer.end_frame(1.0f / 60.0f);
        expected += 1.0f / 60.0f;
    }
    EXPECT_EQ(timer.get_elapsed_frames(), 720);
    EXPECT_EQ(timer.get_elapsed_time(), expected);   // same float accumulation
    EXPECT_NEAR(timer.get_elapsed_time(), 12.0f, 1e-3f);
    EXPECT_EQ(timer.get_last_frame_time(), 1.0f / 60.0f);
}

TEST(FrameTimer, ResetClearsCountersButKeepsLastFrameTime)
{
    KORFrameTimer timer;
    timer.end_frame(0.5f);
    timer.set_elapsed_frames(41);
    timer.set_elapsed_time(3.5f);
    EXPECT_EQ(timer.get_elapsed_frames(), 41);
    EXPECT_EQ(timer.get_elapsed_time(), 3.5f);
    // Reset also forgets when the last frame ended, so begin_frame below answers the constant
    // again although end_frame has run.
    timer.reset();
    EXPECT_EQ(timer.begin_frame(), 0.016666668f);
    EXPECT_EQ(timer.get_elapsed_frames(), 0);
    EXPECT_EQ(timer.get_elapsed_time(), 0.0f);
    EXPECT_EQ(timer.get_last_frame_time(), 0.5f);
}

TEST(FrameTimer, BeginFrameMeasuresMillisecondsSinceTheLastEnd)
{
    KORFrameTimer timer;
    timer.end_frame(1.0f / 60.0f);
    // sleep_for blocks for at least the time given, so 120 ms is a firm lower bound; the upper one
    // leaves room for a busy machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    float ms = timer.begin_frame();
    EXPECT_GE(ms, 120.0f);
    EXPECT_LT(ms, 2000.0f);   // a unit mix-up (seconds, microseconds) lands far outside
}

TEST(FrameTimer, MillisecondsBetweenBorrowsAcrossASecond)
{
    struct Case {
        KORFrameTimer::timestamp from, to;
        float ms;
    };
    // In the first row the seconds differ by 2 and the nanoseconds by -750000000, which gives 2000
    // - 750 = 1250 ms.
    const Case cases[] = {
        {{10, 900000000}, {12, 150000000}, 1250.0f},
        {{10, 0}, {10, 16666667}, 16.666667f},
        {{5, 999999999}, {6, 1}, 0.000002f},
        {{7, 500000000}, {7, 500000000}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(KORFrameTimer::milliseconds_between(c.from, c.to), c.ms);
}

} // namespace

// The three clocks the sound system reads positions from, against a fake monotonic clock.
#include <gtest/gtest.h>

#include "KORDeviceClock.h"
#include "KOROfflineClock.h"
#include "KORWallClock.h"

namespace {

const int RATE = 44100;
const int64_t MS = 1000000;

} // namespace

TEST(AudioClock, TheDeviceClockHearsWhatTheCallbackTookLessTheBufferAheadOfTheSpeaker)
{
    int64_t now = 0;
    KORDeviceClock::Report report;
    KORDeviceClock clock([&] { return report; }, 1024, [&] { return now; });
    clock.restart(5000.0, RATE);
    // Before the device takes a block of this playback nothing of it is heard.
    EXPECT_EQ(clock.playing_frame(), 5000.0);

    report = {true, 0, 10000, 1024, false};
    struct Case {
        int64_t since_callback_ns;
        bool at_end;
        double heard;
    };
    const Case cases[] = {
        {0, false, 10000 - 1024},             // the callback's first frame is a buffer away
        {10 * MS, false, 10000 - 1024 + 441}, // moving on with the monotonic clock between callbacks
        {100 * MS, false, 10000},             // never past what the device was given: it is starved
        {100 * MS, true, 10000},              // at the end, no further than the last frame given
        {10 * MS, true, 10000 - 1024 + 441},
    };
    for (const Case& c : cases) {
        report.at_end = c.at_end;
        now = c.since_callback_ns;
        EXPECT_NEAR(clock.playing_frame(), c.heard, 1e-6) << c.since_callback_ns << " " << c.at_end;
    }
}

TEST(AudioClock, TheWallClockRunsFromWhereItRestarted)
{
    int64_t now = 7 * MS;
    KORWallClock clock([&] { return now; });
    clock.restart(500.0, RATE);
    EXPECT_EQ(clock.playing_frame(), 500.0);
    now += 1000 * MS;
    EXPECT_NEAR(clock.playing_frame(), 500.0 + RATE, 1e-6);
    EXPECT_FALSE(clock.is_driven());
}

TEST(AudioClock, TheOfflineClockMovesOnlyWhenDriven)
{
    KOROfflineClock clock;
    clock.restart(100.0, 1000);
    EXPECT_EQ(clock.playing_frame(), 100.0);
    clock.advance(0.5);
    EXPECT_EQ(clock.playing_frame(), 600.0);
    EXPECT_TRUE(clock.is_driven());
}

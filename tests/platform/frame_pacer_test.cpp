#include <vector>

#include <gtest/gtest.h>

#include "KORClock.h"
#include "KORFramePacer.h"

namespace {

const int64_t MS = 1000000;

// A fake monotonic clock: sleeping moves it, and each frame "renders" for a set time.
struct FakeClock {
    int64_t now = 1000 * MS;
    std::vector<int64_t> sleeps_until;

    KORFramePacer pacer()
    {
        return KORFramePacer([this] { return now; },
                             [this](int64_t t) {
                                 sleeps_until.push_back(t);
                                 if (t > now)
                                     now = t;
                             });
    }
};

TEST(FramePacer, FastFramesLandOnASixtiethGridWithoutDrift)
{
    FakeClock clock;
    KORFramePacer pacer = clock.pacer();
    pacer.set_rate(60.0);
    int64_t start = clock.now;
    pacer.pace();
    for (int frame = 1; frame <= 600; ++frame) {
        clock.now += 2 * MS;   // render work well under a frame
        pacer.pace();
        // Slot k is exactly start + k/60 s, not an accumulated sum of rounded periods.
        EXPECT_EQ(clock.now, start + (frame * 1000000000LL + 30) / 60) << "frame " << frame;
    }
}

TEST(FramePacer, SleepOvershootDoesNotAccumulate)
{
    FakeClock clock;
    KORFramePacer pacer([&clock] { return clock.now; },
                        [&clock](int64_t t) { clock.now = t + 3 * MS / 10; });   // oversleeps 0.3 ms
    pacer.set_rate(60.0);
    int64_t start = clock.now;
    pacer.pace();
    for (int frame = 1; frame <= 300; ++frame) {
        clock.now += MS;
        pacer.pace();
    }
    // 300 frames at 60 per second is 5 s; overshoot shows only once, not 300 times.
    EXPECT_NEAR(static_cast<double>(clock.now - start), 5e9, 0.5 * MS);
}

TEST(FramePacer, AFrameLateByLessThanAPeriodIsCaughtUpOnTheGrid)
{
    FakeClock clock;
    KORFramePacer pacer = clock.pacer();
    pacer.set_rate(50.0);   // 20 ms slots
    int64_t start = clock.now;
    pacer.pace();
    clock.now += 30 * MS;   // slot 1 (20 ms) missed by 10 ms
    pacer.pace();
    EXPECT_TRUE(clock.sleeps_until.empty());
    clock.now += 1 * MS;    // 31 ms: next slot is 40 ms
    pacer.pace();
    ASSERT_EQ(clock.sleeps_until.size(), 1u);
    EXPECT_EQ(clock.sleeps_until[0], start + 40 * MS);
}

TEST(FramePacer, AFrameLateByAWholePeriodReanchorsInsteadOfRushing)
{
    FakeClock clock;
    KORFramePacer pacer = clock.pacer();
    pacer.set_rate(50.0);
    pacer.pace();
    clock.now += 500 * MS;   // a long stall (loading, a debugger)
    int64_t resumed = clock.now;
    pacer.pace();
    for (int frame = 1; frame <= 3; ++frame) {
        clock.now += 1 * MS;
        pacer.pace();
        EXPECT_EQ(clock.now, resumed + frame * 20 * MS);
    }
}

TEST(FramePacer, RateZeroNeverSleepsAndRateChangeRestartsTheGrid)
{
    FakeClock clock;
    KORFramePacer pacer = clock.pacer();
    pacer.set_rate(0.0);
    for (int i = 0; i < 10; ++i)
        pacer.pace();
    EXPECT_TRUE(clock.sleeps_until.empty());
    EXPECT_EQ(pacer.get_rate(), 0.0);

    pacer.set_rate(-5.0);
    EXPECT_EQ(pacer.get_rate(), 0.0);

    pacer.set_rate(60.0);
    pacer.pace();   // anchors, no sleep
    EXPECT_TRUE(clock.sleeps_until.empty());
    pacer.pace();
    EXPECT_EQ(clock.sleeps_until.size(), 1u);
}

TEST(FramePacer, RealClockSleepsUntilTheDeadline)
{
    int64_t before = KORClock::monotonic_ns();
    KORClock::sleep_until_ns(before + 20 * MS);
    EXPECT_GE(KORClock::monotonic_ns(), before + 20 * MS);
}

} // namespace

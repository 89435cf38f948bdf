/*
 * Checks two oscillators by stepping or setting their phase and reading back what follows from it.
 * The scaler takes milliseconds, turns them into radians by its frequency, and eases between its
 * bounds along a cosine while counting half cycles. The cycler is handed a phase directly and
 * reports when it comes within 0.05 of 1 or -1, alternating between the two ends. Both keep state
 * between calls, so the order of the steps inside a test matters.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "KORCycler.h"
#include "KORScaler.h"

namespace {

TEST(Scaler, QuarterCycleEasesToTheMiddle)
{
    KORScaler s;
    EXPECT_NEAR(s.inc_phase(250), 1.5707964f, 1e-6f);
    EXPECT_FLOAT_EQ(s.get_cosine_eased_phase(), 0.5f);
    EXPECT_EQ(s.get_half_cycles(), 0u);
}

TEST(Scaler, HalfCycleLandsJustAbovePiAndCounts)
{
    KORScaler s;
    EXPECT_EQ(s.inc_phase(500), 3.1415927f);
    EXPECT_EQ(s.get_half_cycles(), 1u);
    s.inc_phase(1);
    EXPECT_EQ(s.get_half_cycles(), 1u);   // counted once per cycle
    EXPECT_EQ(s.inc_phase(500), 0.0f);     // past 2 pi: back to exactly 0
    EXPECT_EQ(s.get_half_cycles(), 2u);
    EXPECT_EQ(s.get_phase(), 0.0f);
}

TEST(Scaler, TheShowsCameraDiveTakes1200FramesPerCycle)
{
    KORScaler s;
    s.set_freq(0.05f);
    // At 0.05 cycles a second a cycle lasts 20 s, or 1200 frames of 16.67 ms, so the eased value
    // peaks at frame 600.
    const float frame = 1000.0f / 60.0f;
    float previous = s.get_cosine_eased_phase();
    EXPECT_EQ(previous, 0.0f);
    for (int i = 1; i <= 600; ++i) {
        s.inc_phase(frame);
        float eased = s.get_cosine_eased_phase();
        ASSERT_GE(eased, previous) << "frame " << i;
        previous = eased;
    }
    EXPECT_NEAR(previous, 1.0f, 1e-5f);
    int frames = 600;
    // The cap of 1300 ends the loop if the phase fails to return to exactly 0.
    while (s.get_phase() != 0.0f && frames < 1300) {
        s.inc_phase(frame);
        ++frames;
    }
    EXPECT_NEAR(frames, 1200, 1);
    EXPECT_EQ(s.get_half_cycles(), 2u);
}

TEST(Scaler, BoundsInEitherOrderGiveAPositiveRange)
{
    KORScaler s;
    s.set_min_scale(2);
    s.set_max_scale(1);
    EXPECT_EQ(s.get_scale_range(), 1.0f);
    // The bounds are not swapped: easing starts at the minimum, 2, and adds the positive range, 1,
    // to reach 3.
    EXPECT_EQ(s.get_cosine_eased_phase(), 2.0f);
    s.set_phase(static_cast<float>(M_PI));
    EXPECT_FLOAT_EQ(s.get_cosine_eased_phase(), 3.0f);
    s.set_max_scale(2);
    EXPECT_EQ(s.get_scale_range(), 0.0f);
}

TEST(Scaler, BackwardsPhaseFallsWithoutCounting)
{
    KORScaler s;
    s.set_phase_dir(-1);
    EXPECT_NEAR(s.inc_phase(1000), -6.2832f, 1e-4f);
    EXPECT_EQ(s.get_half_cycles(), 0u);
    EXPECT_EQ(s.inv_phase_dir(), 1.0f);
    EXPECT_EQ(s.get_phase_dir(), 1.0f);
}

TEST(Scaler, ResetKeepsBoundsFrequencyAndDirection)
{
    KORScaler s;
    s.set_freq(2);
    s.set_min_scale(0.5f);
    s.set_phase_dir(-1);
    s.inc_phase(100);
    s.reset();
    EXPECT_EQ(s.get_phase(), 0.0f);
    EXPECT_EQ(s.get_freq(), 2.0f);
    EXPECT_EQ(s.get_min_scale(), 0.5f);
    EXPECT_EQ(s.get_phase_dir(), -1.0f);
}

TEST(Cycler, ReportsEachCrossingOnce)
{
    KORCycler c;
    c.set_phase(-0.99f);
    EXPECT_EQ(c.passed_min(), 0);   // a new cycler first waits for the upper crossing
    c.set_phase(0.96f);
    EXPECT_EQ(c.passed_max(), 1);
    EXPECT_EQ(c.passed_max(), 0);
    c.set_phase(-0.96f);
    EXPECT_EQ(c.passed_min(), 1);
    EXPECT_EQ(c.passed_min(), 0);
    EXPECT_EQ(c.get_half_cycles(), 2);
    c.set_phase(0.94f);   // 0.94 + 0.05 does not pass 1
    EXPECT_EQ(c.completed_half_cycle(), 0);
    // 0.951 + 0.05 passes 1, and the last crossing was the lower one, so this counts.
    c.set_phase(0.951f);
    EXPECT_EQ(c.completed_half_cycle(), 1);
    EXPECT_EQ(c.get_half_cycles(), 3);
    c.reset();
    EXPECT_EQ(c.get_half_cycles(), 0);
    EXPECT_EQ(c.get_phase(), 0.0f);
    EXPECT_EQ(c.inv_phase_dir(), -1);
}

} // namespace

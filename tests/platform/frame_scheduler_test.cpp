// The frame scheduler's decisions against a simulated machine: a fake monotonic clock that only
// moves when a frame does work or the scheduler sleeps, and music that plays in real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "KORFrameScheduler.h"

namespace {

const double FRAME_MS = 1000.0 / 60.0;

struct Shown {
    long frame;
    double offset_ms;   // music heard minus the frame's time, as it was shown
    double at_ms;       // wall time it was shown
};

class Machine {
public:
    double draw_ms = 5.0;     // what a drawn frame costs
    double logic_ms = 0.5;    // what a logic-only frame costs
    bool music = true;        // music is heard
    double music_stall_at_ms = -1.0;   // the music clock stops moving here (a stalled device)
    bool clock_running = true;

    KORFrameScheduler scheduler {{[this] { return _now_ns; },
                                  [this](int64_t until) { _now_ns = std::max(_now_ns, until); },
                                  [this](double& ms) { return heard(ms); }}};

    // Runs `frames` frames from frame 0, the first drawn, as a show's loop would.
    std::vector<Shown> run(long frames)
    {
        std::vector<Shown> shown;
        bool draw = true;
        for (long n = 0; n < frames; ++n) {
            advance(draw ? draw_ms : logic_ms);
            const double ended_ms = frame_ms(n);
            if (draw) {
                double heard_ms = 0.0;
                shown.push_back({n, heard(heard_ms) ? heard_ms - ended_ms : NAN, now_ms()});
            }
            draw = scheduler.end_frame({draw, ended_ms, frame_ms(n + 1), clock_running});
        }
        return shown;
    }

    double now_ms() const { return static_cast<double>(_now_ns) * 1e-6; }
    void advance(double ms) { _now_ns += static_cast<int64_t>(ms * 1e6); }

private:
    double frame_ms(long n) const { return clock_running ? n * FRAME_MS : 0.0; }
    bool heard(double& ms) const
    {
        if (!music)
            return false;
        ms = now_ms();
        if (music_stall_at_ms >= 0.0)
            ms = std::min(ms, music_stall_at_ms);
        return true;
    }

    int64_t _now_ns = 0;
};

double largest_gap_ms(const std::vector<Shown>& shown)
{
    double gap = 0.0;
    for (size_t i = 1; i < shown.size(); ++i)
        gap = std::max(gap, shown[i].at_ms - shown[i - 1].at_ms);
    return gap;
}

} // namespace

TEST(FrameScheduler, AFastMachineDrawsEveryFrameOnTheMusic)
{
    Machine m;
    const std::vector<Shown> shown = m.run(600);
    EXPECT_EQ(shown.size(), 600u);
    EXPECT_EQ(m.scheduler.get_logic_frames(), 0);
    // Once the cost of a frame is known, each starts one cost before its time and is shown on it.
    for (const Shown& s : shown) {
        if (s.frame >= 30) {
            ASSERT_LT(std::fabs(s.offset_ms), 1.0) << "frame " << s.frame;
        }
    }
    EXPECT_NEAR(m.now_ms(), 600 * FRAME_MS, 2 * FRAME_MS);
}

TEST(FrameScheduler, ASlowMachineRunsLogicOnlyFramesAndShowsTheRestOnTime)
{
    Machine m;
    m.draw_ms = 45.0;   // under 23 frames a second
    const std::vector<Shown> shown = m.run(3600);
    EXPECT_GT(m.scheduler.get_logic_frames(), 0);
    // Every frame it draws is one it can show within a frame of its time.
    for (const Shown& s : shown) {
        if (s.frame >= 60) {
            ASSERT_LT(std::fabs(s.offset_ms), FRAME_MS) << "frame " << s.frame;
        }
    }
    // The picture kept up: the show's minute took a minute, not a minute times 45/16.7.
    EXPECT_NEAR(m.now_ms(), 3600 * FRAME_MS, 100.0);
    EXPECT_NEAR(static_cast<double>(shown.size()) / 60.0, 1000.0 / 45.0, 3.0);   // drawn per second
}

TEST(FrameScheduler, AMachineThatCannotKeepUpStillShowsAFrameEveryQuarterSecond)
{
    Machine m;
    m.draw_ms = 120.0;
    m.logic_ms = 30.0;   // even the logic alone is slower than the music
    const std::vector<Shown> shown = m.run(600);
    ASSERT_GT(shown.size(), 10u);
    EXPECT_LE(largest_gap_ms(shown), KORFrameScheduler::MAX_UNDRAWN_MS + m.draw_ms + m.logic_ms);
}

TEST(FrameScheduler, WithoutMusicARunningFrameClockKeepsToTheMonotonicClock)
{
    // No track, or past the end of a short one: the show goes on in real time, slow machine or not.
    for (double draw_ms : {4.0, 40.0}) {
        Machine m;
        m.music = false;
        m.draw_ms = draw_ms;
        m.run(1200);
        EXPECT_NEAR(m.now_ms(), 1200 * FRAME_MS, 60.0) << draw_ms;
        EXPECT_EQ(m.scheduler.get_logic_frames() > 0, draw_ms > FRAME_MS) << draw_ms;
    }
}

TEST(FrameScheduler, AStandingFrameClockHoldsFramesToTheIdleRate)
{
    // Music paused or not started: nothing to keep time with, every frame drawn at 60 a second.
    Machine m;
    m.music = false;
    m.clock_running = false;
    const std::vector<Shown> shown = m.run(120);
    EXPECT_EQ(shown.size(), 120u);
    EXPECT_NEAR(m.now_ms(), 120 * FRAME_MS, 2 * FRAME_MS);
}

TEST(FrameScheduler, AStalledMusicClockCannotHangTheShow)
{
    Machine m;
    m.music_stall_at_ms = 500.0;
    const std::vector<Shown> shown = m.run(300);
    ASSERT_EQ(shown.size(), 300u);
    // Each wait is bounded, so the frames keep coming, if slowly.
    EXPECT_LE(largest_gap_ms(shown), KORFrameScheduler::MAX_WAIT_MS + m.draw_ms + 1.0);
}

TEST(FrameScheduler, RestartForgetsTheTimeSpentWithoutIt)
{
    // After a fast-forward the first drawn frame must not count the skipped stretch as its cost.
    Machine m;
    m.run(60);
    const double cost = m.scheduler.get_frame_cost_ms();
    m.advance(5000.0);
    m.scheduler.restart();
    m.scheduler.end_frame({true, 0.0, 0.0, true});
    EXPECT_NEAR(m.scheduler.get_frame_cost_ms(), cost, 1e-9);
    // Without the restart the same stretch is taken for one very slow frame.
    m.advance(5000.0);
    m.scheduler.end_frame({true, 0.0, 0.0, true});
    EXPECT_GT(m.scheduler.get_frame_cost_ms(), 10 * cost);
}

TEST(FrameScheduler, AFrameWhoseSetUpRanLongIsNotDrawnLateUnlessNoneWasDrawnForAQuarterSecond)
{
    Machine m;
    m.run(60);   // frame 60 is next, due at 1000 ms, and the music is there
    EXPECT_FALSE(m.scheduler.too_late_to_draw(60 * FRAME_MS));
    // A scene's set-up takes 80 ms before the frame draws: shown now, it would be late.
    m.advance(80.0);
    EXPECT_TRUE(m.scheduler.too_late_to_draw(60 * FRAME_MS));
    // But not at the cost of a picture for a quarter of a second.
    m.advance(KORFrameScheduler::MAX_UNDRAWN_MS);
    EXPECT_FALSE(m.scheduler.too_late_to_draw(60 * FRAME_MS));
}

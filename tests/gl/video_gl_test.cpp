/*
 * Opens real windows and compares what KORVideo reports with what GL and the clock say. Each test
 * gets its own KORVideo, opens it through open_window(), and has it shut down in TearDown(). GL
 * queries come after open_window(), since they need the current context that init() leaves behind.
 * The last two tests measure wall time, so a heavily loaded machine can change their result.
 */
#include <chrono>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "KORVideo.h"

namespace {

class VideoGL : public testing::Test {
protected:
    // Runs even when an assertion ends the test body early, so one test's window is not left open
    // for the next.
    void TearDown() override { video.shutdown(); }

    void open_window(int width, int height, int samples)
    {
        video.set_window_size(width, height);
        video.set_fullscreen(false);
        video.set_msaa_samples(samples);
        video.set_window_title("video test");
        ASSERT_EQ(video.init(), 1);
    }

    KORVideo video;
};

TEST_F(VideoGL, WindowedModeUsesTheRequestedSizeAndACoreContext)
{
    open_window(640, 360, 0);
    EXPECT_EQ(video.get_window_width(), 640u);
    EXPECT_EQ(video.get_window_height(), 360u);
    EXPECT_FLOAT_EQ(video.get_viewport_aspect_ratio(), 640.0f / 360.0f);
    auto [w, h, aspect] = video.get_viewport_dimensions();
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    EXPECT_FLOAT_EQ(aspect, 640.0f / 360.0f);

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 360);

    std::string version = video.get_opengl_version_str();
    EXPECT_EQ(version.rfind("OpenGL version ", 0), 0u) << version;
    EXPECT_NE(version.find("(GLFW_OPENGL_CORE_PROFILE)"), std::string::npos) << version;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Puts the version in one number to compare: 3.3 gives 33 and 4.1 gives 41.
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VideoGL, MoreSamplesThanTheDriverGrantsStillOpenAWindow)
{
    open_window(128, 128, 8);
    EXPECT_EQ(video.get_msaa_samples(), 8);   // what was asked, as the script reads it
    // Starts at -1, which no driver reports, so a query that fails cannot pass for zero samples.
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(video.get_granted_msaa_samples(), samples);
    EXPECT_LE(samples, 8);
}

TEST_F(VideoGL, ResizeViewportClampsHeightToOne)
{
    open_window(64, 64, 0);
    video.resize_viewport(800, 0);
    EXPECT_EQ(video.get_window_height(), 1u);
    // The ratio uses the clamped height: 800 / 1 = 800, where a height of 0 would divide by zero.
    EXPECT_FLOAT_EQ(video.get_viewport_aspect_ratio(), 800.0f);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 1);
}

TEST_F(VideoGL, CloseRequestIsReported)
{
    open_window(64, 64, 0);
    EXPECT_EQ(video.should_close_window(), 0);
    video.poll_events();
    video.set_window_should_close();
    EXPECT_NE(video.should_close_window(), 0);
}

TEST_F(VideoGL, DiagnosticsLeaveNoGLErrorBehind)
{
    open_window(64, 64, 0);
    video.print_opengl_extensions();   // queries a program-only enum on purpose
    video.print_msaa_samples();
    video.print_viewport_dimensions();
    // GL keeps an error until it is asked for, so one left by the printing calls would show here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VideoGL, FlipHoldsAnUnthrottledDisplayToSixtyFramesPerSecond)
{
    open_window(64, 64, 0);
    // Without pacing, the loop below would measure the driver's speed, so the test stops here.
    ASSERT_TRUE(video.is_pacing());
    auto start = std::chrono::steady_clock::now();
    auto until = start + std::chrono::seconds(5);
    int frames = 0;
    while (std::chrono::steady_clock::now() < until) {
        video.poll_events();
        glClear(GL_COLOR_BUFFER_BIT);
        video.flip();
        ++frames;
    }
    // The last flip may end after the five seconds, so the elapsed time is taken again instead of
    // assumed. Over 5 s the tolerance of 1.0 allows roughly 295 to 305 frames.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double rate = frames / seconds;
    EXPECT_NEAR(rate, 60.0, 1.0) << frames << " frames in " << seconds << " s";
}

TEST_F(VideoGL, PacingOffPresentsAsFastAsTheDriverAllows)
{
    // Set before the window opens, so that init() already sees a rate of zero, which means no
    // pacing.
    video.set_target_frame_rate(0.0);
    open_window(64, 64, 0);
    EXPECT_FALSE(video.is_pacing());
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 120; ++i) {
        glClear(GL_COLOR_BUFFER_BIT);
        video.flip();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 120 paced frames would take two seconds.
    EXPECT_LT(seconds, 1.9);
}

} // namespace

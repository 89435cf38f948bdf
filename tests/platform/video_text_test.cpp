/*
 * Covers the parts of KORVideo that work before init and so need no display: the version text, the
 * error callback and the state of a new object.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "KORVideo.h"

namespace {

TEST(VideoText, VersionTextNamesVersionAndProfile)
{
    struct Case {
        int major, minor, profile;
        const char* text;
    };
    // An ANY profile is reported as core, and version 2.1 leaves the brackets empty even though a
    // profile is passed in.
    const Case cases[] = {
        {3, 3, GLFW_OPENGL_CORE_PROFILE, "OpenGL version 3.3 (GLFW_OPENGL_CORE_PROFILE)"},
        {4, 5, GLFW_OPENGL_CORE_PROFILE, "OpenGL version 4.5 (GLFW_OPENGL_CORE_PROFILE)"},
        {3, 0, GLFW_OPENGL_COMPAT_PROFILE, "OpenGL version 3.0 (GLFW_OPENGL_COMPAT_PROFILE)"},
        {3, 1, GLFW_OPENGL_ANY_PROFILE, "OpenGL version 3.1 (GLFW_OPENGL_CORE_PROFILE)"},
        {2, 1, GLFW_OPENGL_COMPAT_PROFILE, "OpenGL version 2.1 ()"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KORVideo::version_text(c.major, c.minor, c.profile), c.text);
}

TEST(VideoText, ErrorCallbackPrintsWithoutALineBreak)
{
    // Capture has to start before the callback prints. The whole output is compared, so a trailing
    // line break would fail the test.
    testing::internal::CaptureStdout();
    KORVideo::error_callback(65544, "X11: The DISPLAY environment variable is missing");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GLFW error 65544: X11: The DISPLAY environment variable is missing");
}

TEST(VideoText, ANewVideoHoldsNothingAndPacesAtSixty)
{
    KORVideo video;
    EXPECT_EQ(video.get_window(), nullptr);
    EXPECT_EQ(video.get_window_width(), 0u);
    EXPECT_EQ(video.get_msaa_samples(), 0);
    EXPECT_EQ(video.get_fullscreen(), 0);
    EXPECT_EQ(video.get_active_monitor(), KORVideo::MONITOR_PRIMARY);
    EXPECT_EQ(video.get_target_frame_rate(), 60.0);
    EXPECT_TRUE(video.is_pacing());
    // A rate of zero switches pacing off at once, with no window open.
    video.set_target_frame_rate(0.0);
    EXPECT_FALSE(video.is_pacing());
}

} // namespace

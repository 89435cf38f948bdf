#include <chrono>
#include <memory>
#include <vector>

#include "KORGL.h"
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "KORGLMaterial.h"
#include "KORGLRenderer.h"
#include "KORGLShader.h"
#include "KORGeometry.h"
#include "KOROcularView.h"
#include "KORRenderContext.h"
#include "KORRenderMesh.h"
#include "KORRenderScene.h"
#include "KORVideo.h"
#include "TestShaders.h"

namespace {

class VideoGL : public testing::Test {
protected:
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
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VideoGL, MoreSamplesThanTheDriverGrantsStillOpenAWindow)
{
    open_window(128, 128, 8);
    EXPECT_EQ(video.get_msaa_samples(), 8);   // what was asked, as the script reads it
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(video.get_granted_msaa_samples(), samples);
    EXPECT_LE(samples, 8);
}

// Pixels of the window's back buffer, as a capture reads them just before the swap, after a
// frame of a white cube turned about the view axis on black.
std::vector<unsigned char> frame_of_a_turned_cube(KORVideo& video, int size)
{
    KORGLRenderer renderer;
    renderer.set_msaa_samples(video.get_msaa_samples());
    renderer.init();
    auto context = renderer.get_context();
    context->bg_color = glm::vec4(0, 0, 0, 1);
    auto shader = std::make_shared<KORGLShader>();
    shader->create_program();
    shader->add_from_string(shaderType::VERTEX, test_shaders::FLAT_VERTEX);
    shader->add_from_string(shaderType::FRAGMENT, test_shaders::FLAT_FRAGMENT);
    shader->compile();
    shader->add_uniforms();
    auto material = std::make_shared<KORGLMaterial>();
    material->set_shader(shader);
    material->set_lit(false);
    auto cube = std::make_shared<KORRenderMesh>();
    cube->set_material(material);
    cube->set_geometry_data(KORGeometry::cube());
    cube->init();
    cube->get_transform().set_rotation_deg({0, 0, 20});
    auto scene = std::make_shared<KORRenderScene>();
    scene->add(cube);
    auto camera = std::make_shared<KOROcularView>();
    camera->set_viewport_aspect_ratio(1.0f);
    camera->set_fov(60);
    camera->set_pos({0, 0, 2.5f});
    camera->set_axis_rotation({-90, 0, 0});

    std::vector<unsigned char> rgb(static_cast<size_t>(size) * size * 3);
    video.set_before_swap([&] {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    });
    renderer.render(scene, context, camera);
    video.flip();
    video.set_before_swap(nullptr);
    return rgb;
}

// Pixels that are neither the background nor the cube: only coverage of a pixel's samples
// makes them on a white-on-black picture.
int blended_pixels(const std::vector<unsigned char>& rgb)
{
    int blended = 0;
    for (size_t k = 0; k < rgb.size(); k += 3)
        blended += rgb[k] > 8 && rgb[k] < 247;
    return blended;
}

// Some drivers grant a multisample window and then show one sample per pixel; the frame the
// window shows and the capture reads must have its edges blended whenever samples were granted,
// and none when they were not asked for.
TEST(VideoMultisampleGL, FramesReachTheWindowWithBlendedEdgesOnlyWithSamples)
{
    const int size = 96;
    const struct {
        int samples;
        bool blended;
    } cases[] = {{0, false}, {1, false}, {4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        KORVideo video;
        video.set_window_size(size, size);
        video.set_msaa_samples(c.samples);
        video.set_target_frame_rate(0.0);
        ASSERT_EQ(video.init(), 1);
        EXPECT_EQ(video.get_granted_msaa_samples() >= 2, c.blended);
        const std::vector<unsigned char> rgb = frame_of_a_turned_cube(video, size);
        int lit = 0;
        for (size_t k = 0; k < rgb.size(); k += 3)
            lit += rgb[k] >= 247;
        EXPECT_GT(lit, size * size / 10);   // the cube is there
        if (c.blended)
            EXPECT_GT(blended_pixels(rgb), 40);
        else
            EXPECT_EQ(blended_pixels(rgb), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        video.shutdown();
    }
}

TEST_F(VideoGL, ResizeViewportClampsHeightToOne)
{
    open_window(64, 64, 0);
    video.resize_viewport(800, 0);
    EXPECT_EQ(video.get_window_height(), 1u);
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
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VideoGL, FlipHoldsAnUnthrottledDisplayToSixtyFramesPerSecond)
{
    open_window(64, 64, 0);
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
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The pacer's grid, anchored at the first frame, never lets more than one frame a sixtieth
    // through, however fast the machine: a busy machine can only lower the count. The floor is
    // far below 60 a second, so it catches a pacer that sleeps whole periods too long and not a
    // slow machine.
    EXPECT_LE(frames, static_cast<int>(seconds * 60.0) + 2) << frames << " frames in " << seconds << " s";
    EXPECT_GE(frames, static_cast<int>(seconds * 20.0)) << frames << " frames in " << seconds << " s";
}

TEST_F(VideoGL, PacingOffPresentsAsFastAsTheDriverAllows)
{
    video.set_target_frame_rate(0.0);
    open_window(64, 64, 0);
    EXPECT_FALSE(video.is_pacing());
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 600; ++i) {
        glClear(GL_COLOR_BUFFER_BIT);
        video.flip();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 600 paced frames would take ten seconds; a 64x64 window, even on a busy software
    // rasteriser, takes a small part of that unpaced.
    EXPECT_LT(seconds, 9.0);
}

} // namespace

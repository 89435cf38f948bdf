// A renderer drawing into an invisible window, with a camera looking on, for tests that read pixels back.
#pragma once

#include <memory>

#include "GLTestContext.h"
#include "KORGLRenderer.h"
#include "KOROcularView.h"
#include "KORRenderContext.h"

class RendererTest : public testing::Test {
protected:
    // Multisampling stays off so that read-back pixels are exact; fixtures call this through
    // ASSERT_NO_FATAL_FAILURE so that a missing display stops them before they draw.
    void open_renderer(int width, int height, bool cull_back_faces = true)
    {
        _gl.open(width, height);
        glViewport(0, 0, width, height);
        _renderer.set_msaa_samples(0);
        if (!cull_back_faces)
            _renderer.set_cull_mode(0);
        ASSERT_EQ(_renderer.init(), 0);
        _context = _renderer.get_context();
        _context->bg_color = glm::vec4(0, 0, 0, 1);
        _camera = std::make_shared<KOROcularView>();
        _camera->set_viewport_aspect_ratio(static_cast<float>(width) / height);
    }
    void TearDown() override { _gl.close(); }

    HiddenGLWindow _gl;
    KORGLRenderer _renderer;
    std::shared_ptr<KORRenderContext> _context;
    std::shared_ptr<KOROcularView> _camera;
};

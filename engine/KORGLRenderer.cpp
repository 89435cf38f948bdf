/*
 * Sets up the GL state and draws a scene through one camera. init creates the context with its
 * matrix stacks and picks the rendering path; render passes its arguments to that path.
 * render_mono pushes the projection, then draw_render_objs pushes the view and runs the objects.
 * Pushes and pops are paired, so the projection and view stacks end a frame as deep as they began
 * it.
 */
#include "KORGLRenderer.h"

#include <cstdio>

#include <GL/glew.h>

#include "KORAssert.h"
#include "KORFrameMode.h"
#include "KORGLUtils.h"
#include "KOROcularView.h"
#include "KORRenderContext.h"
#include "KORRenderObj.h"
#include "KORRenderScene.h"
#include "KORVideo.h"

int KORGLRenderer::init()
{
    _context = std::make_shared<KORRenderContext>();
    if (!_context)
        return -1;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    if (_msaa_samples > 1.0f)
        glEnable(GL_MULTISAMPLE);
    if (_cull_mode != 0) {
        glEnable(GL_CULL_FACE);
        // Mode 2 culls back faces; every other non-zero mode culls front faces.
        glCullFace(_cull_mode == 2 ? GL_BACK : GL_FRONT);
    }
    // An identity at the bottom of each stack gives draw_render_objs a view matrix to multiply
    // onto and meets the assertions in render_mono.
    _context->projection_stack.push_back(glm::mat4(1.0f));
    _context->model_stack.push_back(glm::mat4(1.0f));
    _context->view_stack.push_back(glm::mat4(1.0f));
    glGenFramebuffers(2, _context->framebuffers);
    // The path is fixed here, so a stereo request counts only before init. The lambda keeps a bare
    // this pointer, so the renderer must stay at its address while the function is in use.
    if (_stereo == 0)
        _render_function = [this](const auto& scene, const auto& context, const auto& camera) {
            render_mono(scene, context, camera);
        };
    KOR_CHECK_GL();
    return 0;
}

void KORGLRenderer::render(const std::shared_ptr<KORRenderScene>& scene,
                           const std::shared_ptr<KORRenderContext>& context,
                           const std::shared_ptr<KOROcularView>& camera)
{
    if (!_render_function) {
        // Stereo was asked for before init: there is no such rendering path.
        if (!_told_no_stereo)
            std::fprintf(stderr, "renderer: stereo rendering is not available; nothing is drawn\n");
        _told_no_stereo = true;
        return;
    }
    _render_function(scene, context, camera);
}

int KORGLRenderer::cycle_draw_mode()
{
    // Goes 0, 1, 2 and back to 0; any other stored mode also leads to 0.
    set_draw_mode(_draw_mode == 0 ? 1 : _draw_mode == 1 ? 2 : 0);
    return _draw_mode;
}

void KORGLRenderer::set_draw_mode(int mode)
{
    _draw_mode = mode;
    // Mode 0 is filled and blended, 1 is wireframe without blending, 2 is blended wireframe.
    // Another value is stored but leaves both flags as they were.
    switch (mode) {
    case 0: _blending = true; _wireframe = false; break;
    case 1: _blending = false; _wireframe = true; break;
    case 2: _blending = true; _wireframe = true; break;
    default: break;
    }
}

void KORGLRenderer::set_stereo_rendering(bool stereo)
{
    if (stereo)
        _stereo = 1;
}

void KORGLRenderer::render_mono(const std::shared_ptr<KORRenderScene>& scene,
                                const std::shared_ptr<KORRenderContext>& context,
                                const std::shared_ptr<KOROcularView>& camera)
{
    KOR_ASSERT(scene != nullptr && context != nullptr && camera != nullptr);
    KOR_ASSERT(!context->projection_stack.empty() && !context->view_stack.empty() && !context->model_stack.empty());
    if (KORFrameMode::begin_drawing()) {
        // The window's video may draw through a multisample framebuffer of its own.
        glBindFramebuffer(GL_FRAMEBUFFER, KORVideo::current_draw_framebuffer());
        const glm::vec4& bg = context->bg_color;
        glClearColor(bg.r, bg.g, bg.b, bg.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Pushed in logic-only frames too, because the objects' logic step receives the same context
    // as drawing does.
    context->projection_stack.push_back(camera->get_projection_matrix());
    draw_render_objs(scene, context, camera);
    context->projection_stack.pop_back();
}

void KORGLRenderer::draw_render_objs(const std::shared_ptr<KORRenderScene>& scene,
                                     const std::shared_ptr<KORRenderContext>& context,
                                     const std::shared_ptr<KOROcularView>& camera)
{
    // This is a copy, so an object's logic can change the scene's list without disturbing the
    // loop, and the shared pointers keep the objects alive until it ends.
    const std::vector<std::shared_ptr<KORRenderObj>> objects = scene->get_render_objs();
    if (objects.empty())
        return;
    // A logic-only frame steps every object in the order a drawn frame would, and draws nothing.
    const bool drawing = KORFrameMode::is_drawing();
    const bool blending = drawing && _blending;
    const bool wireframe = drawing && _wireframe;
    if (blending) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    context->view_stack.push_back(context->view_stack.back() * camera->get_looking_at_matrix());
    context->ocular_view = camera;
    if (_sorting)
        scene->sort();
    // Camera, view and lights go into the context before the loop, since logic already receives
    // them.
    context->lights = scene->get_lights();
    for (const std::shared_ptr<KORRenderObj>& object : objects) {
        // Hidden objects take their logic step as well. Visibility is asked afterwards, so a step
        // that shows or hides its own object takes effect in the same frame.
        object->logic(context);
        if (drawing && object->is_visible())
            object->draw(context);
    }
    context->view_stack.pop_back();
    // Polygon mode and blending are global GL state; left on, they would leak into whatever is
    // drawn next.
    if (wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (blending)
        glDisable(GL_BLEND);
}

void KORGLRenderer::shutdown()
{
    // Without an init there is no context and nothing to delete. Otherwise the GL context must
    // still be current here.
    if (_context)
        glDeleteFramebuffers(2, _context->framebuffers);
}

#include "KORGLRenderer.h"

#include <cstdio>
#include <deque>
#include <exception>

#include "KORGL.h"

#include "KORAssert.h"
#include "KORDrawTarget.h"
#include "KORFrameMode.h"
#include "KORGLUtils.h"
#include "KOROcularView.h"
#include "KORRenderContext.h"
#include "KORRenderObj.h"
#include "KORRenderScene.h"
#include "KORReport.h"

namespace {

// What an error leaving a frame early must not leave behind. On the normal way out every
// object restores what it changed; an exception (a failed precondition in some object's
// draw, which the script may catch) skips those restores. Then this puts the matrix stacks
// back to their depth at the start of the frame and the GL state back to what every frame
// starts from: what init set, with the object pass's own switches off again.
class FrameStateGuard {
public:
    explicit FrameStateGuard(KORRenderContext* context)
        : _context(context), _exceptions(std::uncaught_exceptions()),
          _depths {depth(&KORRenderContext::model_stack), depth(&KORRenderContext::view_stack),
                   depth(&KORRenderContext::projection_stack)}
    {
    }
    ~FrameStateGuard()
    {
        if (std::uncaught_exceptions() > _exceptions)
            restore();
    }
    FrameStateGuard(const FrameStateGuard&) = delete;
    FrameStateGuard& operator=(const FrameStateGuard&) = delete;

private:
    using Stack = std::deque<glm::mat4> KORRenderContext::*;

    size_t depth(Stack stack) const { return _context ? (_context->*stack).size() : 0; }

    void restore() const
    {
        if (_context) {
            const Stack stacks[] = {&KORRenderContext::model_stack, &KORRenderContext::view_stack,
                                    &KORRenderContext::projection_stack};
            for (size_t i = 0; i < 3; ++i)
                if ((_context->*stacks[i]).size() > _depths[i])
                    (_context->*stacks[i]).resize(_depths[i]);
        }
        KORGLDesktop::set_wireframe(false);
        if (_context) {
            _context->held_back.clear();   // their objects may be gone before the next frame
            _context->draw_gathered = nullptr;
            _context->holding_back = false;
        }
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_RASTERIZER_DISCARD);
        glBindVertexArray(0);
        KOR_CHECK_GL();
    }

    KORRenderContext* _context;
    int _exceptions;
    size_t _depths[3];
};

void draw_gathered(KORRenderContext& context)
{
    if (!context.draw_gathered)
        return;
    const auto draw = std::move(context.draw_gathered);
    context.draw_gathered = nullptr;
    draw(context);
}

// The end of a run of objects: what they gathered, then what they held back, farthest first,
// then what those gathered in their turn.
void draw_held_back(KORRenderContext& context)
{
    draw_gathered(context);
    if (context.held_back.empty())
        return;
    // Moved out first: a draw that held back more would otherwise change the list under us.
    std::vector<KORRenderContext::HeldBackDraw> draws;
    draws.swap(context.held_back);
    std::stable_sort(draws.begin(), draws.end(), [](const auto& a, const auto& b) { return a.distance > b.distance; });
    for (const auto& held : draws)
        held.draw(context);
    draw_gathered(context);
}

} // namespace

int KORGLRenderer::init()
{
    _context = std::make_shared<KORRenderContext>();
    if (!_context)
        return -1;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    KORGLDesktop::enable_frame_defaults(_msaa_samples > 1.0f);
    if (_cull_mode != 0) {
        glEnable(GL_CULL_FACE);
        glCullFace(_cull_mode == 2 ? GL_BACK : GL_FRONT);
    }
    _context->projection_stack.push_back(glm::mat4(1.0f));
    _context->model_stack.push_back(glm::mat4(1.0f));
    _context->view_stack.push_back(glm::mat4(1.0f));
    glGenFramebuffers(2, _context->framebuffers);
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
            kor_report("renderer: stereo rendering is not available; nothing is drawn");
        _told_no_stereo = true;
        return;
    }
    FrameStateGuard restores_on_error(context.get());
    _render_function(scene, context, camera);
}

int KORGLRenderer::cycle_draw_mode()
{
    set_draw_mode(_draw_mode == 0 ? 1 : _draw_mode == 1 ? 2 : 0);
    return _draw_mode;
}

void KORGLRenderer::set_draw_mode(int mode)
{
    _draw_mode = mode;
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
        glBindFramebuffer(GL_FRAMEBUFFER, KORDrawTarget::current());
        const glm::vec4& bg = context->bg_color;
        glClearColor(bg.r, bg.g, bg.b, bg.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    context->projection_stack.push_back(camera->get_projection_matrix());
    draw_render_objs(scene, context, camera);
    context->projection_stack.pop_back();
}

void KORGLRenderer::draw_render_objs(const std::shared_ptr<KORRenderScene>& scene,
                                     const std::shared_ptr<KORRenderContext>& context,
                                     const std::shared_ptr<KOROcularView>& camera)
{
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
        KORGLDesktop::set_wireframe(true);
    context->view_stack.push_back(context->view_stack.back() * camera->get_looking_at_matrix());
    context->ocular_view = camera;
    if (_sorting)
        scene->sort();
    context->lights = scene->get_lights();
    context->viewport = KORDrawTarget::viewport();
    ++context->pass;
    context->holding_back = true;
    std::vector<KORRenderObj*> over_the_scene;
    for (const std::shared_ptr<KORRenderObj>& object : objects) {
        object->logic(context);
        if (drawing && object->is_visible()) {
            if (object->is_screen_fixed()) {
                over_the_scene.push_back(object.get());
                continue;
            }
            if (!object->holds_back_draws())
                draw_held_back(*context);
            object->draw(context);
        }
    }
    draw_held_back(*context);
    context->holding_back = false;
    // The scene's list holds them (and with them, these pointers) until the frame is drawn.
    for (KORRenderObj* object : over_the_scene)
        object->draw(context);
    context->view_stack.pop_back();
    if (wireframe)
        KORGLDesktop::set_wireframe(false);
    if (blending)
        glDisable(GL_BLEND);
}

void KORGLRenderer::shutdown()
{
    if (_context)
        glDeleteFramebuffers(2, _context->framebuffers);
}

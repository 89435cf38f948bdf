/*
 * Binds the renderer, including its setup, its render call and its drawing options, straight to
 * the class with no helpers. The view, context and scene headers come along with it.
 */
#include "KORGLRenderer.h"
#include "KOROcularView.h"
#include "KORRenderContext.h"
#include "KORRenderScene.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORGLRenderer(luabind::Binding& binding)
{
    using R = ::KORGLRenderer;
    // The context is reached through get_context and has no setter here, so a script works with
    // the one the renderer hands out.
    binding.begin_class<R>("KORGLRenderer")
        .constructor<Held::Value>()
        .method("init", &R::init)
        .method("render", &R::render)
        .method("get_context", &R::get_context)
        .method("cycle_draw_mode", &R::cycle_draw_mode)
        .method("set_msaa_samples", &R::set_msaa_samples)
        .method("set_cull_mode", &R::set_cull_mode)
        .method("set_stereo_rendering", &R::set_stereo_rendering)
        .method("set_sorting", &R::set_sorting)
        .method("set_wireframe", &R::set_wireframe)
        .end_class();
}

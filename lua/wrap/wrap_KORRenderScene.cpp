/*
 * Binds the scene, which takes render objects and lights through separate calls and lists them
 * separately.
 */
#include "KORLight.h"
#include "KORRenderObj.h"
#include "KORRenderScene.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORRenderScene(luabind::Binding& binding)
{
    using S = ::KORRenderScene;
    // Objects can be added and removed, but for lights this binding offers adding and listing
    // alone.
    binding.begin_class<S>("KORRenderScene")
        .constructor<Held::Shared>()
        .method("add", &S::add)
        .method("remove", &S::remove)
        .method("get_render_objs", &S::get_render_objs)
        .method("add_light", &S::add_light)
        .method("get_lights", &S::get_lights)
        .end_class();
}

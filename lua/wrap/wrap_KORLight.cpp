/*
 * Binds the light class, whose type, colour, intensity, direction and position each have a setter
 * and a getter.
 */
#include "KORLight.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORLight(luabind::Binding& binding)
{
    using L = ::KORLight;
    // The type constants are registered on the class after the methods, so a script can pass a
    // named value to set_type instead of a bare number. A new light type needs its own constant
    // line here.
    binding.begin_class<L>("KORLight")
        .constructor<Held::Shared>()
        .method("set_type", &L::set_type)
        .method("get_type", &L::get_type)
        .method("set_color", &L::set_color)
        .method("get_color", &L::get_color)
        .method("set_intensity", &L::set_intensity)
        .method("get_intensity", &L::get_intensity)
        .method("set_dir", &L::set_dir)
        .method("get_dir", &L::get_dir)
        .method("set_pos", &L::set_pos)
        .method("get_pos", &L::get_pos)
        .constant("TYPE_DIRECTIONAL", L::TYPE_DIRECTIONAL)
        .constant("TYPE_AMBIENT", L::TYPE_AMBIENT)
        .constant("TYPE_POINT", L::TYPE_POINT)
        .end_class();
}

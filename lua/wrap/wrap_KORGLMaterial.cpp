/*
 * Binds the material class with its colour, opacity, flags, shader and texture. The three flag
 * getters go through small helpers that turn a bool into a number, while the setters and other
 * methods are bound directly.
 */
#include "KORGLMaterial.h"
#include "KORGLShader.h"
#include "KORGLTexture.h"
#include "Wraps.h"

using luabind::Held;

namespace {
// Flags reach the script as 0 or 1.
unsigned char flag(bool value)
{
    // In Lua the number 0 counts as true, so a script has to compare the flag with 0 or 1 rather
    // than test it bare.
    return value ? 1 : 0;
}
unsigned char get_wireframe(::KORGLMaterial& m) { return flag(m.get_wireframe()); }
unsigned char is_lit(::KORGLMaterial& m) { return flag(m.is_lit()); }
unsigned char get_textured(::KORGLMaterial& m) { return flag(m.get_textured()); }
} // namespace

void wrap::KORGLMaterial(luabind::Binding& binding)
{
    using M = ::KORGLMaterial;
    // Bind a new flag getter through a helper like the three above, or it would reach the script
    // in a different form from the others.
    binding.begin_class<M>("KORGLMaterial")
        .constructor<Held::Shared>()
        .method("set_color", &M::set_color)
        .method("get_color", &M::get_color)
        .method("set_opacity", &M::set_opacity)
        .method("get_opacity", &M::get_opacity)
        .method("set_wireframe", &M::set_wireframe)
        .method("get_wireframe", &get_wireframe)
        .method("set_lit", &M::set_lit)
        .method("is_lit", &is_lit)
        .method("get_textured", &get_textured)
        .method("set_textured", &M::set_textured)
        .method("set_shader", &M::set_shader)
        .method("get_shader", &M::get_shader)
        .method("get_texture", &M::get_texture)
        .method("set_texture", &M::set_texture)
        .method("set_needs_update", &M::set_needs_update)
        .method("clone", &M::clone)
        .end_class();
}

/*
 * Registers the glm vector and matrix types with the Lua binding as value-held classes, so scripts
 * can build them and, for vectors, read components by name.
 */
#include <glm/glm.hpp>

#include "Wraps.h"

using luabind::Held;

void wrap::glm_types(luabind::Binding& binding)
{
    binding.begin_class<glm::vec2>("vec2")
        .constructor<Held::Value, float, float>()
        .property("x", &glm::vec2::x)
        .property("y", &glm::vec2::y)
        .end_class();
    // Numbers arrive as floats and are truncated toward zero; beyond an int they are refused.
    binding.begin_class<glm::ivec2>("ivec2")
        .constructor<Held::Value, luabind::TruncatedInt, luabind::TruncatedInt>()
        .property("x", &glm::ivec2::x)
        .property("y", &glm::ivec2::y)
        .end_class();
    // Every component must be given: vec3(1, 2) raises a bad argument #3 error and does not fill z
    // with a default.
    binding.begin_class<glm::vec3>("vec3")
        .constructor<Held::Value, float, float, float>()
        .property("x", &glm::vec3::x)
        .property("y", &glm::vec3::y)
        .property("z", &glm::vec3::z)
        .end_class();
    binding.begin_class<glm::vec4>("vec4")
        .constructor<Held::Value, float, float, float, float>()
        .property("x", &glm::vec4::x)
        .property("y", &glm::vec4::y)
        .property("z", &glm::vec4::z)
        .property("w", &glm::vec4::w)
        .end_class();
    // glm puts the single float on the diagonal and zero elsewhere, so mat4(1) is the identity.
    binding.begin_class<glm::mat4>("mat4").constructor<Held::Value, float>().end_class();
}

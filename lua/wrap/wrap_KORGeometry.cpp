/*
 * Registers the shape builders as functions of a script module, not as a class.
 */
#include "KORGeometry.h"
#include "Wraps.h"

void wrap::KORGeometry(luabind::Binding& binding)
{
    // A module has no constructor and its functions take no object, so this chain closes with
    // end_module instead of end_class.
    binding.begin_module("KORGeometry")
        .function("cube", &::KORGeometry::cube)
        .function("cube_inverted", &::KORGeometry::cube_inverted)
        .function("plane", &::KORGeometry::plane)
        .function("create_poly", &::KORGeometry::create_poly)
        .function("icosahedron", &::KORGeometry::icosahedron)
        .end_module();
}

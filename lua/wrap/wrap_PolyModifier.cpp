/*
 * Registers PolyModifier with the Lua binding as a value-held class, giving scripts its OPER_
 * constants by name along with the setters for single polygons and for groups.
 */
#include "PolyModifier.h"
#include "Wraps.h"

using luabind::Held;

void wrap::PolyModifier(luabind::Binding& binding)
{
    using M = ::PolyModifier;
    binding.begin_class<M>("PolyModifier")
        .constructor<Held::Value>()
        .constant("OPER_NOP", M::OPER_NOP)
        .constant("OPER_ADD", M::OPER_ADD)
        .constant("OPER_SUB", M::OPER_SUB)
        .constant("OPER_SET", M::OPER_SET)
        .constant("OPER_TOGGLE", M::OPER_TOGGLE)
        .method("set_poly_param", &M::set_poly_param)
        .method("set_group_param", &M::set_group_param)
        .end_class();
}

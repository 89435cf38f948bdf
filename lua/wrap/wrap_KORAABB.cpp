/*
 * Makes the box class KORAABB available to scripts, with its point and intersection tests, its
 * matrix transform and access to its two corners.
 */
#include "KORAABB.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORAABB(luabind::Binding& binding)
{
    using B = ::KORAABB;
    // The corners are set by separate calls, and nothing here checks that min stays below max.
    binding.begin_class<B>("KORAABB")
        .constructor<Held::Value>()
        .method("contains_point", &B::contains_point)
        .method("intersect", &B::intersect)
        .method("transform_to_matrix", &B::transform_to_matrix)
        .method("set_min", &B::set_min)
        .method("get_min", &B::get_min)
        .method("set_max", &B::set_max)
        .method("get_max", &B::get_max)
        .end_class();
}

/*
 * Exposes translation, scaling, rotation and the model matrix of KORGLTransform directly to
 * scripts, without conversion.
 */
#include "KORGLTransform.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORGLTransform(luabind::Binding& binding)
{
    using T = ::KORGLTransform;
    // Rotation is bound twice, with and without the _deg suffix. The suffix is the one hint about
    // units in these names, so keep both pairs distinct.
    binding.begin_class<T>("KORGLTransform")
        .constructor<Held::Value>()
        .method("get_translation", &T::get_translation)
        .method("set_translation", &T::set_translation)
        .method("get_scaling", &T::get_scaling)
        .method("set_scaling", &T::set_scaling)
        .method("get_rotation", &T::get_rotation)
        .method("get_rotation_deg", &T::get_rotation_deg)
        .method("set_rotation", &T::set_rotation)
        .method("set_rotation_deg", &T::set_rotation_deg)
        .method("get_model", &T::get_model)
        .end_class();
}

/*
 * Binds the view class that scripts use to place and turn the camera and to set its projection.
 * Everything goes straight to the class, and several setters also carry short texts that describe
 * the arguments.
 */
#include "KOROcularView.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KOROcularView(luabind::Binding& binding)
{
    using O = ::KOROcularView;
    // The texts in braces describe arguments in order, so set_planes has two. Units differ between
    // methods: set_fov, set_yaw, set_pitch and set_roll speak of degrees, but rotate speaks of
    // radians. A quarter turn is therefore 90 for set_yaw and about 1.5708 for rotate. Keep a text
    // in step with its method when either changes.
    binding.begin_class<O>("KOROcularView")
        .constructor<Held::Shared>()
        .method("set_pos", &O::set_pos)
        .method("get_pos", &O::get_pos)
        .method("set_up", &O::set_up)
        .method("get_up", &O::get_up)
        .method("set_front", &O::set_front)
        .method("get_front", &O::get_front)
        .method("set_fov", &O::set_fov, {"angle in degrees"})
        .method("get_fov", &O::get_fov)
        .method("set_far_plane", &O::set_far_plane, {"distance"})
        .method("get_far_plane", &O::get_far_plane)
        .method("set_near_plane", &O::set_near_plane, {"distance"})
        .method("get_near_plane", &O::get_near_plane)
        .method("set_planes", &O::set_planes, {"distance", "distance"})
        .method("set_viewport_aspect_ratio", &O::set_viewport_aspect_ratio, {"width-to-height ratio"})
        .method("translate", &O::translate)
        .method("rotate", &O::rotate, {"angle in radians"})
        .method("inc_axis_rotation", &O::inc_axis_rotation)
        .method("set_axis_rotation", &O::set_axis_rotation)
        .method("get_axis_rotation", &O::get_axis_rotation)
        .method("get_yaw", &O::get_yaw)
        .method("set_yaw", &O::set_yaw, {"angle in degrees"})
        .method("get_pitch", &O::get_pitch)
        .method("set_pitch", &O::set_pitch, {"angle in degrees"})
        .method("get_roll", &O::get_roll)
        .method("set_roll", &O::set_roll, {"angle in degrees"})
        .method("calc_front", &O::calc_front)
        .method("print_position_vectors", &O::print_position_vectors)
        .end_class();
}

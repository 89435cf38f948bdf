/*
 * Binds Poly, the figure class, as an extension of KORRenderObj. Scripts configure its shape,
 * colours, materials and animation through methods bound straight to the class. Only init takes a
 * detour, through a helper that turns its bool into a number. The material and shader headers come
 * in beside the figure's own.
 */
#include "KORGLMaterial.h"
#include "KORGLShader.h"
#include "Poly.h"
#include "Wraps.h"

using luabind::Held;

namespace {
// The object's own init: a class derived from the figure decides.
unsigned char init(::Poly& poly)
{
    // Success gives 1 and failure 0. Both are true in a bare Lua condition, so a script needs a
    // comparison such as == 1. The helper sits in an unnamed namespace, which lets other files
    // here define their own init without a clash at link time.
    return poly.init() ? 1 : 0;
}
} // namespace

void wrap::Poly(luabind::Binding& binding)
{
    using P = ::Poly;
    // Several settings can be written but not read back through the Poly entries: the config, the
    // line material, the feedback shader, the animating switch, the rotation velocity, and the
    // scale frequency, maximum and minimum. The scale phase and the point material have both
    // directions. Recursion depth and depth are two separate pairs, so do not swap them. The point
    // count for children likewise has a ratio pair and a fixed pair.
    binding.extend_class<P, ::KORRenderObj>("Poly")
        .constructor<Held::Shared>()
        .method("init", &init)
        .method("set_config", &P::set_config)
        .method("set_line_material", &P::set_line_material)
        .method("set_point_material", &P::set_point_material)
        .method("set_feedback_shader", &P::set_feedback_shader)
        .method("get_recursion_depth", &P::get_recursion_depth)
        .method("set_recursion_depth", &P::set_recursion_depth)
        .method("get_depth", &P::get_depth)
        .method("set_depth", &P::set_depth)
        .method("get_line_width", &P::get_line_width)
        .method("set_line_width", &P::set_line_width)
        .method("get_radius", &P::get_radius)
        .method("set_radius", &P::set_radius)
        .method("get_child_radius_ratio", &P::get_child_radius_ratio)
        .method("set_child_radius_ratio", &P::set_child_radius_ratio)
        .method("get_rotation", &P::get_rotation)
        .method("set_rotation", &P::set_rotation)
        .method("get_num_points", &P::get_num_points)
        .method("set_num_points", &P::set_num_points)
        .method("get_child_num_points_ratio", &P::get_child_num_points_ratio)
        .method("set_child_num_points_ratio", &P::set_child_num_points_ratio)
        .method("get_child_num_points_fixed", &P::get_child_num_points_fixed)
        .method("set_child_num_points_fixed", &P::set_child_num_points_fixed)
        .method("get_draw_base", &P::get_draw_base)
        .method("set_draw_base", &P::set_draw_base)
        .method("get_opacity", &P::get_opacity)
        .method("set_opacity", &P::set_opacity)
        .method("set_animating", &P::set_animating)
        .method("set_scale_freq", &P::set_scale_freq)
        .method("set_scale_max", &P::set_scale_max)
        .method("set_scale_min", &P::set_scale_min)
        .method("set_scale_phase", &P::set_scale_phase)
        .method("get_scale_phase", &P::get_scale_phase)
        .method("set_rot_velocity", &P::set_rot_velocity)
        .method("get_line_color", &P::get_line_color)
        .method("set_line_color", &P::set_line_color)
        .method("get_overlay_colors", &P::get_overlay_colors)
        .method("set_overlay_colors", &P::set_overlay_colors)
        .method("get_point_material", &P::get_point_material)
        .method("get_draw_outline", &P::get_draw_outline)
        .method("set_draw_outline", &P::set_draw_outline)
        .method("get_batch_mode", &P::get_batch_mode)
        .method("set_batch_mode", &P::set_batch_mode)
        .method("trigger_outline", &P::trigger_outline)
        .method("get_vertex_point", &P::get_vertex_point)
        .method("get_origo_x", &P::get_origo_x)
        .method("set_origo_x", &P::set_origo_x)
        .method("get_origo_y", &P::get_origo_y)
        .method("set_origo_y", &P::set_origo_y)
        .method("reset_origos", &P::reset_origos)
        .method("reset_animation", &P::reset_animation)
        .method("update_feedback_buffers", &P::update_feedback_buffers)
        .end_class();
}

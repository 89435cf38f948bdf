/*
 * Binds the base class of the drawable objects. Geometry, mesh, material, transform, children and
 * drawing flags are registered here, and Poly, KORRenderMesh and KORTextRenderer build on this
 * class through extend_class.
 */
#include "KORGLMaterial.h"
#include "KORGLMesh.h"
#include "KORGeometryData.h"
#include "KORRenderObj.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORRenderObj(luabind::Binding& binding)
{
    using R = ::KORRenderObj;
    // The script names get_geometry and set_geometry differ from the C++ names, which end in
    // _data, so a search for one will miss the other. No init is registered here; the three
    // extending classes bind their own. The scene index has a getter but no setter, unlike the
    // sort index.
    binding.begin_class<R>("KORRenderObj")
        .constructor<Held::Value>()
        .method("set_geometry", &R::set_geometry_data)
        .method("get_geometry", &R::get_geometry_data)
        .method("set_gl_mesh", &R::set_gl_mesh)
        .method("get_gl_mesh", &R::get_gl_mesh)
        .method("create_gl_mesh", &R::create_gl_mesh)
        .method("get_transform", &R::get_transform)
        .method("set_transform", &R::set_transform)
        .method("get_material", &R::get_material)
        .method("set_material", &R::set_material)
        .method("get_aabb", &R::get_aabb)
        .method("add_child", &R::add_child)
        .method("get_child", &R::get_child)
        .method("get_children", &R::get_children)
        .method("get_child_count", &R::get_child_count)
        .method("has_children", &R::has_children)
        .method("is_depth_tested", &R::is_depth_tested)
        .method("set_depth_tested", &R::set_depth_tested)
        .method("is_translated_by_ocular", &R::is_translated_by_ocular)
        .method("set_translated_by_ocular", &R::set_translated_by_ocular)
        .method("is_visible", &R::is_visible)
        .method("set_visible", &R::set_visible)
        .method("get_sort_index", &R::get_sort_index)
        .method("set_sort_index", &R::set_sort_index)
        .method("set_modules", &R::set_modules)
        .method("get_scene_index", &R::get_scene_index)
        .end_class();
}

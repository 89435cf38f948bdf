/*
 * Builds a mesh object's GL mesh from its geometry data and registers the matrix getters that the
 * base class evaluates when it draws.
 */
#include "KORRenderMesh.h"

#include <iostream>

#include "KORAssert.h"
#include "KORGLMaterial.h"
#include "KORGeometryData.h"

bool KORRenderMesh::init()
{
    if (_geometry_data && _geometry_data->colors.empty()) {
        generate_color_data(_asset.material, _geometry_data);
        // The colours just made already hold the material's colour, so the first draw need not
        // write them again.
        _asset.material->set_needs_update(false);
    }
    std::shared_ptr<KORGLMesh> mesh = create_gl_mesh(_geometry_data);
    if (!mesh)
        return false;
    set_gl_mesh(mesh);
    add_default_uniforms();
    return true;
}

void KORRenderMesh::print_id() const
{
    std::cout << "KORRenderMesh" << std::endl;
}

// The copied uniform getters still read the source object's matrices; init() replaces them and
// gives the copy its own GL mesh. Geometry data and material stay shared.
std::shared_ptr<KORRenderMesh> KORRenderMesh::clone() const
{
    auto copy = std::make_shared<KORRenderMesh>(*this);
    copy->init();
    return copy;
}

// Clearing also drops uniforms a caller added before, so add those after this call.
void KORRenderMesh::add_default_uniforms()
{
    _uniforms.clear();
    _uniforms.add_mat4("u_model_view_projection_matrix",
                       std::function<glm::mat4()>([this] { return get_model_view_projection_matrix(); }));
    if (_has_normal_matrix)
        _uniforms.add_mat3("u_normal_matrix", std::function<glm::mat3()>([this] { return get_normal_matrix(); }));
}

void KORRenderMesh::generate_color_data(const std::shared_ptr<KORGLMaterial>& material,
                                        const std::shared_ptr<KORGeometryData>& gpu_data) const
{
    KOR_ASSERT(gpu_data != nullptr);
    KOR_ASSERT(material != nullptr);
    KOR_ASSERT(gpu_data->positions.size() > 0);
    gpu_data->colors.insert(gpu_data->colors.end(), gpu_data->positions.size(), material->get_color());
    // A vec4 colour takes 16 bytes, so 4 positions record 64.
    gpu_data->buffers.at(1).size = static_cast<int64_t>(16 * gpu_data->positions.size());
}

// A render object for meshes: builds its GL mesh from geometry data (init) or takes a ready
// one (the glTF loader's, with add_default_uniforms), and feeds its model-view-projection and
// normal matrices to its shader through the uniform map.
#pragma once

#include <memory>

#include "KORRenderObj.h"

class KORRenderMesh : public KORRenderObj {
public:
    KORRenderMesh() = default;
    KORRenderMesh(const KORRenderMesh& other) = default;

    bool init() override;
    void print_id() const override;
    std::shared_ptr<KORRenderMesh> clone() const;
    void add_default_uniforms();
    void set_has_normal_matrix(bool v) { _has_normal_matrix = v; }
    bool get_has_normal_matrix() const { return _has_normal_matrix; }
    void generate_color_data(const std::shared_ptr<KORGLMaterial>& material,
                             const std::shared_ptr<KORGeometryData>& gpu_data) const;

private:
    bool _has_normal_matrix = true;
};

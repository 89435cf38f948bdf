// The base of everything the renderer draws: a GL mesh, a material, a transform, a box,
// optional geometry data, extra uniforms, children and drawing switches, and the standard
// draw (state, lights, texture, matrices, uniforms, one indexed draw, children, restore).
//
// Derived classes replace logic() (per frame, before drawing), draw() and init(). Objects are
// owned through shared pointers and drawn by KORGLRenderer once per frame while visible.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "KORAABB.h"
#include "KORGLTransform.h"
#include "KORUniformMap.h"

class KORGLMesh;
class KORGLMaterial;
class KORGLShader;
class KORGeometryData;
class KORRenderContext;

class KORRenderObj {
public:
    struct renderAsset {
        std::shared_ptr<KORGLMesh> gl_mesh;
        std::shared_ptr<KORGLMaterial> material;
        KORAABB aabb;
        KORGLTransform transform;
    };

    static constexpr uint32_t NO_SCENE_INDEX = 0xFFFFFFFF;
    // How deep children may nest when drawn: each level is a recursive draw on the stack.
    static constexpr int MAX_CHILD_DEPTH = 1000;

    KORRenderObj() = default;
    KORRenderObj(const KORRenderObj& other);
    KORRenderObj& operator=(const KORRenderObj&) = delete;
    virtual ~KORRenderObj();

    virtual void logic(const std::shared_ptr<KORRenderContext>& context);
    virtual void draw(const std::shared_ptr<KORRenderContext>& context);
    virtual bool init();
    virtual void print_id() const;
    // Whether draw may leave part of its drawing in the context's held_back list. The renderer
    // draws that list when a run of such objects ends, so an object that holds nothing back is
    // never drawn under what the run before it held back.
    virtual bool holds_back_draws() const { return false; }
    // Whether it is drawn in the window's own coordinates, over the scene: the renderer draws
    // such objects after everything else, whatever their place in the scene's list.
    virtual bool is_screen_fixed() const { return false; }

    void set_geometry_data(const std::shared_ptr<KORGeometryData>& data) { _geometry_data = data; }
    std::shared_ptr<KORGeometryData> get_geometry_data() const { return _geometry_data; }
    void set_gl_mesh(const std::shared_ptr<KORGLMesh>& mesh) { _asset.gl_mesh = mesh; }
    std::shared_ptr<KORGLMesh> get_gl_mesh() const { return _asset.gl_mesh; }
    std::shared_ptr<KORGLMesh> create_gl_mesh(const std::shared_ptr<KORGeometryData>& gpu_data);
    KORGLTransform& get_transform() { return _asset.transform; }
    void set_transform(const KORGLTransform& t) { _asset.transform = t; }
    std::shared_ptr<KORGLMaterial> get_material() const { return _asset.material; }
    void set_material(const std::shared_ptr<KORGLMaterial>& material) { _asset.material = material; }
    KORAABB& get_aabb() { return _asset.aabb; }
    // Refuses a child that is this object or has it among its descendants: drawing a cycle
    // would never end.
    void add_child(const std::shared_ptr<KORRenderObj>& child);
    // True when `other` is this object or one of its descendants.
    bool leads_to(const KORRenderObj* other) const;
    std::shared_ptr<KORRenderObj> get_child(unsigned index) const { return _children.at(index); }
    std::vector<std::shared_ptr<KORRenderObj>> get_children() const { return _children; }
    int get_child_count() const { return static_cast<int>(_children.size()); }
    unsigned char has_children() const { return _children.empty() ? 0 : 1; }
    unsigned char is_depth_tested() const { return _depth_tested ? 1 : 0; }
    void set_depth_tested(bool v) { _depth_tested = v; }
    unsigned char is_translated_by_ocular() const { return _translated_by_ocular ? 1 : 0; }
    void set_translated_by_ocular(bool v) { _translated_by_ocular = v; }
    unsigned char is_visible() const { return _visible ? 1 : 0; }
    void set_visible(bool v) { _visible = v; }
    float get_sort_index() const;
    void set_sort_index(float index);
    void set_modules(int modules) { _modules = modules; }
    int get_modules() const { return _modules; }
    unsigned get_scene_index() const { return _scene_index; }
    void set_scene_index(unsigned index) { _scene_index = index; }

    std::shared_ptr<KORGLShader> get_shader() const;
    renderAsset get_render_asset() const { return _asset; }
    void set_render_asset(const renderAsset& asset) { _asset = asset; }
    KORUniformMap& get_uniform_map() { return _uniforms; }
    void calc_model_view_projection(const KORRenderContext& context, const renderAsset& asset);
    void set_shader_uniforms() const;
    void setup_lights(const KORGLShader& shader, const KORRenderContext& context, const renderAsset& asset) const;
    void draw_mesh() const;
    void init_buffers(KORGLMesh& mesh, const KORGeometryData& data) const;

    glm::mat4 get_model_matrix() const { return _model; }
    glm::mat4 get_model_view_matrix() const { return _model_view; }
    glm::mat4 get_model_view_projection_matrix() const { return _model_view_projection; }
    glm::mat4 get_projection_matrix() const { return _projection; }
    glm::mat3 get_normal_matrix() const;

protected:
    KORUniformMap _uniforms;
    int32_t _modules = 0;
    glm::mat4 _model {1.0f};
    glm::mat4 _model_view {1.0f};
    glm::mat4 _model_view_projection {1.0f};
    glm::mat4 _projection {1.0f};
    renderAsset _asset;
    std::shared_ptr<KORGeometryData> _geometry_data;
    std::vector<std::shared_ptr<KORRenderObj>> _children;
    bool _depth_tested = true;
    bool _translated_by_ocular = true;
    bool _visible = true;
    uint32_t _scene_index = NO_SCENE_INDEX;
    float _sort_index = 0.0f;
    bool _sort_index_set = false;
};

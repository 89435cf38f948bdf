/*
 * Draws an object and its children, and keeps the object graph free of cycles so that the
 * recursion ends. create_gl_mesh() uploads the geometry streams through init_buffers(); draw()
 * then sets GL state, computes the matrices into members, evaluates the uniform getters that read
 * those members, draws, recurses and restores. Camera, lights and matrix stacks come from the
 * shared render context, whose stacks must not be empty. Children are shared pointers and may hang
 * under several parents, which shapes both the cycle check and the destructor.
 */
#include "KORRenderObj.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "KORGL.h"
#include <glm/gtc/matrix_inverse.hpp>

#include "KORAssert.h"
#include "KORGLMaterial.h"
#include "KORGLMesh.h"
#include "KORGLShader.h"
#include "KORGLTexture.h"
#include "KORGLUtils.h"
#include "KORGeometryData.h"
#include "KORLight.h"
#include "KOROcularView.h"
#include "KORRenderContext.h"

namespace {

// How many levels of children the draw in progress is inside.
int g_child_depth = 0;

// Counts a level for as long as it lives, so the count falls back even when a child's draw leaves
// by an exception. Copying is deleted because a copy would lower the count without having raised
// it.
struct ChildLevel {
    ChildLevel() { ++g_child_depth; }
    ~ChildLevel() { --g_child_depth; }
    ChildLevel(const ChildLevel&) = delete;
    ChildLevel& operator=(const ChildLevel&) = delete;
};

} // namespace

// The copy shares mesh, material, geometry data and children with the source, since only the
// pointers are copied. Scene index, sort index and modules start afresh: the copy is in no scene
// yet, and its sort order follows its own translation until set_sort_index() is called.
KORRenderObj::KORRenderObj(const KORRenderObj& other)
    : _uniforms(other._uniforms), _modules(0), _model(other._model), _model_view(other._model_view),
      _model_view_projection(other._model_view_projection), _projection(other._projection), _asset(other._asset),
      _geometry_data(other._geometry_data), _children(other._children), _depth_tested(other._depth_tested),
      _translated_by_ocular(other._translated_by_ocular), _visible(other._visible), _scene_index(NO_SCENE_INDEX),
      _sort_index(0.0f), _sort_index_set(false)
{
}

KORRenderObj::~KORRenderObj()
{
    // Children this object is the last owner of are released here, one at a time, instead of
    // each in its parent's destructor: a long chain would otherwise unwind as deep a recursion.
    std::vector<std::shared_ptr<KORRenderObj>> releasing = std::move(_children);
    while (!releasing.empty()) {
        std::shared_ptr<KORRenderObj> child = std::move(releasing.back());
        releasing.pop_back();
        // Sole ownership means the child dies at the end of this turn, so its children move to the
        // list first and its own destructor finds none. For a chain A, B, C: destroying A takes B,
        // queues C, frees B, then frees C. A child with another owner keeps its children and only
        // loses this reference.
        if (child.use_count() == 1) {
            std::move(child->_children.begin(), child->_children.end(), std::back_inserter(releasing));
            child->_children.clear();
        }
    }
}

void KORRenderObj::add_child(const std::shared_ptr<KORRenderObj>& child)
{
    KOR_ASSERT(child != nullptr);
    // Searches downwards from the new child: if A holds B, then B.add_child(A) is refused because
    // A leads to B. Adding the same child twice, or under two parents, makes no cycle and is
    // accepted.
    if (child->leads_to(this))
        kor_argument_failed(1, "an object that does not contain this one",
                            child.get() == this ? "the object itself" : "one that contains it", __func__, __FILE__,
                            __LINE__);
    _children.push_back(child);
}

bool KORRenderObj::leads_to(const KORRenderObj* other) const
{
    // Iterative, and each object looked at once: children may be shared along many paths.
    std::vector<const KORRenderObj*> pending {this};
    std::unordered_set<const KORRenderObj*> seen {this};
    while (!pending.empty()) {
        const KORRenderObj* object = pending.back();
        pending.pop_back();
        if (object == other)
            return true;
        // insert() reports true only for a pointer not seen before. Without that test, a stack of
        // 20 layers, each with two objects sharing both objects of the next, would be walked along
        // about a million paths.
        for (const std::shared_ptr<KORRenderObj>& child : object->_children)
            if (seen.insert(child.get()).second)
                pending.push_back(child.get());
    }
    return false;
}

void KORRenderObj::logic(const std::shared_ptr<KORRenderContext>&) {}

bool KORRenderObj::init()
{
    return true;
}

void KORRenderObj::print_id() const
{
    std::cout << "KORRenderObj" << std::endl;
}

// The separate flag lets an explicit index of 0 count as set. Without one, the order follows the
// current translation z, but the scene's list changes only when it is sorted again.
float KORRenderObj::get_sort_index() const
{
    return _sort_index_set ? _sort_index : _asset.transform.get_translation_value().z;
}

void KORRenderObj::set_sort_index(float index)
{
    _sort_index = index;
    _sort_index_set = true;
}

std::shared_ptr<KORGLShader> KORRenderObj::get_shader() const
{
    return _asset.material ? _asset.material->get_shader() : nullptr;
}

// The inverse transpose keeps normals perpendicular under uneven scaling: stretching x by 2 scales
// a normal's x by 0.5. It reads _model, so it is current only after calc_model_view_projection().
glm::mat3 KORRenderObj::get_normal_matrix() const
{
    return glm::inverseTranspose(glm::mat3(_model));
}

// Stores its results in members because the uniform getters read them from there; it must run
// before set_shader_uniforms(), or the shader gets the previous draw's matrices.
void KORRenderObj::calc_model_view_projection(const KORRenderContext& context, const renderAsset& asset)
{
    // A context the script made itself has no stacks: only the renderer's can be drawn with.
    KOR_ASSERT(!context.model_stack.empty() && !context.view_stack.empty() && !context.projection_stack.empty());
    _model = asset.transform.get_model() * context.model_stack.back();
    _model_view = context.view_stack.back() * _model;
    _projection = context.projection_stack.back();
    _model_view_projection = _projection * _model_view;
}

// Getters are evaluated here, at draw time, not when the uniform was added. The material must have
// a shader, which is dereferenced without a test; draw() has checked that before.
void KORRenderObj::set_shader_uniforms() const
{
    const KORGLShader& shader = *get_shader();
    _uniforms.for_each_map([&shader](const auto& map) {
        for (const auto& entry : map.entries()) {
            auto value = entry.second.get_value();
            // GL has no byte uniforms, so these values go up as int. The choice is made at compile
            // time, once for each map's value type.
            if constexpr (std::is_same_v<decltype(value), uint8_t>)
                shader.set_uniform(shader.uniform_location(entry.first), static_cast<int>(value));
            else
                shader.set_uniform(shader.uniform_location(entry.first), value);
        }
    });
}

// The shader has one slot for each kind, so a later light of the same type overwrites an earlier
// one: of two directional lights, the second takes effect. The colour's alpha is dropped.
void KORRenderObj::setup_lights(const KORGLShader& shader, const KORRenderContext& context, const renderAsset&) const
{
    for (const std::shared_ptr<KORLight>& light : context.lights) {
        const glm::vec3 rgb(light->get_color());
        switch (light->get_type()) {
        case KORLight::TYPE_DIRECTIONAL:
            shader.set_uniform("u_light.pos", light->get_pos());
            shader.set_uniform("u_light.color", rgb);
            shader.set_uniform("u_light.intensity", light->get_intensity());
            shader.set_uniform("u_light.dir", light->get_dir());
            break;
        case KORLight::TYPE_AMBIENT:
            shader.set_uniform("u_ambient.color", rgb);
            shader.set_uniform("u_ambient.intensity", light->get_intensity());
            break;
        default: break;
        }
    }
}

void KORRenderObj::draw_mesh() const
{
    if (_asset.gl_mesh->is_indexed())
        _asset.gl_mesh->draw_indexed();
    else
        _asset.gl_mesh->draw();
}

// The mesh's vertex array must be bound, since it records the attribute layout and the index
// buffer binding. Buffers are filled first, then attributes are tied to them by stream number: 0
// positions, 1 colours, 2 texture coordinates, 3 normals, 7 indexes.
void KORRenderObj::init_buffers(KORGLMesh& mesh, const KORGeometryData& data) const
{
    // Gives a stream's start and its size in bytes: 4 vec3 positions make 48. sizeof does not
    // evaluate stream[0], so an empty stream is fine and gives 0.
    auto whole = [](const auto& stream) {
        return std::make_pair(static_cast<const void*>(stream.data()), sizeof(stream[0]) * stream.size());
    };
    for (const KORGLMesh::gl_buffer_info& entry : data.buffers) {
        mesh.bind_buffer(entry.target, entry.stream);
        // A stream is uploaded as it is now: the script may have shortened or grown it since
        // the sizes were recorded. Only a buffer without a stream takes the recorded size.
        std::pair<const void*, size_t> source {nullptr, static_cast<size_t>(std::max<int64_t>(entry.size, 0))};
        switch (entry.stream) {
        case 0: source = whole(data.positions); break;
        case 1: source = whole(data.colors); break;
        case 2: source = whole(data.texcoords); break;
        case 3: source = whole(data.normals); break;
        case 7: source = whole(data.indexes); break;
        default: break;
        }
        mesh.buffer_data(entry.target, static_cast<GLsizeiptr>(source.second), source.first, entry.usage);
        KOR_CHECK_GL();
    }
    const GLuint program = get_shader()->get_program();
    for (const KORGLMesh::gl_vertex_attribute& attribute : data.attributes) {
        // An attribute takes its data from the array buffer bound when it is set up, so each one
        // binds its own buffer first.
        mesh.bind_buffer(GL_ARRAY_BUFFER, attribute.buffer);
        mesh.enable_vertex_attrib(program, attribute.name, attribute.size, attribute.stride, attribute.offset,
                                  attribute.type);
        KOR_CHECK_GL();
    }
}

// Material and shader must be set before this, because attributes are looked up by name in the
// shader's program.
std::shared_ptr<KORGLMesh> KORRenderObj::create_gl_mesh(const std::shared_ptr<KORGeometryData>& gpu_data)
{
    KOR_ASSERT(gpu_data != nullptr);
    KOR_ASSERT(get_material() != nullptr);
    KOR_ASSERT(get_shader() != nullptr);
    KOR_ASSERT(gpu_data->positions.size() > 0);
    auto mesh = std::make_shared<KORGLMesh>(0, 0, GL_TRIANGLES);
    mesh->init();
    mesh->bind_vao();
    init_buffers(*mesh, *gpu_data);
    // Unbound so that later buffer or attribute calls cannot alter this mesh's recorded layout.
    glBindVertexArray(0);
    mesh->set_draw_mode(GL_TRIANGLES);
    // Counts indexes, not positions: a quad with 4 positions and 6 indexes draws 6.
    mesh->set_draw_count(static_cast<GLsizei>(gpu_data->indexes.size()));
    return mesh;
}

// Without a mesh it returns before any state is changed, so there is nothing to restore, and the
// children are not drawn either. Otherwise the state set here stays in force while the children
// draw and is undone afterwards.
void KORRenderObj::draw(const std::shared_ptr<KORRenderContext>& context_ptr)
{
    KORRenderContext& context = *context_ptr;
    std::shared_ptr<KORGLMaterial> material = _asset.material;
    KOR_ASSERT(material != nullptr);
    std::shared_ptr<KORGLShader> shader = material->get_shader();
    KOR_ASSERT(shader != nullptr);
    // An object whose mesh was never built has nothing to draw.
    if (!_asset.gl_mesh)
        return;

    const bool wireframe = material->get_wireframe() || context.wireframe_override;
    if (wireframe)
        KORGLDesktop::set_wireframe(true);
    if (!_depth_tested)
        glDisable(GL_DEPTH_TEST);
    // The view without translation keeps the object at a fixed offset from the eye while still
    // turning with the camera. It is popped only after the children, so they draw with it too.
    const bool own_view = !_translated_by_ocular && context.ocular_view;
    if (own_view)
        context.view_stack.push_back(context.ocular_view->get_looking_at_matrix_without_translation());

    shader->use_program();
    renderAsset asset = _asset;

    // A changed material colour is written over the existing per-vertex colours, whose count stays
    // the same, so the buffer is updated in place instead of being allocated again. Buffer 1 is
    // the colour stream, as in init_buffers().
    if (material->needs_update()) {
        KOR_ASSERT(_geometry_data != nullptr);
        std::fill(_geometry_data->colors.begin(), _geometry_data->colors.end(), material->get_color());
        if (asset.gl_mesh) {
            asset.gl_mesh->bind_vao();
            asset.gl_mesh->bind_buffer(GL_ARRAY_BUFFER, 1);
            asset.gl_mesh->buffer_sub_data(GL_ARRAY_BUFFER, 0,
                                           static_cast<GLsizeiptr>(_geometry_data->colors.size() * sizeof(glm::vec4)),
                                           _geometry_data->colors.data());
        }
        material->set_needs_update(false);
    }
    if (material->is_lit())
        setup_lights(*shader, context, asset);
    if (_modules == 1)
        shader->set_uniform("u_elapsed_time", context.elapsed_time);
    std::shared_ptr<KORGLTexture> texture = material->get_texture();
    if (texture) {
        glActiveTexture(GL_TEXTURE0);
        shader->set_uniform("u_diffuse", 0);
        texture->bind();
    }
    material->set_uniforms();
    calc_model_view_projection(context, asset);
    set_shader_uniforms();
    draw_mesh();

    // A copy, so a child's draw that changes this object's list cannot invalidate the loop, and
    // the children stay alive until it ends. No matrix is pushed on the model stack: each child
    // combines its own transform with the same stack top.
    const std::vector<std::shared_ptr<KORRenderObj>> children = _children;
    if (!children.empty()) {
        KOR_ASSERT(g_child_depth < MAX_CHILD_DEPTH);
        ChildLevel level;
        for (const std::shared_ptr<KORRenderObj>& child : children)
            child->draw(context_ptr);
    }

    if (texture)
        texture->unbind();
    if (!_depth_tested)
        glEnable(GL_DEPTH_TEST);
    if (wireframe)
        KORGLDesktop::set_wireframe(false);
    if (own_view)
        context.view_stack.pop_back();
}

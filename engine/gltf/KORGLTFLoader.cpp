/*
 * A glTF file is parsed into a Scene, its references are checked, and what passes is uploaded as
 * GL buffers and recorded in one vertex array. load_gl_mesh() drives this: reader,
 * check_references(), then create_gl_mesh(). The last takes offsets, counts and strides from the
 * scene as they are, so a scene handed to it directly has to pass check_references() first.
 * vertex_limit() and get_attrib_location() serve both the check and the upload, so that the two
 * agree on which attributes are bound.
 */
#include "KORGLTFLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "KORAssert.h"
#include "KORGLMesh.h"
#include "KORGLUtils.h"
#include "KORLoadedFiles.h"
#include "tiny_gltf_loader.h"

namespace {

size_t component_bytes(int component_type)
{
    switch (component_type) {
    case 5120:
    case 5121: return 1;
    case 5122:
    case 5123: return 2;
    default: return 4;
    }
}

// Components in one element, so that an element's size is this times component_bytes(): a VEC3 of
// 4-byte components is 3 * 4 = 12 bytes. A scalar takes the default.
size_t component_count(int type)
{
    switch (type) {
    case tinygltf::TYPE_VEC2: return 2;
    case tinygltf::TYPE_VEC3: return 3;
    case tinygltf::TYPE_VEC4:
    case tinygltf::TYPE_MAT2: return 4;
    case tinygltf::TYPE_MAT3: return 9;
    case tinygltf::TYPE_MAT4: return 16;
    default: return 1;
    }
}

// Compares by subtraction because offset + length could wrap round for very large sizes. The first
// test keeps size - offset from going below zero: offset 8, length 8 and size 12 give 8 <= 4, so
// the range does not fit.
bool fits(size_t offset, size_t length, size_t size)
{
    return offset <= size && length <= size - offset;
}

bool is_index_type(int component_type)
{
    return component_type == 5121 || component_type == 5123 || component_type == 5125;
}

// The largest of `count` indices of `component_type` (5121, 5123, 5125) at `data`.
uint32_t largest_index(const unsigned char* data, size_t count, int component_type)
{
    // Indices are read packed one after another, whatever byteStride says, because a GL element
    // buffer has no stride either.
    const size_t bytes = component_bytes(component_type);
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i, data += bytes) {
        // Zeroed so that a 1- or 2-byte index leaves the upper bytes clear: the bytes 0x34 0x12
        // read as 0x1234, which is 4660.
        uint32_t value = 0;
        std::memcpy(&value, data, bytes);   // little-endian, as glTF and the GL both are here
        largest = std::max(largest, value);
    }
    return largest;
}

// How many vertices a primitive's bound attributes hold between them: the GL reads every bound
// attribute at every index drawn. No bound attribute: nothing is read, and no limit.
size_t vertex_limit(const tinygltf::Scene& scene, const tinygltf::Primitive& primitive)
{
    // The shortest bound attribute decides: POSITION with 24 entries and TEXCOORD_0 with 20 give
    // 20. A semantic without a location is never enabled, so its count does not matter.
    size_t limit = std::numeric_limits<size_t>::max();
    for (const auto& [semantic, accessor_id] : primitive.attributes) {
        auto accessor = scene.accessors.find(accessor_id);
        if (accessor != scene.accessors.end() && KORGLTFLoader::get_attrib_location(semantic) >= 0)
            limit = std::min(limit, accessor->second.count);
    }
    return limit;
}

// Where an accessor's bytes start in its buffer, if it lies wholly inside its view and the view
// inside its buffer.
const unsigned char* accessor_data(const tinygltf::Scene& scene, const tinygltf::Accessor& accessor, size_t length)
{
    auto view = scene.bufferViews.find(accessor.bufferView);
    if (view == scene.bufferViews.end())
        return nullptr;
    auto buffer = scene.buffers.find(view->second.buffer);
    if (buffer == scene.buffers.end() || !fits(view->second.byteOffset, view->second.byteLength, buffer->second.data.size()) ||
        !fits(accessor.byteOffset, length, view->second.byteLength))
        return nullptr;
    return buffer->second.data.data() + view->second.byteOffset + accessor.byteOffset;
}

// Checks a primitive's indices once, so that no draw reads past its vertices.
std::string check_indices(const tinygltf::Scene& scene, const std::string& mesh_id, const tinygltf::Primitive& primitive)
{
    const std::string where = "a primitive of mesh \"" + mesh_id + "\"";
    auto indices = scene.accessors.find(primitive.indices);
    if (indices == scene.accessors.end())
        return where + " names no indices accessor \"" + primitive.indices + "\".\n";
    const tinygltf::Accessor& accessor = indices->second;
    if (!is_index_type(accessor.componentType))
        return where + " takes indices of componentType " + std::to_string(accessor.componentType) +
               " from accessor \"" + primitive.indices + "\" (5121, 5123 or 5125 can be drawn).\n";
    const size_t bytes = component_bytes(accessor.componentType);
    // The product below would wrap for a larger count and could then pass the range test as a
    // small length.
    if (accessor.count > std::numeric_limits<size_t>::max() / bytes)
        return "";   // reported as reaching past its bufferView
    const unsigned char* data = accessor_data(scene, accessor, accessor.count * bytes);
    if (!data)
        return "";   // reported as reaching past its bufferView or buffer
    const uint32_t largest = largest_index(data, accessor.count, accessor.componentType);
    const size_t vertices = vertex_limit(scene, primitive);
    // Vertices count from 0, so with 24 of them index 23 is the last one allowed and 24 is
    // refused. An empty index list draws nothing, and the 0 found for it is no index.
    if (accessor.count > 0 && largest >= vertices)
        return where + " draws vertex " + std::to_string(largest) + " (accessor \"" + primitive.indices +
               "\") of the " + std::to_string(vertices) + " its attributes hold.\n";
    return "";
}

} // namespace

// A shader's inputs have to sit at these locations. -1 marks a semantic that is neither bound nor
// counted in vertex_limit().
GLint KORGLTFLoader::get_attrib_location(const std::string& semantic)
{
    if (semantic == "POSITION")
        return 0;
    if (semantic == "NORMAL")
        return 3;
    if (semantic == "TEXCOORD_0")
        return 2;
    return -1;
}

GLint KORGLTFLoader::get_attrib_size(int type)
{
    switch (type) {
    case tinygltf::TYPE_VEC2: return 2;
    case tinygltf::TYPE_VEC3: return 3;
    case tinygltf::TYPE_VEC4: return 4;
    default: return 1;
    }
}

GLenum KORGLTFLoader::get_draw_mode(int mode)
{
    switch (mode) {
    case 0: return GL_POINTS;
    case 1: return GL_LINES;
    case 2: return GL_LINE_LOOP;
    case 5: return GL_TRIANGLE_STRIP;
    case 6: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Goes on past a problem, so one run can report several, and returns an empty string when there is
// none. Views are held against their buffers and accessors against their views, so an accessor
// whose view also passes lies inside the buffer.
std::string KORGLTFLoader::check_references(const tinygltf::Scene& scene)
{
    std::string lines;
    for (const auto& [id, view] : scene.bufferViews) {
        auto buffer = scene.buffers.find(view.buffer);
        if (buffer == scene.buffers.end())
            lines += "bufferView \"" + id + "\" names no buffer \"" + view.buffer + "\".\n";
        else if (!fits(view.byteOffset, view.byteLength, buffer->second.data.size()))
            lines += "bufferView \"" + id + "\" reaches past its buffer.\n";
    }
    for (const auto& [id, accessor] : scene.accessors) {
        auto view = scene.bufferViews.find(accessor.bufferView);
        if (view == scene.bufferViews.end()) {
            lines += "accessor \"" + id + "\" names no bufferView \"" + accessor.bufferView + "\".\n";
            continue;
        }
        const size_t element = component_bytes(accessor.componentType) * component_count(accessor.type);
        // A stride of 0 means packed elements. For 24 VEC3 elements of 4-byte components at offset
        // 12 with stride 32, the end is 12 + 32 * 23 + 12 = 760: the last element counts with its
        // own size, not with a full stride.
        const size_t stride = accessor.byteStride ? accessor.byteStride : element;
        // An empty accessor still hands its offset to the GL.
        const double last = accessor.count == 0
                                ? static_cast<double>(accessor.byteOffset)
                                : static_cast<double>(accessor.byteOffset) + static_cast<double>(stride) *
                                                                                  static_cast<double>(accessor.count - 1) +
                                      static_cast<double>(element);
        // The end is computed in doubles because a count or offset near the top of size_t would
        // wrap in integer arithmetic and look small.
        if (last > static_cast<double>(view->second.byteLength))
            lines += "accessor \"" + id + "\" reaches past its bufferView.\n";
    }
    for (const auto& [id, mesh] : scene.meshes) {
        for (const tinygltf::Primitive& primitive : mesh.primitives) {
            // Without indices a primitive is drawn in vertex order.
            if (!primitive.indices.empty())
                lines += check_indices(scene, id, primitive);
            for (const auto& [semantic, accessor] : primitive.attributes)
                if (!scene.accessors.count(accessor))
                    lines += "a primitive of mesh \"" + id + "\" names no " + semantic + " accessor \"" + accessor + "\".\n";
        }
    }
    return lines;
}

std::shared_ptr<KORGLMesh> KORGLTFLoader::load_gl_mesh(const std::shared_ptr<KORGLShader>& shader,
                                                       const std::string& path)
{
    KORLoadedFiles::note(path);
    // Only the exact ending glb picks the container reader; another ending, or none, is read as
    // JSON text.
    const size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    tinygltf::Scene scene;
    tinygltf::TinyGLTFLoader reader;
    std::string err;
    const bool ok = extension == "glb" ? reader.LoadBinaryFromFile(&scene, &err, path, tinygltf::REQUIRE_ALL)
                                       : reader.LoadASCIIFromFile(&scene, &err, path, tinygltf::REQUIRE_ALL);
    // Run only on a parsed scene. Its lines join the reader's, so a file is refused even when the
    // reader succeeded but left a message, such as the one for a primitive dropped for want of a
    // material.
    if (ok)
        err += check_references(scene);
    if (!err.empty()) {
        std::printf("Err: %s\n", err.c_str());
        return nullptr;
    }
    // Reached when the reader failed without a message, as it does for a scene entry that has no
    // `nodes`.
    if (!ok) {
        std::printf("Failed to parse glTF\n");
        return nullptr;
    }
    KOR_ASSERT(shader != nullptr);
    return create_gl_mesh(shader, scene);
}

std::shared_ptr<KORGLMesh> KORGLTFLoader::create_gl_mesh(const std::shared_ptr<KORGLShader>&,
                                                         const tinygltf::Scene& scene)
{
    auto mesh = std::make_shared<KORGLMesh>(0, 0, GL_TRIANGLES);
    mesh->gen_vao();

    // A view becomes a GL buffer when a primitive first uses it, and is bound by the role the
    // accessor plays (indices or attribute), not by the view's target: glTF 1.0 makes the target
    // optional, and a wrong one would leave the draw without its element buffer. The upload goes
    // through the target of that role, which the caller binds the buffer to next anyway: a
    // browser's GL fixes a buffer's kind at its first binding.
    std::map<std::string, GLuint> gl_buffers;
    // Returns the GL name for a view's bytes, uploading them the first time and reusing the name
    // after that, so accessors sharing a view share one buffer. 0 stands for a missing view or
    // buffer.
    auto gl_buffer = [&](const std::string& view_id, GLenum role) -> GLuint {
        auto known = gl_buffers.find(view_id);
        if (known != gl_buffers.end())
            return known->second;
        auto view = scene.bufferViews.find(view_id);
        if (view == scene.bufferViews.end())
            return 0;
        auto buffer = scene.buffers.find(view->second.buffer);
        if (buffer == scene.buffers.end())
            return 0;
        const std::vector<unsigned char>& data = buffer->second.data;
        KOR_ASSERT((view->second.byteOffset + view->second.byteLength) <= data.size());
        GLuint name = 0;
        glGenBuffers(1, &name);
        mesh->adopt_buffer(name);
        glBindBuffer(role, name);
        glBufferData(role, static_cast<GLsizeiptr>(view->second.byteLength), data.data() + view->second.byteOffset,
                     GL_STATIC_DRAW);
        gl_buffers[view_id] = name;
        return name;
    };

    // The vertex array has to be bound from here on, because it records the element buffer, the
    // attribute pointers and the enabled flags set below.
    mesh->bind_vao();
    std::vector<GLuint> enabled;
    // The one vertex array and the mesh's draw fields are overwritten as the loop goes on, which
    // is how the last primitive wins. A node without meshes changes nothing.
    for (const auto& [node_id, node] : scene.nodes) {
        GLenum index_type = GL_UNSIGNED_SHORT;
        GLsizei draw_count = 0;
        GLenum draw_mode = GL_POINTS;
        uintptr_t index_offset = 0;
        bool indexed = true;
        for (const std::string& mesh_id : node.meshes) {
            auto found = scene.meshes.find(mesh_id);
            if (found != scene.meshes.end()) {
                for (const tinygltf::Primitive& primitive : found->second.primitives) {
                    indexed = !primitive.indices.empty();
                    auto indices = scene.accessors.find(primitive.indices);
                    if (indexed && indices == scene.accessors.end())
                        continue;   // refused by check_references before it gets here
                    // Each primitive draws with its own element buffer and its own attributes
                    // only: one left enabled by an earlier primitive could hold fewer vertices.
                    for (GLuint location : enabled)
                        glDisableVertexAttribArray(location);
                    enabled.clear();
                    if (indexed) {
                        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl_buffer(indices->second.bufferView, GL_ELEMENT_ARRAY_BUFFER));
                        draw_count = static_cast<GLsizei>(indices->second.count);
                        index_type = static_cast<GLenum>(indices->second.componentType);
                        index_offset = indices->second.byteOffset;
                    } else {
                        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
                        const size_t vertices = vertex_limit(scene, primitive);
                        // With no bound attribute the limit is the no-limit marker, and the count
                        // becomes 0 instead of a cast of that number.
                        draw_count = vertices == std::numeric_limits<size_t>::max() ? 0 : static_cast<GLsizei>(vertices);
                        index_offset = 0;
                    }
                    draw_mode = get_draw_mode(primitive.mode);
                    for (const auto& [semantic, accessor_id] : primitive.attributes) {
                        auto accessor = scene.accessors.find(accessor_id);
                        const GLint location = get_attrib_location(semantic);
                        if (accessor == scene.accessors.end() || location < 0)
                            continue;
                        // glVertexAttribPointer() takes its buffer from the GL_ARRAY_BUFFER
                        // binding at the moment of the call, so the bind comes first. The offset
                        // travels as a pointer, and a stride of 0 tells the GL that the elements
                        // are packed.
                        glBindBuffer(GL_ARRAY_BUFFER, gl_buffer(accessor->second.bufferView, GL_ARRAY_BUFFER));
                        glVertexAttribPointer(static_cast<GLuint>(location), get_attrib_size(accessor->second.type),
                                              static_cast<GLenum>(accessor->second.componentType), GL_FALSE,
                                              static_cast<GLsizei>(accessor->second.byteStride),
                                              reinterpret_cast<const void*>(accessor->second.byteOffset));
                        glEnableVertexAttribArray(static_cast<GLuint>(location));
                        enabled.push_back(static_cast<GLuint>(location));
                    }
                }
            }
            mesh->set_draw_mode(draw_mode);
            mesh->set_draw_count(draw_count);
            mesh->set_index_type(index_type);
            mesh->set_index_offset(index_offset);
            mesh->set_indexed(indexed);
        }
    }
    // The vertex array is released first, so that later binding calls cannot change what it
    // recorded for the mesh.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    KOR_CHECK_GL();
    return mesh;
}

/*
 * Turns a glTF file into one KORGLMesh. load_gl_mesh parses the file, has check_references test
 * the ids and byte ranges, and only then lets create_gl_mesh upload the buffer views and record
 * the vertex layout in a vertex array. A reported problem ends the load with a printed message and
 * a null result before any GL object is made. The upload needs a current GL context.
 */
#include "KORGLTFLoader.h"

#include <cstdio>
#include <map>

#include "KORAssert.h"
#include "KORGLMesh.h"
#include "KORGLUtils.h"
#include "tiny_gltf_loader.h"

namespace {

// The codes are GL's own type enums, the same values create_gl_mesh passes to
// glVertexAttribPointer: 5120 and 5121 are the byte types, 5122 and 5123 the 16-bit ones.
// Everything else counts as four bytes, as a float does.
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

// Components per element; a matrix counts all its cells, so MAT3 gives 9. Scalars take the default
// of 1.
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

// Tests a range without adding offset and length, a sum that could wrap around for huge values in
// a file. With size 100, offset 60 fits length 40 but not 41; offset 101 fails the first test, so
// the subtraction never goes below zero.
bool fits(size_t offset, size_t length, size_t size)
{
    return offset <= size && length <= size - offset;
}

} // namespace

// Attribute slots are fixed here rather than asked of the shader, so a shader drawing these meshes
// must place position at 0, texture coordinates at 2 and normals at 3. -1 tells create_gl_mesh to
// skip the attribute.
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

// Collects one line for each problem instead of stopping at the first; an empty string means that
// every check passed. The checks follow the chain of references: views into buffers, accessors
// into views, primitives into accessors.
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
        // A stride of 0 means tightly packed, so the elements lie one element size apart.
        const size_t stride = accessor.byteStride ? accessor.byteStride : element;
        // End of the last element, counted from the start of the view. The last element needs only
        // its own size, not a full stride: 24 float VEC3 at offset 12 with stride 32 end at 12 +
        // 32 * 23 + 12 = 760. Doubles keep a huge count from wrapping round to a small, passing
        // number.
        const double last = accessor.count == 0
                                ? 0.0
                                : static_cast<double>(accessor.byteOffset) + static_cast<double>(stride) *
                                                                                  static_cast<double>(accessor.count - 1) +
                                      static_cast<double>(element);
        if (accessor.count > 0 && last > static_cast<double>(view->second.byteLength))
            lines += "accessor \"" + id + "\" reaches past its bufferView.\n";
    }
    for (const auto& [id, mesh] : scene.meshes) {
        for (const tinygltf::Primitive& primitive : mesh.primitives) {
            // An indices accessor is required, so a file with a non-indexed primitive is refused.
            if (!scene.accessors.count(primitive.indices))
                lines += "a primitive of mesh \"" + id + "\" names no indices accessor \"" + primitive.indices + "\".\n";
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
    // Only the exact lower-case extension "glb" selects the binary reader; any other name, or one
    // without a dot, is read as text glTF.
    const size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    tinygltf::Scene scene;
    tinygltf::TinyGLTFLoader reader;
    std::string err;
    const bool ok = extension == "glb" ? reader.LoadBinaryFromFile(&scene, &err, path, tinygltf::REQUIRE_ALL)
                                       : reader.LoadASCIIFromFile(&scene, &err, path, tinygltf::REQUIRE_ALL);
    // Only a scene that parsed is checked. The findings join the reader's own text, so the single
    // test below handles both.
    if (ok)
        err += check_references(scene);
    // Any text refuses the file, even when the reader itself returned success.
    if (!err.empty()) {
        std::printf("Err: %s\n", err.c_str());
        return nullptr;
    }
    // Reached when the reader failed without leaving a message.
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
    // The vertex array stays bound until the end, because it records the attribute pointers and
    // the index buffer binding made in between.
    mesh->gen_vao();
    mesh->bind_vao();

    std::map<std::string, GLuint> gl_buffers;
    for (const auto& [id, view] : scene.bufferViews) {
        // A view without a target names no GL binding point to upload to, so it gets no buffer.
        if (view.target == 0) {
            std::printf("WARN: view.target is zero\n");
            continue;
        }
        auto buffer = scene.buffers.find(view.buffer);
        if (buffer == scene.buffers.end())
            continue;
        const std::vector<unsigned char>& data = buffer->second.data;
        KOR_ASSERT((view.byteOffset + view.byteLength) <= data.size());
        // Each uploaded view becomes a GL buffer of its own that starts at the view's first byte.
        // Accessor offsets are relative to their view, so they can serve unchanged as buffer
        // offsets below.
        GLuint name = 0;
        glGenBuffers(1, &name);
        glBindBuffer(static_cast<GLenum>(view.target), name);
        glBufferData(static_cast<GLenum>(view.target), static_cast<GLsizeiptr>(view.byteLength),
                     data.data() + view.byteOffset, GL_STATIC_DRAW);
        gl_buffers[id] = name;
    }

    for (const auto& [node_id, node] : scene.nodes) {
        // These values stand until a primitive is found; a mesh id the scene does not hold leaves
        // them alone, and a count of 0 draws nothing.
        GLenum index_type = GL_UNSIGNED_SHORT;
        GLsizei draw_count = 0;
        GLenum draw_mode = GL_POINTS;
        uintptr_t index_offset = 0;
        // Meshes are reached through the nodes, so one that no node names sets no attributes and
        // no draw values.
        for (const std::string& mesh_id : node.meshes) {
            auto found = scene.meshes.find(mesh_id);
            if (found != scene.meshes.end()) {
                for (const tinygltf::Primitive& primitive : found->second.primitives) {
                    auto indices = scene.accessors.find(primitive.indices);
                    if (indices == scene.accessors.end())
                        continue;   // refused by check_references before it gets here
                    draw_count = static_cast<GLsizei>(indices->second.count);
                    index_type = static_cast<GLenum>(indices->second.componentType);
                    index_offset = indices->second.byteOffset;
                    draw_mode = get_draw_mode(primitive.mode);
                    for (const auto& [semantic, accessor_id] : primitive.attributes) {
                        auto accessor = scene.accessors.find(accessor_id);
                        const GLint location = get_attrib_location(semantic);
                        if (accessor == scene.accessors.end() || location < 0)
                            continue;
                        auto gl_buffer = gl_buffers.find(accessor->second.bufferView);
                        // glVertexAttribPointer ties the attribute to the buffer bound at that
                        // moment, so this bind has to come first.
                        glBindBuffer(GL_ARRAY_BUFFER, gl_buffer == gl_buffers.end() ? 0 : gl_buffer->second);
                        // A byteStride of 0 is passed on as it is: GL also reads it as tightly
                        // packed, in line with check_references.
                        glVertexAttribPointer(static_cast<GLuint>(location), get_attrib_size(accessor->second.type),
                                              static_cast<GLenum>(accessor->second.componentType), GL_FALSE,
                                              static_cast<GLsizei>(accessor->second.byteStride),
                                              reinterpret_cast<const void*>(accessor->second.byteOffset));
                        glEnableVertexAttribArray(static_cast<GLuint>(location));
                    }
                }
            }
            mesh->set_draw_mode(draw_mode);
            mesh->set_draw_count(draw_count);
            mesh->set_index_type(index_type);
            mesh->set_index_offset(index_offset);
        }
    }
    // Unbound before returning, so that later index buffer binds or attribute calls cannot alter
    // this mesh's layout.
    glBindVertexArray(0);
    KOR_CHECK_GL();
    return mesh;
}

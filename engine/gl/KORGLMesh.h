// A mesh on the GPU: one vertex array, eight buffers addressed by slot, and its draw call.
//
// Slots follow the engine's stream convention: 0 positions, 1 colours, 2 texture coordinates,
// 3 normals, 7 indices. A render object fills a mesh from KORGeometryData (whose `buffers` and
// `attributes` describe the upload); the glTF loader and the text renderer fill one directly.
// GL names are made by init() and deleted with the mesh, together with any buffers the mesh
// was given by adopt_buffer; everything needs a current context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KORGL.h"

class KORGLMesh {
public:
    static const int NUM_BUFFERS = 8;

    // One buffer to create: `stream` is both the slot and the source stream.
    struct gl_buffer_info {
        uint32_t stream;
        uint32_t target;
        int64_t size;
        uint32_t usage;
    };

    // One vertex attribute to enable, bound by name in the shader program.
    struct gl_vertex_attribute {
        uint32_t buffer;
        const char* name;
        int32_t size;
        uint32_t type;
        int32_t stride;
        uintptr_t offset;
    };

    explicit KORGLMesh(GLuint vao = 0, GLsizei draw_count = 0, GLenum draw_mode = GL_TRIANGLES)
        : _vao(vao), _draw_count(draw_count), _draw_mode(draw_mode)
    {
    }
    ~KORGLMesh();
    KORGLMesh(const KORGLMesh&) = delete;
    KORGLMesh& operator=(const KORGLMesh&) = delete;

    bool init();
    void gen_vao();
    void gen_buffers();
    void bind_vao() const;
    void bind_buffer(GLenum target, unsigned slot) const;
    GLuint get_buffer_id(unsigned slot) const { return slot < NUM_BUFFERS ? _buffers[slot] : 0; }
    // A buffer made outside the slots (the glTF loader makes one per buffer view) that the
    // vertex array reads: it is deleted with the mesh.
    void adopt_buffer(GLuint name) { _adopted.push_back(name); }
    void buffer_data(GLenum target, GLsizeiptr size, const void* data, GLenum usage) const;
    void buffer_sub_data(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) const;
    void enable_vertex_attrib(GLuint location, GLint size, GLsizei stride, uintptr_t offset, GLenum type) const;
    GLint enable_vertex_attrib(GLuint program, const char* name, GLint size, GLsizei stride, uintptr_t offset,
                               GLenum type) const;

    void set_draw_count(GLsizei count) { _draw_count = count; }
    GLsizei get_draw_count() const { return _draw_count; }
    void set_draw_mode(GLenum mode) { _draw_mode = mode; }
    GLenum get_draw_mode() const { return _draw_mode; }
    void set_index_type(GLenum type) { _index_type = type; }
    GLenum get_index_type() const { return _index_type; }
    // Where the indices start in the element buffer, in bytes (a model's index accessor may
    // start inside its buffer view).
    void set_index_offset(uintptr_t bytes) { _index_offset = bytes; }
    uintptr_t get_index_offset() const { return _index_offset; }
    // A mesh without indices (a glTF primitive may have none) draws its vertices in order.
    void set_indexed(bool indexed) { _indexed = indexed; }
    bool is_indexed() const { return _indexed; }
    GLuint get_vao() const { return _vao; }

    void draw() const;
    void draw_indexed() const;
    // `count` indices from index `first` (32-bit indices: byte offset first * 4).
    void draw_indexed(GLint first, GLsizei count) const;

private:
    GLuint _vao;
    GLsizei _draw_count;
    GLenum _draw_mode;
    GLenum _index_type = GL_UNSIGNED_INT;
    uintptr_t _index_offset = 0;
    bool _indexed = true;
    GLuint _buffers[NUM_BUFFERS] = {};
    std::vector<GLuint> _adopted;
};

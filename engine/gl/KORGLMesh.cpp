/*
 * Wraps GL's vertex array, buffer and draw calls for one mesh. After init() has made the names, a
 * caller binds the vertex array, binds a slot, uploads into it and describes attributes from it.
 * The upload calls act on whatever buffer is bound to the target, so bind_buffer has to come
 * first. The draw calls bind the vertex array themselves and leave it bound.
 */
#include "KORGLMesh.h"

#include "KORGLUtils.h"

KORGLMesh::~KORGLMesh()
{
    // Names never generated are zero, which GL ignores. Without a context (a mesh the script
    // made but never used, destroyed after the window is gone) there is nothing to delete.
    if (KORGLDesktop::can_call()) {
        glDeleteVertexArrays(1, &_vao);
        glDeleteBuffers(NUM_BUFFERS, _buffers);
        glDeleteBuffers(static_cast<GLsizei>(_adopted.size()), _adopted.data());
    }
}

bool KORGLMesh::init()
{
    gen_vao();
    gen_buffers();
    return true;
}

void KORGLMesh::gen_vao()
{
    glGenVertexArrays(1, &_vao);
    KOR_CHECK_GL();
}

void KORGLMesh::gen_buffers()
{
    glGenBuffers(NUM_BUFFERS, _buffers);
    KOR_CHECK_GL();
}

void KORGLMesh::bind_vao() const
{
    glBindVertexArray(_vao);
}

// A slot of 8 or more resolves to name 0, which unbinds the target.
void KORGLMesh::bind_buffer(GLenum target, unsigned slot) const
{
    glBindBuffer(target, get_buffer_id(slot));
}

void KORGLMesh::buffer_data(GLenum target, GLsizeiptr size, const void* data, GLenum usage) const
{
    glBufferData(target, size, data, usage);
}

void KORGLMesh::buffer_sub_data(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) const
{
    glBufferSubData(target, offset, size, data);
}

// GL records the buffer now bound to GL_ARRAY_BUFFER in the bound vertex array, so both must be
// bound before this call. Integer data is not normalized: a byte of 255 reaches the shader as
// 255.0.
void KORGLMesh::enable_vertex_attrib(GLuint location, GLint size, GLsizei stride, uintptr_t offset, GLenum type) const
{
    glVertexAttribPointer(location, size, type, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    glEnableVertexAttribArray(location);
}

GLint KORGLMesh::enable_vertex_attrib(GLuint program, const char* name, GLint size, GLsizei stride, uintptr_t offset,
                                      GLenum type) const
{
    GLint location = glGetAttribLocation(program, name);
    if (location == -1)
        return -1;
    enable_vertex_attrib(static_cast<GLuint>(location), size, stride, offset, type);
    return location;
}

void KORGLMesh::draw() const
{
    bind_vao();
    glDrawArrays(_draw_mode, 0, _draw_count);
}

void KORGLMesh::draw_indexed() const
{
    bind_vao();
    glDrawElements(_draw_mode, _draw_count, _index_type, reinterpret_cast<const void*>(_index_offset));
}

void KORGLMesh::draw_indexed(GLint first, GLsizei count) const
{
    bind_vao();
    // First 6 starts reading at byte 24 of the element buffer.
    glDrawElements(_draw_mode, count, _index_type, reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * 4));
}

#include "PolyStrip.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "KORGLShader.h"
#include "KORGLUtils.h"
#include "PolyBatch.h"

namespace {

// The strips held now, by shape. An entry whose strip is gone is made again when asked for.
// Never destroyed: a strip may go after static destruction began.
std::map<PolyStrip::Shape, std::weak_ptr<PolyStrip>>& held()
{
    static auto* strips = new std::map<PolyStrip::Shape, std::weak_ptr<PolyStrip>>;
    return *strips;
}

// A float's bits: a shape is the same only when its numbers are the same to the bit.
uint32_t bits(float value)
{
    uint32_t b = 0;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

GLsizei strip_vertices(int num_points)
{
    const int64_t vertices = 2 * (static_cast<int64_t>(num_points) + 1);
    return static_cast<GLsizei>(std::clamp<int64_t>(vertices, 0, PolyStrip::MAX_STRIP_VERTICES));
}

} // namespace

bool PolyStrip::Shape::operator<(const Shape& other) const
{
    return std::make_tuple(program, num_points, bits(radius), bits(line_width)) <
           std::make_tuple(other.program, other.num_points, bits(other.radius), bits(other.line_width));
}

std::shared_ptr<PolyStrip> PolyStrip::get(const Shape& shape)
{
    std::weak_ptr<PolyStrip>& entry = held()[shape];
    std::shared_ptr<PolyStrip> strip = entry.lock();
    if (!strip) {
        strip = std::make_shared<PolyStrip>(shape);
        entry = strip;
    }
    return strip;
}

PolyStrip::PolyStrip(const Shape& shape) : _shape(shape)
{
    GLuint arrays[2] = {};
    glGenVertexArrays(2, arrays);
    _capture_array = arrays[0];
    _array = arrays[1];
    glGenBuffers(1, &_buffer);
    glBindVertexArray(_array);
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    glBufferData(GL_ARRAY_BUFFER, BUFFER_BYTES, nullptr, GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindVertexArray(0);
    // A buffer a capture writes may be bound to no other target meanwhile (WebGL refuses the
    // draw): the vertex array holds it, the array buffer binding need not.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenTransformFeedbacks(1, &_feedback);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, _feedback);
    // The whole buffer and no more: a band too long for it is cut off, never written past.
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, _buffer);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    KOR_CHECK_GL();
}

PolyStrip::~PolyStrip()
{
    auto found = held().find(_shape);
    if (found != held().end() && found->second.expired())
        held().erase(found);
    if (!KORGLDesktop::can_call())
        return;
    const GLuint arrays[3] = {_capture_array, _array, _instanced_array};
    const GLuint buffers[2] = {_buffer, _instances};
    glDeleteVertexArrays(3, arrays);
    glDeleteBuffers(2, buffers);
    glDeleteTransformFeedbacks(1, &_feedback);
}

void PolyStrip::capture()
{
    const KORGLShader& program = *_shape.program;
    program.set_uniform("u_num_points", _shape.num_points);
    program.set_uniform("u_radius", _shape.radius);
    program.set_uniform("u_linewidth", _shape.line_width);
    glBindVertexArray(_capture_array);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, _feedback);
    _strip = !program.has_stage(shaderType::GEOMETRY);
    if (_strip) {
        _vertices = strip_vertices(_shape.num_points);
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, _vertices);
    } else {
        glBeginTransformFeedback(GL_TRIANGLES);
        glDrawArrays(GL_POINTS, 0, 1);
    }
    glEndTransformFeedback();
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    glBindVertexArray(0);
    _captured = true;
    _corners.clear();
}

std::shared_ptr<PolyStrip> PolyStrip::with_corners(int corners)
{
    std::shared_ptr<PolyStrip>& fewer = _fewer[corners];
    if (!fewer) {
        Shape shape = _shape;
        shape.num_points = corners;
        fewer = get(shape);
    }
    if (!fewer->is_captured()) {
        _shape.program->use_program();
        glEnable(GL_RASTERIZER_DISCARD);
        fewer->capture();
        glDisable(GL_RASTERIZER_DISCARD);
    }
    return fewer;
}

namespace {

void point_at_instances(GLuint instances)
{
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    // An instance: its model matrix's four columns, then its colour (PolyBatch::Instance).
    const GLuint locations[5] = {PolyBatch::MODEL_LOCATION, PolyBatch::MODEL_LOCATION + 1,
                                 PolyBatch::MODEL_LOCATION + 2, PolyBatch::MODEL_LOCATION + 3,
                                 PolyBatch::COLOR_LOCATION};
    for (GLuint slot = 0; slot < 5; ++slot) {
        glVertexAttribPointer(locations[slot], 4, GL_FLOAT, GL_FALSE, sizeof(PolyBatch::Instance),
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(slot * sizeof(glm::vec4))));
        glVertexAttribDivisor(locations[slot], 1);
        glEnableVertexAttribArray(locations[slot]);
    }
}

} // namespace

GLuint PolyStrip::get_instanced_array()
{
    if (_instanced_array == 0)
        _instanced_array = make_instanced_array();
    return _instanced_array;
}

const std::vector<glm::vec4>& PolyStrip::get_corners()
{
    if (_corners.empty() && _captured && _strip && _vertices > 0) {
        // Once a capture: reading back waits for the GPU to finish it.
        _corners.resize(static_cast<size_t>(_vertices));
        glBindBuffer(GL_COPY_READ_BUFFER, _buffer);
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(_corners.size() * sizeof(glm::vec4)),
                           _corners.data());
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
    }
    return _corners;
}

GLuint PolyStrip::make_instanced_array()
{
    if (_instances == 0)
        glGenBuffers(1, &_instances);
    GLuint array = 0;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    point_at_instances(_instances);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return array;
}

void PolyStrip::upload_instances(const void* data, GLsizeiptr bytes)
{
    glBindBuffer(GL_ARRAY_BUFFER, _instances);
    // New storage every time: a draw of the last upload may still be reading the old.
    glBufferData(GL_ARRAY_BUFFER, bytes, data, GL_STREAM_DRAW);
}

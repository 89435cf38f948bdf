// One band of a polygon figure as the GPU captured it, shared by every level of every figure
// whose band has the same shape: the band program, its corner count, radius and width decide it
// whole. A tunnel of 256 alike figures captures a level's band once instead of 256 times, and
// draws its copies from one buffer, the copies' places from a buffer of its own (see PolyBatch).
//
//   std::shared_ptr<PolyStrip> band = PolyStrip::get({shader.get(), 6, 260.0f, 5.0f});
//   if (!band->is_captured()) band->capture();   // with the band program in use
//   band->get_vertices();                         // a strip's vertices (strip captures)
//
// A band program without a geometry stage makes the strip's vertices from gl_VertexID; one with
// a geometry stage emits triangles from a single point (the desktop only), drawn from the
// feedback object. The strip is held as long as a figure holds it, and its GL objects go with it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "KORGL.h"

class KORGLShader;

class PolyStrip {
public:
    struct Shape {
        const KORGLShader* program = nullptr;   // the band program that captures it
        int num_points = 0;
        float radius = 0.0f;
        float line_width = 0.0f;
        bool operator<(const Shape& other) const;
    };

    // The strip of `shape`, shared with every holder of the same shape; made (not captured) when
    // none holds one.
    static std::shared_ptr<PolyStrip> get(const Shape& shape);

    explicit PolyStrip(const Shape& shape);
    ~PolyStrip();
    PolyStrip(const PolyStrip&) = delete;
    PolyStrip& operator=(const PolyStrip&) = delete;

    const Shape& get_shape() const { return _shape; }
    // Captures the band with the band program in use (its uniforms are set here); rasterizing
    // must be off.
    void capture();
    // The same band with `corners` corners instead, captured, held as long as this one is: what
    // draws a copy of this band where it is small on screen.
    std::shared_ptr<PolyStrip> with_corners(int corners);
    bool is_captured() const { return _captured; }
    bool is_strip() const { return _strip; }
    GLsizei get_vertices() const { return _vertices; }
    GLuint get_buffer() const { return _buffer; }
    GLuint get_feedback() const { return _feedback; }
    // A vertex array reading the band at attribute 0 alone.
    GLuint get_array() const { return _array; }
    // A vertex array reading the band at attribute 0 and, per instance, what upload_instances gave:
    // each copy's model matrix at attributes 4 to 7 and its colour at 8 (PolyBatch::Instance).
    // Made on the first call, which must come before the first upload.
    GLuint get_instanced_array();
    // The captured band's corners as the CPU sees them, read back from GL on the first call after
    // a capture: each corner's inner vertex, then its outer one (get_vertices() of them, a strip
    // closing on its first corner); empty for a band captured as triangles.
    const std::vector<glm::vec4>& get_corners();
    void upload_instances(const void* data, GLsizeiptr bytes);

    static const GLsizeiptr BUFFER_BYTES = 32768;
    // A strip has two vertices a corner and closes on its first corner; like the geometry stage it
    // replaces, it stops at 256 vertices (127 corners).
    static const int MAX_STRIP_VERTICES = 256;

private:
    GLuint make_instanced_array();

    Shape _shape;
    std::map<int, std::shared_ptr<PolyStrip>> _fewer;
    GLuint _buffer = 0;
    GLuint _feedback = 0;
    GLuint _capture_array = 0;
    GLuint _array = 0;
    GLuint _instanced_array = 0;
    std::vector<glm::vec4> _corners;
    GLuint _instances = 0;
    bool _captured = false;
    bool _strip = false;
    GLsizei _vertices = 0;
};

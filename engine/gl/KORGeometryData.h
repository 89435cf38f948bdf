// Vertex data on the CPU side, and how it becomes GL buffers and attributes.
//
// The streams are independent lists, by convention one element per vertex; `buffers` and
// `attributes` (written by KORGeometry::add_buffer_defaults) describe the upload a render
// object performs. Held by shared ownership: render objects may share one.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "KORGLMesh.h"

class KORGeometryData {
public:
    std::vector<glm::vec3> positions;
    std::vector<glm::vec4> colors;
    std::vector<glm::vec2> texcoords;
    std::vector<glm::vec3> normals;
    std::vector<uint32_t> indexes;
    std::vector<KORGLMesh::gl_buffer_info> buffers;
    std::vector<KORGLMesh::gl_vertex_attribute> attributes;

    void print_data() const;
};

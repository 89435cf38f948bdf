// Procedural vertex data: cube (facing out or in), subdivided plane, icosahedron sphere, and
// the corner ring of a regular polygon. Mesh generators return new shared KORGeometryData
// with the standard buffer and attribute descriptions already written.
//
//   auto sky = KORGeometry::cube_inverted();          // seen from inside
//   auto cover = KORGeometry::plane(80, false);       // 80 x 80 quads, texture spread once
//   auto ring = KORGeometry::create_poly(5, 0, 1.0f); // pentagon corners, first at (0, 1)
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "KORGeometryData.h"

namespace KOR {
using quadBuf = std::array<glm::vec3, 4>;
struct triIndexes {
    uint32_t first;
    uint32_t second;
    uint32_t third;
};
} // namespace KOR

namespace KORGeometry {

std::shared_ptr<KORGeometryData> cube();
std::shared_ptr<KORGeometryData> cube_inverted();
std::shared_ptr<KORGeometryData> plane(int rows, unsigned char repeat_texture);
std::shared_ptr<KORGeometryData> icosahedron(int subdivisions);
std::vector<glm::vec3> create_poly(int points, float start_angle, float radius);
void add_buffer_defaults(const std::shared_ptr<KORGeometryData>& data);

namespace Quad {
KOR::quadBuf quad(const glm::vec2& center, const glm::vec2& half_size);
std::array<uint32_t, 6> get_quad_indexes(int quad);
} // namespace Quad

namespace Plane {
void uniform_plane(KORGeometryData& data, int rows, unsigned char repeat_texture);
}

namespace Icosahedron {
void icosahedron(KORGeometryData& data, int subdivisions);
}

// The cube's constant tables: 24 vertices (4 per face), outward normals, and two index lists
// winding counter-clockwise seen from outside (`indexes`) or from inside (`indexes_ccw`).
namespace Cube {
extern const std::array<glm::vec3, 8> cv;
extern const std::array<KOR::quadBuf, 6> cf;
extern const std::array<glm::vec3, 24> positions;
extern const std::array<glm::vec3, 24> normals;
extern const std::array<glm::vec2, 24> texcoords;
extern const std::array<uint32_t, 36> indexes;
extern const std::array<uint32_t, 36> indexes_ccw;
} // namespace Cube

} // namespace KORGeometry

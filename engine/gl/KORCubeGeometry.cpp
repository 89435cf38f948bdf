// The cube tables, built once at start-up from the corners.
#include "KORGeometry.h"

namespace KORGeometry::Cube {

// Corners i and i + 4 differ only in z: 1 is (0.5, 0.5, -0.5) and 5 is (0.5, 0.5, 0.5). The faces
// below pick corners by these indexes, so reordering this table reshapes them.
const std::array<glm::vec3, 8> cv = {{
    {0.5f, -0.5f, -0.5f},
    {0.5f, 0.5f, -0.5f},
    {-0.5f, 0.5f, -0.5f},
    {-0.5f, -0.5f, -0.5f},
    {0.5f, -0.5f, 0.5f},
    {0.5f, 0.5f, 0.5f},
    {-0.5f, 0.5f, 0.5f},
    {-0.5f, -0.5f, 0.5f},
}};

namespace {

KOR::quadBuf face(int a, int b, int c, int d)
{
    return {cv[a], cv[b], cv[c], cv[d]};
}

std::array<glm::vec3, 24> concatenated_faces(const std::array<KOR::quadBuf, 6>& faces)
{
    // Corner 1 of face 2 lands at 4 * 2 + 1 = 9. Corners are repeated for each face because a
    // shared one could carry only one normal.
    std::array<glm::vec3, 24> out {};
    for (size_t f = 0; f < faces.size(); ++f)
        for (size_t c = 0; c < 4; ++c)
            out[4 * f + c] = faces[f][c];
    return out;
}

template <bool Reversed>
std::array<uint32_t, 36> face_triangles()
{
    std::array<uint32_t, 36> out {};
    for (uint32_t f = 0; f < 6; ++f) {
        const uint32_t b = 4 * f;
        // Splits the quad along its first diagonal: face 1 gives 4, 5, 6 and 4, 6, 7. Reversed
        // flips the winding within each triangle, giving 6, 5, 4 and 7, 6, 4.
        const uint32_t tris[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        for (uint32_t t = 0; t < 2; ++t)
            for (uint32_t k = 0; k < 3; ++k)
                out[6 * f + 3 * t + k] = Reversed ? tris[3 * t + 2 - k] : tris[3 * t + k];
    }
    return out;
}

template <typename T>
std::array<T, 24> per_face(const std::array<T, 6>& values)
{
    std::array<T, 24> out {};
    for (size_t i = 0; i < 24; ++i)
        out[i] = values[i / 4];
    return out;
}

} // namespace

// +Z, -Z, +X, -X, -Y, +Y
const std::array<KOR::quadBuf, 6> cf = {
    face(6, 7, 4, 5), face(2, 1, 0, 3), face(5, 4, 0, 1), face(6, 2, 3, 7), face(3, 0, 4, 7), face(2, 6, 5, 1),
};

// Reads cf, which reads cv, as they are initialised, so the three must stay defined in this order.
const std::array<glm::vec3, 24> positions = concatenated_faces(cf);

const std::array<glm::vec3, 24> normals = per_face<glm::vec3>({{
    {0, 0, 1},
    {0, 0, -1},
    {1, 0, 0},
    {-1, 0, 0},
    {0, -1, 0},
    {0, 1, 0},
}});

// Follows the corner order of cf; on the four upright faces v is 0 along the top edge.
const std::array<glm::vec2, 24> texcoords = {{
    {0, 0}, {0, 1}, {1, 1}, {1, 0},   // +Z
    {1, 0}, {0, 0}, {0, 1}, {1, 1},   // -Z
    {0, 0}, {0, 1}, {1, 1}, {1, 0},   // +X
    {1, 0}, {0, 0}, {0, 1}, {1, 1},   // -X
    {0, 1}, {1, 1}, {1, 0}, {0, 0},   // -Y
    {0, 0}, {0, 1}, {1, 1}, {1, 0},   // +Y
}};

const std::array<uint32_t, 36> indexes = face_triangles<false>();
const std::array<uint32_t, 36> indexes_ccw = face_triangles<true>();

} // namespace KORGeometry::Cube

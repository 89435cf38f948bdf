/*
 * Builds triangle meshes on the CPU from constant tables, a grid or repeated subdivision, and
 * computes the corners of regular polygons. The functions that return a mesh create a new data
 * object, fill its vertex and index lists, and finish with add_buffer_defaults. That call comes
 * last because it derives byte sizes from the list lengths at that moment. The builders in Plane
 * and Icosahedron fill an object supplied by the caller and write no buffer descriptions.
 */
#include "KORGeometry.h"

#include <cmath>

#include "KORGL.h"

namespace KORGeometry {

namespace {

const double TWO_PI = 6.283185307179586;
const float DEG_TO_RAD = 0.017453292f;

template <typename T, size_t N>
std::vector<T> to_vector(const std::array<T, N>& a)
{
    return std::vector<T>(a.begin(), a.end());
}

// Both cubes share positions, normals and texture coordinates; only the index list differs. The
// tables are copied, so changing a returned mesh leaves them intact.
std::shared_ptr<KORGeometryData> cube_with(const std::array<uint32_t, 36>& indexes)
{
    auto data = std::make_shared<KORGeometryData>();
    data->positions = to_vector(Cube::positions);
    data->normals = to_vector(Cube::normals);
    data->texcoords = to_vector(Cube::texcoords);
    data->indexes = to_vector(indexes);
    add_buffer_defaults(data);
    return data;
}

// Divides by the length, so p must not be zero; edge midpoints of the icosahedron never are, as no
// edge joins opposite points.
glm::vec3 unit(const glm::vec3& p)
{
    return p * (1.0f / std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
}

} // namespace

std::shared_ptr<KORGeometryData> cube()
{
    return cube_with(Cube::indexes);
}

std::shared_ptr<KORGeometryData> cube_inverted()
{
    return cube_with(Cube::indexes_ccw);
}

std::shared_ptr<KORGeometryData> plane(int rows, unsigned char repeat_texture)
{
    auto data = std::make_shared<KORGeometryData>();
    Plane::uniform_plane(*data, rows, repeat_texture);
    add_buffer_defaults(data);
    return data;
}

std::shared_ptr<KORGeometryData> icosahedron(int subdivisions)
{
    auto data = std::make_shared<KORGeometryData>();
    Icosahedron::icosahedron(*data, subdivisions);
    add_buffer_defaults(data);
    return data;
}

// Sine gives x and cosine y, so angle 0 is at the top and the ring runs clockwise seen from +z: 4
// points with radius 1 give about (0, 1), (1, 0), (0, -1), (-1, 0). The first corner is not
// repeated at the end.
std::vector<glm::vec3> create_poly(int points, float start_angle, float radius)
{
    std::vector<glm::vec3> ring;
    if (points <= 0)
        return ring;
    ring.reserve(static_cast<size_t>(points));
    const float step = static_cast<float>(TWO_PI / points);
    float theta = start_angle * DEG_TO_RAD;
    for (int k = 0; k < points; ++k) {
        const double t = static_cast<double>(theta);
        ring.emplace_back(static_cast<float>(std::sin(t) * radius), static_cast<float>(std::cos(t) * radius), 0.0f);
        theta += step;
    }
    return ring;
}

// Replaces both descriptions, so call it again after a list changes length, or the sizes go stale.
// The number opening each attribute matches that of the buffer holding its stream. Sizes are in
// bytes: 24 positions of three floats make 288, and an empty colour list makes 0.
void add_buffer_defaults(const std::shared_ptr<KORGeometryData>& data)
{
    auto bytes = [](size_t count, size_t element) { return static_cast<int64_t>(count * element); };
    data->buffers = {
        {0, GL_ARRAY_BUFFER, bytes(data->positions.size(), 12), GL_STATIC_DRAW},
        {1, GL_ARRAY_BUFFER, bytes(data->colors.size(), 16), GL_DYNAMIC_DRAW},
        {3, GL_ARRAY_BUFFER, bytes(data->normals.size(), 12), GL_STATIC_DRAW},
        {2, GL_ARRAY_BUFFER, bytes(data->texcoords.size(), 8), GL_STATIC_DRAW},
        {7, GL_ELEMENT_ARRAY_BUFFER, bytes(data->indexes.size(), 4), GL_STATIC_DRAW},
    };
    data->attributes = {
        {0, "a_position", 3, GL_FLOAT, 0, 0},
        {1, "a_color", 4, GL_FLOAT, 0, 0},
        {3, "a_normal", 3, GL_FLOAT, 0, 0},
        {2, "a_texcoord", 2, GL_FLOAT, 0, 0},
    };
}

// Corners run bottom left, bottom right, top right, top left; get_quad_indexes and the texture
// coordinates in uniform_plane rely on this order.
KOR::quadBuf Quad::quad(const glm::vec2& center, const glm::vec2& half_size)
{
    return {glm::vec3(center.x - half_size.x, center.y - half_size.y, 0.0f),
            glm::vec3(center.x + half_size.x, center.y - half_size.y, 0.0f),
            glm::vec3(center.x + half_size.x, center.y + half_size.y, 0.0f),
            glm::vec3(center.x - half_size.x, center.y + half_size.y, 0.0f)};
}

// Needs four consecutive vertices per quad: quad 2 starts at vertex 8 and gives 8, 9, 10 and 8,
// 10, 11.
std::array<uint32_t, 6> Quad::get_quad_indexes(int quad)
{
    const uint32_t b = 4 * static_cast<uint32_t>(quad);
    return {b, b + 1, b + 2, b, b + 2, b + 3};
}

// Expects empty lists: vertices are appended, but quad numbering starts at 0. With rows of zero or
// less, data stays unchanged.
void Plane::uniform_plane(KORGeometryData& data, int rows, unsigned char repeat_texture)
{
    if (rows <= 0)
        return;
    const size_t n = static_cast<size_t>(rows);
    data.positions.reserve(4 * n * n);
    data.texcoords.reserve(4 * n * n);
    data.normals.reserve(4 * n * n);
    data.indexes.reserve(6 * n * n);

    // The plane spans -0.5 to 0.5 on both axes. For 2 rows, s is 0.5 and h is 0.25, so quad
    // centres lie at -0.25 and 0.25, and v falls from 1 at the bottom edge through 0.5 to 0 at the
    // top.
    const float s = 1.0f / static_cast<float>(rows);
    const float h = 0.5f * s;
    float y = h - 0.5f;
    float v_bottom = 1.0f;
    int q = 0;
    for (int r = 0; r < rows; ++r) {
        float x = h - 0.5f;
        float u_left = 0.0f;
        for (int c = 0; c < rows; ++c) {
            const KOR::quadBuf p = Quad::quad(glm::vec2(x, y), glm::vec2(h, h));
            data.positions.insert(data.positions.end(), p.begin(), p.end());
            // Only the value 1 maps the whole texture onto each quad; other values spread it once
            // over the plane.
            if (repeat_texture == 1) {
                data.texcoords.insert(data.texcoords.end(), {{0, 1}, {1, 1}, {1, 0}, {0, 0}});
            } else {
                const float u_right = u_left + s;
                const float v_top = v_bottom - s;
                data.texcoords.insert(data.texcoords.end(),
                                      {{u_left, v_bottom}, {u_right, v_bottom}, {u_right, v_top}, {u_left, v_top}});
            }
            const glm::vec3 n012 = glm::normalize(glm::cross(p[2] - p[0], p[1] - p[0]));
            const glm::vec3 n023 = glm::normalize(glm::cross(p[3] - p[0], p[2] - p[0]));
            data.normals.insert(data.normals.end(), {n012, n012, n023, n023});
            const auto quad_indexes = Quad::get_quad_indexes(q++);
            data.indexes.insert(data.indexes.end(), quad_indexes.begin(), quad_indexes.end());
            x += s;
            u_left += s;
        }
        y += s;
        v_bottom -= s;
    }
}

void Icosahedron::icosahedron(KORGeometryData& data, int subdivisions)
{
    // The squares of a and b add up to 1, which puts the 12 starting corners on the unit sphere.
    const float a = 0.5257311f;
    const float b = 0.8506508f;
    data.positions = {{-a, b, 0}, {a, b, 0}, {-a, -b, 0}, {a, -b, 0}, {0, -a, b}, {0, a, b},
                      {0, -a, -b}, {0, a, -b}, {b, 0, -a}, {b, 0, a}, {-b, 0, -a}, {-b, 0, a}};
    std::vector<KOR::triIndexes> triangles = {
        {0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
        {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1},
    };
    // Each pass turns a triangle into four and adds three vertices for it, without sharing
    // midpoints between neighbours: one pass goes from 20 triangles and 12 vertices to 80 and 72.
    for (int s = 0; s < subdivisions; ++s) {
        std::vector<KOR::triIndexes> finer;
        finer.reserve(triangles.size() * 4);
        for (const KOR::triIndexes& t : triangles) {
            const uint32_t k = static_cast<uint32_t>(data.positions.size());
            // The corners are copied because push_back may move the vector's storage.
            const glm::vec3 v1 = data.positions[t.first];
            const glm::vec3 v2 = data.positions[t.second];
            const glm::vec3 v3 = data.positions[t.third];
            data.positions.push_back(unit(0.5f * (v1 + v2)));
            data.positions.push_back(unit(0.5f * (v2 + v3)));
            data.positions.push_back(unit(0.5f * (v3 + v1)));
            // k, k + 1 and k + 2 are the midpoints of the first, second and third edges; listing
            // them in this order keeps the parent's winding.
            finer.push_back({t.first, k, k + 2});
            finer.push_back({t.second, k + 1, k});
            finer.push_back({t.third, k + 2, k + 1});
            finer.push_back({k, k + 1, k + 2});
        }
        triangles = std::move(finer);
    }
    data.indexes.reserve(3 * triangles.size());
    for (const KOR::triIndexes& t : triangles)
        data.indexes.insert(data.indexes.end(), {t.first, t.second, t.third});
    // On a unit sphere around the origin, a point is its own normal.
    data.normals = data.positions;
}

} // namespace KORGeometry

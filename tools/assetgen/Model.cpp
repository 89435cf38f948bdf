#include "Model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace assetgen {

namespace {

// The figure is modelled in its own units and only fitted to SEATED_MODEL_HEIGHT at the end, so
// the body's shapes below can be moved without recomputing the file's dimensions by hand.
constexpr double CELL = 4.0;   // sampling step: sets the triangle count (about 66k)
constexpr double BOX_MIN[3] = {-210.0, -8.0, -185.0};
constexpr double BOX_MAX[3] = {210.0, 412.0, 195.0};
constexpr double PI = 3.14159265358979323846;

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec3 a) { return std::sqrt(dot(a, a)); }

// Every shape below returns a signed distance (or a close stand-in for one): negative inside.

// Not an exact distance, but its error stays small near the surface, which is all the blending
// and the polygoniser look at, and it costs two square roots instead of an iterative solve.
double ellipsoid(Vec3 p, Vec3 centre, Vec3 radii)
{
    const Vec3 q = p - centre;
    const Vec3 a {q.x / radii.x, q.y / radii.y, q.z / radii.z};
    const Vec3 b {a.x / radii.x, a.y / radii.y, a.z / radii.z};
    const double k1 = length(b);
    if (k1 < 1e-12)
        return -std::min({radii.x, radii.y, radii.z});
    const double k0 = length(a);
    return k0 * (k0 - 1.0) / k1;
}

// A segment swept by a sphere whose radius runs linearly from ra to rb: limbs taper toward the
// hands and feet. The taper makes it slightly inexact, which the blends absorb.
double limb(Vec3 p, Vec3 a, Vec3 b, double ra, double rb)
{
    const Vec3 ab = b - a, ap = p - a;
    const double t = std::clamp(dot(ap, ab) / dot(ab, ab), 0.0, 1.0);
    return length(ap - ab * t) - (ra + (rb - ra) * t);
}

// A rounded drum, oval from above: z is squashed into x's scale so one radius serves both.
double cushion(Vec3 p)
{
    constexpr double RADIUS_X = 188.0, RADIUS_Z = 160.0, HALF_HEIGHT = 24.0, CENTRE_Y = 24.0, ROUND = 16.0;
    const double radial = std::hypot(p.x, p.z * (RADIUS_X / RADIUS_Z)) - (RADIUS_X - ROUND);
    const double vertical = std::abs(p.y - CENTRE_Y) - (HALF_HEIGHT - ROUND);
    return std::min(std::max(radial, vertical), 0.0) +
           std::hypot(std::max(radial, 0.0), std::max(vertical, 0.0)) - ROUND;
}

// Polynomial smooth minimum: the union of two shapes with a fillet about k wide where they
// meet, so joints read as flesh rather than as intersecting solids.
double blend(double a, double b, double k)
{
    const double h = std::max(k - std::abs(a - b), 0.0) / k;
    return std::min(a, b) - h * h * k * 0.25;
}

// The whole figure in model units (about 400 tall), looking down +z with its right hand on -x.
double figure(Vec3 p)
{
    // Everything but the crossed shins and the stacked hands is symmetric, so paired parts are
    // evaluated once against the mirrored point.
    const Vec3 m {std::abs(p.x), p.y, p.z};

    double torso = ellipsoid(p, {0, 104, -8}, {84, 48, 66});
    torso = blend(torso, ellipsoid(p, {0, 165, -10}, {64, 58, 50}), 34);
    torso = blend(torso, ellipsoid(p, {0, 224, -14}, {70, 48, 46}), 34);
    torso = blend(torso, limb(m, {0, 256, -18}, {80, 242, -18}, 21, 24), 26);   // sloping shoulders
    torso = blend(torso, limb(p, {0, 250, -16}, {0, 300, -8}, 19, 18), 14);

    double head = ellipsoid(p, {0, 342, -2}, {36, 47, 41});
    head = blend(head, ellipsoid(p, {0, 392, -6}, {19, 15, 19}), 9);              // the top-knot
    head = blend(head, limb(m, {33, 352, -8}, {37, 314, -6}, 7.0, 6.5), 6);       // long ear lobes
    head = blend(head, limb(p, {0, 350, 36}, {0, 334, 43}, 5.5, 6.5), 4);        // nose
    double body = blend(torso, head, 12);

    double arms = ellipsoid(m, {86, 238, -18}, {24, 28, 24});
    arms = blend(arms, limb(m, {88, 240, -20}, {104, 166, -14}, 22, 18), 10);
    arms = blend(arms, limb(m, {104, 166, -14}, {44, 124, 58}, 17, 12), 8);
    body = blend(body, arms, 22);

    // Palms up in the lap, the right hand lying on the left, thumb tips meeting above them.
    double hands = ellipsoid(p, {10, 114, 74}, {36, 9, 24});
    hands = blend(hands, ellipsoid(p, {-10, 123, 78}, {36, 9, 24}), 6);
    hands = blend(hands, limb(p, {-22, 128, 96}, {0, 138, 100}, 7, 6), 4);
    hands = blend(hands, limb(p, {22, 120, 94}, {0, 138, 100}, 7, 6), 4);
    body = blend(body, hands, 8);

    // Knees wide, each shin crossing in front to tuck its foot under the other knee; the
    // right shin rides over the left so the two stay readable as separate limbs. The lap
    // between the thighs is filled, as cloth over the legs would fill it.
    double legs = limb(m, {40, 88, 4}, {146, 70, 96}, 42, 30);
    legs = blend(legs, ellipsoid(p, {0, 74, 50}, {100, 28, 70}), 20);
    legs = blend(legs, limb(p, {146, 68, 100}, {-66, 64, 118}, 27, 17), 10);
    legs = blend(legs, limb(p, {-66, 64, 118}, {-126, 58, 80}, 16, 12), 8);
    legs = blend(legs, limb(p, {-146, 72, 100}, {64, 84, 142}, 27, 17), 10);
    legs = blend(legs, limb(p, {64, 84, 142}, {126, 92, 104}, 16, 12), 8);
    body = blend(body, legs, 18);

    // The fillets where parts nearly touch (arms at the belly, legs on the cushion) are wide on
    // purpose: a gap thinner than a grid cell would come out as a pinched, non-manifold seam.
    return blend(body, cushion(p), 16);
}

Vec3 gradient(Vec3 p, double step)
{
    const double inv = 0.5 / step;
    return {(figure({p.x + step, p.y, p.z}) - figure({p.x - step, p.y, p.z})) * inv,
            (figure({p.x, p.y + step, p.z}) - figure({p.x, p.y - step, p.z})) * inv,
            (figure({p.x, p.y, p.z + step}) - figure({p.x, p.y, p.z - step})) * inv};
}

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<uint32_t> indices;
};

// Surface nets: one vertex per cell the surface passes through, at the mean of the points where
// the surface cuts the cell's edges, and one quad for every grid edge that the surface cuts,
// joining the four cells around that edge. No case table, and the mesh is closed whenever the
// surface stays inside the sampling box.
bool polygonise(Mesh* mesh, std::string* error)
{
    int n[3];
    for (int a = 0; a < 3; ++a)
        n[a] = static_cast<int>(std::ceil((BOX_MAX[a] - BOX_MIN[a]) / CELL));
    const int px = n[0] + 1, py = n[1] + 1, pz = n[2] + 1;
    auto point_index = [&](int i, int j, int k) { return (static_cast<size_t>(k) * py + j) * px + i; };
    auto point_at = [&](int i, int j, int k) {
        return Vec3 {BOX_MIN[0] + i * CELL, BOX_MIN[1] + j * CELL, BOX_MIN[2] + k * CELL};
    };

    std::vector<double> field(static_cast<size_t>(px) * py * pz);
    for (int k = 0; k < pz; ++k)
        for (int j = 0; j < py; ++j)
            for (int i = 0; i < px; ++i) {
                const double v = figure(point_at(i, j, k));
                const bool on_boundary = i == 0 || j == 0 || k == 0 || i == px - 1 || j == py - 1 || k == pz - 1;
                if (on_boundary && v < 0.0) {
                    // A surface cut open by the box would leave holes in the mesh.
                    if (error)
                        *error = "seated model: the figure reaches the edge of its sampling box";
                    return false;
                }
                field[point_index(i, j, k)] = v;
            }

    auto cell_index = [&](int i, int j, int k) { return (static_cast<size_t>(k) * n[1] + j) * n[0] + i; };
    std::vector<int32_t> cell_vertex(static_cast<size_t>(n[0]) * n[1] * n[2], -1);
    for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
            for (int i = 0; i < n[0]; ++i) {
                double corner[8];
                int inside = 0;
                for (int c = 0; c < 8; ++c) {
                    corner[c] = field[point_index(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1))];
                    if (corner[c] < 0.0)
                        inside |= 1 << c;
                }
                if (inside == 0 || inside == 0xFF)
                    continue;
                Vec3 sum;
                int crossings = 0;
                for (int c = 0; c < 8; ++c)
                    for (int bit = 1; bit < 8; bit <<= 1) {
                        if (c & bit)
                            continue;
                        const int d = c | bit;
                        if (((inside >> c) & 1) == ((inside >> d) & 1))
                            continue;
                        const double t = corner[c] / (corner[c] - corner[d]);
                        const Vec3 from {double(c & 1), double((c >> 1) & 1), double((c >> 2) & 1)};
                        const Vec3 to {double(d & 1), double((d >> 1) & 1), double((d >> 2) & 1)};
                        sum = sum + from + (to - from) * t;
                        ++crossings;
                    }
                const Vec3 local = sum * (1.0 / crossings);
                cell_vertex[cell_index(i, j, k)] = static_cast<int32_t>(mesh->positions.size());
                mesh->positions.push_back(point_at(i, j, k) + local * CELL);
            }

    // The four cells around an edge are listed counter-clockwise seen from the edge's positive
    // end; that is the outward side when the edge's lower point is the inside one.
    auto emit = [&](const int32_t (&quad)[4], bool lower_inside) {
        int32_t v[4];
        for (int q = 0; q < 4; ++q)
            v[q] = lower_inside ? quad[q] : quad[3 - q];
        const Vec3* p = mesh->positions.data();
        // Splitting along the shorter diagonal avoids long slivers across creases.
        const bool short02 = length(p[v[0]] - p[v[2]]) <= length(p[v[1]] - p[v[3]]);
        const int32_t tris[2][3] = {{v[0], v[1], short02 ? v[2] : v[3]}, {short02 ? v[0] : v[1], v[2], v[3]}};
        for (const auto& tri : tris)
            for (int32_t index : tri)
                mesh->indices.push_back(static_cast<uint32_t>(index));
    };
    auto vertex = [&](int i, int j, int k) { return cell_vertex[cell_index(i, j, k)]; };
    auto inside_at = [&](int i, int j, int k) { return field[point_index(i, j, k)] < 0.0; };
    // Edges on the box's faces are skipped: they lack a full ring of cells, and the boundary
    // check above guarantees the surface never cuts them.
    for (int k = 0; k < pz; ++k)
        for (int j = 0; j < py; ++j)
            for (int i = 0; i < px; ++i) {
                const bool here = inside_at(i, j, k);
                const bool interior_x = i > 0 && i < n[0], interior_y = j > 0 && j < n[1];
                const bool interior_z = k > 0 && k < n[2];
                if (i < n[0] && interior_y && interior_z && here != inside_at(i + 1, j, k)) {
                    const int32_t quad[4] = {vertex(i, j - 1, k - 1), vertex(i, j, k - 1), vertex(i, j, k),
                                             vertex(i, j - 1, k)};
                    emit(quad, here);
                }
                if (j < n[1] && interior_x && interior_z && here != inside_at(i, j + 1, k)) {
                    const int32_t quad[4] = {vertex(i - 1, j, k - 1), vertex(i - 1, j, k), vertex(i, j, k),
                                             vertex(i, j, k - 1)};
                    emit(quad, here);
                }
                if (k < n[2] && interior_x && interior_y && here != inside_at(i, j, k + 1)) {
                    const int32_t quad[4] = {vertex(i - 1, j - 1, k), vertex(i, j - 1, k), vertex(i, j, k),
                                             vertex(i - 1, j, k)};
                    emit(quad, here);
                }
            }

    // The field grows outward, so its gradient is the outward normal; sampling it at the vertex
    // rather than averaging faces keeps the shading free of the grid's staircase.
    mesh->normals.reserve(mesh->positions.size());
    for (const Vec3& p : mesh->positions) {
        const Vec3 g = gradient(p, CELL * 0.5);
        const double len = length(g);
        mesh->normals.push_back(len > 1e-12 ? g * (1.0 / len) : Vec3 {0.0, 1.0, 0.0});
    }
    return true;
}

// Turns the figure to its yaw, stands it on y = 0 centred on x = SEATED_MODEL_CENTRE_X, z = 0,
// and scales it to the intended height. Normals only need the turn: the rest is a translation and a uniform scale.
void fit(Mesh* mesh)
{
    const double yaw = SEATED_MODEL_YAW_DEGREES * PI / 180.0;
    const double c = std::cos(yaw), s = std::sin(yaw);
    auto turn = [c, s](Vec3 v) { return Vec3 {v.x * c + v.z * s, v.y, -v.x * s + v.z * c}; };
    Vec3 lo {1e300, 1e300, 1e300}, hi {-1e300, -1e300, -1e300};
    for (Vec3& p : mesh->positions) {
        p = turn(p);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    for (Vec3& v : mesh->normals)
        v = turn(v);
    const Vec3 anchor {(lo.x + hi.x) * 0.5, lo.y, (lo.z + hi.z) * 0.5};
    const double scale = SEATED_MODEL_HEIGHT / (hi.y - lo.y);
    for (Vec3& p : mesh->positions)
        p = (p - anchor) * scale + Vec3 {SEATED_MODEL_CENTRE_X, 0.0, 0.0};
}

// Wrapped around the figure's own vertical axis, with the seam behind its back.
void texcoord(Vec3 p, float* u, float* v)
{
    const double yaw = SEATED_MODEL_YAW_DEGREES * PI / 180.0;
    const double c = std::cos(yaw), s = std::sin(yaw);
    const double px = p.x - SEATED_MODEL_CENTRE_X;
    const double x = px * c - p.z * s, z = px * s + p.z * c;   // undo the turn
    *u = static_cast<float>(std::clamp(std::atan2(x, z) / (2.0 * PI) + 0.5, 0.0, 1.0));
    *v = static_cast<float>(std::clamp(p.y / SEATED_MODEL_HEIGHT, 0.0, 1.0));
}

// The buffer is little-endian whatever the host, so the bytes are laid out by hand.
void put_u16(std::vector<unsigned char>* out, uint32_t value)
{
    out->push_back(static_cast<unsigned char>(value & 0xFF));
    out->push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void put_u32(std::vector<unsigned char>* out, uint32_t value)
{
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

void put_f32(std::vector<unsigned char>* out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put_u32(out, bits);
}

// Shortest text that reads back as the same value, with a '.' whatever the process locale.
template <typename T>
std::string number(T value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string number_list(const float* values, int count)
{
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? ", " : "") + number(values[i]);
    return out + "]";
}

struct AccessorInfo {
    const char* id;
    size_t offset;
    size_t stride;
    int component_type;
    size_t count;
    const char* type;
    const char* view;
    float min[3];
    float max[3];
    int components;
};

std::string accessor_json(const AccessorInfo& a)
{
    return std::string("    \"") + a.id + "\": {\n" +
           "      \"bufferView\": \"" + a.view + "\",\n" +
           "      \"byteOffset\": " + std::to_string(a.offset) + ",\n" +
           "      \"byteStride\": " + std::to_string(a.stride) + ",\n" +
           "      \"componentType\": " + std::to_string(a.component_type) + ",\n" +
           "      \"count\": " + std::to_string(a.count) + ",\n" +
           "      \"type\": \"" + a.type + "\",\n" +
           "      \"min\": " + number_list(a.min, a.components) + ",\n" +
           "      \"max\": " + number_list(a.max, a.components) + "\n" +
           "    }";
}

bool write_file(const std::string& path, const void* data, size_t size, std::string* error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        if (error)
            *error = "seated model: cannot write " + path;
        return false;
    }
    return true;
}

} // namespace

bool write_seated_model(const std::string& dir, std::string* error)
{
    Mesh mesh;
    if (!polygonise(&mesh, error))
        return false;
    fit(&mesh);

    const size_t vertex_count = mesh.positions.size();
    const size_t index_count = mesh.indices.size();
    const bool wide = vertex_count > 65535;

    std::vector<unsigned char> bin;
    float lo[3][3], hi[3][3];   // per attribute: position, normal, texcoord
    for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c) {
            lo[a][c] = 0.0f;
            hi[a][c] = 0.0f;
        }
    auto track = [&](int attribute, int component, float value, bool first) {
        lo[attribute][component] = first ? value : std::min(lo[attribute][component], value);
        hi[attribute][component] = first ? value : std::max(hi[attribute][component], value);
    };
    for (size_t i = 0; i < vertex_count; ++i) {
        const float xyz[3] = {float(mesh.positions[i].x), float(mesh.positions[i].y), float(mesh.positions[i].z)};
        for (int c = 0; c < 3; ++c) {
            put_f32(&bin, xyz[c]);
            track(0, c, xyz[c], i == 0);
        }
    }
    for (size_t i = 0; i < vertex_count; ++i) {
        const float xyz[3] = {float(mesh.normals[i].x), float(mesh.normals[i].y), float(mesh.normals[i].z)};
        for (int c = 0; c < 3; ++c) {
            put_f32(&bin, xyz[c]);
            track(1, c, xyz[c], i == 0);
        }
    }
    for (size_t i = 0; i < vertex_count; ++i) {
        float uv[2];
        texcoord(mesh.positions[i], &uv[0], &uv[1]);
        for (int c = 0; c < 2; ++c) {
            put_f32(&bin, uv[c]);
            track(2, c, uv[c], i == 0);
        }
    }
    const size_t vertex_bytes = bin.size();
    for (uint32_t index : mesh.indices) {
        if (wide)
            put_u32(&bin, index);
        else
            put_u16(&bin, index);
    }
    const size_t index_bytes = bin.size() - vertex_bytes;
    while (bin.size() % 4)
        bin.push_back(0);

    const AccessorInfo accessors[] = {
        {"accessor_position", 0, 12, 5126, vertex_count, "VEC3", "bufferView_vertices",
         {lo[0][0], lo[0][1], lo[0][2]}, {hi[0][0], hi[0][1], hi[0][2]}, 3},
        {"accessor_normal", vertex_count * 12, 12, 5126, vertex_count, "VEC3", "bufferView_vertices",
         {lo[1][0], lo[1][1], lo[1][2]}, {hi[1][0], hi[1][1], hi[1][2]}, 3},
        {"accessor_texcoord", vertex_count * 24, 8, 5126, vertex_count, "VEC2", "bufferView_vertices",
         {lo[2][0], lo[2][1], 0.0f}, {hi[2][0], hi[2][1], 0.0f}, 2},
        {"accessor_indices", 0, wide ? 4u : 2u, wide ? 5125 : 5123, index_count, "SCALAR", "bufferView_indices",
         {0.0f, 0.0f, 0.0f}, {float(vertex_count ? vertex_count - 1 : 0), 0.0f, 0.0f}, 1},
    };
    std::string accessor_text;
    for (const AccessorInfo& a : accessors)
        accessor_text += (accessor_text.empty() ? "" : ",\n") + accessor_json(a);

    const std::string json =
        "{\n"
        "  \"asset\": {\n"
        "    \"version\": \"1.0\",\n"
        "    \"generator\": \"aurelune assetgen\",\n"
        "    \"premultipliedAlpha\": false\n"
        "  },\n"
        "  \"scene\": \"scene_default\",\n"
        "  \"scenes\": {\n"
        "    \"scene_default\": {\n"
        "      \"nodes\": [\"node_buddha\"]\n"
        "    }\n"
        "  },\n"
        "  \"nodes\": {\n"
        "    \"node_buddha\": {\n"
        "      \"name\": \"buddha\",\n"
        "      \"meshes\": [\"mesh_buddha\"]\n"
        "    }\n"
        "  },\n"
        "  \"meshes\": {\n"
        "    \"mesh_buddha\": {\n"
        "      \"name\": \"buddha\",\n"
        "      \"primitives\": [\n"
        "        {\n"
        "          \"attributes\": {\n"
        "            \"POSITION\": \"accessor_position\",\n"
        "            \"NORMAL\": \"accessor_normal\",\n"
        "            \"TEXCOORD_0\": \"accessor_texcoord\"\n"
        "          },\n"
        "          \"indices\": \"accessor_indices\",\n"
        "          \"material\": \"material_stone\",\n"
        "          \"mode\": 4\n"
        "        }\n"
        "      ]\n"
        "    }\n"
        "  },\n"
        "  \"materials\": {\n"
        "    \"material_stone\": {\n"
        "      \"name\": \"stone\",\n"
        "      \"values\": {\n"
        "        \"diffuse\": [0.9, 0.85, 0.7, 1]\n"
        "      }\n"
        "    }\n"
        "  },\n"
        "  \"buffers\": {\n"
        "    \"buddha\": {\n"
        "      \"uri\": \"buddha.bin\",\n"
        "      \"byteLength\": " + std::to_string(bin.size()) + ",\n"
        "      \"type\": \"arraybuffer\"\n"
        "    }\n"
        "  },\n"
        "  \"bufferViews\": {\n"
        "    \"bufferView_vertices\": {\n"
        "      \"buffer\": \"buddha\",\n"
        "      \"byteOffset\": 0,\n"
        "      \"byteLength\": " + std::to_string(vertex_bytes) + ",\n"
        "      \"target\": 34962\n"
        "    },\n"
        "    \"bufferView_indices\": {\n"
        "      \"buffer\": \"buddha\",\n"
        "      \"byteOffset\": " + std::to_string(vertex_bytes) + ",\n"
        "      \"byteLength\": " + std::to_string(index_bytes) + ",\n"
        "      \"target\": 34963\n"
        "    }\n"
        "  },\n"
        "  \"accessors\": {\n" + accessor_text + "\n"
        "  }\n"
        "}\n";

    const std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    return write_file(base + "buddha.bin", bin.data(), bin.size(), error) &&
           write_file(base + "buddha.gltf", json.data(), json.size(), error);
}

}  // namespace assetgen

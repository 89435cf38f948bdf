/*
 * Pins down the exact vertex, index and layout data that the shape generators produce: cube,
 * plane, icosahedron, polygon ring and single quad. The generators run on the CPU, so no GL
 * context is needed and the GL header serves for its constants. Small shapes are compared value by
 * value, larger ones through counts and through formulas that hold on each sampled vertex. Vertex
 * order matters as much as position, because the index lists and the facing of triangles depend on
 * it.
 */
#include <cmath>

#include "KORGL.h"
#include <gtest/gtest.h>

#include "KORGeometry.h"

namespace {

void expect_near(const glm::vec3& got, const glm::vec3& want, float tolerance = 1e-6f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(Geometry, CubeHas24VerticesWithOutwardNormals)
{
    struct Vertex {
        glm::vec3 position, normal;
        glm::vec2 texcoord;
    };
    // Four vertices for each of six faces, in the order +z, -z, +x, -x, -y, +y. The eight corners
    // are not shared, since a corner needs a different normal and texcoord on each of the three
    // faces it touches.
    const Vertex table[24] = {
        {{-0.5f, 0.5f, 0.5f}, {0, 0, 1}, {0, 0}},    {{-0.5f, -0.5f, 0.5f}, {0, 0, 1}, {0, 1}},
        {{0.5f, -0.5f, 0.5f}, {0, 0, 1}, {1, 1}},    {{0.5f, 0.5f, 0.5f}, {0, 0, 1}, {1, 0}},
        {{-0.5f, 0.5f, -0.5f}, {0, 0, -1}, {1, 0}},  {{0.5f, 0.5f, -0.5f}, {0, 0, -1}, {0, 0}},
        {{0.5f, -0.5f, -0.5f}, {0, 0, -1}, {0, 1}},  {{-0.5f, -0.5f, -0.5f}, {0, 0, -1}, {1, 1}},
        {{0.5f, 0.5f, 0.5f}, {1, 0, 0}, {0, 0}},     {{0.5f, -0.5f, 0.5f}, {1, 0, 0}, {0, 1}},
        {{0.5f, -0.5f, -0.5f}, {1, 0, 0}, {1, 1}},   {{0.5f, 0.5f, -0.5f}, {1, 0, 0}, {1, 0}},
        {{-0.5f, 0.5f, 0.5f}, {-1, 0, 0}, {1, 0}},   {{-0.5f, 0.5f, -0.5f}, {-1, 0, 0}, {0, 0}},
        {{-0.5f, -0.5f, -0.5f}, {-1, 0, 0}, {0, 1}}, {{-0.5f, -0.5f, 0.5f}, {-1, 0, 0}, {1, 1}},
        {{-0.5f, -0.5f, -0.5f}, {0, -1, 0}, {0, 1}}, {{0.5f, -0.5f, -0.5f}, {0, -1, 0}, {1, 1}},
        {{0.5f, -0.5f, 0.5f}, {0, -1, 0}, {1, 0}},   {{-0.5f, -0.5f, 0.5f}, {0, -1, 0}, {0, 0}},
        {{-0.5f, 0.5f, -0.5f}, {0, 1, 0}, {0, 0}},   {{-0.5f, 0.5f, 0.5f}, {0, 1, 0}, {0, 1}},
        {{0.5f, 0.5f, 0.5f}, {0, 1, 0}, {1, 1}},     {{0.5f, 0.5f, -0.5f}, {0, 1, 0}, {1, 0}},
    };
    auto cube = KORGeometry::cube();
    // Fatal on purpose: the loop below indexes up to 23 and would read past a shorter vector.
    ASSERT_EQ(cube->positions.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(cube->positions[i], table[i].position) << "vertex " << i;
        EXPECT_EQ(cube->normals[i], table[i].normal) << "vertex " << i;
        EXPECT_EQ(cube->texcoords[i], table[i].texcoord) << "vertex " << i;
    }
    EXPECT_TRUE(cube->colors.empty());
    ASSERT_EQ(cube->indexes.size(), 36u);

    // Every triangle winds counter-clockwise seen from outside: its face normal agrees with the
    // vertex normals. The inverted cube winds the other way and differs in nothing else.
    auto inverted = KORGeometry::cube_inverted();
    EXPECT_EQ(inverted->positions, cube->positions);
    EXPECT_EQ(inverted->normals, cube->normals);
    for (size_t t = 0; t < 36; t += 3) {
        // The cross product of two edges points towards the side from which the triangle looks
        // counter-clockwise, so its dot product with the vertex normal is positive for an outward
        // face. Triangle 0 has edges (0,-1,0) and (1,-1,0), whose cross product is (0,0,1); with
        // the normal (0,0,1) that gives 1, and -1 for the inverted order 2, 1, 0.
        auto facing = [&](const KORGeometryData& d) {
            glm::vec3 a = d.positions[d.indexes[t]], b = d.positions[d.indexes[t + 1]], c = d.positions[d.indexes[t + 2]];
            return glm::dot(glm::cross(b - a, c - a), d.normals[d.indexes[t]]);
        };
        EXPECT_GT(facing(*cube), 0.0f) << "triangle " << t / 3;
        EXPECT_LT(facing(*inverted), 0.0f) << "triangle " << t / 3;
    }
    EXPECT_EQ(std::vector<uint32_t>(cube->indexes.begin(), cube->indexes.begin() + 6),
              (std::vector<uint32_t> {0, 1, 2, 0, 2, 3}));
    // Inversion swaps the first and last index of each triangle: 0,1,2 becomes 2,1,0 and 0,2,3
    // becomes 3,2,0.
    EXPECT_EQ(std::vector<uint32_t>(inverted->indexes.begin(), inverted->indexes.begin() + 6),
              (std::vector<uint32_t> {2, 1, 0, 3, 2, 0}));
}

TEST(Geometry, BufferDefaultsDescribeTheStreams)
{
    auto cube = KORGeometry::cube();
    struct Buffer {
        uint32_t stream, target;
        int64_t size;
        uint32_t usage;
    };
    // Sizes are in bytes: 12 per vec3, 8 per vec2 and 4 per index, so positions take 12 * 24 =
    // 288. Stream 1 holds the colours, which the cube lacks, hence 0. Entries are compared by
    // position in the list, so stream 3 must come before stream 2.
    const Buffer buffers[] = {{0, GL_ARRAY_BUFFER, 12 * 24, GL_STATIC_DRAW},
                              {1, GL_ARRAY_BUFFER, 0, GL_DYNAMIC_DRAW},
                              {3, GL_ARRAY_BUFFER, 12 * 24, GL_STATIC_DRAW},
                              {2, GL_ARRAY_BUFFER, 8 * 24, GL_STATIC_DRAW},
                              {7, GL_ELEMENT_ARRAY_BUFFER, 4 * 36, GL_STATIC_DRAW}};
    ASSERT_EQ(cube->buffers.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(cube->buffers[i].stream, buffers[i].stream) << i;
        EXPECT_EQ(cube->buffers[i].target, buffers[i].target) << i;
        EXPECT_EQ(cube->buffers[i].size, buffers[i].size) << i;
        EXPECT_EQ(cube->buffers[i].usage, buffers[i].usage) << i;
    }
    struct Attribute {
        uint32_t buffer;
        std::string name;
        int32_t size;
    };
    // The first number is a stream number, not a place in the buffer list: a_normal names 3, the
    // stream with 12 bytes per vertex, although that buffer stands at index 2.
    const Attribute attributes[] = {{0, "a_position", 3}, {1, "a_color", 4}, {3, "a_normal", 3}, {2, "a_texcoord", 2}};
    ASSERT_EQ(cube->attributes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cube->attributes[i].buffer, attributes[i].buffer) << i;
        EXPECT_EQ(cube->attributes[i].name, attributes[i].name) << i;
        EXPECT_EQ(cube->attributes[i].size, attributes[i].size) << i;
        EXPECT_EQ(cube->attributes[i].type, static_cast<uint32_t>(GL_FLOAT)) << i;
        // In GL a stride of 0 means tightly packed, which fits because each attribute has a buffer
        // to itself.
        EXPECT_EQ(cube->attributes[i].stride, 0) << i;
        EXPECT_EQ(cube->attributes[i].offset, 0u) << i;
    }
}

TEST(Geometry, PlaneCellsRowByRowFromTheBottom)
{
    // One cell runs counter-clockwise from the bottom left. The texture's v runs against y: the
    // bottom edge has v = 1 and the top edge v = 0.
    auto one = KORGeometry::plane(1, 0);
    EXPECT_EQ(one->positions, (std::vector<glm::vec3> {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}}));
    EXPECT_EQ(one->texcoords, (std::vector<glm::vec2> {{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
    EXPECT_EQ(one->indexes, (std::vector<uint32_t> {0, 1, 2, 0, 2, 3}));
    for (const glm::vec3& n : one->normals)
        EXPECT_EQ(n, glm::vec3(0, 0, -1));

    // Two rows make 2 * 2 cells with four unshared vertices each, 16 in all. The cell in row r and
    // column c starts at vertex 4 * (2r + c), so the last one starts at 12.
    auto two = KORGeometry::plane(2, 0);
    ASSERT_EQ(two->texcoords.size(), 16u);
    EXPECT_EQ(std::vector<glm::vec2>(two->texcoords.begin(), two->texcoords.begin() + 4),
              (std::vector<glm::vec2> {{0, 1}, {0.5f, 1}, {0.5f, 0.5f}, {0, 0.5f}}));
    EXPECT_EQ(std::vector<glm::vec2>(two->texcoords.end() - 4, two->texcoords.end()),
              (std::vector<glm::vec2> {{0.5f, 0.5f}, {1, 0.5f}, {1, 0}, {0.5f, 0}}));
    EXPECT_EQ(two->positions[12], glm::vec3(0, 0, 0));   // top-right cell starts at the centre
    EXPECT_EQ(std::vector<uint32_t>(two->indexes.end() - 6, two->indexes.end()),
              (std::vector<uint32_t> {12, 13, 14, 12, 14, 15}));

    // With repeat 1 each cell shows the whole texture, so the first and last cells have equal
    // texcoords; with 2 the texture is spread over the plane as with 0.
    for (unsigned char repeat : {1, 2}) {
        auto repeated = KORGeometry::plane(2, repeat);
        std::vector<glm::vec2> first(repeated->texcoords.begin(), repeated->texcoords.begin() + 4);
        std::vector<glm::vec2> last(repeated->texcoords.end() - 4, repeated->texcoords.end());
        if (repeat == 1) {
            EXPECT_EQ(first, (std::vector<glm::vec2> {{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
            EXPECT_EQ(last, first);
        } else {
            EXPECT_EQ(repeated->texcoords, two->texcoords);   // only 1 repeats
        }
    }
}

TEST(Geometry, ThePlaneTheShowUsesAndEmptyPlanes)
{
    // 80 * 80 = 6400 cells, with 4 vertices and 6 indexes each. The sampling step of 97 leaves
    // remainder 1 when divided by 4, so successive samples fall on different corners of a cell.
    auto cover = KORGeometry::plane(80, 0);
    EXPECT_EQ(cover->positions.size(), 25600u);
    EXPECT_EQ(cover->indexes.size(), 38400u);
    // u = x + 0.5 and v = 0.5 - y on every vertex of the spread texture.
    for (size_t i = 0; i < cover->positions.size(); i += 97) {
        EXPECT_NEAR(cover->texcoords[i].x, cover->positions[i].x + 0.5f, 1e-4f) << i;
        EXPECT_NEAR(cover->texcoords[i].y, 0.5f - cover->positions[i].y, 1e-4f) << i;
    }
    // Zero or negative rows give no vertices, yet the five buffer descriptions remain, each with
    // size 0.
    for (int rows : {0, -3}) {
        auto empty = KORGeometry::plane(rows, 0);
        EXPECT_TRUE(empty->positions.empty());
        EXPECT_TRUE(empty->indexes.empty());
        ASSERT_EQ(empty->buffers.size(), 5u);
        for (const auto& b : empty->buffers)
            EXPECT_EQ(b.size, 0);
    }
}

TEST(Geometry, IcosahedronSubdividesWithoutSharingMidpoints)
{
    struct Count {
        int subdivisions;
        size_t vertices, indexes;
    };
    // Each level splits a triangle into four and adds three midpoints of its own: 12 + 20 * 3 = 72
    // vertices and 80 * 3 = 240 indexes, then 72 + 80 * 3 = 312 and 320 * 3 = 960. A negative
    // level counts as 0.
    for (Count c : {Count{0, 12, 60}, Count{1, 72, 240}, Count{2, 312, 960}, Count{-1, 12, 60}}) {
        auto sphere = KORGeometry::icosahedron(c.subdivisions);
        EXPECT_EQ(sphere->positions.size(), c.vertices) << c.subdivisions;
        EXPECT_EQ(sphere->indexes.size(), c.indexes) << c.subdivisions;
        // On a unit sphere around the origin the normal at a point is the point itself.
        EXPECT_EQ(sphere->normals, sphere->positions);
        EXPECT_TRUE(sphere->texcoords.empty());
        for (const glm::vec3& p : sphere->positions)
            ASSERT_NEAR(glm::length(p), 1.0f, 1e-6f);
    }
    auto one = KORGeometry::icosahedron(1);
    // Vertex 12 is the first one after the twelve originals: a midpoint pushed out to length 1.
    expect_near(one->positions[12], {-0.809017f, 0.5f, 0.309017f});
    // The face 0, 11, 5 gets midpoints 12 (0 to 11), 13 (11 to 5) and 14 (5 to 0). The three
    // corner triangles come first and the middle one last, all keeping the face's winding.
    EXPECT_EQ(std::vector<uint32_t>(one->indexes.begin(), one->indexes.begin() + 12),
              (std::vector<uint32_t> {0, 12, 14, 11, 13, 12, 5, 14, 13, 12, 13, 14}));
}

TEST(Geometry, PolygonRingsRunClockwiseFromTheTop)
{
    // The arguments are sides, start angle in degrees and radius. A start of 90 turns the first
    // point clockwise from the top to (2, 0); the next lies 120 degrees further clockwise at (-1,
    // -1.732).
    auto triangle = KORGeometry::create_poly(3, 90, 2);
    ASSERT_EQ(triangle.size(), 3u);
    expect_near(triangle[0], {2, 0, 0}, 1e-5f);
    expect_near(triangle[1], {-1, -1.7320508f, 0}, 1e-5f);
    expect_near(triangle[2], {-1, 1.7320508f, 0}, 1e-5f);

    auto square = KORGeometry::create_poly(4, 0, 1);
    const glm::vec3 expected[] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
    for (int i = 0; i < 4; ++i)
        expect_near(square[i], expected[i], 1e-6f);
    EXPECT_TRUE(KORGeometry::create_poly(0, 0, 1).empty());
    EXPECT_TRUE(KORGeometry::create_poly(-2, 0, 1).empty());
}

TEST(Geometry, QuadHelpers)
{
    // The second argument is the half extent around the centre: x runs from 1 - 0.5 to 1 + 0.5, y
    // from 2 - 0.25 to 2 + 0.25.
    KOR::quadBuf q = KORGeometry::Quad::quad({1, 2}, {0.5f, 0.25f});
    EXPECT_EQ(q[0], glm::vec3(0.5f, 1.75f, 0));
    EXPECT_EQ(q[2], glm::vec3(1.5f, 2.25f, 0));
    // The argument counts quads, so quad 3 begins at vertex 4 * 3 = 12.
    EXPECT_EQ(KORGeometry::Quad::get_quad_indexes(3), (std::array<uint32_t, 6> {12, 13, 14, 12, 14, 15}));
}

TEST(Geometry, PrintDataListsEveryStream)
{
    KORGeometryData empty;
    testing::internal::CaptureStdout();
    empty.print_data();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "positions(0) =\ncolors(0) =\nnormals(0) =\ntexcoords(0) =\nindexes(0) =\n\n");
    auto one = KORGeometry::plane(1, 0);
    testing::internal::CaptureStdout();
    one->print_data();
    std::string out = testing::internal::GetCapturedStdout();
    // The header and the first row are matched as one piece, which ties the count to the data
    // right after it.
    EXPECT_NE(out.find("positions(4) =\nvec3(-0.500000, -0.500000, 0.000000)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("indexes(6) =\n0, 1, 2, 0, 2, 3, \n"), std::string::npos) << out;
}

} // namespace

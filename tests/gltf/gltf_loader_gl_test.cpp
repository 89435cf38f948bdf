// glTF files into GPU meshes, drawn and read back.
#include <filesystem>

#include <stb_image_write.h>

#include "KORGLMaterial.h"
#include "KORGLMesh.h"
#include "KORGLRenderer.h"
#include "KORGLShader.h"
#include "KORGLTFLoader.h"
#include "KOROcularView.h"
#include "KORRenderContext.h"
#include "KORRenderMesh.h"
#include "KORRenderScene.h"
#include "RendererTest.h"
#include "TempDir.h"
#include "TestShaders.h"

namespace {

// Frames are square, so one unit covers the same number of pixels across and down; the expected
// areas below rely on it.
const int SIZE = 128;
const std::string SAMPLES = std::string(AURELUNE_SOURCE_DIR) + "/../shared/testdata/gltf1";

// A triangle from (0,0) to (1,0) to (0,1), in a document with an external buffer.
const char* const TRIANGLE = R"({"scene": "s", "scenes": {"s": {"nodes": ["n"]}},
  "nodes": {"n": {"meshes": ["m"]}},
  "meshes": {"m": {"primitives": [{"attributes": {"POSITION": "pos", "COLOR_0": "pos"}, "indices": "idx",
                                   "material": "mat", "mode": MODE}]}},
  "accessors": {
    "pos": {"bufferView": "vertices", "byteOffset": 0, "byteStride": 12, "componentType": 5126, "count": 3, "type": "VEC3"},
    "idx": {"bufferView": "indices", "byteOffset": 2, "componentType": 5123, "count": 3, "type": "SCALAR"}},
  "bufferViews": {
    "vertices": {"buffer": "b", "byteOffset": 0, "byteLength": 36, "target": 34962},
    "indices": {"buffer": "b", "byteOffset": 36, "byteLength": 8, "target": 34963}},
  "buffers": {"b": {"byteLength": 44, "uri": "tri.bin"}}})";

// Lays the buffer out as the document describes it: 36 bytes of positions, then 8 bytes of
// indices, 44 in all. The leading 7 names no vertex, so a loader that ignores the accessor's
// byteOffset of 2 would draw from 7, 0, 1 instead of 0, 1, 2.
std::string triangle_bin()
{
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t indices[4] = {7, 0, 1, 2};   // the accessor starts after the first index
    std::string bytes(reinterpret_cast<const char*>(positions), sizeof(positions));
    bytes.append(reinterpret_cast<const char*>(indices), sizeof(indices));
    return bytes;
}

// The template is not valid JSON until its bare MODE is replaced by a number.
std::string with_mode(const std::string& mode)
{
    std::string text = TRIANGLE;
    text.replace(text.find("MODE"), 4, mode);
    return text;
}

// The triangle document with one piece of it replaced.
std::string triangle_with(const std::string& from, const std::string& to)
{
    // Only the first match is replaced. Text that is not found fails the test, so an edit that no
    // longer fits the template cannot pass unnoticed as the plain triangle.
    std::string text = with_mode("4");
    const size_t at = text.find(from);
    if (at == std::string::npos)
        ADD_FAILURE() << "not in the document: " << from;
    else
        text.replace(at, from.size(), to);
    return text;
}

// Gives each test a renderer, a flat shader and a directory holding tri.bin. A test writes its
// document into that directory, where the relative uri finds the buffer, loads it, and judges the
// drawn frame by counting lit pixels.
class GltfGL : public RendererTest {
protected:
    void SetUp() override
    {
        // Stops the setup if no renderer opens, because the shader calls after it need a GL
        // context.
        ASSERT_NO_FATAL_FAILURE(open_renderer(SIZE, SIZE, false));
        _shader = std::make_shared<KORGLShader>();
        _shader->create_program();
        EXPECT_TRUE(_shader->add_from_string(shaderType::VERTEX, test_shaders::FLAT_VERTEX));
        EXPECT_TRUE(_shader->add_from_string(shaderType::FRAGMENT, test_shaders::FLAT_FRAGMENT));
        EXPECT_GT(_shader->compile(), 0);
        _shader->add_uniforms();
        _dir.write("tri.bin", triangle_bin());
    }

    // Draws the mesh as the show draws its model and returns the frame.
    std::vector<unsigned char> draw(const std::shared_ptr<KORGLMesh>& mesh, glm::vec3 eye, glm::vec3 angles, float scale)
    {
        auto scene = std::make_shared<KORRenderScene>();
        auto object = std::make_shared<KORRenderMesh>();
        auto material = std::make_shared<KORGLMaterial>();
        material->set_shader(_shader);
        material->set_lit(false);
        object->set_material(material);
        object->set_gl_mesh(mesh);
        object->add_default_uniforms();
        object->get_transform().set_scaling(glm::vec3(scale));
        scene->add(object);
        _camera->set_pos(eye);
        _camera->set_axis_rotation(angles);
        // This value belongs to the context, not to the mesh, so it is set for each draw. Its red
        // is full because coverage() looks at red alone.
        glVertexAttrib4f(1, 1.0f, 0.8f, 0.2f, 1.0f);   // the flat shader's colour where no colour stream is bound
        _renderer.render(scene, _context, _camera);
        return read_rgba(SIZE, SIZE);
    }

    // Counts the pixels whose red byte is above 32. The background must therefore stay darker than
    // that in red.
    static int coverage(const std::vector<unsigned char>& rgba)
    {
        int n = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            n += rgba[i] > 32 ? 1 : 0;
        return n;
    }

    std::shared_ptr<KORGLShader> _shader;
    TempDir _dir;
};

TEST_F(GltfGL, ATriangleDocumentBecomesAMeshDrawnWithItsIndices)
{
    auto mesh = KORGLTFLoader().load_gl_mesh(_shader, _dir.write("tri.gltf", with_mode("4")));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->get_draw_count(), 3);
    EXPECT_EQ(mesh->get_index_type(), static_cast<GLenum>(GL_UNSIGNED_SHORT));
    EXPECT_EQ(mesh->get_draw_mode(), static_cast<GLenum>(GL_TRIANGLES));
    // The offset is the accessor's own 2 bytes; the view's 36 is not part of it, so it counts from
    // the start of the view.
    EXPECT_EQ(mesh->get_index_offset(), 2u);
    // Seen from (0.3, 0.3, 2) straight down -z, the triangle covers about half of the unit square.
    std::vector<unsigned char> frame = draw(mesh, {0.5f, 0.5f, 1.2f}, {-90, 0, 0}, 1.0f);
    const int covered = coverage(frame);
    // With a half angle of 45 degrees the view is 2.4 units wide at distance 1.2, so a unit is 128
    // / 2.4 = 53.3 pixels. The triangle is half of 53.3 squared, about 1422 pixels, and 8% leaves
    // some 114 for its edges.
    const double expected = 0.5 * (SIZE / (2 * 1.2 * std::tan(M_PI / 4))) * (SIZE / (2 * 1.2 * std::tan(M_PI / 4)));
    EXPECT_NEAR(covered, expected, 0.08 * expected);

    // Mode 3 means a line strip in GL, but the mesh is expected to draw triangles all the same.
    auto modes = KORGLTFLoader().load_gl_mesh(_shader, _dir.write("mode3.gltf", with_mode("3")));
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->get_draw_mode(), static_cast<GLenum>(GL_TRIANGLES));
    // With no location, the document's COLOR_0 is not bound, and the constant colour set in draw()
    // shows.
    EXPECT_EQ(KORGLTFLoader::get_attrib_location("COLOR_0"), -1);
    EXPECT_EQ(KORGLTFLoader::get_attrib_size(36), 1);   // MAT4
    EXPECT_EQ(KORGLTFLoader::get_attrib_size(65), 1);   // SCALAR
    EXPECT_EQ(KORGLTFLoader::get_attrib_size(3), 3);
}

// glTF 1.0 makes a view's target optional, and nothing stops it from being wrong: indices are
// indices because an accessor is used as such. And each primitive draws from its own index
// buffer, not from whichever view with the element target came last.
TEST_F(GltfGL, IndicesAreBoundByTheRoleTheirAccessorPlays)
{
    // Must match the template letter for letter, since triangle_with() searches for it.
    const std::string indices_view = R"("indices": {"buffer": "b", "byteOffset": 36, "byteLength": 8, "target": 34963})";
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        // "zz" sorts last and holds zeros (the first position): drawn from, it makes no triangle.
        {"another element view", triangle_with(indices_view, indices_view + R"(,
             "zz": {"buffer": "b", "byteOffset": 0, "byteLength": 12, "target": 34963})")},
        {"no target", triangle_with(R"(, "target": 34963)", "")},
        {"the array target", triangle_with(R"("byteLength": 8, "target": 34963)", R"("byteLength": 8, "target": 34962)")},
    };
    // Pixels per unit at distance 1.2, about 53.3; the triangle covers half of its square.
    const double side = SIZE / (2 * 1.2 * std::tan(M_PI / 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        auto mesh = KORGLTFLoader().load_gl_mesh(_shader, _dir.write("tri.gltf", c.text));
        // The loader reports problems on stdout, so empty output means that it accepted the view
        // without complaint.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_NE(mesh, nullptr);
        EXPECT_NEAR(coverage(draw(mesh, {0.5f, 0.5f, 1.2f}, {-90, 0, 0}, 1.0f)), 0.5 * side * side, 0.08 * 0.5 * side * side);
    }
}

// A primitive without indices (valid glTF: the sample BoxWithoutIndices) draws its vertices in order.
TEST_F(GltfGL, APrimitiveWithoutIndicesIsDrawnInVertexOrder)
{
    // The comma goes with the property, or the remaining text would not be valid JSON.
    auto mesh = KORGLTFLoader().load_gl_mesh(_shader, _dir.write("tri.gltf", triangle_with(R"("indices": "idx",)", "")));
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(mesh->is_indexed());
    // With no index accessor to count, the 3 can only come from the vertices.
    EXPECT_EQ(mesh->get_draw_count(), 3);
    const double side = SIZE / (2 * 1.2 * std::tan(M_PI / 4));
    EXPECT_NEAR(coverage(draw(mesh, {0.5f, 0.5f, 1.2f}, {-90, 0, 0}, 1.0f)), 0.5 * side * side, 0.08 * 0.5 * side * side);
}

// A long show loads and drops models; the buffers made for one must go with its mesh.
TEST_F(GltfGL, TheBuffersOfALoadedMeshGoWithIt)
{
    auto mesh = KORGLTFLoader().load_gl_mesh(_shader, _dir.write("tri.gltf", with_mode("4")));
    ASSERT_NE(mesh, nullptr);
    GLint vertices = 0, indices = 0;
    // Both bindings read below are state of the vertex array, so it has to be bound first. The
    // names are kept as numbers to ask about once the mesh is gone.
    mesh->bind_vao();
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &vertices);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &indices);
    glBindVertexArray(0);
    ASSERT_TRUE(glIsBuffer(static_cast<GLuint>(vertices)));
    ASSERT_TRUE(glIsBuffer(static_cast<GLuint>(indices)));
    // This drops the test's only reference. If anything else still held the mesh, its buffers
    // would live on and the checks below would fail.
    mesh.reset();
    EXPECT_FALSE(glIsBuffer(static_cast<GLuint>(vertices)));
    EXPECT_FALSE(glIsBuffer(static_cast<GLuint>(indices)));
}

TEST_F(GltfGL, FilesTheLoaderRefuses)
{
    struct Case {
        std::string name, text, out;
    };
    std::string no_material = with_mode("4");
    no_material.replace(no_material.find("\"material\": \"mat\", "), std::string("\"material\": \"mat\", ").size(), "");
    // Three vertices, and 32-bit indices of which the last is four thousand million.
    std::string huge_index_bin = triangle_bin().substr(0, 36);
    // The last index fits in 32 unsigned bits but is negative when read as signed, so a signed
    // comparison with the 3 vertices would let it through.
    const uint32_t huge[3] = {0, 1, 4000000000u};
    huge_index_bin.append(reinterpret_cast<const char*>(huge), sizeof(huge));
    _dir.write("huge.bin", huge_index_bin);
    // Three edits keep the document consistent, so that only the index value is at fault: the
    // accessor starts at 0 with 32-bit indices, the view holds 3 * 4 = 12 bytes, and the buffer 36
    // + 12 = 48. The 15 and 34 below are the lengths of the texts being replaced.
    std::string huge_index = triangle_with(R"("byteOffset": 2, "componentType": 5123)", R"("byteOffset": 0, "componentType": 5125)");
    huge_index.replace(huge_index.find(R"("byteLength": 8)"), 15, R"("byteLength": 12)");
    huge_index.replace(huge_index.find(R"("byteLength": 44, "uri": "tri.bin")"), 34, R"("byteLength": 48, "uri": "huge.bin")");
    // Some cases are easy to misread. The far accessor has a count of 0, yet its offset is still
    // checked. Reading /dev/zero would never reach an end, so it is refused for not being a
    // regular file. The .GLB file gets a JSON syntax error, so neither the capital extension nor
    // the leading "glTF" makes it binary here.
    const Case cases[] = {
        {"nomaterial.gltf", no_material, "Err: 'material' property is missing in `mesh.primitive'.\n"},
        {"hugeindex.gltf", huge_index,
         "Err: a primitive of mesh \"m\" draws vertex 4000000000 (accessor \"idx\") of the 3 its attributes hold.\n"},
        {"emptyfaraway.gltf",
         triangle_with(R"("byteOffset": 0, "byteStride": 12, "componentType": 5126, "count": 3)",
                       R"("byteOffset": 1000000000000, "byteStride": 12, "componentType": 5126, "count": 0)"),
         "Err: accessor \"pos\" reaches past its bufferView.\n"},
        {"devzero.gltf", triangle_with(R"("uri": "tri.bin")", R"("uri": "../../dev/zero")"),
         "Err: Not a regular file : " + _dir.path() + "/../../dev/zero\n"},
        {"upper.GLB", "glTF not json", "Err: syntax error at line 1 near: "},
        {"missing.gltf", "", "Err: Failed to open file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing file gets a path but is never written, so opening it fails.
        std::string path = c.name == "missing.gltf" ? _dir.file(c.name) : _dir.write(c.name, c.text);
        testing::internal::CaptureStdout();
        EXPECT_EQ(KORGLTFLoader().load_gl_mesh(_shader, path), nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        // Only the start is compared, because some messages go on with details that the table
        // leaves out.
        EXPECT_EQ(out.substr(0, c.out.size()), c.out);
    }
}

TEST_F(GltfGL, TheSampleModelsLoadAndShow)
{
    if (!std::filesystem::exists(SAMPLES))
        GTEST_SKIP() << "the shared test data is not beside the checkout";
    struct Case {
        std::string file;
        glm::vec3 eye;
        float scale;
    };
    const Case cases[] = {
        {"BoxTextured/glTF/BoxTextured.gltf", {1.2f, 1.0f, 1.6f}, 1.0f},
        {"BoxTextured/glTF-Binary/BoxTextured.glb", {1.2f, 1.0f, 1.6f}, 1.0f},
        {"BoxWithoutIndices/glTF/BoxWithoutIndices.gltf", {1.2f, 1.0f, 1.6f}, 1.0f},
        {"BoxWithoutIndices/glTF-Binary/BoxWithoutIndices.glb", {1.2f, 1.0f, 1.6f}, 1.0f},
        {"Duck/glTF/Duck.gltf", {1.6f, 1.4f, 2.2f}, 1.0f},
        {"Duck/glTF-Embedded/Duck.gltf", {1.6f, 1.4f, 2.2f}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        testing::internal::CaptureStdout();
        auto mesh = KORGLTFLoader().load_gl_mesh(_shader, SAMPLES + "/" + c.file);
        // Ends the capture and drops the text: this test does not judge messages, but the next
        // round cannot begin a capture while one is open.
        testing::internal::GetCapturedStdout();
        ASSERT_NE(mesh, nullptr);
        // Look at the origin from the eye.
        glm::vec3 d = -glm::normalize(c.eye);
        // Turns the direction into the camera's angles, yaw measured from +x towards +z. The eye
        // (1.2, 1.0, 1.6) gives d = (-0.54, -0.45, -0.72), so yaw is about -127 and pitch about
        // -27 degrees.
        float yaw = glm::degrees(std::atan2(d.z, d.x)), pitch = glm::degrees(std::asin(d.y));
        std::vector<unsigned char> frame = draw(mesh, c.eye, {yaw, pitch, 0}, c.scale);
        // 16384 / 30 is 546 pixels, about 3% of the frame: enough to show that the model is in
        // view, without fixing its exact shape.
        EXPECT_GT(coverage(frame), SIZE * SIZE / 30);
        // The folder is part of the name because variants share a stem: Duck_glTF.png and
        // Duck_glTF-Embedded.png would otherwise overwrite each other.
        std::string png = std::string(testing::TempDir()) + std::filesystem::path(c.file).stem().string() + "_" +
                          std::filesystem::path(c.file).parent_path().filename().string() + ".png";
        // GL returns the bottom row first and PNG stores the top row first. The flag is global to
        // the image library, so it is put back for later writers.
        stbi_flip_vertically_on_write(1);
        stbi_write_png(png.c_str(), SIZE, SIZE, 4, frame.data(), SIZE * 4);
        stbi_flip_vertically_on_write(0);
    }
}

} // namespace

// The generated assets, checked the way the show will use them: the skybox through the engine's
// cube-map upload and GL's own face selection, the model through our glTF loader.
#include "GLTestContext.h"
#include "RunProgram.h"
#include "TempDir.h"

#include "KORFileUtils.h"
#include "KORGLMesh.h"
#include "KORGLShader.h"
#include "KORGLTFLoader.h"
#include "KORGLTexture.h"
#include "KORImage.h"
#include "tiny_gltf_loader.h"

#include <glm/glm.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace {

const std::string ASSETS = AURELUNE_ASSET_DIR;

// Row 0 samples just inside face A along the shared edge, row 1 just inside face B; nearest
// filtering without seamless sampling returns each face's own border texel.
const char* const EDGE_VERTEX = R"glsl(#version 330 core
void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(corner, 0.0, 1.0);
}
)glsl";

const char* const EDGE_FRAGMENT = R"glsl(#version 330 core
uniform samplerCube u_sky;
uniform vec3 u_face_a;
uniform vec3 u_face_b;
uniform float u_inset;
uniform float u_width;
layout(location = 0) out vec4 outColor;
void main() {
    vec3 along = cross(u_face_a, u_face_b);
    float u = gl_FragCoord.x / u_width * 2.0 - 1.0;
    vec3 edge = u_face_a + u_face_b + along * u;
    vec3 dir = gl_FragCoord.y < 1.0 ? edge - u_face_b * u_inset : edge - u_face_a * u_inset;
    outColor = vec4(textureLod(u_sky, dir, 0.0).rgb, 1.0);
}
)glsl";

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = 0, mb = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        ma += a[k];
        mb += b[k];
    }
    ma /= a.size();
    mb /= b.size();
    double sab = 0, saa = 0, sbb = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        sab += (a[k] - ma) * (b[k] - mb);
        saa += (a[k] - ma) * (a[k] - ma);
        sbb += (b[k] - mb) * (b[k] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

class ShowAssetsGL : public GLTestContext {};

// Stars straddling an edge must continue on the neighbouring face: the border texels on the two
// sides of every one of the cube's twelve edges are strongly correlated. A face stored in the
// wrong orientation or order leaves its edges uncorrelated (about 0).
TEST_F(ShowAssetsGL, SkyboxFacesMeetWithoutSeams)
{
    std::vector<std::string> faces;
    for (const char* name : {"LF", "RT", "UP", "DN", "BK", "FT"})
        faces.push_back(ASSETS + "/stars" + name + ".png");
    for (const std::string& face : faces) {
        int width = 0, height = 0;
        unsigned char* pixels = KORImage::load_image(face, &width, &height, nullptr, KORImage::LOAD_RGB);
        ASSERT_NE(pixels, nullptr) << face;
        KORImage::free_image_data(pixels);
        EXPECT_EQ(width, 1024) << face;
        EXPECT_EQ(height, 1024) << face;
    }
    KORGLTexture sky;
    sky.load_cube_map(faces);
    sky.bind();
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glDisable(GL_TEXTURE_CUBE_MAP_SEAMLESS);

    KORGLShader shader;
    shader.create_program();
    ASSERT_TRUE(shader.add_from_string(shaderType::VERTEX, EDGE_VERTEX));
    ASSERT_TRUE(shader.add_from_string(shaderType::FRAGMENT, EDGE_FRAGMENT));
    ASSERT_NE(shader.compile(), -1);
    shader.add_uniforms();
    shader.use_program();
    const int width = 1024;
    shader.set_uniform("u_sky", 0);
    shader.set_uniform("u_width", static_cast<float>(width));
    // Half a texel of a face two units wide: the centre of the border texel.
    shader.set_uniform("u_inset", 1.0f / width);

    GLuint target = 0, framebuffer = 0, vao = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glViewport(0, 0, width, 2);
    glActiveTexture(GL_TEXTURE0);
    sky.bind();

    const std::array<glm::vec3, 6> axes = {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0),
                                           glm::vec3(0, -1, 0), glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)};
    int edges = 0;
    for (size_t a = 0; a < axes.size(); ++a)
        for (size_t b = a + 1; b < axes.size(); ++b) {
            if (glm::dot(axes[a], axes[b]) != 0.0f)
                continue;
            shader.set_uniform("u_face_a", axes[a]);
            shader.set_uniform("u_face_b", axes[b]);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            std::vector<unsigned char> rows(static_cast<size_t>(width) * 2 * 4);
            glReadPixels(0, 0, width, 2, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
            std::vector<double> side_a, side_b;
            for (int x = 0; x < width; ++x) {
                const unsigned char* pa = &rows[static_cast<size_t>(x) * 4];
                const unsigned char* pb = &rows[(static_cast<size_t>(width) + x) * 4];
                side_a.push_back(pa[0] + pa[1] + pa[2]);
                side_b.push_back(pb[0] + pb[1] + pb[2]);
            }
            EXPECT_GT(correlation(side_a, side_b), 0.6) << "edge between faces " << a << " and " << b;
            ++edges;
        }
    EXPECT_EQ(edges, 12);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
}

// The model must load as the show loads it, without a word on standard output, and have the
// proportions the show's camera path was laid out for.
TEST_F(ShowAssetsGL, ModelLoadsSilentlyWithTheExpectedShape)
{
    const std::string path = ASSETS + "/buddha.gltf";
    tinygltf::Scene scene;
    std::string err;
    ASSERT_TRUE(tinygltf::TinyGLTFLoader().LoadASCIIFromFile(&scene, &err, path, tinygltf::REQUIRE_ALL)) << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(scene.nodes.size(), 1u);
    ASSERT_EQ(scene.meshes.size(), 1u);
    const auto& primitives = scene.meshes.begin()->second.primitives;
    ASSERT_EQ(primitives.size(), 1u);
    const tinygltf::Primitive& primitive = primitives[0];
    for (const char* semantic : {"POSITION", "NORMAL", "TEXCOORD_0"})
        EXPECT_EQ(primitive.attributes.count(semantic), 1u) << semantic;
    EXPECT_FALSE(primitive.material.empty());
    EXPECT_EQ(primitive.mode, 4);

    const tinygltf::Accessor& indices = scene.accessors.at(primitive.indices);
    const size_t triangles = indices.count / 3;
    EXPECT_GE(triangles, 30000u);
    EXPECT_LE(triangles, 100000u);

    const tinygltf::Accessor& positions = scene.accessors.at(primitive.attributes.at("POSITION"));
    ASSERT_EQ(positions.minValues.size(), 3u);
    ASSERT_EQ(positions.maxValues.size(), 3u);
    EXPECT_NEAR(positions.minValues[1], 0.0, 1.0);
    EXPECT_NEAR(positions.maxValues[1], 400.0, 40.0);
    // Its axis at x = -500: the show's translation and scale put that at world x = 0.
    EXPECT_NEAR((positions.minValues[0] + positions.maxValues[0]) / 2.0, -500.0, 1.0);
    EXPECT_NEAR((positions.minValues[2] + positions.maxValues[2]) / 2.0, 0.0, 1.0);

    testing::internal::CaptureStdout();
    auto mesh = KORGLTFLoader().load_gl_mesh(std::make_shared<KORGLShader>(), path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(static_cast<size_t>(mesh->get_draw_count()), indices.count);
}

// The model's surface is closed, so no camera finds a hole in it (where two parts of the figure
// touch within a sampling step, an edge may be shared by two such closed sheets, but never left
// open); and its texture coordinates
// reach from the stone's darkest column (creases) to its open face, with the texture itself grey,
// lighter to the right, so that faces the light misses still show their form, and a little
// lighter down its rows, the grain.
TEST(ShowAssets, TheModelIsClosedAndItsStoneShowsItsForm)
{
    tinygltf::Scene scene;
    std::string err;
    ASSERT_TRUE(tinygltf::TinyGLTFLoader().LoadASCIIFromFile(&scene, &err, ASSETS + "/buddha.gltf", tinygltf::REQUIRE_ALL)) << err;
    const tinygltf::Primitive& primitive = scene.meshes.begin()->second.primitives.at(0);
    auto bytes_of = [&](const tinygltf::Accessor& a) {
        const tinygltf::BufferView& view = scene.bufferViews.at(a.bufferView);
        return scene.buffers.at(view.buffer).data.data() + view.byteOffset + a.byteOffset;
    };
    const tinygltf::Accessor& indices = scene.accessors.at(primitive.indices);
    ASSERT_EQ(indices.componentType, 5123);   // fewer than 65536 vertices
    std::vector<uint16_t> index(indices.count);
    std::memcpy(index.data(), bytes_of(indices), index.size() * sizeof(uint16_t));
    // Closed and consistently wound: every edge is walked as often one way as the other.
    std::map<std::pair<uint16_t, uint16_t>, int> walked;
    for (size_t t = 0; t + 2 < index.size(); t += 3)
        for (int e = 0; e < 3; ++e)
            ++walked[{index[t + e], index[t + (e + 1) % 3]}];
    size_t unmatched = 0;
    for (const auto& [edge, times] : walked) {
        const auto back = walked.find({edge.second, edge.first});
        unmatched += back == walked.end() || back->second != times ? 1 : 0;
    }
    EXPECT_EQ(unmatched, 0u);

    const tinygltf::Accessor& texcoords = scene.accessors.at(primitive.attributes.at("TEXCOORD_0"));
    std::vector<float> uv(texcoords.count * 2);
    const unsigned char* at = bytes_of(texcoords);
    for (size_t i = 0; i < texcoords.count; ++i)
        std::memcpy(&uv[2 * i], at + i * texcoords.byteStride, 2 * sizeof(float));
    float darkest = 1.0f, openest = 0.0f, v_low = 1e9f, v_high = -1e9f;
    for (size_t i = 0; i < texcoords.count; ++i) {
        darkest = std::min(darkest, uv[2 * i]);
        openest = std::max(openest, uv[2 * i]);
        v_low = std::min(v_low, uv[2 * i + 1]);
        v_high = std::max(v_high, uv[2 * i + 1]);
    }
    EXPECT_GT(darkest, 0.0f);   // inside the texture: its columns must not wrap round
    EXPECT_LT(darkest, 0.5f);
    EXPECT_GT(openest, 0.95f);
    EXPECT_LT(openest, 1.0f);
    EXPECT_GT(v_low, 0.0f);   // the grain's rows too: filtering must not wrap its extremes round
    EXPECT_LT(v_high, 1.0f);
    EXPECT_GT(v_high - v_low, 0.5f);   // and the grain reaches well to both sides of plain stone

    int width = 0, height = 0;
    unsigned char* stone = KORImage::load_image(ASSETS + "/stone.png", &width, &height, nullptr, KORImage::LOAD_RGB, 0);
    ASSERT_NE(stone, nullptr);
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
    int coloured = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = stone + (static_cast<size_t>(y) * width + x) * 3;
            coloured += p[0] != p[1] || p[1] != p[2] ? 1 : 0;
            if (x < width / 8)
                left += p[0];
            else if (x >= width - width / 8)
                right += p[0];
            if (y < height / 8)
                top += p[0];
            else if (y >= height - height / 8)
                bottom += p[0];
        }
    KORImage::free_image_data(stone);
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(right, 2.0 * left);
    // The grain lightens the stone along the rows, by a tenth or so at most: seen, never stripes.
    EXPECT_GT(bottom, 1.05 * top);
    EXPECT_LT(bottom, 1.3 * top);
}

// A rebuild must give the same bytes, or the repository would not pin what the show looks and
// sounds like. The generator runs again into a scratch folder and every file is compared.
TEST(ShowAssets, GeneratorWritesTheSameBytesEveryTime)
{
    TempDir dir;
    const ProgramResult run = run_program(ASSETGEN_EXE, {dir.path(), AURELUNE_FONT_DIR}, {}, 120.0);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::filesystem::path built = std::filesystem::path(ASSETS) / entry.path().filename();
        ASSERT_TRUE(std::filesystem::exists(built)) << built;
        EXPECT_TRUE(KORFileUtils::read_file_to_string(entry.path()) == KORFileUtils::read_file_to_string(built))
            << entry.path().filename() << " differs";
        ++compared;
    }
    EXPECT_EQ(compared, 13);   // six sky faces, cover, white, music and its marks, model document, buffer and stone
}

}  // namespace

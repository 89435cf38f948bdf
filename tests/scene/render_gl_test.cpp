// Drawing through render meshes, the scene and the renderer, checked by reading pixels back.
#include <cmath>

#include <stb_image_write.h>

#include "KORAssert.h"
#include "KORGeometry.h"
#include "KORGLMaterial.h"
#include "KORGLMesh.h"
#include "KORGLRenderer.h"
#include "KORGLShader.h"
#include "KORGLTexture.h"
#include "KORLight.h"
#include "KOROcularView.h"
#include "KORRenderContext.h"
#include "KORRenderMesh.h"
#include "KORRenderScene.h"
#include "RendererTest.h"
#include "TempDir.h"
#include "TestShaders.h"

namespace {

// Width and height of the framebuffer in pixels. The tests take SIZE / 2, that is 32, as the
// middle in both directions.
const int SIZE = 64;

struct Rgb {
    int r, g, b;
};

// Writes a 4 by 4 image of a single colour and returns its path. With equal texels, the sampled
// value does not depend on texture coordinates or filtering. The last argument of the writer is
// the row length in bytes, 4 * 3.
std::string png(const TempDir& dir, const std::string& name, Rgb c)
{
    unsigned char pixels[4 * 4 * 3];
    for (int i = 0; i < 16; ++i) {
        pixels[3 * i] = static_cast<unsigned char>(c.r);
        pixels[3 * i + 1] = static_cast<unsigned char>(c.g);
        pixels[3 * i + 2] = static_cast<unsigned char>(c.b);
    }
    std::string path = dir.file(name);
    stbi_write_png(path.c_str(), 4, 4, 3, pixels, 12);
    return path;
}

class RenderGL : public RendererTest {
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper returns from that helper alone. The macro makes SetUp
        // return too, before it touches a camera that may not be there.
        ASSERT_NO_FATAL_FAILURE(open_renderer(SIZE, SIZE));
        // The camera looks down -z at the origin. A unit cube there has its near face at z 0.5,
        // 2.5 away, where half the view is 2.5 * tan(30 degrees) = 1.44 high. The face so reaches
        // about 11 pixels above and below the middle, which leaves the corners as background.
        _camera->set_pos({0, 0, 3});
        _camera->set_axis_rotation({-90, 0, 0});
        _camera->set_fov(60);
        _scene = std::make_shared<KORRenderScene>();
    }

    // The order matters: the program must exist before sources are attached, and uniforms can be
    // looked up only once it is linked. The checks are EXPECT because gtest's ASSERT macros cannot
    // be used in a function that returns a value.
    std::shared_ptr<KORGLShader> shader(const std::string& vertex, const std::string& fragment)
    {
        auto s = std::make_shared<KORGLShader>();
        s->create_program();
        EXPECT_TRUE(s->add_from_string(shaderType::VERTEX, vertex));
        EXPECT_TRUE(s->add_from_string(shaderType::FRAGMENT, fragment));
        EXPECT_GT(s->compile(), 0);
        s->add_uniforms();
        return s;
    }

    // Each call makes a new material, so colour, texture and flags can differ between objects that
    // share one shader. Material and geometry are in place before init, which also fills the
    // vertex colours from the material.
    std::shared_ptr<KORRenderMesh> mesh(std::shared_ptr<KORGeometryData> data, std::shared_ptr<KORGLShader> s,
                                        glm::vec4 color = glm::vec4(1.0f))
    {
        auto material = std::make_shared<KORGLMaterial>();
        material->set_shader(s);
        material->set_color(color);
        auto object = std::make_shared<KORRenderMesh>();
        object->set_material(material);
        object->set_geometry_data(data);
        EXPECT_TRUE(object->init());
        return object;
    }

    // Coordinates count from the bottom left corner, as OpenGL does, so a larger y is higher in
    // the picture. Alpha is read but left out of the result.
    Rgb pixel(int x, int y)
    {
        unsigned char p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }

    void render() { _renderer.render(_scene, _context, _camera); }

    std::shared_ptr<KORRenderScene> _scene;
};

// The default tolerance absorbs rounding to 8 bits in the framebuffer.
void expect_rgb(Rgb got, Rgb want, int tolerance = 2)
{
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

TEST_F(RenderGL, ALitTexturedCubeFollowsTheLightingFormula)
{
    TempDir dir;
    auto texture = std::make_shared<KORGLTexture>();
    texture->load_from_file(png(dir, "grey.png", {128, 128, 128}));
    auto cube = mesh(KORGeometry::cube(), shader(test_shaders::LIT_VERTEX, test_shaders::LIT_FRAGMENT));
    cube->get_material()->set_texture(texture);
    _scene->add(cube);
    // No type is set here: a new light counts as ambient, which is the constant 0.5 in the formula
    // below.
    auto ambient = std::make_shared<KORLight>();
    ambient->set_intensity(0.5f);
    auto sun = std::make_shared<KORLight>();
    sun->set_type(KORLight::TYPE_DIRECTIONAL);
    sun->set_intensity(0.9f);
    _scene->add_light(ambient);
    _scene->add_light(sun);

    struct Case {
        glm::vec3 dir;
    };
    // The face towards the camera has normal (0, 0, 1).
    for (glm::vec3 dir : {glm::vec3(0, 0, 1), glm::vec3(0.6f, 0, 0.8f), glm::vec3(0, 0, -1), glm::vec3(0, 2, 2)}) {
        // The scene shares the light with the test, so a change made after add_light shows in the
        // next frame.
        sun->set_dir(dir);
        render();
        double light = std::max(0.0, static_cast<double>(dir.z));   // dot(normal, dir), dir not normalised
        // Grey 128 under (0.6, 0, 0.8) gives 128 / 255 * (0.5 + 0.9 * 0.8) = 0.612, stored as 156.
        // With (0, 2, 2) the sum passes 1 and is cut to 255; a light from behind leaves the
        // ambient half, 64.
        int expected = static_cast<int>(std::lround(std::min(128.0 / 255.0 * (0.5 + 0.9 * light), 1.0) * 255.0));
        // The sum is just a label for failures; 1, 1.4, -1 and 4 tell the four directions apart.
        SCOPED_TRACE(dir.x + dir.y + dir.z);
        expect_rgb(pixel(SIZE / 2, SIZE / 2), {expected, expected, expected});
        expect_rgb(pixel(1, 1), {0, 0, 0});   // the background around it
    }
}

TEST_F(RenderGL, TheLastLightOfATypeWinsAndPointLightsWriteNothing)
{
    auto s = shader(test_shaders::LIT_VERTEX, test_shaders::LIT_FRAGMENT);
    _scene->add(mesh(KORGeometry::cube(), s));
    auto light = [&](KORLight::lightType type, float intensity, glm::vec4 color) {
        auto l = std::make_shared<KORLight>();
        l->set_type(type);
        l->set_intensity(intensity);
        l->set_color(color);
        _scene->add_light(l);
    };
    light(KORLight::TYPE_AMBIENT, 0.2f, {0, 1, 0, 1});
    light(KORLight::TYPE_AMBIENT, 0.7f, {0, 0, 1, 1});
    light(KORLight::TYPE_DIRECTIONAL, 0.9f, {1, 0, 0, 0.25f});
    // Added last and much brighter than the rest, so its values would be seen below if a point
    // light wrote to either uniform block.
    light(KORLight::TYPE_POINT, 5.0f, {1, 1, 1, 1});
    render();
    // Uniform values stay in the program after the draw and can be read back from it. The array
    // has room for three floats, so this may be used for scalars and vec3 uniforms, not for larger
    // ones. The -1 tells a value that was not read from a real 0.
    auto read = [&](const char* name, int count) {
        GLfloat v[3] = {-1, -1, -1};
        glGetUniformfv(s->get_program(), s->uniform_location(name), v);
        return std::vector<float>(v, v + count);
    };
    EXPECT_EQ(read("u_ambient.intensity", 1), std::vector<float> {0.7f});
    EXPECT_EQ(read("u_ambient.color", 3), (std::vector<float> {0, 0, 1}));
    EXPECT_EQ(read("u_light.intensity", 1), std::vector<float> {0.9f});
    EXPECT_EQ(read("u_light.color", 3), (std::vector<float> {1, 0, 0}));
    // No direction was set on the light, so this is the one a new light starts with.
    EXPECT_EQ(read("u_light.dir", 3), (std::vector<float> {0, 0, 1}));
}

TEST_F(RenderGL, AnObjectAppearsWhereTheCameraMatricesPutIt)
{
    auto cube = mesh(KORGeometry::cube(), shader(test_shaders::FLAT_VERTEX, test_shaders::FLAT_FRAGMENT), {1, 1, 0, 1});
    cube->get_transform().set_translation({0.9f, 0.6f, 0});
    cube->get_transform().set_scaling({0.3f, 0.3f, 0.3f});
    _scene->add(cube);
    render();
    // The point is the middle of the cube's near face: half an edge scaled by 0.3 puts it at z
    // 0.15. Dividing by w gives -1 to 1, which the next lines map to 0 to SIZE; y comes to about
    // 0.365 and so to row 43.
    glm::vec4 clip = _camera->get_projection_matrix() * _camera->get_looking_at_matrix() * glm::vec4(0.9f, 0.6f, 0.15f, 1);
    int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * SIZE);
    int y = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * SIZE);
    // The point must be off centre in both directions, or the mirrored pixel checked below would
    // be the same one and a flipped axis would go unnoticed.
    ASSERT_GT(x, SIZE / 2);
    ASSERT_GT(y, SIZE / 2);
    expect_rgb(pixel(x, y), {255, 255, 0});
    expect_rgb(pixel(SIZE - x, SIZE - y), {0, 0, 0});
    expect_rgb(pixel(SIZE / 2, SIZE / 2), {0, 0, 0});
}

TEST_F(RenderGL, TheSkyboxShowsTheFaceOfEachDirectionWhereverTheCameraIs)
{
    TempDir dir;
    // In the order in which OpenGL numbers cube map faces: +x, -x, +y, -y, +z, -z. The six colours
    // all differ, so a swapped pair of faces shows.
    const Rgb faces[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    std::vector<std::string> paths;
    for (int k = 0; k < 6; ++k)
        paths.push_back(png(dir, "face" + std::to_string(k) + ".png", faces[k]));
    auto texture = std::make_shared<KORGLTexture>();
    texture->load_cube_map(paths);
    auto sky = mesh(KORGeometry::cube_inverted(), shader(test_shaders::CUBEMAP_VERTEX, test_shaders::CUBEMAP_FRAGMENT));
    sky->get_material()->set_texture(texture);
    sky->get_material()->set_lit(false);
    // The sky is drawn with the rotation part of the view matrix alone. With the translation
    // included, the camera position set below would lie far outside the cube.
    sky->set_translated_by_ocular(false);
    sky->set_sort_index(-1000);
    _scene->add(sky);
    _camera->set_pos({40, -7, 12});   // the skybox ignores where the camera is

    struct Direction {
        glm::vec3 angles;
        int face;
    };
    // Yaw 0 looks along +x and yaw 90 along +z. Up and down use a pitch of 89, the camera's limit,
    // which still has the middle pixel well inside the +y or -y face.
    const Direction directions[] = {{{0, 0, 0}, 0},    {{180, 0, 0}, 1}, {{-90, 89, 0}, 2},
                                    {{-90, -89, 0}, 3}, {{90, 0, 0}, 4},  {{-90, 0, 0}, 5}};
    for (const Direction& d : directions) {
        _camera->set_axis_rotation(d.angles);
        render();
        SCOPED_TRACE(d.face);
        expect_rgb(pixel(SIZE / 2, SIZE / 2), faces[d.face], 3);
    }
}

TEST_F(RenderGL, WireframeModeDrawsEdgesOnly)
{
    auto cube = mesh(KORGeometry::cube(), shader(test_shaders::FLAT_VERTEX, test_shaders::FLAT_FRAGMENT), {1, 1, 1, 1});
    _scene->add(cube);
    render();
    expect_rgb(pixel(SIZE / 2, SIZE / 2), {255, 255, 255});
    EXPECT_EQ(_renderer.cycle_draw_mode(), 1);
    EXPECT_FALSE(_renderer.get_blending());
    render();
    // The two triangles of a face share a diagonal through the middle, so the middle pixel may lie
    // on a line. An offset of 3 and -5 is off both diagonals and still well within the 11 pixels
    // to the edge.
    expect_rgb(pixel(SIZE / 2 + 3, SIZE / 2 - 5), {0, 0, 0});   // inside a face: no fill
    int lit = 0;
    for (int x = 0; x < SIZE; ++x)
        lit += pixel(x, SIZE / 2).r > 128 ? 1 : 0;
    EXPECT_GE(lit, 2);   // the outline crosses the row
    // The call returns the mode it has switched to, and after 2 it starts again at 0, the filled
    // mode.
    EXPECT_EQ(_renderer.cycle_draw_mode(), 2);
    EXPECT_EQ(_renderer.cycle_draw_mode(), 0);
    render();
    expect_rgb(pixel(SIZE / 2, SIZE / 2), {255, 255, 255});
}

TEST_F(RenderGL, MaterialColourReachesTheVertexColoursOnce)
{
    auto cube = mesh(KORGeometry::cube(), shader(test_shaders::FLAT_VERTEX, test_shaders::FLAT_FRAGMENT), {0, 0.3f, 1, 1});
    // Four vertices for each of the six faces, as corners are not shared between faces.
    EXPECT_EQ(cube->get_geometry_data()->colors.size(), 24u);
    EXPECT_EQ(cube->get_geometry_data()->colors[23], glm::vec4(0, 0.3f, 1, 1));
    EXPECT_FALSE(cube->get_material()->needs_update());
    _scene->add(cube);
    render();
    // 0.3 * 255 is 76.5, stored as 77. Had the colour been applied in the vertex stream and once
    // more in the shader, green would be about 0.09 * 255 = 23.
    expect_rgb(pixel(SIZE / 2, SIZE / 2), {0, 77, 255});

    cube->get_material()->set_color({1, 0, 0, 1});
    // Setting the colour only raises the flag. The next draw rewrites the vertex colours and
    // lowers it again.
    EXPECT_TRUE(cube->get_material()->needs_update());
    render();
    expect_rgb(pixel(SIZE / 2, SIZE / 2), {255, 0, 0});
    EXPECT_FALSE(cube->get_material()->needs_update());
    EXPECT_EQ(cube->get_geometry_data()->colors[0], glm::vec4(1, 0, 0, 1));
}

TEST_F(RenderGL, AMeshWithoutGeometryCannotTakeAColourChange)
{
    auto source = mesh(KORGeometry::cube(), shader(test_shaders::FLAT_VERTEX, test_shaders::FLAT_FRAGMENT));
    auto model = std::make_shared<KORRenderMesh>();   // as the glTF model: a ready GL mesh, no data
    // A clone, so that raising the update flag below does not touch the source's material.
    model->set_material(source->get_material()->clone());
    model->set_gl_mesh(source->get_gl_mesh());
    // This object does not go through init, so its default uniforms have to be added by hand.
    model->add_default_uniforms();
    model->get_material()->set_needs_update(true);
    _scene->add(model);
    // While this object lives, a failed assertion throws KORAssertionError instead of ending the
    // program, which lets the test look at the message.
    KORAssertScope throw_instead_of_abort;
    try {
        render();
        ADD_FAILURE() << "the draw went ahead";
    } catch (const KORAssertionError& e) {
        EXPECT_NE(std::string(e.what()).find("_geometry_data != nullptr"), std::string::npos) << e.what();
    }
}

// Records the renderer's calls instead of drawing.
struct Recorder : KORRenderObj {
    // The z translation serves as the sort key as long as no sort index is set.
    Recorder(std::vector<std::string>& log, std::string name, float z) : log(log), name(std::move(name))
    {
        get_transform().set_translation({0, 0, z});
    }
    void logic(const std::shared_ptr<KORRenderContext>&) override { log.push_back("logic " + name); }
    void draw(const std::shared_ptr<KORRenderContext>&) override { log.push_back("draw " + name); }
    // A reference to the test's own vector, which must exist whenever logic or draw runs. The
    // scene may outlive it, provided that nothing is rendered afterwards.
    std::vector<std::string>& log;
    std::string name;
};

TEST_F(RenderGL, TheSceneSortsStablyAfterEachFramesCopy)
{
    std::vector<std::string> log;
    auto a = std::make_shared<Recorder>(log, "a", 5);
    auto b = std::make_shared<Recorder>(log, "b", -1);
    auto c = std::make_shared<Recorder>(log, "c", 5);
    _scene->add(a);
    _scene->add(b);
    _scene->add(c);
    render();   // the list was copied before the sort: added order this frame
    EXPECT_EQ(log, (std::vector<std::string> {"logic a", "draw a", "logic b", "draw b", "logic c", "draw c"}));
    log.clear();
    b->set_visible(false);
    render();   // sorted by z, equal keys in added order; invisible objects still run their logic
    EXPECT_EQ(log, (std::vector<std::string> {"logic b", "logic a", "draw a", "logic c", "draw c"}));
    // The sorted order is b, a, c, and each object is told its place in it.
    EXPECT_EQ(a->get_scene_index(), 1u);

    EXPECT_EQ(_scene->remove(a), 1);
    auto left = _scene->get_render_objs();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], b);
    EXPECT_EQ(left[1], c);
    // Removing a closes the gap, so c moves from index 2 to 1.
    EXPECT_EQ(c->get_scene_index(), 1u);
    EXPECT_EQ(_scene->remove(a), 0);   // not in the scene any more: nothing else goes
    EXPECT_EQ(_scene->get_render_objs().size(), 2u);

    // An index set by hand takes precedence over the z of the translation: a is still at z 5 but
    // reports -50, while c reports its z.
    a->set_sort_index(-50);
    EXPECT_EQ(a->get_sort_index(), -50.0f);
    EXPECT_EQ(c->get_sort_index(), 5.0f);
}

TEST_F(RenderGL, ChildrenDrawWithTheirParentWhateverTheirOwnFlag)
{
    std::vector<std::string> log;
    auto parent = mesh(KORGeometry::cube(), shader(test_shaders::FLAT_VERTEX, test_shaders::FLAT_FRAGMENT));
    auto child = std::make_shared<Recorder>(log, "child", 0);
    child->set_visible(false);
    parent->add_child(child);
    _scene->add(parent);
    render();
    EXPECT_EQ(log, std::vector<std::string> {"draw child"});   // drawn, and its logic not run
}

// Children draw as a recursion, one stack frame each: nesting beyond the limit is refused at
// the draw, as the precondition it is, instead of running out of stack.
TEST_F(RenderGL, ChildrenNestDrawnUpToTheDepthLimit)
{
    auto prototype = mesh(KORGeometry::cube(), shader(test_shaders::FLAT_VERTEX, test_shaders::FLAT_FRAGMENT));
    auto copy = [&] {
        auto object = std::make_shared<KORRenderMesh>(*prototype);   // sharing its GL mesh
        object->add_default_uniforms();
        return object;
    };
    auto root = copy();
    std::shared_ptr<KORRenderObj> last = root;
    // The root is level 0, so the loop builds the deepest chain that is still accepted; the child
    // added after the first render is one level too many.
    for (int level = 1; level <= KORRenderObj::MAX_CHILD_DEPTH; ++level) {
        auto child = copy();
        last->add_child(child);
        last = child;
    }
    _scene->add(root);
    KORAssertScope misuse_is_an_error;
    EXPECT_NO_THROW(render());
    last->add_child(copy());
    EXPECT_THROW(render(), KORAssertionError);
}

// The buffer descriptions are written when the geometry is generated; a script may change the
// streams afterwards. What is uploaded, and how many indices are drawn, follow the streams.
TEST_F(RenderGL, StreamsAreUploadedAsTheyAreWhenTheMeshIsMade)
{
    // Slot 0 holds the positions, 1 the colours and 7 the indices. The size comes from OpenGL and
    // not from the geometry, so it shows what was really uploaded.
    auto buffer_size = [](const KORGLMesh& mesh, GLenum target, unsigned slot) {
        mesh.bind_buffer(target, slot);
        GLint size = -1;
        glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
        return size;
    };
    auto s = shader(test_shaders::FLAT_VERTEX, test_shaders::FLAT_FRAGMENT);

    // Three of the 24 positions remain, and the indices are cut to match so that they stay within
    // the shortened stream.
    auto shortened = KORGeometry::cube();
    shortened->positions.resize(3);
    shortened->indexes = {0, 1, 2};
    auto grown = KORGeometry::cube();
    grown->indexes.insert(grown->indexes.end(), grown->indexes.begin(), grown->indexes.end());

    struct Case {
        std::shared_ptr<KORGeometryData> data;
        GLint position_bytes, index_bytes;
    };
    for (const Case& c : {Case {shortened, 3 * 12, 3 * 4}, Case {grown, 24 * 12, 72 * 4}}) {
        auto object = mesh(c.data, s);
        const KORGLMesh& gl_mesh = *object->get_gl_mesh();
        // The index buffer binding belongs to the vertex array, so the array is bound before the
        // buffers are queried and released before other objects are handled.
        gl_mesh.bind_vao();
        EXPECT_EQ(buffer_size(gl_mesh, GL_ARRAY_BUFFER, 0), c.position_bytes);
        // A position takes 12 bytes and a colour 16, so three vertices make 36 bytes of positions
        // and 48 of colours.
        EXPECT_EQ(buffer_size(gl_mesh, GL_ARRAY_BUFFER, 1), c.position_bytes / 12 * 16);   // colours made at init
        EXPECT_EQ(buffer_size(gl_mesh, GL_ELEMENT_ARRAY_BUFFER, 7), c.index_bytes);
        EXPECT_EQ(gl_mesh.get_draw_count(), c.index_bytes / 4);
        glBindVertexArray(0);
        _scene->add(object);
    }
    render();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A failed precondition inside the object pass becomes a script error the script may catch;
// the next frame must then look exactly as it would have without the failed one.
TEST_F(RenderGL, TheFrameAfterAFailedOneIsTheFrameItWouldHaveBeen)
{
    auto s = shader(test_shaders::FLAT_VERTEX, test_shaders::FLAT_FRAGMENT);
    auto cube = mesh(KORGeometry::cube(), s, glm::vec4(0.2f, 0.8f, 0.4f, 0.5f));
    // The turn brings several faces into view and the colour has alpha 0.5, so a depth or blend
    // state left over from a failed frame has something to alter.
    cube->get_transform().set_rotation_deg({30, 40, 0});
    _scene->add(cube);
    auto frame = [&] {
        render();
        return read_rgba(SIZE, SIZE);
    };
    // The reference has to be taken before the failing parent joins the scene.
    const std::vector<unsigned char> expected = frame();

    // A wireframe parent drawn without depth test and with the camera's rotation only, whose
    // child has no material: it fails halfway, with all of that switched on.
    auto parent = mesh(KORGeometry::cube(), s);
    parent->get_material()->set_wireframe(true);
    parent->set_depth_tested(false);
    parent->set_translated_by_ocular(false);
    parent->add_child(std::make_shared<KORRenderMesh>());
    _scene->add(parent);
    // Each draw mode sets up its own state before the failure, so the recovery is tried from all
    // three.
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        _renderer.set_draw_mode(mode);
        KORAssertScope misuse_is_an_error;
        EXPECT_THROW(render(), KORAssertionError);
    }
    _renderer.set_draw_mode(0);
    _scene->remove(parent);

    // One entry per stack is the resting state; more would mean that a push made before the
    // failure was not undone.
    EXPECT_EQ(_context->model_stack.size(), 1u);
    EXPECT_EQ(_context->view_stack.size(), 1u);
    EXPECT_EQ(_context->projection_stack.size(), 1u);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // Room for two values, because OpenGL may report the front and back modes separately.
    GLint polygon_mode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, polygon_mode);
    EXPECT_EQ(polygon_mode[0], GL_FILL);
    // Compared inside EXPECT_TRUE so that a failure does not print both buffers, 64 * 64 * 4 =
    // 16384 bytes each.
    EXPECT_TRUE(frame() == expected);
}

TEST_F(RenderGL, DefaultUniformsFollowTheNormalMatrixSwitch)
{
    auto s = shader(test_shaders::LIT_VERTEX, test_shaders::LIT_FRAGMENT);
    auto with = mesh(KORGeometry::cube(), s);
    auto material = std::make_shared<KORGLMaterial>();
    material->set_shader(s);
    auto without = std::make_shared<KORRenderMesh>();
    without->set_material(material);
    without->set_geometry_data(KORGeometry::cube());
    // Set before init, which adds the default uniforms according to this switch.
    without->set_has_normal_matrix(false);
    ASSERT_TRUE(without->init());
    for (auto* object : {with.get(), without.get()}) {
        testing::internal::CaptureStdout();
        object->get_uniform_map().print_maps();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("key = u_model_view_projection_matrix\n"), std::string::npos) << out;
        // The name must be printed for the first object and be absent for the second, hence a
        // comparison of two booleans.
        EXPECT_EQ(out.find("key = u_normal_matrix\n") != std::string::npos, object == with.get()) << out;
    }
}

TEST_F(RenderGL, AnEmptySceneOnlyClears)
{
    _context->bg_color = glm::vec4(0.2f, 0.4f, 0.6f, 1.0f);
    render();
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153. With no objects the camera is not put into the
    // context either, as the checks below show.
    expect_rgb(pixel(10, 10), {51, 102, 153});
    EXPECT_EQ(_context->ocular_view, nullptr);
    EXPECT_EQ(_context->view_stack.size(), 1u);
    EXPECT_EQ(_context->projection_stack.size(), 1u);
}

TEST_F(RenderGL, UniformMapEntriesAreWrittenEveryDraw)
{
    auto s = shader(test_shaders::FLAT_VERTEX, test_shaders::FLAT_FRAGMENT);
    auto cube = mesh(KORGeometry::cube(), s);
    int calls = 0;
    float glow = 0.25f;
    // The map keeps the address and reads it at each draw, so glow must outlive the renders and a
    // change to it needs no further call.
    cube->get_uniform_map().add_float("u_glow", &glow);
    cube->get_uniform_map().add_float("u_glow", 9.0f);   // ignored: the name is taken
    cube->get_uniform_map().add_mat3("u_counted", std::function<glm::mat3()>([&] {
                                         ++calls;
                                         return glm::mat3(1.0f);
                                     }));
    _scene->add(cube);
    auto read = [&](const char* name) {
        GLfloat v = -1;
        glGetUniformfv(s->get_program(), s->uniform_location(name), &v);
        return v;
    };
    render();
    EXPECT_EQ(read("u_glow"), 0.25f);
    glow = 0.5f;
    render();
    EXPECT_EQ(read("u_glow"), 0.5f);
    EXPECT_EQ(calls, 2);   // once per draw

    _context->elapsed_time = 3.5f;
    render();
    // OpenGL sets uniforms to 0 when a program is linked, so 0 here means that nothing was
    // written.
    EXPECT_EQ(read("u_elapsed_time"), 0.0f);   // modules 0: not written
    cube->set_modules(1);
    render();
    EXPECT_EQ(read("u_elapsed_time"), 3.5f);
}

TEST_F(RenderGL, StereoWithoutARenderPathDrawsNothingAndSaysSoOnce)
{
    KORGLRenderer stereo;
    // Chosen before init, on a renderer of its own, so that the fixture's renderer is left as it
    // was.
    stereo.set_stereo_rendering(true);
    stereo.set_stereo_rendering(false);   // does not unset it
    ASSERT_EQ(stereo.init(), 0);
    // Capture starts after init, so the expected text is the output of the two render calls alone:
    // one line, not two.
    testing::internal::CaptureStderr();
    stereo.render(_scene, stereo.get_context(), _camera);
    stereo.render(_scene, stereo.get_context(), _camera);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "renderer: stereo rendering is not available; nothing is drawn\n");
}

} // namespace

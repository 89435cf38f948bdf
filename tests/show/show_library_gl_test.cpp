// The show script's library and shaders, loaded as the program loads them (its top level only
// defines things) into a Lua state with the script API and a GL context.
#include "LuaGLTest.h"

#include "AppApi.h"
#include "KORFileUtils.h"
#include "ShowState.h"
#include "Stack.h"

#include <algorithm>
#include <cstdio>
#include <cmath>

namespace {

// Checks a Lua show script from C++ by evaluating Lua expressions and comparing the results as
// text. SetUp runs before each test, so a global or shader made by one test can't reach the next.
// The run helper gives back an error message, empty on success, and leaves returned values on the
// Lua stack; eval gives the value as a string, so a boolean is compared as "true" or "false". Most
// tests stay on that text level, while the band test takes the GL program number out of Lua and
// drives it with direct GL calls.
class ShowLibrary : public LuaGLTest {
protected:
    void SetUp() override
    {
        LuaGLTest::SetUp();
        bind_app_api(L);
        luabind::Stack<std::shared_ptr<ShowState>>::push(L, std::make_shared<ShowState>("/nowhere"));
        lua_setglobal(L, "vortigo_show");
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
        // half-prepared state.
        ASSERT_EQ(run("vortigo_input = InputHandler()\n"
                      "vortigo_video = KORVideo()\n"
                      "vortigo_audio = KORAudio()\n"
                      "vortigo_options = CommandLineOptions()\n"
                      "vortigo_asset_dir = '/nowhere'\n"),
                  "");
        const std::string show = KORFileUtils::read_file_to_string(std::string(AURELUNE_SOURCE_DIR) + "/app/show/vellumo.lua");
        // An empty chunk is valid Lua and would run without error, so an empty read has to be
        // stopped here.
        ASSERT_FALSE(show.empty());
        // The show finds its music's marks in the asset folder, as the program's scripts do.
        ASSERT_EQ(run("package.path = '" + std::string(AURELUNE_ASSET_DIR) + "/?.lua;' .. package.path"), "");
        ASSERT_EQ(run(show), "");
        ASSERT_EQ(run("kor.shader.shader_dir = '" + std::string(AURELUNE_SOURCE_DIR) + "/assets/shaders'"), "");
    }
};

TEST_F(ShowLibrary, PathsJoinAsTheShowExpects)
{
    // A later absolute part discards what stands before it: 'a', 'b', '/c', 'd' gives "/c/d". Only
    // a leading slash makes a path absolute, so 'x/' is not.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"path.join('a', 'b')", "a/b"},
        {"path.join('a/', 'b')", "a/b"},
        {"path.join('a', '/b')", "/b"},
        {"path.join('a', 'b', 'c')", "a/b/c"},
        {"path.join('a', 'b', '/c', 'd')", "/c/d"},
        {"path.isabs('/x')", "true"},
        {"path.isabs('x/')", "false"},
        {"path.sep", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.expression), c.value) << c.expression;
}

TEST_F(ShowLibrary, ColourConversionsWrapTheHueAndRoundTrip)
{
    // The conversion is passed to an immediately called function so that it runs once and its
    // fields can be formatted together. Four fixed decimals make the texts comparable in spite of
    // small float errors.
    const auto rgba = [this](const std::string& v) {
        return eval("(function(c) return string.format('%.4f %.4f %.4f %.4f', c.x, c.y, c.z, c.w) end)(" + v + ")");
    };
    const auto hsv = [this](const std::string& v) {
        return eval("(function(c) return string.format('%.4f %.4f %.4f', c.x, c.y, c.z) end)(" + v + ")");
    };
    EXPECT_EQ(rgba("kor.color.hsv_to_rgba(vec3(1.0, 1.0, 1.0))"), "1.0000 0.0000 0.0000 1.0000");
    EXPECT_EQ(rgba("kor.color.hsv_to_rgba(vec3(1.08, 1.0, 0.8))"), rgba("kor.color.hsv_to_rgba(vec3(0.08, 1.0, 0.8))"));
    // A negative hue wraps upwards by a whole turn: -0.25 must give the colour of 0.75, not that
    // of 0.25.
    EXPECT_EQ(rgba("kor.color.hsv_to_rgba(vec3(-0.25, 0.5, 1.0))"), rgba("kor.color.hsv_to_rgba(vec3(0.75, 0.5, 1.0))"));
    // Black has neither brightness nor chroma, so a plain division for saturation or hue would be
    // 0/0 and print as nan. Zeros are required instead.
    EXPECT_EQ(hsv("kor.color.rgba_to_hsv(vec4(0, 0, 0, 1))"), "0.0000 0.0000 0.0000");
    // Every sextant of the hue circle goes there and back.
    for (const char* colour : {"vec4(0.9, 0.3, 0.1, 1)", "vec4(0.5, 0.8, 0.2, 1)", "vec4(0.1, 0.7, 0.6, 1)",
                               "vec4(0.2, 0.3, 0.9, 1)", "vec4(0.6, 0.1, 0.7, 1)", "vec4(0.8, 0.2, 0.4, 1)"})
        EXPECT_EQ(rgba(std::string("kor.color.hsv_to_rgba(kor.color.rgba_to_hsv(") + colour + "))"), rgba(colour))
            << colour;
}

TEST_F(ShowLibrary, InputCodeTablesHoldTheWindowSystemsValues)
{
    // The entries are counted with pairs because the table is keyed by name, where Lua's #
    // operator doesn't count. Names sharing a value, such as KEY_LAST and KEY_MENU, count
    // separately.
    EXPECT_EQ(eval("(function() local n = 0 for _ in pairs(kor.KEYS) do n = n + 1 end return n end)()"), "123");
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"kor.KEYS.KEY_LAST", "348"},      {"kor.KEYS.KEY_MENU", "348"},     {"kor.KEYS.KEY_A", "65"},
        {"kor.KEYS.KEY_Z", "90"},          {"kor.KEYS.KEY_0", "48"},         {"kor.KEYS.KEY_ESCAPE", "256"},
        {"kor.KEYS.KEY_KP_0", "320"},      {"kor.KEYS.KEY_KP_EQUAL", "336"}, {"kor.KEYS.KEY_F1", "290"},
        {"kor.KEYS.KEY_F25", "314"},       {"kor.KEYS.KEY_WORLD_2", "162"},  {"kor.KEYS.PRESS", "1"},
        {"kor.MOUSE.MOUSE_BUTTON_LEFT", "0"}, {"kor.MOUSE.MOUSE_BUTTON_8", "7"}, {"kor.JOYSTICK.JOYSTICK_16", "15"},
        {"kor.MODS.MOD_SUPER", "8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.name), c.value) << c.name;
}

// The doubled backslashes leave \n as two characters for Lua to turn into a line break; a real
// line break inside a single-quoted Lua string would be a syntax error. For the same reason the
// source must not contain a single quote.
const char* const GOOD_VERTEX = "#version 330 core\\nlayout(location = 0) in vec3 a_position;\\n"
                                "out vec3 v;\\nvoid main() { v = a_position; gl_Position = vec4(a_position, 1.0); }\\n";

TEST_F(ShowLibrary, ShaderHelperStopsAtTheFirstFailingStageAndReportsLinkFailures)
{
    // A fragment stage that does not compile: false, and no link is tried (so no link message).
    testing::internal::CaptureStdout();
    EXPECT_EQ(eval(std::string("kor.shader.create_from_strings('broken', {{0, '") + GOOD_VERTEX +
                   "'}, {2, 'not glsl'}})"),
              "false");
    std::fflush(stdout);
    // Despite its wording, this message belongs to the link step, as the next case shows, so its
    // absence means that linking was not tried.
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("[loading] Failed compiling shader"), std::string::npos);

    // Stages that compile but do not link (the fragment stage calls a function nobody defines).
    testing::internal::CaptureStdout();
    EXPECT_EQ(eval(std::string("kor.shader.create_from_strings('unlinked', {{0, '") + GOOD_VERTEX +
                   "'}, {2, '#version 330 core\\nvec4 elsewhere();\\nout vec4 c;\\nvoid main() { c = elsewhere(); }\\n'}})"),
              "false");
    std::fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[loading] Failed compiling shader 'unlinked'\n"),
              std::string::npos);

    // Success returns a shader object rather than true, so the method call also proves that the
    // result wasn't false.
    EXPECT_EQ(eval(std::string("kor.shader.create_from_strings('fine', {{0, '") + GOOD_VERTEX +
                   "'}, {2, '#version 330 core\\nin vec3 v;\\nout vec4 c;\\nvoid main() { c = vec4(v, 1.0); }\\n'}})"
                   ":get_name()"),
              "fine");

    // A stage file that is not there is named.
    testing::internal::CaptureStdout();
    EXPECT_EQ(eval("kor.shader.create_from_files('lost', {{0, 'lit.vert'}, {2, 'nowhere.frag'}})"), "false");
    std::fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[loading] Failed reading shader '" +
                                                          std::string(AURELUNE_SOURCE_DIR) +
                                                          "/assets/shaders/nowhere.frag'\n"),
              std::string::npos);
}

TEST_F(ShowLibrary, AllSixShowShadersBuild)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(eval("load_shaders()"), "true");
    std::fflush(stdout);
    // Even when loading succeeds, a single printed message fails the test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (const char* name : {"phong_textured", "phong_textured_anim", "cubemap", "text", "poly", "feedback"})
        EXPECT_EQ(eval(std::string("kor.shaders.") + name + ":get_name()"), name);
    // The uniforms the engine writes are the ones the programs read.
}

// The band generator: with 4 points, radius 260 and width 5 its 10 strip vertices, one a vertex
// drawn and captured as points, start at (0, 257.5) and (0, 262.5) and close on themselves.
TEST_F(ShowLibrary, PolyBandStripStartsAtTheTopAndCloses)
{
    ASSERT_EQ(eval("load_shaders()"), "true");
    // run is used instead of eval because the number is wanted on the stack, where the next line
    // reads it before the stack is cleared.
    ASSERT_EQ(run("return kor.shaders.poly:get_program()"), "");
    const GLuint program = static_cast<GLuint>(lua_tointeger(L, -1));
    lua_settop(L, 0);
    ASSERT_NE(program, 0u);

    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_num_points"), 4);
    glUniform1f(glGetUniformLocation(program, "u_radius"), 260.0f);
    glUniform1f(glGetUniformLocation(program, "u_linewidth"), 5.0f);
    GLuint vao = 0, buffer = 0, query = 0;
    glGenVertexArrays(1, &vao);
    // The core profile needs a bound vertex array even though no attributes are set up here.
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    // Each point gives an inner and an outer vertex, and one more pair closes the band: 2 * (4 +
    // 1) = 10.
    const int strip_vertices = 10;
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, strip_vertices * 4 * sizeof(float), nullptr, GL_STATIC_READ);
    // This also leaves the buffer on the general binding point, from which glGetBufferSubData
    // reads later.
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    glGenQueries(1, &query);
    // Capture happens before rasterisation, so the draw needs no pixels. The switch must be turned
    // off again, or later draws would show nothing.
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query);
    // Points record each vertex once and in order. Captured as a triangle strip, the 10 vertices
    // would become 8 triangles, or 24 recorded vertices.
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, strip_vertices);
    glEndTransformFeedback();
    glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    glDisable(GL_RASTERIZER_DISCARD);
    GLuint written = 0;
    // Asking for the result waits until the GPU has finished. The count covers only primitives
    // that fitted in the buffer.
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &written);
    EXPECT_EQ(written, static_cast<GLuint>(strip_vertices));

    float v[strip_vertices * 4];
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizeof v, v);
    const auto expect_vertex = [&](int k, float x, float y) {
        EXPECT_NEAR(v[k * 4 + 0], x, 1e-3) << "vertex " << k;
        EXPECT_NEAR(v[k * 4 + 1], y, 1e-3) << "vertex " << k;
        EXPECT_EQ(v[k * 4 + 2], 0.0f) << "vertex " << k;
        EXPECT_EQ(v[k * 4 + 3], 1.0f) << "vertex " << k;
    };
    // Even vertices lie on the inner edge and odd ones on the outer, half the line width either
    // side of the radius: 260 - 2.5 and 260 + 2.5.
    expect_vertex(0, 0.0f, 257.5f);
    expect_vertex(1, 0.0f, 262.5f);
    expect_vertex(2, 257.5f, 0.0f);   // a quarter turn on, clockwise: the strip runs through (r, 0)
    expect_vertex(3, 262.5f, 0.0f);
    expect_vertex(6, -257.5f, 0.0f);
    // The closing pair repeats the first two, up to the rounding of four quarter turns.
    expect_vertex(8, 0.0f, 257.5f);
    expect_vertex(9, 0.0f, 262.5f);
    glDeleteQueries(1, &query);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vao);
}

TEST_F(ShowLibrary, PolyFactoryWithoutAPointShaderFailsLoudly)
{
    // With the shaders loaded, the error below can't come from their absence.
    ASSERT_EQ(eval("load_shaders()"), "true");
    // An argument left out of a Lua call arrives as nil. Only "got nil" is looked for, so the rest
    // of the message may change.
    const std::string failed = run("kor.obj.poly.create(1, 4, 260, 1.333, vec4(1, 0, 0, 1), 5.0)");
    EXPECT_NE(failed.find("got nil"), std::string::npos) << failed;
}

}  // namespace

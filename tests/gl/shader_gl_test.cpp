/*
 * Exercises a shader program's life against a real GL context: create the program, add stages,
 * link with compile, then discover and set uniforms. The tests follow what becomes of the attached
 * stages on success and on failure, what is printed to stderr, and when GL's own objects are
 * deleted. One test goes through Lua to show that garbage collection frees a program as well. The
 * last drives the same steps through the resource manager, which loads stages from files and
 * registers the result by name.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "GLTestContext.h"
#include "KORAssert.h"
#include "KORGLShader.h"
#include "KORResourceManager.h"
#include "LuaGLTest.h"
#include "TempDir.h"
#include "TestShaders.h"

namespace {

class ShaderGL : public GLTestContext {
protected:
    // Returns a program with both stages compiled and attached but not yet linked, so that each
    // test can link it, break it or drop it. create_program has to come first, since adding a
    // stage without a program fails an assertion.
    std::shared_ptr<KORGLShader> program(const std::string& vertex, const std::string& fragment, const char* name = "test")
    {
        auto shader = std::make_shared<KORGLShader>();
        shader->set_name(name);
        EXPECT_GT(shader->create_program(), 0);
        EXPECT_TRUE(shader->add_from_string(shaderType::VERTEX, vertex));
        EXPECT_TRUE(shader->add_from_string(shaderType::FRAGMENT, fragment));
        return shader;
    }
};

TEST_F(ShaderGL, ABrokenStageIsReportedAndLeftOut)
{
    auto shader = program(test_shaders::FLAT_VERTEX, test_shaders::FLAT_FRAGMENT);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader->add_from_string(shaderType::GEOMETRY, "#version 330 core\nthis is not glsl;\n"));
    std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 tests for a prefix: the driver's own log follows and its wording
    // varies.
    EXPECT_EQ(err.rfind("Shader program compile failure:\n", 0), 0u) << err;
    EXPECT_GT(err.size(), std::string("Shader program compile failure:\n\n").size());   // GL's log is in it
    EXPECT_EQ(shader->get_attached_count(), 2u);
    // A successful link returns the program's GL name and detaches the stages, so the count falls
    // from 2 to 0. The broken geometry stage was never attached and does not hinder the link.
    EXPECT_EQ(shader->compile(), static_cast<int>(shader->get_program()));
    EXPECT_EQ(shader->get_attached_count(), 0u);
}

TEST_F(ShaderGL, AFailedLinkPrintsTheLogAndTheNameAndKeepsTheStages)
{
    // A fragment stage may compile without main; the program then cannot link.
    const char* no_main = "#version 330 core\nout vec4 c;\nvoid paint() { c = vec4(1.0); }\n";
    auto shader = program("#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n", no_main, "broken");
    testing::internal::CaptureStderr();
    EXPECT_EQ(shader->compile(), -1);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string tail = "Failed linking shader 'broken'!\n";
    ASSERT_GT(err.size(), tail.size());
    // Only the end is compared, because the link log printed before it is the driver's.
    EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
    EXPECT_EQ(shader->get_attached_count(), 2u);
}

// Programs hold hundreds of kilobytes each: a shader that goes, or a program that a second
// create_program replaces, takes its program and its unlinked stages with it.
TEST_F(ShaderGL, AProgramAndItsUnlinkedStagesGoWithTheirShader)
{
    // Asks GL itself which stages are attached; the names stay usable for checks after the program
    // has gone.
    auto stages_of = [](GLuint program) {
        GLuint names[4] = {};
        GLsizei count = 0;
        glGetAttachedShaders(program, 4, &count, names);
        return std::vector<GLuint>(names, names + count);
    };
    auto shader = program(test_shaders::FLAT_VERTEX, test_shaders::FLAT_FRAGMENT);
    // Read before the second create_program, after which the shader reports the new program's
    // name.
    GLuint first = shader->get_program();
    std::vector<GLuint> stages = stages_of(first);
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_GT(shader->create_program(), 0);   // replaces the first program
    EXPECT_FALSE(glIsProgram(first));
    // GL keeps a deleted shader alive while it is attached to a program, so these checks pass only
    // once the stages are both deleted and released by the old program.
    for (GLuint stage : stages)
        EXPECT_FALSE(glIsShader(stage)) << stage;

    EXPECT_TRUE(shader->add_from_string(shaderType::VERTEX, test_shaders::FLAT_VERTEX));
    stages = stages_of(shader->get_program());
    ASSERT_EQ(stages.size(), 1u);
    GLuint second = shader->get_program();
    // Drops the only reference, so the destructor runs here, with one stage still attached and the
    // program never linked.
    shader.reset();
    EXPECT_FALSE(glIsProgram(second));
    EXPECT_FALSE(glIsShader(stages[0]));
}

// A script that makes shaders in a loop drops them; the collector must take their programs.
using ShaderScriptGL = LuaGLTest;

TEST_F(ShaderScriptGL, AProgramGoesWhenTheScriptsShaderIsCollected)
{
    ASSERT_EQ(run("s = KORGLShader(); program = s:create_program()"), "");
    const GLuint program = static_cast<GLuint>(std::stoul(eval("program")));
    EXPECT_TRUE(glIsProgram(program));
    // The global is the script's only reference; a full collection runs the finaliser before the
    // next line looks.
    ASSERT_EQ(run("s = nil; collectgarbage()"), "");
    EXPECT_FALSE(glIsProgram(program));
}

TEST_F(ShaderGL, UniformsAreDiscoveredAsGLNamesThem)
{
    // The shader reads only dir, intensity and two of the weights. The fields pos and color and
    // the uniform u_unused are declared but unread, so a driver may drop them and the test asserts
    // nothing about them.
    const char* fragment = R"glsl(#version 330 core
struct lightSource { vec3 pos; vec3 dir; vec3 color; float intensity; };
uniform lightSource u_light;
uniform float u_weights[4];
uniform float u_unused;
out vec4 c;
void main() { c = vec4(u_light.dir * u_light.intensity, u_weights[0] + u_weights[3]); }
)glsl";
    auto shader = program("#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n", fragment);
    ASSERT_GT(shader->compile(), 0);
    const unsigned count = shader->add_uniforms();
    const auto& uniforms = shader->get_uniforms();
    EXPECT_EQ(uniforms.size(), count);
    // Struct members one by one under dotted names, an array once under its first element;
    // which unread uniforms the compiler drops is the driver's business.
    for (const char* name : {"u_light.dir", "u_light.intensity", "u_weights[0]"})
        EXPECT_EQ(uniforms.count(name), 1u) << name;
    for (const char* name : {"u_light", "u_weights", "u_weights[3]"})
        EXPECT_EQ(uniforms.count(name), 0u) << name;

    // A name the program lacks is skipped and leaves the map alone.
    shader->use_program();
    EXPECT_EQ(shader->uniform_location("u_not_declared"), -1);
    shader->set_uniform("u_not_declared", glm::vec3(1.0f));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(uniforms.size(), count);
    shader->set_uniform("u_light.intensity", 0.75f);
    GLfloat read = 0;
    // Reads the value back from GL, which shows that it reached the program and not just the map.
    glGetUniformfv(shader->get_program(), shader->get_uniform("u_light.intensity"), &read);
    EXPECT_EQ(read, 0.75f);
}

TEST_F(ShaderGL, MisuseStopsAtThePreconditions)
{
    // While this object lives, a failed assertion throws KORAssertionError, which EXPECT_THROW can
    // catch.
    KORAssertScope throw_instead_of_abort;
    KORGLShader no_program;
    EXPECT_THROW(no_program.add_from_string(shaderType::VERTEX, test_shaders::FLAT_VERTEX), KORAssertionError);
    EXPECT_THROW(no_program.add_from_string(shaderType::VERTEX, ""), KORAssertionError);
    EXPECT_THROW(no_program.compile(), KORAssertionError);
    EXPECT_THROW(no_program.get_uniform("u_nothing"), KORAssertionError);
    no_program.set_name("lonely");
    // Before create_program the id is the largest 32-bit unsigned value, the bit pattern of -1.
    EXPECT_EQ(no_program.get_info_str(), "4294967295:lonely");
}

TEST_F(ShaderGL, FilesAndUnknownStages)
{
    TempDir dir;
    KORGLShader shader;
    ASSERT_GT(shader.create_program(), 0);
    testing::internal::CaptureStderr();
    // A file that cannot be read gives false and prints nothing; the resource manager adds the
    // message with the path.
    EXPECT_FALSE(shader.add_from_file(shaderType::VERTEX, dir.file("missing.glsl")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    // 7 matches no stage, so no shader object is created and the failure is reported ahead of any
    // compiling.
    EXPECT_FALSE(shader.add_from_string(static_cast<shaderType>(7), test_shaders::FLAT_VERTEX));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed creating shader\n");
    EXPECT_TRUE(shader.add_from_file(shaderType::VERTEX, dir.write("v.glsl", test_shaders::FLAT_VERTEX)));
}

TEST_F(ShaderGL, TransformFeedbackDefaultsToSeparateAttributes)
{
    const char* vertex = "#version 330 core\nout vec4 captured;\nvoid main() { captured = vec4(1.0); gl_Position = captured; }\n";
    auto shader = std::make_shared<KORGLShader>();
    shader->create_program();
    ASSERT_TRUE(shader->add_from_string(shaderType::VERTEX, vertex));
    // GL takes the list of captured outputs into account at link time, so it must be set before
    // compile.
    shader->add_transform_feedback_varyings({"gl_Position"});
    ASSERT_GT(shader->compile(), 0);
    GLint mode = 0, count = 0;
    glGetProgramiv(shader->get_program(), GL_TRANSFORM_FEEDBACK_BUFFER_MODE, &mode);
    glGetProgramiv(shader->get_program(), GL_TRANSFORM_FEEDBACK_VARYINGS, &count);
    EXPECT_EQ(mode, GL_SEPARATE_ATTRIBS);
    EXPECT_EQ(count, 1);
}

TEST_F(ShaderGL, ResourceManagerRegistersByNameAndReportsEachStep)
{
    TempDir dir;
    std::string vertex = dir.write("v.glsl", test_shaders::FLAT_VERTEX);
    std::string fragment = dir.write("f.glsl", test_shaders::FLAT_FRAGMENT);
    KORResourceManager resources;
    auto first = resources.load_shader("a", vertex, fragment);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(resources.get_shader("a"), first);
    // An empty geometry path means no geometry stage, just like leaving the argument out. Since
    // first is still held, the two objects cannot share an address and the comparison below is
    // meaningful.
    auto second = resources.load_shader("a", vertex, fragment, "");
    EXPECT_EQ(resources.get_shader("a"), second);   // replaced
    EXPECT_NE(first, second);

    testing::internal::CaptureStderr();
    // The vertex stage loads and the fragment file is missing, so the message names the step that
    // failed. The result is null.
    EXPECT_EQ(resources.load_shader("b", vertex, dir.file("none.glsl")), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed adding fragment shader from path '" + dir.file("none.glsl") + "'\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(resources.load_shader("c", vertex, fragment, dir.file("g.glsl")), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed adding geometry shader from path '" + dir.file("g.glsl") + "'\n");
    KORAssertScope throw_instead_of_abort;
    // A failed load registers nothing, so asking for its name fails an assertion instead of
    // returning null.
    EXPECT_THROW(resources.get_shader("b"), KORAssertionError);
}

} // namespace

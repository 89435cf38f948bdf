// The program's own screens: a frame held back and put on screen again, and text and boxes
// drawn over it in window pixels.
#include <array>
#include <filesystem>
#include <vector>

#include <stb_image_write.h>

#include "GLTestContext.h"
#include "KORGLShader.h"
#include "KORGLTexture.h"
#include "KORHeldFrame.h"
#include "KORLoadedFiles.h"
#include "KORTextPanel.h"
#include "KORTextRenderer.h"
#include "TempDir.h"

namespace {

const int SIZE = 64;
const char* const FONT = "/usr/share/fonts/truetype/eurofurence/eurof55.ttf";

class LiveScreenGL : public GLTestContext {
protected:
    // RGB of the pixel `x` across and `y` down from the top-left, as a window shows it.
    static std::array<int, 3> at(const std::vector<unsigned char>& rgba, int x, int y)
    {
        const size_t i = (static_cast<size_t>(SIZE - 1 - y) * SIZE + static_cast<size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

TEST_F(LiveScreenGL, AHeldFrameComesBackAfterTheWindowWasDrawnOver)
{
    KORHeldFrame held;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_FALSE(held.restore(SIZE, SIZE)) << "nothing was held yet";
    EXPECT_EQ(at(read_rgba(SIZE, SIZE), 5, 5), (std::array<int, 3> {0, 0, 0}));

    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, SIZE / 2, SIZE);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<unsigned char> frame = read_rgba(SIZE, SIZE);

    // A show's scissor is still on: the hold and the restore copy the whole frame anyway.
    held.capture(SIZE, SIZE);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    EXPECT_TRUE(held.restore(SIZE, SIZE));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(read_rgba(SIZE, SIZE), frame);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LiveScreenGL, HoldingAndRestoringKeepTheFramebuffersBound)
{
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SIZE, SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    {
        KORHeldFrame held;
        held.capture(SIZE, SIZE);
        held.restore(SIZE, SIZE);
        GLint read = 0, draw = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        EXPECT_EQ(static_cast<GLuint>(read), framebuffer);
        EXPECT_EQ(static_cast<GLuint>(draw), framebuffer);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

TEST_F(LiveScreenGL, PanelDrawsTextAndBoxesInPixelsAndPutsTheStateBack)
{
    ASSERT_TRUE(std::filesystem::exists(FONT)) << FONT;
    KORTextPanel panel;
    ASSERT_TRUE(panel.init(FONT, 20));
    EXPECT_GT(panel.char_width(), 0.0f);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // What a show's renderer leaves behind.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glViewport(1, 2, 10, 11);

    panel.begin(SIZE, SIZE);
    panel.fill(0, SIZE / 2, SIZE, SIZE / 2, {0.0f, 0.0f, 1.0f, 0.5f});
    panel.text(2, 2, "WM", {1.0f, 1.0f, 1.0f, 1.0f});
    panel.end();

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint> {1, 2, 10, 11}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const std::vector<unsigned char> rgba = read_rgba(SIZE, SIZE);
    // The box: half-transparent blue over black, exactly the lower half.
    EXPECT_NEAR(at(rgba, 10, SIZE / 2)[2], 128, 2);
    EXPECT_NEAR(at(rgba, SIZE - 1, SIZE - 1)[2], 128, 2);
    EXPECT_EQ(at(rgba, SIZE - 1, SIZE / 2 - 1)[2], 0);
    // The text: white ink within its line (20 pixels a character, from 2 across and 2 down),
    // none to the right of its two characters or below its line.
    int inked = 0;
    for (int y = 0; y < SIZE / 2; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            const std::array<int, 3> p = at(rgba, x, y);
            if (p[0] < 128)
                continue;
            ++inked;
            EXPECT_TRUE(x >= 2 && x < 2 + 2 * 20 && y >= 2 && y < 2 + static_cast<int>(panel.line_height()))
                << "ink at " << x << "," << y;
        }
    }
    EXPECT_GT(inked, 20);
}

// What a live show watches: every file the engine read for the script, missing ones included (a
// texture that appears is a change), and nothing while nobody watches.
TEST_F(LiveScreenGL, TheEngineNotesTheFilesItReadsWhileAskedTo)
{
    TempDir dir;
    const unsigned char pixel[4] = {255, 0, 0, 255};
    const std::string png = dir.file("red.png");
    ASSERT_NE(stbi_write_png(png.c_str(), 1, 1, 4, pixel, 4), 0);
    const std::string stage = dir.write("flat.frag", "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    const std::string missing = dir.file("later.png");

    auto load_all = [&] {
        KORGLTexture texture;
        EXPECT_TRUE(texture.load_from_file(png));
        EXPECT_FALSE(KORGLTexture().load_from_file(missing));
        KORGLShader shader;
        shader.create_program();
        EXPECT_TRUE(shader.add_from_file(shaderType::FRAGMENT, stage));
        KORFontAtlas atlas;
        atlas.set_size(glm::vec2(64.0f, 64.0f));
        atlas.set_font_size(12);
        atlas.set_font_path(FONT);
        atlas.set_charset("a");
        atlas.init();
    };
    load_all();
    EXPECT_TRUE(KORLoadedFiles::take().empty()) << "noted while nobody watched";

    KORLoadedFiles::set_enabled(true);
    load_all();
    load_all();   // each once, however often read
    EXPECT_EQ(KORLoadedFiles::take(), (std::vector<std::string> {png, missing, stage, FONT}));
    EXPECT_TRUE(KORLoadedFiles::take().empty()) << "a take leaves nothing behind";
    KORLoadedFiles::set_enabled(false);
}

// A program showing shader failures in its window gets each one whole: which stage of which
// file, or which program did not link, and GL's log.
TEST_F(LiveScreenGL, ShaderFailuresReachTheListenerWithTheirFileAndLog)
{
    TempDir dir;
    std::vector<std::string> failures;
    KORGLShader::set_failure_listener([&](const std::string& text) { failures.push_back(text); });
    const std::string broken = dir.write("broken.frag", "#version 330 core\nout vec4 c;\nvoid main() { c = nope; }\n");
    KORGLShader from_file;
    from_file.create_program();
    EXPECT_FALSE(from_file.add_from_file(shaderType::FRAGMENT, broken));

    KORGLShader unlinked;
    unlinked.set_name("unlinked");
    unlinked.create_program();
    // Stages that compile, one of them without a main: the link fails.
    ASSERT_TRUE(unlinked.add_from_string(shaderType::VERTEX, "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n"));
    ASSERT_TRUE(unlinked.add_from_string(shaderType::FRAGMENT, "#version 330 core\nout vec4 c;\n"
                                                               "void other() { c = vec4(1.0); }\n"));
    EXPECT_EQ(unlinked.compile(), -1);

    KORGLShader::set_failure_listener(nullptr);
    KORGLShader unheard;
    unheard.create_program();
    EXPECT_FALSE(unheard.add_from_string(shaderType::VERTEX, "not glsl"));

    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].rfind("fragment shader '" + broken + "' did not compile:\n", 0), 0u) << failures[0];
    EXPECT_NE(failures[0].find("nope"), std::string::npos) << failures[0];
    EXPECT_EQ(failures[1].rfind("shader program 'unlinked' did not link:\n", 0), 0u) << failures[1];
    EXPECT_GT(failures[1].size(), std::string("shader program 'unlinked' did not link:\n").size()) << "no log";
}

TEST(TextPanel, DrawsWhatItCannotAsQuestionMarks)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\tb", "a    b"},
        {"caf\xC3\xA9 \xE2\x86\x92 x", "caf? ? x"},   // one mark per UTF-8 character
        {"bell\x07", "bell?"},
        {"\xFF\xFE", "??"},                           // stray bytes that start no character
    };
    for (const auto& c : cases)
        EXPECT_EQ(KORTextPanel::printable(c.in), c.out) << c.in;
}

} // namespace

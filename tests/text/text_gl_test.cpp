// A line of text drawn from the font atlas, checked by reading pixels back.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include <stb_image_write.h>

#include "KORAssert.h"
#include "KORGeometry.h"
#include "KORGeometryData.h"
#include "KORGLMaterial.h"
#include "KORGLMesh.h"
#include "KORGLRenderer.h"
#include "KORGLShader.h"
#include "KORGLTexture.h"
#include "KOROcularView.h"
#include "KORRenderContext.h"
#include "KORRenderMesh.h"
#include "KORRenderScene.h"
#include "KORTextRenderer.h"
#include "KORTextureAtlas.h"
#include "KORTextureFont.h"
#include "RendererTest.h"
#include "TestShaders.h"

namespace {

const int WIDTH = 320, HEIGHT = 96;
const char* const FONT = "/usr/share/fonts/truetype/eurofurence/eurof55.ttf";

class TextGL : public RendererTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(open_renderer(WIDTH, HEIGHT));
        _camera->set_pos({1.35f, 0.1f, 1.0f});
        _camera->set_axis_rotation({-90, 0, 0});
        _camera->set_fov(90);

        _atlas = std::make_shared<KORFontAtlas>();
        _atlas->set_size({512, 512});
        _atlas->set_font_size(48);
        _atlas->set_font_path(FONT);
        _atlas->set_charset("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVXYZ0123456789!.,");
        ASSERT_EQ(_atlas->init(), 1);

        auto shader = std::make_shared<KORGLShader>();
        shader->create_program();
        ASSERT_TRUE(shader->add_from_string(shaderType::VERTEX, test_shaders::TEXT_VERTEX));
        ASSERT_TRUE(shader->add_from_string(shaderType::FRAGMENT, test_shaders::TEXT_FRAGMENT));
        ASSERT_GT(shader->compile(), 0);
        shader->add_uniforms();
        auto material = std::make_shared<KORGLMaterial>();
        material->set_shader(shader);
        material->set_color({1, 1, 1, 1});
        _text = std::make_shared<KORTextRenderer>();
        _text->set_material(material);
        _text->set_font_atlas(_atlas);
        _text->set_text("Vellumo 2017");
        ASSERT_TRUE(_text->init());
        _scene = std::make_shared<KORRenderScene>();
        _scene->add(_text);
    }

    std::vector<unsigned char> frame()
    {
        _renderer.render(_scene, _context, _camera);
        return read_rgba(WIDTH, HEIGHT);
    }

    // The screen rectangle (x0, y0, x1, y1) of quad k of the current text.
    glm::vec4 quad_on_screen(int k)
    {
        auto data = KORTextRenderer::bake_text(_atlas, _text->get_text());
        glm::mat4 mvp = _camera->get_projection_matrix() * _camera->get_looking_at_matrix() * _text->get_transform().get_model();
        glm::vec4 box(1e9f, 1e9f, -1e9f, -1e9f);
        for (int v = 0; v < 4; ++v) {
            glm::vec4 clip = mvp * glm::vec4(data->positions[static_cast<size_t>(4 * k + v)], 1.0f);
            float x = (clip.x / clip.w * 0.5f + 0.5f) * WIDTH, y = (clip.y / clip.w * 0.5f + 0.5f) * HEIGHT;
            box = glm::vec4(std::min(box.x, x), std::min(box.y, y), std::max(box.z, x), std::max(box.w, y));
        }
        return box;
    }

    std::shared_ptr<KORFontAtlas> _atlas;
    std::shared_ptr<KORTextRenderer> _text;
    std::shared_ptr<KORRenderScene> _scene;
};

int inked(const std::vector<unsigned char>& rgba, glm::vec4 inside = glm::vec4(-1), bool outside_only = false)
{
    int count = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            if (rgba[static_cast<size_t>((y * WIDTH + x) * 4)] < 64)
                continue;
            const bool in = inside.x <= x + 1 && x <= inside.z + 1 && inside.y <= y + 1 && y <= inside.w + 1;
            if (inside.x < 0 || in != outside_only)
                ++count;
        }
    }
    return count;
}

TEST_F(TextGL, EachCharacterInksOnlyItsOwnQuad)
{
    std::vector<unsigned char> whole = frame();
    std::string path = std::string(::testing::TempDir()) + "text_line.png";
    stbi_flip_vertically_on_write(1);   // GL's rows run bottom up
    stbi_write_png(path.c_str(), WIDTH, HEIGHT, 4, whole.data(), WIDTH * 4);
    stbi_flip_vertically_on_write(0);
    EXPECT_GT(inked(whole), 300) << "saved to " << path;

    const std::string text = _text->get_text();
    for (int k = 0; k < static_cast<int>(text.size()); ++k) {
        _text->set_draw_offset(static_cast<uint32_t>(k));
        _text->set_draw_count(1);
        std::vector<unsigned char> one = frame();
        glm::vec4 quad = quad_on_screen(k);
        SCOPED_TRACE(text.substr(static_cast<size_t>(k), 1));
        EXPECT_EQ(inked(one, quad, true), 0);   // nothing outside its quad
        if (text[static_cast<size_t>(k)] != ' ') {
            EXPECT_GT(inked(one, quad), 5);
        }
    }
}

TEST_F(TextGL, WindowsPastTheEndDrawOnlyWhatIsThere)
{
    const uint32_t characters = static_cast<uint32_t>(_text->get_text().size());
    _text->set_draw_offset(characters);   // the show's last step: offset at the end, count 1
    _text->set_draw_count(1);
    EXPECT_EQ(inked(frame()), 0);
    _text->set_draw_offset(characters - 2);
    _text->set_draw_count(static_cast<uint32_t>(-3));   // a negative count stored as unsigned
    std::vector<unsigned char> tail = frame();
    EXPECT_GT(inked(tail), 5);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    _text->set_draw_offset(0);
    _text->set_draw_count(0);
    EXPECT_EQ(inked(frame()), 0);
}

TEST_F(TextGL, ATextChangeReusesTheMeshAndAnEmptyOneLeavesIt)
{
    std::shared_ptr<KORGLMesh> mesh = _text->get_gl_mesh();
    _text->set_text("ab");
    EXPECT_EQ(_text->get_gl_mesh(), mesh);
    EXPECT_EQ(mesh->get_draw_count(), 12);
    _text->set_text("");
    EXPECT_EQ(mesh->get_draw_count(), 12);
    EXPECT_EQ(inked(frame()), 0);   // an empty text draws nothing
}

TEST_F(TextGL, RenderersShareTheAtlasTextureUntilItsPixelsChange)
{
    auto make_text = [this](const std::string& text) {
        auto renderer = std::make_shared<KORTextRenderer>();
        renderer->set_material(_text->get_material()->clone());
        renderer->set_font_atlas(_atlas);
        renderer->set_text(text);
        EXPECT_TRUE(renderer->init());
        return renderer->get_material()->get_texture();
    };
    std::shared_ptr<KORGLTexture> first = _text->get_material()->get_texture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(make_text("Vellumo"), first);   // glyphs all in the charset: nothing new to upload

    // '~' and 'W' are not in the charset: laying them out rasterises them into the atlas, so
    // the next renderer needs a texture that holds them, while the first keeps its own.
    std::shared_ptr<KORGLTexture> later = make_text("W~W");
    EXPECT_NE(later, first);
    EXPECT_EQ(_text->get_material()->get_texture(), first);
    EXPECT_EQ(make_text("abc"), later);

    // A new size without a new init leaves the pixels at their old extent; the texture is
    // made from the pixels, not from the request.
    _atlas->set_size({1024, 1024});
    std::shared_ptr<KORGLTexture> resized = make_text("W?");
    EXPECT_EQ(resized->get_size(), glm::vec2(512, 512));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Atlas rows are packed tightly, three bytes a pixel: a width whose rows are not a multiple of
// four bytes must reach the GPU unsheared, and without reading past the pixels.
TEST_F(TextGL, AtlasPixelsReachTheTextureWhateverTheRowLength)
{
    for (int width : {333, 512, 130}) {
        SCOPED_TRACE(width);
        auto atlas = std::make_shared<KORFontAtlas>();
        atlas->set_size({static_cast<float>(width), 200});
        atlas->set_font_size(24);
        atlas->set_font_path(FONT);
        atlas->set_charset("abcdefghijklmnopqrstuvwxyz");
        ASSERT_EQ(atlas->init(), 1);
        std::shared_ptr<KORGLTexture> texture = atlas->get_texture();
        const std::vector<unsigned char>& pixels = atlas->get_atlas()->data;
        std::vector<unsigned char> uploaded(pixels.size() + 64, 0xAB);
        texture->bind();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, uploaded.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        texture->unbind();
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), uploaded.begin()));
        EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](unsigned char v) { return v > 128; }), 1000);
    }
}

// An atlas too small for any glyph leaves a text with nothing laid out: init says so with one
// line, and drawing it draws nothing instead of failing every frame.
TEST_F(TextGL, ATextWithNothingLaidOutFailsInitAndDrawsNothing)
{
    auto tiny = std::make_shared<KORFontAtlas>();
    tiny->set_size({8, 8});
    tiny->set_font_size(48);
    tiny->set_font_path(FONT);
    tiny->set_charset("abc");
    testing::internal::CaptureStderr();
    ASSERT_EQ(tiny->init(), 1);   // the font opens; its glyphs find no room
    auto text = std::make_shared<KORTextRenderer>();
    text->set_material(_text->get_material()->clone());
    text->set_font_atlas(tiny);
    text->set_text("abc");
    EXPECT_FALSE(text->init());
    text->set_text("cab");
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "text: no character of 'abc' could be laid out (is the atlas too small?); nothing is drawn\n"),
              std::string::npos);
    _scene = std::make_shared<KORRenderScene>();
    _scene->add(text);
    KORAssertScope misuse_is_an_error;
    std::vector<unsigned char> pixels;
    ASSERT_NO_THROW(pixels = frame());
    EXPECT_EQ(inked(pixels), 0);
}

TEST_F(TextGL, AnAtlasWithoutAFontIsRefusedWithOneLine)
{
    auto broken = std::make_shared<KORFontAtlas>();
    broken->set_size({64, 64});
    broken->set_font_size(20);
    broken->set_font_path("/nonexistent/font.ttf");
    broken->set_charset("abc");
    testing::internal::CaptureStderr();
    EXPECT_EQ(broken->init(), 0);
    testing::internal::GetCapturedStderr();
    auto text = std::make_shared<KORTextRenderer>();
    text->set_material(_text->get_material()->clone());
    text->set_font_atlas(broken);
    testing::internal::CaptureStderr();
    text->set_text("hello");
    text->set_text("again");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "text: the font atlas has no font ('/nonexistent/font.ttf'); the text is not laid out\n");
    EXPECT_EQ(text->get_gl_mesh(), nullptr);
}

// The bounding box of the green channel's ink in window pixels from the top-left: (x0, y0, x1, y1), or x0 < 0
// when nothing is inked.
glm::ivec4 ink_box(const std::vector<unsigned char>& rgba)
{
    glm::ivec4 box(WIDTH, HEIGHT, -1, -1);
    for (int row = 0; row < HEIGHT; ++row)
        for (int x = 0; x < WIDTH; ++x)
            if (rgba[static_cast<size_t>((row * WIDTH + x) * 4 + 1)] >= 64) {
                const int y = HEIGHT - 1 - row;   // GL's rows run bottom up
                box = glm::ivec4(std::min(box.x, x), std::min(box.y, y), std::max(box.z, x), std::max(box.w, y));
            }
    return box.z < 0 ? glm::ivec4(-1) : box;
}

// A text fixed to the window is where it was put, whatever the camera does, and over what the
// scene draws there.
TEST_F(TextGL, ScreenFixedTextStaysPutOverTheScene)
{
    const texture_font* font = _atlas->get_font();
    const float line = font->ascender - font->descender;
    const std::shared_ptr<KORGeometryData> laid_out = KORTextRenderer::bake_text(_atlas, _text->get_text());
    float width = 0;
    for (const glm::vec3& corner : laid_out->positions)
        width = std::max(width, corner.x);

    _text->get_material()->set_color({0, 1, 0, 1});
    _text->set_screen_position(12, 6);
    const std::vector<unsigned char> here = frame();
    const glm::ivec4 ink = ink_box(here);
    ASSERT_GE(ink.x, 0) << "nothing drawn";
    // The box's top-left at (12, 6): the ink inside it, starting at its left edge.
    EXPECT_GE(ink.x, 12);
    EXPECT_LE(ink.x, 16);
    EXPECT_GE(ink.y, 6);
    EXPECT_LE(ink.z, 12 + static_cast<int>(std::ceil(width)));
    EXPECT_LE(ink.w, 6 + static_cast<int>(std::ceil(line)));
    // A line of 48-pixel capitals and digits inks most of the ascent.
    EXPECT_GT(ink.w - ink.y, static_cast<int>(font->ascender * 0.5f));

    // The camera anywhere else, looking anywhere else, with another lens: the same frame.
    _camera->set_pos({-40.0f, 7.0f, 12.0f});
    _camera->set_axis_rotation({30, -60, 0});
    _camera->set_fov(20);
    EXPECT_EQ(frame(), here);

    // A white wall between the camera and everything, listed after the text: the text is
    // drawn over it. (The flat program colours the cube from its vertices.)
    auto wall_shader = std::make_shared<KORGLShader>();
    wall_shader->create_program();
    ASSERT_TRUE(wall_shader->add_from_string(shaderType::VERTEX, test_shaders::FLAT_VERTEX));
    ASSERT_TRUE(wall_shader->add_from_string(shaderType::FRAGMENT, test_shaders::FLAT_FRAGMENT));
    ASSERT_GT(wall_shader->compile(), 0);
    wall_shader->add_uniforms();
    auto wall_material = std::make_shared<KORGLMaterial>();
    wall_material->set_shader(wall_shader);
    auto wall = std::make_shared<KORRenderMesh>();
    wall->set_material(wall_material);
    wall->set_geometry_data(KORGeometry::cube_inverted());
    ASSERT_TRUE(wall->init());
    wall->get_transform().set_translation(_camera->get_pos());
    wall->get_transform().set_scaling({5, 5, 5});
    _scene->add(wall);
    const std::vector<unsigned char> walled = frame();
    const std::string path = std::string(::testing::TempDir()) + "screen_text_over_wall.png";
    stbi_flip_vertically_on_write(1);
    stbi_write_png(path.c_str(), WIDTH, HEIGHT, 4, walled.data(), WIDTH * 4);
    stbi_flip_vertically_on_write(0);
    SCOPED_TRACE("saved to " + path);
    int cores = 0, green_over_wall = 0, white_wall = 0;
    for (size_t p = 0; p < walled.size(); p += 4) {
        const bool core = here[p + 1] == 255;
        cores += core;
        green_over_wall += core && walled[p] == 0 && walled[p + 1] == 255 && walled[p + 2] == 0;
        white_wall += here[p + 1] == 0 && walled[p] == 255 && walled[p + 1] == 255 && walled[p + 2] == 255;
    }
    EXPECT_GT(cores, 100);
    EXPECT_EQ(green_over_wall, cores);           // every glyph's core, untouched by the wall
    EXPECT_GT(white_wall, WIDTH * HEIGHT / 2);   // and the wall all around them
    _scene->remove(wall);

    // Centred by a normalised position and anchor, at a quarter of the window's height.
    _text->set_screen_position_normalised(0.5f, 0.5f);
    _text->set_screen_anchor(0.5f, 0.5f);
    _text->set_screen_size_normalised(0.25f);
    const glm::ivec4 centred = ink_box(frame());
    ASSERT_GE(centred.x, 0);
    EXPECT_NEAR((centred.x + centred.z) / 2.0, WIDTH / 2.0, 3.0);
    const float scale = 0.25f * HEIGHT / font->size;
    EXPECT_GE(centred.y, HEIGHT / 2 - static_cast<int>(line * scale / 2) - 1);
    EXPECT_LE(centred.w, HEIGHT / 2 + static_cast<int>(line * scale / 2) + 1);
    EXPECT_LT(centred.z - centred.x, static_cast<int>(width * scale) + 2);

    // Back into the scene: the camera decides again.
    _text->clear_screen_position();
    EXPECT_NE(frame(), here);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace

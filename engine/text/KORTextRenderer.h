// Text for the scene: a font atlas (one font rasterised into one atlas) and a render object
// that lays one line of text out from it and draws it whole or as a window of characters.
//
//   auto atlas = std::make_shared<KORFontAtlas>();
//   atlas->set_size({2048, 2048}); atlas->set_font_size(230);
//   atlas->set_font_path(path); atlas->set_charset("ABC..."); atlas->init();   // 0 if the font is unreadable
//   auto text = std::make_shared<KORTextRenderer>();
//   text->set_material(material_with_text_shader);
//   text->set_font_atlas(atlas); text->set_text("Hello"); text->init();
//   text->set_draw_offset(1); text->set_draw_count(3);   // "ell"
//   text->set_screen_position(20, 20);                    // fixed to the window, over the scene
//
// The atlas pixels reach the GPU at the renderer's init; characters first met later are laid
// out but are not in that texture. A text none of whose characters could be laid out (no
// font, or no room in the atlas) draws nothing, and init returns false for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "KORRenderObj.h"

struct texture_atlas;
struct texture_font;
class KORGLTexture;
class KORGeometryData;
class KORGLMaterial;
class KORGLMesh;
class KORGLShader;

class KORFontAtlas {
public:
    KORFontAtlas() = default;
    ~KORFontAtlas();
    KORFontAtlas(const KORFontAtlas&) = delete;
    KORFontAtlas& operator=(const KORFontAtlas&) = delete;

    void set_size(const glm::vec2& size) { _size = size; }
    glm::vec2 get_size() const { return _size; }
    void set_font_size(int size) { _font_size = size; }
    int get_font_size() const { return _font_size; }
    void set_font_color(const glm::vec4& color) { _font_color = color; }
    glm::vec4 get_font_color() const { return _font_color; }
    void set_font_path(const std::string& path) { _font_path = path; }
    std::string get_font_path() const { return _font_path; }
    void set_charset(const std::string& charset) { _charset = charset; }
    unsigned char init();
    texture_font* get_font() const { return _font; }
    texture_atlas* get_atlas() const { return _atlas; }
    void set_atlas_texture_id(uint32_t id);
    // The atlas pixels as a GL texture. Every text renderer initialised from unchanged pixels
    // shares one texture: at 2048x2048 each copy costs tens of milliseconds of start-up.
    std::shared_ptr<KORGLTexture> get_texture();

private:
    std::weak_ptr<KORGLTexture> _texture;
    uint32_t _texture_revision = 0;
    glm::vec2 _size {0.0f, 0.0f};
    texture_atlas* _atlas = nullptr;
    texture_font* _font = nullptr;
    int32_t _font_size = 0;
    glm::vec4 _font_color {0.0f};
    std::string _font_path;
    std::string _charset;
};

class KORTextRenderer : public KORRenderObj {
public:
    static const uint32_t WHOLE_TEXT = 0xFFFFFFFF;

    void set_font_atlas(const std::shared_ptr<KORFontAtlas>& atlas) { _font_atlas = atlas; }
    std::shared_ptr<KORFontAtlas> get_font_atlas() const { return _font_atlas; }
    void set_text(const std::string& text);
    std::string get_text() const { return _text; }
    void set_draw_offset(uint32_t offset) { _draw_offset = offset; }
    void set_draw_count(uint32_t count) { _draw_count = count; }
    bool init() override;
    void draw(const std::shared_ptr<KORRenderContext>& context) override;

    // Fixes the text to the window, drawn over the scene whatever the camera does: (x, y) in
    // window pixels from the top-left corner, or in fractions of the window's width and height.
    // The object's transform does not apply there.
    void set_screen_position(float x, float y);
    void set_screen_position_normalised(float x, float y);
    // The font's size on screen, in pixels or as a fraction of the window's height; 0 (the
    // default) draws the atlas's glyphs pixel for pixel.
    void set_screen_size(float pixels);
    void set_screen_size_normalised(float fraction);
    // The point of the text's box that sits at the position: (0, 0) its top-left (the default),
    // (0.5, 0.5) its centre, (1, 1) its bottom-right. The box spans the text's width and the
    // font's ascent and descent, so it does not move with the characters the text holds.
    void set_screen_anchor(float x, float y);
    // Back into the scene, placed by its transform.
    void clear_screen_position() { _screen.fixed = false; }
    bool is_screen_fixed() const override { return _screen.fixed; }
    // Where it is drawn in a window `size` pixels large: the transform of glyph coordinates
    // (pixels of the atlas's font, y up from the baseline) to clip space.
    glm::mat4 screen_matrix(const glm::vec2& size) const;
    void update_mesh();
    static std::shared_ptr<KORGeometryData> bake_text(const std::shared_ptr<KORFontAtlas>& atlas,
                                                      const std::string& text);
    // The (first index, index count) a window of quads draws, clipped to the quads there are.
    static std::pair<uint32_t, uint32_t> window_indexes(uint32_t offset, uint32_t count, uint32_t index_count);

private:
    void draw_quads(KORGLMesh& mesh) const;
    void draw_on_screen(KORGLShader& shader, KORGLMesh& mesh, const KORGLMaterial& material) const;

    std::shared_ptr<KORFontAtlas> _font_atlas;
    std::string _text;
    uint32_t _draw_offset = WHOLE_TEXT;
    uint32_t _draw_count = WHOLE_TEXT;
    struct ScreenPlacement {
        bool fixed = false;
        glm::vec2 position {0.0f};
        bool position_normalised = false;
        float size = 0.0f;
        bool size_normalised = false;
        glm::vec2 anchor {0.0f};
    };
    ScreenPlacement _screen;
    float _width = 0.0f;   // of the laid-out text, in the atlas's pixels
    bool _told_no_font = false;
    bool _told_nothing_laid_out = false;
};

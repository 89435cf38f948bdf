// Lines of text and plain rectangles drawn straight into the window in pixels, on top of
// whatever it holds: the program's own screens (a script's error, a status line) as opposed to
// text placed in a show's scene, which KORTextRenderer draws.
//
//   KORTextPanel panel;
//   if (!panel.init(font_path, 16)) ...;                 // false when the font cannot be read
//   panel.begin(width, height);                           // framebuffer 0, pixels from the top left
//   panel.fill(0, 0, width, height, {0, 0, 0, 0.6f});     // dims what is under it
//   panel.text(12, 12, "error: ...", {1, 0.4f, 0.3f, 1});  // top-left corner of the line
//   panel.end();                                          // the GL state as begin found it
//
// Characters outside printable ASCII are drawn as '?', a tab as spaces.
#pragma once

#include <cstdint>

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

class KORFontAtlas;
class KORGLShader;
class KORGLTexture;

class KORTextPanel {
public:
    KORTextPanel();
    ~KORTextPanel();
    KORTextPanel(const KORTextPanel&) = delete;
    KORTextPanel& operator=(const KORTextPanel&) = delete;

    bool init(const std::string& font_path, int pixel_size);
    bool is_ready() const { return _program != nullptr; }
    float line_height() const { return _line_height; }
    // The advance of one character: the panel's lines are meant for a fixed-width font.
    float char_width() const { return _char_width; }

    void begin(int width, int height);
    void fill(float x, float y, float width, float height, const glm::vec4& color);
    void text(float x, float y, const std::string& line, const glm::vec4& color);
    // A 2D texture (a held frame, say) over the rectangle, as it is: not blended.
    void picture(uint32_t texture, float x, float y, float width, float height);
    void end();

    // `line` with every character the panel cannot draw replaced, as text() draws it.
    static std::string printable(const std::string& line);
    // The panel's own program, as written (every GLSL dialect the engine speaks compiles it).
    static const char* vertex_source();
    static const char* fragment_source();

private:
    struct SavedState;
    void draw(const std::vector<float>& vertices, bool textured, const glm::vec4& color);

    std::shared_ptr<KORFontAtlas> _atlas;
    std::shared_ptr<KORGLTexture> _texture;
    std::shared_ptr<KORGLShader> _program;
    uint32_t _vertex_array = 0;
    uint32_t _buffer = 0;
    float _line_height = 0.0f;
    float _char_width = 0.0f;
    float _ascent = 0.0f;
    int _width = 0;
    int _height = 0;
    std::unique_ptr<SavedState> _saved;
};

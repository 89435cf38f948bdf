/*
 * Draws filled rectangles, pictures and lines of text over the window in pixel coordinates, with y
 * counted down from the top. init() bakes a glyph atlas, builds one shader and sets up one vertex
 * buffer. Drawing must happen between begin(), which saves the GL state and installs the panel's
 * own, and end(), which puts the saved state back; _saved is non-null just between the two, and
 * the drawing methods assert on it. They share a vertex format of four floats (x, y, u, v) and
 * refill the same buffer.
 */
#include "KORTextPanel.h"

#include "KORGL.h"

#include "KORAssert.h"
#include "KORGLShader.h"
#include "KORGLTexture.h"
#include "KORGeometryData.h"
#include "KORTextRenderer.h"
#include "KORTextureFont.h"

namespace {

// Maps pixels to clip space and flips y: on an 800 by 600 screen, (0, 0) goes to (-1, 1), the top
// left corner, and (400, 150) goes to (0, 0.5).
const char* const PANEL_VERTEX = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texcoord;
uniform vec2 u_screen;
out vec2 f_texcoord;
void main()
{
    f_texcoord = a_texcoord;
    gl_Position = vec4(a_position.x / u_screen.x * 2.0 - 1.0, 1.0 - a_position.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

const char* const PANEL_FRAGMENT = R"(#version 330 core
in vec2 f_texcoord;
uniform sampler2D u_glyphs;
uniform vec4 u_color;
uniform int u_textured;
layout(location = 0) out vec4 out_color;
void main()
{
    vec4 texel = texture(u_glyphs, f_texcoord);
    // 2: a picture, drawn as it is; 1: glyphs, whose coverage is in red; 0: a plain fill.
    out_color = u_textured == 2 ? texel : vec4(u_color.rgb, u_color.a * (u_textured != 0 ? texel.r : 1.0));
}
)";

// The 95 characters from space to '~', the same set that printable() reduces a line to, so the
// atlas is asked for each character text() can pass on. The loop stops at 127, which still fits a
// signed char.
std::string printable_ascii()
{
    std::string charset;
    for (char c = ' '; c <= '~'; ++c)
        charset += c;
    return charset;
}

} // namespace

const char* KORTextPanel::vertex_source()
{
    return PANEL_VERTEX;
}

const char* KORTextPanel::fragment_source()
{
    return PANEL_FRAGMENT;
}

// Everything begin changes, put back by end: the panel draws between a show's frames and
// over them, and the show's renderer must find the state it left.
struct KORTextPanel::SavedState {
    GLint program = 0, vertex_array = 0, array_buffer = 0, texture = 0, active_texture = 0;
    GLint draw_framebuffer = 0, viewport[4] = {};
    GLint blend_src_rgb = 0, blend_dst_rgb = 0, blend_src_alpha = 0, blend_dst_alpha = 0;
    GLboolean blend = GL_FALSE, depth = GL_FALSE, cull = GL_FALSE, scissor = GL_FALSE, stencil = GL_FALSE;
    bool multisample = false;

    // The active unit is read before unit 0 is selected, because the 2D texture binding belongs to
    // a unit and unit 0 is the one the panel uses. Unit 0 stays active afterwards, and begin()
    // relies on that when it binds the glyph texture.
    SavedState()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blend_src_rgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &blend_dst_rgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_src_alpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_dst_alpha);
        blend = glIsEnabled(GL_BLEND);
        depth = glIsEnabled(GL_DEPTH_TEST);
        cull = glIsEnabled(GL_CULL_FACE);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        stencil = glIsEnabled(GL_STENCIL_TEST);
        multisample = KORGLDesktop::is_multisample_enabled();
    }

    static void set(GLenum capability, GLboolean on)
    {
        if (on)
            glEnable(capability);
        else
            glDisable(capability);
    }

    void restore() const
    {
        glUseProgram(static_cast<GLuint>(program));
        glBindVertexArray(static_cast<GLuint>(vertex_array));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer));
        // Unit 0 is still active here, so its texture goes back first and the saved active unit
        // after it; the other way round, the texture could land on the wrong unit.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glActiveTexture(static_cast<GLenum>(active_texture));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_framebuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glBlendFuncSeparate(static_cast<GLenum>(blend_src_rgb), static_cast<GLenum>(blend_dst_rgb),
                            static_cast<GLenum>(blend_src_alpha), static_cast<GLenum>(blend_dst_alpha));
        set(GL_BLEND, blend);
        set(GL_DEPTH_TEST, depth);
        set(GL_CULL_FACE, cull);
        set(GL_SCISSOR_TEST, scissor);
        set(GL_STENCIL_TEST, stencil);
        KORGLDesktop::set_multisample(multisample);
    }
};

KORTextPanel::KORTextPanel() = default;

KORTextPanel::~KORTextPanel()
{
    if (_buffer)
        glDeleteBuffers(1, &_buffer);
    if (_vertex_array)
        glDeleteVertexArrays(1, &_vertex_array);
}

// Font and shader come first, and members are written only after the last step that can return
// false, so a failed init leaves the panel's members as they were.
bool KORTextPanel::init(const std::string& font_path, int pixel_size)
{
    KOR_ASSERT(pixel_size > 0);
    auto atlas = std::make_shared<KORFontAtlas>();
    atlas->set_size(glm::vec2(512.0f, 512.0f));
    atlas->set_font_size(pixel_size);
    atlas->set_font_path(font_path);
    atlas->set_charset(printable_ascii());
    if (atlas->init() == 0 || !atlas->get_font())
        return false;
    // The advance of "M" stands for the width of a character, which holds for a fixed-width font.
    const texture_glyph* wide = texture_font_get_glyph(atlas->get_font(), "M");
    if (!wide)
        return false;

    auto program = std::make_shared<KORGLShader>();
    program->set_name("text panel");
    program->create_program();
    if (!program->add_from_string(shaderType::VERTEX, PANEL_VERTEX) ||
        !program->add_from_string(shaderType::FRAGMENT, PANEL_FRAGMENT) || program->compile() == -1)
        return false;
    program->add_uniforms();

    // The caller's vertex array and array buffer are noted and bound again below, since begin()
    // and its saved state are not in use here.
    GLint vertex_array = 0, array_buffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
    glGenVertexArrays(1, &_vertex_array);
    glGenBuffers(1, &_buffer);
    glBindVertexArray(_vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    // Each vertex takes 16 bytes: position in the first 8, texture coordinates from byte 8.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
    glBindVertexArray(static_cast<GLuint>(vertex_array));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer));

    _atlas = atlas;
    _texture = atlas->get_texture();
    _program = program;
    _char_width = wide->advance_x;
    // Proportions of the pixel size rather than font metrics: size 20 gives an ascent of 16 and a
    // line height of 25.
    _ascent = static_cast<float>(pixel_size) * 0.8f;
    _line_height = static_cast<float>(pixel_size) * 1.25f;
    return true;
}

// Leaves only characters the atlas was baked with. A tab becomes four spaces wherever it stands,
// and control characters become '?'. Continuation bytes of a UTF-8 sequence are dropped, so the
// two bytes C3 A9 give a single '?'.
std::string KORTextPanel::printable(const std::string& line)
{
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\t')
            out += "    ";
        else if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else if ((c & 0xC0) != 0x80)   // one '?' for a whole UTF-8 sequence
            out += '?';
    }
    return out;
}

void KORTextPanel::begin(int width, int height)
{
    KOR_ASSERT(is_ready());
    // Must come before the first state change, or end() would restore the panel's own settings.
    // For the same reason, call end() before the next begin().
    _saved = std::make_unique<SavedState>();
    _width = width;
    _height = height;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    // Colour blends by source alpha, while the factors zero and one keep the window's alpha as it
    // was.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    _program->use_program();
    _program->set_uniform("u_screen", glm::vec2(static_cast<float>(width), static_cast<float>(height)));
    _program->set_uniform("u_glyphs", 0);
    glBindVertexArray(_vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    glBindTexture(GL_TEXTURE_2D, _texture->get_id());
}

void KORTextPanel::end()
{
    KOR_ASSERT(_saved != nullptr);
    _saved->restore();
    _saved.reset();
}

// Expects the program, vertex array and buffer that begin() bound. Vertices come as whole
// triangles of four floats each, so 24 floats draw 6 vertices.
void KORTextPanel::draw(const std::vector<float>& vertices, bool textured, const glm::vec4& color)
{
    if (vertices.empty())
        return;
    _program->set_uniform("u_color", color);
    _program->set_uniform("u_textured", textured ? 1 : 0);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 4));
}

void KORTextPanel::fill(float x, float y, float width, float height, const glm::vec4& color)
{
    KOR_ASSERT(_saved != nullptr);
    const float x1 = x + width, y1 = y + height;
    // Two triangles sharing the diagonal from top left to bottom right. The texture coordinates
    // are 0 because an untextured fill ignores the texel.
    draw({x, y, 0, 0, x, y1, 0, 0, x1, y1, 0, 0, x, y, 0, 0, x1, y1, 0, 0, x1, y, 0, 0}, false, color);
}

// Takes a GL texture name and leaves that texture alone; afterwards the glyph texture and blending
// are put back, since a following text() or fill() expects them.
void KORTextPanel::picture(uint32_t texture, float x, float y, float width, float height)
{
    KOR_ASSERT(_saved != nullptr);
    const float x1 = x + width, y1 = y + height;
    // The texture's first row is the picture's bottom, as GL reads a framebuffer; copied, not blended.
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, texture);
    _program->set_uniform("u_color", glm::vec4(1.0f));
    _program->set_uniform("u_textured", 2);
    // The top edge gets v = 1 and the bottom edge v = 0, which turns the picture upright.
    const std::vector<float> vertices {x, y, 0, 1, x, y1, 0, 0, x1, y1, 1, 0, x, y, 0, 1, x1, y1, 1, 0, x1, y, 1, 1};
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindTexture(GL_TEXTURE_2D, _texture->get_id());
    glEnable(GL_BLEND);
}

// y is the top of the line, not its baseline. With pixel size 20 and y = 100 the baseline is 116,
// and a glyph corner 14 above it lands at 102.
void KORTextPanel::text(float x, float y, const std::string& line, const glm::vec4& color)
{
    KOR_ASSERT(_saved != nullptr);
    const std::string shown = printable(line);
    // An empty line, or one of spaces alone, has nothing to show, so baking is skipped.
    if (shown.find_first_not_of(' ') == std::string::npos)
        return;
    // The baker lays glyphs out with y up from the baseline; the panel counts pixels down.
    std::shared_ptr<KORGeometryData> quads = KORTextRenderer::bake_text(_atlas, shown);
    const float baseline = y + _ascent;
    std::vector<float> vertices;
    // Each glyph has 4 corners and becomes 6 vertices of 4 floats, hence 24 floats for every 4
    // positions.
    vertices.reserve(quads->positions.size() / 4 * 24);
    // Writing the bound as q + 3 < size, instead of subtracting from the size, avoids unsigned
    // wrap-around when there are no quads.
    for (size_t q = 0; q + 3 < quads->positions.size(); q += 4) {
        // Corners 0, 1, 2 and 0, 2, 3 split the quad into two triangles, since the buffer is drawn
        // without indexes.
        for (size_t corner : {0, 1, 2, 0, 2, 3}) {
            const glm::vec3& p = quads->positions[q + corner];
            const glm::vec2& t = quads->texcoords[q + corner];
            vertices.insert(vertices.end(), {x + p.x, baseline - p.y, t.x, t.y});
        }
    }
    draw(vertices, true, color);
}

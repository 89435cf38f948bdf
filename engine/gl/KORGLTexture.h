// One GL texture: a 2D texture (plain or multisampled) or a cube map, filled from image
// files, six files, or pixels in memory, with filtering and wrapping chosen by a mode code.
//
//   auto cover = std::make_shared<KORGLTexture>();
//   cover->load_from_file(dir + "/kansi.png");        // RGBA, mipmapped, repeat; false if unread
//   auto sky = std::make_shared<KORGLTexture>();
//   sky->load_cube_map({lf, rt, up, dn, bk, ft});     // +X, -X, +Y, -Y, +Z, -Z; false unless all six read
//
// A file that cannot be read leaves the texture (or that face) empty, after one line on
// standard error that names the file as given and the reason. The GL name is
// deleted with the texture. Everything needs a current context and uses texture unit 0.
#pragma once

#include <string>
#include <vector>

#include "KORGL.h"
#include <glm/glm.hpp>

class KORGLTexture {
public:
    enum texType { TEX_2D = 0, TEX_CUBE_MAP = 1 };
    static const GLuint NO_ID = 0xFFFFFFFF;

    struct formatInfo {
        GLenum pixel_format;
        GLint internal_format;
        GLenum pixel_type;
    };

    KORGLTexture() = default;
    ~KORGLTexture();
    KORGLTexture(const KORGLTexture&) = delete;
    KORGLTexture& operator=(const KORGLTexture&) = delete;

    void set_id(GLuint id) { _id = id; }
    GLuint get_id() const { return _id; }
    void set_size(const glm::vec2& size) { _size = size; }
    glm::vec2 get_size() const { return _size; }
    void set_format(int format) { _format = format; }
    int get_format() const { return _format; }
    void set_target(GLenum target) { _target = target; }
    GLenum get_target() const { return _target; }
    void set_samples(int samples) { _samples = samples <= 0 ? 1 : samples; }
    int get_samples() const { return _samples; }

    GLuint gen_texture_id(int type);
    void bind() const;
    void unbind() const;
    // The anisotropy to ask of the driver named `renderer` (GL_RENDERER) for `requested`.
    // On Mesa's software rasteriser the cost of anisotropic filtering grows with a fragment's
    // footprint, without bound: where a texture seam is seen edge on, one frame of the show took
    // over three minutes. There the filter stays isotropic (1).
    static float anisotropy_for_renderer(const char* renderer, float requested);
    static formatInfo get_format_info(int format);
    void set_sample_mode(int mode) const;
    void gen_mipmaps(unsigned char enable) const;
    void set_data(const void* pixels) const;
    GLuint gen_2d_texture(int format, int width, int height);
    void init();
    bool load_from_file(const std::string& path);
    bool load_cube_map(const std::vector<std::string>& paths);

private:
    void replace_name(GLuint name);

    GLuint _id = NO_ID;
    int _format = 0x200;
    int _samples = 1;
    GLenum _target = GL_TEXTURE_2D;
    glm::vec2 _size {0.0f, 0.0f};
    // Every name this texture generated, deleted with it (a new load does not free the last).
    std::vector<GLuint> _names;
};

/*
 * Creates GL textures, either as empty storage or from image files, and owns the names it
 * generates. gen_texture_id picks the target and makes a new name current; the parameter and
 * upload calls then work on whatever is bound to that target, so bind comes before them. Format
 * and sample mode are bit patterns, decoded by get_format_info and set_sample_mode. Everything
 * that touches GL must run on a thread with a current context.
 */
#include "KORGLTexture.h"

#include <cstdio>
#include <future>

#include "KORAssert.h"
#include "KORGLUtils.h"
#include "KORImage.h"

namespace {
const int CUBE_FACES = 6;
}

// Deletes every name this object generated, not just the current one, so the GL context must still
// be current.
KORGLTexture::~KORGLTexture()
{
    if (!_names.empty())
        glDeleteTextures(static_cast<GLsizei>(_names.size()), _names.data());
}

// Earlier names stay in the list, so an id handed out before a reload remains a valid texture
// until this object goes.
void KORGLTexture::replace_name(GLuint name)
{
    _id = name;
    _names.push_back(name);
}

// The target is settled here, ahead of any bind, because the other methods read _target. Only a 2D
// texture with more than one sample becomes multisampled; a cube map ignores the sample count.
GLuint KORGLTexture::gen_texture_id(int type)
{
    if (type == TEX_CUBE_MAP)
        _target = GL_TEXTURE_CUBE_MAP;
    else if (type == TEX_2D && _samples > 1)
        _target = GL_TEXTURE_2D_MULTISAMPLE;
    else
        _target = GL_TEXTURE_2D;
    GLuint name = 0;
    glGenTextures(1, &name);
    replace_name(name);
    glActiveTexture(GL_TEXTURE0);
    KOR_CHECK_GL();
    return name;
}

void KORGLTexture::bind() const
{
    glBindTexture(_target, _id);
}

void KORGLTexture::unbind() const
{
    glBindTexture(_target, 0);
}

// Bits 8 to 15 choose the pixel layout, and bit 19 together with 0x0200 asks for sRGB storage. For
// 0x80200 no case matches 0x0200, so the pixels stay RGBA bytes while the internal format becomes
// GL_SRGB8_ALPHA8. 0x8000 gives float depth pixels in 24-bit depth storage.
KORGLTexture::formatInfo KORGLTexture::get_format_info(int format)
{
    formatInfo info {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    switch (format & 0xFF00) {
    case 0x0100: info.pixel_format = GL_RGB; break;
    case 0x0400: info.pixel_format = GL_RED; break;
    case 0x1100: info.pixel_format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; break;
    case 0x1200: info.pixel_format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT; break;
    case 0x1300: info.pixel_format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; break;
    case 0x8000:
        info.pixel_format = GL_DEPTH_COMPONENT;
        info.pixel_type = GL_FLOAT;
        break;
    default: info.pixel_format = GL_RGBA; break;
    }
    if ((format & 0x8FF00) == 0x80200)
        info.internal_format = GL_SRGB8_ALPHA8;
    else if (format & 0x8000)
        info.internal_format = GL_DEPTH_COMPONENT24;
    else
        info.internal_format = static_cast<GLint>(info.pixel_format);
    return info;
}

// Acts on the texture bound to _target. The filter comes from the bits under 0x111 and the wrap
// from those under 0x1111: 0x1011 filters as 0x011, trilinear with 16x anisotropy, and matches
// neither clamp pattern, so it repeats.
void KORGLTexture::set_sample_mode(int mode) const
{
    switch (mode & 0x111) {
    case 0x001:
        glTexParameteri(_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(_target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameterf(_target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
        break;
    case 0x010:
        glTexParameteri(_target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(_target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameterf(_target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
        break;
    case 0x011:
        glTexParameteri(_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(_target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameterf(_target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 16.0f);
        break;
    default:
        // Plain linear filtering without mipmaps; the anisotropy is left as it was.
        glTexParameteri(_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(_target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        break;
    }
    GLint wrap = GL_REPEAT;
    // Clamping needs an exact match: 0x1000 clamps to the edge and 0x1001 to the border, while
    // 0x1010 still repeats.
    if ((mode & 0x1111) == 0x1000)
        wrap = GL_CLAMP_TO_EDGE;
    else if ((mode & 0x1111) == 0x1001)
        wrap = GL_CLAMP_TO_BORDER;
    glTexParameteri(_target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(_target, GL_TEXTURE_WRAP_T, wrap);
    // Only a cube map has a third coordinate to wrap here.
    if (_target == GL_TEXTURE_CUBE_MAP)
        glTexParameteri(_target, GL_TEXTURE_WRAP_R, wrap);
    KOR_CHECK_GL();
}

// Works on the bound texture. Any value but 1 limits it to level 0, which keeps it complete under
// a mipmap filter although no smaller levels exist.
void KORGLTexture::gen_mipmaps(unsigned char enable) const
{
    glTexParameteri(_target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(_target, GL_TEXTURE_MAX_LEVEL, enable == 1 ? 16 : 0);
    if (enable == 1)
        glGenerateMipmap(_target);
}

// Uploads to the bound texture, so the caller binds first. The pixels must match _format and fill
// _size.
void KORGLTexture::set_data(const void* pixels) const
{
    formatInfo info = get_format_info(_format);
    glTexImage2D(_target, 0, info.internal_format, static_cast<GLsizei>(_size.x), static_cast<GLsizei>(_size.y), 0,
                 info.pixel_format, info.pixel_type, pixels);
}

GLuint KORGLTexture::gen_2d_texture(int format, int width, int height)
{
    GLuint name = gen_texture_id(TEX_2D);
    bind();
    formatInfo info = get_format_info(format);
    // Multisample storage has its own call, which takes a sample count and no pixels. The test
    // agrees with the one in gen_texture_id, so call and target match.
    if (_samples >= 2)
        glTexImage2DMultisample(_target, _samples, static_cast<GLenum>(info.internal_format), width, height, GL_TRUE);
    else
        glTexImage2D(_target, 0, info.internal_format, width, height, 0, info.pixel_format, info.pixel_type, nullptr);
    set_sample_mode(1);
    // Mode 1 selects a mipmap filter; closing the level range at 0 makes the texture complete
    // without any mipmaps.
    glTexParameteri(_target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(_target, GL_TEXTURE_MAX_LEVEL, 0);
    unbind();
    return name;
}

// Allocates storage without contents; both sides of _size must be set before this.
void KORGLTexture::init()
{
    KOR_ASSERT(_size.x > 0);
    KOR_ASSERT(_size.y > 0);
    _id = gen_2d_texture(_format, static_cast<int>(_size.x), static_cast<int>(_size.y));
}

void KORGLTexture::load_from_file(const std::string& path)
{
    int width = 0, height = 0;
    unsigned char* pixels = KORImage::load_image(path, &width, &height, nullptr, KORImage::LOAD_RGBA);
    // Returning before a name is generated leaves the earlier texture current when the image
    // cannot be loaded.
    if (!pixels)
        return;
    gen_texture_id(TEX_2D);
    bind();
    // Rows of 4-byte pixels always meet GL's default 4-byte row alignment, so no glPixelStorei is
    // needed here.
    glTexImage2D(_target, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    KORImage::free_image_data(pixels);
    set_sample_mode(0x1011);
    glTexParameteri(_target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(_target, GL_TEXTURE_MAX_LEVEL, 16);
    glGenerateMipmap(_target);
    unbind();
}

void KORGLTexture::load_cube_map(const std::vector<std::string>& paths)
{
    gen_texture_id(TEX_CUBE_MAP);
    bind();
    // A cube map has six faces; further paths would name targets that are not faces.
    if (paths.size() > CUBE_FACES)
        std::fprintf(stderr, "texture: a cube map takes six images; %zu given, the first six are used\n", paths.size());
    const size_t faces = paths.size() < CUBE_FACES ? paths.size() : CUBE_FACES;
    // Decoding six large images is most of a skybox's load time and needs no GL: the faces are
    // decoded side by side, then uploaded in order on this thread.
    struct decoded {
        int width = 0, height = 0;
        unsigned char* pixels = nullptr;
    };
    std::vector<std::future<decoded>> pending;
    // The tasks hold references into the caller's vector. That works because this function waits
    // for all of them before it returns; even if an exception cuts it short, futures from
    // std::async wait in their destructors.
    for (size_t k = 0; k < faces; ++k)
        pending.push_back(std::async(std::launch::async, [&path = paths[k]] {
            decoded face;
            face.pixels = KORImage::load_image(path, &face.width, &face.height, nullptr, KORImage::LOAD_RGB);
            return face;
        }));
    for (size_t k = 0; k < faces; ++k) {
        // get waits for this very face, so uploads keep the order of the paths whichever decode
        // finishes first. Path k goes to the k-th target after POSITIVE_X: +X, -X, +Y, -Y, +Z, -Z.
        decoded face = pending[k].get();
        // A face that failed to load is skipped and the others are still uploaded.
        if (face.pixels) {
            // Rows of 3-byte pixels need not be 4-byte aligned.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(k), 0, GL_RGB, face.width, face.height, 0,
                         GL_RGB, GL_UNSIGNED_BYTE, face.pixels);
            // Back to GL's default, which other uploads such as load_from_file rely on.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        }
        KORImage::free_image_data(face.pixels);
    }
    // 0x1001 filters as 0x001, trilinear without extra anisotropy, and clamps to the border in all
    // three directions.
    set_sample_mode(0x1001);
    glTexParameteri(_target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(_target, GL_TEXTURE_MAX_LEVEL, 16);
    // Must follow the uploads, since the smaller levels are computed from level 0 of the faces.
    glGenerateMipmap(_target);
    unbind();
}

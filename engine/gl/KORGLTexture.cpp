#include "KORGLTexture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "KORAssert.h"
#include "KORGLUtils.h"
#include "KORImage.h"
#include "KORLoadedFiles.h"
#include "KORReport.h"

namespace {
const int CUBE_FACES = 6;

// A decoded image with its whole mipmap chain. Decoding and filtering need no GL, so both run
// on loader threads; only the upload needs the context.
struct MipChain {
    int width = 0, height = 0;
    unsigned char* base = nullptr;                     // level 0, owned by the decoder
    std::vector<std::vector<unsigned char>> smaller;   // levels 1 and down, to 1x1

    MipChain() = default;
    MipChain(const MipChain&) = delete;
    MipChain& operator=(const MipChain&) = delete;
    MipChain(MipChain&& other) noexcept
        : width(other.width), height(other.height), base(other.base),
          smaller(std::move(other.smaller))
    {
        other.base = nullptr;
    }
    ~MipChain() { KORImage::free_image_data(base); }
};

// The file's pixels, or null after one line saying why not. An image wider or taller than the
// driver takes (`max_side`) is refused from its header, before it costs any memory: decoding a
// small file can take gigabytes.
unsigned char* decode(const std::string& path, int channels, int max_side, int* width, int* height)
{
    KORLoadedFiles::note(path);
    unsigned char* pixels = KORImage::load_image(path, width, height, nullptr, channels, max_side);
    if (!pixels && (*width > max_side || *height > max_side))
        kor_report("texture: '%s' is %dx%d, larger than the %d texels a side this driver takes",
                   path.c_str(), *width, *height, max_side);
    else if (!pixels)
        kor_report("texture: cannot read '%s': %s", path.c_str(), KORImage::last_failure());
    return pixels;
}

MipChain decode_with_mipmaps(const std::string& path, int channels, int max_side)
{
    MipChain chain;
    chain.base = decode(path, channels, max_side, &chain.width, &chain.height);
    if (!chain.base)
        return chain;
    const unsigned char* level = chain.base;
    int w = chain.width, h = chain.height;
    while (w > 1 || h > 1) {
        chain.smaller.push_back(KORImage::next_mip_level(level, w, h, channels));
        level = chain.smaller.back().data();
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return chain;
}

GLint driver_limit(GLenum name)
{
    GLint limit = 0;
    glGetIntegerv(name, &limit);
    return limit;
}

void upload_mipmaps(GLenum target, GLint internal_format, GLenum format, const MipChain& chain)
{
    // Rows of 3-byte pixels need not be 4-byte aligned.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int w = chain.width, h = chain.height;
    glTexImage2D(target, 0, internal_format, w, h, 0, format, GL_UNSIGNED_BYTE, chain.base);
    for (size_t k = 0; k < chain.smaller.size(); ++k) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        glTexImage2D(target, static_cast<GLint>(k + 1), internal_format, w, h, 0, format, GL_UNSIGNED_BYTE,
                     chain.smaller[k].data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}
// The sized internal format of an 8-bit pixel format: what the desktop picks for the unsized
// names anyway, and the only form ES 3.0 takes for one or three channels. Formats that name
// their storage already (compressed, depth) stand for themselves.
GLint sized_format(GLenum pixel_format)
{
    switch (pixel_format) {
    case GL_RGBA: return GL_RGBA8;
    case GL_RGB: return GL_RGB8;
    case GL_RED: return GL_R8;
    default: return static_cast<GLint>(pixel_format);
    }
}

} // namespace

KORGLTexture::~KORGLTexture()
{
    if (!_names.empty())
        glDeleteTextures(static_cast<GLsizei>(_names.size()), _names.data());
}

void KORGLTexture::replace_name(GLuint name)
{
    _id = name;
    _names.push_back(name);
}

GLuint KORGLTexture::gen_texture_id(int type)
{
    if (type == TEX_CUBE_MAP)
        _target = GL_TEXTURE_CUBE_MAP;
    else if (type == TEX_2D && _samples > 1)
        _target = KORGLDesktop::multisample_texture_target();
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
        info.internal_format = sized_format(info.pixel_format);
    return info;
}

float KORGLTexture::anisotropy_for_renderer(const char* renderer, float requested)
{
    return renderer && std::strstr(renderer, "llvmpipe") ? 1.0f : requested;
}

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
        glTexParameterf(_target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        anisotropy_for_renderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), 16.0f));
        break;
    default:
        glTexParameteri(_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(_target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        break;
    }
    GLint wrap = GL_REPEAT;
    if ((mode & 0x1111) == 0x1000)
        wrap = GL_CLAMP_TO_EDGE;
    else if ((mode & 0x1111) == 0x1001)
        // Seamless filtering (always on) ignores a cube map's wrap mode, so a cube map clamps to
        // its edge, which every dialect has; only a 2D texture shows the desktop's border.
        wrap = _target == GL_TEXTURE_CUBE_MAP ? GL_CLAMP_TO_EDGE : KORGLDesktop::clamp_to_border();
    glTexParameteri(_target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(_target, GL_TEXTURE_WRAP_T, wrap);
    if (_target == GL_TEXTURE_CUBE_MAP)
        glTexParameteri(_target, GL_TEXTURE_WRAP_R, wrap);
    KOR_CHECK_GL();
}

void KORGLTexture::gen_mipmaps(unsigned char enable) const
{
    glTexParameteri(_target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(_target, GL_TEXTURE_MAX_LEVEL, enable == 1 ? 16 : 0);
    if (enable == 1)
        glGenerateMipmap(_target);
}

void KORGLTexture::set_data(const void* pixels) const
{
    formatInfo info = get_format_info(_format);
    // The rows are packed tightly; with GL's default alignment of 4, a row of RGB pixels whose
    // byte length is not a multiple of 4 would be read with padding that is not there.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(_target, 0, info.internal_format, static_cast<GLsizei>(_size.x), static_cast<GLsizei>(_size.y), 0,
                 info.pixel_format, info.pixel_type, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

GLuint KORGLTexture::gen_2d_texture(int format, int width, int height)
{
    GLuint name = gen_texture_id(TEX_2D);
    bind();
    formatInfo info = get_format_info(format);
    if (_samples >= 2)
        KORGLDesktop::multisample_texture_storage(_target, _samples, static_cast<GLenum>(info.internal_format), width,
                                                  height);
    else
        glTexImage2D(_target, 0, info.internal_format, width, height, 0, info.pixel_format, info.pixel_type, nullptr);
    set_sample_mode(1);
    glTexParameteri(_target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(_target, GL_TEXTURE_MAX_LEVEL, 0);
    unbind();
    return name;
}

void KORGLTexture::init()
{
    KOR_ASSERT(_size.x > 0);
    KOR_ASSERT(_size.y > 0);
    _id = gen_2d_texture(_format, static_cast<int>(_size.x), static_cast<int>(_size.y));
}

bool KORGLTexture::load_from_file(const std::string& path)
{
    int width = 0, height = 0;
    unsigned char* pixels = decode(path, KORImage::LOAD_RGBA, driver_limit(GL_MAX_TEXTURE_SIZE), &width, &height);
    if (!pixels)
        return false;
    gen_texture_id(TEX_2D);
    bind();
    // Filtering and levels first: told that mipmaps follow, the driver allocates the whole chain
    // with level 0 (Mesa otherwise moves level 0 into a new allocation when level 1 arrives).
    // Each level is then made over the one above once that is uploaded, so the pixels cost
    // nothing beyond the decoded image.
    set_sample_mode(0x1011);
    glTexParameteri(_target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(_target, GL_TEXTURE_MAX_LEVEL, 16);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (GLint level = 0;; ++level) {
        glTexImage2D(_target, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        if (width == 1 && height == 1)
            break;
        KORImage::shrink_to_next_mip_level(pixels, width, height, KORImage::LOAD_RGBA);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    KORImage::free_image_data(pixels);
    unbind();
    return true;
}

bool KORGLTexture::load_cube_map(const std::vector<std::string>& paths)
{
    gen_texture_id(TEX_CUBE_MAP);
    bind();
    // A cube map has six faces; further paths would name targets that are not faces.
    if (paths.size() > CUBE_FACES)
        kor_report("texture: a cube map takes six images; %zu given, the first six are used", paths.size());
    else if (paths.size() < CUBE_FACES)
        kor_report("texture: a cube map takes six images; %zu given, the other faces stay empty",
                   paths.size());
    const size_t faces = paths.size() < CUBE_FACES ? paths.size() : CUBE_FACES;
    // Decoding and filtering six large images is most of a skybox's load time: the faces are
    // made side by side, as many at once as there are cores (each costs several times its
    // pixels while it decodes), and uploaded in order on this thread. With one core (a page
    // without threads reports one) each face is decoded in turn, as its upload asks for it.
    const int max_side = driver_limit(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    const size_t at_once = std::max(1u, std::thread::hardware_concurrency());
    const std::launch policy = at_once > 1 ? std::launch::async : std::launch::deferred;
    std::vector<std::future<MipChain>> pending(faces);
    auto start = [&](size_t k) {
        if (k < faces)
            pending[k] = std::async(policy, [&path = paths[k], max_side] {
                return decode_with_mipmaps(path, KORImage::LOAD_RGB, max_side);
            });
    };
    for (size_t k = 0; k < at_once; ++k)
        start(k);
    // Set before the faces arrive, so the driver allocates their chains once (see load_from_file).
    set_sample_mode(0x1001);
    glTexParameteri(_target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(_target, GL_TEXTURE_MAX_LEVEL, 16);
    size_t uploaded = 0;
    for (size_t k = 0; k < faces; ++k) {
        MipChain face = pending[k].get();
        start(k + at_once);
        if (face.base) {
            upload_mipmaps(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(k), GL_RGB, GL_RGB, face);
            ++uploaded;
        }
    }
    unbind();
    return uploaded == CUBE_FACES;
}

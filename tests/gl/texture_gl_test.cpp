#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "GLTestContext.h"
#include "KORAssert.h"
#include "KORGLTexture.h"
#include "TempDir.h"

namespace {

using TextureGL = GLTestContext;

TEST(Texture, ANewTextureHasNoNameAndDefaultFields)
{
    KORGLTexture t;
    EXPECT_EQ(t.get_id(), 0xFFFFFFFFu);
    EXPECT_EQ(t.get_format(), 0x200);
    EXPECT_EQ(t.get_samples(), 1);
    EXPECT_EQ(t.get_target(), static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(t.get_size(), glm::vec2(0, 0));
    for (int samples : {0, -3}) {
        t.set_samples(samples);
        EXPECT_EQ(t.get_samples(), 1);
    }
}

TEST(Texture, FormatCodesPickFormatsAndTypes)
{
    struct Case {
        int code;
        GLenum pixel_format;
        GLint internal_format;
        GLenum pixel_type;
    };
    const Case cases[] = {
        {0x200, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
        {0x100, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
        {0x400, GL_RED, GL_RED, GL_UNSIGNED_BYTE},
        {0x80200, GL_RGBA, GL_SRGB8_ALPHA8, GL_UNSIGNED_BYTE},
        {0x8000, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT24, GL_FLOAT},
        {0x1300, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_UNSIGNED_BYTE},
        {0x700, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    };
    for (const Case& c : cases) {
        auto info = KORGLTexture::get_format_info(c.code);
        EXPECT_EQ(info.pixel_format, c.pixel_format) << std::hex << c.code;
        EXPECT_EQ(info.internal_format, c.internal_format) << std::hex << c.code;
        EXPECT_EQ(info.pixel_type, c.pixel_type) << std::hex << c.code;
    }
}

TEST(Texture, AnisotropyIsLeftOffOnlyOnTheSoftwareRasteriser)
{
    struct Case {
        const char* renderer;
        float expected;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 1.0f},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 16.0f},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", 16.0f},   // LLVM in the name is not enough
        {nullptr, 16.0f},   // no context to ask
    };
    for (const Case& c : cases)
        EXPECT_EQ(KORGLTexture::anisotropy_for_renderer(c.renderer, 16.0f), c.expected) << (c.renderer ? c.renderer : "null");
}

TEST_F(TextureGL, SampleModesSetFilteringAndWrapping)
{
    struct Case {
        int mode;
        GLint min_filter, mag_filter, wrap;
    };
    const Case cases[] = {
        {0x001, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT},
        {0x010, GL_NEAREST, GL_NEAREST, GL_REPEAT},
        {0x1011, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT},
        {0x1000, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {0x1001, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_BORDER},
        {0x1010, GL_NEAREST, GL_NEAREST, GL_REPEAT},   // the wrap test sees the filter bits too
    };
    for (const Case& c : cases) {
        KORGLTexture t;
        t.set_size({4, 4});
        t.init();
        t.bind();
        t.set_sample_mode(c.mode);
        GLint min = 0, mag = 0, wrap_s = 0, wrap_t = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
        EXPECT_EQ(min, c.min_filter) << std::hex << c.mode;
        EXPECT_EQ(mag, c.mag_filter) << std::hex << c.mode;
        EXPECT_EQ(wrap_s, c.wrap) << std::hex << c.mode;
        EXPECT_EQ(wrap_t, c.wrap) << std::hex << c.mode;
        t.unbind();
    }
}

TEST_F(TextureGL, MultisampledAndEmptyTextures)
{
    KORGLTexture t;
    t.set_samples(4);
    t.gen_texture_id(KORGLTexture::TEX_2D);
    EXPECT_EQ(t.get_target(), static_cast<GLenum>(GL_TEXTURE_2D_MULTISAMPLE));
    t.set_samples(1);
    t.gen_texture_id(KORGLTexture::TEX_CUBE_MAP);
    EXPECT_EQ(t.get_target(), static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));

    KORAssertScope throw_instead_of_abort;
    KORGLTexture empty;
    EXPECT_THROW(empty.init(), KORAssertionError);
    empty.set_size({8, 0});
    EXPECT_THROW(empty.init(), KORAssertionError);
}

TEST_F(TextureGL, AGreyImageBecomesAnOpaqueRgbaTexture)
{
    TempDir dir;
    const unsigned char grey[6] = {0, 50, 100, 150, 200, 250};   // 3 x 2
    std::string path = dir.file("grey.png");
    stbi_write_png(path.c_str(), 3, 2, 1, grey, 3);
    KORGLTexture t;
    t.load_from_file(path);
    ASSERT_NE(t.get_id(), 0xFFFFFFFFu);
    EXPECT_EQ(t.get_size(), glm::vec2(0, 0));   // not filled in by a file load
    t.bind();
    unsigned char texels[6 * 4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(texels[4 * i], grey[i]) << i;
        EXPECT_EQ(texels[4 * i + 1], grey[i]) << i;
        EXPECT_EQ(texels[4 * i + 3], 255) << i;
    }
    GLint levels = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &levels);
    EXPECT_EQ(levels, 16);
    t.unbind();

    KORGLTexture missing;
    missing.load_from_file(dir.file("nothing.png"));
    EXPECT_EQ(missing.get_id(), 0xFFFFFFFFu);
}

// The levels a file texture gets are made on the CPU; they must be the levels GL would have
// made itself (here, the software rasteriser every test runs on), or distant textures would
// look different.
TEST_F(TextureGL, FileTexturesCarryTheMipmapsGlWouldGenerate)
{
    TempDir dir;
    const int width = 37, height = 22;   // odd and even extents, down to 1x1 in 6 levels
    std::vector<unsigned char> rgba(width * height * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<unsigned char>((i * 7919u + (i / 148) * 31u) % 251u);
    std::string path = dir.file("noise.png");
    stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4);

    KORGLTexture ours;
    ours.load_from_file(path);
    GLuint reference = 0;
    glGenTextures(1, &reference);
    glBindTexture(GL_TEXTURE_2D, reference);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);

    int w = width, h = height;
    for (int level = 0; level <= 5; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::vector<unsigned char> expected(static_cast<size_t>(w * h * 4)), actual(expected.size());
        glBindTexture(GL_TEXTURE_2D, reference);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, expected.data());
        ours.bind();
        GLint stored = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &stored);
        ASSERT_EQ(stored, w);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, actual.data());
        int worst = 0;
        for (size_t i = 0; i < actual.size(); ++i)
            worst = std::max(worst, std::abs(actual[i] - expected[i]));
        EXPECT_EQ(worst, 0);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    EXPECT_EQ(w * h, 1);
    ours.unbind();
    glDeleteTextures(1, &reference);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureGL, ACubeMapWithAMissingFaceBuildsTheOtherFive)
{
    TempDir dir;
    std::vector<std::string> paths;
    for (int k = 0; k < 6; ++k) {
        // An odd width: rows of 3-byte pixels that are not 4-byte aligned.
        std::vector<unsigned char> rgb(5 * 5 * 3, static_cast<unsigned char>(40 * k));
        std::string path = dir.file("face" + std::to_string(k) + ".png");
        if (k != 2)
            stbi_write_png(path.c_str(), 5, 5, 3, rgb.data(), 15);
        paths.push_back(path);
    }
    KORGLTexture t;
    t.load_cube_map(paths);
    t.bind();
    for (int k = 0; k < 6; ++k) {
        GLint width = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X + k, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, k == 2 ? 0 : 5) << "face " << k;
        if (k == 2)
            continue;
        std::vector<unsigned char> texels(5 * 5 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + k, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        EXPECT_EQ(texels.back(), 40 * k) << "face " << k;   // the last texel is intact: rows were read right
    }
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_BORDER);
    t.unbind();

    testing::internal::CaptureStderr();
    KORGLTexture seven;
    paths.push_back(paths[0]);
    seven.load_cube_map(paths);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "texture: a cube map takes six images; 7 given, the first six are used\n");
}

} // namespace

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "GLTestContext.h"
#include "KORAssert.h"
#include "KORGLTexture.h"
#include "LuaGLTest.h"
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
        {0x200, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE},
        {0x100, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE},
        {0x400, GL_RED, GL_R8, GL_UNSIGNED_BYTE},
        {0x80200, GL_RGBA, GL_SRGB8_ALPHA8, GL_UNSIGNED_BYTE},
        {0x8000, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT24, GL_FLOAT},
        {0x1300, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_UNSIGNED_BYTE},
        {0x700, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE},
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
    // Seamless filtering ignores a cube map's wrap mode: clamping to the edge, which every GL
    // dialect has, samples the same as a border would.
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    t.unbind();

    testing::internal::CaptureStderr();
    KORGLTexture seven;
    paths.push_back(paths[0]);
    seven.load_cube_map(paths);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "texture: a cube map takes six images; 7 given, the first six are used\n"
              "texture: cannot read '" + paths[2] + "': No such file or directory\n");
}

// The start of a PNG file: its signature and a header declaring the size, and nothing of the
// pixels (the reader does not check the header's checksum).
std::string png_header(uint32_t width, uint32_t height)
{
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
    bytes += std::string("\x08\x06\0\0\0\0\0\0\0", 9);   // 8-bit RGBA, checksum
    return bytes;
}

// A small file may declare an image of gigabytes: one larger than the driver's limit is refused
// from its header alone, with a line naming it, and the texture stays empty.
TEST_F(TextureGL, ImagesLargerThanTheDriverTakesAreRefusedBeforeDecoding)
{
    GLint max_2d = 0, max_cube = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_2d);
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &max_cube);
    TempDir dir;
    const std::string wide = dir.write("wide.png", png_header(static_cast<uint32_t>(max_2d) + 1, 4));
    const std::string tall = dir.write("tall.png", png_header(4, static_cast<uint32_t>(max_cube) + 1));
    testing::internal::CaptureStderr();
    KORGLTexture flat;
    flat.load_from_file(wide);
    EXPECT_EQ(flat.get_id(), 0xFFFFFFFFu);
    KORGLTexture cube;
    cube.load_cube_map({tall, tall, tall, tall, tall, tall});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "texture: '" + wide + "' is " + std::to_string(max_2d + 1) + "x4, larger than the " +
                  std::to_string(max_2d) + " texels a side this driver takes\n" +
                  [&] {
                      std::string lines;
                      for (int k = 0; k < 6; ++k)
                          lines += "texture: '" + tall + "' is 4x" + std::to_string(max_cube + 1) + ", larger than the " +
                                   std::to_string(max_cube) + " texels a side this driver takes\n";
                      return lines;
                  }());
    cube.bind();
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 0);
    cube.unbind();
}

size_t resident_bytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(std::strlen(field))) * 1024;
    return 0;
}

// What loading an accepted image costs at its peak, beyond the memory the process held before:
// the decoded pixels and the driver's copy with its mipmaps are about 2.3 times the decoded
// size; decoding into a chain of levels held beside the driver's, which had to move its level 0
// when level 1 came, cost 3.7 times.
TEST_F(TextureGL, ALoadedImageCostsLittleMoreThanItsPixelsAndTheDriversCopy)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's allocator holds freed memory back, so the peak is not the engine's";
#endif
    const int side = 4096;
    const size_t decoded = size_t(side) * side * 4;
    TempDir dir;
    const std::string path = dir.file("zeros.png");
    {
        std::vector<unsigned char> zeros(decoded);
        ASSERT_TRUE(stbi_write_png(path.c_str(), side, side, 4, zeros.data(), side * 4));
    }
    std::ofstream("/proc/self/clear_refs") << "5";   // the peak starts again from here
    const size_t before = resident_bytes("VmRSS:");
    KORGLTexture t;
    t.load_from_file(path);
    ASSERT_NE(t.get_id(), 0xFFFFFFFFu);
    const double cost = static_cast<double>(resident_bytes("VmHWM:") - before) / static_cast<double>(decoded);
    EXPECT_LT(cost, 3.0);
    EXPECT_GT(cost, 1.0);   // the measure sees the load at all
}

// What a script learns when an image or a font does not load: false (0 from an atlas's init,
// like every init) and one line that names the file as the script gave it.
using LoadResults = LuaGLTest;

TEST_F(LoadResults, ScriptsGetTrueOrFalseAndOneLineNamingTheFile)
{
    TempDir dir;
    const unsigned char pixel[3] = {10, 20, 30};
    const std::string image = dir.file("one.png");
    stbi_write_png(image.c_str(), 1, 1, 3, pixel, 3);
    const std::string text = dir.write("notes.png", "not an image\n");
    const std::string six = "'" + image + "', '" + image + "', '" + image + "', '" + image + "', '" + image + "'";
    struct Case {
        std::string expression;
        const char* result;
        std::string err;
    };
    const std::string missing = ": No such file or directory\n";
    const Case cases[] = {
        {"KORGLTexture():load_from_file('" + image + "')", "true", ""},
        {"KORGLTexture():load_from_file('crate.png')", "false", "texture: cannot read 'crate.png'" + missing},
        {"KORGLTexture():load_from_file('" + text + "')", "false", "texture: cannot read '" + text + "': unknown image type\n"},
        {"KORGLTexture():load_cube_map({" + six + ", '" + image + "'})", "true", ""},
        {"KORGLTexture():load_cube_map({" + six + ", 'starsFT.png'})", "false", "texture: cannot read 'starsFT.png'" + missing},
        {"KORGLTexture():load_cube_map({'" + image + "'})", "false",
         "texture: a cube map takes six images; 1 given, the other faces stay empty\n"},
        {"atlas('nofont.ttf'):init()", "0", "font: cannot read 'nofont.ttf'" + missing},
        {"atlas('" + image + "'):init()", "0", "font: cannot read '" + image + "': unknown file format\n"},
        {"atlas('/usr/share/fonts/truetype/eurofurence/eurof55.ttf'):init()", "1", ""},
    };
    ASSERT_EQ(run("function atlas(path)\n"
                  "  local a = KORFontAtlas()\n"
                  "  a:set_size(ivec2(64, 64)); a:set_font_size(12); a:set_charset('ab'); a:set_font_path(path)\n"
                  "  return a\n"
                  "end\n"),
              "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        testing::internal::CaptureStderr();
        EXPECT_EQ(eval(c.expression), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
}

} // namespace

#include "Images.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace assetgen {
namespace {

struct Vec3 {
    double x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalized(Vec3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }
Vec3 mix(Vec3 a, Vec3 b, double t) { return a * (1.0 - t) + b * t; }

// A small PCG generator of our own, so the pictures do not depend on the standard library's engines.
class Random {
public:
    explicit Random(uint64_t seed) : _state(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    uint32_t next()
    {
        const uint64_t old = _state;
        _state = old * 6364136223846793005ULL + 1442695040888963407ULL;
        const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        const uint32_t rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    }
    double uniform() { return next() / 4294967296.0; }
    double gaussian()
    {
        const double u = std::max(uniform(), 1e-12);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * uniform());
    }

private:
    uint64_t _state;
};

uint32_t hash3(int x, int y, int z)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(z) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double lattice(int x, int y, int z) { return hash3(x, y, z) / 4294967295.0; }

double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise over 3D space; sampling it at a direction makes any pattern continuous over the sphere,
// which is what keeps the skybox's faces seamless.
double value_noise(Vec3 p)
{
    const int ix = static_cast<int>(std::floor(p.x)), iy = static_cast<int>(std::floor(p.y)),
              iz = static_cast<int>(std::floor(p.z));
    const double fx = smooth(p.x - ix), fy = smooth(p.y - iy), fz = smooth(p.z - iz);
    double c[2][2];
    for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy)
            c[dz][dy] = lattice(ix, iy + dy, iz + dz) * (1 - fx) + lattice(ix + 1, iy + dy, iz + dz) * fx;
    const double a = c[0][0] * (1 - fy) + c[0][1] * fy;
    const double b = c[1][0] * (1 - fy) + c[1][1] * fy;
    return a * (1 - fz) + b * fz;
}

double fbm(Vec3 p, int octaves)
{
    double sum = 0.0, amplitude = 0.5;
    for (int k = 0; k < octaves; ++k) {
        sum += amplitude * value_noise(p);
        p = p * 2.03 + Vec3{17.1, 3.7, 9.3};
        amplitude *= 0.5;
    }
    return sum;
}

struct Image {
    int width = 0, height = 0;
    std::vector<Vec3> pixels;   // linear light

    Image(int w, int h, Vec3 fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    Vec3& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

uint8_t to_byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

// Linear values go out through an exponential shoulder (bright stars saturate softly instead of clipping)
// and the display's gamma; a hashed dither keeps the dark gradients from banding.
bool save_tone_mapped(const Image& image, double exposure, const std::string& path, int seed, std::string* error)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Vec3 c = image.pixels[static_cast<size_t>(y) * image.width + x];
            const double dither = (lattice(x, y, seed) - 0.5) / 255.0;
            const double channels[3] = {c.x, c.y, c.z};
            for (int k = 0; k < 3; ++k) {
                const double mapped = 1.0 - std::exp(-exposure * std::max(channels[k], 0.0));
                bytes[(static_cast<size_t>(y) * image.width + x) * 3 + k] =
                    to_byte(std::pow(mapped, 1.0 / 2.2) + dither);
            }
        }
    if (!stbi_write_png(path.c_str(), image.width, image.height, 3, bytes.data(), image.width * 3)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// ---- starfield -----------------------------------------------------------------------------------

// A face is the plane one unit along `axis`; a texel at face coordinates (s, t) in [-1, 1] looks along
// axis + s * right + t * down. The order and orientation are those of the cube-map targets the engine
// uploads the files to: +X, -X, +Y, -Y, +Z, -Z, first image row at t = -1.
struct SkyFace {
    const char* file;
    Vec3 axis, right, down;
};

const std::array<SkyFace, 6> SKY_FACES = {{
    {"starsLF.png", {1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
    {"starsRT.png", {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {"starsUP.png", {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    {"starsDN.png", {0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    {"starsBK.png", {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
    {"starsFT.png", {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
}};

constexpr int STAR_COUNT = 14000;
// The plane of the galaxy's band, tilted so that it crosses several faces diagonally.
const Vec3 BAND_NORMAL = normalized({0.35, 0.85, -0.4});

struct Star {
    Vec3 dir;
    Vec3 color;
    double brightness;
};

Vec3 random_direction(Random& random)
{
    const double z = 2.0 * random.uniform() - 1.0;
    const double phi = 6.283185307179586 * random.uniform();
    const double r = std::sqrt(1.0 - z * z);
    return {r * std::cos(phi), r * std::sin(phi), z};
}

// Star colours from hot to cool, weighted towards the white and yellow middle as the sky is.
Vec3 star_color(double u)
{
    static const Vec3 PALETTE[] = {{0.62, 0.72, 1.0}, {0.82, 0.88, 1.0}, {1.0, 1.0, 1.0},
                                   {1.0, 0.93, 0.78}, {1.0, 0.8, 0.58}, {1.0, 0.62, 0.45}};
    const double weights[] = {0.08, 0.22, 0.3, 0.22, 0.12, 0.06};
    for (int k = 0; k < 6; ++k) {
        if (u < weights[k])
            return PALETTE[k];
        u -= weights[k];
    }
    return PALETTE[5];
}

std::vector<Star> make_stars()
{
    Random random(0x57A25);
    std::vector<Star> stars;
    stars.reserve(STAR_COUNT);
    for (int k = 0; k < STAR_COUNT; ++k) {
        Vec3 dir = random_direction(random);
        // Two stars in five crowd towards the band, as they do along a galaxy's disc.
        if (k % 5 < 2)
            dir = normalized(dir + BAND_NORMAL * (-dot(dir, BAND_NORMAL) * (1.0 - 0.25 * std::fabs(random.gaussian()))));
        const double brightness = 0.05 + 0.95 * std::pow(random.uniform(), 9.0);
        stars.push_back({dir, star_color(random.uniform()), brightness});
    }
    return stars;
}

Vec3 texel_direction(const SkyFace& face, int x, int y, int size)
{
    const double s = 2.0 * (x + 0.5) / size - 1.0;
    const double t = 2.0 * (y + 0.5) / size - 1.0;
    return normalized(face.axis + face.right * s + face.down * t);
}

Vec3 nebula(Vec3 dir)
{
    const double band = std::exp(-std::pow(dot(dir, BAND_NORMAL), 2.0) / 0.05);
    const double cloud = std::pow(fbm(dir * 3.0, 6), 2.2);
    const double tint = fbm(dir * 1.7 + Vec3{5.0, 1.0, 2.0}, 3);
    const Vec3 color = mix(Vec3{0.10, 0.12, 0.42}, Vec3{0.45, 0.12, 0.38}, std::clamp(tint * 2.0 - 0.5, 0.0, 1.0));
    return Vec3{0.002, 0.003, 0.008} + color * (0.09 * band * cloud + 0.01 * cloud);
}

// Stars are splatted by their angle from each texel's direction, so one that straddles an edge lands
// on both faces with the same profile.
void splat_star(Image& image, const SkyFace& face, const Star& star)
{
    const double along = dot(star.dir, face.axis);
    if (along <= 0.4)
        return;
    const int size = image.width;
    const double texel_angle = 2.0 / size;
    const double sigma = texel_angle * (0.45 + 1.3 * star.brightness);
    const bool halo = star.brightness > 0.55;
    const double reach = (halo ? 5.0 : 3.0) * sigma;
    const double s = dot(star.dir, face.right) / along;
    const double t = dot(star.dir, face.down) / along;
    const double cx = (s + 1.0) * size / 2.0 - 0.5, cy = (t + 1.0) * size / 2.0 - 0.5;
    // Texels shrink in angle towards the corners (down to a third), so the window is sized for that.
    const int radius = static_cast<int>(std::ceil(3.0 * reach / texel_angle)) + 1;
    const int x0 = std::max(0, static_cast<int>(cx) - radius), x1 = std::min(size - 1, static_cast<int>(cx) + radius);
    const int y0 = std::max(0, static_cast<int>(cy) - radius), y1 = std::min(size - 1, static_cast<int>(cy) + radius);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const Vec3 d = texel_direction(face, x, y, size);
            const Vec3 diff = d + star.dir * -1.0;
            const double angle2 = dot(diff, diff);
            if (angle2 > reach * reach)
                continue;
            double value = 2.4 * star.brightness * std::exp(-angle2 / (2.0 * sigma * sigma));
            if (halo)
                value += 0.05 * star.brightness * std::exp(-angle2 / (2.0 * 6.25 * sigma * sigma));
            image.at(x, y) = image.at(x, y) + star.color * value;
        }
}

}  // namespace

bool write_starfield(const std::string& dir, std::string* error)
{
    const std::vector<Star> stars = make_stars();
    for (size_t f = 0; f < SKY_FACES.size(); ++f) {
        const SkyFace& face = SKY_FACES[f];
        Image image(SKY_FACE_SIZE, SKY_FACE_SIZE, {0, 0, 0});
        for (int y = 0; y < SKY_FACE_SIZE; ++y)
            for (int x = 0; x < SKY_FACE_SIZE; ++x)
                image.at(x, y) = nebula(texel_direction(face, x, y, SKY_FACE_SIZE));
        for (const Star& star : stars)
            splat_star(image, face, star);
        if (!save_tone_mapped(image, 1.6, dir + "/" + face.file, static_cast<int>(f), error))
            return false;
    }
    return true;
}

bool write_model_texture(const std::string& dir, std::string* error)
{
    // The show lights the model with ambient 0.5 (later 0.9) plus a directional 0.9 and clamps the
    // sum at 1: a white surface comes out white wherever the light reaches it, and the figure's
    // form is lost. This grey keeps the lit side below the clamp over most of the body.
    const int size = 16;
    const uint8_t grey = 0xA8;
    const std::vector<uint8_t> bytes(size * size * 3, grey);
    const std::string path = dir + "/white.png";
    if (!stbi_write_png(path.c_str(), size, size, 3, bytes.data(), size * 3)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// ---- magazine cover ------------------------------------------------------------------------------

namespace {

class Lettering {
public:
    explicit Lettering(FT_Library library) : _library(library) {}
    ~Lettering()
    {
        if (_face)
            FT_Done_Face(_face);
    }
    Lettering(const Lettering&) = delete;
    Lettering& operator=(const Lettering&) = delete;

    bool open(const std::string& path, std::string* error)
    {
        if (FT_New_Face(_library, path.c_str(), 0, &_face) != 0) {
            *error = "cannot open font " + path;
            return false;
        }
        return true;
    }

    // Width in pixels of a line at the given size, kerning and extra letter spacing included.
    double measure(const std::string& text, int pixel_size, double tracking)
    {
        double pen = 0.0;
        walk(text, pixel_size, tracking, [&](FT_GlyphSlot slot, double x) { pen = x + slot->advance.x / 64.0; });
        return pen;
    }

    // Coverage of each glyph is blended over the image in `color`, the baseline at `baseline`.
    void draw(Image& image, const std::string& text, int pixel_size, double tracking, double left, int baseline,
              Vec3 color, double opacity = 1.0)
    {
        walk(text, pixel_size, tracking, [&](FT_GlyphSlot slot, double x) {
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
                return;
            const FT_Bitmap& bitmap = slot->bitmap;
            const int ox = static_cast<int>(std::lround(left + x)) + slot->bitmap_left;
            const int oy = baseline - slot->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row)
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    const int px = ox + static_cast<int>(col), py = oy + static_cast<int>(row);
                    if (px < 0 || py < 0 || px >= image.width || py >= image.height)
                        continue;
                    const double a = opacity * bitmap.buffer[row * bitmap.pitch + col] / 255.0;
                    image.at(px, py) = mix(image.at(px, py), color, a);
                }
        });
    }

private:
    template <typename Visit>
    void walk(const std::string& text, int pixel_size, double tracking, Visit visit)
    {
        FT_Set_Pixel_Sizes(_face, 0, static_cast<FT_UInt>(pixel_size));
        double pen = 0.0;
        FT_UInt previous = 0;
        for (unsigned char c : text) {
            const FT_UInt index = FT_Get_Char_Index(_face, c);
            if (previous && index) {
                FT_Vector kern;
                if (FT_Get_Kerning(_face, previous, index, FT_KERNING_DEFAULT, &kern) == 0)
                    pen += kern.x / 64.0;
            }
            if (FT_Load_Glyph(_face, index, FT_LOAD_DEFAULT) != 0)
                continue;
            visit(_face->glyph, pen);
            pen += _face->glyph->advance.x / 64.0 + tracking;
            previous = index;
        }
    }

    FT_Library _library;
    FT_Face _face = nullptr;
};

// The cover picture: a sun rising behind layered ridges, rings of light around it.
void paint_cover_picture(Image& image)
{
    const double horizon = 1010.0;
    const Vec3 sun_centre{500.0, 820.0, 0.0};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double v = y / static_cast<double>(image.height);
            Vec3 sky = mix(Vec3{0.03, 0.04, 0.16}, Vec3{0.55, 0.18, 0.22}, std::pow(std::clamp(v / 0.72, 0.0, 1.0), 1.6));
            sky = mix(sky, Vec3{1.0, 0.55, 0.18}, std::pow(std::clamp((v - 0.5) / 0.22, 0.0, 1.0), 2.0));
            const double dx = x - sun_centre.x, dy = y - sun_centre.y;
            const double r = std::sqrt(dx * dx + dy * dy);
            sky = sky + Vec3{1.0, 0.7, 0.35} * (0.6 * std::exp(-r / 140.0));
            const double ring = std::fmod(r, 46.0);
            if (r > 200.0 && r < 480.0)
                sky = sky + Vec3{1.0, 0.85, 0.6} * (0.08 * std::exp(-std::pow(ring - 23.0, 2.0) / 6.0) * (480.0 - r) / 280.0);
            if (r < 150.0)
                sky = mix(sky, Vec3{1.0, 0.93, 0.7}, std::clamp(150.0 - r, 0.0, 1.0));
            image.at(x, y) = sky;
        }
    // Three ridges, each darker and nearer; haze keeps the far ones pale.
    const Vec3 ridge_colors[] = {{0.42, 0.2, 0.3}, {0.2, 0.08, 0.2}, {0.05, 0.02, 0.08}};
    for (int layer = 0; layer < 3; ++layer)
        for (int x = 0; x < image.width; ++x) {
            const double n = fbm(Vec3{x / (260.0 - layer * 50.0), layer * 7.3, 0.5}, 5);
            const double top = horizon - 150.0 + layer * 110.0 - (n - 0.5) * (260.0 + layer * 60.0);
            for (int y = std::max(0, static_cast<int>(top)); y < image.height; ++y) {
                const double edge = std::clamp(y - top, 0.0, 1.0);
                image.at(x, y) = mix(image.at(x, y), ridge_colors[layer], edge);
            }
        }
}

void shade_band(Image& image, int top, int bottom, double opacity)
{
    for (int y = std::max(0, top); y < std::min(image.height, bottom); ++y)
        for (int x = 0; x < image.width; ++x)
            image.at(x, y) = image.at(x, y) * (1.0 - opacity);
}

}  // namespace

bool write_icons(const std::string& dir, std::string* error)
{
    Image cover(COVER_WIDTH, COVER_HEIGHT, {0, 0, 0});
    paint_cover_picture(cover);
    // The square around the sun and the ridges below it, without the lettering.
    const int side = 720, left = 140, top = 540;
    for (int size : {48, 128, 256}) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size) * size * 4);
        const double step = static_cast<double>(side) / size;
        // Rounded corners, as desktop icons have them; their edge is antialiased by coverage.
        const double radius = 0.18 * size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Each icon pixel is the mean of the cover pixels it covers.
                Vec3 sum{0, 0, 0};
                int count = 0;
                for (int sy = static_cast<int>(y * step); sy < static_cast<int>((y + 1) * step); ++sy)
                    for (int sx = static_cast<int>(x * step); sx < static_cast<int>((x + 1) * step); ++sx) {
                        sum = sum + cover.at(left + sx, top + sy);
                        ++count;
                    }
                const Vec3 c = sum * (1.0 / std::max(count, 1));
                const double cx = std::clamp(x + 0.5, radius, size - radius);
                const double cy = std::clamp(y + 0.5, radius, size - radius);
                const double outside = std::hypot(x + 0.5 - cx, y + 0.5 - cy) - radius;
                uint8_t* p = &bytes[(static_cast<size_t>(y) * size + x) * 4];
                p[0] = to_byte(c.x);
                p[1] = to_byte(c.y);
                p[2] = to_byte(c.z);
                p[3] = to_byte(std::clamp(0.5 - outside, 0.0, 1.0));
            }
        const std::string path = dir + "/aurelune-" + std::to_string(size) + ".png";
        if (!stbi_write_png(path.c_str(), size, size, 4, bytes.data(), size * 4)) {
            *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

bool write_cover(const std::string& dir, const std::string& font_dir, std::string* error)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        *error = "cannot start FreeType";
        return false;
    }
    bool ok = true;
    {
        Lettering bold(library), regular(library);
        ok = bold.open(font_dir + "/eurof75.ttf", error) && regular.open(font_dir + "/eurof55.ttf", error);
        if (ok) {
            Image image(COVER_WIDTH, COVER_HEIGHT, {0, 0, 0});
            paint_cover_picture(image);
            const Vec3 white{1.0, 1.0, 1.0}, cream{1.0, 0.9, 0.7}, ink{0.02, 0.02, 0.06};

            // The masthead fills the width between the margins whatever the face's proportions.
            const std::string masthead = "VELLUMO";
            const double target = COVER_WIDTH - 2 * 50;
            const int masthead_size = static_cast<int>(300.0 * target / bold.measure(masthead, 300, 6.0));
            const double masthead_left = (COVER_WIDTH - bold.measure(masthead, masthead_size, 6.0)) / 2.0;
            bold.draw(image, masthead, masthead_size, 6.0, masthead_left + 6, 262, ink, 0.6);
            bold.draw(image, masthead, masthead_size, 6.0, masthead_left, 256, white);

            const std::string issue_line = "ISSUE 07  -  WINTER 2026  -  EUR 12.90";
            regular.draw(image, issue_line, 34, 2.0, (COVER_WIDTH - regular.measure(issue_line, 34, 2.0)) / 2.0, 318,
                         cream);

            bold.draw(image, "THE QUIET", 84, 2.0, 56, 470, white);
            bold.draw(image, "ISSUE", 84, 2.0, 56, 552, white);
            regular.draw(image, "Learning to sit still", 40, 0.0, 58, 606, cream);
            regular.draw(image, "in a noisy century", 40, 0.0, 58, 650, cream);

            shade_band(image, 1150, COVER_HEIGHT, 0.55);
            bold.draw(image, "POLYGONS ALL THE WAY DOWN", 46, 1.0, 56, 1218, white);
            regular.draw(image, "A tunnel of light, drawn by a machine", 36, 0.0, 56, 1262, cream);
            bold.draw(image, "THE SOUND OF STILLNESS", 46, 1.0, 56, 1330, white);
            regular.draw(image, "Interview: music for the long breath", 36, 0.0, 56, 1374, cream);

            // The cover was lettered in display space; store it without the sky's exposure shoulder.
            std::vector<uint8_t> bytes(static_cast<size_t>(COVER_WIDTH) * COVER_HEIGHT * 3);
            for (size_t k = 0; k < image.pixels.size(); ++k) {
                const Vec3 c = image.pixels[k];
                bytes[k * 3 + 0] = to_byte(c.x);
                bytes[k * 3 + 1] = to_byte(c.y);
                bytes[k * 3 + 2] = to_byte(c.z);
            }
            const std::string path = dir + "/kansi.png";
            if (!stbi_write_png(path.c_str(), COVER_WIDTH, COVER_HEIGHT, 3, bytes.data(), COVER_WIDTH * 3)) {
                *error = "cannot write " + path;
                ok = false;
            }
        }
    }
    FT_Done_FreeType(library);
    return ok;
}

}  // namespace assetgen

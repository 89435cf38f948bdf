#include "Model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <queue>
#include <vector>

#include <stb/stb_image_write.h>

namespace assetgen {

namespace {

// The figure is modelled in its own units and only fitted to SEATED_MODEL_HEIGHT at the end, so
// the body's shapes below can be moved without recomputing the file's dimensions by hand.
constexpr double CELL = 2.0;        // sampling step: fine enough for lips, eyelids and fingers
constexpr int COARSE = 4;           // cells a side of the blocks the first, coarse pass judges
constexpr size_t TRIANGLES = 66000; // what the sampled surface is simplified to
constexpr double LONGEST_EDGE = 12.0;
constexpr double BOX_MIN[3] = {-212.0, -8.0, -188.0};
constexpr double BOX_MAX[3] = {212.0, 412.0, 196.0};
constexpr double PI = 3.14159265358979323846;

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(Vec3 a) { return std::sqrt(dot(a, a)); }

// Every shape below returns a signed distance (or a close stand-in for one): negative inside.

// Not an exact distance, but its error stays small near the surface, which is all the blending
// and the polygoniser look at, and it costs two square roots instead of an iterative solve.
double ellipsoid(Vec3 p, Vec3 centre, Vec3 radii)
{
    const Vec3 q = p - centre;
    const Vec3 a {q.x / radii.x, q.y / radii.y, q.z / radii.z};
    const Vec3 b {a.x / radii.x, a.y / radii.y, a.z / radii.z};
    const double k1 = length(b);
    if (k1 < 1e-12)
        return -std::min({radii.x, radii.y, radii.z});
    const double k0 = length(a);
    return k0 * (k0 - 1.0) / k1;
}

// A segment swept by a sphere whose radius runs linearly from ra to rb: limbs taper toward the
// hands and feet. The taper makes it slightly inexact, which the blends absorb.
double limb(Vec3 p, Vec3 a, Vec3 b, double ra, double rb)
{
    const Vec3 ab = b - a, ap = p - a;
    const double t = std::clamp(dot(ap, ab) / dot(ab, ab), 0.0, 1.0);
    return length(ap - ab * t) - (ra + (rb - ra) * t);
}

// Polynomial smooth minimum: the union of two shapes with a fillet about k wide where they
// meet, so joints read as flesh rather than as intersecting solids.
double blend(double a, double b, double k)
{
    const double h = std::max(k - std::abs(a - b), 0.0) / k;
    return std::min(a, b) - h * h * k * 0.25;
}

// Takes `hole` out of `shape`, rounding the rim about k wide: sockets, creases and seams.
double carve(double shape, double hole, double k)
{
    return -blend(-shape, hole, k);
}

double smoothstep(double edge0, double edge1, double x)
{
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// The cushion is an oval; its own angle and radius are measured with z stretched to x's scale.
constexpr double CUSHION_RADIUS_X = 188.0, CUSHION_RADIUS_Z = 160.0, CUSHION_STRETCH = CUSHION_RADIUS_X / CUSHION_RADIUS_Z;

// `p` turned about the vertical so that the nearest of `count` directions round the cushion lies
// along +z; x is then the offset across that direction.
Vec3 nearest_sector(Vec3 p, int count, double offset)
{
    const double sector = 2.0 * PI / count;
    const double angle = std::atan2(p.x, p.z) - offset;
    const double turn = std::round(angle / sector) * sector + offset;
    const double c = std::cos(turn), s = std::sin(turn);
    return {p.x * c - p.z * s, p.y, p.x * s + p.z * c};
}

// A rounded drum on a ring of lotus petals, its underside tufted: seams run from a dimpled
// centre to a piped rim, so the face the camera starts under has shape of its own.
double cushion(Vec3 p)
{
    constexpr double HALF_HEIGHT = 22.0, CENTRE_Y = 26.0, ROUND = 16.0;
    const Vec3 q {p.x, p.y, p.z * CUSHION_STRETCH};
    const double radial = std::hypot(q.x, q.z) - (CUSHION_RADIUS_X - 8.0 - ROUND);
    const double vertical = std::abs(p.y - CENTRE_Y) - (HALF_HEIGHT - ROUND);
    double d = std::min(std::max(radial, vertical), 0.0) + std::hypot(std::max(radial, 0.0), std::max(vertical, 0.0)) - ROUND;
    if (d > 40.0)
        return d;   // the petals, piping and seams all lie within reach of the drum

    // Two rows of petals, the lower row turned half a petal, leaning out from the drum.
    constexpr int PETALS = 22;
    for (int row = 0; row < 2; ++row) {
        const Vec3 s = nearest_sector(q, PETALS, row * PI / PETALS);
        const double y = row == 0 ? 30.0 : 14.0;
        double petal = ellipsoid(s, {0.0, y, CUSHION_RADIUS_X - 14.0}, {19.0, 17.0, 12.0});
        petal = blend(petal, limb(s, {0.0, y, CUSHION_RADIUS_X - 4.0}, {0.0, y + (row == 0 ? 14.0 : -10.0), CUSHION_RADIUS_X - 6.0}, 5.0, 1.5), 6.0);
        d = blend(d, petal, 7.0);
    }

    // Piping round the underside's edge, seams from it to the centre, panels puffed out between
    // the seams, and the tuft's dimple. The camera first sees the figure from below, where only
    // the ambient light reaches: the creases these make are what shade the underside.
    const double ring = std::hypot(std::hypot(q.x, q.z) - (CUSHION_RADIUS_X - 36.0), p.y - 6.0) - 4.5;
    d = blend(d, ring, 5.0);
    const Vec3 s = nearest_sector(q, 12, 0.0);
    const double from_centre = std::hypot(q.x, q.z);
    d -= 3.0 * smoothstep(0.0, 24.0, std::abs(s.x)) * smoothstep(14.0, 4.0, p.y) * smoothstep(16.0, 40.0, from_centre) *
         smoothstep(CUSHION_RADIUS_X - 36.0, CUSHION_RADIUS_X - 60.0, from_centre);
    d = carve(d, limb(s, {0.0, 3.0, 18.0}, {0.0, 3.0, CUSHION_RADIUS_X - 48.0}, 3.5, 3.5), 3.5);
    d = carve(d, ellipsoid(p, {0.0, 3.0, 0.0}, {14.0, 5.0, 14.0}), 3.0);
    return d;
}

// Snail-shell curls over a dome: balls on a grid laid over the dome in elevation and azimuth,
// so the hair has form without a shape per curl. The nearest balls of the neighbouring rows and
// columns are all measured: taking only the nearest grid point would make the field jump where
// one grid cell meets the next, and the polygoniser would tear the surface there. `keep` says
// which ball centres belong to the hair.
template <typename Keep>
double curls(Vec3 p, Vec3 centre, Vec3 radii, double spacing, double radius, double k, Keep keep)
{
    const Vec3 q = p - centre;
    const Vec3 unit {q.x / radii.x, q.y / radii.y, q.z / radii.z};
    const double r = length(unit);
    if (r < 1e-9)
        return 1e9;
    const double mean = (radii.x + radii.y + radii.z) / 3.0;
    const double row_step = spacing / mean;
    const double elevation = std::asin(std::clamp(unit.y / r, -1.0, 1.0));
    const double azimuth = std::atan2(unit.x, unit.z);
    const int nearest_row = static_cast<int>(std::lround(elevation / row_step));
    // The rows stop short of the pole, leaving a pit there in a ring of balls: a ball at the
    // pole fills it.
    const Vec3 pole = centre + Vec3 {0.0, elevation > 0.0 ? radii.y : -radii.y, 0.0};
    double d = keep(pole) ? length(p - pole) - radius : 1e9;
    for (int row = nearest_row - 1; row <= nearest_row + 1; ++row) {
        const double at_elevation = row * row_step;
        if (std::abs(at_elevation) > PI / 2.0)
            continue;
        const int in_row = std::max(1, static_cast<int>(std::lround(2.0 * PI * std::cos(at_elevation) / row_step)));
        const double column_step = 2.0 * PI / in_row;
        const double stagger = (row & 1) * column_step * 0.5;
        const long nearest_column = std::lround((azimuth - stagger) / column_step);
        for (long column = nearest_column - 1; column <= nearest_column + 1; ++column) {
            const double at_azimuth = column * column_step + stagger;
            const Vec3 direction {std::cos(at_elevation) * std::sin(at_azimuth), std::sin(at_elevation),
                                  std::cos(at_elevation) * std::cos(at_azimuth)};
            const Vec3 at = centre + Vec3 {direction.x * radii.x, direction.y * radii.y, direction.z * radii.z};
            if (keep(at))
                d = blend(d, length(p - at) - radius, k);
        }
    }
    return d;
}

// Drapery: shallow ridges of the given wavelength across `across`, fading out by `weight`.
double folds(double across, double wavelength, double depth, double weight)
{
    return depth * weight * std::sin(2.0 * PI * across / wavelength);
}

double head(Vec3 p)
{
    // Far from the head its detail cannot matter: every blend it takes part in is narrower.
    const double bound = ellipsoid(p, {0, 350, -4}, {46, 62, 50});
    if (bound > 30.0)
        return bound;
    const Vec3 m {std::abs(p.x), p.y, p.z};
    double d = ellipsoid(p, {0, 344, -4}, {35, 45, 39});
    d = blend(d, ellipsoid(p, {0, 326, 6}, {30, 24, 31}), 12);              // cheeks and jaw
    d = blend(d, ellipsoid(p, {0, 309, 24}, {11, 8, 9}), 8);                // chin

    d = blend(d, limb(m, {4, 357, 34}, {24, 357.5, 27.5}, 2.6, 2.0), 6);    // brow
    d = carve(d, ellipsoid(m, {13, 348.5, 37.5}, {9.5, 5.5, 5}), 3);        // eye sockets
    d = blend(d, ellipsoid(m, {13, 347.5, 31.8}, {8.5, 4.6, 4.2}), 1.5);    // lowered lids
    d = carve(d, ellipsoid(m, {13.5, 346.0, 36.6}, {7.5, 1.1, 2.2}), 0.8);  // the lids' line

    d = blend(d, limb(p, {0, 356, 35.5}, {0, 337, 42.5}, 3.2, 5.2), 3);     // nose
    d = blend(d, ellipsoid(m, {5.5, 335.5, 38.5}, {4.5, 3.5, 4}), 2.5);     // its wings
    d = carve(d, ellipsoid(m, {3.5, 332.5, 40}, {1.8, 1.2, 2.5}), 0.8);     // nostrils

    d = blend(d, ellipsoid(p, {0, 324.5, 35}, {10, 3, 3.6}), 2);            // upper lip
    d = blend(d, ellipsoid(p, {0, 318.5, 34.4}, {8, 3.2, 3.6}), 2);         // lower lip
    d = carve(d, ellipsoid(p, {0, 321.6, 38.0}, {9.5, 0.9, 2.4}), 0.8);     // between them

    // Long ears with hollow shells and heavy lobes.
    double ears = ellipsoid(m, {36.5, 341, -8}, {5, 19, 10});
    ears = blend(ears, limb(m, {37.5, 326, -6}, {38.5, 303, -4}, 5.5, 7), 5);
    ears = carve(ears, ellipsoid(m, {42.5, 343, -6}, {3, 12, 6}), 1.5);
    d = blend(d, ears, 4);

    // Curls over the scalp down to the hairline, and over the knot on the crown.
    const double hair = curls(p, {0, 348, -6}, {37, 45, 40}, 8.5, 4.6, 1.2, [](Vec3 at) {
        return at.y > 366.0 - 22.0 * smoothstep(18.0, -14.0, at.z);
    });
    d = blend(d, hair, 2.5);   // fills the pits where three curls meet the scalp
    double knot = ellipsoid(p, {0, 387, -6}, {20, 16, 20});
    knot = blend(knot, curls(p, {0, 387, -6}, {20, 16, 20}, 7.5, 4.0, 1.2, [](Vec3 at) { return at.y > 385.0; }), 2.0);
    return blend(d, knot, 10);   // wide, so no slit is left where it overhangs the curls
}

double hands(Vec3 p)
{
    const double bound = ellipsoid(p, {0, 120, 82}, {38, 24, 28});
    if (bound > 20.0)
        return bound;
    // Palms up in the lap, the right hand lying on the left, fingers pointing to opposite
    // sides and the thumb tips meeting above them.
    double d = ellipsoid(p, {9, 113, 76}, {19, 7, 17});                      // left palm, below
    d = blend(d, ellipsoid(p, {-9, 122, 79}, {19, 7, 17}), 3);              // right palm, on it
    for (int i = 0; i < 4; ++i) {
        const double z = 64.0 + 7.6 * i;
        const double reach = i == 0 || i == 3 ? 20.0 : 24.0;
        // Fingers a little apart, joined by a fillet wide enough to leave no gap finer than
        // the sampling: a groove, not a slit.
        d = blend(d, limb(p, {-6, 113, z}, {-6 - reach, 112, z + 1.0}, 3.3, 2.8), 2.5);
        d = blend(d, limb(p, {6, 122, z + 2.0}, {6 + reach, 121, z + 3.0}, 3.3, 2.8), 2.5);
    }
    d = blend(d, limb(p, {14, 117, 92}, {1, 135, 100}, 5.5, 4.2), 2.5);      // thumbs
    d = blend(d, limb(p, {-14, 126, 94}, {-1, 135, 100}, 5.5, 4.2), 2.5);
    return d;
}

// The whole figure in model units (about 400 tall), looking down +z with its right hand on -x.
double figure(Vec3 p)
{
    // Everything but the crossed shins and the stacked hands is symmetric, so paired parts are
    // evaluated once against the mirrored point.
    const Vec3 m {std::abs(p.x), p.y, p.z};

    double torso = ellipsoid(p, {0, 104, -8}, {84, 48, 66});
    torso = blend(torso, ellipsoid(p, {0, 165, -10}, {64, 58, 50}), 34);
    torso = blend(torso, ellipsoid(p, {0, 224, -14}, {70, 48, 46}), 34);
    torso = blend(torso, limb(m, {0, 256, -18}, {80, 242, -18}, 21, 24), 26);   // sloping shoulders
    torso = blend(torso, limb(p, {0, 250, -16}, {0, 300, -8}, 19, 18), 14);
    // The robe falls from the left shoulder across the chest to the right hip, and its hem
    // crosses the chest there, leaving the right breast bare.
    const double drape = 0.8 * p.x + 0.6 * p.y;
    torso -= folds(-0.6 * p.x + 0.8 * p.y, 23.0, 0.8, smoothstep(120.0, 150.0, p.y) * smoothstep(290.0, 250.0, p.y) *
                                                        smoothstep(40.0, 90.0, drape));
    torso -= 1.2 * smoothstep(84.0, 90.0, drape) * smoothstep(130.0, 160.0, p.y) * smoothstep(290.0, 260.0, p.y);

    double body = blend(torso, head(p), 12);

    double arms = ellipsoid(m, {86, 238, -18}, {24, 28, 24});
    arms = blend(arms, limb(m, {88, 240, -20}, {104, 166, -14}, 22, 18), 10);
    arms = blend(arms, limb(m, {104, 166, -14}, {44, 124, 58}, 17, 12), 8);
    arms -= folds(p.y + 0.5 * p.z, 13.0, 1.3, smoothstep(120.0, 150.0, p.y) * smoothstep(230.0, 200.0, p.y));
    body = blend(body, arms, 22);
    body = blend(body, hands(p), 12);   // wide: the wrists, the lap and the palms meet in one fillet

    // Knees wide, each shin crossing in front to tuck its foot under the other knee; the
    // right shin rides over the left so the two stay readable as separate limbs. The lap
    // between the thighs is filled, as cloth over the legs would fill it, and the cloth falls
    // in folds from the knees toward the lap.
    double legs = limb(m, {40, 88, 4}, {146, 70, 96}, 42, 30);
    legs = blend(legs, ellipsoid(p, {0, 74, 50}, {100, 28, 70}), 20);
    legs = blend(legs, limb(p, {146, 68, 100}, {-66, 64, 118}, 27, 17), 10);
    legs = blend(legs, limb(p, {-66, 64, 118}, {-126, 58, 80}, 16, 12), 8);
    legs = blend(legs, limb(p, {-146, 72, 100}, {64, 84, 142}, 27, 17), 10);
    legs = blend(legs, limb(p, {64, 84, 142}, {126, 92, 104}, 16, 12), 8);
    legs -= folds(std::atan2(p.x, p.z + 150.0) * 250.0, 19.0, 1.5, smoothstep(40.0, 70.0, p.y) * smoothstep(118.0, 96.0, p.y));
    body = blend(body, legs, 18);

    // The fillets where parts nearly touch (arms at the belly, legs on the cushion) are wide on
    // purpose: a gap thinner than a grid cell would come out as a pinched, non-manifold seam.
    return blend(body, cushion(p), 16);
}

Vec3 gradient(Vec3 p, double step)
{
    const double inv = 0.5 / step;
    return {(figure({p.x + step, p.y, p.z}) - figure({p.x - step, p.y, p.z})) * inv,
            (figure({p.x, p.y + step, p.z}) - figure({p.x, p.y - step, p.z})) * inv,
            (figure({p.x, p.y, p.z + step}) - figure({p.x, p.y, p.z - step})) * inv};
}

Vec3 outward(Vec3 p)
{
    const Vec3 g = gradient(p, CELL * 0.5);
    const double len = length(g);
    return len > 1e-12 ? g * (1.0 / len) : Vec3 {0.0, 1.0, 0.0};
}

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<std::array<float, 2>> texcoords;
    std::vector<uint32_t> indices;
};

// The field at every grid point. Points in blocks the surface cannot reach (the coarse field at
// the block's corners is farther from zero than the block is wide, with room for the blends'
// inexact distances) only need their sign, which the block's corners share.
bool sample_field(std::vector<double>* field, const int (&points)[3], std::string* error)
{
    const int px = points[0], py = points[1], pz = points[2];
    auto point_at = [](int i, int j, int k) {
        return Vec3 {BOX_MIN[0] + i * CELL, BOX_MIN[1] + j * CELL, BOX_MIN[2] + k * CELL};
    };
    int blocks[3];
    for (int a = 0; a < 3; ++a)
        blocks[a] = (points[a] - 1 + COARSE - 1) / COARSE;
    const int cx = blocks[0] + 1, cy = blocks[1] + 1, cz = blocks[2] + 1;
    std::vector<double> coarse(static_cast<size_t>(cx) * cy * cz);
    auto coarse_index = [&](int i, int j, int k) { return (static_cast<size_t>(k) * cy + j) * cx + i; };
    for (int k = 0; k < cz; ++k)
        for (int j = 0; j < cy; ++j)
            for (int i = 0; i < cx; ++i)
                coarse[coarse_index(i, j, k)] = figure(point_at(i * COARSE, j * COARSE, k * COARSE));

    const double reach = 2.0 * COARSE * CELL * std::sqrt(3.0) + 6.0;
    field->assign(static_cast<size_t>(px) * py * pz, 0.0);
    auto point_index = [&](int i, int j, int k) { return (static_cast<size_t>(k) * py + j) * px + i; };
    for (int bk = 0; bk < blocks[2]; ++bk)
        for (int bj = 0; bj < blocks[1]; ++bj)
            for (int bi = 0; bi < blocks[0]; ++bi) {
                double nearest = 1e300, sign = 0.0;
                for (int c = 0; c < 8; ++c) {
                    const double v = coarse[coarse_index(bi + (c & 1), bj + ((c >> 1) & 1), bk + ((c >> 2) & 1))];
                    nearest = std::min(nearest, std::abs(v));
                    sign = v;
                }
                const bool far = nearest > reach;
                for (int k = bk * COARSE; k <= std::min((bk + 1) * COARSE, pz - 1); ++k)
                    for (int j = bj * COARSE; j <= std::min((bj + 1) * COARSE, py - 1); ++j)
                        for (int i = bi * COARSE; i <= std::min((bi + 1) * COARSE, px - 1); ++i)
                            (*field)[point_index(i, j, k)] = far ? sign : figure(point_at(i, j, k));
            }

    for (int k = 0; k < pz; ++k)
        for (int j = 0; j < py; ++j)
            for (int i = 0; i < px; ++i) {
                const bool on_boundary = i == 0 || j == 0 || k == 0 || i == px - 1 || j == py - 1 || k == pz - 1;
                if (on_boundary && (*field)[point_index(i, j, k)] < 0.0) {
                    // A surface cut open by the box would leave holes in the mesh.
                    if (error)
                        *error = "seated model: the figure reaches the edge of its sampling box";
                    return false;
                }
            }
    return true;
}

// Surface nets: one vertex per cell the surface passes through, at the mean of the points where
// the surface cuts the cell's edges, and one quad for every grid edge that the surface cuts,
// joining the four cells around that edge. No case table, and the mesh is closed whenever the
// surface stays inside the sampling box.
bool polygonise(Mesh* mesh, std::string* error)
{
    int n[3];
    for (int a = 0; a < 3; ++a)
        n[a] = static_cast<int>(std::ceil((BOX_MAX[a] - BOX_MIN[a]) / CELL));
    const int px = n[0] + 1, py = n[1] + 1, pz = n[2] + 1;
    auto point_index = [&](int i, int j, int k) { return (static_cast<size_t>(k) * py + j) * px + i; };
    auto point_at = [&](int i, int j, int k) {
        return Vec3 {BOX_MIN[0] + i * CELL, BOX_MIN[1] + j * CELL, BOX_MIN[2] + k * CELL};
    };

    std::vector<double> field;
    const int points[3] = {px, py, pz};
    if (!sample_field(&field, points, error))
        return false;

    auto cell_index = [&](int i, int j, int k) { return (static_cast<size_t>(k) * n[1] + j) * n[0] + i; };
    std::vector<int32_t> cell_vertex(static_cast<size_t>(n[0]) * n[1] * n[2], -1);
    for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
            for (int i = 0; i < n[0]; ++i) {
                double corner[8];
                int inside = 0;
                for (int c = 0; c < 8; ++c) {
                    corner[c] = field[point_index(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1))];
                    if (corner[c] < 0.0)
                        inside |= 1 << c;
                }
                if (inside == 0 || inside == 0xFF)
                    continue;
                Vec3 sum;
                int crossings = 0;
                for (int c = 0; c < 8; ++c)
                    for (int bit = 1; bit < 8; bit <<= 1) {
                        if (c & bit)
                            continue;
                        const int d = c | bit;
                        if (((inside >> c) & 1) == ((inside >> d) & 1))
                            continue;
                        const double t = corner[c] / (corner[c] - corner[d]);
                        const Vec3 from {double(c & 1), double((c >> 1) & 1), double((c >> 2) & 1)};
                        const Vec3 to {double(d & 1), double((d >> 1) & 1), double((d >> 2) & 1)};
                        sum = sum + from + (to - from) * t;
                        ++crossings;
                    }
                const Vec3 local = sum * (1.0 / crossings);
                cell_vertex[cell_index(i, j, k)] = static_cast<int32_t>(mesh->positions.size());
                mesh->positions.push_back(point_at(i, j, k) + local * CELL);
            }

    // The four cells around an edge are listed counter-clockwise seen from the edge's positive
    // end; that is the outward side when the edge's lower point is the inside one.
    auto emit = [&](const int32_t (&quad)[4], bool lower_inside) {
        int32_t v[4];
        for (int q = 0; q < 4; ++q)
            v[q] = lower_inside ? quad[q] : quad[3 - q];
        const Vec3* p = mesh->positions.data();
        // Splitting along the shorter diagonal avoids long slivers across creases.
        const bool short02 = length(p[v[0]] - p[v[2]]) <= length(p[v[1]] - p[v[3]]);
        const int32_t tris[2][3] = {{v[0], v[1], short02 ? v[2] : v[3]}, {short02 ? v[0] : v[1], v[2], v[3]}};
        for (const auto& tri : tris)
            for (int32_t index : tri)
                mesh->indices.push_back(static_cast<uint32_t>(index));
    };
    auto vertex = [&](int i, int j, int k) { return cell_vertex[cell_index(i, j, k)]; };
    auto inside_at = [&](int i, int j, int k) { return field[point_index(i, j, k)] < 0.0; };
    // Edges on the box's faces are skipped: they lack a full ring of cells, and the boundary
    // check above guarantees the surface never cuts them.
    for (int k = 0; k < pz; ++k)
        for (int j = 0; j < py; ++j)
            for (int i = 0; i < px; ++i) {
                const bool here = inside_at(i, j, k);
                const bool interior_x = i > 0 && i < n[0], interior_y = j > 0 && j < n[1];
                const bool interior_z = k > 0 && k < n[2];
                if (i < n[0] && interior_y && interior_z && here != inside_at(i + 1, j, k)) {
                    const int32_t quad[4] = {vertex(i, j - 1, k - 1), vertex(i, j, k - 1), vertex(i, j, k),
                                             vertex(i, j - 1, k)};
                    emit(quad, here);
                }
                if (j < n[1] && interior_x && interior_z && here != inside_at(i, j + 1, k)) {
                    const int32_t quad[4] = {vertex(i - 1, j, k - 1), vertex(i - 1, j, k), vertex(i, j, k),
                                             vertex(i, j, k - 1)};
                    emit(quad, here);
                }
                if (k < n[2] && interior_x && interior_y && here != inside_at(i, j, k + 1)) {
                    const int32_t quad[4] = {vertex(i - 1, j - 1, k), vertex(i, j - 1, k), vertex(i, j, k),
                                             vertex(i - 1, j, k)};
                    emit(quad, here);
                }
            }

    return true;
}

// The error quadric of Garland and Heckbert's simplification: the summed squared distances to
// the planes of the triangles a vertex has absorbed, as a symmetric 4x4 matrix.
struct Quadric {
    double q[10] = {};   // aa ab ac ad bb bc bd cc cd dd

    static Quadric plane(Vec3 n, double d, double weight)
    {
        Quadric r;
        const double v[4] = {n.x, n.y, n.z, d};
        int k = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i; j < 4; ++j)
                r.q[k++] = v[i] * v[j] * weight;
        return r;
    }
    Quadric& operator+=(const Quadric& o)
    {
        for (int i = 0; i < 10; ++i)
            q[i] += o.q[i];
        return *this;
    }
    double error(Vec3 p) const
    {
        const double x = p.x, y = p.y, z = p.z;
        return q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x + q[4] * y * y + 2 * q[5] * y * z +
               2 * q[6] * y + q[7] * z * z + 2 * q[8] * z + q[9];
    }
};

// Collapses the edges whose removal changes the surface least until `budget` triangles are
// left: flat stretches of robe and cushion give up their triangles, and the face, the fingers
// and the curls keep theirs. A collapse that would fold a triangle over, or pinch the surface
// where the edge's ends share more than the two triangles on it, is skipped.
void simplify(Mesh* mesh, size_t budget)
{
    std::vector<Vec3>& pos = mesh->positions;
    const size_t nv = pos.size();
    std::vector<std::array<uint32_t, 3>> tris(mesh->indices.size() / 3);
    for (size_t t = 0; t < tris.size(); ++t)
        tris[t] = {mesh->indices[3 * t], mesh->indices[3 * t + 1], mesh->indices[3 * t + 2]};
    std::vector<bool> tri_alive(tris.size(), true), vertex_alive(nv, true);
    std::vector<std::vector<uint32_t>> around(nv);
    std::vector<Quadric> quadric(nv);
    for (uint32_t t = 0; t < tris.size(); ++t) {
        const Vec3 a = pos[tris[t][0]], b = pos[tris[t][1]], c = pos[tris[t][2]];
        const Vec3 n = cross(b - a, c - a);
        const double area2 = length(n);
        for (uint32_t v : tris[t])
            around[v].push_back(t);
        if (area2 < 1e-12)
            continue;
        const Vec3 unit = n * (1.0 / area2);
        const Quadric q = Quadric::plane(unit, -dot(unit, a), area2);
        for (uint32_t v : tris[t])
            quadric[v] += q;
    }

    struct Candidate {
        double cost;
        uint32_t a, b;
        uint32_t stamp_a, stamp_b;
        Vec3 target;
        bool operator>(const Candidate& o) const
        {
            return cost != o.cost ? cost > o.cost : a != o.a ? a > o.a : b > o.b;
        }
    };
    std::vector<uint32_t> stamp(nv, 0);
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> heap;
    auto consider = [&](uint32_t a, uint32_t b) {
        if (a > b)
            std::swap(a, b);
        Quadric q = quadric[a];
        q += quadric[b];
        const Vec3 options[3] = {pos[a], pos[b], (pos[a] + pos[b]) * 0.5};
        Candidate best {1e300, a, b, stamp[a], stamp[b], {}};
        for (const Vec3& o : options) {
            const double e = q.error(o);
            if (e < best.cost) {
                best.cost = e;
                best.target = o;
            }
        }
        heap.push(best);
    };
    auto neighbours = [&](uint32_t v, std::vector<uint32_t>* out) {
        out->clear();
        for (uint32_t t : around[v])
            if (tri_alive[t])
                for (uint32_t w : tris[t])
                    if (w != v)
                        out->push_back(w);
        std::sort(out->begin(), out->end());
        out->erase(std::unique(out->begin(), out->end()), out->end());
    };
    std::vector<uint32_t> ring_a, ring_b, shared;
    for (uint32_t t = 0; t < tris.size(); ++t)
        for (int e = 0; e < 3; ++e) {
            const uint32_t a = tris[t][e], b = tris[t][(e + 1) % 3];
            if (a < b)   // each edge of a closed surface is seen once each way
                consider(a, b);
        }

    size_t alive = tris.size();
    while (alive > budget && !heap.empty()) {
        const Candidate c = heap.top();
        heap.pop();
        if (!vertex_alive[c.a] || !vertex_alive[c.b] || stamp[c.a] != c.stamp_a || stamp[c.b] != c.stamp_b)
            continue;
        neighbours(c.a, &ring_a);
        neighbours(c.b, &ring_b);
        shared.clear();
        std::set_intersection(ring_a.begin(), ring_a.end(), ring_b.begin(), ring_b.end(), std::back_inserter(shared));
        if (shared.size() != 2 || !std::binary_search(ring_a.begin(), ring_a.end(), c.b))
            continue;
        bool folds_over = false;
        for (uint32_t end : {c.a, c.b})
            for (uint32_t t : around[end]) {
                if (!tri_alive[t])
                    continue;
                const auto& tri = tris[t];
                const bool has_a = tri[0] == c.a || tri[1] == c.a || tri[2] == c.a;
                const bool has_b = tri[0] == c.b || tri[1] == c.b || tri[2] == c.b;
                if (has_a && has_b)
                    continue;   // removed by the collapse
                Vec3 before[3], after[3];
                for (int k = 0; k < 3; ++k) {
                    before[k] = pos[tri[k]];
                    after[k] = tri[k] == end ? c.target : before[k];
                }
                // Long edges would stretch the openness, which is baked per vertex, across
                // patches whose creases it no longer follows.
                for (int k = 0; k < 3; ++k)
                    if (length(after[k] - after[(k + 1) % 3]) > LONGEST_EDGE)
                        folds_over = true;
                const Vec3 n0 = cross(before[1] - before[0], before[2] - before[0]);
                const Vec3 n1 = cross(after[1] - after[0], after[2] - after[0]);
                const double l0 = length(n0), l1 = length(n1);
                if (l1 < 1e-9 || dot(n0, n1) < 0.5 * l0 * l1)
                    folds_over = true;
            }
        if (folds_over)
            continue;

        for (uint32_t t : around[c.b]) {
            if (!tri_alive[t])
                continue;
            auto& tri = tris[t];
            if (tri[0] == c.a || tri[1] == c.a || tri[2] == c.a) {
                tri_alive[t] = false;
                --alive;
                continue;
            }
            for (uint32_t& v : tri)
                if (v == c.b)
                    v = c.a;
            around[c.a].push_back(t);
        }
        std::vector<uint32_t> kept;
        for (uint32_t t : around[c.a])
            if (tri_alive[t])
                kept.push_back(t);
        around[c.a] = std::move(kept);
        around[c.b].clear();
        vertex_alive[c.b] = false;
        pos[c.a] = c.target;
        quadric[c.a] += quadric[c.b];
        ++stamp[c.a];
        neighbours(c.a, &ring_a);
        for (uint32_t w : ring_a)
            consider(c.a, w);
    }

    // Renumbered in their old order, so the file stays the same from run to run.
    std::vector<uint32_t> renumber(nv, 0);
    std::vector<Vec3> kept_positions;
    for (uint32_t v = 0; v < nv; ++v)
        if (vertex_alive[v] && !around[v].empty()) {
            renumber[v] = static_cast<uint32_t>(kept_positions.size());
            kept_positions.push_back(pos[v]);
        }
    mesh->positions = std::move(kept_positions);
    mesh->indices.clear();
    for (size_t t = 0; t < tris.size(); ++t)
        if (tri_alive[t])
            for (uint32_t v : tris[t])
                mesh->indices.push_back(renumber[v]);
}

// How much of the open sky a point of the surface sees, from the field alone: the field along
// the normal grows as fast as the distance walked unless other parts of the figure are near.
// 1 in the open, toward 0 in the creases of the robe, the sockets of the eyes and the seams.
double openness(Vec3 p, Vec3 n)
{
    constexpr double STEPS[] = {1.5, 3.0, 6.0, 12.0, 24.0, 48.0};
    double hidden = 0.0, total = 0.0;
    for (double h : STEPS) {
        const double weight = std::sqrt(h);
        hidden += weight * std::clamp((h - figure(p + n * h)) / h, 0.0, 1.0);
        total += weight;
    }
    return std::clamp(1.0 - 1.3 * hidden / total, 0.0, 1.0);
}

// The stone texture's two axes: across, how open the surface is (baked per vertex: light falls
// off into the creases linearly between vertices, as filtering across the columns does); along,
// the stone's grain at that point, a brightness from darker to lighter. The grain is noise in all
// three directions at once, at wavelengths from a fold of the robe down to a few vertices, so no
// face cuts it into stripes and every scale shows some of it.
constexpr int STONE_WIDTH = 32, STONE_HEIGHT = 64;
constexpr double GRAIN_COARSEST = 64.0;   // model units; each octave halves it
constexpr int GRAIN_OCTAVES = 4;          // down to 8 units, about three vertices apart
// The grain's brightness at its extremes: about 20 levels either way on an open face, which
// the octaves reach on few points; most of the stone stays within 15.
constexpr double GRAIN_DEPTH = 0.12;
// Where the grain's extremes sit along the texture, inside it so filtering never wraps round.
constexpr double GRAIN_MARGIN = 0.05;

// A small hash, so the grain needs no random generator whose sequence could change.
double hash01(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return (x & 0xFFFFFF) / double(0x1000000);
}

// Smoothly interpolated value noise in [0, 1] on the integer lattice.
double value_noise(Vec3 p, uint32_t seed)
{
    const double fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
    const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy), iz = static_cast<int32_t>(fz);
    auto at = [seed](int32_t x, int32_t y, int32_t z) {
        return hash01(static_cast<uint32_t>(x) * 73856093U ^ static_cast<uint32_t>(y) * 19349663U ^
                      static_cast<uint32_t>(z) * 83492791U ^ seed);
    };
    auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
    const double tx = smooth(p.x - fx), ty = smooth(p.y - fy), tz = smooth(p.z - fz);
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    const double x00 = lerp(at(ix, iy, iz), at(ix + 1, iy, iz), tx);
    const double x10 = lerp(at(ix, iy + 1, iz), at(ix + 1, iy + 1, iz), tx);
    const double x01 = lerp(at(ix, iy, iz + 1), at(ix + 1, iy, iz + 1), tx);
    const double x11 = lerp(at(ix, iy + 1, iz + 1), at(ix + 1, iy + 1, iz + 1), tx);
    return lerp(lerp(x00, x10, ty), lerp(x01, x11, ty), tz);
}

// The grain at a point of the model, from -1 to 1: octaves of value noise, the finer weaker.
double stone_grain(Vec3 p)
{
    double sum = 0.0, weight = 0.0, amplitude = 1.0, wavelength = GRAIN_COARSEST;
    for (int octave = 0; octave < GRAIN_OCTAVES; ++octave) {
        sum += amplitude * (2.0 * value_noise(p * (1.0 / wavelength), 977u * static_cast<uint32_t>(octave) + 31u) - 1.0);
        weight += amplitude;
        amplitude *= 0.85;
        wavelength *= 0.5;
    }
    // Sums of octaves rarely go past half their range: that half spans the texture.
    return std::clamp(2.0 * sum / weight, -1.0, 1.0);
}

void shade(Mesh* mesh)
{
    mesh->normals.clear();
    mesh->texcoords.clear();
    for (const Vec3& p : mesh->positions) {
        const Vec3 n = outward(p);
        mesh->normals.push_back(n);
        const double open = openness(p, n);
        const double u = (0.5 + open * (STONE_WIDTH - 1)) / STONE_WIDTH;
        const double v = 0.5 + (0.5 - GRAIN_MARGIN) * stone_grain(p);
        mesh->texcoords.push_back({static_cast<float>(u), static_cast<float>(v)});
    }
}

bool write_stone_texture(const std::string& path, std::string* error)
{
    // Grey stone, as light as the plain grey the show's lights were tuned for (kept below their
    // clamp on the lit side); an open face keeps that brightness, the deepest crease a third of
    // it. The grain changes the brightness only, so the stone stays colourless.
    constexpr double STONE = 168.0;
    std::vector<uint8_t> bytes(static_cast<size_t>(STONE_WIDTH) * STONE_HEIGHT * 3);
    for (int row = 0; row < STONE_HEIGHT; ++row) {
        const double v = (row + 0.5) / STONE_HEIGHT;
        const double grain = std::clamp((v - 0.5) / (0.5 - GRAIN_MARGIN), -1.0, 1.0);
        const double layer = 1.0 + GRAIN_DEPTH * grain;
        for (int column = 0; column < STONE_WIDTH; ++column) {
            const double open = column / double(STONE_WIDTH - 1);
            const double light = (0.34 + 0.66 * open) * layer;
            const auto value = static_cast<uint8_t>(std::clamp(std::lround(STONE * light), 0L, 255L));
            for (int c = 0; c < 3; ++c)
                bytes[(static_cast<size_t>(row) * STONE_WIDTH + column) * 3 + c] = value;
        }
    }
    if (!stbi_write_png(path.c_str(), STONE_WIDTH, STONE_HEIGHT, 3, bytes.data(), STONE_WIDTH * 3)) {
        if (error)
            *error = "seated model: cannot write " + path;
        return false;
    }
    return true;
}

// Turns the figure to its yaw, stands it on y = 0 centred on x = SEATED_MODEL_CENTRE_X, z = 0,
// and scales it to the intended height. Normals only need the turn: the rest is a translation and a uniform scale.
void fit(Mesh* mesh)
{
    const double yaw = SEATED_MODEL_YAW_DEGREES * PI / 180.0;
    const double c = std::cos(yaw), s = std::sin(yaw);
    auto turn = [c, s](Vec3 v) { return Vec3 {v.x * c + v.z * s, v.y, -v.x * s + v.z * c}; };
    Vec3 lo {1e300, 1e300, 1e300}, hi {-1e300, -1e300, -1e300};
    for (Vec3& p : mesh->positions) {
        p = turn(p);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    for (Vec3& v : mesh->normals)
        v = turn(v);
    const Vec3 anchor {(lo.x + hi.x) * 0.5, lo.y, (lo.z + hi.z) * 0.5};
    const double scale = SEATED_MODEL_HEIGHT / (hi.y - lo.y);
    for (Vec3& p : mesh->positions)
        p = (p - anchor) * scale + Vec3 {SEATED_MODEL_CENTRE_X, 0.0, 0.0};
}

// The buffer is little-endian whatever the host, so the bytes are laid out by hand.
void put_u16(std::vector<unsigned char>* out, uint32_t value)
{
    out->push_back(static_cast<unsigned char>(value & 0xFF));
    out->push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void put_u32(std::vector<unsigned char>* out, uint32_t value)
{
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

void put_f32(std::vector<unsigned char>* out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put_u32(out, bits);
}

// Shortest text that reads back as the same value, with a '.' whatever the process locale.
template <typename T>
std::string number(T value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string number_list(const float* values, int count)
{
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? ", " : "") + number(values[i]);
    return out + "]";
}

struct AccessorInfo {
    const char* id;
    size_t offset;
    size_t stride;
    int component_type;
    size_t count;
    const char* type;
    const char* view;
    float min[3];
    float max[3];
    int components;
};

std::string accessor_json(const AccessorInfo& a)
{
    return std::string("    \"") + a.id + "\": {\n" +
           "      \"bufferView\": \"" + a.view + "\",\n" +
           "      \"byteOffset\": " + std::to_string(a.offset) + ",\n" +
           "      \"byteStride\": " + std::to_string(a.stride) + ",\n" +
           "      \"componentType\": " + std::to_string(a.component_type) + ",\n" +
           "      \"count\": " + std::to_string(a.count) + ",\n" +
           "      \"type\": \"" + a.type + "\",\n" +
           "      \"min\": " + number_list(a.min, a.components) + ",\n" +
           "      \"max\": " + number_list(a.max, a.components) + "\n" +
           "    }";
}

bool write_file(const std::string& path, const void* data, size_t size, std::string* error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        if (error)
            *error = "seated model: cannot write " + path;
        return false;
    }
    return true;
}

} // namespace

bool write_seated_model(const std::string& dir, std::string* error)
{
    Mesh mesh;
    if (!polygonise(&mesh, error))
        return false;
    simplify(&mesh, TRIANGLES);
    shade(&mesh);
    fit(&mesh);

    const size_t vertex_count = mesh.positions.size();
    const size_t index_count = mesh.indices.size();
    const bool wide = vertex_count > 65535;

    std::vector<unsigned char> bin;
    float lo[3][3], hi[3][3];   // per attribute: position, normal, texcoord
    for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c) {
            lo[a][c] = 0.0f;
            hi[a][c] = 0.0f;
        }
    auto track = [&](int attribute, int component, float value, bool first) {
        lo[attribute][component] = first ? value : std::min(lo[attribute][component], value);
        hi[attribute][component] = first ? value : std::max(hi[attribute][component], value);
    };
    for (size_t i = 0; i < vertex_count; ++i) {
        const float xyz[3] = {float(mesh.positions[i].x), float(mesh.positions[i].y), float(mesh.positions[i].z)};
        for (int c = 0; c < 3; ++c) {
            put_f32(&bin, xyz[c]);
            track(0, c, xyz[c], i == 0);
        }
    }
    for (size_t i = 0; i < vertex_count; ++i) {
        const float xyz[3] = {float(mesh.normals[i].x), float(mesh.normals[i].y), float(mesh.normals[i].z)};
        for (int c = 0; c < 3; ++c) {
            put_f32(&bin, xyz[c]);
            track(1, c, xyz[c], i == 0);
        }
    }
    for (size_t i = 0; i < vertex_count; ++i) {
        const float* uv = mesh.texcoords[i].data();
        for (int c = 0; c < 2; ++c) {
            put_f32(&bin, uv[c]);
            track(2, c, uv[c], i == 0);
        }
    }
    const size_t vertex_bytes = bin.size();
    for (uint32_t index : mesh.indices) {
        if (wide)
            put_u32(&bin, index);
        else
            put_u16(&bin, index);
    }
    const size_t index_bytes = bin.size() - vertex_bytes;
    while (bin.size() % 4)
        bin.push_back(0);

    const AccessorInfo accessors[] = {
        {"accessor_position", 0, 12, 5126, vertex_count, "VEC3", "bufferView_vertices",
         {lo[0][0], lo[0][1], lo[0][2]}, {hi[0][0], hi[0][1], hi[0][2]}, 3},
        {"accessor_normal", vertex_count * 12, 12, 5126, vertex_count, "VEC3", "bufferView_vertices",
         {lo[1][0], lo[1][1], lo[1][2]}, {hi[1][0], hi[1][1], hi[1][2]}, 3},
        {"accessor_texcoord", vertex_count * 24, 8, 5126, vertex_count, "VEC2", "bufferView_vertices",
         {lo[2][0], lo[2][1], 0.0f}, {hi[2][0], hi[2][1], 0.0f}, 2},
        {"accessor_indices", 0, wide ? 4u : 2u, wide ? 5125 : 5123, index_count, "SCALAR", "bufferView_indices",
         {0.0f, 0.0f, 0.0f}, {float(vertex_count ? vertex_count - 1 : 0), 0.0f, 0.0f}, 1},
    };
    std::string accessor_text;
    for (const AccessorInfo& a : accessors)
        accessor_text += (accessor_text.empty() ? "" : ",\n") + accessor_json(a);

    const std::string json =
        "{\n"
        "  \"asset\": {\n"
        "    \"version\": \"1.0\",\n"
        "    \"generator\": \"aurelune assetgen\",\n"
        "    \"premultipliedAlpha\": false\n"
        "  },\n"
        "  \"scene\": \"scene_default\",\n"
        "  \"scenes\": {\n"
        "    \"scene_default\": {\n"
        "      \"nodes\": [\"node_buddha\"]\n"
        "    }\n"
        "  },\n"
        "  \"nodes\": {\n"
        "    \"node_buddha\": {\n"
        "      \"name\": \"buddha\",\n"
        "      \"meshes\": [\"mesh_buddha\"]\n"
        "    }\n"
        "  },\n"
        "  \"meshes\": {\n"
        "    \"mesh_buddha\": {\n"
        "      \"name\": \"buddha\",\n"
        "      \"primitives\": [\n"
        "        {\n"
        "          \"attributes\": {\n"
        "            \"POSITION\": \"accessor_position\",\n"
        "            \"NORMAL\": \"accessor_normal\",\n"
        "            \"TEXCOORD_0\": \"accessor_texcoord\"\n"
        "          },\n"
        "          \"indices\": \"accessor_indices\",\n"
        "          \"material\": \"material_stone\",\n"
        "          \"mode\": 4\n"
        "        }\n"
        "      ]\n"
        "    }\n"
        "  },\n"
        "  \"materials\": {\n"
        "    \"material_stone\": {\n"
        "      \"name\": \"stone\",\n"
        "      \"values\": {\n"
        "        \"diffuse\": [0.9, 0.85, 0.7, 1]\n"
        "      }\n"
        "    }\n"
        "  },\n"
        "  \"buffers\": {\n"
        "    \"buddha\": {\n"
        "      \"uri\": \"buddha.bin\",\n"
        "      \"byteLength\": " + std::to_string(bin.size()) + ",\n"
        "      \"type\": \"arraybuffer\"\n"
        "    }\n"
        "  },\n"
        "  \"bufferViews\": {\n"
        "    \"bufferView_vertices\": {\n"
        "      \"buffer\": \"buddha\",\n"
        "      \"byteOffset\": 0,\n"
        "      \"byteLength\": " + std::to_string(vertex_bytes) + ",\n"
        "      \"target\": 34962\n"
        "    },\n"
        "    \"bufferView_indices\": {\n"
        "      \"buffer\": \"buddha\",\n"
        "      \"byteOffset\": " + std::to_string(vertex_bytes) + ",\n"
        "      \"byteLength\": " + std::to_string(index_bytes) + ",\n"
        "      \"target\": 34963\n"
        "    }\n"
        "  },\n"
        "  \"accessors\": {\n" + accessor_text + "\n"
        "  }\n"
        "}\n";

    const std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    return write_stone_texture(base + "stone.png", error) &&
           write_file(base + "buddha.bin", bin.data(), bin.size(), error) &&
           write_file(base + "buddha.gltf", json.data(), json.size(), error);
}

}  // namespace assetgen

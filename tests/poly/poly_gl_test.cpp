// Recursive polygon figures on the GPU: capture by transform feedback, drawing, animation.
#include <cmath>
#include <cstring>

#include <glm/gtx/string_cast.hpp>

#include "KORAssert.h"
#include "KORGLCount.h"
#include "KORGLMaterial.h"
#include "KORGLRenderer.h"
#include "KORGLShader.h"
#include "KOROcularView.h"
#include "KORRenderContext.h"
#include "KORRenderScene.h"
#include "KORViewCulling.h"
#include "LuaGLTest.h"
#include "Poly.h"
#include "PolyBatch.h"
#include "PolyModifier.h"
#include "RendererTest.h"
#include "TestShaders.h"

namespace {

const int SIZE = 128;

class PolyGL : public RendererTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(open_renderer(SIZE, SIZE, false));
        _context->frametime = 1000.0f / 60.0f;
        _camera->set_pos({0, 0, 4});   // fov 90: 16 pixels per world unit at z = 0
        _camera->set_axis_rotation({-90, 0, 0});
        _scene = std::make_shared<KORRenderScene>();

        _line_shader = program({{shaderType::VERTEX, test_shaders::POLY_VERTEX},
                                {shaderType::GEOMETRY, test_shaders::POLY_GEOMETRY}},
                               true);
        _feedback_shader = program({{shaderType::VERTEX, test_shaders::FEEDBACK_VERTEX},
                                    {shaderType::FRAGMENT, test_shaders::FEEDBACK_FRAGMENT}},
                                   false);
        ASSERT_TRUE(_line_shader && _feedback_shader);
    }

    static std::shared_ptr<KORGLShader> program(const std::vector<std::pair<shaderType, std::string>>& stages,
                                                bool captured)
    {
        auto shader = std::make_shared<KORGLShader>();
        shader->create_program();
        for (const auto& [type, source] : stages)
            if (!shader->add_from_string(type, source))
                return nullptr;
        if (captured)
            shader->add_transform_feedback_varyings({"gl_Position"});
        if (shader->compile() <= 0)
            return nullptr;
        shader->add_uniforms();
        return shader;
    }

    // The band generator without a geometry stage, as the show loads it.
    static std::shared_ptr<KORGLShader> strip_generator()
    {
        return program({{shaderType::VERTEX, test_shaders::STRIP_VERTEX},
                        {shaderType::FRAGMENT, test_shaders::STRIP_FRAGMENT}},
                       true);
    }

    std::shared_ptr<Poly> figure(float points, float radius, float width, float depth, glm::vec4 color = glm::vec4(1))
    {
        auto cfg = std::make_shared<PolyConfig>();
        cfg->num_points = points;
        cfg->radius = radius;
        cfg->line_width = width;
        cfg->recursion_depth = depth;
        auto material = std::make_shared<KORGLMaterial>();
        material->set_shader(_line_shader);
        material->set_color(color);
        auto poly = std::make_shared<Poly>();
        poly->set_config(cfg);
        poly->set_line_material(material);
        poly->set_feedback_shader(_feedback_shader);
        EXPECT_TRUE(poly->init());
        return poly;
    }

    // The show's band drawing program as it was before figures were gathered: the matrix per
    // instance, the colour and opacity in uniforms, a level of a figure a call.
    static std::shared_ptr<KORGLShader> per_figure_program()
    {
        std::string source = test_shaders::FEEDBACK_VERTEX;
        const auto replace = [&source](const std::string& from, const std::string& to) {
            const size_t at = source.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            source.replace(at, from.size(), to);
        };
        replace("layout(location = 8) in vec4 a_band_color;", "uniform vec4 u_color;\nuniform float u_opacity;");
        replace("vec4(a_band_color.rgb, a_band_color.a * coverage)", "vec4(u_color.rgb, u_opacity * coverage)");
        return program({{shaderType::VERTEX, source}, {shaderType::FRAGMENT, test_shaders::FEEDBACK_FRAGMENT}}, false);
    }

    std::vector<glm::vec4> read_pixels()
    {
        const std::vector<unsigned char> bytes = read_rgba(SIZE, SIZE);
        std::vector<glm::vec4> pixels(SIZE * SIZE);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = glm::vec4(bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]) / 255.0f;
        return pixels;
    }

    // The pixel where a point of the figure (figure units, at z = 0) lands.
    glm::vec4 pixel_at(const std::vector<glm::vec4>& pixels, float x, float y)
    {
        int px = static_cast<int>(SIZE / 2 + x * 0.01f * 16.0f);
        int py = static_cast<int>(SIZE / 2 + y * 0.01f * 16.0f);
        return pixels[static_cast<size_t>(py * SIZE + px)];
    }

    void render() { _renderer.render(_scene, _context, _camera); }

    std::shared_ptr<KORRenderScene> _scene;
    std::shared_ptr<KORGLShader> _line_shader;
    std::shared_ptr<KORGLShader> _feedback_shader;
};

TEST_F(PolyGL, LevelsAndRangesFollowTheRootRecord)
{
    auto four = figure(4, 260, 5, 1);
    ASSERT_EQ(four->get_levels().size(), 1u);
    const Poly::linearPolyData& level = four->get_levels()[0];
    EXPECT_EQ(level.level, 1u);
    EXPECT_EQ(level.start, 1);
    EXPECT_EQ(level.end, 5u);
    EXPECT_EQ(level.cfg->num_points, 4.0f);
    EXPECT_NEAR(level.cfg->radius, 260 / 1.618034f, 1e-3f);
    EXPECT_EQ(four->get_root().end, 1u);

    auto six = figure(6, 168, 1, 2);
    ASSERT_EQ(six->get_levels().size(), 2u);
    EXPECT_EQ(six->get_levels()[0].start, 1);
    EXPECT_EQ(six->get_levels()[0].end, 7u);
    EXPECT_EQ(six->get_levels()[1].start, 7);
    EXPECT_EQ(six->get_levels()[1].end, 43u);
    EXPECT_EQ(six->get_origos().size(), 43u);

    // Depths are whole numbers and at most five below the root.
    EXPECT_EQ(figure(3, 100, 1, 9)->get_levels().size(), 5u);
    EXPECT_EQ(figure(3, 100, 1, 1.7f)->get_levels().size(), 1u);

    // A ratio other than 1 still gives ranges that match the centres placed.
    auto ratio = figure(3, 100, 1, 0);
    ratio->get_config()->child_num_points_ratio = 2;
    ratio->set_recursion_depth(2);
    ASSERT_EQ(ratio->get_levels().size(), 2u);
    EXPECT_EQ(ratio->get_levels()[1].end, ratio->get_origos().size());
    EXPECT_EQ(ratio->get_levels()[1].end - ratio->get_levels()[1].start, 3u * 6u);
}

TEST_F(PolyGL, AOnePointFigureBuildsNothing)
{
    auto single = figure(1, 100, 1, 2);
    EXPECT_TRUE(single->get_origos().empty());
    EXPECT_TRUE(single->get_levels().empty());
    EXPECT_THROW(single->get_param_val(PolyConfig::PARAM_RADIUS), std::out_of_range);
    _scene->add(single);
    render();
    for (const glm::vec4& p : read_pixels())
        ASSERT_EQ(p, glm::vec4(0, 0, 0, 1));
}

// A script can ask for a capture of a figure that has no record, or whose record it took away.
TEST_F(PolyGL, CapturingAFigureWithoutItsRecordIsAnErrorAndLaterFiguresStillDraw)
{
    auto material = std::make_shared<KORGLMaterial>();
    material->set_shader(_line_shader);
    auto bare = std::make_shared<Poly>();
    bare->set_line_material(material);
    auto emptied = figure(4, 260, 5, 1);
    emptied->set_config(nullptr);
    {
        KORAssertScope scope;   // as the binding opens around a script's call
        EXPECT_THROW(bare->update_feedback_buffers(), KORAssertionError);
        EXPECT_THROW(emptied->update_feedback_buffers(), KORAssertionError);
    }
    EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
    _scene->add(figure(6, 260, 80, 0));
    render();
    EXPECT_NEAR(pixel_at(read_pixels(), 0, 260).r, 1.0f, 0.01f);
}

TEST_F(PolyGL, AFourPointBandCapturesEightTrianglesEachWay)
{
    auto poly = figure(4, 260, 5, 1);
    const Poly::linearPolyData& level = poly->get_levels()[0];
    level.cfg->radius = 260;   // the level as the example gives it
    GLuint query = 0;
    glGenQueries(1, &query);
    _line_shader->use_program();
    glEnable(GL_RASTERIZER_DISCARD);
    for (bool outline : {false, true}) {
        glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query);
        if (outline)
            poly->draw_outline_to_feedback(level);
        else
            poly->draw_poly_to_feedback(level);
        glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
        GLuint written = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &written);
        EXPECT_EQ(written, 8u) << (outline ? "outline" : "poly");
    }
    glDisable(GL_RASTERIZER_DISCARD);
    glDeleteQueries(1, &query);

    auto first_vertices = [](GLuint buffer) {
        glm::vec4 v[3];
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(v), v);
        return std::vector<glm::vec4>(v, v + 3);
    };
    auto band = first_vertices(poly->get_feedback(1).poly->get_buffer());
    EXPECT_EQ(band[0], glm::vec4(0, 257.5f, 0, 1));
    EXPECT_EQ(band[1], glm::vec4(0, 262.5f, 0, 1));
    auto outline = first_vertices(poly->get_feedback(1).outline->get_buffer());
    EXPECT_EQ(outline[0], glm::vec4(0, 253.5f, 0, 1));   // 8 units wider: 13 wide
    EXPECT_EQ(outline[1], glm::vec4(0, 266.5f, 0, 1));
}

// The generator without a geometry stage gives the band the geometry stage gave, vertex for
// vertex and bit for bit: drawn as a strip, its triangles are the ones captured from the geometry
// stage, in the same order, around the 256-vertex limit too.
TEST_F(PolyGL, TheStripGeneratorMakesTheGeometryStagesBandBitForBit)
{
    auto strip_shader = strip_generator();
    ASSERT_TRUE(strip_shader);
    EXPECT_TRUE(_line_shader->has_stage(shaderType::GEOMETRY));
    EXPECT_FALSE(strip_shader->has_stage(shaderType::GEOMETRY));
    auto read = [](GLuint buffer, size_t count) {
        std::vector<glm::vec4> v(count);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(glm::vec4)), v.data());
        return v;
    };
    GLuint query = 0;
    glGenQueries(1, &query);
    for (int points : {2, 3, 4, 5, 24, 126, 127, 128, 200}) {
        for (bool outline : {false, true}) {
            SCOPED_TRACE(std::to_string(points) + (outline ? " corners, outline" : " corners"));
            auto poly = figure(static_cast<float>(points), 260, 5, 1);
            const Poly::linearPolyData& level = poly->get_levels()[0];
            level.cfg->radius = 187.25f;
            auto capture = [&](const std::shared_ptr<KORGLShader>& shader) {
                poly->get_line_material()->set_shader(shader);
                shader->use_program();
                glEnable(GL_RASTERIZER_DISCARD);
                glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query);
                if (outline)
                    poly->draw_outline_to_feedback(level);
                else
                    poly->draw_poly_to_feedback(level);
                glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
                glDisable(GL_RASTERIZER_DISCARD);
                GLuint written = 0;
                glGetQueryObjectuiv(query, GL_QUERY_RESULT, &written);
                const PolyStrip& band = *(outline ? poly->get_feedback(1).outline : poly->get_feedback(1).poly);
                return std::make_pair(written, read(band.get_buffer(), band.is_strip() ? written : 3 * written));
            };
            const auto [triangles, old_band] = capture(_line_shader);
            EXPECT_FALSE((outline ? poly->get_feedback(1).outline : poly->get_feedback(1).poly)->is_strip());
            const auto [vertices, strip] = capture(strip_shader);
            ASSERT_TRUE((outline ? poly->get_feedback(1).outline : poly->get_feedback(1).poly)->is_strip());
            const GLsizei expected = std::min(2 * (points + 1), 256);
            EXPECT_EQ(vertices, static_cast<GLuint>(expected));
            EXPECT_EQ((outline ? poly->get_feedback(1).outline : poly->get_feedback(1).poly)->get_vertices(), expected);
            ASSERT_EQ(triangles, static_cast<GLuint>(expected - 2));
            // A strip's triangle k is (k, k + 1, k + 2), its odd ones turned (k + 1, k, k + 2) to keep
            // their winding, as GL breaks a strip into triangles.
            std::vector<glm::vec4> unrolled;
            for (size_t k = 0; k + 2 < strip.size(); ++k) {
                const bool odd = k % 2 == 1;
                unrolled.push_back(strip[odd ? k + 1 : k]);
                unrolled.push_back(strip[odd ? k : k + 1]);
                unrolled.push_back(strip[k + 2]);
            }
            ASSERT_EQ(unrolled.size(), old_band.size());
            size_t differ = 0;
            while (differ < unrolled.size() && std::memcmp(&unrolled[differ], &old_band[differ], sizeof(glm::vec4)) == 0)
                ++differ;
            EXPECT_EQ(differ, unrolled.size()) << "vertex " << differ << " of " << unrolled.size() << ": strip "
                                               << glm::to_string(unrolled[std::min(differ, unrolled.size() - 1)])
                                               << ", geometry stage "
                                               << glm::to_string(old_band[std::min(differ, old_band.size() - 1)]);
            const float width = outline ? 13.0f : 5.0f;
            EXPECT_EQ(strip[0], glm::vec4(0, 187.25f - width / 2, 0, 1));
            EXPECT_EQ(strip[1], glm::vec4(0, 187.25f + width / 2, 0, 1));
        }
    }
    glDeleteQueries(1, &query);
}

// However the band is generated and however its matrix reaches the drawing program (a uniform
// per band, an attribute per band, an instance of a level's draw), the frame is the same byte
// for byte: overlapping figures of several levels, blended at half opacity, some at another
// depth, one turned, and the outline's stencil path.
TEST_F(PolyGL, EveryWayOfDrawingBandsGivesTheSameFrame)
{
    auto strip_shader = strip_generator();
    auto uniform_draw = program({{shaderType::VERTEX, test_shaders::FEEDBACK_UNIFORM_VERTEX},
                                 {shaderType::FRAGMENT, test_shaders::FEEDBACK_FRAGMENT}},
                                false);
    ASSERT_TRUE(strip_shader && uniform_draw);
    EXPECT_LT(uniform_draw->attribute_location("a_model_matrix"), 0);
    EXPECT_GE(_feedback_shader->attribute_location("a_model_matrix"), 0);
    _context->opacity = 0.5f;   // the renderer blends by default
    auto draw = [&](const std::shared_ptr<KORGLShader>& line, const std::shared_ptr<KORGLShader>& feedback,
                    bool outline) {
        _line_shader = line;
        _feedback_shader = feedback;
        _scene = std::make_shared<KORRenderScene>();
        const struct {
            float points, radius, width, depth, x, y, z;
            glm::vec4 color;
        } figures[] = {
            {6, 260, 12, 2, 0, 0, 0, {1, 0.5f, 0, 1}},        {5, 200, 30, 1, 120, -80, 0, {0, 1, 0.25f, 1}},
            {24, 300, 3, 1, -150, 90, -0.5f, {0.2f, 0.4f, 1, 1}}, {3, 150, 60, 2, 40, 200, 0.25f, {1, 1, 1, 1}},
        };
        std::vector<std::shared_ptr<Poly>> made;
        for (const auto& f : figures) {
            auto poly = figure(f.points, f.radius, f.width, f.depth, f.color);
            poly->set_origo_x(f.x);
            poly->set_origo_y(f.y);
            poly->set_depth(f.z);
            _scene->add(poly);
            made.push_back(poly);
        }
        made[2]->get_transform().set_rotation_deg({20, 35, 0});
        made[1]->set_draw_outline(outline);
        render();
        return read_rgba(SIZE, SIZE);
    };
    for (bool outline : {false, true}) {
        SCOPED_TRACE(outline ? "with an outline" : "without an outline");
        const auto gs_uniform = _line_shader;
        const std::vector<unsigned char> old_path = draw(gs_uniform, uniform_draw, outline);
        int lit = 0;
        for (size_t i = 0; i < old_path.size(); i += 4)
            lit += old_path[i] + old_path[i + 1] + old_path[i + 2] > 0 ? 1 : 0;
        EXPECT_GT(lit, SIZE * SIZE / 8);
        const auto instanced_draw = per_figure_program();
        const auto gathered_draw = program({{shaderType::VERTEX, test_shaders::FEEDBACK_VERTEX},
                                            {shaderType::FRAGMENT, test_shaders::FEEDBACK_FRAGMENT}},
                                           false);
        EXPECT_TRUE(draw(gs_uniform, instanced_draw, outline) == old_path) << "geometry stage, matrix per band";
        EXPECT_TRUE(draw(strip_shader, uniform_draw, outline) == old_path) << "strip, uniform per band";
        EXPECT_TRUE(draw(strip_shader, instanced_draw, outline) == old_path) << "strip, instanced";
        // No two of these figures' levels are alike, so gathering them keeps their order; the
        // faint far level is drawn as a band a pixel wide, as the others draw it.
        PolyBatch::set_hairlines_as_lines(false);
        EXPECT_TRUE(draw(strip_shader, gathered_draw, outline) == old_path) << "strip, gathered";
        PolyBatch::set_hairlines_as_lines(true);
        _line_shader = gs_uniform;
    }
}

// Figures of the same shape share their captured bands, capturing a band once, and their bands
// are gathered over the renderer's run and drawn in a call a level for all of them: the frame is
// the one a call a level and figure gave.
TEST_F(PolyGL, AlikeFiguresShareTheirBandsAndAreDrawnTogether)
{
    _line_shader = strip_generator();
    ASSERT_TRUE(_line_shader);
    const auto frame = [&](const std::shared_ptr<KORGLShader>& feedback, KORGLCount::Counts& drawing) {
        _feedback_shader = feedback;
        _scene = std::make_shared<KORRenderScene>();
        std::vector<std::shared_ptr<Poly>> alike;
        KORGLCount::take();
        for (int k = 0; k < 3; ++k) {
            alike.push_back(figure(6, 100, 20, 1, {0.2f * static_cast<float>(k), 1, 0.5f, 1}));
            alike.back()->set_origo_x(-180.0f + 180.0f * static_cast<float>(k));
            alike.back()->set_depth(-0.3f * static_cast<float>(k));
            _scene->add(alike.back());
            // The first captures the root's and the level's bands and outlines; the others, nothing.
            if (KORGLCount::enabled()) {
                EXPECT_EQ(KORGLCount::take()[KORGLCount::DRAW], k == 0 ? 4u : 0u) << "figure " << k;
            }
        }
        auto odd = figure(5, 120, 12, 1, {1, 0.3f, 0.1f, 1});
        odd->set_origo_y(-200);
        _scene->add(odd);
        EXPECT_EQ(alike[0]->get_feedback(1).poly, alike[2]->get_feedback(1).poly);
        EXPECT_NE(alike[0]->get_feedback(1).poly, odd->get_feedback(1).poly);
        KORGLCount::take();
        render();
        drawing = KORGLCount::take();
        return read_rgba(SIZE, SIZE);
    };
    KORGLCount::Counts per_figure {}, gathered {};
    const std::vector<unsigned char> old_path = frame(per_figure_program(), per_figure);
    const auto gathering = program({{shaderType::VERTEX, test_shaders::FEEDBACK_VERTEX},
                                    {shaderType::FRAGMENT, test_shaders::FEEDBACK_FRAGMENT}},
                                   false);
    EXPECT_TRUE(frame(gathering, gathered) == old_path);
    if (KORGLCount::enabled()) {
        // The clear, then a call for each figure's two levels; gathered, one for each kind of band.
        EXPECT_EQ(per_figure[KORGLCount::DRAW], 1u + 4 * 2);
        EXPECT_EQ(gathered[KORGLCount::DRAW], 1u + 2 + 2);
    }
}

TEST_F(PolyGL, TheDrawnBandCoversItsAnalyticArea)
{
    const float r = 260, w = 80;
    _scene->add(figure(6, r, w, 0));
    render();
    int covered = 0;
    for (const glm::vec4& p : read_pixels())
        covered += p.r > 0.5f ? 1 : 0;
    // The band lies between two hexagons of circumradius r - w/2 and r + w/2.
    const double hexagon = 3.0 * std::sin(M_PI / 3.0);
    const double area_figure = hexagon * ((r + w / 2) * (r + w / 2) - (r - w / 2) * (r - w / 2));
    const double area_pixels = area_figure * 1e-4 * 16.0 * 16.0;
    EXPECT_NEAR(covered, area_pixels, 0.04 * area_pixels);
}

// A band thinner than a pixel, drawn without multisampling, would light the pixels whose centres
// it happens to cross at full strength and leave gaps between them. Drawn as a hairline it lights
// an unbroken line, each pixel as much as the band's width, and in all as much as it covers,
// wherever it falls between pixel centres.
TEST_F(PolyGL, ABandThinnerThanAPixelFadesInsteadOfBreakingUp)
{
    const float points = 24, r = 260;
    const float pixels_per_unit = 0.01f * 16.0f;   // figure units at z = 0
    for (float width_px : {0.24f, 0.48f, 0.8f})
        for (float offset_px : {0.0f, 0.3f, 0.55f, 0.8f}) {
            SCOPED_TRACE(testing::Message() << width_px << " px wide, " << offset_px << " px off the grid");
            _scene = std::make_shared<KORRenderScene>();
            auto poly = figure(points, r, width_px / pixels_per_unit, 0);
            poly->set_origo_x(offset_px / pixels_per_unit);
            poly->set_origo_y(offset_px / pixels_per_unit);
            _scene->add(poly);
            render();
            const std::vector<glm::vec4> pixels = read_pixels();
            double total = 0.0;
            float brightest = 0.0f;
            for (const glm::vec4& p : pixels) {
                total += p.r;
                brightest = std::max(brightest, p.r);
            }
            const double ngon = points / 2.0 * std::sin(2.0 * M_PI / points);
            const double area_px = ngon * 2.0 * r * (width_px / pixels_per_unit) * pixels_per_unit * pixels_per_unit;
            EXPECT_NEAR(total, area_px, 0.12 * area_px);
            EXPECT_LE(brightest, width_px + 0.1f);
            // Walk the band's centre line: a band a pixel wide through a point covers the centre
            // of one of the four pixels whose centres surround it. A thinner one mostly does not.
            auto lit_around = [&](float x, float y) {
                const float cx = SIZE / 2 + x * pixels_per_unit - 0.5f, cy = SIZE / 2 + y * pixels_per_unit - 0.5f;
                const int x0 = static_cast<int>(std::floor(cx)), y0 = static_cast<int>(std::floor(cy));
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        if (pixels[static_cast<size_t>((y0 + dy) * SIZE + x0 + dx)].r >= 0.05f)
                            return true;
                return false;
            };
            int gaps = 0, samples = 0;
            for (int corner = 0; corner < points; ++corner)
                for (int step = 0; step < 30; ++step, ++samples) {
                    const double a0 = 2.0 * M_PI * corner / points, a1 = 2.0 * M_PI * (corner + 1) / points;
                    const double t = step / 30.0;
                    const float x = static_cast<float>(r * ((1 - t) * std::sin(a0) + t * std::sin(a1)));
                    const float y = static_cast<float>(r * ((1 - t) * std::cos(a0) + t * std::cos(a1)));
                    const float off = offset_px / pixels_per_unit;
                    gaps += lit_around(x + off, y + off) ? 0 : 1;
                }
            EXPECT_LE(gaps, samples / 50) << gaps << " of " << samples << " points along the band unlit";
        }
}

// Hairlines are drawn as lines by a program of the context they are drawn in: a window closed and
// another opened (a script's second video, a page played again) draws them as the first did.
TEST_F(PolyGL, HairlinesDrawnAfterTheFirstWindowClosedAreDrawnAsInIt)
{
    const auto hairline_frame = [&]() {
        _line_shader = strip_generator();
        _feedback_shader = program({{shaderType::VERTEX, test_shaders::FEEDBACK_VERTEX},
                                    {shaderType::FRAGMENT, test_shaders::FEEDBACK_FRAGMENT}},
                                   false);
        _scene = std::make_shared<KORRenderScene>();
        _scene->add(figure(24, 260, 3, 0));   // 0.48 px wide: a level of hairlines
        render();
        std::vector<unsigned char> frame = read_rgba(SIZE, SIZE);
        _scene.reset();
        _line_shader.reset();
        _feedback_shader.reset();
        return frame;
    };
    const std::vector<unsigned char> first = hairline_frame();
    int lit = 0;
    for (size_t i = 0; i < first.size(); i += 4)
        lit += first[i] > 0 ? 1 : 0;
    EXPECT_GT(lit, 200);
    _gl.close();
    ASSERT_NO_FATAL_FAILURE(open_renderer(SIZE, SIZE, false));
    _context->frametime = 1000.0f / 60.0f;
    _camera->set_pos({0, 0, 4});
    _camera->set_axis_rotation({-90, 0, 0});
    EXPECT_TRUE(hairline_frame() == first);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Faint bands must blend over what lies behind them, not hide it: two figures of hairlines, one
// behind the other and landing on the same pixels, give the same frame whichever the scene lists
// first, and both colours show where they overlap.
TEST_F(PolyGL, HairlinesOfFiguresAddUpTheSameWhicheverIsListedFirst)
{
    // The far figure, twice as far from the eye, has twice the radius and width: the same rings.
    auto near = figure(24, 260, 2, 0, {1, 0, 0, 1});
    auto far = figure(24, 520, 4, 0, {0, 1, 0, 1});
    far->set_depth(-4.0f);
    auto frame_of = [&](std::vector<std::shared_ptr<Poly>> order) {
        _scene = std::make_shared<KORRenderScene>();
        for (const auto& poly : order)
            _scene->add(poly);
        render();
        return read_rgba(SIZE, SIZE);
    };
    const std::vector<unsigned char> near_first = frame_of({near, far});
    const std::vector<unsigned char> far_first = frame_of({far, near});
    EXPECT_TRUE(near_first == far_first);
    int lit = 0, both = 0;
    for (size_t i = 0; i < near_first.size(); i += 4) {
        if (near_first[i] == 0 && near_first[i + 1] == 0)
            continue;
        ++lit;
        both += near_first[i] > 0 && near_first[i + 1] > 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 100);
    EXPECT_GT(both, lit * 3 / 4);
}

// What a run of figures holds back is drawn before the next object that holds nothing back, so
// that object (a text drawn over the tunnel, say) is never drawn under the tunnel's hairlines.
TEST_F(PolyGL, HeldBackHairlinesAreDrawnBeforeTheNextObject)
{
    struct Witness : KORRenderObj {
        void draw(const std::shared_ptr<KORRenderContext>& context) override { held_when_drawn = context->held_back.size(); }
        size_t held_when_drawn = 99;
    };
    auto witness = std::make_shared<Witness>();
    _scene->add(figure(24, 260, 2, 0));
    _scene->add(witness);
    render();
    EXPECT_EQ(witness->held_when_drawn, 0u);
    EXPECT_TRUE(_context->held_back.empty());
    double total = 0.0;
    for (const glm::vec4& p : read_pixels())
        total += p.r;
    EXPECT_GT(total, 10.0);   // the held-back band was drawn all the same
}

TEST_F(PolyGL, ContextOpacityScalesTheBandsAlpha)
{
    _scene->add(figure(6, 260, 80, 0));
    render();
    float full = pixel_at(read_pixels(), 0, 260).r;
    _context->opacity = 0.5f;
    render();
    float half = pixel_at(read_pixels(), 0, 260).r;
    EXPECT_NEAR(full, 1.0f, 0.01f);
    EXPECT_NEAR(half, 0.5f, 0.01f);   // blended over black
}

TEST_F(PolyGL, OverlayColoursColourTheRootAndTheDeeperLevels)
{
    auto poly = figure(4, 240, 40, 2, {1, 1, 1, 1});
    poly->set_overlay_colors({{1, 0, 0, 1}, {0, 0, 1, 1}});
    _scene->add(poly);
    render();
    auto pixels = read_pixels();
    // The root square's band passes through (-200, -40); the level-1 square centred at (0, 240)
    // passes through the middle of its upper-right edge.
    glm::vec4 root_band = pixel_at(pixels, -200, -40);
    EXPECT_GT(root_band.r, 0.9f) << root_band.r << " " << root_band.b;
    EXPECT_LT(root_band.b, 0.1f);
    glm::vec4 level_one = pixel_at(pixels, 240 / 1.618034f * 0.5f, 240 + 240 / 1.618034f * 0.5f);
    EXPECT_GT(level_one.b, 0.9f) << level_one.r << " " << level_one.b;
    EXPECT_LT(level_one.r, 0.1f);
}

TEST_F(PolyGL, WithTheOutlineOnEveryBandIsWhite)
{
    auto poly = figure(6, 260, 80, 1, {0, 1, 0, 1});
    _scene->add(poly);
    poly->set_draw_outline(true);
    render();
    int green = 0, white = 0;
    for (const glm::vec4& p : read_pixels()) {
        green += (p.g > 0.5f && p.r < 0.5f) ? 1 : 0;
        white += (p.r > 0.9f && p.g > 0.9f && p.b > 0.9f) ? 1 : 0;
    }
    EXPECT_EQ(green, 0);
    EXPECT_GT(white, 500);
}

TEST_F(PolyGL, DrawBaseOtherThanOneDrawsOnlyTheDeepestLevel)
{
    auto poly = figure(4, 240, 40, 2, {1, 1, 1, 1});
    poly->set_overlay_colors({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}});
    poly->set_draw_base(0.5f);
    _scene->add(poly);
    render();
    int red = 0, green = 0, blue = 0;
    for (const glm::vec4& p : read_pixels()) {
        red += p.r > 0.5f ? 1 : 0;
        green += p.g > 0.5f ? 1 : 0;
        blue += p.b > 0.5f ? 1 : 0;
    }
    EXPECT_EQ(red, 0);
    EXPECT_EQ(green, 0);
    EXPECT_GT(blue, 0);
}

TEST_F(PolyGL, LogicPulsesTurnsAndFlashes)
{
    auto poly = figure(4, 260, 5, 1);
    poly->set_scale_min(0.9f);
    poly->set_scale_max(1.0f);
    poly->set_scale_freq(0.6f);
    poly->set_animating(1);
    poly->set_anim_rotating(1);
    poly->set_rot_velocity(30);
    poly->logic(_context);
    EXPECT_NEAR(poly->get_scale(), 0.9f, 0.001f);
    int frames = 1;
    while (poly->get_scale() < 0.99999f && frames < 200) {
        poly->logic(_context);
        ++frames;
    }
    EXPECT_NEAR(frames / 60.0, 0.83, 0.03);
    poly->reset_animation();
    for (int i = 0; i < 60; ++i)
        poly->logic(_context);
    EXPECT_NEAR(poly->get_rotation(), -0.5236f, 1e-3f);

    poly->trigger_outline();
    for (int i = 0; i < 10; ++i)
        poly->logic(_context);
    poly->trigger_outline();   // already flashing: not restarted
    int lit = 10;
    while (poly->get_draw_outline() && lit < 100) {
        poly->logic(_context);
        ++lit;
    }
    EXPECT_EQ(lit, 19);   // 300 ms of 1/60 s frames, from the first trigger
}

TEST_F(PolyGL, SettersClampAndBatchModeDefersTheRebuild)
{
    auto poly = figure(4, 260, 5, 1);
    struct Case {
        PolyConfig::param p;
        float value, stored;
    };
    const Case cases[] = {
        {PolyConfig::PARAM_NUMPOINTS, 1, 2},        {PolyConfig::PARAM_NUMPOINTS, 100000, 16384},
        {PolyConfig::PARAM_LINE_WIDTH, -3, 0.001f}, {PolyConfig::PARAM_LINE_WIDTH, 0, 0},
        {PolyConfig::PARAM_OPACITY, 1.7f, 1},       {PolyConfig::PARAM_NUMPOINTS, 3, 3},
        {PolyConfig::PARAM_RECURSION_DEPTH, 9, 5},  {PolyConfig::PARAM_CHILD_NUMPOINTS_RATIO, 0.2f, 1},
    };
    for (const Case& c : cases) {
        poly->set_param_val(c.p, c.value);
        EXPECT_EQ(poly->get_param_val(c.p), c.stored) << c.p << " " << c.value;
    }
    EXPECT_EQ(poly->get_levels().size(), 5u);
    EXPECT_EQ(poly->get_origos().size(), 1u + 3 + 9 + 27 + 81 + 243);
    poly->set_recursion_depth(1);
    poly->set_num_points(4);
    EXPECT_EQ(poly->get_levels().size(), 1u);

    // A figure too large to place stops growing instead of taking the machine's memory.
    poly->set_num_points(16384);
    testing::internal::CaptureStderr();
    poly->set_recursion_depth(3);
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_LE(poly->get_origos().size(), 1u + 16384 + 16384u * 16384u);
    EXPECT_LE(poly->get_origos().size(), static_cast<size_t>(Poly::MAX_CENTRES));
    EXPECT_EQ(warning.rfind("poly: ", 0), 0u) << warning;
    poly->set_recursion_depth(1);
    poly->set_num_points(4);

    poly->set_batch_mode(true);
    poly->set_radius(100);
    EXPECT_NEAR(poly->get_levels()[0].cfg->radius, 100 / 1.618034f, 1e-4f);
    EXPECT_NEAR(poly->get_origos()[1].y, 260, 1e-3f);   // the centres wait
    poly->set_num_points(4);
    EXPECT_NEAR(poly->get_origos()[1].y, 100, 1e-3f);
    poly->set_batch_mode(false);

    PolyModifier modifier;
    EXPECT_EQ(modifier.set_poly_param(poly, PolyConfig::PARAM_NUMPOINTS, PolyModifier::OPER_ADD, 2), 6.0f);
    EXPECT_EQ(poly->get_origos().size(), 7u);
    EXPECT_EQ(modifier.set_poly_param(poly, PolyConfig::PARAM_DRAW_LINES, PolyModifier::OPER_TOGGLE, 0), 0.0f);
    EXPECT_THROW(modifier.set_poly_param(poly, PolyConfig::PARAM_LINE_COLOR, PolyModifier::OPER_SET, 1),
                 std::out_of_range);
}

// Culling skips only what makes no fragment: a frame is the same, byte for byte, with it on or
// off. The frame holds a figure in the middle, figures across each edge (bands in and out of
// view, one with its outline, one turned by its own transform), one behind the camera and one
// far to the side.
class PolyCulling : public PolyGL {
protected:
    void SetUp() override
    {
        PolyGL::SetUp();
        _camera->set_pos({0, 0, 4});
        _camera->set_axis_rotation({-90, 0, 0});
        _camera->calc_front();
    }
    void TearDown() override
    {
        KORViewCulling::set_enabled(true);
        PolyGL::TearDown();
    }

    std::shared_ptr<Poly> placed(float x, float y, float depth, glm::vec4 color)
    {
        auto poly = figure(6, 260, 12, 1, color);
        poly->set_origo_x(x);
        poly->set_origo_y(y);
        poly->set_depth(depth);
        _scene->add(poly);
        return poly;
    }

    std::vector<unsigned char> frame()
    {
        render();
        return read_rgba(SIZE, SIZE);
    }

    static int lit(const std::vector<unsigned char>& bytes)
    {
        int count = 0;
        for (size_t i = 0; i < bytes.size(); i += 4)
            count += bytes[i] + bytes[i + 1] + bytes[i + 2] > 0 ? 1 : 0;
        return count;
    }
};

TEST_F(PolyCulling, AFrameWithCulledFiguresEqualsTheFrameDrawnInFull)
{
    placed(0, 0, 0, {1, 1, 1, 1});
    placed(520, 0, -0.5f, {1, 0, 0, 1});
    placed(0, -560, 0.5f, {0, 1, 0, 1})->set_draw_outline(true);
    auto turned = placed(-480, 300, -1, {0, 0, 1, 1});
    turned->get_transform().set_rotation_deg({50, 30, 0});
    auto behind = placed(0, 0, 600, {1, 1, 0, 1});
    auto aside = placed(4000, 0, 0, {0, 1, 1, 1});

    KORViewCulling::set_enabled(false);
    const std::vector<unsigned char> full = frame();
    KORViewCulling::set_enabled(true);
    const std::vector<unsigned char> culled = frame();
    EXPECT_TRUE(behind->is_out_of_view());
    EXPECT_TRUE(aside->is_out_of_view());
    EXPECT_FALSE(turned->is_out_of_view());
    EXPECT_GT(lit(full), SIZE * SIZE / 10);
    EXPECT_TRUE(culled == full) << lit(culled) << " pixels lit culled, " << lit(full) << " in full";
}

TEST_F(PolyCulling, AShapeChangedOutOfViewIsCapturedBeforeItIsSeenAgain)
{
    std::vector<unsigned char> frames[2];
    for (bool culling : {false, true}) {
        KORViewCulling::set_enabled(culling);
        _scene = std::make_shared<KORRenderScene>();
        _camera->set_pos({0, 0, 4});
        auto poly = placed(0, 0, 0, {1, 0.5f, 0, 1});
        _camera->set_pos({0, 0, -4});   // past the figure: it is behind the camera
        frame();
        EXPECT_EQ(poly->is_out_of_view(), culling);
        poly->set_line_width(60);
        poly->set_num_points(5);
        _camera->set_pos({0, 0, 4});
        frames[culling] = frame();
    }
    EXPECT_GT(lit(frames[0]), SIZE * SIZE / 8);
    EXPECT_TRUE(frames[1] == frames[0]) << lit(frames[1]) << " pixels lit culled, " << lit(frames[0]) << " in full";
}

using PolyScript = LuaGLTest;

TEST_F(PolyScript, FiguresFromAScript)
{
    EXPECT_EQ(eval("PolyModifier.OPER_TOGGLE"), "5");
    EXPECT_EQ(eval("PolyConfig.PARAM_DEPTH"), "33");
    EXPECT_EQ(eval("PolyConfig.PARAM_RADIUS"), "6");
    EXPECT_EQ(run("PolyConfig.PARAM_RADIUS = 1"), "test:1: property 'static_class<PolyConfig>.PARAM_RADIUS' is read-only");
    ASSERT_EQ(run("p = Poly(); scene = KORRenderScene(); scene:add(p); "
                  "obj = scene:get_render_objs()[1]"),
              "");
    EXPECT_EQ(eval("getmetatable(obj).___type"), "class<Poly>");   // seen with the methods of Poly
    EXPECT_EQ(eval("type(obj.set_num_points)"), "function");
    EXPECT_EQ(eval("type(obj.get_transform)"), "function");   // and those of KORRenderObj
    // A parameter without a table entry, from the script.
    std::string error = run("PolyModifier():set_poly_param(p, PolyConfig.PARAM_RADIUS, PolyModifier.OPER_SET, 3)");
    EXPECT_EQ(error.rfind("test:1: ", 0), 0u) << error;   // the library's out-of-range text follows
    EXPECT_NE(error.find("::at"), std::string::npos) << error;
    EXPECT_EQ(run("scene:add(KORRenderObj())"),
              "test:1: bad argument #1 to 'add' (shared KORRenderObj expected, got a KORRenderObj held by value "
              "(made with KORRenderObj()))");
}

} // namespace

// A recursive polygon figure: a root polygon, polygons centred on its vertices, polygons
// centred on theirs, down to at most five levels below the root.
//
//   auto poly = std::make_shared<Poly>();
//   poly->set_config(cfg);                 // the root's record, shared with the caller
//   poly->set_line_material(line);         // its shader generates bands (transform feedback)
//   poly->set_feedback_shader(feedback);   // draws the captured bands
//   poly->init();                          // layout, GPU records, first capture
//   scene->add(poly);                      // logic animates, draw draws every frame
//
// Each level's outline band is generated once on the GPU, captured, and drawn at every centre
// of the level; only a change of shape captures again, and a band of the same shape as another
// figure's is that figure's band (PolyStrip): alike figures capture it once. Batch mode defers
// the rebuilds of the shape setters until update_feedback_buffers. In a logic-only frame
// (KORFrameMode) a capture waits for the figure's next draw.
//
// Two kinds of band program are taken. One without a geometry stage makes the band's strip
// vertices from gl_VertexID, captured as points and drawn as a triangle strip (every GL dialect
// has this). One with a geometry stage emits the strip from a single point, captured as
// triangles and drawn from the feedback object (the desktop only). A feedback shader with a mat4
// attribute "a_model_matrix" gets each band's model matrix there: a strip band is then drawn
// once per level, instanced over the level's visible centres; otherwise each band is drawn on
// its own with the matrix in the uniform "u_model_matrix". One that also takes the band's colour
// as the attribute "a_band_color" (at location 8, the matrix at 4) has its strip bands gathered
// with every alike figure's over a renderer's run and drawn together (PolyBatch).
//
// With KORViewCulling on, a figure wholly outside the view volume draws nothing, a band outside
// it is skipped, and a capture asked for while the figure was last out of view waits until it is
// drawn again. The bounds come from the layout: the centres, and each level's radius and line
// width (the band shader's contract keeps a band within radius + width / 2 of its centre).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "KORGL.h"

#include "KORRenderObj.h"
#include "KORScaler.h"
#include "PolyConfig.h"
#include "PolyStrip.h"

class KORGLMaterial;
class KORGLShader;

class Poly : public KORRenderObj {
public:
    static const int MAX_LEVELS = 6;
    // More centres than this are not placed: counts grow as points to the power of the depth.
    static const uint32_t MAX_CENTRES = 1u << 22;

    struct linearPolyData {
        uint32_t level = 0;
        int32_t start = 0;
        uint32_t end = 0;
        std::shared_ptr<PolyConfig> cfg;
    };

    // A level's bands as last captured: its band and its outline's, each shared with every
    // figure's of the same shape.
    struct levelFeedback {
        std::shared_ptr<PolyStrip> poly;
        std::shared_ptr<PolyStrip> outline;
    };

    // The feedback shader's uniform locations, looked up once per shader instead of by name for
    // every band: a name longer than a short string costs a heap allocation per lookup, and a
    // tunnel draws thousands of bands a frame.
    struct bandUniforms {
        const KORGLShader* shader = nullptr;
        size_t known = 0;   // size of the shader's uniform map when looked up
        GLint model = -1, color = -1, opacity = -1, view = -1, projection = -1;
        GLint radius = -1, line_width = -1, viewport = -1;   // what a hairline is judged by
        GLint model_attribute = -1;   // the first of the four locations of "a_model_matrix"
        GLint color_attribute = -1;   // "a_band_color": rgb, and the opacity in a
    };

    struct polyAccessor {
        float (Poly::*get)() const;
        void (Poly::*set)(float);
    };

    Poly() = default;
    Poly(const Poly&) = delete;
    Poly& operator=(const Poly&) = delete;
    ~Poly() override;

    bool init() override;
    void logic(const std::shared_ptr<KORRenderContext>& context) override;
    void draw(const std::shared_ptr<KORRenderContext>& context) override;
    bool holds_back_draws() const override { return true; }   // its levels of hairlines

    void set_config(const std::shared_ptr<PolyConfig>& cfg) { _root.cfg = cfg; }
    std::shared_ptr<PolyConfig> get_config() const;
    void set_line_material(const std::shared_ptr<KORGLMaterial>& material) { _line_material = material; }
    std::shared_ptr<KORGLMaterial> get_line_material() const { return _line_material; }
    void set_point_material(const std::shared_ptr<KORGLMaterial>& material) { _point_material = material; }
    std::shared_ptr<KORGLMaterial> get_point_material() const { return _point_material; }
    void set_feedback_shader(const std::shared_ptr<KORGLShader>& shader)
    {
        _feedback_shader = shader;
        _band_uniforms = {};   // a new shader may even sit where a freed one was
    }

    // Layout.
    void reset_origos();
    glm::vec2 get_vertex_point(unsigned i) const;
    glm::vec3 get_origo() const;
    void set_origo(const glm::vec3& origo);
    const std::vector<glm::vec3>& get_origos() const { return _origos; }
    const linearPolyData& get_root() const { return _root; }
    const std::vector<linearPolyData>& get_levels() const { return _levels; }
    const levelFeedback& get_feedback(unsigned level) const { return _feedback.at(level); }

    // Capture.
    void update_feedback_buffers();
    void update_feedback_buffer(const linearPolyData& data);
    void draw_poly_to_feedback(const linearPolyData& data);
    void draw_outline_to_feedback(const linearPolyData& data);

    // Overlay colours and the outline.
    void set_overlay_colors(const std::vector<glm::vec4>& colors);
    std::vector<glm::vec4> get_overlay_colors() const { return _overlay_colors; }
    void set_draw_outline(bool v) { _draw_outline = v; }
    unsigned char get_draw_outline() const { return _draw_outline ? 1 : 0; }
    void trigger_outline();
    // Whether the last drawn frame found nothing of the figure in view (only with culling on).
    bool is_out_of_view() const { return _out_of_view; }

    // Parameters: getters read the root record.
    float get_num_points() const { return config().num_points; }
    void set_num_points(float v);
    float get_recursion_depth() const { return config().recursion_depth; }
    void set_recursion_depth(float v);
    float get_child_num_points_ratio() const { return config().child_num_points_ratio; }
    void set_child_num_points_ratio(float v);
    float get_child_num_points_fixed() const { return config().child_num_points_fixed; }
    void set_child_num_points_fixed(float v);
    float get_child_radius_ratio() const { return config().child_radius_ratio; }
    void set_child_radius_ratio(float v);
    float get_radius() const { return config().radius; }
    void set_radius(float v);
    float get_angle_offset() const { return config().angle_offset; }
    void set_angle_offset(float v) { config().angle_offset = v; }
    float get_origo_x() const { return config().origo_x; }
    void set_origo_x(float v) { config().origo_x = v; }
    float get_origo_y() const { return config().origo_y; }
    void set_origo_y(float v) { config().origo_y = v; }
    float get_line_width() const { return config().line_width; }
    void set_line_width(float v);
    float get_draw_base() const { return config().draw_base; }
    void set_draw_base(float v) { config().draw_base = v; }
    float get_draw_points() const { return config().draw_points; }
    void set_draw_points(float v) { config().draw_points = v; }
    float get_draw_lines() const { return config().draw_lines; }
    void set_draw_lines(float v) { config().draw_lines = v; }
    float get_point_radius() const { return config().point_radius; }
    void set_point_radius(float v);
    float get_opacity() const { return config().opacity; }
    void set_opacity(float v);
    float get_rotation() const { return config().rotation; }
    void set_rotation(float v) { config().rotation = v; }
    float get_scale() const { return config().scale; }
    void set_scale(float v) { config().scale = v; }
    float get_scale_phase() const { return config().scale_phase; }
    void set_scale_phase(float v);
    float get_scale_max() const { return config().scale_max; }
    void set_scale_max(float v);
    float get_scale_min() const { return config().scale_min; }
    void set_scale_min(float v);
    float get_scale_freq() const { return config().scale_freq; }
    void set_scale_freq(float v);
    float get_depth() const { return config().depth; }
    void set_depth(float v) { config().depth = v; }
    float get_animating() const { return config().animating; }
    void set_animating(float v) { config().animating = v; }
    float get_anim_scaling() const { return config().anim_scaling; }
    void set_anim_scaling(float v) { config().anim_scaling = v; }
    float get_anim_rotating() const { return config().anim_rotating; }
    void set_anim_rotating(float v) { config().anim_rotating = v; }
    void set_rot_velocity(float v);
    glm::vec4 get_line_color() const { return config().line_color; }
    void set_line_color(const glm::vec4& color);
    void set_batch_mode(bool v) { _batch_mode = v; }
    unsigned char get_batch_mode() const { return _batch_mode ? 1 : 0; }
    void reset_animation();

    float get_param_val(PolyConfig::param p) const;
    void set_param_val(PolyConfig::param p, float value);

    const KORScaler& get_scale_oscillator() const { return _scale_oscillator; }
    const KORScaler& get_rotation_oscillator() const { return _rotation_oscillator; }

private:
    PolyConfig& config() const;
    void rebuild_origins();
    void append_level();
    void rederive_levels();
    void fill_parameter_table();
    void configure_oscillators();
    // Captures a level's band (or its outline's); `again` even where a figure of the same shape
    // captured it already.
    void capture_band(const linearPolyData& data, bool outline, bool again);
    void capture_bands(const linearPolyData& data);
    // One level's visible bands and everything their drawing reads, gathered by draw_level so
    // that a level of hairlines can be drawn after the rest, farthest first.
    struct levelDraw {
        unsigned level = 0;
        std::shared_ptr<const PolyConfig> cfg;   // held, so a held-back draw outlives a new config
        glm::vec4 color {1.0f};
        float opacity = 1.0f;
        glm::mat4 projection {1.0f}, view {1.0f};
        glm::vec2 viewport {0.0f};
        std::vector<glm::mat4> models;
        bool hairlines = false;   // every band thinner than a pixel
        std::shared_ptr<PolyStrip> strip;   // held, as the config is
    };
    void draw_level(const linearPolyData& data, KORRenderContext& context, bool culling);
    void draw_gathered(const levelDraw& d, KORRenderContext& context);
    const bandUniforms& band_uniforms();
    void draw_band(const levelDraw& d, const glm::mat4& model, bool outline);
    void set_band_color(const glm::vec4& color, float opacity);
    void draw_instances(const levelDraw& d);
    float band_reach(const linearPolyData& data) const;
    float figure_reach() const;
    KORAABB figure_bounds() const;
    bool initialised() const { return !_params.empty(); }

    linearPolyData _root;
    std::vector<linearPolyData> _levels;
    std::array<levelFeedback, MAX_LEVELS> _feedback {};
    std::unordered_map<PolyConfig::param, polyAccessor, EnumClassHash> _params;
    std::shared_ptr<KORGLMaterial> _line_material;
    std::shared_ptr<KORGLMaterial> _point_material;
    KORScaler _scale_oscillator;
    KORScaler _rotation_oscillator;
    std::shared_ptr<KORGLShader> _feedback_shader;
    bandUniforms _band_uniforms;
    GLuint _instance_buffer = 0;          // the model matrices of one level's visible bands
                                          // where its bands are not gathered (PolyBatch)
    levelDraw _gathered;                  // kept to spare an allocation a level a frame
    std::vector<glm::vec4> _overlay_colors;
    bool _use_overlay_colors = false;
    std::vector<glm::vec3> _origos;
    // Centres per level as placed (index 0 is the root's single centre).
    std::vector<uint32_t> _level_sizes;
    bool _draw_outline = false;
    bool _outline_triggered = false;
    float _outline_time = 0.0f;
    float _outline_duration = 300.0f;
    bool _batch_mode = false;
    // A shape changed during a logic-only frame, or while the figure was out of view: capture
    // before the next draw.
    bool _capture_pending = false;
    // What culling knows: the box of all centres (figure units), how far each level's captured
    // bands reach from their centre, and whether the last drawn frame found the figure unseen.
    glm::vec3 _centre_min {0.0f};
    glm::vec3 _centre_max {0.0f};
    std::array<float, MAX_LEVELS> _captured_reach {};
    bool _out_of_view = false;
};

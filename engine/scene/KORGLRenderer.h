// Runs a frame: clears to the background colour, installs the camera's matrices, sorts the
// scene, and has every object run its logic and, if visible, draw itself.
//
//   KORGLRenderer renderer;
//   renderer.init();                         // GL state, and the context the objects read
//   auto context = renderer.get_context();
//   every frame: renderer.render(scene, context, camera);
#pragma once

#include <functional>
#include <memory>

class KORRenderScene;
class KORRenderContext;
class KOROcularView;

class KORGLRenderer {
public:
    using renderFunction = std::function<void(const std::shared_ptr<KORRenderScene>&,
                                              const std::shared_ptr<KORRenderContext>&,
                                              const std::shared_ptr<KOROcularView>&)>;

    int init();
    void render(const std::shared_ptr<KORRenderScene>& scene, const std::shared_ptr<KORRenderContext>& context,
                const std::shared_ptr<KOROcularView>& camera);
    std::shared_ptr<KORRenderContext> get_context() const { return _context; }
    int cycle_draw_mode();
    void set_draw_mode(int mode);
    int get_draw_mode() const { return _draw_mode; }
    void set_msaa_samples(int samples) { _msaa_samples = static_cast<float>(samples); }
    void set_cull_mode(int mode) { _cull_mode = mode; }
    void set_stereo_rendering(bool stereo);
    void set_sorting(bool v) { _sorting = v; }
    void set_wireframe(bool v) { _wireframe = v; }
    bool get_blending() const { return _blending; }
    bool get_wireframe() const { return _wireframe; }

    void render_mono(const std::shared_ptr<KORRenderScene>& scene, const std::shared_ptr<KORRenderContext>& context,
                     const std::shared_ptr<KOROcularView>& camera);
    void draw_render_objs(const std::shared_ptr<KORRenderScene>& scene,
                          const std::shared_ptr<KORRenderContext>& context,
                          const std::shared_ptr<KOROcularView>& camera);
    void shutdown();

private:
    std::shared_ptr<KORRenderContext> _context;
    renderFunction _render_function;
    int _stereo = 0;
    int _draw_mode = 0;
    int _cull_mode = 2;
    bool _blending = true;
    bool _wireframe = false;
    bool _sorting = true;
    float _msaa_samples = 8.0f;
    bool _told_no_stereo = false;
};

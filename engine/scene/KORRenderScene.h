// What is shown: render objects (each knows its position in the list) and lights.
#pragma once

#include <memory>
#include <vector>

class KORRenderObj;
class KORLight;

class KORRenderScene {
public:
    void add(const std::shared_ptr<KORRenderObj>& object);
    unsigned char remove(const std::shared_ptr<KORRenderObj>& object);
    std::vector<std::shared_ptr<KORRenderObj>> get_render_objs() const { return _objects; }
    void add_light(const std::shared_ptr<KORLight>& light) { _lights.push_back(light); }
    std::vector<std::shared_ptr<KORLight>> get_lights() const { return _lights; }

    // Stable ascending sort by sort index (explicit, or else translation z).
    void sort();
    int init() { return 0; }
    void shutdown();

private:
    std::vector<std::shared_ptr<KORRenderObj>> _objects;
    std::vector<std::shared_ptr<KORLight>> _lights;
};

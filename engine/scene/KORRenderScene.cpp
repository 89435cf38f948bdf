#include "KORRenderScene.h"

#include <algorithm>

#include "KORRenderObj.h"

void KORRenderScene::add(const std::shared_ptr<KORRenderObj>& object)
{
    object->set_scene_index(static_cast<unsigned>(_objects.size()));
    _objects.push_back(object);
}

unsigned char KORRenderScene::remove(const std::shared_ptr<KORRenderObj>& object)
{
    // An object that is not at its recorded place here (never added, removed already, or in
    // another scene) would otherwise take some other object with it.
    const unsigned index = object->get_scene_index();
    if (index >= _objects.size() || _objects[index] != object)
        return 0;
    _objects.erase(_objects.begin() + index);
    for (size_t i = index; i < _objects.size(); ++i)
        _objects[i]->set_scene_index(static_cast<unsigned>(i));
    return 1;
}

void KORRenderScene::sort()
{
    std::stable_sort(_objects.begin(), _objects.end(),
                     [](const auto& a, const auto& b) { return a->get_sort_index() < b->get_sort_index(); });
    for (size_t i = 0; i < _objects.size(); ++i)
        _objects[i]->set_scene_index(static_cast<unsigned>(i));
}

void KORRenderScene::shutdown()
{
    _objects.clear();
    _lights.clear();
}

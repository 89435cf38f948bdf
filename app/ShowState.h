// What the running show is, as opposed to what it was asked to be (the options): the folder its
// files are in, and the scene it has reached. The script sees it as `vortigo_show`.
//
//   auto show = std::make_shared<ShowState>(resources_dir);
//   show->set_scene_listener([&](int scene) { ... });   // rehearsal, progress line, statistics
//   from the script: vortigo_show:set_scene(14)
//
// Scenes are whatever the script numbers them; 0 means none has been reported.
#pragma once

#include <functional>
#include <string>

class ShowState {
public:
    explicit ShowState(std::string asset_dir) : _asset_dir(std::move(asset_dir)) {}

    const std::string& get_asset_dir() const { return _asset_dir; }
    int get_scene() const { return _scene; }
    // The script reports each scene as it begins, before that frame is drawn.
    void set_scene(int scene);
    // A show run again from its start has reported no scene yet; nobody is told.
    void reset() { _scene = 0; }
    void set_scene_listener(std::function<void(int)> listener) { _listener = std::move(listener); }

private:
    std::string _asset_dir;
    int _scene = 0;
    std::function<void(int)> _listener;
};

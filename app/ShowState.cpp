/*
 * Stores the scene before calling the listener, so get_scene() already agrees.
 */
#include "ShowState.h"

void ShowState::set_scene(int scene)
{
    _scene = scene;
    if (_listener)
        _listener(scene);
}

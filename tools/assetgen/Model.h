// The show's seated figure, modelled from code so the mesh can be rebuilt from the repository:
// a cross-legged meditating figure on a lotus cushion, written as a glTF 1.0 document with one
// external buffer, and the stone texture its texture coordinates are made for.
//
//   std::string err;
//   if (!assetgen::write_seated_model(dir, &err)) ...;   // <dir>/buddha.gltf, buddha.bin, stone.png
//
// The surface is sampled finely enough for eyelids and fingers, then simplified to about the
// triangle count the show has always loaded, so load time stays where it was. Each vertex's
// texture coordinates carry what is baked into it: u how open the surface is there (1 in the
// open, toward 0 in creases, which the texture darkens), v where it cuts the stone's grain.
//
// The figure stands SEATED_MODEL_HEIGHT units tall with its cushion on y = 0, centred on the
// vertical line x = SEATED_MODEL_CENTRE_X, z = 0. Output is deterministic: the same bytes on
// every run.
#pragma once

#include <string>

namespace assetgen {

constexpr double SEATED_MODEL_HEIGHT = 400.0;

// The show places the model with translation (5, 0, -8) at scale 0.01, and every camera position
// and target of its first four scenes lies near world x = 0. Standing the figure at x = -500 in
// its own units puts it at world x = 0, on the camera's path, without touching the script.
constexpr double SEATED_MODEL_CENTRE_X = -500.0;

// The figure is modelled looking down +z; this turn about +y is applied to the finished mesh,
// so 90 makes it look down +x and 180 down -z.
constexpr double SEATED_MODEL_YAW_DEGREES = 0.0;

bool write_seated_model(const std::string& dir, std::string* error);

}  // namespace assetgen

// The show's seated figure, modelled from code so the mesh can be rebuilt from the repository:
// a cross-legged meditating figure on a round cushion, written as a glTF 1.0 document with one
// external buffer.
//
//   std::string err;
//   if (!assetgen::write_seated_model(dir, &err)) ...;   // <dir>/buddha.gltf and <dir>/buddha.bin
//
// The figure stands SEATED_MODEL_HEIGHT units tall with its cushion on y = 0, centred on the y
// axis. Output is deterministic: the same bytes on every run.
#pragma once

#include <string>

namespace assetgen {

constexpr double SEATED_MODEL_HEIGHT = 400.0;

// The figure is modelled looking down +z; this turn about +y is applied to the finished mesh,
// so 90 makes it look down +x and 180 down -z.
constexpr double SEATED_MODEL_YAW_DEGREES = 0.0;

bool write_seated_model(const std::string& dir, std::string* error);

}  // namespace assetgen

// The show's pictures, made from code so that every byte can be rebuilt from the repository:
// the starfield skybox, a plain grey texture and the magazine cover.
//
//   write_starfield(dir, &err);                 // starsLF/RT/UP/DN/BK/FT.png
//   write_model_texture(dir, &err);             // white.png, a plain light grey for scripts' own models
//   write_cover(dir, "/usr/share/fonts/...", &err);   // kansi.png, lettered with the faces in that folder
//   write_icons(dir, &err);                     // aurelune-48/128/256.png: the cover's sun, for menus
//
// Every function is deterministic: no clock and no unseeded randomness goes into a pixel.
#pragma once

#include <string>

namespace assetgen {

constexpr int SKY_FACE_SIZE = 1024;
constexpr int COVER_WIDTH = 1000;
constexpr int COVER_HEIGHT = 1400;

bool write_starfield(const std::string& dir, std::string* error);
bool write_model_texture(const std::string& dir, std::string* error);
bool write_cover(const std::string& dir, const std::string& font_dir, std::string* error);
bool write_icons(const std::string& dir, std::string* error);

}  // namespace assetgen

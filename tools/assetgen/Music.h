// The show's soundtrack, synthesised from nothing but code so the asset build needs no downloads.
//
//   std::string error;
//   if (!assetgen::write_show_track(dir + "/music.ogg", &error))
//       std::fprintf(stderr, "%s\n", error.c_str());
//
// The track is 216 s of stereo 44100 Hz Ogg Vorbis, byte-identical on every run; its sections
// begin exactly where the show's picture changes.
#pragma once

#include <string>

namespace assetgen {

// Synthesises the show's music and writes it as Ogg Vorbis (stereo, 44100 Hz).
// Returns false and sets *error on failure.
bool write_show_track(const std::string& path, std::string* error);

} // namespace assetgen

// The show's soundtrack, synthesised from nothing but code so the asset build needs no downloads.
//
//   std::string error;
//   if (!assetgen::write_show_track(dir + "/music.ogg", &error))
//       std::fprintf(stderr, "%s\n", error.c_str());
//
// The track is 216 s of stereo 44100 Hz Ogg Vorbis, byte-identical on every run; its sections
// begin exactly where the show's picture changes, and write_section_marks tells the show where.
#pragma once

#include <string>

namespace assetgen {

// Synthesises the show's music and writes it as Ogg Vorbis (stereo, 44100 Hz).
// Returns false and sets *error on failure.
bool write_show_track(const std::string& path, std::string* error);

// Writes a Lua module that returns the second at which each of the track's sections begins, in
// order: the marks the show ends its scenes on, stated once, here. Returns false and sets *error
// on failure.
bool write_section_marks(const std::string& path, std::string* error);

} // namespace assetgen

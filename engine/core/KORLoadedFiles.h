// The files the engine has read on a script's behalf (shader stages, textures, models, fonts),
// for a program that reloads a show when one of them is saved.
//
//   KORLoadedFiles::set_enabled(true);
//   ... the show loads what it draws ...
//   for (const std::string& path : KORLoadedFiles::take()) watch(path);
//
// Nothing is kept while disabled (the default), so a show that loads a texture every frame
// costs nothing when nobody watches. Any thread may note a file (textures decode on workers).
#pragma once

#include <string>
#include <vector>

namespace KORLoadedFiles {
void set_enabled(bool enabled);
// Notes `path` whether or not reading it succeeds: a missing file that appears is a change too.
void note(const std::string& path);
// The paths noted since the last take, each once, in the order first noted.
std::vector<std::string> take();
} // namespace KORLoadedFiles

// What the preloaded measuring libraries (frame_replay, coverage_census, draw_count) share: their
// settings from the environment, and the next definition of a symbol they stand in front of.
#pragma once

#include <dlfcn.h>

#include <cstdlib>

namespace preload {

inline int env_int(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

// The definition the program would have reached without the preloaded library.
template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace preload

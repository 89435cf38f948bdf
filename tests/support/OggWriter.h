// Encodes a generated signal to an Ogg Vorbis file, for tests that need tracks of known content.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// sample(frame, channel) gives the value in -1 .. 1. Returns false if encoding failed.
bool write_ogg(const std::string& path, int rate, int channels, int64_t frames,
               const std::function<float(int64_t frame, int channel)>& sample, float quality = 0.1f);

// Generated tracks shared by the audio tests, encoded once per test program.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "OggWriter.h"
#include "TempDir.h"

// A deterministic, busy signal: two detuned tones and a pseudo-random noise floor, different
// per channel, so any misplaced or repeated block of samples shows in a comparison.
inline float test_signal(int64_t frame, int channel, int rate)
{
    double t = static_cast<double>(frame) / rate;
    uint32_t x = static_cast<uint32_t>(frame * 2654435761u + static_cast<uint32_t>(channel) * 40503u);
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    double noise = (static_cast<double>(x & 0xffff) / 65535.0 - 0.5) * 0.1;
    double f1 = channel == 0 ? 220.0 : 330.0;
    return static_cast<float>(0.3 * std::sin(2 * M_PI * f1 * t) + 0.2 * std::sin(2 * M_PI * 1234.5 * t) + noise);
}

class AudioTracks {
public:
    static AudioTracks& get()
    {
        static AudioTracks tracks;
        return tracks;
    }

    // 3 s, stereo, 44.1 kHz.
    std::string short_stereo;
    // 2 s, mono, 22.05 kHz.
    std::string short_mono;
    // 156 s, mono, 8 kHz: long enough for the show's late seeks, quick to encode.
    std::string long_track;

private:
    AudioTracks()
    {
        short_stereo = encode("short_stereo.ogg", 44100, 2, 3 * 44100);
        short_mono = encode("short_mono.ogg", 22050, 1, 2 * 22050);
        long_track = encode("long.ogg", 8000, 1, 156 * 8000);
    }

    std::string encode(const std::string& name, int rate, int channels, int64_t frames)
    {
        std::string path = _dir.file(name);
        if (!write_ogg(path, rate, channels, frames, [rate](int64_t f, int c) { return test_signal(f, c, rate); }))
            return "";
        return path;
    }

    TempDir _dir;
};

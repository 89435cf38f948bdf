// A streamed Ogg Vorbis track: decodes to interleaved stereo float frames on demand.
//
//   auto stream = KORSoundStream::open("music.ogg");   // null if missing, empty or not Ogg Vorbis
//   const char* why = nullptr;
//   KORSoundStream::open(path, &why);                   // on failure `why` says which of those
//   stream->seek(44100 * 12);                         // sample-exact, in frames
//   int got = stream->read(buffer, 1024);              // 0 at the end of the track
//
// Mono tracks are duplicated into both channels; tracks with more than two channels keep the
// first two. A stream is used by one thread at a time (the playback layer's decoder thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class KORSoundStream {
public:
    static std::unique_ptr<KORSoundStream> open(const std::string& path, const char** why = nullptr);
    ~KORSoundStream();
    KORSoundStream(const KORSoundStream&) = delete;
    KORSoundStream& operator=(const KORSoundStream&) = delete;

    int get_rate() const { return _rate; }
    int get_source_channels() const { return _channels; }
    // Length in frames (samples per channel).
    int64_t get_length() const { return _length; }
    // Moves to `frame`, clamped to 0 .. length; false if the decoder could not get there.
    bool seek(int64_t frame);
    // Decodes up to `frames` stereo frames into `out` (2 floats a frame); returns how many.
    int read(float* out, int frames);
    // The frame the next read starts at.
    int64_t tell() const { return _position; }

private:
    struct Impl;
    explicit KORSoundStream(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> _impl;
    int _rate = 0;
    int _channels = 0;
    int64_t _length = 0;
    int64_t _position = 0;
};

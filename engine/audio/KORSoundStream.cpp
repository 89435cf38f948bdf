#include "KORSoundStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <vorbis/vorbisfile.h>

struct KORSoundStream::Impl {
    FILE* file = nullptr;
    OggVorbis_File vf {};
    bool opened = false;

    ~Impl()
    {
        if (opened)
            ov_clear(&vf);   // also closes the file through the callbacks
        else if (file)
            std::fclose(file);
    }
};

namespace {

size_t read_cb(void* ptr, size_t size, size_t count, void* source)
{
    return std::fread(ptr, size, count, static_cast<FILE*>(source));
}

int seek_cb(void* source, ogg_int64_t offset, int whence)
{
    return fseeko(static_cast<FILE*>(source), static_cast<off_t>(offset), whence);
}

int close_cb(void* source)
{
    return std::fclose(static_cast<FILE*>(source));
}

long tell_cb(void* source)
{
    return static_cast<long>(ftello(static_cast<FILE*>(source)));
}

const ov_callbacks FILE_CALLBACKS = {read_cb, seek_cb, close_cb, tell_cb};

} // namespace

KORSoundStream::KORSoundStream(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

KORSoundStream::~KORSoundStream() = default;

std::unique_ptr<KORSoundStream> KORSoundStream::open(const std::string& path, const char** why)
{
    const char* unused = nullptr;
    const char*& failure = why ? *why : unused;
    auto impl = std::make_unique<Impl>();
    // Close-on-exec ("e"): the stream stays open while it plays, and programs started meanwhile
    // (the video encoder) must not inherit it.
    impl->file = std::fopen(path.c_str(), "rbe");
    if (!impl->file) {
        failure = std::strerror(errno);
        return nullptr;
    }
    if (ov_open_callbacks(impl->file, &impl->vf, nullptr, 0, FILE_CALLBACKS) != 0) {
        failure = "not an Ogg Vorbis stream";
        return nullptr;   // Impl closes the file: vorbisfile leaves it to us when opening fails
    }
    impl->opened = true;

    const vorbis_info* info = ov_info(&impl->vf, -1);
    ogg_int64_t length = ov_pcm_total(&impl->vf, -1);
    // An unseekable or headerless stream cannot give the sample-exact positions playback promises.
    if (!info || info->channels < 1 || info->rate <= 0 || length <= 0 || !ov_seekable(&impl->vf)) {
        failure = "no seekable sound in it";
        return nullptr;
    }

    std::unique_ptr<KORSoundStream> stream(new KORSoundStream(std::move(impl)));
    stream->_rate = static_cast<int>(info->rate);
    stream->_channels = info->channels;
    stream->_length = length;
    return stream;
}

bool KORSoundStream::seek(int64_t frame)
{
    frame = std::clamp<int64_t>(frame, 0, _length);
    if (ov_pcm_seek(&_impl->vf, frame) != 0)
        return false;
    _position = frame;
    return true;
}

int KORSoundStream::read(float* out, int frames)
{
    int done = 0;
    int section = 0;
    while (done < frames) {
        float** pcm = nullptr;
        long got = ov_read_float(&_impl->vf, &pcm, frames - done, &section);
        if (got == OV_HOLE)
            continue;   // a gap in the data: vorbisfile resynchronises on the next call
        if (got <= 0)
            break;
        // Chained streams may change layout between links; read each link's own channel count.
        const vorbis_info* info = ov_info(&_impl->vf, -1);
        int channels = info ? info->channels : _channels;
        const float* left = pcm[0];
        const float* right = channels > 1 ? pcm[1] : pcm[0];
        float* dst = out + 2 * done;
        for (long i = 0; i < got; ++i) {
            dst[2 * i] = left[i];
            dst[2 * i + 1] = right[i];
        }
        done += static_cast<int>(got);
    }
    _position += done;
    return done;
}

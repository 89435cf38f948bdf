// libFuzzer target: any bytes given to the music loader must open cleanly or be refused,
// decode and seek without reading outside a buffer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "KORSoundStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/dev/shm/aurelune-fuzz-" + std::to_string(getpid()) + ".ogg";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    auto stream = KORSoundStream::open(path);
    if (!stream)
        return 0;
    std::vector<float> buffer(2 * 4096);
    int64_t decoded = 0;
    int got;
    while ((got = stream->read(buffer.data(), 4096)) > 0 && decoded < 10 * 48000)
        decoded += got;
    stream->seek(stream->get_length() / 2);
    stream->read(buffer.data(), 4096);
    stream->seek(stream->get_length());
    stream->read(buffer.data(), 4096);
    return 0;
}

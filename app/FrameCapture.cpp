#include "FrameCapture.h"

#include <stb/stb_image_write.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CaptureTarget.h"

extern char** environ;

namespace {

// Writes all of `size` bytes, through interruptions and short writes; false with errno set.
bool write_all(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// stb's file writer ignores failed writes; a PNG assembled in memory goes out through one that
// does not, and its close is checked too (a full disk may only show there).
struct PngSink {
    int fd;
    bool ok;
    int error;
};

void write_png_part(void* context, void* data, int size)
{
    auto* sink = static_cast<PngSink*>(context);
    if (sink->ok && !write_all(sink->fd, static_cast<const unsigned char*>(data), static_cast<size_t>(size))) {
        sink->ok = false;
        sink->error = errno;
    }
}

// Encoder settings per container: a codec every player reads, audio the container carries.
std::vector<std::string> codec_arguments(const std::string& extension)
{
    if (extension == ".webm")
        return {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "31", "-row-mt", "1", "-deadline", "good", "-cpu-used", "4",
                "-pix_fmt", "yuv420p", "-c:a", "libopus", "-b:a", "160k"};
    // superfast: on the show's frames (thin bands on a dark ground) its pictures measure as close
    // to the frames as veryfast's at the same CRF, a quarter larger, for two thirds of the time
    // on a CPU the renderer shares.
    std::vector<std::string> args = {"-c:v", "libx264", "-preset", "superfast", "-crf", "18", "-pix_fmt", "yuv420p"};
    if (extension == ".mkv")
        args.insert(args.end(), {"-c:a", "libvorbis", "-q:a", "6"});
    else
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"});
    return args;
}

} // namespace

std::string FrameCapture::find_program(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

FrameCapture::~FrameCapture()
{
    finish();
}

bool FrameCapture::check_target(const std::string& target)
{
    if (CaptureTarget::kind_of(target) == CaptureTarget::VIDEO) {
        if (!find_program("ffmpeg").empty())
            return true;
        std::fprintf(stderr, "capture: recording '%s' needs the ffmpeg program, which is not on PATH "
                             "(apt install ffmpeg), or capture PNG frames with --capture DIR/\n",
                     target.c_str());
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(target, error);
    if (std::filesystem::is_directory(target))
        return true;
    std::fprintf(stderr, "capture: cannot make the folder '%s': %s\n", target.c_str(),
                 error ? error.message().c_str() : "a file of that name is in the way");
    return false;
}

void FrameCapture::open(const std::string& target, int width, int height)
{
    _target = target;
    _width = width;
    _height = height;
    _video = CaptureTarget::kind_of(target) == CaptureTarget::VIDEO;
    _reader.open(width, height);
}

bool FrameCapture::start_encoder(unsigned music_ms)
{
    const std::string size = std::to_string(_width) + "x" + std::to_string(_height);
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size,
                                     "-framerate", "60", "-i", "pipe:0"};
    const bool music = !_music.empty();
    if (music) {
        char start[32];
        std::snprintf(start, sizeof start, "%.3f", music_ms / 1000.0);
        args.insert(args.end(), {"-ss", start, "-i", CaptureTarget::as_ffmpeg_file(_music)});
    }
    // GL's rows run bottom-up.
    args.insert(args.end(), {"-map", "0:v", "-vf", "vflip"});
    // A track shorter than the show goes silent where it ends; the video keeps its length.
    if (music)
        args.insert(args.end(), {"-map", "1:a", "-af", "apad", "-shortest"});
    const std::vector<std::string> codecs = codec_arguments(CaptureTarget::extension_of(_target));
    args.insert(args.end(), codecs.begin(), codecs.end());
    args.push_back(CaptureTarget::as_ffmpeg_file(_target));

    // Close-on-exec: ffmpeg gets the read end as its standard input and nothing else of ours.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "capture: cannot make a pipe to ffmpeg: %s\n", std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // A process group of its own: Ctrl-C at the terminal reaches only us, and we end the file
    // properly (closing the pipe and waiting) instead of the encoder dying mid-write.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&_encoder, "ffmpeg", &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        _encoder = -1;
        std::fprintf(stderr, "capture: cannot start ffmpeg: %s\n", std::strerror(spawned));
        return false;
    }
    _pipe = fds[1];
    // A pipe that holds most of a frame lets the frame go while the encoder is still busy.
    fcntl(_pipe, F_SETPIPE_SZ, 1 << 20);
    // A dead encoder must show up as a failed write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool FrameCapture::write_frame(unsigned music_ms)
{
    if (_failed || _finished)
        return false;
    if (_video && _encoder < 0 && !start_encoder(music_ms)) {
        _failed = true;
        return false;
    }
    _reader.queue();
    ++_queued;
    // The reader holds the frames still in flight; the oldest is written once it is full.
    if (_reader.is_full() && !emit(_emitted++))
        _failed = true;
    return !_failed;
}

bool FrameCapture::emit(int frame)
{
    return _reader.take([&](const unsigned char* pixels) {
        return _video ? write_to_encoder(pixels) : write_png(frame, pixels);
    });
}

bool FrameCapture::write_png(int frame, const unsigned char* pixels)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", frame);
    const std::string path = (std::filesystem::path(_target) / name).string();
    PngSink sink {::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), true, 0};
    if (sink.fd < 0) {
        sink.ok = false;
        sink.error = errno;
    } else {
        stbi_flip_vertically_on_write(1);
        if (!stbi_write_png_to_func(&write_png_part, &sink, _width, _height, 3, pixels, _width * 3) && sink.ok) {
            sink.ok = false;
            sink.error = ENOMEM;
        }
        if (close(sink.fd) != 0 && sink.ok) {
            sink.ok = false;
            sink.error = errno;
        }
    }
    if (!sink.ok) {
        std::fprintf(stderr, "capture: cannot write '%s': %s\n", path.c_str(), std::strerror(sink.error));
        unlink(path.c_str());   // a cut-off file would pass for a frame
    }
    return sink.ok;
}

bool FrameCapture::write_to_encoder(const unsigned char* pixels)
{
    if (write_all(_pipe, pixels, static_cast<size_t>(_width) * _height * 3))
        return true;
    std::fprintf(stderr, "capture: ffmpeg stopped taking frames: %s\n", std::strerror(errno));
    return false;
}

bool FrameCapture::finish()
{
    if (_finished)
        return !_failed;
    _finished = true;
    while (!_failed && _emitted < _queued)
        if (!emit(_emitted++))
            _failed = true;
    _reader.close();
    if (_pipe >= 0)
        close(_pipe);
    _pipe = -1;
    if (_encoder > 0) {
        int status = 0;
        while (waitpid(_encoder, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "capture: ffmpeg failed making '%s'\n", _target.c_str());
            _failed = true;
        }
        _encoder = -1;
    }
    return !_failed;
}

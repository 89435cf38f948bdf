#include "FrameCapture.h"

#include <stb/stb_image_write.h>

#include <cctype>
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

extern char** environ;

namespace {

std::string extension_of(const std::string& target)
{
    const std::string ext = std::filesystem::path(target).extension().string();
    std::string lower;
    for (char c : ext)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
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

bool FrameCapture::is_video_target(const std::string& target)
{
    const std::string ext = extension_of(target);
    return !target.empty() && target.back() != '/' && (ext == ".mp4" || ext == ".mkv" || ext == ".webm");
}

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
    if (is_video_target(target)) {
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
    std::fprintf(stderr, "capture: cannot make the folder '%s' (a video needs a name ending in .mp4, .mkv or .webm)\n",
                 target.c_str());
    return false;
}

void FrameCapture::open(const std::string& target, int width, int height)
{
    _target = target;
    _width = width;
    _height = height;
    _video = is_video_target(target);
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
        args.insert(args.end(), {"-ss", start, "-i", _music});
    }
    // GL's rows run bottom-up.
    args.insert(args.end(), {"-map", "0:v", "-vf", "vflip"});
    // A track shorter than the show goes silent where it ends; the video keeps its length.
    if (music)
        args.insert(args.end(), {"-map", "1:a", "-af", "apad", "-shortest"});
    const std::vector<std::string> codecs = codec_arguments(extension_of(_target));
    args.insert(args.end(), codecs.begin(), codecs.end());
    args.push_back(_target);

    int fds[2];
    if (pipe(fds) != 0) {
        std::fprintf(stderr, "capture: cannot make a pipe to ffmpeg: %s\n", std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&_encoder, "ffmpeg", &actions, nullptr, argv.data(), environ);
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
    stbi_flip_vertically_on_write(1);
    if (!stbi_write_png(path.c_str(), _width, _height, 3, pixels, _width * 3)) {
        std::fprintf(stderr, "capture: cannot write '%s'\n", path.c_str());
        return false;
    }
    return true;
}

bool FrameCapture::write_to_encoder(const unsigned char* pixels)
{
    size_t left = static_cast<size_t>(_width) * _height * 3;
    while (left > 0) {
        const ssize_t written = write(_pipe, pixels, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            std::fprintf(stderr, "capture: ffmpeg stopped taking frames: %s\n", std::strerror(errno));
            return false;
        }
        pixels += written;
        left -= static_cast<size_t>(written);
    }
    return true;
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

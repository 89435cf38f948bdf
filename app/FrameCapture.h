// Records the frames the program presents: as numbered PNG files in a folder, or as a video
// with the music, made by the ffmpeg program.
//
//   FrameCapture capture;
//   if (!FrameCapture::check_target("show.mp4")) return 1;    // or "frames/" for PNG files
//   capture.open("show.mp4", width, height);                  // once the window is open
//   capture.set_music(audio->get_file_path());
//   video->set_before_swap([&] { capture.write_frame(audio->get_position()); });
//   ...
//   capture.finish();                                          // the last frames, then the file
//
// Frames are read from the back buffer before the swap (KORFrameReader) and handed on two frames
// later, so the read never waits for the GPU to finish the frame just drawn.
// ffmpeg is started directly with an argument vector (no shell) on the first frame, when the music
// position the show seeked to is known; the track is muxed from there.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "KORFrameReader.h"

class FrameCapture {
public:
    FrameCapture() = default;
    ~FrameCapture();
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    // The full path of `program` found on PATH, or "" when there is none.
    static std::string find_program(const std::string& program);

    // Whether a recording to `target` (a name the command line accepted) can be made, before
    // anything renders: a folder gets PNG files and is made when missing; a video needs ffmpeg.
    // False, with a line on stderr, when it cannot.
    static bool check_target(const std::string& target);
    // Sets up the pixel buffers for a target check_target accepted; the window's context must be
    // current.
    void open(const std::string& target, int width, int height);
    // The music to put under the video; "" for none.
    void set_music(const std::string& path) { _music = path; }
    // Queues the frame in the back buffer; `music_ms` is where the music stands on this frame.
    bool write_frame(unsigned music_ms);
    // Writes the queued frames and closes the video. True when every frame was written and, for a
    // video, ffmpeg ended well.
    bool finish();

    int get_frame_count() const { return _queued; }

private:
    bool start_encoder(unsigned music_ms);
    bool emit(int frame);
    bool write_png(int frame, const unsigned char* pixels);
    bool write_to_encoder(const unsigned char* pixels);

    std::string _target;
    bool _video = false;
    int _width = 0, _height = 0;
    std::string _music;
    KORFrameReader _reader;
    int _queued = 0;    // frames read into the ring
    int _emitted = 0;   // frames written out
    bool _failed = false;
    bool _finished = false;
    pid_t _encoder = -1;
    int _pipe = -1;
};

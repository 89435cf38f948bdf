// The show's music: one streamed Ogg Vorbis track on one channel, and its position as a clock.
//
//   audio->init();
//   if (!audio->load_file(dir + "/music.ogg")) ...;   // said in one "audio: cannot read" line; the show runs on silently
//   audio->start_playback();
//   audio->seek(153173);                 // to start at a later scene
//   unsigned ms = audio->get_position(); // every frame: the millisecond being heard
//
// Before start_playback, and after a failed load, channel operations do nothing and the
// position reads 0. With use_offline_clock() before init nothing is played: the position moves
// only by advance_offline_clock, so a capture can render frame n at exactly n/60 s of music.
//
// A program that runs a show on one timeline calls use_frame_clock(): from then on the position
// the show reads is its frame clock, n/60 s after where playback started or was last sought,
// moved by advance_frame() once a frame, with or without a track and past a track's end. What
// the listener hears is get_heard_position(), which only schedules frames; hold_device() keeps
// the device silent while frames are run ahead of the music (a rehearsal's fast-forward).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "KORSoundSystem.h"

class KORAudio {
public:
    static const int SPECTRUM_SIZE = 256;

    KORAudio();
    ~KORAudio();

    bool init();
    void start_playback();
    // Silences the track and forgets where it stood: the position reads 0 until the next
    // start_playback, as before the first (a show run again from its start).
    void stop_playback();
    void set_paused(bool paused);
    bool load_file(const std::string& path);
    void seek(int milliseconds);
    unsigned get_position() const;
    // Clamped to [0, 1]; NaN is a precondition failure.
    void set_volume(float volume);
    // The playing channel's volume; 1 (a new channel's) before there is one.
    float get_volume() const;
    void init_spectrum();
    void update_spectrum();
    void reset_spectrum();

    const float* get_spectrum_left() const { return _spectrum_left.get(); }
    const float* get_spectrum_right() const { return _spectrum_right.get(); }
    bool is_playing() const { return _playing; }
    // The track loaded last ("" before any): a recorder muxes the same file under its frames.
    const std::string& get_file_path() const { return _file_path; }
    // Length of the loaded track in milliseconds (0 without one).
    unsigned get_length() const;

    static constexpr double FRAME_RATE = 60.0;

    // Before init: play nothing and let the caller drive the clock.
    void use_offline_clock() { _offline = true; }
    void use_frame_clock() { _frame_clock = true; }
    bool uses_frame_clock() const { return _frame_clock; }
    // Frame clock: one frame of 1/FRAME_RATE s has passed (nothing while stopped or paused).
    void advance_frame();
    // Frame clock: while held the device plays nothing; on release it plays from the frame clock.
    void hold_device(bool held);
    // Where the track being heard stands, in ms; false while nothing of it is heard (not started,
    // paused, held, no track, or past its end).
    bool get_heard_position(double& ms) const;
    // Offline clock only: moves the playing track on by `seconds` (nothing while paused).
    void advance_offline_clock(double seconds);
    KORSoundSystem* get_system() const { return _system.get(); }

private:
    unsigned frame_clock_ms() const;
    void play_device_from_frame_clock();

    bool _playing = false;
    std::unique_ptr<KORSoundSystem> _system;
    std::shared_ptr<KORSoundStream> _sound;
    std::shared_ptr<KORSoundChannel> _channel;
    std::unique_ptr<float[]> _spectrum_left;
    std::unique_ptr<float[]> _spectrum_right;
    bool _offline = false;
    std::string _file_path;

    bool _frame_clock = false;
    bool _held = false;
    bool _started = false;
    bool _paused = false;
    int64_t _base_ms = 0;        // frame clock where playback started, was sought or paused
    int64_t _frames_since_base = 0;
};

// The show's music: one streamed Ogg Vorbis track on one channel, and its position as a clock.
//
//   audio->init();
//   if (!audio->load_file(dir + "/music.ogg")) puts("no music");   // the show runs on silently
//   audio->start_playback();
//   audio->seek(153173);                 // to start at a later scene
//   unsigned ms = audio->get_position(); // every frame: the millisecond being heard
//
// Before start_playback, and after a failed load, channel operations do nothing and the
// position reads 0. With use_offline_clock() before init nothing is played: the position moves
// only by advance_offline_clock, so a capture can render frame n at exactly n/60 s of music.
#pragma once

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
    void set_paused(bool paused);
    bool load_file(const std::string& path);
    void seek(int milliseconds);
    unsigned get_position() const;
    void set_volume(float volume);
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

    // Before init: play nothing and let the caller drive the clock.
    void use_offline_clock() { _offline = true; }
    // Offline clock only: moves the playing track on by `seconds` (nothing while paused).
    void advance_offline_clock(double seconds);
    KORSoundSystem* get_system() const { return _system.get(); }

private:
    bool _playing = false;
    std::unique_ptr<KORSoundSystem> _system;
    std::shared_ptr<KORSoundStream> _sound;
    std::shared_ptr<KORSoundChannel> _channel;
    std::unique_ptr<float[]> _spectrum_left;
    std::unique_ptr<float[]> _spectrum_right;
    bool _offline = false;
    std::string _file_path;
};

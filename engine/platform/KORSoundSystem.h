// The playback layer under KORAudio: one output, one channel, one streamed track at a time.
//
//   KORSoundSystem system;                       // or set_output(OUTPUT_OFFLINE) first
//   system.init();                               // SDL audio; the dummy driver if no device opens
//   auto sound = KORSoundStream::open(path);
//   auto channel = system.play(std::move(sound), true);   // starts paused
//   channel->set_paused(false);
//   channel->get_position_ms();
//
// Three threads meet here. The caller's thread issues commands and reads the clock; a decoder
// thread keeps about 0.7 s of decoded audio queued ahead; SDL's audio callback copies queued
// blocks to the device and never waits, allocates or touches the file. Seeks are tagged with a
// generation so that blocks decoded before a seek are dropped, never played.
//
// The position is the track frame being heard, as a KORAudioClock tells it: the device's own
// pace (frames handed to the device, less the one device buffer still ahead of the speaker); the
// monotonic clock where nothing is heard (SDL's dummy driver, whose pacing is approximate), so
// the show keeps real time; or, in the offline output, where nothing plays, a clock the caller
// drives. Whatever the clock, the position holds while paused, never moves backwards while
// playing and stops at the track's end (KORSoundPosition.cpp, shared by every output).
//
// In a page the same class plays through Web Audio instead (web/KORSoundSystem.cpp, chosen by
// the build): the decoder thread, the block queues and the device callback below are the
// desktop's, unused there.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KORAudioClock.h"
#include "KORDeviceClock.h"
#include "KORSoundChannel.h"
#include "KORSoundStream.h"
#include "KORSpectrum.h"
#include "KORSpscQueue.h"

class KORSoundSystem {
public:
    enum Output { OUTPUT_DEVICE, OUTPUT_OFFLINE };

    static const int BLOCK_FRAMES = 2048;
    static const int NUM_BLOCKS = 16;
    // Blocks the decoder leaves free while it runs ahead, so that after a seek it can queue
    // the new position at once instead of waiting for the callback to drop stale blocks.
    static const int RESERVE_BLOCKS = 2;
    static const int DEVICE_BUFFER_FRAMES = 1024;
    static const int SPECTRUM_BANDS = 256;

    KORSoundSystem();
    ~KORSoundSystem();
    KORSoundSystem(const KORSoundSystem&) = delete;
    KORSoundSystem& operator=(const KORSoundSystem&) = delete;

    // Before init: OUTPUT_OFFLINE plays nothing and lets advance_offline_clock drive positions.
    void set_output(Output output) { _output = output; }
    Output get_output() const { return _output; }
    bool init();
    bool is_initialised() const { return _initialised; }
    // The SDL driver in use ("pulseaudio", "alsa", "dummy", "disk", ...), or "offline".
    std::string get_driver() const { return _driver; }
    int get_device_rate() const { return _device_rate; }
    // Frames subtracted from what was handed to the device to get what is heard.
    int get_latency_frames() const { return _latency_frames; }
    // The clock positions come from: the device's, the wall clock or the offline one.
    const KORAudioClock& get_clock() const { return *_clock; }

    // Replaces the channel (and any track it played) with a new one playing `sound` from its
    // start. A null sound gives a channel that plays nothing.
    std::shared_ptr<KORSoundChannel> play(std::shared_ptr<KORSoundStream> sound, bool paused);

    // Offline output: moves a playing, unpaused channel on by `seconds` of track time.
    void advance_offline_clock(double seconds);

private:
    friend class KORSoundChannel;

    struct Block {
        uint64_t generation = 0;
        int64_t start_frame = 0;
        int frames = 0;
        float samples[2 * BLOCK_FRAMES];
    };

    // What the callback last did, for the clock; read under the device lock.
    struct CallbackReport {
        bool valid = false;
        uint64_t generation = 0;
        int64_t time_ns = 0;
        int64_t first_frame = 0;
        int frames = 0;
        bool at_end = false;
    };

    static void sdl_callback(void* user, uint8_t* stream, int len);
    void fill(float* out, int frames);
    void decoder_loop();
    bool open_device(int rate);
    void close_device();
    void lock_device() const;
    void unlock_device() const;
    bool current(uint64_t id) const { return id != 0 && id == _channel_id; }
    int64_t frames_from_ms(int64_t ms) const;
    void restart_clock(double frame);
    KORDeviceClock::Report device_report() const;
    void request_decode_from(int64_t frame);

    // Channel operations, reached through KORSoundChannel.
    void set_paused(uint64_t id, bool paused);
    void set_position_ms(uint64_t id, int64_t ms);
    double position_frames(uint64_t id) const;
    void set_volume(uint64_t id, float volume);
    bool spectrum(uint64_t id, float* out, int bands, int channel_offset) const;

    Output _output = OUTPUT_DEVICE;
    bool _initialised = false;
    std::string _driver;
    bool _sdl_audio_started = false;
    bool _sdl_dummy_fallback = false;
    uint32_t _device = 0;
    int _device_rate = 0;
    int _latency_frames = 0;
    std::unique_ptr<KORAudioClock> _clock;

    // Channel state, owned by the caller's thread.
    uint64_t _channel_id = 0;
    uint64_t _next_channel_id = 1;
    std::shared_ptr<KORSoundStream> _sound;
    int _rate = 0;
    int64_t _length = 0;
    bool _paused = true;
    std::atomic<float> _volume {1.0f};

    // The clock, owned by the caller's thread (mutable: reading it moves the never-backwards floor).
    mutable double _held_frame = 0.0;
    mutable double _floor_frame = 0.0;

    // Shared with the callback.
    std::atomic<uint64_t> _generation {0};
    CallbackReport _report;
    std::vector<float> _history;   // the last 2 * SPECTRUM_BANDS output frames, per channel
    size_t _history_pos = 0;

    // Callback-only state.
    int _current_block = -1;
    int _block_offset = 0;

    // Decoder thread.
    std::vector<Block> _blocks;
    KORSpscQueue<int, 32> _filled;
    KORSpscQueue<int, 32> _free;
    std::thread _decoder;
    std::mutex _decode_mutex;
    std::condition_variable _decode_wake;
    std::condition_variable _decode_ready;
    uint64_t _decode_ready_generation = 0;
    bool _decode_quit = false;
    uint64_t _decode_request_generation = 0;
    std::shared_ptr<KORSoundStream> _decode_request_sound;
    int64_t _decode_request_frame = 0;

    mutable KORSpectrum _spectrum {SPECTRUM_BANDS};
    mutable std::vector<float> _spectrum_input;
};

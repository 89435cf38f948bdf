/*
 * Plays one track at a time through SDL, with a decoder thread working ahead of the audio
 * callback. Block indices circulate through two queues: the decoder takes one from _free, fills it
 * and pushes it to _filled, and the callback plays it and hands it back. Each play or seek raises
 * _generation, which makes queued blocks and the last callback report stale without emptying the
 * queues. The callback's reports drive the device clock, and its output history feeds spectrum().
 * In offline mode there is no device, decoder or block, just a clock.
 */
#include "KORSoundSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>

#include "KORClock.h"
#include "KOROfflineClock.h"
#include "KORWallClock.h"
#include "KORReport.h"

namespace {

const int DEFAULT_RATE = 44100;
// Length, in stereo frames, of the ring of recent output that spectrum() analyses.
const int HISTORY_FRAMES = 2 * KORSoundSystem::SPECTRUM_BANDS;
// How long a command waits for the decoder to queue the first block after a start or seek,
// so playback does not begin with a gap of silence. Decoding a block takes well under 1 ms.
const auto FIRST_BLOCK_WAIT = std::chrono::milliseconds(200);

// alsa-lib prints every probe that fails (no card, no default PCM) on standard error; SDL
// reports the outcome itself, so the library's own lines are only noise.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

} // namespace

// --- KORSoundSystem --------------------------------------------------------------------

KORSoundSystem::KORSoundSystem() = default;

// The decoder is joined first and the device closed next, so neither thread still runs when the
// members they use are destroyed. The two flags record which SDL start-up call succeeded, and so
// which shutdown call matches it.
KORSoundSystem::~KORSoundSystem()
{
    if (_decoder.joinable()) {
        {
            // Setting the flag under the mutex keeps the decoder from missing the wake between its
            // check of the flag and its wait.
            std::lock_guard<std::mutex> lock(_decode_mutex);
            _decode_quit = true;
        }
        _decode_wake.notify_all();
        _decoder.join();
    }
    close_device();
    if (_sdl_dummy_fallback)
        SDL_AudioQuit();
    if (_sdl_audio_started)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool KORSoundSystem::init()
{
    if (_initialised)
        return true;
    // Two floats per frame, left and right interleaved; _spectrum_input holds a single channel.
    _history.assign(2 * HISTORY_FRAMES, 0.0f);
    _spectrum_input.assign(HISTORY_FRAMES, 0.0f);
    if (_output == OUTPUT_OFFLINE) {
        _driver = "offline";
        _clock = std::make_unique<KOROfflineClock>();
        _initialised = true;
        return true;
    }
    // Blocks and the free queue are filled before the device or the decoder exists, so no other
    // thread can be using them yet.
    _blocks.resize(NUM_BLOCKS);
    for (int i = 0; i < NUM_BLOCKS; ++i)
        _free.push(i);
    if (!open_device(DEFAULT_RATE))
        return false;
    _decoder = std::thread(&KORSoundSystem::decoder_loop, this);
    _initialised = true;
    return true;
}

// Also called by play() to change rate, when SDL is already started: the start-up step is then
// skipped and a device is opened on the driver in use. If that fails on a real driver, the dummy
// fallback below still applies.
bool KORSoundSystem::open_device(int rate)
{
    snd_lib_error_set_handler(&quiet_alsa);

    SDL_AudioSpec want {};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = DEVICE_BUFFER_FRAMES;
    want.callback = &KORSoundSystem::sdl_callback;
    want.userdata = this;
    SDL_AudioSpec got {};

    // Keeps the first error text, since later SDL calls may replace what SDL_GetError() returns.
    std::string failure;
    if (!_sdl_audio_started && !_sdl_dummy_fallback) {
        // SDL's audio brings up its event system, which by default turns SIGINT and SIGTERM into
        // quit events; nothing here reads SDL's events, so Ctrl-C and kill would do nothing.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            _sdl_audio_started = true;
        else
            failure = SDL_GetError();
    }
    if (_sdl_audio_started) {
        // With 0 for allowed changes, SDL converts to the hardware's format itself, so the
        // callback gets stereo floats at the requested rate.
        _device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
        if (!_device)
            failure = SDL_GetError();
    }
    if (!_device && !_sdl_dummy_fallback) {
        // No sound device: keep playing on SDL's dummy driver, so the track and its clock still run.
        if (_sdl_audio_started) {
            // Clearing the flag leaves the destructor just the SDL_AudioQuit() that pairs with
            // SDL_AudioInit().
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            _sdl_audio_started = false;
        }
        if (SDL_AudioInit("dummy") != 0) {
            kor_report("audio: no sound device (%s), and SDL's dummy driver failed too (%s)",
                       failure.c_str(), SDL_GetError());
            return false;
        }
        _sdl_dummy_fallback = true;
        std::printf("audio: no sound device (%s); playing silently in real time on SDL's dummy driver\n",
                    failure.c_str());
        std::fflush(stdout);
    }
    if (!_device && _sdl_dummy_fallback)
        _device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (!_device) {
        kor_report("audio: cannot open an output device: %s", SDL_GetError());
        return false;
    }

    const char* driver = SDL_GetCurrentAudioDriver();
    _driver = driver ? driver : "";
    _device_rate = got.freq;
    _latency_frames = got.samples;
    // The dummy driver only sleeps between callbacks, and its sleeps are whole milliseconds:
    // it consumes audio up to several percent off real time, so its pace is no clock.
    if (_driver == "dummy")
        _clock = std::make_unique<KORWallClock>(&KORClock::monotonic_ns);
    else
        _clock = std::make_unique<KORDeviceClock>([this] { return device_report(); }, _latency_frames,
                                                  &KORClock::monotonic_ns);
    // SDL opens a device paused; this starts it unless playback is held.
    SDL_PauseAudioDevice(_device, _paused ? 1 : 0);
    return true;
}

void KORSoundSystem::close_device()
{
    if (_device)
        SDL_CloseAudioDevice(_device);
    _device = 0;
}

void KORSoundSystem::lock_device() const
{
    if (_device)
        SDL_LockAudioDevice(_device);
}

void KORSoundSystem::unlock_device() const
{
    if (_device)
        SDL_UnlockAudioDevice(_device);
}

// The device clock calls this through the lambda given in open_device(). Copying under the device
// lock keeps the callback from changing the report halfway through.
KORDeviceClock::Report KORSoundSystem::device_report() const
{
    lock_device();
    const CallbackReport report = _report;
    unlock_device();
    KORDeviceClock::Report out;
    // A report from before the last play or seek describes audio that will never be heard.
    out.valid = report.valid && report.generation == _generation.load();
    out.time_ns = report.time_ns;
    out.first_frame = report.first_frame;
    out.frames = report.frames;
    out.at_end = report.at_end;
    return out;
}

// Hands the decoder a new start frame and waits briefly for its first block. The caller must raise
// _generation beforehand, because the decoder recognises a new request by its changed number.
void KORSoundSystem::request_decode_from(int64_t frame)
{
    if (_output == OUTPUT_OFFLINE || !_initialised)
        return;
    uint64_t generation = _generation.load();
    std::unique_lock<std::mutex> lock(_decode_mutex);
    _decode_request_generation = generation;
    _decode_request_sound = _sound;
    _decode_request_frame = frame;
    _decode_ready_generation = 0;
    _decode_wake.notify_all();
    // Waiting releases the mutex so the decoder can take the request. The generation test ignores
    // spurious wakes and an announcement for an earlier request; on timeout playback simply goes
    // on.
    if (_sound)
        _decode_ready.wait_for(lock, FIRST_BLOCK_WAIT, [&] { return _decode_ready_generation == generation; });
}

std::shared_ptr<KORSoundChannel> KORSoundSystem::play(std::shared_ptr<KORSoundStream> sound, bool paused)
{
    // The device lock keeps the callback out, so no callback can straddle the change and store a
    // report of the old generation after the report is invalidated.
    lock_device();
    _generation.fetch_add(1);
    _report.valid = false;
    unlock_device();

    // A new id for each track lets current() tell this track's channel from earlier ones.
    _channel_id = _next_channel_id++;
    _sound = std::move(sound);
    _rate = _sound ? _sound->get_rate() : 0;
    _length = _sound ? _sound->get_length() : 0;
    _volume.store(1.0f);
    restart_clock(0.0);

    if (_output == OUTPUT_DEVICE && _initialised) {
        if (_device)
            SDL_PauseAudioDevice(_device, 1);
        _paused = true;
        // One device rate per track: reopen rather than resample when a track differs.
        if (_sound && _sound->get_rate() != _device_rate) {
            close_device();
            open_device(_sound->get_rate());
        }
    }
    // Held while the first block is decoded. set_paused() returns early when nothing changes, so
    // this must be true for a request to play to start the device and clock.
    _paused = true;
    request_decode_from(0);
    set_paused(_channel_id, paused);
    return std::make_shared<KORSoundChannel>(this, _channel_id);
}

void KORSoundSystem::set_paused(uint64_t id, bool paused)
{
    if (!current(id) || paused == _paused)
        return;
    if (paused) {
        // The position at the pause is kept as the frame from which the clock restarts on resume.
        _held_frame = position_frames(id);
        _paused = true;
        if (_device)
            SDL_PauseAudioDevice(_device, 1);
        return;
    }
    _paused = false;
    restart_clock(_held_frame);
    // The generation stays the same, so blocks already queued are still played; just the report
    // from before the pause is dropped, as its time no longer fits.
    lock_device();
    _report.valid = false;
    unlock_device();
    if (_device && _sound)
        SDL_PauseAudioDevice(_device, 0);
}

void KORSoundSystem::set_position_ms(uint64_t id, int64_t ms)
{
    if (!current(id) || !_sound)
        return;
    // A target past the end is clamped to the track's length.
    int64_t target = std::min(frames_from_ms(ms), _length);
    if (_output == OUTPUT_OFFLINE) {
        restart_clock(static_cast<double>(target));
        return;
    }
    lock_device();
    _generation.fetch_add(1);
    _report.valid = false;
    unlock_device();
    // The clock restarts after this wait, so it starts from the target once the first block is
    // normally ready.
    request_decode_from(target);
    restart_clock(static_cast<double>(target));
}

void KORSoundSystem::set_volume(uint64_t id, float volume)
{
    if (current(id))
        _volume.store(volume);
}

// Returns false, leaving out untouched, for a stale id, a wrong band count, a channel other than 0
// or 1, or before init() has allocated the history.
bool KORSoundSystem::spectrum(uint64_t id, float* out, int bands, int channel_offset) const
{
    if (!current(id) || bands != SPECTRUM_BANDS || channel_offset < 0 || channel_offset > 1 || _history.empty())
        return false;
    lock_device();
    for (int i = 0; i < HISTORY_FRAMES; ++i) {
        // _history_pos is the next slot to be overwritten, hence the oldest frame, so the copy
        // runs from oldest to newest.
        size_t frame = (_history_pos + static_cast<size_t>(i)) % HISTORY_FRAMES;
        _spectrum_input[static_cast<size_t>(i)] = _history[2 * frame + static_cast<size_t>(channel_offset)];
    }
    unlock_device();
    _spectrum.compute(_spectrum_input.data(), out);
    return true;
}

void KORSoundSystem::sdl_callback(void* user, uint8_t* stream, int len)
{
    // SDL gives the length in bytes and a stereo float frame takes 8, so 4096 bytes are 512
    // frames.
    static_cast<KORSoundSystem*>(user)->fill(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

// Runs on SDL's audio thread, with the device lock held by SDL. It takes no decoder mutex and does
// not wait for blocks: what is missing becomes silence.
void KORSoundSystem::fill(float* out, int frames)
{
    // Read once, so the whole callback judges blocks against the same generation.
    const uint64_t generation = _generation.load(std::memory_order_acquire);
    const float volume = _volume.load(std::memory_order_relaxed);
    int done = 0;
    int64_t first_frame = -1;
    bool at_end = false;
    while (done < frames) {
        if (_current_block < 0) {
            if (!_filled.pop(_current_block)) {
                _current_block = -1;
                break;
            }
            _block_offset = 0;
        }
        Block& block = _blocks[static_cast<size_t>(_current_block)];
        // A block decoded before the latest play or seek goes back unplayed, and the loop tries
        // the next one.
        if (block.generation != generation) {
            _free.push(_current_block);
            _current_block = -1;
            continue;
        }
        if (block.frames == 0) {
            // The end of the track: keep the marker so later callbacks report the end too.
            at_end = true;
            if (first_frame < 0)
                first_frame = block.start_frame;
            break;
        }
        // The track frame of the first sample written: a block starting at 4096 with 100 frames
        // already played gives 4196.
        if (first_frame < 0)
            first_frame = block.start_frame + _block_offset;
        // Limited by both sides: with 512 frames wanted, 200 done and 1000 left in the block, n is
        // 312, and the block stays current for the next callback.
        int n = std::min(frames - done, block.frames - _block_offset);
        const float* src = block.samples + 2 * _block_offset;
        float* dst = out + 2 * done;
        for (int i = 0; i < 2 * n; ++i)
            dst[i] = src[i] * volume;
        _block_offset += n;
        done += n;
        if (_block_offset == block.frames) {
            _free.push(_current_block);
            _current_block = -1;
        }
    }
    std::memset(out + 2 * done, 0, sizeof(float) * 2 * static_cast<size_t>(frames - done));

    // The history takes the output after volume and silence padding; from a callback longer than
    // the ring, just the newest frames are kept.
    int keep = std::min(frames, HISTORY_FRAMES);
    for (int i = frames - keep; i < frames; ++i) {
        _history[2 * _history_pos] = out[2 * i];
        _history[2 * _history_pos + 1] = out[2 * i + 1];
        _history_pos = (_history_pos + 1) % HISTORY_FRAMES;
    }

    // A starved callback (no block of this generation yet) leaves the last report standing,
    // so the clock waits instead of guessing.
    if (first_frame >= 0) {
        _report.valid = true;
        _report.generation = generation;
        _report.time_ns = KORClock::monotonic_ns();
        _report.first_frame = first_frame;
        // Counts track frames alone, not the silence added after them.
        _report.frames = done;
        _report.at_end = at_end;
    }
}

// Holds the mutex except while decoding a block. It starts as ended with no stream, so nothing is
// decoded before the first request.
void KORSoundSystem::decoder_loop()
{
    uint64_t generation = 0;
    std::shared_ptr<KORSoundStream> stream;
    int64_t next_frame = 0;
    bool ended = true;
    bool announced = true;
    int blocks_this_generation = 0;

    std::unique_lock<std::mutex> lock(_decode_mutex);
    while (!_decode_quit) {
        if (_decode_request_generation != generation) {
            generation = _decode_request_generation;
            stream = _decode_request_sound;
            next_frame = _decode_request_frame;
            ended = !stream || !stream->seek(next_frame);
            announced = false;
            blocks_this_generation = 0;
        }
        // A new generation may take its first RESERVE_BLOCKS blocks freely; after that it must
        // leave that many free. This keeps blocks at hand for a seek while the queue is full of
        // stale ones that a paused device is not recycling.
        bool may_decode = blocks_this_generation < RESERVE_BLOCKS || _free.size() > RESERVE_BLOCKS;
        int index = -1;
        if (!ended && may_decode && _free.pop(index)) {
            ++blocks_this_generation;
            // Decoding runs unlocked so that a command can post a request meanwhile. The block
            // then carries the old generation and the callback discards it.
            lock.unlock();
            Block& block = _blocks[static_cast<size_t>(index)];
            block.generation = generation;
            block.start_frame = next_frame;
            block.frames = stream->read(block.samples, BLOCK_FRAMES);
            next_frame += block.frames;
            // An empty read is still queued, as the end marker that fill() looks for.
            ended = block.frames == 0;
            _filled.push(index);
            lock.lock();
            if (!announced) {
                announced = true;
                _decode_ready_generation = generation;
                _decode_ready.notify_all();
            }
            continue;
        }
        if (!announced && ended) {
            // Nothing to decode for this generation (a seek to the very end): nobody should wait.
            announced = true;
            _decode_ready_generation = generation;
            _decode_ready.notify_all();
        }
        // The callback returns blocks without notifying, so the timeout is what makes the decoder
        // look for free ones again.
        _decode_wake.wait_for(lock, std::chrono::milliseconds(10));
    }
}

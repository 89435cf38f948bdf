// KORSoundSystem in a page: the track is decoded here, by the same Vorbis decoder as on the
// desktop, into a Web Audio buffer, which a buffer source node plays through a gain node. The
// browser mixes and paces it on its own audio thread, so a slow frame never starves the sound,
// and the clock is the audio context's own: the context time its output timestamp says is being
// heard, against the time the source node was due to start. Where the context is not running
// (the viewer has not clicked yet) or the browser has no Web Audio, the position keeps real time
// on the page's clock, as on the desktop's dummy driver.
//
// The desktop's decoder thread, block queue and device callback do not exist here.
#include "KORSoundSystem.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <emscripten.h>

#include "KORBrowser.h"
#include "KORClock.h"
#include "KOROfflineClock.h"
#include "KORReport.h"
#include "KORWallClock.h"

namespace {

const int HISTORY_FRAMES = 2 * KORSoundSystem::SPECTRUM_BANDS;
// Decoded and handed to the page per piece; after every YIELD_MS of it the browser gets the page
// back for an animation frame, so a long track (a second or two of decoding) does not freeze it.
const int PIECE_FRAMES = 1 << 16;
const double YIELD_MS = 100.0;

class KORWebAudioClock : public KORAudioClock {
public:
    KORWebAudioClock() : _wall(&KORClock::monotonic_ns) {}

    // The source node playing from the frame the next restart names is due at this context time.
    void set_due(double context_time) { _due = context_time; }

    void restart(double frame, int rate) override
    {
        _frame = frame;
        _rate = rate;
        _heard = kor_audio_running() != 0;
        _wall.restart(frame, rate);
    }

    double playing_frame() const override
    {
        if (!_heard)
            return _wall.playing_frame();
        // Before its first sample reaches the speaker the track stands at its start frame.
        return _frame + std::max(0.0, kor_audio_heard_time() - _due) * _rate;
    }

private:
    KORWallClock _wall;
    double _frame = 0.0;
    double _due = 0.0;
    int _rate = 0;
    bool _heard = false;
};

// The stream whose samples the page's buffer holds: a show run again plays the same track, and
// decodes it once.
std::weak_ptr<KORSoundStream> g_in_page;
bool g_web_audio = false;

KORWebAudioClock* web_clock(const std::unique_ptr<KORAudioClock>& clock)
{
    return g_web_audio ? static_cast<KORWebAudioClock*>(clock.get()) : nullptr;
}

void hand_to_page(const std::shared_ptr<KORSoundStream>& sound)
{
    if (g_in_page.lock() == sound)
        return;
    const int64_t length = sound->get_length();
    kor_audio_track_begin(static_cast<int>(length), sound->get_rate());
    std::vector<float> interleaved(2 * static_cast<size_t>(PIECE_FRAMES));
    std::vector<float> left(PIECE_FRAMES), right(PIECE_FRAMES);
    sound->seek(0);
    int64_t at = 0;
    double since = emscripten_get_now();
    while (at < length) {
        const int got = sound->read(interleaved.data(), PIECE_FRAMES);
        if (got <= 0)
            break;
        for (int i = 0; i < got; ++i) {
            left[static_cast<size_t>(i)] = interleaved[2 * static_cast<size_t>(i)];
            right[static_cast<size_t>(i)] = interleaved[2 * static_cast<size_t>(i) + 1];
        }
        kor_audio_track_piece(static_cast<int>(at), left.data(), right.data(), got);
        at += got;
        if (emscripten_get_now() - since > YIELD_MS) {
            kor_browser_yield_until(emscripten_get_now());
            since = emscripten_get_now();
        }
    }
    g_in_page = sound;
}

} // namespace

KORSoundSystem::KORSoundSystem() = default;

KORSoundSystem::~KORSoundSystem()
{
    if (g_web_audio)
        kor_audio_stop();
}

bool KORSoundSystem::init()
{
    if (_initialised)
        return true;
    _spectrum_input.assign(HISTORY_FRAMES, 0.0f);
    if (_output == OUTPUT_OFFLINE) {
        _driver = "offline";
        _clock = std::make_unique<KOROfflineClock>();
        _initialised = true;
        return true;
    }
    _device_rate = kor_audio_open();
    g_web_audio = _device_rate > 0;
    if (g_web_audio) {
        _driver = "webaudio";
        _clock = std::make_unique<KORWebAudioClock>();
    } else {
        _driver = "none";
        _clock = std::make_unique<KORWallClock>(&KORClock::monotonic_ns);
        std::printf("audio: this browser has no Web Audio; the show plays silently in real time\n");
    }
    _initialised = true;
    return true;
}

std::shared_ptr<KORSoundChannel> KORSoundSystem::play(std::shared_ptr<KORSoundStream> sound, bool paused)
{
    if (g_web_audio)
        kor_audio_stop();
    _channel_id = _next_channel_id++;
    _sound = std::move(sound);
    _rate = _sound ? _sound->get_rate() : 0;
    _length = _sound ? _sound->get_length() : 0;
    _volume.store(1.0f);
    if (g_web_audio) {
        kor_audio_set_volume(1.0f);
        if (_sound && _output == OUTPUT_DEVICE)
            hand_to_page(_sound);
    }
    restart_clock(0.0);
    _paused = true;
    set_paused(_channel_id, paused);
    return std::make_shared<KORSoundChannel>(this, _channel_id);
}

void KORSoundSystem::set_paused(uint64_t id, bool paused)
{
    if (!current(id) || paused == _paused)
        return;
    if (paused) {
        _held_frame = position_frames(id);
        _paused = true;
        if (g_web_audio)
            kor_audio_stop();
        return;
    }
    _paused = false;
    if (KORWebAudioClock* clock = web_clock(_clock); clock && _sound && _output == OUTPUT_DEVICE)
        clock->set_due(kor_audio_play_from(_held_frame));
    restart_clock(_held_frame);
}

void KORSoundSystem::set_position_ms(uint64_t id, int64_t ms)
{
    if (!current(id) || !_sound)
        return;
    const int64_t target = std::min(frames_from_ms(ms), _length);
    if (KORWebAudioClock* clock = web_clock(_clock); clock && !_paused && _output == OUTPUT_DEVICE)
        clock->set_due(kor_audio_play_from(static_cast<double>(target)));
    restart_clock(static_cast<double>(target));
}

void KORSoundSystem::set_volume(uint64_t id, float volume)
{
    if (!current(id))
        return;
    _volume.store(volume);
    if (g_web_audio)
        kor_audio_set_volume(volume);
}

bool KORSoundSystem::spectrum(uint64_t id, float* out, int bands, int channel_offset) const
{
    if (!current(id) || bands != SPECTRUM_BANDS || channel_offset < 0 || channel_offset > 1 || !g_web_audio)
        return false;
    const double end = position_frames(id);
    kor_audio_copy_recent(end, channel_offset, _spectrum_input.data(), HISTORY_FRAMES);
    // The desktop's output is scaled by the volume before the spectrum sees it.
    const float volume = _volume.load();
    for (float& sample : _spectrum_input)
        sample *= volume;
    _spectrum.compute(_spectrum_input.data(), out);
    return true;
}

#include "KORAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "KORAssert.h"
#include "KORReport.h"

namespace {
// The volume the start-up calls give the channel that was current at the time; none is
// current then, so the track plays at the new channel's full volume.
const float STARTUP_VOLUME = 0.5f;
} // namespace

KORAudio::KORAudio() = default;

KORAudio::~KORAudio()
{
    // The channel refers to the system; let it go first.
    _channel.reset();
    _system.reset();
}

bool KORAudio::init()
{
    _system = std::make_unique<KORSoundSystem>();
    _system->set_output(_offline ? KORSoundSystem::OUTPUT_OFFLINE : KORSoundSystem::OUTPUT_DEVICE);
    _system->init();
    if (_channel)
        _channel->set_volume(STARTUP_VOLUME);
    return true;
}

void KORAudio::start_playback()
{
    if (!_system)
        return;
    if (_channel)
        _channel->set_volume(STARTUP_VOLUME);
    _channel = _system->play(_sound, true);
    _started = true;
    _paused = false;
    _base_ms = 0;
    _frames_since_base = 0;
    if (!_held)
        _channel->set_paused(false);
    _playing = true;
}

void KORAudio::stop_playback()
{
    if (_system && _channel)
        _system->play(nullptr, true);
    _channel.reset();
    _started = false;
    _paused = false;
    _playing = false;
    _base_ms = 0;
    _frames_since_base = 0;
}

void KORAudio::set_paused(bool paused)
{
    if (_frame_clock && paused != _paused && _started) {
        _base_ms = frame_clock_ms();
        _frames_since_base = 0;
    }
    _paused = paused;
    if (_channel && !_held)
        _channel->set_paused(paused);
    _playing = !paused;
}

bool KORAudio::load_file(const std::string& path)
{
    if (!_system || !_system->is_initialised()) {
        kor_report("audio: cannot load '%s': the sound system is not started", path.c_str());
        return false;
    }
    const char* why = "";
    std::shared_ptr<KORSoundStream> sound = KORSoundStream::open(path, &why);
    if (!sound) {
        kor_report("audio: cannot read '%s': %s", path.c_str(), why);
        return false;
    }
    _sound = std::move(sound);
    _file_path = path;
    return true;
}

unsigned KORAudio::get_length() const
{
    if (!_sound || _sound->get_rate() <= 0)
        return 0;
    return static_cast<unsigned>(_sound->get_length() * 1000 / _sound->get_rate());
}

void KORAudio::seek(int milliseconds)
{
    if (_frame_clock && _started) {
        _base_ms = std::max(milliseconds, 0);
        _frames_since_base = 0;
    }
    if (_channel && !_held)
        _channel->set_position_ms(milliseconds);
}

unsigned KORAudio::get_position() const
{
    if (_frame_clock)
        return _started ? frame_clock_ms() : 0;
    return _channel ? _channel->get_position_ms() : 0;
}

unsigned KORAudio::frame_clock_ms() const
{
    // The epsilon keeps frame n at the same millisecond a track clock at any common rate gives.
    const double ms = static_cast<double>(_base_ms) + static_cast<double>(_frames_since_base) * 1000.0 / FRAME_RATE;
    return static_cast<unsigned>(std::floor(ms + 1e-7));
}

void KORAudio::advance_frame()
{
    if (!_frame_clock || !_started || _paused)
        return;
    ++_frames_since_base;
    // An output that plays nothing is moved with the picture, so what it reports is heard stays
    // what the show sees.
    if (!_held)
        advance_offline_clock(1.0 / FRAME_RATE);
}

void KORAudio::hold_device(bool held)
{
    if (held == _held)
        return;
    _held = held;
    if (!_channel)
        return;
    if (held) {
        _channel->set_paused(true);
        return;
    }
    play_device_from_frame_clock();
}

void KORAudio::play_device_from_frame_clock()
{
    _channel->set_position_ms(get_position());
    _channel->set_paused(_paused);
}

bool KORAudio::get_heard_position(double& ms) const
{
    if (!_channel || !_sound || !_started || _paused || _held || _sound->get_rate() <= 0)
        return false;
    const double frames = _channel->get_position_frames();
    if (frames >= static_cast<double>(_sound->get_length()))
        return false;
    ms = frames * 1000.0 / _sound->get_rate();
    return true;
}

void KORAudio::set_volume(float volume)
{
    // Every sample is multiplied by it: NaN would make the whole output NaN, and more
    // than 1 would send the device more than full scale.
    KOR_EXPECT_FINITE(volume, 1, "a finite number");
    if (_channel)
        _channel->set_volume(std::clamp(volume, 0.0f, 1.0f));
}

float KORAudio::get_volume() const
{
    return _channel ? _channel->get_volume() : 1.0f;
}

void KORAudio::init_spectrum()
{
    _spectrum_left = std::make_unique<float[]>(SPECTRUM_SIZE);
    _spectrum_right = std::make_unique<float[]>(SPECTRUM_SIZE);
}

void KORAudio::update_spectrum()
{
    if (!_playing || !_channel)
        return;
    KOR_ASSERT(_spectrum_left != nullptr);
    _channel->get_spectrum(_spectrum_left.get(), SPECTRUM_SIZE, 0);
    _channel->get_spectrum(_spectrum_right.get(), SPECTRUM_SIZE, 1);
}

void KORAudio::reset_spectrum()
{
    KOR_ASSERT(_spectrum_left != nullptr);
    std::fill_n(_spectrum_left.get(), SPECTRUM_SIZE, 0.0f);
    std::fill_n(_spectrum_right.get(), SPECTRUM_SIZE, 0.0f);
}

void KORAudio::advance_offline_clock(double seconds)
{
    if (_system)
        _system->advance_offline_clock(seconds);
}

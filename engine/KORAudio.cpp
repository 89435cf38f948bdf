/*
 * Plays one streamed track through a KORSoundSystem it owns, and reads position and spectrum back
 * from the channel. The calls build on each other: init creates the system, load_file needs it
 * initialised, and start_playback puts the loaded stream on a new channel. Seeking, volume,
 * pausing and position all go through that channel, so without one the position is 0 and the rest
 * changes nothing in the sound.
 */
#include "KORAudio.h"

#include <algorithm>

#include "KORAssert.h"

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
    // The output is chosen ahead of the system's own init, which is why use_offline_clock has to
    // come before this call.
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
    _channel->set_paused(false);
    _playing = true;
}

void KORAudio::set_paused(bool paused)
{
    if (_channel)
        _channel->set_paused(paused);
    _playing = !paused;
}

bool KORAudio::load_file(const std::string& path)
{
    if (!_system || !_system->is_initialised())
        return false;
    std::shared_ptr<KORSoundStream> sound = KORSoundStream::open(path);
    // A failed open leaves the earlier track and its path in place; the two are only replaced
    // together.
    if (!sound)
        return false;
    _sound = std::move(sound);
    _file_path = path;
    return true;
}

unsigned KORAudio::get_length() const
{
    // The rate test also keeps the division below from dividing by zero. Multiplying first keeps
    // the fraction of a second: 66150 frames at 44100 per second give 1500 ms.
    if (!_sound || _sound->get_rate() <= 0)
        return 0;
    return static_cast<unsigned>(_sound->get_length() * 1000 / _sound->get_rate());
}

void KORAudio::seek(int milliseconds)
{
    if (_channel)
        _channel->set_position_ms(milliseconds);
}

unsigned KORAudio::get_position() const
{
    return _channel ? _channel->get_position_ms() : 0;
}

void KORAudio::set_volume(float volume)
{
    if (_channel)
        _channel->set_volume(volume);
}

void KORAudio::init_spectrum()
{
    _spectrum_left = std::make_unique<float[]>(SPECTRUM_SIZE);
    _spectrum_right = std::make_unique<float[]>(SPECTRUM_SIZE);
}

void KORAudio::update_spectrum()
{
    // While paused or without a channel the arrays keep their last values; reset_spectrum is what
    // clears them.
    if (!_playing || !_channel)
        return;
    // init_spectrum must have run. It allocates both arrays together, so testing one is enough.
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

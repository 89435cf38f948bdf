/*
 * Advances a phase by elapsed time and eases it into a range, with the range and the
 * per-millisecond frequency cached by the setters.
 */
#include "KORScaler.h"

#include <cmath>

namespace {
const double PI = 3.14159265358979323846;
}

void KORScaler::set_max_scale(float v)
{
    _max_scale = v;
    update_range();
}

void KORScaler::set_min_scale(float v)
{
    _min_scale = v;
    update_range();
}

void KORScaler::update_range()
{
    if (_max_scale > _min_scale)
        _scale_range = _max_scale - _min_scale;
    else if (_min_scale > _max_scale)
        _scale_range = _min_scale - _max_scale;
    else
        _scale_range = 0.0f;
}

void KORScaler::set_freq(float f)
{
    _freq = f;
    _freq_per_ms = f / 1000.0f;
}

float KORScaler::inv_phase_dir()
{
    _phase_dir = -_phase_dir;
    return _phase_dir;
}

float KORScaler::get_cosine_eased_phase() const
{
    // The cosine term runs from 0 to 1: with bounds 2 and 6, phase pi/2 gives 0.5 * 4 + 2 = 4.
    return static_cast<float>(0.5 - 0.5 * std::cos(static_cast<double>(_phase))) * _scale_range + _min_scale;
}

float KORScaler::inc_phase(float dt_ms)
{
    _phase = static_cast<float>(static_cast<double>(_phase) +
                                static_cast<double>(dt_ms) *
                                    (static_cast<double>(_freq_per_ms) * 2.0 * PI * static_cast<double>(_phase_dir)));
    // _passed_half keeps later steps beyond pi from counting again. One long step from 0 past 2 pi
    // runs both branches and counts two half cycles.
    if (static_cast<double>(_phase) > PI && !_passed_half) {
        _half_cycles += 1;
        _passed_half = true;
    }
    if (static_cast<double>(_phase) > 2.0 * PI) {
        _phase = 0.0f;
        _half_cycles += 1;
        _passed_half = false;
        return 0.0f;
    }
    return _phase;
}

// Bounds, frequency and direction are kept.
void KORScaler::reset()
{
    _phase = 0.0f;
    _half_cycles = 0;
    _passed_half = false;
}

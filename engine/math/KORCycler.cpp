/*
 * Detects limit crossings in alternation: _at_max arms one test and disarms the other, so a phase
 * lingering beyond a limit is reported once.
 */
#include "KORCycler.h"

void KORCycler::reset()
{
    _phase = 0.0f;
    _at_max = false;
    _half_cycles = 0;
}

unsigned char KORCycler::passed_max()
{
    // With the default limits this fires above 0.95.
    if (_phase + _threshold > _max_limit && !_at_max) {
        _at_max = true;
        _half_cycles += 1;
        return 1;
    }
    return 0;
}

unsigned char KORCycler::passed_min()
{
    if (_min_limit > _phase - _threshold && _at_max) {
        _at_max = false;
        _half_cycles += 1;
        return 1;
    }
    return 0;
}

unsigned char KORCycler::completed_half_cycle()
{
    return passed_min() || passed_max() ? 1 : 0;
}

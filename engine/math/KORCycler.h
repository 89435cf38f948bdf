// A passive crossing detector: the caller sets a phase, and the cycler reports once per
// crossing when it passed the upper limit (less a threshold) or, after that, the lower one.
// A new or reset cycler can first report only the upper crossing.
#pragma once

#include <cstdint>

class KORCycler {
public:
    void reset();
    unsigned char completed_half_cycle();
    unsigned char passed_min();
    unsigned char passed_max();
    float get_phase() const { return _phase; }
    void set_phase(float v) { _phase = v; }
    float get_max_limit() const { return _max_limit; }
    void set_max_limit(float v) { _max_limit = v; }
    float get_min_limit() const { return _min_limit; }
    void set_min_limit(float v) { _min_limit = v; }
    float get_threshold() const { return _threshold; }
    void set_threshold(float v) { _threshold = v; }
    int get_half_cycles() const { return _half_cycles; }
    int inv_phase_dir() { return _phase_dir = -_phase_dir; }
    int get_phase_dir() const { return _phase_dir; }
    void set_phase_dir(int d) { _phase_dir = d; }

private:
    float _phase = 0.0f;
    float _min_limit = -1.0f;
    float _max_limit = 1.0f;
    float _threshold = 0.05f;
    int32_t _phase_dir = 1;
    bool _at_max = false;
    int32_t _half_cycles = 0;
};

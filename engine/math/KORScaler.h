// A phase oscillator advanced by elapsed milliseconds, eased into a value between two bounds.
//
//   KORScaler s;             // 1 cycle per second, between 0 and 1
//   s.inc_phase(1000.0f / 60);
//   float k = s.get_cosine_eased_phase();   // min at phase 0, min + range at phase pi
//
// It counts half cycles: one when the phase passes pi, one when it passes 2 pi (and wraps to 0).
#pragma once

#include <cstdint>

class KORScaler {
public:
    float get_max_scale() const { return _max_scale; }
    void set_max_scale(float v);
    float get_min_scale() const { return _min_scale; }
    void set_min_scale(float v);
    float get_freq() const { return _freq; }
    void set_freq(float f);
    float get_phase() const { return _phase; }
    void set_phase(float v) { _phase = v; }
    unsigned get_half_cycles() const { return _half_cycles; }
    void reset_cycles() { _half_cycles = 0; }
    float inv_phase_dir();
    float get_phase_dir() const { return _phase_dir; }
    void set_phase_dir(float d) { _phase_dir = d; }
    float get_scale_range() const { return _scale_range; }
    float get_cosine_eased_phase() const;
    float inc_phase(float dt_ms);
    void reset();

private:
    void update_range();

    float _phase = 0.0f;
    float _phase_dir = 1.0f;
    float _min_scale = 0.0f;
    float _max_scale = 1.0f;
    float _freq = 1.0f;
    float _freq_per_ms = 0.001f;
    float _scale_range = 1.0f;
    uint32_t _half_cycles = 0;
    bool _passed_half = false;
};

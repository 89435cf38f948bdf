// Magnitude spectrum of the most recent output, in bands of equal width.
//
// `compute` windows `2 * bands` samples (oldest first) with a Blackman window, transforms them
// with a radix-2 FFT and writes `bands` magnitudes, band k covering k * rate / (2 * bands) Hz.
// Magnitudes are scaled so that a full-scale sine centred in a band reads about 1.
// `bands` must be a power of two.
#pragma once

#include <complex>
#include <vector>

class KORSpectrum {
public:
    explicit KORSpectrum(int bands);

    int get_bands() const { return _bands; }
    void compute(const float* samples, float* out);

private:
    int _bands;
    std::vector<float> _window;
    float _scale;
    std::vector<std::complex<float>> _work;
};

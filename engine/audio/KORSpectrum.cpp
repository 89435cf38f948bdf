/*
 * Turns a block of samples into band magnitudes. The constructor prepares the window and the scale
 * that makes up for it; compute() then reuses both, along with one work buffer, so an object
 * serves one call at a time.
 */
#include "KORSpectrum.h"

#include <cmath>
#include <utility>

#include "KORAssert.h"

namespace {

const double PI = 3.14159265358979323846;

// The size must be a power of two. The first loop puts elements in bit-reversed order (of 8, index
// 1 swaps with 4 and 3 with 6), where i < j keeps a pair from being swapped back. The passes after
// it join half-length transforms into longer ones.
void fft_in_place(std::vector<std::complex<float>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        double angle = -2.0 * PI / static_cast<double>(len);
        std::complex<float> step(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
        for (size_t start = 0; start < n; start += len) {
            std::complex<float> w(1.0f, 0.0f);
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<float> even = a[start + k];
                std::complex<float> odd = a[start + k + len / 2] * w;
                a[start + k] = even + odd;
                a[start + k + len / 2] = even - odd;
                w *= step;
            }
        }
    }
}

} // namespace

KORSpectrum::KORSpectrum(int bands) : _bands(bands), _window(static_cast<size_t>(2 * bands)), _work(_window.size())
{
    KOR_ASSERT(bands > 0 && (bands & (bands - 1)) == 0);
    const size_t n = _window.size();
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double x = 2.0 * PI * static_cast<double>(i) / static_cast<double>(n - 1);
        _window[i] = static_cast<float>(0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x));
        sum += _window[i];
    }
    // A sine of amplitude A puts A/2 * sum(window) into its bin.
    _scale = static_cast<float>(2.0 / sum);
}

void KORSpectrum::compute(const float* samples, float* out)
{
    for (size_t i = 0; i < _work.size(); ++i)
        _work[i] = std::complex<float>(samples[i] * _window[i], 0.0f);
    fft_in_place(_work);
    // Real input makes the upper half of the bins mirror the lower, so the first half is enough.
    for (int k = 0; k < _bands; ++k)
        out[k] = std::abs(_work[static_cast<size_t>(k)]) * _scale;
}

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "KORSpectrum.h"

namespace {

std::vector<float> analyse(const std::vector<float>& samples)
{
    KORSpectrum spectrum(256);
    std::vector<float> out(256, -1.0f);
    spectrum.compute(samples.data(), out.data());
    return out;
}

std::vector<float> sine(double cycles_per_window, double amplitude)
{
    std::vector<float> s(512);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * cycles_per_window * i / 512.0));
    return s;
}

TEST(Spectrum, SilenceIsZeroEverywhere)
{
    for (float v : analyse(std::vector<float>(512, 0.0f)))
        EXPECT_EQ(v, 0.0f);
}

TEST(Spectrum, ASineShowsInItsBandAtItsAmplitude)
{
    struct Case {
        double cycles;
        double amplitude;
    };
    for (Case c : {Case{16, 1.0}, Case{40, 0.5}, Case{200, 0.25}}) {
        SCOPED_TRACE(c.cycles);
        std::vector<float> bands = analyse(sine(c.cycles, c.amplitude));
        int band = static_cast<int>(c.cycles);
        EXPECT_NEAR(bands[band], c.amplitude, 0.02 * c.amplitude);
        // Blackman leakage stays within a few bands and far down beyond them.
        for (int k = 0; k < 256; ++k) {
            if (std::abs(k - band) > 3) {
                EXPECT_LT(bands[k], 1e-3 * c.amplitude) << "band " << k;
            }
        }
    }
}

TEST(Spectrum, OrderOfSamplesMattersOnlyThroughTheWindow)
{
    // A click at the window's centre is seen at full weight; at its edge the window hides it.
    std::vector<float> centre(512, 0.0f), edge(512, 0.0f);
    centre[256] = 1.0f;
    edge[0] = 1.0f;
    EXPECT_GT(analyse(centre)[10], 0.005f);
    EXPECT_LT(analyse(edge)[10], 1e-6f);
}

} // namespace

#pragma once

#include <cstdint>
#include <vector>

namespace vl::test
{

/** Two channels of samples, equally long. */
struct StereoSignal
{
    std::vector<float> left, right;

    int size() const { return (int) left.size(); }
};

/** Speech-like programme material: a conversation of three speakers at levels 0, -4 and -9 dB,
    taking turns of 4 to 20 s. Each voice is noise with its own falling spectrum, modulated at
    syllable rate, in phrases of 0.6 to 2 s with short breaths between them; between turns a gap
    of room noise at about -60 dBFS, now and then a break of 2 to 4 s. About -20 LUFS with peaks
    near -2 dBTP. The same seed gives the same samples. */
StereoSignal makeProgrammeMaterial (double seconds, double sampleRate, uint32_t seed);

} // namespace vl::test

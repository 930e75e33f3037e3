#pragma once

// libebur128, the reference loudness implementation, fed stereo blocks as the meter is. Header-only:
// only the programs that link libebur128 include it.

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vl::test
{

class Ebur128Reference
{
public:
    /** modes: EBUR128_MODE_* flags. */
    Ebur128Reference (double sampleRate, int modes) : state (ebur128_init (2, (unsigned long) sampleRate, modes)) {}
    ~Ebur128Reference() { ebur128_destroy (&state); }

    Ebur128Reference (const Ebur128Reference&) = delete;
    Ebur128Reference& operator= (const Ebur128Reference&) = delete;

    void add (const float* left, const float* right, int n)
    {
        interleaved.resize (2 * (size_t) n);
        for (size_t i = 0; i < (size_t) n; ++i)
        {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        ebur128_add_frames_float (state, interleaved.data(), (size_t) n);
    }

    double integrated() const
    {
        double lufs = 0.0;
        ebur128_loudness_global (state, &lufs);
        return lufs;
    }

    /** The higher channel's true peak in dBTP. */
    double truePeakDb() const
    {
        double left = 0.0, right = 0.0;
        ebur128_true_peak (state, 0, &left);
        ebur128_true_peak (state, 1, &right);
        return 20.0 * std::log10 (std::max (left, right));
    }

private:
    ebur128_state* state;
    std::vector<float> interleaved;
};

} // namespace vl::test

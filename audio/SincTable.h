#pragma once

#include <cstddef>
#include <vector>

namespace vl
{

/** The interpolation table of one sample-rate conversion: a Kaiser-windowed sinc (beta 9) cut off at
    97 % of the lower of the two Nyquist frequencies, sampled at `steps` + 1 fractional positions.
    Row r holds the 2 x halfWidth taps for an output that lies r / steps of the way from input sample
    i to i + 1; tap j weighs input sample i - halfWidth + 1 + j. Each row sums to 1 (unit gain at
    DC). Built once per conversion and read with a linear blend of two neighbouring rows, so no sinc
    or Bessel value is evaluated per sample. A plain value; any thread. */
struct SincTable
{
    /** ratio: input rate over output rate, above 0. halfWidth = ceil (32 / min (1 / ratio, 1)). */
    explicit SincTable (double ratio);

    /** The taps of row r (0 .. steps). */
    const double* row (int r) const noexcept { return taps.data() + (std::size_t) r * (std::size_t) (2 * halfWidth); }

    int halfWidth = 0;
    int steps = 1024;
    std::vector<double> taps;  // (steps + 1) rows of 2 x halfWidth
};

} // namespace vl

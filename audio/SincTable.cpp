/*
 * Builds the windowed-sinc table row by row: each of the steps + 1 phases fills 2 × halfWidth
 * taps, and then the row is scaled to sum to 1. besselI0 supplies the Kaiser window, divided by I0
 * (9) so that it peaks at 1.
 */
#include "SincTable.h"

#include <cmath>
#include <numbers>

namespace vl
{

namespace
{
using std::numbers::pi;
constexpr double beta = 9.0;
constexpr double besselOfBeta = 1093.5883545113745;  // I0 (9)

/** The modified Bessel function of the first kind, order 0, by its power series. */
double besselI0 (double y)
{
    double sum = 1.0, term = 1.0;

    // Stops once a term adds under 1e-17 of the sum, or after 49 terms.
    for (int k = 1; k < 50; ++k)
    {
        const double factor = y / (2.0 * k);
        term *= factor * factor;
        sum += term;

        if (term < 1.0e-17 * sum)
            break;
    }

    return sum;
}
} // namespace

SincTable::SincTable (double ratio)
{
    // For example, ratio 2 gives cutoff 0.5 and halfWidth ceil (64) = 64, so each row has 128
    // taps.
    const double cutoff = std::fmin (1.0 / ratio, 1.0);
    halfWidth = (int) std::ceil (32.0 / cutoff);

    const int width = 2 * halfWidth;
    taps.resize ((size_t) (steps + 1) * (size_t) width);

    for (int r = 0; r <= steps; ++r)
    {
        double* t = taps.data() + (size_t) r * (size_t) width;
        const double phase = (double) r / (double) steps;
        double sum = 0.0;

        for (int j = 0; j < width; ++j)
        {
            const double offset = (double) (halfWidth - 1 - j) + phase;
            const double o = offset / (double) halfWidth;
            double tap = 0.0;

            if (std::abs (o) < 1.0)
            {
                const double x = pi * 0.97 * cutoff * offset;
                // At x = 0, sin (x) / x is taken as its limit, 1.
                const double sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (x) / x;
                tap = sinc * besselI0 (beta * std::sqrt (1.0 - o * o)) / besselOfBeta;
            }

            t[j] = tap;
            sum += tap;
        }

        for (int j = 0; j < width; ++j)
            t[j] /= sum;
    }
}

} // namespace vl

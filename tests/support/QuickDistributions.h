#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace vl::test
{

/** The numbers std::generate_canonical gives from a std::mt19937 in the GNU library, the same bits,
    without the two long double logarithms that library takes on every draw (which made them the
    most of the time of the test signals built from them). */
template <typename Real>
Real canonical (std::mt19937& random)
{
    static_assert (std::mt19937::min() == 0 && std::mt19937::max() == 0xffffffffu);
    constexpr int draws = std::numeric_limits<Real>::digits > 32 ? 2 : 1;
    Real sum = 0, scale = 1;
    for (int k = 0; k < draws; ++k)
    {
        sum += (Real) random() * scale;
        scale = (Real) ((long double) scale * 4294967296.0L);
    }
    const Real value = sum / scale;
    return value >= Real (1) ? std::nextafter (Real (1), Real (0)) : value;
}

/** std::uniform_real_distribution of the GNU library over a std::mt19937: the same numbers. */
template <typename Real>
class QuickUniform
{
public:
    QuickUniform (Real lowest, Real highest) : low (lowest), high (highest) {}

    Real operator() (std::mt19937& random) { return canonical<Real> (random) * (high - low) + low; }

private:
    Real low, high;
};

/** std::normal_distribution of the GNU library over a std::mt19937 (the polar method, keeping the
    second number of each pair for the next call): the same numbers. */
template <typename Real>
class QuickNormal
{
public:
    QuickNormal (Real meanToUse, Real deviationToUse) : mean (meanToUse), deviation (deviationToUse) {}

    Real operator() (std::mt19937& random)
    {
        Real value;
        if (saved)
        {
            saved = false;
            value = kept;
        }
        else
        {
            Real x, y, r2;
            do
            {
                x = Real (2.0) * canonical<Real> (random) - 1.0;
                y = Real (2.0) * canonical<Real> (random) - 1.0;
                r2 = x * x + y * y;
            } while (r2 > 1.0 || r2 == 0.0);

            const Real multiplier = std::sqrt (-2 * std::log (r2) / r2);
            kept = x * multiplier;
            saved = true;
            value = y * multiplier;
        }
        return value * deviation + mean;
    }

private:
    Real mean, deviation, kept = 0;
    bool saved = false;
};

} // namespace vl::test

#include "tests/support/QuickDistributions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace vl::test;

namespace
{

template <typename Real, typename Quick, typename Standard>
void expectTheSameNumbers (Quick quick, Standard standard)
{
    for (uint32_t seed : { 1u, 7u, 12345u })
    {
        std::mt19937 a (seed), b (seed);
        for (int i = 0; i < 200000; ++i)
        {
            const Real x = quick (a), y = standard (b);
            ASSERT_EQ (std::memcmp (&x, &y, sizeof (Real)), 0) << "seed " << seed << ", draw " << i << ": " << x << " for " << y;
        }
    }
}

} // namespace

// The quick distributions stand in for the standard ones in the test signals: the same bits, draw for
// draw, so no signal a test was written against changes.
TEST (QuickDistributions, giveTheStandardLibrarysNumbers)
{
    expectTheSameNumbers<double> (QuickNormal<double> (0.0, 1.0), std::normal_distribution<double> (0.0, 1.0));
    expectTheSameNumbers<float> (QuickNormal<float> (0.0f, 1.0f), std::normal_distribution<float> (0.0f, 1.0f));
    expectTheSameNumbers<double> (QuickNormal<double> (2.0, 0.05), std::normal_distribution<double> (2.0, 0.05));
    expectTheSameNumbers<double> (QuickUniform<double> (0.0, 1.0), std::uniform_real_distribution<double> (0.0, 1.0));
    expectTheSameNumbers<float> (QuickUniform<float> (-3.0f, 5.0f), std::uniform_real_distribution<float> (-3.0f, 5.0f));
}

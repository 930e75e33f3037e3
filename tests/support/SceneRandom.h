#pragma once

#include <cmath>
#include <cstdint>

namespace vl::test
{

/** Mixes a scene seed with a stream number, so that each part of a scene (the schedule, each line's
    voice, each microphone's noise) draws from its own stream and changing one part leaves the others
    as they were. */
inline uint64_t mixSeed (uint64_t seed, uint64_t stream) noexcept
{
    uint64_t z = seed * 0x9e3779b97f4a7c15ull + stream * 0xd1b54a32d192ed03ull + 0x632be59bd9b4e019ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

/** A small seeded generator (SplitMix64). A plain value: copy it to fork a stream. */
struct SceneRandom
{
    uint64_t state = 0;

    explicit SceneRandom (uint64_t seed = 0) noexcept : state (seed) {}

    uint64_t next() noexcept
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    /** 0 <= u < 1. */
    double uniform() noexcept { return (double) (next() >> 11) * 0x1.0p-53; }

    double uniform (double lo, double hi) noexcept { return lo + (hi - lo) * uniform(); }

    /** Spread evenly on a log scale between lo and hi (both > 0). */
    double logUniform (double lo, double hi) noexcept { return lo * std::pow (hi / lo, uniform()); }

    /** lo .. hi inclusive. */
    int integer (int lo, int hi) noexcept { return lo + (int) (uniform() * (double) (hi - lo + 1)); }

    bool chance (double p) noexcept { return uniform() < p; }

    /** Standard normal (Box-Muller; one value per call). */
    double normal() noexcept
    {
        const double u1 = 1.0 - uniform();
        const double u2 = uniform();
        return std::sqrt (-2.0 * std::log (u1)) * std::cos (6.283185307179586 * u2);
    }
};

} // namespace vl::test

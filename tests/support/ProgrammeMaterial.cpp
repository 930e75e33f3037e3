/*
 * Builds deterministic speech-like stereo from one seeded mt19937 feeding QuickUniform and
 * QuickNormal, so the order of draws fixes every sample. Each turn picks a speaker and fills
 * phrases of filtered noise shaped by a syllable envelope and edge fades. The pause lambda writes
 * low-level noise for breaths and gaps, and all parts advance one shared index until the buffer is
 * full.
 */
#include "ProgrammeMaterial.h"

#include "QuickDistributions.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vl::test
{

StereoSignal makeProgrammeMaterial (double seconds, double sampleRate, uint32_t seed)
{
    // Rounded to whole samples, and a negative duration gives an empty signal. For example, 1.5 s
    // at 48000 Hz gives 72000 samples.
    const auto length = (size_t) std::max (0.0, std::round (seconds * sampleRate));
    StereoSignal signal;
    signal.left.resize (length);
    signal.right.resize (length);

    std::mt19937 random (seed);
    QuickUniform<double> unit (0.0, 1.0);
    QuickNormal<double> noise (0.0, 1.0);
    constexpr double twoPi = 6.283185307179586;

    // Three speakers at their own levels, each with its own voice colour and place in the stereo.
    struct Speaker
    {
        double levelDb, pole, left, right;
    };
    // pole is exp(-2π·fc/rate) of a one-pole lowpass. At 48000 Hz with fc 2500 Hz it is about
    // 0.72.
    const Speaker speakers[3] = {
        { 0.0, std::exp (-twoPi * 2500.0 / sampleRate), 1.0, 0.7 },
        { -4.0, std::exp (-twoPi * 1800.0 / sampleRate), 0.6, 1.0 },
        { -9.0, std::exp (-twoPi * 3500.0 / sampleRate), 0.9, 0.9 },
    };
    // The filter states carry over across speakers and phrases, so a new speaker starts from the
    // previous one's state.
    double lowA = 0.0, lowB = 0.0;
    // A fade length of 10 ms, which is 480 samples at 48000 Hz.
    const double ramp = 0.01 * sampleRate;

    auto pause = [&] (size_t& i, double pauseSeconds)
    {
        // Truncated to whole samples and stopped at the buffer's end, while advancing the caller's
        // index.
        const auto count = (size_t) (pauseSeconds * sampleRate);
        for (size_t k = 0; k < count && i < length; ++k, ++i)
        {
            signal.left[i] = (float) (0.001 * noise (random));
            signal.right[i] = (float) (0.001 * noise (random));
        }
    };

    size_t i = 0;
    int current = 0;
    while (i < length)
    {
        // A turn of 4 to 20 s by someone other than the last speaker.
        current = (current + 1 + (int) (unit (random) * 2.0)) % 3;
        const auto& speaker = speakers[current];
        const auto turnEnd = i + (size_t) ((4.0 + 16.0 * unit (random)) * sampleRate);

        while (i < std::min (turnEnd, length))
        {
            // A phrase with its syllables, then a short breath.
            const auto phrase = (size_t) ((0.6 + 1.4 * unit (random)) * sampleRate);
            const double phraseGain = std::pow (10.0, (speaker.levelDb - 1.0 + 2.0 * unit (random)) / 20.0);
            const double syllableHz = 3.0 + 3.0 * unit (random);
            const double syllablePhase = twoPi * unit (random);

            for (size_t k = 0; k < phrase && i < length; ++k, ++i)
            {
                // A linear fade over ramp samples at each phrase edge, with gain 0 at k = 0.
                const double edge = std::min (1.0, std::min ((double) k, (double) (phrase - k)) / ramp);
                // The sine runs at half the syllable rate, but its absolute value peaks twice per
                // cycle, giving syllableHz peaks per second.
                const double syllablePosition = twoPi * syllableHz * 0.5 * (double) k / sampleRate + syllablePhase;
                const double syllables = 0.25 + 0.75 * std::pow (std::abs (std::sin (syllablePosition)), 1.5);
                lowA = speaker.pole * lowA + (1.0 - speaker.pole) * noise (random);
                // Two cascaded one-pole lowpass stages give each voice its falling spectrum.
                lowB = speaker.pole * lowB + (1.0 - speaker.pole) * lowA;
                const double voice = (lowB * 6.0 + 0.15 * noise (random)) * syllables * phraseGain * edge;
                signal.left[i] = (float) (0.09 * speaker.left * voice + 0.001 * noise (random));
                signal.right[i] = (float) (0.09 * speaker.right * voice + 0.001 * noise (random));
            }
            // Every phrase is followed by a breath of 0.15 to 0.5 s, which may run past turnEnd.
            pause (i, 0.15 + 0.35 * unit (random));
        }

        // Between turns a gap, now and then a longer break.
        pause (i, unit (random) < 0.1 ? 2.0 + 2.0 * unit (random) : 0.3 + 0.9 * unit (random));
    }
    return signal;
}

} // namespace vl::test

#include "FeaturePass.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl
{

void Biquad::setHighPass (double rate, double cutoff, double q) noexcept
{
    const double f = cutoff > 0.45 * rate ? 0.45 * rate : (cutoff < 1.0 ? 1.0 : cutoff);
    const double w0 = 2.0 * juce::MathConstants<double>::pi * f / rate;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double c = std::cos (w0);

    b0 = (float) ((1.0 + c) / 2.0 / a0);
    b1 = (float) (-(1.0 + c) / a0);
    b2 = b0;
    a1 = (float) (-2.0 * c / a0);
    a2 = (float) ((1.0 - alpha) / a0);
}

int32_t analysisHop (double rate) noexcept
{
    const double hop = std::nearbyint (rate * 0.01);
    if (! (hop >= 1.0)) // also catches NaN
        return 1;
    return (int32_t) std::min (hop, (double) std::numeric_limits<int32_t>::max());
}

void TrackFeatures::prepare (double rate, float highPassHz)
{
    hop = analysisHop (rate);

    // Fourth-order Butterworth: two sections with the Q values of its two pole pairs.
    speechFilter = {};
    speechFilter[0].setHighPass (rate, highPassHz, 0.541196100146197);
    speechFilter[1].setHighPass (rate, highPassHz, 1.3065629648763766);

    speechPeakDb.clear();
    framePeak = 0.0f;
    frameCount = 0;
}

void TrackFeatures::process (const float* const* channels, int32_t numSamples)
{
    // A hop written by hand as 0 would never finish a frame.
    if (channels == nullptr || channels[0] == nullptr || numSamples <= 0 || hop < 1)
        return;

    const float* x = channels[0];
    auto& s1 = speechFilter[0];
    auto& s2 = speechFilter[1];

    int32_t i = 0;
    while (i < numSamples)
    {
        if (frameCount >= hop)
            endFrame();
        const int32_t todo = std::min (numSamples - i, hop - frameCount);

        // Locals keep the recursions in registers.
        float z11 = s1.z1, z12 = s1.z2, z21 = s2.z1, z22 = s2.z2, peak = framePeak;
        for (int32_t j = i; j < i + todo; ++j)
        {
            const float in = x[j];
            const float y1 = s1.b0 * in + z11;
            z11 = s1.b1 * in - s1.a1 * y1 + z12;
            z12 = s1.b2 * in - s1.a2 * y1;

            const float y2 = s2.b0 * y1 + z21;
            z21 = s2.b1 * y1 - s2.a1 * y2 + z22;
            z22 = s2.b2 * y1 - s2.a2 * y2;

            peak = std::max (peak, std::abs (y2));
        }
        s1.z1 = z11;
        s1.z2 = z12;
        s2.z1 = z21;
        s2.z2 = z22;
        framePeak = peak;

        frameCount += todo;
        i += todo;
        if (frameCount == hop)
            endFrame();
    }
}

void TrackFeatures::finish()
{
    if (frameCount > 0)
        endFrame();
}

void TrackFeatures::endFrame()
{
    speechPeakDb.push_back (framePeak > 1e-5f ? 20.0f * std::log10 (framePeak) : -100.0f);
    framePeak = 0.0f;
    frameCount = 0;

    // A NaN or infinite sample (a damaged file) would otherwise stay in the filter's state and
    // silence the rest of the track; it costs its own frame only.
    for (auto& section : speechFilter)
    {
        if (! (std::isfinite (section.z1) && std::isfinite (section.z2)))
            section.z1 = section.z2 = 0.0f;
    }
}

void readTrackSamples (const TrackAudio& audio, int64_t start, int32_t n, float* const* dest, int32_t numChannels)
{
    if (dest == nullptr || n <= 0)
        return;

    const int64_t size = audio.size();
    const float* samples = audio.data();

    // The part of start .. start + n that lies inside the track, as offsets into the destination
    // (compared before subtracting, so that no position can overflow).
    int64_t from = 0, to = 0;
    if (start < size && start > -(int64_t) n)
    {
        from = start < 0 ? -start : 0;
        to = std::min<int64_t> (n, size - start);
    }

    for (int32_t c = 0; c < numChannels; ++c)
    {
        float* d = dest[c];
        if (d == nullptr)
            continue;

        std::fill (d, d + from, 0.0f);
        if (to > from)
            std::copy (samples + start + from, samples + start + to, d + from);
        std::fill (d + to, d + n, 0.0f);
    }
}

void analyseTrack (const TrackAudio& audio, double rate, TrackAnalysis& analysis, const CancelCheck& cancel)
{
    if (! (std::isfinite (rate) && rate > 0.0))
    {
        analysis.levelsDb.clear();
        analysis.profile = {};
        return;
    }

    juce::ScopedNoDenormals noDenormals;

    const int64_t total = audio.size();
    const float* samples = audio.data();

    TrackFeatures features;
    features.prepare (rate, 80.0f);
    features.speechPeakDb.reserve ((size_t) ((total + features.hop - 1) / features.hop));

    // A block is well under a millisecond of work; an hour of audio takes most of a second, so a
    // cancel is heard between blocks as well.
    constexpr int64_t block = 32768;
    for (int64_t position = 0; position < total; position += block)
    {
        if (cancel && cancel())
        {
            analysis.hop = features.hop;
            analysis.levelsDb = std::move (features.speechPeakDb);
            analysis.profile = {};
            return;
        }
        const float* start = samples + position;
        features.process (&start, (int32_t) std::min (block, total - position));
    }
    features.finish();

    analysis.hop = features.hop;
    analysis.levelsDb = std::move (features.speechPeakDb);

    const SampleReader reader = [&audio] (int64_t start, int32_t n, float* const* dest, int32_t channels)
    { readTrackSamples (audio, start, n, dest, channels); };
    analysis.profile = computeBandProfile (reader, total, rate, (double) analysis.hop / rate, cancel);
}

} // namespace vl

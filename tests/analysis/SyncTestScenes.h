#pragma once

#include "analysis/TurnTakingSync.h"
#include "tests/support/Clips.h"
#include "tests/support/QuickDistributions.h"
#include "tests/support/Scene.h"

#include <cstdint>
#include <random>
#include <vector>

namespace vl::test
{

/** The true lines of every track as clips, as a line detector would find them. */
inline std::vector<Clip> truthClips (const Truth& truth)
{
    std::vector<Clip> clips;
    int32_t id = 1;

    for (auto& line : truth.lines)
    {
        clips.push_back (makeLine (line.speaker, line.start, line.end, id++));
    }

    return clips;
}

inline std::vector<SpeechSegment> truthSegments (const Truth& truth, int track)
{
    return speechSegments (truthClips (truth), track, truth.sampleRate);
}

/** A two-speaker conversation made directly as segments: A and B take turns, each answer following
    after a gap drawn from [minGap, maxGap] seconds. The track (B) is recorded on a clock that puts
    its time x at offset + x (1 + driftPpm 1e-6) on the reference's time. */
struct SegmentConversation
{
    std::vector<SpeechSegment> reference;
    std::vector<SpeechSegment> track;
};

inline SegmentConversation makeConversation (int turns, double offsetSeconds, double driftPpm, uint32_t seed,
                                             double minGap = 0.15, double maxGap = 0.6, double firstStart = 5.0)
{
    std::mt19937 random (seed);
    vl::test::QuickUniform<double> lineLength (1.0, 5.0), gap (minGap, maxGap);

    SegmentConversation c;
    const double k = 1.0 + driftPpm * 1e-6;
    double t = firstStart;

    for (int i = 0; i < turns; ++i)
    {
        const double length = lineLength (random);

        if (i % 2 == 0)
            c.reference.push_back ({t, t + length});
        else
            c.track.push_back ({(t - offsetSeconds) / k, (t + length - offsetSeconds) / k});

        t += length + gap (random);
    }

    return c;
}

} // namespace vl::test

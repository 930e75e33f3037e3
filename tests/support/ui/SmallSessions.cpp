/*
 * Builds a two-track session in memory, turn by turn: each turn writes noise shaped like syllables
 * into one speaker's buffer and adds a clip over it; the clips are then ordered by track, and each
 * buffer is moved into its track's audio with waveform peaks computed from it. The fixed random
 * seed makes every call with the same number of turns give the same samples.
 */
#include "SmallSessions.h"

#include "audio/Recorder.h"

#include <algorithm>
#include <cmath>

namespace vl::test
{

Session smallInterview (int turns)
{
    constexpr double rate = 48000.0;
    // Seconds to a sample index, rounded to the nearest: 0.08 s is 3840 samples.
    const auto at = [] (double seconds) { return (int64_t) std::llround (seconds * rate); };

    Session session;
    session.sampleRate = rate;

    const double lineSeconds = 3.0, gapSeconds = 0.7;
    // For the default 8 turns: 8 × 3.7 + 1 = 30.6 s, 1,468,800 samples per track, so the last line
    // and its 0.15 s tail both fit.
    const double totalSeconds = turns * (lineSeconds + gapSeconds) + 1.0;
    const char* names[] = { "Anna", "Ben" };
    std::vector<std::vector<float>> recordings (2, std::vector<float> ((size_t) at (totalSeconds)));

    juce::Random random (25);
    int32_t nextId = 1;

    for (int turn = 0; turn < turns; ++turn)
    {
        const int track = turn % 2;
        // Turn 1 runs from 4.2 s; its line is 0.4 s shorter than turn 0's and turn 2's 0.8 s
        // shorter, giving 3.0, 2.6 and 2.2 s in a repeating cycle, so the pauses before replies
        // differ.
        const double from = 0.5 + turn * (lineSeconds + gapSeconds);
        const double to = from + lineSeconds - 0.4 * (turn % 3);

        // Syllables: noise under a bumpy envelope.
        auto& samples = recordings[(size_t) track];
        for (int64_t i = at (from); i < at (to); ++i)
        {
            const double t = (double) (i - at (from)) / rate;
            // sin² of 4πt peaks at 0.35 every 0.25 s and falls to zero between, which makes the
            // bumps.
            const double envelope = 0.35 * std::pow (std::sin (juce::MathConstants<double>::pi * t * 4.0), 2.0);
            samples[(size_t) i] = (float) (envelope * (random.nextFloat() * 2.0f - 1.0f));
        }

        Clip clip;
        clip.id = nextId++;
        clip.track = track;
        clip.start = at (from);
        clip.end = at (to);
        // The audio reaches 0.08 s before the clip and 0.15 s after it; the first line starts at
        // 0.5 s, so audioStart stays above zero.
        clip.audioStart = clip.start - at (0.08);
        clip.audioEnd = clip.end + at (0.15);
        session.edit.clips.push_back (clip);
    }

    // As the analysis lists them: track 0's lines, then track 1's, each in time order.
    std::stable_sort (session.edit.clips.begin(), session.edit.clips.end(),
                      [] (const Clip& a, const Clip& b) { return a.track < b.track; });

    for (int track = 0; track < 2; ++track)
    {
        auto audio = std::make_shared<TrackAudio>();
        audio->name = names[track];
        audio->path = "/recordings/" + juce::String (names[track]) + ".wav";
        audio->sourceRate = rate;
        audio->sourceChannels = 1;
        // The buffer is moved out of recordings, which is left empty for that track.
        audio->samples = std::move (recordings[(size_t) track]);

        Track t;
        computeWaveformPeaks (t.peakMin, t.peakMax, audio->samples.data(), (int64_t) audio->samples.size());
        t.audio = std::move (audio);
        session.tracks.push_back (std::move (t));
        // One empty sync entry per track, pushed alongside it.
        session.edit.syncs.push_back ({});
    }

    // Continues after the last clip id: 9 for 8 turns.
    session.edit.nextId = nextId;
    return session;
}

} // namespace vl::test

#pragma once

#include "session/Session.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vl::test
{

enum class LineKind
{
    speech,
    countIn,
    firstTake,  // the take that is said again
    secondTake, // the retake
    between     // another speaker's line between two takes
};

juce::String toString (LineKind kind);

/** One line: an utterance of one speaker.

    Its boundaries are where its audio really is above the noise floor: `start` is the first sample
    at which the speaker's own voice, as its own microphone records it, reaches the noise floor's RMS
    amplitude (10^(noiseFloorDb / 20)) in absolute value, and `end` is one past the last such sample.
    Inside, gaps between words stay below 250 ms. A line detector's frame levels (peak of the speech
    band) cross a speech threshold some 20 dB above the floor a few milliseconds inside these. */
struct TruthLine
{
    int32_t speaker = 0; // also the track of the speaker's own microphone
    LineKind kind = LineKind::speech;
    int64_t start = 0; // in its own track's samples, end exclusive
    int64_t end = 0;
    int64_t timelineStart = 0; // on the timeline, in samples
    int64_t timelineEnd = 0;
    std::vector<SampleRange> inTracks; // per track, where this line's sound lies: in its own track
                                       // [start, end); in the others, its leak (leakDelay later)
    int32_t content = 0;               // lines with equal content say the same words (the two takes of a retake)
    double tempo = 1.0;                // speaking speed against the content's first saying
    float levelDb = 0.0f;              // RMS from start to end in its own track, dBFS
    float leakDb = -200.0f;            // its gain in the other microphones; -200 = none
    int32_t follows = -1;              // the line it answers (a reply) or continues after a pause; -1 = none

    // Where its voice stands clearly out of the noise: the first and one past the last sample (own
    // track) reaching 20 dB above the noise floor's RMS amplitude. A quiet onset or decay between the
    // two levels is under the noise's own peaks, which no detector can tell from the voice.
    int64_t clearStart = 0;
    int64_t clearEnd = 0;

    int64_t length() const noexcept { return end - start; }
};

/** A pause inside one speaker's turn: from the end of `before` to the start of `after`. */
struct TruthPause
{
    int32_t speaker = 0;
    int32_t before = 0;
    int32_t after = 0;
    double seconds = 0.0; // on the timeline
};

/** A reply: `to` (another speaker) starts `gapSeconds` after `from` ends, on the timeline; a negative
    gap is an overlap. */
struct TruthReply
{
    int32_t from = 0;
    int32_t to = 0;
    double gapSeconds = 0.0;
};

/** Two lines of different speakers sounding at once, over [timelineStart, timelineEnd). */
struct TruthOverlap
{
    int32_t first = 0; // starts first
    int32_t second = 0;
    int64_t timelineStart = 0;
    int64_t timelineEnd = 0;
};

struct TruthCountIn
{
    int32_t speaker = -1;       // -1 = no count-in
    std::vector<int32_t> lines; // the three words, in order
};

struct TruthRetake
{
    int32_t speaker = 0;
    int32_t first = 0;       // the earlier take (the bad one)
    int32_t second = 0;      // the retake
    int32_t between = -1;    // the other speaker's line between them; -1 = none
    double tempoRatio = 1.0; // second take's speed against the first
    double gapSeconds = 0.0; // from the first take's end to the second's start, on the timeline
};

/** A stretch where one speaker talks on alone: the other microphones hold only its leak. */
struct TruthBleedStretch
{
    int32_t speaker = 0;
    int64_t timelineStart = 0; // its first line's start
    int64_t timelineEnd = 0;   // its last line's end
    float leakDb = -200.0f;
    std::vector<int32_t> lines;
};

/** One microphone's recording. */
struct TruthTrack
{
    juce::String name;
    int64_t length = 0;         // samples
    double offsetSeconds = 0.0; // where its sample 0 lies on the timeline
    int64_t offsetSamples = 0;  // llrint (offsetSeconds x rate)
    double driftPpm = 0.0;
    float levelDb = 0.0f; // the speaker's nominal line level, dBFS RMS
    float pitchHz = 0.0f;
};

/** What a scene holds, exactly.

    Timeline: the first track's own time (its offset is 0 and it has no drift). Offsets and drift
    use the analysis's sign: a time x of track t (seconds) lies on the timeline at
        offsetSeconds + x (1 + driftPpm 1e-6).
    So a recorder started 2.48 s after the reference has offsetSeconds +2.48, and +100 ppm means the
    track's clock runs slow: each second of the track covers 1.0001 s of the timeline, and its sounds
    lie ever later than offset + x. Measured around a centre c of the track's own time, the constant
    offset is offsetSeconds + c drift (offsetSecondsAt). Each line is placed whole with its start
    where the drift puts it; its own audio is not resampled, so its end is off by its length times
    the drift (100 ppm over 6 s is 0.6 ms).

    Leak: a speaker's sound reaches the other microphones leakDelaySeconds later on the timeline, at
    gain leakDb (a line may carry its own, in a bleed stretch). A leak search of track m's microphone
    for track s's voice finds the delay leakDelaySecondsAt (m, s): offset of s minus offset of m plus
    the acoustic delay. */
struct Truth
{
    double sampleRate = 48000.0;
    float noiseFloorDb = -70.0f; // RMS of each track's noise, dBFS; also defines line boundaries
    bool noiseAdded = true;
    float roomNoiseDb = -200.0f; // RMS of each track's pink room noise, dBFS; -200 = none
    double reverbSeconds = 0.0;  // the room's reverberation time; 0 = none
    float leakDb = -200.0f;
    double leakDelaySeconds = 0.0;
    int64_t leakDelaySamples = 0; // as placed on the timeline

    std::vector<TruthTrack> tracks;
    std::vector<TruthLine> lines; // sorted by timelineStart; the indices below point here
    std::vector<TruthPause> pauses;
    std::vector<TruthReply> replies;
    std::vector<TruthOverlap> overlaps;
    TruthCountIn countIn;
    std::vector<TruthRetake> retakes;
    std::vector<TruthBleedStretch> bleedStretches;
    std::vector<SampleRange> silences; // timeline stretches of 2 s or more with no line, all recorders running
};

/** A track position as a timeline position: llrint (offset + x (1 + drift)), in samples. */
int64_t trackToTimeline (const Truth& truth, int track, int64_t trackSample);

/** The inverse of trackToTimeline. */
int64_t timelineToTrack (const Truth& truth, int track, int64_t timelineSample);

/** The constant offset (seconds) that places track time `trackSeconds` right: offset + x drift. */
double offsetSecondsAt (const Truth& truth, int track, double trackSeconds);

/** The delay (seconds) of `source`'s voice in microphone `mic` against `source`'s own track, for a
    sound at `timelineSeconds`: what a leak search of mic's profile for source's voice reports. */
double leakDelaySecondsAt (const Truth& truth, int mic, int source, double timelineSeconds);

/** Indices of the lines of one speaker, in time order. */
std::vector<int32_t> linesOf (const Truth& truth, int speaker);

/** The truth as JSON (every field above, positions as integers). */
juce::var truthToJson (const Truth& truth);

} // namespace vl::test

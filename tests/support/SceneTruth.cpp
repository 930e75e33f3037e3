/*
 * Converts positions between a track's own sample clock and the shared timeline using each track's
 * offset and drift, derives leak delays and per-speaker line lists, and turns a whole Truth into a
 * juce::var tree of DynamicObjects for writing as JSON. The conversions read truth.tracks by index
 * and truth.sampleRate, so the track index must lie inside truth.tracks. truthToJson walks each
 * vector of the Truth in stored order, so array positions in the JSON match the indices that other
 * entries refer to. Sample positions are written as 64-bit integers; everything else is written as
 * a number, string or boolean.
 */
#include "SceneTruth.h"

#include <cmath>

namespace vl::test
{
namespace
{

// Drift in parts per million as a plain fraction: 100 ppm gives 0.0001.
double driftOf (const TruthTrack& t)
{
    return t.driftPpm * 1e-6;
}

// A two-element [start, end] array; the casts select juce::var's 64-bit integer constructor so
// long sample positions are stored whole.
juce::var range (int64_t start, int64_t end)
{
    juce::Array<juce::var> a;
    a.add ((juce::int64) start);
    a.add ((juce::int64) end);
    return a;
}

// Line indices as a JSON array in the vector's order; an empty vector gives an empty array.
juce::var indices (const std::vector<int32_t>& v)
{
    juce::Array<juce::var> a;
    for (auto i : v)
        a.add (i);
    return a;
}

} // namespace

// The names match the enumerators; the trailing return covers a value outside the enum, which
// reads as speech.
juce::String toString (LineKind kind)
{
    switch (kind)
    {
    case LineKind::speech:
        return "speech";
    case LineKind::countIn:
        return "countIn";
    case LineKind::firstTake:
        return "firstTake";
    case LineKind::secondTake:
        return "secondTake";
    case LineKind::between:
        return "between";
    }
    return "speech";
}

// timeline = offsetSeconds × rate + x × (1 + drift), rounded to nearest. At 48000 Hz with offset
// 2.48 s and +100 ppm, track sample 48000 gives 119040 + 48004.8 = 167044.8, rounded to 167045.
int64_t trackToTimeline (const Truth& truth, int track, int64_t trackSample)
{
    const auto& t = truth.tracks[(size_t) track];
    return std::llrint (t.offsetSeconds * truth.sampleRate + (double) trackSample * (1.0 + driftOf (t)));
}

// Solves the same relation for x. With the numbers above, timeline sample 167045 gives (167045 −
// 119040) / 1.0001 ≈ 48000.2, rounded to 48000.
int64_t timelineToTrack (const Truth& truth, int track, int64_t timelineSample)
{
    const auto& t = truth.tracks[(size_t) track];
    return std::llrint (((double) timelineSample - t.offsetSeconds * truth.sampleRate) / (1.0 + driftOf (t)));
}

// The track's constant offset at a point of its own time: offsetSeconds plus the drift built up so
// far. For example, 2.48 s + 6 s × 0.0001 = 2.4806 s.
double offsetSecondsAt (const Truth& truth, int track, double trackSeconds)
{
    const auto& t = truth.tracks[(size_t) track];
    return t.offsetSeconds + trackSeconds * driftOf (t);
}

// Maps the leaked arrival (timelineSeconds plus the acoustic delay) into mic's own time and the
// direct sound into source's own time, then subtracts. With no drift this is leakDelaySeconds +
// source offset − mic offset. Drift adds a term that grows with timelineSeconds.
double leakDelaySecondsAt (const Truth& truth, int mic, int source, double timelineSeconds)
{
    const auto& m = truth.tracks[(size_t) mic];
    const auto& s = truth.tracks[(size_t) source];
    const double inMic = (timelineSeconds + truth.leakDelaySeconds - m.offsetSeconds) / (1.0 + driftOf (m));
    const double inSource = (timelineSeconds - s.offsetSeconds) / (1.0 + driftOf (s));
    return inMic - inSource;
}

// Scans every line in stored order, so the indices come out ascending; a speaker with no lines
// gives an empty vector.
std::vector<int32_t> linesOf (const Truth& truth, int speaker)
{
    std::vector<int32_t> result;
    for (size_t i = 0; i < truth.lines.size(); ++i)
        if (truth.lines[i].speaker == speaker)
            result.push_back ((int32_t) i);
    return result;
}

// Each DynamicObject made with new is handed at once to a juce::var, which reference-counts it
// from then on, so the whole tree is released with the returned value.
juce::var truthToJson (const Truth& truth)
{
    auto* root = new juce::DynamicObject();
    juce::var result (root);

    // Puts the coordinate rules a reader needs to interpret the numbers below into the output
    // itself.
    root->setProperty ("conventions",
                       "Positions are samples, ends exclusive. The timeline is the first track's time. A time x "
                       "(seconds) of track t lies at offsetSeconds + x * (1 + driftPpm * 1e-6) on the timeline. "
                       "A line spans the samples where its speaker's own voice reaches the noise floor's RMS "
                       "amplitude. Leak arrives leakDelaySeconds later on the timeline, at leakDb.");
    root->setProperty ("sampleRate", truth.sampleRate);
    root->setProperty ("noiseFloorDb", truth.noiseFloorDb);
    root->setProperty ("noiseAdded", truth.noiseAdded);
    root->setProperty ("roomNoiseDb", truth.roomNoiseDb);
    root->setProperty ("reverbSeconds", truth.reverbSeconds);
    root->setProperty ("leakDb", truth.leakDb);
    root->setProperty ("leakDelaySeconds", truth.leakDelaySeconds);
    root->setProperty ("leakDelaySamples", (juce::int64) truth.leakDelaySamples);

    juce::Array<juce::var> tracks;
    for (const auto& t : truth.tracks)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", t.name);
        o->setProperty ("length", (juce::int64) t.length);
        o->setProperty ("offsetSeconds", t.offsetSeconds);
        o->setProperty ("offsetSamples", (juce::int64) t.offsetSamples);
        o->setProperty ("driftPpm", t.driftPpm);
        o->setProperty ("levelDb", t.levelDb);
        o->setProperty ("pitchHz", t.pitchHz);
        tracks.add (juce::var (o));
    }
    root->setProperty ("tracks", tracks);

    juce::Array<juce::var> lines;
    for (const auto& l : truth.lines)
    {
        auto* o = new juce::DynamicObject();
        // The speaker is written under the key "track", as it is for pauses, the count-in, retakes
        // and bleed stretches.
        o->setProperty ("track", l.speaker);
        o->setProperty ("kind", toString (l.kind));
        o->setProperty ("start", (juce::int64) l.start);
        o->setProperty ("end", (juce::int64) l.end);
        o->setProperty ("timelineStart", (juce::int64) l.timelineStart);
        o->setProperty ("timelineEnd", (juce::int64) l.timelineEnd);
        juce::Array<juce::var> in;
        // One [start, end] pair per track, in truth.tracks order.
        for (const auto& r : l.inTracks)
            in.add (range (r.start, r.end));
        o->setProperty ("inTracks", in);
        o->setProperty ("content", l.content);
        o->setProperty ("tempo", l.tempo);
        o->setProperty ("levelDb", l.levelDb);
        o->setProperty ("leakDb", l.leakDb);
        o->setProperty ("follows", l.follows);
        o->setProperty ("clearStart", (juce::int64) l.clearStart);
        o->setProperty ("clearEnd", (juce::int64) l.clearEnd);
        lines.add (juce::var (o));
    }
    root->setProperty ("lines", lines);

    juce::Array<juce::var> pauses;
    for (const auto& p : truth.pauses)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("track", p.speaker);
        o->setProperty ("before", p.before);
        o->setProperty ("after", p.after);
        o->setProperty ("seconds", p.seconds);
        pauses.add (juce::var (o));
    }
    root->setProperty ("pauses", pauses);

    juce::Array<juce::var> replies;
    for (const auto& r : truth.replies)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("from", r.from);
        o->setProperty ("to", r.to);
        o->setProperty ("gapSeconds", r.gapSeconds);
        replies.add (juce::var (o));
    }
    root->setProperty ("replies", replies);

    juce::Array<juce::var> overlaps;
    for (const auto& v : truth.overlaps)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("first", v.first);
        o->setProperty ("second", v.second);
        o->setProperty ("timeline", range (v.timelineStart, v.timelineEnd));
        overlaps.add (juce::var (o));
    }
    root->setProperty ("overlaps", overlaps);

    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("track", truth.countIn.speaker);
        o->setProperty ("lines", indices (truth.countIn.lines));
        root->setProperty ("countIn", juce::var (o));
    }

    juce::Array<juce::var> retakes;
    for (const auto& r : truth.retakes)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("track", r.speaker);
        o->setProperty ("first", r.first);
        o->setProperty ("second", r.second);
        o->setProperty ("between", r.between);
        o->setProperty ("tempoRatio", r.tempoRatio);
        o->setProperty ("gapSeconds", r.gapSeconds);
        retakes.add (juce::var (o));
    }
    root->setProperty ("retakes", retakes);

    juce::Array<juce::var> stretches;
    for (const auto& s : truth.bleedStretches)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("track", s.speaker);
        o->setProperty ("timeline", range (s.timelineStart, s.timelineEnd));
        o->setProperty ("leakDb", s.leakDb);
        o->setProperty ("lines", indices (s.lines));
        stretches.add (juce::var (o));
    }
    root->setProperty ("bleedStretches", stretches);

    juce::Array<juce::var> silences;
    // Silences are bare [start, end] timeline ranges with no wrapping object.
    for (const auto& s : truth.silences)
        silences.add (range (s.start, s.end));
    root->setProperty ("silences", silences);

    return result;
}

} // namespace vl::test

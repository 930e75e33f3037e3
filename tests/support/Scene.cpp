/*
 * Turns a SceneSpec into one mono track per speaker, plus a Truth that says exactly what went into
 * each track. renderScene validates the spec and asks scheduleConversation for the lines. It then
 * sizes each track from the schedule's end and that recorder's tail. For each line it synthesises
 * or copies the audio, levels and trims it, and adds it to the speaker's own track at unit gain
 * and to every other track at the leak gain, leakDelay later. Reverberation and pink room noise
 * come after all lines are mixed; the truth's lines are then sorted by timeline start and their
 * indices remapped before pauses, replies, overlaps and silences are derived.
 */
#include "Scene.h"

#include "TurnScheduler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vl::test
{
namespace
{

// Returns the text of the first rule the spec breaks, or an empty string; renderScene stops before
// scheduling on any non-empty result.
juce::String validate (const SceneSpec& spec)
{
    const int n = (int) spec.speakers.size();
    // At least one speaker is required, because speakers[0] is read below as the reference
    // recorder.
    if (n < 1)
        return "a scene needs a speaker";
    // Written as a negated in-range test so that a NaN rate also fails; the reverberation check
    // below works the same way.
    if (! (spec.sampleRate >= 8000.0 && spec.sampleRate <= 384000.0))
        return "sample rate out of range";
    // The reference recorder's time is the timeline, so it must start at 0 with no drift; only the
    // other recorders may be shifted or drifted.
    if (spec.speakers[0].startSeconds != 0.0 || spec.speakers[0].driftPpm != 0.0)
        return "the first recorder is the reference: start it at 0 with no drift and move the others";
    for (const auto& s : spec.speakers)
        if (std::abs (s.driftPpm) > 1e5 || s.tailSeconds < 0.0 || s.voice.pitchHz < 40.0f)
            return "speaker " + s.name + ": drift, tail or pitch out of range";
    if (! (spec.reverbSeconds >= 0.0 && spec.reverbSeconds <= 5.0))
        return "reverberation time out of range";
    // Valid indices are 0 .. n-1; with two speakers, for example, a count-in speaker of 2 is
    // rejected.
    auto badSpeaker = [n] (int s) { return s < 0 || s >= n; };
    if (spec.countIn.enabled && badSpeaker (spec.countIn.speaker))
        return "count-in speaker out of range";
    if (spec.retake.enabled && (badSpeaker (spec.retake.speaker) || spec.retake.tempoRatio <= 0.0))
        return "retake speaker or tempo out of range";
    for (const auto& b : spec.bleedStretches)
        if (badSpeaker (b.speaker))
            return "bleed stretch speaker out of range";
    const auto& t = spec.turns;
    // Durations must be positive and ordered: a minimum utterance of 2 s with a maximum of 1 s
    // fails, and so does a turn of zero utterances.
    if (t.minUtteranceSeconds <= 0.0 || t.maxUtteranceSeconds < t.minUtteranceSeconds || t.minPauseSeconds <= 0.0 ||
        t.maxPauseSeconds < t.minPauseSeconds || t.maxUtterancesPerTurn < 1)
        return "turn durations out of range";
    return {};
}

// Decibels to linear amplitude, with -199 dB or lower treated as silence, so the -200 "none" value
// gives exactly 0; for example, -20 dB gives 0.1.
float gainOf (float db)
{
    return db <= -199.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

/** Approximately Gaussian noise (a sum of four uniforms) with the given RMS, added to a track. */
void addNoise (std::vector<float>& track, float rmsDb, uint64_t seed)
{
    // The seed fixes the noise; renderScene gives each microphone its own stream, so microphones
    // never share noise samples.
    SceneRandom random (seed);
    // Each 16-bit part is uniform with variance (65536^2 - 1) / 12; four of them add up.
    const double sigma = std::sqrt (4.0 * (65536.0 * 65536.0 - 1.0) / 12.0);
    // Dividing the target amplitude by sigma makes the sum's standard deviation equal the target
    // RMS; for example, -70 dBFS gives about 3.16e-4.
    const auto scale = (float) (std::pow (10.0, rmsDb / 20.0) / sigma);
    for (auto& x : track)
    {
        const uint64_t r = random.next();
        // Four 16-bit fields of one 64-bit draw; subtracting 131070 (four times their mean of
        // 32767.5) centres the sum on zero, in -131070 .. 131070.
        const auto sum = (int32_t) (r & 0xffff) + (int32_t) ((r >> 16) & 0xffff) + (int32_t) ((r >> 32) & 0xffff) +
                         (int32_t) (r >> 48) - 131070;
        x += (float) sum * scale;
    }
}

/** Pink noise (equal power in every octave) with exactly the given RMS, added to a track: white
    noise through a sum of one-pole filters spread over the audible octaves. */
void addPinkNoise (std::vector<float>& track, float rmsDb, uint64_t seed)
{
    // An empty track is left untouched; otherwise the normalisation below would divide by a zero
    // length.
    if (track.empty())
        return;
    SceneRandom random (seed);
    // The whole noise buffer is generated first, because its scale depends on its own measured
    // RMS.
    std::vector<float> noise (track.size());
    double b[7] = {};
    double sum = 0.0;
    for (auto& x : noise)
    {
        // Approximately Gaussian: four uniform 16-bit parts added up, each of variance (65536^2 - 1) / 12.
        const uint64_t r = random.next();
        // Dividing by 37837.2, the square root of 4 (65536^2 - 1) / 12, gives white noise of
        // roughly unit variance.
        const double white = ((double) (r & 0xffff) + (double) ((r >> 16) & 0xffff) + (double) ((r >> 32) & 0xffff) +
                              (double) (r >> 48) - 131070.0) /
                             37837.2;
        b[0] = 0.99886 * b[0] + white * 0.0555179;
        b[1] = 0.99332 * b[1] + white * 0.0750759;
        b[2] = 0.96900 * b[2] + white * 0.1538520;
        b[3] = 0.86650 * b[3] + white * 0.3104856;
        b[4] = 0.55000 * b[4] + white * 0.5329522;
        b[5] = -0.7616 * b[5] - white * 0.0168980;
        const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
        // b[6] holds this sample's white term and only enters the next sample's sum, which makes
        // it a one-sample delay.
        b[6] = white * 0.115926;
        x = (float) pink;
        sum += pink * pink;
    }
    // Scaled by the measured RMS rather than a predicted one, so the added noise has exactly rmsDb
    // RMS over the track.
    const auto scale = (float) (std::pow (10.0, rmsDb / 20.0) / std::sqrt (sum / (double) noise.size()));
    for (size_t i = 0; i < track.size(); ++i)
        track[i] += noise[i] * scale;
}

/** A small room's reverberation of `dry`, added to `track`: four parallel feedback combs and two
    all-passes (delays drawn from `seed`, so each microphone hears its own room), scaled so that the
    impulse response holds `levelDb` of the direct sound's energy. */
void addReverb (std::vector<float>& track, const std::vector<float>& dry, double rate, double seconds, float levelDb,
                uint64_t seed)
{
    juce::ScopedNoDenormals noDenormals; // the tails decay through silence
    SceneRandom random (seed);
    // A circular delay line: `at` is both the read and the write position and wraps to 0 at the
    // end; `gain` is the comb's feedback or the all-pass coefficient.
    struct Delay
    {
        std::vector<float> line;
        size_t at = 0;
        float gain = 0.0f;
    };
    Delay combs[4], passes[2];
    const double combMs[4] = { 29.7, 37.1, 41.1, 43.7 };
    for (int c = 0; c < 4; ++c)
    {
        // Each comb's base time is jittered by +-10% and rounded to at least 1 sample; for
        // example, 29.7 ms at 48 kHz with a factor of 1.0 gives 1426 samples.
        const auto length = (size_t) std::max (1.0, std::round (combMs[c] * random.uniform (0.9, 1.1) * rate / 1000.0));
        // Each trip round a comb loses 60 length / (rate seconds) dB, so the loss adds up to 60 dB
        // over `seconds`; 1426 samples at 48 kHz with 0.5 s gives a gain of about 0.66.
        combs[c].line.assign (length, 0.0f);
        // 60 dB of decay in `seconds`.
        combs[c].gain = (float) std::pow (10.0, -3.0 * (double) length / rate / seconds);
    }
    const double passMs[2] = { 5.0, 1.7 };
    for (int a = 0; a < 2; ++a)
    {
        // The all-pass lengths are fixed, not drawn: 5 ms and 1.7 ms are 240 and 82 samples at 48
        // kHz.
        passes[a].line.assign ((size_t) std::max (1.0, std::round (passMs[a] * rate / 1000.0)), 0.0f);
        passes[a].gain = 0.7f;
    }

    // Advances the whole network by one sample. Each comb is read before it is written, so it
    // delays by its full length, and the comb outputs are summed and passed through the two
    // all-passes in series. It changes the delay lines, so every call moves the room's state
    // forward.
    auto step = [&combs, &passes] (float x)
    {
        float y = 0.0f;
        for (auto& c : combs)
        {
            const float out = c.line[c.at];
            c.line[c.at] = x + c.gain * out;
            if (++c.at == c.line.size())
                c.at = 0;
            y += out;
        }
        for (auto& a : passes)
        {
            const float held = a.line[a.at];
            // All-pass form: the line stores the input plus gain times the delayed value, and the
            // output is the delayed value minus gain times what was stored.
            const float in = y + a.gain * held;
            a.line[a.at] = in;
            if (++a.at == a.line.size())
                a.at = 0;
            y = held - a.gain * in;
        }
        return y;
    };

    // The impulse response's energy, measured on a copy of the filters, sets the scale.
    double energy = 0.0;
    {
        // step works on combs and passes by reference, so they are saved here and restored
        // afterwards; the dry signal then starts from silent lines with the same delays and gains.
        Delay savedCombs[4] = { combs[0], combs[1], combs[2], combs[3] }, savedPasses[2] = { passes[0], passes[1] };
        // 1.5 times the reverberation time, by which the combs have decayed 90 dB; for example,
        // 0.5 s at 48 kHz is 36000 samples.
        const auto length = (size_t) (rate * seconds * 1.5);
        for (size_t i = 0; i < length; ++i)
        {
            const float y = step (i == 0 ? 1.0f : 0.0f);
            energy += (double) y * y;
        }
        for (int c = 0; c < 4; ++c)
            combs[c] = savedCombs[c];
        for (int a = 0; a < 2; ++a)
            passes[a] = savedPasses[a];
    }
    // The scale makes the response's energy equal 10^(levelDb/10) against a unit impulse; -12 dB,
    // for example, targets about 0.063. The floor avoids a division by zero.
    const auto scale = (float) std::sqrt (std::pow (10.0, levelDb / 10.0) / std::max (energy, 1e-30));
    // Only the wet output is added, since the direct sound is already in the track; the network
    // stops at the shorter of the two buffers.
    for (size_t i = 0; i < track.size() && i < dry.size(); ++i)
        track[i] += scale * step (dry[i]);
}

/** Rescales a line to `levelDb` RMS over its audible part (peaks kept under -3 dBFS), and finds the
    first and last sample at or above `threshold`. Returns false when nothing reaches it. */
bool levelAndTrim (std::vector<float>& audio, float levelDb, float threshold, size_t& first, size_t& last)
{
    // The audible part runs from the first to the last non-zero sample.
    auto nonZero = [] (float x) { return x != 0.0f; };
    const auto a = std::find_if (audio.begin(), audio.end(), nonZero);
    // An all-zero line returns false, and renderScene reports that it never rises above the noise
    // floor.
    if (a == audio.end())
        return false;
    const auto b = std::find_if (audio.rbegin(), audio.rend(), nonZero).base();

    double sum = 0.0;
    float peak = 0.0f;
    for (auto it = a; it != b; ++it)
    {
        sum += (double) *it * *it;
        peak = std::max (peak, std::abs (*it));
    }
    // The RMS is taken only over the audible span, so silence before or after the line doesn't
    // lower it.
    const double rms = std::sqrt (sum / (double) (b - a));
    double scale = std::pow (10.0, levelDb / 20.0) / rms;
    // The peak limit wins when the level target would push peaks past 0.7: an RMS of 0.1 with a
    // peak of 1.0 at -20 dB gives 1 from the level but 0.7 from the peak.
    scale = std::min (scale, 0.7 / peak);
    for (auto& x : audio)
        x = (float) (x * scale);

    auto audible = [threshold] (float x) { return std::abs (x) >= threshold; };
    const auto f = std::find_if (audio.begin(), audio.end(), audible);
    if (f == audio.end())
        return false;
    first = (size_t) (f - audio.begin());
    // base() points one past the match, hence the -1; `last` is an inclusive index.
    last = (size_t) (std::find_if (audio.rbegin(), audio.rend(), audible).base() - audio.begin()) - 1;
    return true;
}

// Mixes `audio` into `track` with audio[0] at track index `at`, clipped at both ends: at = -10
// skips the first 10 audio samples, and samples past the track's end are dropped.
void addInto (std::vector<float>& track, const std::vector<float>& audio, int64_t at, float gain)
{
    const int64_t from = std::max<int64_t> (0, -at);
    const int64_t to = std::min<int64_t> ((int64_t) audio.size(), (int64_t) track.size() - at);
    for (int64_t i = from; i < to; ++i)
        track[(size_t) (at + i)] += gain * audio[(size_t) i];
}

} // namespace

// Any failure returns a scene holding only the spec and an error, so that tracks and truth are
// empty.
Scene renderScene (const SceneSpec& spec)
{
    Scene scene;
    scene.spec = spec;
    // Validation comes first, so the scheduler never sees out-of-range speaker indices or
    // durations.
    if (auto error = validate (spec); error.isNotEmpty())
    {
        scene.error = error;
        return scene;
    }

    Schedule schedule = scheduleConversation (spec);
    if (schedule.error.isNotEmpty())
    {
        scene.error = schedule.error;
        return scene;
    }

    const double rate = spec.sampleRate;
    const int n = (int) spec.speakers.size();
    Truth& truth = scene.truth;
    truth.sampleRate = rate;
    truth.noiseFloorDb = spec.noiseFloorDb;
    truth.noiseAdded = spec.addNoise;
    // Levels at or below -199 are stored as -200, meaning none; the checks below compare against
    // -199.
    truth.roomNoiseDb = spec.roomNoiseDb > -199.0f ? spec.roomNoiseDb : -200.0f;
    truth.reverbSeconds = spec.reverbSeconds > 0.0 ? spec.reverbSeconds : 0.0;
    truth.leakDb = spec.leakDb;
    // The delay is rounded to whole samples and the seconds recomputed from that, so the two
    // fields agree; for example, 0.003 s at 48 kHz is 144 samples.
    truth.leakDelaySamples = std::llrint (spec.leakDelaySeconds * rate);
    truth.leakDelaySeconds = (double) truth.leakDelaySamples / rate;

    for (const auto& s : spec.speakers)
    {
        TruthTrack t;
        t.name = s.name;
        t.offsetSeconds = s.startSeconds;
        t.offsetSamples = std::llrint (s.startSeconds * rate);
        t.driftPpm = s.driftPpm;
        t.levelDb = s.voice.levelDb;
        t.pitchHz = s.voice.pitchHz;
        truth.tracks.push_back (t);
    }
    for (int m = 0; m < n; ++m)
    {
        // Each recorder stops tailSeconds after the conversation ends on the timeline.
        // timelineToTrack maps that point into the recorder's own samples, and a negative result
        // is clamped to a length of 0.
        const auto stop = schedule.conversationEnd + std::llrint (spec.speakers[(size_t) m].tailSeconds * rate);
        truth.tracks[(size_t) m].length = std::max<int64_t> (0, timelineToTrack (truth, m, stop));
    }

    scene.tracks.resize ((size_t) n);
    for (int m = 0; m < n; ++m)
    {
        // Every track starts silent at its full length. The noise streams are 100 + m here, and
        // 200 + m (room noise) and 300 + m (reverb) below, so no two parts share a stream.
        scene.tracks[(size_t) m].assign ((size_t) truth.tracks[(size_t) m].length, 0.0f);
        if (spec.addNoise)
            addNoise (scene.tracks[(size_t) m], spec.noiseFloorDb, mixSeed (spec.seed, 100 + (uint64_t) m));
    }

    // What each microphone hears directly, for the room's reverberation of it.
    std::vector<std::vector<float>> dry;
    // Dry buffers exist only when there is reverberation; later code reads their emptiness as "no
    // reverb".
    if (truth.reverbSeconds > 0.0)
        for (const auto& track : scene.tracks)
            dry.emplace_back (track.size(), 0.0f);

    // Each line: made, levelled, trimmed to where it stands above the floor, and mixed into every track.
    const auto threshold = (float) std::pow (10.0, spec.noiseFloorDb / 20.0);
    std::vector<TruthLine> lines (schedule.lines.size());
    std::vector<float> audio;
    for (size_t i = 0; i < schedule.lines.size(); ++i)
    {
        const auto& s = schedule.lines[i];
        const auto& speaker = spec.speakers[(size_t) s.speaker];
        // Spoken lines carry their own samples; the others are synthesised from their content's
        // plan at the line's tempo and seed into the reused `audio` buffer.
        if (s.spoken.empty())
            renderUtterance (schedule.contents[(size_t) s.content].plan, speaker.voice, rate, s.tempo, s.seed, audio);
        else
            audio = s.spoken;

        size_t first = 0, last = 0;
        // Failure discards everything made so far, keeping only the spec and the error.
        if (! levelAndTrim (audio, s.levelDb, threshold, first, last))
        {
            scene = {};
            scene.spec = spec;
            scene.error = "a line of " + speaker.name + " never rises above the noise floor";
            return scene;
        }

        auto& line = lines[i];
        line.speaker = s.speaker;
        line.kind = s.kind;
        line.content = s.content;
        line.tempo = s.tempo;
        line.leakDb = s.leakDb;
        line.follows = s.follows;
        // The timeline bounds are the scheduled start moved by the trimmed edges, with an
        // exclusive end; a start of 48000 with first 120 and last 9999 gives 48120 .. 58000.
        line.timelineStart = s.timelineStart + (int64_t) first;
        line.timelineEnd = s.timelineStart + (int64_t) last + 1;

        double sum = 0.0;
        for (size_t k = first; k <= last; ++k)
            sum += (double) audio[k] * audio[k];
        // Power level in dB over the trimmed span, measured after levelling.
        line.levelDb = (float) (10.0 * std::log10 (sum / (double) (last - first + 1)));

        // Anchored at the line's start: with drift, its start lands exactly where the timeline puts it.
        const float leak = gainOf (s.leakDb);
        for (int m = 0; m < n; ++m)
        {
            const bool own = m == s.speaker;
            // `at` is where audio[0] goes, so that audio[first] lands on the line's timeline start
            // mapped into track m, leakDelaySamples later in the other tracks. The samples are
            // copied without resampling, so under drift only the start is placed exactly.
            const auto at =
                timelineToTrack (truth, m, line.timelineStart + (own ? 0 : truth.leakDelaySamples)) - (int64_t) first;
            // The span in every track is recorded, even where the leak is silent and nothing is
            // added.
            line.inTracks.push_back ({ at + (int64_t) first, at + (int64_t) last + 1 });
            // The own track always gets unit gain; other tracks get the line's leak only when it
            // isn't silent, and the dry buffers get the same mix.
            if (own || leak > 0.0f)
            {
                addInto (scene.tracks[(size_t) m], audio, at, own ? 1.0f : leak);
                if (! dry.empty())
                    addInto (dry[(size_t) m], audio, at, own ? 1.0f : leak);
            }
        }
        // start and end are positions in the speaker's own track, not on the timeline.
        line.start = line.inTracks[(size_t) s.speaker].start;
        line.end = line.inTracks[(size_t) s.speaker].end;

        // The clear part is where samples reach 10 times the threshold, 20 dB above the floor; if
        // none do, it is the whole line.
        const auto clear = [clearLevel = 10.0f * threshold] (float x) { return std::abs (x) >= clearLevel; };
        const auto clearFirst = std::find_if (audio.begin() + (std::ptrdiff_t) first, audio.end(), clear);
        if (clearFirst == audio.end())
        {
            line.clearStart = line.start;
            line.clearEnd = line.end;
        }
        else
        {
            // Searching from the buffer's end is enough, because samples after `last` are below
            // the threshold and so below the clear level too.
            const auto clearLast = std::find_if (audio.rbegin(), audio.rend(), clear).base() - 1;
            line.clearStart = line.start + (int64_t) (clearFirst - audio.begin() - (std::ptrdiff_t) first);
            line.clearEnd = line.start + (int64_t) (clearLast - audio.begin() - (std::ptrdiff_t) first) + 1;
        }
    }

    // This runs after every line is mixed, so the reverb hears all of them and the room noise
    // isn't reverberated.
    for (int m = 0; m < n; ++m)
    {
        if (! dry.empty())
            addReverb (scene.tracks[(size_t) m], dry[(size_t) m], rate, truth.reverbSeconds, spec.reverbDb,
                       mixSeed (spec.seed, 300 + (uint64_t) m));
        if (truth.roomNoiseDb > -199.0f)
            addPinkNoise (scene.tracks[(size_t) m], truth.roomNoiseDb, mixSeed (spec.seed, 200 + (uint64_t) m));
    }
    // The dry buffers aren't needed once the reverb is added, so their memory is released.
    dry.clear();

    // Lines in order of their timeline start; every index of the schedule is mapped to that order.
    std::vector<int32_t> order (lines.size());
    std::iota (order.begin(), order.end(), 0);
    // A stable sort keeps lines with equal starts in schedule order.
    std::stable_sort (order.begin(), order.end(),
                      [&] (int32_t a, int32_t b)
                      { return lines[(size_t) a].timelineStart < lines[(size_t) b].timelineStart; });
    // `where` maps a schedule index to its sorted position; remap passes negative "none" values
    // through unchanged.
    std::vector<int32_t> where (lines.size());
    for (size_t k = 0; k < order.size(); ++k)
        where[(size_t) order[k]] = (int32_t) k;
    auto remap = [&] (int32_t i) { return i < 0 ? i : where[(size_t) i]; };
    for (auto i : order)
    {
        truth.lines.push_back (std::move (lines[(size_t) i]));
        truth.lines.back().follows = remap (truth.lines.back().follows);
    }

    const auto seconds = [rate] (int64_t samples) { return (double) samples / rate; };
    for (size_t k = 0; k < truth.lines.size(); ++k)
    {
        const auto& line = truth.lines[k];
        // A negative `follows` means the line follows no other line.
        if (line.follows < 0)
            continue;
        const auto& before = truth.lines[(size_t) line.follows];
        // The gap is negative for an overlapping reply; a start of 10000 after an end of 12400 at
        // 48 kHz gives -0.05 s.
        const double gap = seconds (line.timelineStart - before.timelineEnd);
        // Following the same speaker makes a pause within a turn; following another speaker makes
        // a reply.
        if (before.speaker == line.speaker)
            truth.pauses.push_back ({ line.speaker, line.follows, (int32_t) k, gap });
        else
            truth.replies.push_back ({ line.follows, (int32_t) k, gap });
    }

    // Because lines are sorted by start, the inner loop stops at the first line that starts at or
    // after a's end. Only pairs of different speakers count, from b's start to the earlier of the
    // two ends.
    for (size_t a = 0; a < truth.lines.size(); ++a)
        for (size_t b = a + 1; b < truth.lines.size() && truth.lines[b].timelineStart < truth.lines[a].timelineEnd; ++b)
            if (truth.lines[a].speaker != truth.lines[b].speaker)
                truth.overlaps.push_back ({ (int32_t) a, (int32_t) b, truth.lines[b].timelineStart,
                                            std::min (truth.lines[a].timelineEnd, truth.lines[b].timelineEnd) });

    // Count-in lines are remapped into sorted order like every other index.
    if (! schedule.countIn.empty())
    {
        truth.countIn.speaker = spec.countIn.speaker;
        for (auto i : schedule.countIn)
            truth.countIn.lines.push_back (remap (i));
    }
    for (auto r : schedule.retakes)
    {
        r.first = remap (r.first);
        r.second = remap (r.second);
        r.between = remap (r.between);
        // The gap is recomputed from the trimmed timeline bounds, because trimming moved the line
        // edges.
        r.gapSeconds =
            seconds (truth.lines[(size_t) r.second].timelineStart - truth.lines[(size_t) r.first].timelineEnd);
        truth.retakes.push_back (r);
    }
    for (auto b : schedule.bleedStretches)
    {
        for (auto& i : b.lines)
            i = remap (i);
        // The stretch's bounds come from the timeline edges of its first and last listed lines.
        b.timelineStart = truth.lines[(size_t) b.lines.front()].timelineStart;
        b.timelineEnd = truth.lines[(size_t) b.lines.back()].timelineEnd;
        truth.bleedStretches.push_back (b);
    }

    // Silences: 2 s or more with no line, while every recorder runs.
    int64_t from = 0, to = INT64_MAX;
    // Silences count only while every recorder runs: from the latest start to the earliest stop,
    // on the timeline.
    for (int m = 0; m < n; ++m)
    {
        from = std::max (from, truth.tracks[(size_t) m].offsetSamples);
        to = std::min (to, trackToTimeline (truth, m, truth.tracks[(size_t) m].length));
    }
    int64_t quietFrom = from;
    // A gap counts when it lasts at least 2 s (96000 samples at 48 kHz), clipped to the last
    // recorder's stop.
    auto addSilence = [&] (int64_t end)
    {
        end = std::min (end, to);
        if (end - quietFrom >= std::llrint (2.0 * rate))
            truth.silences.push_back ({ quietFrom, end });
    };
    for (const auto& line : truth.lines)
    {
        addSilence (line.timelineStart);
        // max, because an overlapped line can end before the line that came earlier.
        quietFrom = std::max (quietFrom, line.timelineEnd);
    }
    addSilence (to);

    return scene;
}

// The samples are copied, and the scene keeps its own track.
std::shared_ptr<TrackAudio> makeTrackAudio (const Scene& scene, int track)
{
    auto audio = std::make_shared<TrackAudio>();
    audio->name = scene.truth.tracks[(size_t) track].name;
    audio->sourceRate = scene.truth.sampleRate;
    audio->sourceChannels = 1;
    audio->samples = scene.tracks[(size_t) track];
    return audio;
}

// The samples are moved out; the scene's truth stays as it was.
std::vector<std::shared_ptr<TrackAudio>> takeTrackAudio (Scene& scene)
{
    std::vector<std::shared_ptr<TrackAudio>> result;
    for (size_t t = 0; t < scene.tracks.size(); ++t)
    {
        auto audio = std::make_shared<TrackAudio>();
        audio->name = scene.truth.tracks[t].name;
        audio->sourceRate = scene.truth.sampleRate;
        audio->sourceChannels = 1;
        audio->samples = std::move (scene.tracks[t]);
        result.push_back (std::move (audio));
    }
    return result;
}

} // namespace vl::test

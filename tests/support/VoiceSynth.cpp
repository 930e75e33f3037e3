/*
 * Makes a synthetic voice in two stages. Planners turn random draws into VoiceKey targets at
 * ascending times: voicing, noise levels, formants and pitch. renderUtterance then plays a plan
 * through a source-filter model. Planner keeps a clock `t` and the formants the last syllable
 * ended on, so each onset starts from where the tongue was; intonation is applied last because it
 * needs the final length. The renderer interpolates keys at the edges of 32-sample blocks, sets
 * four cascaded resonators and a fricative band-pass once per block, and ramps levels per sample.
 * Rendering draws only from its own seed.
 */
#include "VoiceSynth.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace vl::test
{
namespace
{

struct Formants
{
    float f1, f2, f3;
};

// Vowel targets of a scale-1 voice (Hz): i, I, e, ae, a, o, U, u, V, er.
constexpr std::array<Formants, 10> vowels{{{270, 2290, 3010},
                                           {390, 1990, 2550},
                                           {530, 1840, 2480},
                                           {660, 1720, 2410},
                                           {730, 1090, 2440},
                                           {570, 840, 2410},
                                           {440, 1020, 2240},
                                           {300, 870, 2240},
                                           {640, 1190, 2390},
                                           {490, 1350, 1690}}};

// Linear blend: amount 0 gives a, 1 gives b; an f1 of 730 blended 0.3 towards 270 gives 592.
Formants mix (Formants a, Formants b, float amount)
{
    return {a.f1 + (b.f1 - a.f1) * amount, a.f2 + (b.f2 - a.f2) * amount, a.f3 + (b.f3 - a.f3) * amount};
}

enum class Onset
{
    none,
    fricative,
    stop,
    nasal,
    breath
};

/** Appends keys to a plan while keeping the formants where the last syllable left them. */
struct Planner
{
    SceneRandom& random;
    std::vector<VoiceKey> keys;
    double t = 0.0;
    Formants current = vowels[4];

    void key (double at, float voicing, float aspiration, float frication, Formants f, float fricationHz,
              float pitch = 1.0f)
    {
        VoiceKey k;
        // Clamping the time to the previous key's keeps times ascending, which interpolate relies
        // on to find the pair around a moment.
        k.time = std::max (at, keys.empty() ? 0.0 : keys.back().time);
        k.voicing = voicing;
        k.aspiration = aspiration;
        k.frication = frication;
        k.f1 = f.f1;
        k.f2 = f.f2;
        k.f3 = f.f3;
        k.fricationHz = fricationHz;
        k.pitch = pitch;
        keys.push_back (k);
    }

    // Onset odds: none, fricative and stop 25 % each, nasal 15 %, breath 10 %.
    Onset pickOnset()
    {
        const double u = random.uniform();
        if (u < 0.25)
            return Onset::none;
        if (u < 0.5)
            return Onset::fricative;
        if (u < 0.75)
            return Onset::stop;
        if (u < 0.9)
            return Onset::nasal;
        return Onset::breath;
    }

    /** One syllable of `seconds`, starting from silence when wordStart, ending in silence when wordEnd. */
    void syllable (double seconds, Onset onset, bool wordStart, bool wordEnd, float amplitude, float accent)
    {
        const Formants target = vowels[(size_t) random.integer (0, (int) vowels.size() - 1)];
        const double begin = t;
        // 0.55 × amplitude matches the level at which a syllable that does not end a word leaves
        // its last key, so syllables join without a step.
        const float level = wordStart ? 0.0f : 0.55f * amplitude; // where the previous syllable left off
        const float breath = 0.04f * amplitude;

        switch (onset)
        {
        case Onset::fricative:
        {
            // s and sh are strong, f weak; each swells towards its end, as the jaw closes.
            static constexpr std::array<float, 3> centres{6500.0f, 3600.0f, 4800.0f};
            static constexpr std::array<float, 3> lows{0.08f, 0.1f, 0.03f};
            static constexpr std::array<float, 3> highs{0.35f, 0.4f, 0.12f};
            const auto kind = (size_t) random.integer (0, 2);
            const float hz = centres[kind];
            const double d = random.uniform (0.06, 0.1);
            const float a = amplitude * (float) random.uniform (lows[kind], highs[kind]);
            // The noise swells from half level to full at 60 % of the fricative, then eases to 70
            // % before handing over to a weak voicing start.
            key (t, level, 0, 0, current, hz);
            key (t + 0.015, 0, 0, 0.5f * a, current, hz);
            key (t + 0.6 * d, 0, 0, a, current, hz);
            key (t + d - 0.01, 0, 0, 0.7f * a, current, hz);
            key (t + d, 0.15f * amplitude, 0, 0.15f * a, mix (current, target, 0.3f), hz);
            t += d;
            break;
        }
        case Onset::stop:
        {
            static constexpr std::array<float, 3> bursts{1300.0f, 4600.0f, 2600.0f}; // p, t, k
            const float hz = bursts[(size_t) random.integer (0, 2)];
            const double closure = random.uniform (0.03, 0.055);
            // Silence for the closure, a burst 2 ms after it, then aspiration and voicing fade in
            // as the formants move 30 to 40 % towards the vowel.
            key (t, level, 0, 0, current, hz);
            key (t + 0.012, 0, 0, 0, current, hz);
            key (t + closure, 0, 0, 0, current, hz);
            key (t + closure + 0.002, 0, 0, 0.8f * amplitude, current, hz);
            key (t + closure + 0.012, 0, 0.3f * amplitude, 0.1f * amplitude, mix (current, target, 0.3f), hz);
            key (t + closure + 0.035, 0.2f * amplitude, 0.12f * amplitude, 0, mix (current, target, 0.4f), hz);
            t += closure + 0.035;
            break;
        }
        case Onset::nasal:
        {
            const Formants murmur{280.0f, random.chance (0.5) ? 1250.0f : 1700.0f, 2500.0f};
            const double d = random.uniform (0.045, 0.075);
            const float a = amplitude * (float) random.uniform (0.12, 0.35);
            key (t, level, 0, 0, murmur, 3000.0f);
            key (t + 0.015, 0.8f * a, 0, 0, murmur, 3000.0f);
            key (t + d, a, 0, 0, murmur, 3000.0f);
            // The vowel glides out of the nasal murmur's formants.
            current = murmur;
            t += d;
            break;
        }
        case Onset::breath:
        {
            const double d = random.uniform (0.04, 0.07);
            key (t, level, 0, 0, target, 3000.0f);
            key (t + 0.015, 0, 0.3f * amplitude, 0, target, 3000.0f);
            key (t + d, 0.2f * amplitude, 0.2f * amplitude, 0, target, 3000.0f);
            // An h takes the vowel's own formants, so the vowel starts at its target.
            current = target;
            t += d;
            break;
        }
        case Onset::none:
            key (t, level, 0, 0, current, 3000.0f);
            break;
        }

        // The vowel glides in from where the tongue was, holds, and may drift towards another vowel.
        const double v = std::max (0.07, seconds - (t - begin));
        // In 30 % of vowels the end drifts halfway to another random vowel; otherwise it moves 10
        // % back towards where it came from.
        const Formants drift = random.chance (0.3) ? mix (target, vowels[(size_t) random.integer (0, 9)], 0.5f)
                                                   : mix (target, current, 0.1f);
        key (t + std::min (0.03, 0.25 * v), amplitude, breath, 0, mix (current, target, 0.7f), 3000.0f, accent);
        key (t + 0.45 * v, amplitude, breath, 0, target, 3000.0f, accent);
        // The pitch accent is halved by the vowel's end: an accent of 1.1 becomes 1.05.
        key (t + v - 0.03, 0.9f * amplitude, breath, 0, drift, 3000.0f, 1.0f + 0.5f * (accent - 1.0f));
        key (t + v, wordEnd ? 0.0f : 0.55f * amplitude, 0, 0, drift, 3000.0f);
        current = drift;
        t += v;

        if (wordEnd && random.chance (0.3))
        {
            // A final s or t.
            const bool hiss = random.chance (0.5);
            // A final s hisses for 50 to 90 ms; a final t is a 35 ms closure, a burst at 37 ms and
            // a short release, 50 ms in all.
            const double d = hiss ? random.uniform (0.05, 0.09) : 0.05;
            const float a = amplitude * (hiss ? 0.3f : 0.5f);
            if (hiss)
            {
                key (t + 0.01, 0, 0, a, current, 6500.0f);
                key (t + d - 0.015, 0, 0, a, current, 6500.0f);
            }
            else
            {
                key (t + 0.035, 0, 0, 0, current, 4600.0f);
                key (t + 0.037, 0, 0, a, current, 4600.0f);
                key (t + 0.045, 0, 0.1f * a, 0.2f * a, current, 4600.0f);
            }
            key (t + d, 0, 0, 0, current, 6500.0f);
            t += d;
        }
    }

    /** Declination over the utterance and a final fall, multiplied into every key's pitch. */
    void applyIntonation()
    {
        // Position u runs from 0 at the start to 1 at the last key; the clamp avoids dividing by
        // zero for an empty plan.
        const double total = std::max (t, 1e-3);
        for (auto& k : keys)
        {
            const double u = k.time / total;
            // +1.5 semitones at the start, falling 3.5 over the utterance, plus 12 semitones per
            // unit after 85 %: at u = 1 that is -3.8 semitones, a factor of about 0.80.
            const double semitones = 1.5 - 3.5 * u - (u > 0.85 ? 12.0 * (u - 0.85) : 0.0);
            k.pitch *= (float) std::exp2 (semitones / 12.0);
        }
    }
};

/** A key interpolated at time t; `index` is a hint that only moves forward. */
VoiceKey interpolate (const std::vector<VoiceKey>& keys, size_t& index, double t)
{
    // The loop stops at the last key whose time is not after t, so when a next key exists its time
    // is after t and the division below is by a positive span.
    while (index + 1 < keys.size() && keys[index + 1].time <= t)
        ++index;

    const VoiceKey& a = keys[index];
    // Before the first key or from the last key on, the voice is silent but keeps that key's
    // formants and pitch.
    if (t < a.time || index + 1 >= keys.size())
    {
        VoiceKey silent = a;
        silent.voicing = silent.aspiration = silent.frication = 0.0f;
        return silent;
    }

    const VoiceKey& b = keys[index + 1];
    const float u = (float) ((t - a.time) / (b.time - a.time));
    auto lerp = [u] (float x, float y) { return x + (y - x) * u; };
    VoiceKey k;
    k.time = t;
    k.voicing = lerp (a.voicing, b.voicing);
    k.aspiration = lerp (a.aspiration, b.aspiration);
    k.frication = lerp (a.frication, b.frication);
    k.f1 = lerp (a.f1, b.f1);
    k.f2 = lerp (a.f2, b.f2);
    k.f3 = lerp (a.f3, b.f3);
    k.fricationHz = lerp (a.fricationHz, b.fricationHz);
    k.pitch = lerp (a.pitch, b.pitch);
    return k;
}

/** Two-pole resonator with unity gain at 0 Hz (a cascade formant). */
struct Resonator
{
    float g = 1.0f, c1 = 0.0f, c2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    void set (double hz, double bandwidth, double rate)
    {
        // The pole radius follows from the bandwidth: a narrower band puts the poles nearer the
        // unit circle and rings longer.
        const double r = std::exp (-juce::MathConstants<double>::pi * bandwidth / rate);
        c1 = (float) (2.0 * r * std::cos (juce::MathConstants<double>::twoPi * hz / rate));
        c2 = (float) (-r * r);
        // At 0 Hz the response is g / (1 - c1 - c2), so this g makes it exactly 1 whatever the
        // formant.
        g = 1.0f - c1 - c2;
    }

    float process (float x) noexcept
    {
        const float y = g * x + c1 * y1 + c2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

/** Band-pass with 0 dB at its centre (transposed direct form II). */
struct BandPass
{
    float b0 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, z1 = 0.0f, z2 = 0.0f;

    void set (double hz, double q, double rate)
    {
        const double w = juce::MathConstants<double>::twoPi * hz / rate;
        // Q sets the width: alpha grows as Q falls, and with b0 = alpha/a0 the gain at the centre
        // frequency is 1.
        const double alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = (float) (alpha / a0);
        b2 = -b0;
        a1 = (float) (-2.0 * std::cos (w) / a0);
        a2 = (float) ((1.0 - alpha) / a0);
    }

    float process (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = -a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

/** Uniform noise in -1 .. 1 from a 32-bit xorshift: cheap enough to run every sample. */
struct Noise
{
    // Must not be zero, since the shifts and xors map zero to zero; the renderer seeds it with an
    // odd value.
    uint32_t s;

    float next() noexcept
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // The state read as a signed integer, scaled by 2^-31, gives -1 up to just under 1.
        return (float) (int32_t) s * (1.0f / 2147483648.0f);
    }
};

} // namespace

UtterancePlan planUtterance (double targetSeconds, float syllablesPerSecond, SceneRandom& random)
{
    // The first syllable glides from a random vowel.
    Planner p{random, {}, 0.0, vowels[(size_t) random.integer (0, 9)]};
    // Nominal syllable length: 5 per second gives 0.2 s; rates below 1 are treated as 1.
    const double syllable = 1.0 / std::max (1.0f, syllablesPerSecond);
    int words = 0;

    // At least one word; the loop stops after the word that crosses the target, so the plan
    // overshoots by at most that word.
    while (p.t < targetSeconds || words == 0)
    {
        if (words > 0)
            p.t += random.chance (0.35) ? random.uniform (0.01, 0.03) : random.uniform (0.04, 0.12);

        // One syllable 45 % of the time, two 33 % (0.55 × 0.6), three 22 %.
        const int count = random.chance (0.45) ? 1 : (random.chance (0.6) ? 2 : 3);
        const float amplitude = (float) random.uniform (0.85, 1.0);
        const int stressed = random.integer (0, count - 1);
        for (int s = 0; s < count; ++s)
        {
            const float accent = s == stressed && random.chance (0.5) ? (float) random.uniform (1.05, 1.15) : 1.0f;
            // Unstressed syllables are 80 to 95 % as loud as the stressed one.
            const float a = amplitude * (s == stressed ? 1.0f : (float) random.uniform (0.8, 0.95));
            // The onset is drawn first on every compiler: a call's arguments have no order of their own.
            const Onset onset = p.pickOnset();
            p.syllable (syllable * random.uniform (0.75, 1.3), onset, s == 0, s == count - 1, a, accent);
        }
        ++words;
    }

    p.applyIntonation();
    return {std::move (p.keys), p.t, words};
}

UtterancePlan planShortWord (double seconds, SceneRandom& random)
{
    Planner p{random, {}, 0.0, vowels[(size_t) random.integer (0, 9)]};
    const Onset onset = random.chance (0.5) ? Onset::fricative : Onset::stop;
    p.syllable (seconds, onset, true, true, 1.0f, 1.1f);

    // Stretch or squeeze the keys so the word lasts exactly `seconds`.
    const double scale = seconds / std::max (p.t, 1e-3);
    for (auto& k : p.keys)
        k.time *= scale;
    p.t = seconds;
    // Intonation comes after the stretch so that it spans the final length.
    p.applyIntonation();
    return {std::move (p.keys), seconds, 1};
}

void renderUtterance (const UtterancePlan& plan, const VoiceSpec& voice, double rate, double tempo, uint64_t seed,
                      std::vector<float>& out)
{
    juce::ScopedNoDenormals noDenormals;
    // The floor keeps a zero or negative tempo from dividing by zero below.
    tempo = std::max (tempo, 0.05);
    // Length is the plan's duration at this tempo plus 60 ms of tail: a 2 s plan at tempo 1 and 48
    // kHz gives 96000 + 2880 samples.
    const auto length = (size_t) std::ceil (plan.seconds / tempo * rate) + (size_t) std::lround (0.06 * rate);
    out.assign (length, 0.0f);
    if (plan.keys.empty())
        return;

    SceneRandom random (seed);
    // The low bit is forced on so the noise state is never zero.
    Noise noise{(uint32_t) (random.next() | 1u)};
    Resonator r1, r2, r3, r4;
    BandPass hiss;
    float glottal = 0.0f, radiated = 0.0f;
    // The first period uses the mean pitch; each later one is drawn from the block's f0.
    double sinceTick = 0.0, period = rate / voice.pitchHz;
    float pulse = 1.0f;

    const double maxHz = 0.45 * rate;
    const float scale = voice.formantScale;
    constexpr int block = 32;
    size_t hintA = 0, hintB = 0;

    for (size_t start = 0; start < length; start += block)
    {
        const int n = (int) std::min<size_t> (block, length - start);
        // Block edges are mapped to plan time by multiplying by tempo; hintA only ever sees
        // increasing times.
        const VoiceKey a = interpolate (plan.keys, hintA, (double) start / rate * tempo);
        // The end hint starts no earlier than the start hint, so both only move forward.
        hintB = std::max (hintB, hintA);
        const VoiceKey b = interpolate (plan.keys, hintB, (double) (start + (size_t) n) / rate * tempo);

        // Formants are capped at 45 % of the rate to stay below Nyquist at low rates or with a
        // high formant scale.
        r1.set (std::min (maxHz, (double) (a.f1 * scale)), 70.0, rate);
        r2.set (std::min (maxHz, (double) (a.f2 * scale)), 100.0, rate);
        r3.set (std::min (maxHz, (double) (a.f3 * scale)), 150.0, rate);
        r4.set (std::min (maxHz, 3400.0 * scale), 250.0, rate); // fixed: carries the 3 to 5 kHz bands
        hiss.set (std::min (maxHz, (double) (a.fricationHz * std::sqrt (scale))), 1.6, rate);
        // The block's fundamental is the mean of the pitch factors at its two edges.
        const double f0 = voice.pitchHz * 0.5 * (a.pitch + b.pitch);

        // A tract with a low first formant passes far less of the pulse train; level the vowels to
        // within a few dB of each other, open vowels loudest, as in speech.
        const float openness = std::pow (500.0f / std::max (a.f1, 150.0f), 1.2f);
        // Levels ramp linearly across the block, so keys change them without clicks even though
        // the filters change only per block.
        const float dv = (b.voicing - a.voicing) / (float) n;
        const float da = (b.aspiration - a.aspiration) / (float) n;
        const float df = (b.frication - a.frication) / (float) n;
        float v = a.voicing, asp = a.aspiration, fric = a.frication;
        const float breath = voice.breathiness;

        for (int i = 0; i < n; ++i)
        {
            float excitation = 0.0f;
            sinceTick += 1.0;
            // A pulse fires when the count passes the period; the remainder is kept, so pulses
            // land at the right average rate.
            if (sinceTick >= period)
            {
                sinceTick -= period;
                period = rate / f0 * (1.0 + voice.jitter * random.normal());
                // Shimmer scales each pulse but never makes it negative.
                pulse = std::max (0.0f, 1.0f + voice.shimmer * (float) random.normal());
                excitation = pulse;
            }

            // A leaky integrator turns single-sample pulses into decaying ones, tilting the
            // spectrum down.
            glottal = excitation + 0.97f * glottal; // glottal pulse shape: -6 dB per octave
            const float x = noise.next();
            const float source = v * openness * 0.25f * glottal + (asp + breath * v) * 0.35f * x;
            const float tract = r4.process (r3.process (r2.process (r1.process (source))));
            // A first difference of the tract output, which also removes the DC the unity-gain
            // resonators let through.
            const float lips = tract - 0.9f * radiated; // radiation at the lips: +6 dB per octave
            radiated = tract;
            // The frication noise skips the formant filters and is mixed in after the radiation.
            out[start + (size_t) i] = lips + fric * 0.06f * hiss.process (noise.next()); // s about 12 dB under a vowel

            v += dv;
            asp += da;
            fric += df;
        }
    }
}

} // namespace vl::test

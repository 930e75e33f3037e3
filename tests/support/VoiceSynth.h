#pragma once

#include "SceneRandom.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vl::test
{

/** How one speaker sounds. */
struct VoiceSpec
{
    float pitchHz = 120.0f;    // mean fundamental, Hz
    float formantScale = 1.0f; // multiplies every formant: 1 for a low adult voice, about 1.17 for a high one
    float levelDb = -20.0f;    // RMS of each line in its own microphone, dBFS, +-1.5 dB per line; peaks under -3
    float jitter = 0.012f;     // standard deviation of each glottal period, relative
    float shimmer = 0.08f;     // standard deviation of each glottal pulse's amplitude, relative
    float breathiness = 0.04f; // aspiration noise that goes with the voicing, relative
    float syllablesPerSecond = 5.0f;

    // Real speech (SceneSpec::spokenVoices): the espeak-ng voice, words per minute and pitch (0..99).
    juce::String espeakVoice = "en+m3";
    int espeakWordsPerMinute = 165;
    int espeakPitch = 40;
};

/** The vocal tract at one moment of an utterance; the renderer interpolates linearly between keys.
    Amplitudes are relative (1 is a stressed vowel); formants are those of a scale-1 voice. */
struct VoiceKey
{
    double time = 0.0;                             // seconds from the utterance's start, at tempo 1
    float voicing = 0.0f;                          // glottal pulse train
    float aspiration = 0.0f;                       // noise through the formants (h, the release of a stop)
    float frication = 0.0f;                        // noise through the fricative band-pass (s, sh, f, bursts)
    float f1 = 500.0f, f2 = 1500.0f, f3 = 2500.0f; // Hz
    float fricationHz = 5000.0f;                   // centre of the fricative band-pass
    float pitch = 1.0f;                            // multiplies the speaker's fundamental
};

/** What one utterance says: keys at ascending times, silent before the first and after the last. */
struct UtterancePlan
{
    std::vector<VoiceKey> keys;
    double seconds = 0.0; // time of the last key, at tempo 1
    int words = 0;
};

/** Words of one to three syllables with short gaps, about targetSeconds long (never shorter, at most
    one word longer): onsets of fricatives, stops, nasals and h, gliding vowels, pitch accents and a
    falling intonation. Silences inside it (word gaps, stop closures) stay under 250 ms, so a line
    detector that joins bursts less than 350 ms apart keeps it whole. */
UtterancePlan planUtterance (double targetSeconds, float syllablesPerSecond, SceneRandom& random);

/** One short stressed word of exactly `seconds` (a count-in word: "three", "two", "one"). */
UtterancePlan planShortWord (double seconds, SceneRandom& random);

/** Renders a plan at `rate` into `out` (resized; the last 60 ms hold the resonators' ring-out).
    tempo > 1 speaks faster: key times are divided by it. The jitter, shimmer and noise come from
    `seed`, so two renders of one plan with different seeds are two takes of the same words. The level
    is left raw (peaks near -20 dBFS); the scene sets it. Blocks of 32 samples share one set of
    filter coefficients; nothing is allocated per sample. */
void renderUtterance (const UtterancePlan& plan, const VoiceSpec& voice, double rate, double tempo, uint64_t seed,
                      std::vector<float>& out);

} // namespace vl::test

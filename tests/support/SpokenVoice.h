#pragma once

#include "SceneRandom.h"
#include "VoiceSynth.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vl::test
{

/** The espeak-ng program on PATH, or a nonexistent file. */
juce::File findEspeak();

/** True when espeak-ng can be run; tests of real speech skip otherwise. */
inline bool espeakAvailable()
{
    return findEspeak().existsAsFile();
}

/** A sentence of common words, no punctuation (so espeak-ng makes no long pauses), about `seconds`
    long at `wordsPerMinute`. */
juce::String randomSentence (double seconds, int wordsPerMinute, SceneRandom& random);

/** Speaks `text` with espeak-ng in the voice's espeak settings at tempo x its words per minute, and
    resamples it to `rate` into `out` (unscaled). Returns an error text, empty on success. The same
    text in the same voice is spoken once per program and kept. */
juce::String speakText (const juce::String& text, const VoiceSpec& voice, double tempo, double rate,
                        std::vector<float>& out);

/** speakText without keeping anything. */
juce::String speakTextOnce (const juce::String& text, const VoiceSpec& voice, double tempo, double rate,
                            std::vector<float>& out);

/** Windowed-sinc resampling of a whole buffer (32 taps at the lower of the two rates). */
std::vector<float> resample (const std::vector<float>& in, double fromRate, double toRate);

} // namespace vl::test

/*
 * Produces spoken test audio through the espeak-ng command-line program. randomSentence picks the
 * words, and speakText renders them through speakTextOnce, which writes a temporary WAV, reads it
 * back and resamples it with a windowed-sinc filter to the requested rate. speakText keeps each
 * successful result in a process-wide map guarded by a mutex, keyed on text, voice settings, tempo
 * and rate, so a repeated request copies the stored samples. Failures come back as error text and
 * are not stored, so a later call tries again.
 */
#include "SpokenVoice.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <numeric>

namespace vl::test
{
namespace
{

// randomSentence picks from this list uniformly by index, using words.size() for the upper bound.
constexpr std::array<const char*, 64> words{
    "the",      "we",       "really",   "think",    "about",   "people",   "time",    "good",    "never",   "because",
    "little",   "before",   "always",   "story",    "music",   "water",    "morning", "simple",  "moment",  "listen",
    "change",   "better",   "reason",   "every",    "family",  "friend",   "travel",  "garden",  "market",  "window",
    "city",     "summer",   "winter",   "paper",    "number",  "money",    "letter",  "minute",  "doctor",  "river",
    "open",     "maybe",    "answer",   "today",    "nothing", "often",    "second",  "street",  "picture", "question",
    "coffee",   "kitchen",  "orange",   "yellow",   "silver",  "language", "problem", "evening", "machine", "country",
    "together", "probably", "remember", "somewhere"
};

} // namespace

// Searches PATH's colon-separated folders in order and returns the first espeak-ng file found;
// with PATH unset only /usr/bin is tried, and empty entries are skipped.
juce::File findEspeak()
{
    const char* path = std::getenv ("PATH");
    const auto folders = juce::StringArray::fromTokens (path != nullptr ? juce::String (path) : "/usr/bin", ":", "");
    for (const auto& folder : folders)
    {
        if (folder.isEmpty())
            continue;
        const auto candidate = juce::File (folder).getChildFile ("espeak-ng");
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

// The word count is seconds × words per minute / 60, scaled by 0.85 and never below two. For 4 s
// at 150 wpm this gives 10 × 0.85 = 8.5, rounded to 9 words. Words are drawn independently, so
// they may repeat.
juce::String randomSentence (double seconds, int wordsPerMinute, SceneRandom& random)
{
    // A little under the nominal rate: espeak-ng adds silence at both ends and longer words run slower.
    const int count = std::max (2, (int) std::lround (seconds * wordsPerMinute / 60.0 * 0.85));
    juce::StringArray chosen;
    for (int i = 0; i < count; ++i)
        chosen.add (words[(size_t) random.integer (0, (int) words.size() - 1)]);
    return chosen.joinIntoString (" ");
}

// The output length is the input length times toRate / fromRate, rounded up. The cutoff is the
// lower of the two Nyquist frequencies, so downsampling filters before it decimates. half, the
// number of taps on each side, is 16 when upsampling and 32 when halving the rate.
std::vector<float> resample (const std::vector<float>& in, double fromRate, double toRate)
{
    const double ratio = toRate / fromRate;
    const auto length = (size_t) std::ceil ((double) in.size() * ratio);
    std::vector<float> out (length, 0.0f);
    const double cutoff = std::min (1.0, ratio); // of the input's Nyquist frequency
    const int half = (int) std::ceil (16.0 / cutoff);
    const double pi = juce::MathConstants<double>::pi;

    // A Hann-windowed sinc scaled by cutoff, so its taps sum to about one at any cutoff. x is the
    // distance in input samples, and the window falls to zero at ±half.
    const auto tap = [&] (double x)
    {
        const double sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (pi * x * cutoff) / (pi * x * cutoff);
        const double window = 0.5 + 0.5 * std::cos (pi * x / half);
        return sinc * window * cutoff;
    };

    // Whole rates in a small ratio (22050 to 48000 is 147 to 320) repeat the same fractional
    // positions: their taps are computed once per position instead of once per sample.
    const auto from = (int64_t) std::llround (fromRate), to = (int64_t) std::llround (toRate);
    // The phase table is used only when both rates are whole numbers; otherwise divisor 0 forces
    // the direct path.
    const int64_t divisor =
        (double) from == fromRate && (double) to == toRate && from > 0 && to > 0 ? std::gcd (from, to) : 0;
    // phases = to / gcd and step = from / gcd. For example, 22050 to 48000 has gcd 150, which
    // gives 320 phases and a step of 147.
    const int64_t phases = divisor > 0 ? to / divisor : 0;
    const int64_t step = divisor > 0 ? from / divisor : 0;
    std::vector<double> table;
    // Above 4096 phases the table (phases × 2 × half doubles) is not built, and each tap is
    // computed per sample instead.
    if (phases > 0 && phases <= 4096)
    {
        table.resize ((size_t) (phases * 2 * half));
        for (int64_t p = 0; p < phases; ++p)
            for (int k = 0; k < 2 * half; ++k)
                table[(size_t) (p * 2 * half + k)] = tap ((double) p / (double) phases + (double) (half - 1 - k));
    }

    for (size_t j = 0; j < length; ++j)
    {
        double acc = 0.0;
        if (! table.empty())
        {
            // Output j lies at input (j step) / phases: whole part centre, fraction phase / phases.
            const auto position = (int64_t) j * step;
            // Integer division splits j × step exactly, avoiding the rounding that builds up in j
            // / ratio over long buffers. For example, j = 1 with step 147 and 320 phases gives
            // centre 0 and phase 147.
            const int64_t centre = position / phases, phase = position % phases;
            const double* taps = table.data() + phase * 2 * half;
            for (int k = 0; k < 2 * half; ++k)
            {
                const int64_t i = centre - half + 1 + k;
                // Input beyond either end counts as zero, so the edges taper rather than wrap.
                if (i >= 0 && i < (int64_t) in.size())
                    acc += in[(size_t) i] * taps[k];
            }
        }
        else
        {
            // Direct path: uses the exact input position t and computes a fresh tap for each of
            // the 2 × half neighbours.
            const double t = (double) j / ratio;
            const auto centre = (int64_t) std::floor (t);
            for (int64_t k = centre - half + 1; k <= centre + half; ++k)
                if (k >= 0 && k < (int64_t) in.size())
                    acc += in[(size_t) k] * tap (t - (double) k);
        }
        out[j] = (float) acc;
    }
    return out;
}

// The key holds tempo to six decimals and rate to three, so tempos that differ by less than that
// share an entry.
juce::String speakText (const juce::String& text, const VoiceSpec& voice, double tempo, double rate,
                        std::vector<float>& out)
{
    // Scenes that differ only in their microphones (leak, noise, recorders) say the same lines: each
    // is spoken once per test program.
    static std::mutex mutex;
    static std::map<juce::String, std::vector<float>> spoken;
    const auto key = text + "|" + voice.espeakVoice + "|" + juce::String (voice.espeakWordsPerMinute) + "|"
                     + juce::String (voice.espeakPitch) + "|" + juce::String (tempo, 6) + "|" + juce::String (rate, 3);
    {
        // The lock covers only the lookup and the insert, and espeak-ng runs unlocked. Two threads
        // asking for the same new key may therefore both render it; emplace then keeps the first
        // result.
        const std::scoped_lock lock (mutex);
        const auto found = spoken.find (key);
        if (found != spoken.end())
        {
            // A hit copies the stored samples into out and reports no error.
            out = found->second;
            return {};
        }
    }

    const auto error = speakTextOnce (text, voice, tempo, rate, out);
    if (error.isEmpty())
    {
        const std::scoped_lock lock (mutex);
        spoken.emplace (key, out);
    }
    return error;
}

juce::String speakTextOnce (const juce::String& text, const VoiceSpec& voice, double tempo, double rate,
                            std::vector<float>& out)
{
    // out is cleared first, so every early error return leaves it empty.
    out.clear();
    const auto espeak = findEspeak();
    if (! espeak.existsAsFile())
        return "espeak-ng is not installed";

    // The temporary WAV is deleted when wav goes out of scope, after it has been read below.
    juce::TemporaryFile wav (".wav");
    // The speed is the voice's words per minute times tempo, rounded. The text is passed as a
    // single argument, with no shell in between.
    juce::StringArray args{ espeak.getFullPathName(),
                            "-v",
                            voice.espeakVoice,
                            "-s",
                            juce::String ((int) std::lround (voice.espeakWordsPerMinute * tempo)),
                            "-p",
                            juce::String (voice.espeakPitch),
                            "-w",
                            wav.getFile().getFullPathName(),
                            text };
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdErr))
        return "couldn't start espeak-ng";
    // Reads output until the process ends, so the exit code checked below is final; the captured
    // stderr goes into the error text.
    const auto messages = process.readAllProcessOutput();
    if (process.getExitCode() != 0)
        return "espeak-ng failed: " + messages;

    auto stream = wav.getFile().createInputStream();
    if (stream == nullptr)
        return "espeak-ng wrote no file";
    juce::WavAudioFormat format;
    // The true argument gives the reader ownership of the released stream.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return "espeak-ng wrote no audio";

    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    // The one-channel buffer keeps only the file's first channel.
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, false);
    std::vector<float> samples (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    // Converts from whatever rate espeak-ng wrote to the requested rate.
    out = resample (samples, reader->sampleRate, rate);
    return {};
}

} // namespace vl::test

#include "BounceConversion.h"

#include "ExportFiles.h"
#include "analysis/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vl
{

namespace
{
constexpr int blockSize = 32768;        // frames per read and per write
constexpr int maxChannels = 64;         // more in a header is damage, not a bounce
constexpr uint64_t ditherSeed = 31260;  // the same input always gives the same file

/** The 48-bit linear congruential generator of POSIX drand48; each draw is in [0, 1). */
struct DitherGenerator
{
    uint64_t state = ditherSeed;

    double next() noexcept
    {
        state = (state * 25214903917ull + 11ull) & ((uint64_t (1) << 48) - 1);
        return (double) (state >> 16) * (1.0 / 4294967296.0);
    }
};

/** Rounds to the nearest integer, ties to even, for |x| < 2^51: adding and taking away 1.5 x 2^52
    leaves the rounding to the floating-point unit's own mode, which is to nearest-even. */
inline double roundHalfEven (double x) noexcept
{
    constexpr double magic = 6755399441055744.0;
    return (x + magic) - magic;
}

/** round (a x b / c), ties to even, without overflow. */
int64_t scaledLength (int64_t a, int64_t b, int64_t c) noexcept
{
    const auto product = (unsigned __int128) a * (unsigned __int128) b;
    auto quotient = (int64_t) (product / (unsigned __int128) c);
    const auto twiceRemainder = 2 * (product % (unsigned __int128) c);

    if (twiceRemainder > (unsigned __int128) c || (twiceRemainder == (unsigned __int128) c && (quotient & 1) != 0))
        ++quotient;

    return quotient;
}

/** Float samples to left-justified 32-bit integers of `bits` bits: scaled, optionally dithered with a
    triangular value of -1..+1 step, rounded to even, clamped. Channel after channel, so the dither
    sequence is fixed by the block layout alone. */
void quantise (const float* in, int* out, int n, int bits, DitherGenerator* dither) noexcept
{
    const double scale = std::ldexp (1.0, bits - 1);
    const double lowest = -scale, highest = scale - 1.0;
    const int shift = 32 - bits;

    for (int i = 0; i < n; ++i)
    {
        double v = (double) in[i] * scale;

        if (dither != nullptr)
        {
            const double u1 = dither->next();
            const double u2 = dither->next();
            v += u2 - u1;
        }

        // Clamping first keeps the rounding trick in range; integer bounds make it the same as after.
        v = v >= lowest ? (v <= highest ? v : highest) : (v < lowest ? lowest : 0.0);  // NaN reads as 0
        const auto q = (int32_t) (int64_t) roundHalfEven (v);
        out[i] = (int) (int32_t) ((uint32_t) q << shift);
    }
}

/** Integers as the readers give them (left-justified) or float bit patterns, to floats. */
void toFloat (const int* in, float* out, int n, bool inputIsFloat) noexcept
{
    if (inputIsFloat)
    {
        std::memcpy (out, in, (size_t) n * sizeof (float));
        return;
    }

    constexpr float scale = 1.0f / 2147483648.0f;

    for (int i = 0; i < n; ++i)
        out[i] = (float) in[i] * scale;
}

juce::String kiloHertz (double rate)
{
    return juce::String (rate / 1000.0, 1);
}
} // namespace

ExportFileResult convertBounceFile (juce::AudioFormatManager& formats, const juce::File& in, const juce::File& out,
                                    const ExportFormat& format, int defaultBits,
                                    const std::function<void (float)>& progress,
                                    const std::vector<juce::File>& recordings)
{
    juce::ScopedNoDenormals noDenormals;
    ExportFileResult result;
    const auto name = out.getFileName();

    const auto reader = openAudioFile (formats, in);

    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels > (unsigned int) maxChannels
        || reader->lengthInSamples < 0 || reader->bitsPerSample > 32)
    {
        result.error = "couldn't read the bounce of " + name;
        return result;
    }

    // What to write.
    const double inputRate = reader->sampleRate;
    const int channels = std::max (1, (int) reader->numChannels);
    const bool inputIsFloat = reader->usesFloatingPointData;
    const int inputBits = inputIsFloat ? 32 : (reader->bitsPerSample > 0 ? (int) reader->bitsPerSample : 24);
    const int64_t inputLength = reader->lengthInSamples;

    const double outputRate = format.sampleRate > 0 ? (double) format.sampleRate : inputRate;
    int bits = format.bitDepth > 0 ? format.bitDepth : (defaultBits > 0 ? defaultBits : inputBits);
    bool floatOutput = format.bitDepth == 32 || (format.bitDepth <= 0 && defaultBits <= 0 && inputIsFloat);

    std::unique_ptr<juce::AudioFormat> writerFormat;

    if (format.format == 1)
    {
        writerFormat = std::make_unique<juce::AiffAudioFormat>();
        floatOutput = false;
        bits = (bits == 8 || bits == 16) ? bits : 24;
    }
    else if (format.format == 2)
    {
        writerFormat = std::make_unique<juce::FlacAudioFormat>();
        floatOutput = false;
        bits = bits <= 16 ? 16 : 24;
    }
    else
    {
        writerFormat = std::make_unique<juce::WavAudioFormat>();
        // The framework writes 32-bit WAV only as float: a 32-bit integer request is written as float.
        floatOutput = floatOutput || bits == 32;
        bits = floatOutput ? 32 : ((bits == 8 || bits == 16 || bits == 24) ? bits : 24);
    }

    result.sampleRate = outputRate;
    result.channels = channels;
    result.bitsPerSample = bits;
    result.floatingPoint = floatOutput;

    if (isSameFile (out, in))
    {
        result.error = "won't write over " + name;
        return result;
    }

    for (const auto& recording : recordings)
    {
        if (isSameFile (out, recording))
        {
            result.error = "won't write over the original " + name;
            return result;
        }
    }

    const auto formatText = " as " + format.name() + " (" + kiloHertz (outputRate) + " kHz, " + juce::String (bits)
                          + "-bit)";

    if (format.sampleRate != 0
        && (format.sampleRate < minExportSampleRate || format.sampleRate > maxExportSampleRate))
    {
        result.error = "couldn't write " + name + " at " + juce::String (format.sampleRate) + " Hz (rates from "
                     + juce::String (minExportSampleRate) + " to " + juce::String (maxExportSampleRate)
                     + " Hz only)";
        return result;
    }

    bool resampling = std::abs (outputRate - inputRate) > 0.5;
    std::unique_ptr<Resampler> resampler;

    if (resampling)
    {
        resampler = std::make_unique<Resampler> (inputRate, outputRate);
        resampling = resampler->active;

        // Only rates that round to the same whole hertz need no converter; for a rate too far from
        // the output's there is none, and the samples must not go out under the wrong rate.
        if (! resampling && std::nearbyint (inputRate) != std::nearbyint (outputRate))
        {
            result.error = "couldn't write " + name + " at " + juce::String ((juce::int64) std::llround (outputRate))
                         + " Hz from " + juce::String ((juce::int64) std::llround (inputRate)) + " Hz";
            return result;
        }

        if (resampling)
        {
            resampler->channels = channels;
            resampler->inputs.assign ((size_t) channels, resampler->inputs.front());
            resampler->outputs.assign ((size_t) channels, {});
        }
    }

    const bool exactCopy = ! resampling && ! inputIsFloat && ! floatOutput && bits >= inputBits;
    const int64_t outputLength =
        resampling ? scaledLength (inputLength, resampler->up, resampler->down) : inputLength;

    // Per channel: integers read, integers to write, floats between; one pointer list each, null-ended.
    juce::HeapBlock<int> readBlock ((size_t) channels * blockSize, true);
    juce::HeapBlock<int> writeBlock ((size_t) channels * blockSize, true);
    juce::HeapBlock<float> floatBlock ((size_t) channels * blockSize, true);
    std::vector<int*> readChannels ((size_t) channels + 1, nullptr), writeChannels ((size_t) channels + 1, nullptr);
    std::vector<float*> floatChannels ((size_t) channels, nullptr);

    for (int c = 0; c < channels; ++c)
    {
        readChannels[(size_t) c] = readBlock + (size_t) c * blockSize;
        writeChannels[(size_t) c] = writeBlock + (size_t) c * blockSize;
        floatChannels[(size_t) c] = floatBlock + (size_t) c * blockSize;
    }

    DitherGenerator dither;
    bool readFailed = false;

    // Resampling state: how far the bounce has been read, and the produced samples not yet taken.
    int64_t readPosition = 0;
    bool flushed = false;
    size_t pendingOffset = 0;

    /** Reads n frames of the bounce at `from` into readBlock. */
    const auto readFrames = [&] (int64_t from, int n)
    {
        if (! reader->read (readChannels.data(), channels, from, n, false))
            readFailed = true;

        return ! readFailed;
    };

    /** Fills floatBlock with the next n resampled frames; false when the input gave out. */
    const auto resampleInto = [&] (int n)
    {
        int filled = 0;

        while (filled < n)
        {
            const size_t pending = resampler->outputs.front().size() - pendingOffset;

            if (pending > 0)
            {
                const auto take = (int) std::min<size_t> (pending, (size_t) (n - filled));

                for (int c = 0; c < channels; ++c)
                    std::memcpy (floatChannels[(size_t) c] + filled,
                                 resampler->outputs[(size_t) c].data() + pendingOffset, (size_t) take * sizeof (float));

                filled += take;
                pendingOffset += (size_t) take;
                continue;
            }

            // A full call may have more to give from the input already queued.
            if (resampler->outputs.front().size() == (size_t) Resampler::maxOutputPerCall)
            {
                resampler->process (outputLength);
                pendingOffset = 0;
                continue;
            }

            if (readPosition < inputLength)
            {
                const auto count = (int) std::min<int64_t> (blockSize, inputLength - readPosition);

                if (! readFrames (readPosition, count))
                    return false;

                for (int c = 0; c < channels; ++c)
                {
                    auto& queue = resampler->inputs[(size_t) c];
                    const auto start = queue.size();
                    queue.resize (start + (size_t) count);
                    toFloat (readChannels[(size_t) c], queue.data() + start, count, inputIsFloat);
                }

                resampler->inputCount += count;
                readPosition += count;
            }
            else if (! flushed)
            {
                // Past the bounce's end the filter reads zeros.
                for (auto& queue : resampler->inputs)
                    queue.resize (queue.size() + (size_t) resampler->halfLength + 1, 0.0f);

                flushed = true;
            }
            else
            {
                return false;
            }

            resampler->process (outputLength);
            pendingOffset = 0;
        }

        return true;
    };

    const auto writeAll = [&] (juce::AudioFormatWriter& writer)
    {
        for (int64_t q = 0; q < outputLength;)
        {
            const auto n = (int) std::min<int64_t> (blockSize, outputLength - q);

            if (resampling)
            {
                if (! resampleInto (n))
                    return false;
            }
            else
            {
                if (! readFrames (q, n))
                    return false;

                if (exactCopy)
                {
                    if (! writer.write (const_cast<const int**> (readChannels.data()), n))
                        return false;

                    q += n;

                    if (progress != nullptr)
                        progress ((float) ((double) q / (double) outputLength));

                    continue;
                }

                for (int c = 0; c < channels; ++c)
                    toFloat (readChannels[(size_t) c], floatChannels[(size_t) c], n, inputIsFloat);
            }

            if (floatOutput)
            {
                for (int c = 0; c < channels; ++c)
                    writeChannels[(size_t) c] = reinterpret_cast<int*> (floatChannels[(size_t) c]);
            }
            else
            {
                for (int c = 0; c < channels; ++c)
                {
                    writeChannels[(size_t) c] = writeBlock + (size_t) c * blockSize;
                    quantise (floatChannels[(size_t) c], writeChannels[(size_t) c], n, bits,
                              format.dither ? &dither : nullptr);
                }
            }

            if (! writer.write (const_cast<const int**> (writeChannels.data()), n))
                return false;

            q += n;

            if (progress != nullptr)
                progress ((float) ((double) q / (double) outputLength));
        }

        return true;
    };

    // A length the disk can't hold is refused before anything is written. FLAC counts half its PCM
    // size, about what speech takes; a FLAC that needs more fails at the write and leaves nothing.
    if (! hasRoomFor (out, outputLength * channels * (bits / 8) / (format.format == 2 ? 2 : 1)))
    {
        result.error = "couldn't write " + name + " (disk full?)";
        return result;
    }

    const auto outcome = writeAudioFileSafely (out, *writerFormat, outputRate, channels, bits, writeAll);

    if (outcome.ok())
    {
        result.ok = true;
        result.length = outputLength;
        return result;
    }

    using Failure = AudioWriteOutcome::Failure;

    if (readFailed)
        result.error = "couldn't read the bounce of " + name;
    else if (outcome.failure == Failure::writer)
        result.error = "couldn't write " + name + formatText;
    else if (outcome.failure == Failure::block || outcome.diskFull)
        result.error = "couldn't write " + name + " (disk full?)";
    else
        result.error = "c" + outcome.message.substring (1);  // the full path and the system's reason

    if (outcome.failure == Failure::block)
        result.length = outputLength;

    return result;
}

} // namespace vl

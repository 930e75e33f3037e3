#include "BounceConversion.h"

#include "ExportFiles.h"
#include "SincTable.h"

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
constexpr double maxRatio = 128.0;      // rates further apart than this either way are refused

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

/** Integers as the readers give them (left-justified) or float bit patterns, to floats. Float
    samples that are not a number, infinite or beyond 1e30 become silence; returns how many. */
int64_t toFloat (const int* in, float* out, int n, bool inputIsFloat) noexcept
{
    if (inputIsFloat)
    {
        std::memcpy (out, in, (size_t) n * sizeof (float));
        return silenceInvalidSamples (out, n);
    }

    constexpr float scale = 1.0f / 2147483648.0f;

    for (int i = 0; i < n; ++i)
        out[i] = (float) in[i] * scale;

    return 0;
}

juce::String kiloHertz (double rate)
{
    return juce::String (rate / 1000.0, 1);
}

//==============================================================================
// The row for an output's phase, blended from the two rows on either side of it (shared by all
// channels), and its inner product with the input around the output, in sixteen lanes of doubles:
// vectors of four, AVX where the processor has it, else pairs of SSE2 registers. Both paths do the
// same operations in the same order, no fused multiply-adds, so they give the same bits.
typedef double V4 __attribute__ ((vector_size (32)));
typedef float F4 __attribute__ ((vector_size (16)));

#define VL_BLEND                                                            \
    int j = 0;                                                              \
    for (; j + 4 <= width; j += 4)                                          \
    {                                                                       \
        V4 lo, hi;                                                          \
        std::memcpy (&lo, lower + j, sizeof (lo));                          \
        std::memcpy (&hi, upper + j, sizeof (hi));                          \
        const V4 v = lo + (hi - lo) * blend;                                \
        std::memcpy (out + j, &v, sizeof (v));                              \
    }                                                                       \
    for (; j < width; ++j)                                                  \
        out[j] = lower[j] + (upper[j] - lower[j]) * blend;

#define VL_ACCUMULATE(sum, offset)                                           \
    {                                                                       \
        F4 f;                                                               \
        V4 t;                                                               \
        std::memcpy (&f, x + j + (offset), sizeof (f));                     \
        std::memcpy (&t, taps + j + (offset), sizeof (t));                  \
        sum += __builtin_convertvector (f, V4) * t;                         \
    }

#define VL_INNER_PRODUCT                                                    \
    V4 s0 {}, s1 {}, s2 {}, s3 {};                                          \
    int j = 0;                                                              \
    for (; j + 16 <= width; j += 16)                                        \
    {                                                                       \
        VL_ACCUMULATE (s0, 0)                                               \
        VL_ACCUMULATE (s1, 4)                                               \
        VL_ACCUMULATE (s2, 8)                                               \
        VL_ACCUMULATE (s3, 12)                                              \
    }                                                                       \
    for (; j + 4 <= width; j += 4)                                          \
        VL_ACCUMULATE (s0, 0)                                               \
    const V4 sum = (s0 + s2) + (s1 + s3);                                   \
    double total = (sum[0] + sum[2]) + (sum[1] + sum[3]);                   \
    for (; j < width; ++j)                                                  \
        total += (double) x[j] * taps[j];                                   \
    return total;

void blendRows (const double* lower, const double* upper, double blend, int width, double* out) noexcept
{
    VL_BLEND
}

double innerProduct (const float* x, const double* taps, int width) noexcept
{
    VL_INNER_PRODUCT
}

__attribute__ ((target ("avx"))) void blendRowsAvx (const double* lower, const double* upper, double blend, int width,
                                                    double* out) noexcept
{
    VL_BLEND
}

__attribute__ ((target ("avx"))) double innerProductAvx (const float* x, const double* taps, int width) noexcept
{
    VL_INNER_PRODUCT
}

#undef VL_BLEND
#undef VL_INNER_PRODUCT
#undef VL_ACCUMULATE

struct Kernels
{
    void (*blend) (const double*, const double*, double, int, double*) noexcept;
    double (*product) (const float*, const double*, int) noexcept;
};

Kernels kernelsForThisProcessor()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") ? Kernels { blendRowsAvx, innerProductAvx } : Kernels { blendRows, innerProduct };
}

/** The resampling side of a conversion: the table, and per channel the input history from
    histStart on, read from the bounce just ahead of the output and trimmed behind it. */
class SincConverter
{
public:
    SincConverter (juce::AudioFormatReader& readerToUse, int channelCount, bool isFloat, double ratioToUse)
        : reader (readerToUse), channels (channelCount), inputIsFloat (isFloat), ratio (ratioToUse), table (ratio),
          history ((size_t) channelCount), readChannels ((size_t) channelCount + 1, nullptr),
          blended ((size_t) (2 * table.halfWidth))
    {
        readBlock.allocate ((size_t) channels * blockSize, true);

        for (int c = 0; c < channels; ++c)
            readChannels[(size_t) c] = readBlock + (size_t) c * blockSize;
    }

    /** Output frames q .. q + n - 1 into out[c]; false when the bounce couldn't be read. */
    bool produce (int64_t q, int n, float* const* out)
    {
        const int k = table.halfWidth;
        const int64_t first = (int64_t) std::floor ((double) q * ratio) - k + 1;
        const int64_t last = (int64_t) std::floor ((double) (q + n - 1) * ratio) + k;

        if (history[0].empty())
        {
            histStart = first;
        }
        else if (histStart < first)
        {
            const auto drop = std::min<int64_t> ((int64_t) history[0].size(), first - histStart);

            for (auto& h : history)
                h.erase (h.begin(), h.begin() + (std::ptrdiff_t) drop);

            histStart = history[0].empty() ? first : histStart + drop;
        }

        if (! extendTo (last))
            return false;

        const int width = 2 * k;

        for (int j = 0; j < n; ++j)
        {
            const double pos = (double) (q + j) * ratio;
            const double whole = std::floor (pos);
            const double p = (double) table.steps * (pos - whole);
            const int r = std::min ((int) p, table.steps - 1);
            const double blend = p - (double) r;
            const auto offset = (size_t) ((int64_t) whole - k + 1 - histStart);

            // A + (B - A) a over both rows is the inner product with the blended row.
            kernels.blend (table.row (r), table.row (r + 1), blend, width, blended.data());

            for (int c = 0; c < channels; ++c)
                out[c][j] = (float) kernels.product (history[(size_t) c].data() + offset, blended.data(), width);
        }

        return true;
    }

    int64_t invalid = 0;  // channel samples of the bounce read as silence

private:
    /** Reads the bounce on to input position last (inclusive); silence before 0 and after its end. */
    bool extendTo (int64_t last)
    {
        const int64_t length = reader.lengthInSamples;

        while (histStart + (int64_t) history[0].size() <= last)
        {
            const int64_t from = histStart + (int64_t) history[0].size();
            const auto n = (int) std::min<int64_t> (blockSize, last + 1 - from);
            const int64_t readFrom = std::clamp<int64_t> (from, 0, length);
            const int64_t readTo = std::clamp<int64_t> (from + n, 0, length);

            if (readTo > readFrom && ! reader.read (readChannels.data(), channels, readFrom, (int) (readTo - readFrom), false))
                return false;

            for (int c = 0; c < channels; ++c)
            {
                auto& h = history[(size_t) c];
                const auto start = h.size();
                h.resize (start + (size_t) n, 0.0f);

                if (readTo > readFrom)
                    invalid += toFloat (readChannels[(size_t) c], h.data() + start + (size_t) (readFrom - from),
                                        (int) (readTo - readFrom), inputIsFloat);
            }
        }

        return true;
    }

    juce::AudioFormatReader& reader;
    const int channels;
    const bool inputIsFloat;
    const double ratio;
    const SincTable table;
    const Kernels kernels = kernelsForThisProcessor();
    std::vector<std::vector<float>> history;
    int64_t histStart = 0;
    juce::HeapBlock<int> readBlock;
    std::vector<int*> readChannels;
    std::vector<double> blended;
};
} // namespace

ExportFileResult convertBounceFile (juce::AudioFormatManager& formats, const juce::File& in, const juce::File& out,
                                    const ExportFormat& format, int defaultBits,
                                    const ExportProgress& progress,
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

    if (format.sampleRate != 0
        && (format.sampleRate < minExportSampleRate || format.sampleRate > maxExportSampleRate))
    {
        result.error = "couldn't write " + name + " at " + juce::String (format.sampleRate) + " Hz (rates from "
                     + juce::String (minExportSampleRate) + " to " + juce::String (maxExportSampleRate)
                     + " Hz only)";
        return result;
    }

    const bool resampling = std::abs (outputRate - inputRate) > 0.5;
    const double ratio = inputRate / outputRate;

    // A table for rates this far apart would take gigabytes, and the samples must not go out under
    // the wrong rate.
    if (resampling && ! (ratio <= maxRatio && ratio >= 1.0 / maxRatio))
    {
        result.error = "couldn't write " + name + " at " + juce::String ((juce::int64) std::llround (outputRate))
                     + " Hz from " + juce::String ((juce::int64) std::llround (inputRate)) + " Hz";
        return result;
    }

    const bool exactCopy = ! resampling && ! inputIsFloat && ! floatOutput && bits >= inputBits;

    // round (L / ratio), ties to even, as L x output rate / input rate.
    const int64_t outputLength =
        resampling ? (int64_t) std::nearbyint ((long double) inputLength * (long double) outputRate / (long double) inputRate)
                   : inputLength;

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

    std::unique_ptr<SincConverter> converter;

    if (resampling)
        converter = std::make_unique<SincConverter> (*reader, channels, inputIsFloat, ratio);

    DitherGenerator dither;
    bool readFailed = false, stopped = false;
    int64_t invalid = 0;

    // False once progress says stop.
    const auto report = [&] (int64_t q)
    {
        stopped = progress != nullptr && ! progress ((float) ((double) q / (double) outputLength));
        return ! stopped;
    };

    const auto writeAll = [&] (juce::AudioFormatWriter& writer)
    {
        for (int64_t q = 0; q < outputLength;)
        {
            const auto n = (int) std::min<int64_t> (blockSize, outputLength - q);

            if (converter != nullptr)
            {
                if (! converter->produce (q, n, floatChannels.data()))
                {
                    readFailed = true;
                    return false;
                }
            }
            else
            {
                if (! reader->read (readChannels.data(), channels, q, n, false))
                {
                    readFailed = true;
                    return false;
                }

                if (exactCopy)
                {
                    if (! writer.write (const_cast<const int**> (readChannels.data()), n))
                        return false;

                    q += n;

                    if (! report (q))
                        return false;

                    continue;
                }

                for (int c = 0; c < channels; ++c)
                    invalid += toFloat (readChannels[(size_t) c], floatChannels[(size_t) c], n, inputIsFloat);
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

            if (! report (q))
                return false;
        }

        return true;
    };

    // A folder that can't be written, or a length the disk can't hold, is refused before anything
    // is written. FLAC counts half its PCM size, about what speech takes; a FLAC that needs more
    // fails at the write and leaves nothing.
    if (! checkRoomToWrite (out, out, outputLength * channels * (bits / 8) / (format.format == 2 ? 2 : 1), result))
        return result;

    const auto outcome = writeAudioFileSafely (out, *writerFormat, outputRate, channels, bits, writeAll);
    result.invalidSamples = invalid + (converter != nullptr ? converter->invalid : 0);

    if (outcome.ok())
    {
        result.ok = true;
        result.length = outputLength;
        return result;
    }

    if (stopped)
    {
        result.error = "stopped";
        result.stopped = true;
        return result;
    }

    if (readFailed)
    {
        result.error = "couldn't read the bounce of " + name;
        return result;
    }

    describeWriteFailure (outcome, out,
                          "couldn't write " + name + " as " + format.name() + " (" + kiloHertz (outputRate) + " kHz, "
                              + juce::String (bits) + "-bit)",
                          result);

    if (outcome.failure == AudioWriteOutcome::Failure::block)
        result.length = outputLength;

    return result;
}

} // namespace vl

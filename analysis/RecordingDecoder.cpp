#include "RecordingDecoder.h"

#include "DecoderParts.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
using decoding::RecordingStream;

/** WAV and AIFF through the framework. Their headers state the length; a file cut short gives the
    frames it holds. */
class FrameworkDecoder final : public RecordingDecoder
{
public:
    FrameworkDecoder (std::unique_ptr<juce::AudioFormatReader> r, RecordingStream& s)
        : reader (std::move (r)),
          stream (s),
          readChannels (std::max (1, (int) reader->numChannels)),
          frameBytes ((int64_t) reader->numChannels * (int64_t) (reader->bitsPerSample / 8)),
          chunk ((int) std::min<int64_t> ((int64_t) decoding::stretchSize, std::max<int64_t> (1024, (1 << 20) / readChannels))),
          decoded ((size_t) readChannels * (size_t) chunk),
          pointers ((size_t) readChannels)
    {
        sampleRate = reader->sampleRate;
        channels = (int) reader->numChannels;
        statedLength = std::max<int64_t> (0, reader->lengthInSamples);
        expectedLength = frameBytes > 0 ? std::min<int64_t> (statedLength, stream.getTotalLength() / frameBytes) : statedLength;
        finished = statedLength == 0;

        for (int c = 0; c < readChannels; ++c)
            pointers[(size_t) c] = decoded.data() + (size_t) c * (size_t) chunk;
    }

    bool readNext (std::vector<float>& out) override
    {
        const auto want = std::min<int64_t> ((int64_t) decoding::stretchSize, statedLength - position);

        for (int64_t done = 0; done < want && ! finished;)
        {
            const int now = (int) std::min<int64_t> (chunk, want - done);
            const auto before = stream.bytesRead;

            if (! reader->read (pointers.data(), readChannels, position, now) || stream.failed)
                return false;

            int64_t held = now;

            // The framework fills what the file doesn't hold with zeros: keep only what was there.
            if (stream.cameShort && frameBytes > 0)
            {
                held = std::min<int64_t> (now, (stream.bytesRead - before) / frameBytes);
                endedEarly = finished = true;
            }

            decoding::mixPlanar (out, pointers.data(), readChannels, (size_t) held, nonFiniteSamples);
            position += held;
            done += held;
        }

        finished = finished || position >= statedLength;
        return true;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;  // owns the stream
    RecordingStream& stream;
    const int readChannels;
    const int64_t frameBytes;
    const int chunk;
    std::vector<float> decoded;
    std::vector<float*> pointers;
};

std::unique_ptr<RecordingDecoder> openFrameworkDecoder (juce::AudioFormatManager& formats, const juce::File& file)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        auto stream = std::make_unique<RecordingStream> (file);

        if (! stream->openedOk())
            return {};

        auto* raw = stream.get();

        if (std::unique_ptr<juce::AudioFormatReader> reader { format->createReaderFor (stream.release(), true) })
        {
            // Thousands of channels make the framework's PCM reader loop for ages; other sample
            // sizes leave its buffers unwritten.
            const auto bits = reader->bitsPerSample;

            if (reader->numChannels > 256 || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
                return {};

            raw->failed = raw->cameShort = false;  // the header may touch the end; only samples count
            return std::make_unique<FrameworkDecoder> (std::move (reader), *raw);
        }
    }

    return {};
}
} // namespace

std::unique_ptr<RecordingDecoder> openRecordingDecoder (juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".wav" || extension == ".aif" || extension == ".aiff")
        return openFrameworkDecoder (formats, file);

    const auto open = extension == ".flac" ? decoding::openFlacDecoder
                      : extension == ".ogg" ? decoding::openVorbisDecoder
                      : extension == ".mp3" ? decoding::openMp3Decoder
                                            : nullptr;

    if (open == nullptr)
        return {};

    auto stream = std::make_unique<decoding::RecordingStream> (file);
    return stream->openedOk() ? open (std::move (stream)) : nullptr;
}

juce::String describeDuration (double seconds)
{
    seconds = std::max (0.0, seconds);

    if (seconds < 1.0)
        return juce::String (std::max (1, juce::roundToInt (seconds * 1000.0))) + " ms";

    if (seconds < 60.0)
        return juce::String (seconds, 1) + " s";

    const auto whole = (int64_t) std::llround (seconds);

    if (whole < 3600)
        return juce::String (whole / 60) + " min " + juce::String (whole % 60) + " s";

    return juce::String (whole / 3600) + " h " + juce::String ((whole % 3600) / 60) + " min";
}

juce::String describeMends (const RecordingDecoder& decoder, const juce::String& fileName)
{
    juce::StringArray lines;
    const auto rate = decoder.sampleRate > 0.0 ? decoder.sampleRate : 1.0;

    if (decoder.damagedSamples > 0)
        lines.add (fileName + " is damaged: " + describeDuration ((double) decoder.damagedSamples / rate)
                   + " of it could not be decoded and plays as silence.");

    if (decoder.endedEarly)
        lines.add (fileName + " ends early: it holds " + describeDuration ((double) decoder.position / rate) + " of the "
                   + describeDuration ((double) decoder.statedLength / rate) + " its header states.");

    if (decoder.nonFiniteSamples > 0)
        lines.add (fileName + " holds " + juce::String (decoder.nonFiniteSamples)
                   + (decoder.nonFiniteSamples == 1 ? " invalid sample" : " invalid samples")
                   + " (not a number, infinite or far beyond full scale), played as silence.");

    return lines.joinIntoString ("\n");
}

} // namespace vl

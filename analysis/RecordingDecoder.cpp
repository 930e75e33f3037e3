/*
 * Opens a decoder for a recording by its extension. WAV and AIFF go through the framework's
 * readers, wrapped in a decoder that delivers stretches and keeps only the frames the file's bytes
 * really hold. FLAC, Ogg Vorbis and MP3 go to the openers in decoding. For AIFF, the chunks are
 * scanned for the COMM frame count, so that a truncated file can tell how much it lacks. The rest
 * turns a decoder's mend counts and early end into warnings for the user, with durations in words.
 */
#include "RecordingDecoder.h"

#include "DecoderParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vl
{

namespace
{
using decoding::RecordingStream;

/** The sample frames an AIFF file's COMM chunk states, which the framework's reader cuts to what
    the sound data holds; -1 when the file has no such chunk. */
int64_t aiffStatedFrames (RecordingStream& stream)
{
    const auto length = stream.getTotalLength();
    uint8_t chunk[14] = {};
    // Offset 12 skips the FORM header; each chunk after it starts with a 4-byte ID and a
    // big-endian 4-byte size.
    int64_t at = 12;

    // At most 256 chunks are visited, and only while a whole 14-byte chunk head still fits in the
    // file.
    for (int i = 0; i < 256 && at + 14 <= length; ++i)
    {
        stream.setPosition (at);

        if (stream.read (chunk, 14) != 14)
            break;

        const auto size = (int64_t) juce::ByteOrder::bigEndianInt (chunk + 4);

        // Inside COMM, bytes 8–9 hold the channel count and bytes 10–13 the frame count, which is
        // why 14 bytes are read.
        if (std::memcmp (chunk, "COMM", 4) == 0)
            return (int64_t) juce::ByteOrder::bigEndianInt (chunk + 10);

        // Chunk bodies are padded to an even length: a 5-byte chunk at offset 12 puts the next one
        // at 12 + 8 + 5 + 1 = 26.
        at += 8 + size + (size & 1);
    }

    return -1;
}

/** WAV and AIFF through the framework. Their headers state the length; a file cut short gives the
    frames it holds. */
class FrameworkDecoder final : public RecordingDecoder
{
public:
    /** claimedLength: what the header states where the reader reports less (-1: as the reader says). */
    FrameworkDecoder (std::unique_ptr<juce::AudioFormatReader> r, RecordingStream& s, int64_t claimedLength)
        : reader (std::move (r)),
          stream (s),
          readChannels (std::max (1, (int) reader->numChannels)),
          frameBytes ((int64_t) reader->numChannels * (int64_t) (reader->bitsPerSample / 8)),
          chunk ((int) std::min<int64_t> ((int64_t) decoding::stretchSize, std::max<int64_t> (1024, (1 << 20) / readChannels))),
          decoded ((size_t) readChannels * (size_t) chunk),
          pointers ((size_t) readChannels),
          readable (std::max<int64_t> (0, reader->lengthInSamples))
    {
        sampleRate = reader->sampleRate;
        channels = (int) reader->numChannels;
        bitsPerSample = reader->usesFloatingPointData ? 0 : (int) reader->bitsPerSample;
        // With no AIFF claim, -1 loses to readable, so statedLength is then what the reader gives.
        statedLength = std::max (readable, claimedLength);
        // The progress guess is bounded by the file's bytes: 16-bit stereo (4 bytes a frame)
        // stated at 1,000,000 frames in a 400,000-byte file expects 100,000.
        expectedLength = frameBytes > 0 ? std::min<int64_t> (readable, stream.getTotalLength() / frameBytes) : readable;
        finished = readable == 0;
        // Nothing readable although a length was stated counts as an early end before any read.
        endedEarly = finished && statedLength > 0;

        // Each channel gets its own run of chunk floats in decoded; the chunk size keeps that
        // buffer near 2^20 floats at most, so 256 channels read at most 4096 frames a pass.
        for (int c = 0; c < readChannels; ++c)
            pointers[(size_t) c] = decoded.data() + (size_t) c * (size_t) chunk;
    }

    bool readNext (std::vector<float>& out) override
    {
        // A stretch never passes readable; at the end want is 0, the loop is skipped, and only the
        // finish flags change.
        const auto want = std::min<int64_t> ((int64_t) decoding::stretchSize, readable - position);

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
                // A short read is measured in whole frames: 4096 frames asked of 16-bit stereo
                // with 6000 bytes arriving keeps 1500.
                held = std::min<int64_t> (now, (stream.bytesRead - before) / frameBytes);
                endedEarly = finished = true;
            }

            decoding::appendPlanar (*this, out, pointers.data(), readChannels, (size_t) held);
            position += held;
            done += held;
        }

        finished = finished || position >= readable;
        // An AIFF whose COMM frame count exceeds what the reader gives ends up here as endedEarly.
        endedEarly = endedEarly || (finished && position < statedLength);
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
    const int64_t readable;  // frames the reader gives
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

        // createReaderFor deletes the stream when opening fails, so the loop goes on to the next
        // format with a fresh stream; raw stays valid on success because the reader then owns the
        // stream.
        if (std::unique_ptr<juce::AudioFormatReader> reader { format->createReaderFor (stream.release(), true) })
        {
            // Thousands of channels make the framework's PCM reader loop for ages; other sample
            // sizes leave its buffers unwritten.
            const auto bits = reader->bitsPerSample;

            if (reader->numChannels > 256 || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
                return {};

            // Only AIFF gets a header claim, scanned through the same stream after the reader has
            // read its header.
            const auto claimed = dynamic_cast<juce::AiffAudioFormat*> (format) != nullptr ? aiffStatedFrames (*raw) : -1;
            raw->failed = raw->cameShort = false;  // the header may touch the end; only samples count
            return std::make_unique<FrameworkDecoder> (std::move (reader), *raw, claimed);
        }
    }

    return {};
}
} // namespace

std::unique_ptr<RecordingDecoder> decoding::openLibraryDecoder (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    // The three openers share one function-pointer type; any other extension gets no decoder.
    const auto open = extension == ".flac" ? decoding::openFlacDecoder
                      : extension == ".ogg" ? decoding::openVorbisDecoder
                      : extension == ".mp3" ? decoding::openMp3Decoder
                                            : nullptr;

    if (open == nullptr)
        return {};

    auto stream = std::make_unique<decoding::RecordingStream> (file);
    return stream->openedOk() ? open (std::move (stream)) : nullptr;
}

std::unique_ptr<RecordingDecoder> openRecordingDecoder (juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    // Every other extension, unknown ones included, goes to openLibraryDecoder, which returns null
    // for those it doesn't take.
    if (extension == ".wav" || extension == ".aif" || extension == ".aiff")
        return openFrameworkDecoder (formats, file);

    return decoding::openLibraryDecoder (file);
}

juce::String describeDuration (double seconds)
{
    seconds = std::max (0.0, seconds);

    // Below a second the result is rounded milliseconds, at least 1, so 0 s reads "1 ms".
    if (seconds < 1.0)
        return juce::String (std::max (1, juce::roundToInt (seconds * 1000.0))) + " ms";

    if (seconds < 60.0)
        return juce::String (seconds, 1) + " s";

    // Rounding comes before the hour test, so 3599.6 s reads "1 h 0 min"; 200.4 s becomes 200 and
    // reads "3 min 20 s".
    const auto whole = (int64_t) std::llround (seconds);

    if (whole < 3600)
        return juce::String (whole / 60) + " min " + juce::String (whole % 60) + " s";

    return juce::String (whole / 3600) + " h " + juce::String ((whole % 3600) / 60) + " min";
}

juce::String describeMends (const RecordingDecoder& decoder, const juce::String& fileName, bool forExport)
{
    juce::StringArray lines;
    // A rate of 0 would divide by zero, so samples are then counted as seconds at rate 1.
    const auto rate = decoder.sampleRate > 0.0 ? decoder.sampleRate : 1.0;

    if (decoder.damagedSamples > 0)
        lines.add (fileName + " is damaged: " + describeDuration ((double) decoder.damagedSamples / rate)
                   + (forExport ? " of it could not be decoded and is exported as silence."
                                : " of it could not be decoded and plays as silence."));

    if (decoder.endedEarly)
    {
        // When both lengths print alike (551000 and 552000 samples at 44100 Hz both read "12.5
        // s"), the message names the missing 1000 samples, "23 ms", instead.
        const auto held = describeDuration ((double) decoder.position / rate);
        const auto stated = describeDuration ((double) decoder.statedLength / rate);

        // A stream with no stated length, or one whose two lengths read alike, says what it can.
        if (decoder.statedLength <= decoder.position)
            lines.add (fileName + " ends early: its stream breaks off after " + held + ".");
        else if (held == stated)
            lines.add (fileName + " ends early: the last "
                       + describeDuration ((double) (decoder.statedLength - decoder.position) / rate)
                       + " of what its header states is missing.");
        else
            lines.add (fileName + " ends early: it holds " + held + " of the " + stated + " its header states.");
    }

    // The noun is singular or plural by count; the lines are joined by newlines, so a decoder with
    // no mends gives an empty string.
    if (decoder.nonFiniteSamples > 0)
        lines.add (fileName + " holds " + juce::String (decoder.nonFiniteSamples)
                   + (decoder.nonFiniteSamples == 1 ? " invalid sample" : " invalid samples")
                   + " (not a number, infinite or far beyond full scale), " + (forExport ? "exported" : "played")
                   + " as silence.");

    return lines.joinIntoString ("\n");
}

} // namespace vl

#include "DecoderParts.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace vl::decoding
{

namespace
{
/** A libmpg123 handle reading the stream gaplessly as 32-bit float, with no resampling and no
    limit on the bytes it may skip to find the next frame; null when the stream isn't MPEG audio.
    Gives the first frame's rate and channel count. */
mpg123_handle* openHandle (RecordingStream& stream, long& rate, int& channels)
{
    static std::once_flag initialised;
    std::call_once (initialised, [] { mpg123_init(); });

    auto* handle = mpg123_new (nullptr, nullptr);

    if (handle == nullptr)
        return nullptr;

    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates (&rates, &rateCount);
    mpg123_format_none (handle);

    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    mpg123_param (handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
    mpg123_param (handle, MPG123_RESYNC_LIMIT, -1, 0.0);

    const auto read = [] (void* self, void* buffer, size_t bytes) -> mpg123_ssize_t
    {
        auto& s = *static_cast<RecordingStream*> (self);
        const int got = s.read (buffer, (int) std::min<size_t> (bytes, 1 << 20));
        return s.failed ? -1 : (mpg123_ssize_t) got;
    };

    const auto seek = [] (void* self, off_t offset, int whence) -> off_t
    {
        auto& s = *static_cast<RecordingStream*> (self);
        const auto base = whence == SEEK_CUR ? s.getPosition() : whence == SEEK_END ? s.getTotalLength() : 0;
        s.setPosition (base + (juce::int64) offset);
        return (off_t) s.getPosition();
    };

    int encoding = 0;

    if (mpg123_replace_reader_handle (handle, read, seek, nullptr) != MPG123_OK
        || mpg123_open_handle (handle, &stream) != MPG123_OK
        || mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || stream.failed
        || encoding != MPG123_ENC_FLOAT_32 || channels < 1)
    {
        mpg123_close (handle);
        mpg123_delete (handle);
        return nullptr;
    }

    return handle;
}

/** MP3 through libmpg123, gapless: the encoder's delay and padding that the LAME/Xing header
    states are removed. MP3 frames carry no position, so a stretch skipped over to find the next
    frame is taken as lost frames of the size before it, and becomes that much silence. */
class Mp3Decoder final : public RecordingDecoder
{
public:
    explicit Mp3Decoder (std::unique_ptr<RecordingStream> s) : stream (std::move (s)) {}

    ~Mp3Decoder() override
    {
        if (handle != nullptr)
        {
            mpg123_close (handle);
            mpg123_delete (handle);
        }
    }

    bool open()
    {
        long rate = 0;
        handle = openHandle (*stream, rate, channels);

        if (handle == nullptr)
            return false;

        sampleRate = (double) rate;
        frameChannels = channels;
        expectedLength = std::max<int64_t> (0, (int64_t) mpg123_length (handle));

        // With a LAME header the frame count is the encoder's own: an exact length.
        long delay = -1;
        double unused = 0.0;

        if (mpg123_getstate (handle, MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK && delay >= 0)
            statedLength = expectedLength;

        return true;
    }

    bool readNext (std::vector<float>& out) override
    {
        const auto start = out.size();

        while (! finished && out.size() - start < stretchSize)
        {
            off_t frameNumber = 0;
            unsigned char* audio = nullptr;
            size_t bytes = 0;
            const int status = mpg123_decode_frame (handle, &frameNumber, &audio, &bytes);

            if (stream->failed)
                return false;

            if (status == MPG123_DONE)
            {
                finished = true;
                break;
            }

            if (status == MPG123_NEW_FORMAT)
            {
                long rate = 0;
                int channelCount = 0, encoding = 0;

                if (mpg123_getformat (handle, &rate, &channelCount, &encoding) != MPG123_OK || channelCount < 1
                    || encoding != MPG123_ENC_FLOAT_32)
                    return false;

                // Damaged bytes can pass for a frame of another rate: skipped, and counted as lost
                // when the stream's own frames come back.
                foreign = (double) rate != sampleRate;
                frameChannels = channelCount;
                continue;
            }

            if (status != MPG123_OK)
                return false;

            if (foreign)
                continue;

            mpg123_frameinfo2 info {};
            const auto at = (int64_t) mpg123_framepos (handle);

            if (mpg123_info (handle, &info) == MPG123_OK && info.framesize > 0)
            {
                const int spf = std::max (0, mpg123_spf (handle));

                if (lastFrameBytes > 0 && at > nextFrameAt)
                {
                    const auto lost = (int64_t) std::llround ((double) (at - nextFrameAt) / (double) lastFrameBytes) * lastSamples;
                    out.insert (out.end(), (size_t) lost, 0.0f);
                    position += lost;
                    damagedSamples += lost;
                }

                nextFrameAt = at + info.framesize;
                lastFrameBytes = info.framesize;
                lastSamples = spf;
            }

            const auto count = bytes / (sizeof (float) * (size_t) frameChannels);
            mixInterleaved (out, reinterpret_cast<const float*> (audio), frameChannels, count, nonFiniteSamples);
            position += (int64_t) count;

            // Frames lost to damage put the decoder's count of them behind, and it then leaves the
            // encoder's padding at the end: the LAME header's length stands.
            if (statedLength >= 0 && position > statedLength)
            {
                out.resize (out.size() - (size_t) std::min<int64_t> (position - statedLength, (int64_t) (out.size() - start)));
                position = statedLength;
                finished = true;
            }
        }

        if (finished && statedLength > 0 && position < statedLength)
            endedEarly = true;

        return true;
    }

private:
    std::unique_ptr<RecordingStream> stream;
    mpg123_handle* handle = nullptr;
    int frameChannels = 1;
    bool foreign = false;
    int64_t nextFrameAt = 0, lastFrameBytes = 0, lastSamples = 0;
};

/** The same decoding as a seekable reader at the file's own channels, for reading a recording
    again at export exactly as it was loaded. */
class Mp3Reader final : public juce::AudioFormatReader
{
public:
    Mp3Reader (std::unique_ptr<RecordingStream> s, mpg123_handle* h, long rate, int channelCount)
        : juce::AudioFormatReader (nullptr, "MP3 file"), stream (std::move (s)), handle (h)
    {
        // One channel count throughout: the decoder mixes or copies frames that differ.
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates (&rates, &rateCount);
        mpg123_format_none (handle);

        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format (handle, rates[i], channelCount == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32);

        sampleRate = (double) rate;
        numChannels = (unsigned int) channelCount;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        mpg123_scan (handle);  // an exact length, and an index to seek with
        lengthInSamples = std::max<juce::int64> (0, (juce::int64) mpg123_length (handle));
    }

    ~Mp3Reader() override
    {
        mpg123_close (handle);
        mpg123_delete (handle);
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                           numSamples, lengthInSamples);

        if (numSamples <= 0)
            return true;

        if (startSampleInFile != next && mpg123_seek (handle, (off_t) startSampleInFile, SEEK_SET) < 0)
            return false;

        next = startSampleInFile;
        const auto channelCount = (int) numChannels;

        for (int idle = 0; numSamples > 0 && idle < 4;)
        {
            const auto want = (size_t) std::min (numSamples, 4096);
            interleaved.resize (want * (size_t) channelCount);
            size_t bytes = 0;
            const int status = mpg123_read (handle, interleaved.data(), interleaved.size() * sizeof (float), &bytes);

            if (stream->failed || (status != MPG123_OK && status != MPG123_NEW_FORMAT && status != MPG123_DONE))
                return false;

            const auto frames = (int) (bytes / (sizeof (float) * (size_t) channelCount));
            idle = frames > 0 ? 0 : idle + 1;

            for (int c = 0; c < numDestChannels; ++c)
                if (auto* dest = destChannels[c])
                    for (int i = 0; i < frames; ++i)
                        reinterpret_cast<float*> (dest)[startOffsetInDestBuffer + i]
                            = interleaved[(size_t) i * (size_t) channelCount + (size_t) std::min (c, channelCount - 1)];

            startOffsetInDestBuffer += frames;
            numSamples -= frames;
            next += frames;

            if (status == MPG123_DONE)
                break;
        }

        // What the stream no longer gives is silence.
        for (int c = 0; c < numDestChannels; ++c)
            if (auto* dest = destChannels[c])
                std::fill_n (dest + startOffsetInDestBuffer, std::max (0, numSamples), 0);

        return true;
    }

private:
    std::unique_ptr<RecordingStream> stream;
    mpg123_handle* handle;
    juce::int64 next = 0;
    std::vector<float> interleaved;
};
} // namespace

std::unique_ptr<RecordingDecoder> openMp3Decoder (std::unique_ptr<RecordingStream> stream)
{
    auto decoder = std::make_unique<Mp3Decoder> (std::move (stream));
    return decoder->open() ? std::move (decoder) : nullptr;
}

} // namespace vl::decoding

namespace vl
{

std::unique_ptr<juce::AudioFormatReader> openMp3Reader (const juce::File& file)
{
    auto stream = std::make_unique<decoding::RecordingStream> (file);
    long rate = 0;
    int channels = 0;
    auto* handle = stream->openedOk() ? decoding::openHandle (*stream, rate, channels) : nullptr;

    if (handle == nullptr)
        return {};

    return std::make_unique<decoding::Mp3Reader> (std::move (stream), handle, rate, channels);
}

} // namespace vl

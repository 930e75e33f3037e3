/*
 * Gives the recording decoders a file stream and ways to put decoded audio into their output.
 * RecordingStream reads the file with pread through a 64 KiB buffer and sets flags for a system
 * error or a read that runs into the end of the file. The append helpers take samples from planar
 * or interleaved blocks and write the mono mix or every channel interleaved, zeroing and counting
 * unusable samples. placeStretch and mostLostIn line a decoded stretch up with the position the
 * stream gives it, padding with bounded silence when audio was lost and dropping overlap.
 */
#include "DecoderParts.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::decoding
{

namespace
{
/** False for NaN, infinite and absurdly large samples. */
bool isUsable (float x) noexcept
{
    // NaN compares false, so it is unusable as well as infinities.
    return std::abs (x) <= largestUsableSample;
}

/** Appends the mono mix of count frames to out; sample (i, c) gives frame i of channel c.
    Unusable samples count as 0 and are counted. */
template <typename Sample>
void mixFrames (std::vector<float>& out, int channels, size_t count, int64_t& unusable, Sample&& sample)
{
    // The frames go after whatever out already holds; it is resized once and written in place.
    const auto start = out.size();
    out.resize (start + count);
    float* mono = out.data() + start;
    const auto divisor = (float) channels;

    for (size_t i = 0; i < count; ++i)
    {
        float sum = 0.0f;

        for (int c = 0; c < channels; ++c)
        {
            float x = sample (i, c);

            if (! isUsable (x))
            {
                x = 0.0f;
                ++unusable;
            }

            sum += x;
        }

        // E.g. stereo samples 0.4 and 0.2 give 0.3; a single channel is kept without a division.
        mono[i] = channels == 1 ? sum : sum / divisor;
    }
}

/** Appends count frames of every channel interleaved, width floats a frame: the channels as they
    are when there are width of them, else each frame's mono mix in every place. */
template <typename Sample>
void interleaveFrames (std::vector<float>& out, size_t width, int channels, size_t count, int64_t& unusable, Sample&& sample)
{
    const auto start = out.size();
    out.resize (start + count * width);
    float* frames = out.data() + start;

    const auto usable = [&unusable] (float x)
    {
        if (isUsable (x))
            return x;

        ++unusable;
        return 0.0f;
    };

    // With as many channels as the frame's width they are copied in place; otherwise each frame's
    // mix fills every slot, e.g. a mono 0.5 into width 2 gives 0.5, 0.5.
    if ((size_t) channels == width)
    {
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                frames[i * width + (size_t) c] = usable (sample (i, c));

        return;
    }

    for (size_t i = 0; i < count; ++i)
    {
        float sum = 0.0f;

        for (int c = 0; c < channels; ++c)
            sum += usable (sample (i, c));

        std::fill_n (frames + i * width, width, channels == 1 ? sum : sum / (float) channels);
    }
}

/** Appends count frames as the decoder gives them: every channel or the mono mix. */
template <typename Sample>
void appendFrames (RecordingDecoder& d, std::vector<float>& out, int channels, size_t count, Sample&& sample)
{
    if (d.allChannels)
        interleaveFrames (out, frameWidth (d), channels, count, d.nonFiniteSamples, sample);
    else
        mixFrames (out, channels, count, d.nonFiniteSamples, sample);
}
} // namespace

RecordingStream::RecordingStream (const juce::File& file)
{
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat info = {};

    // A failed fstat or a file that isn't regular closes the descriptor, so openedOk is false and
    // the length is 0.
    if (fd >= 0 && (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode)))
    {
        ::close (fd);
        fd = -1;
    }

    length = fd >= 0 ? (int64_t) info.st_size : 0;
}

RecordingStream::~RecordingStream()
{
    if (fd >= 0)
        ::close (fd);
}

int RecordingStream::read (void* destination, int bytes)
{
    auto* out = static_cast<char*> (destination);
    int done = 0;

    while (done < bytes && ! failed)
    {
        // position may have been moved by setPosition, so the buffer is used only when it holds
        // the position.
        if (position >= bufferStart && position < bufferStart + bufferFill)
        {
            const auto offset = (size_t) (position - bufferStart);
            const auto n = std::min ((size_t) (bytes - done), (size_t) bufferFill - offset);
            std::memcpy (out + done, buffer + offset, n);
            done += (int) n;
            position += (juce::int64) n;
            continue;
        }

        // pread reads at an explicit offset, so setPosition needs only to change `position`, never
        // the descriptor.
        const auto got = ::pread (fd, buffer, sizeof (buffer), (off_t) position);

        // An interrupted call is tried again and is not reported as an error.
        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            failed = true;
            break;
        }

        // Zero bytes means the end of the file: cameShort is set and the read returns what it has.
        if (got == 0)
        {
            cameShort = true;
            break;
        }

        bufferStart = position;
        bufferFill = (int64_t) got;
    }

    bytesRead += done;
    return done;
}

int RecordingStream::readAt (int64_t at, void* destination, int bytes)
{
    auto* out = static_cast<char*> (destination);
    int done = 0;

    // Only a range wholly inside the buffer comes from it; any other range is read from the file
    // straight into the destination, leaving the buffer as it is.
    if (at >= bufferStart && at + bytes <= bufferStart + bufferFill)
    {
        std::memcpy (out, buffer + (at - bufferStart), (size_t) bytes);
        done = bytes;
    }

    while (done < bytes && ! failed)
    {
        const auto got = ::pread (fd, out + done, (size_t) (bytes - done), (off_t) (at + done));

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            failed = true;

        if (got <= 0)
            break;

        done += (int) got;
    }

    bytesRead += done;
    return done;
}

void appendPlanar (RecordingDecoder& d, std::vector<float>& out, const float* const* data, int channels, size_t count)
{
    appendFrames (d, out, channels, count, [data] (size_t i, int c) { return data[c][i]; });
}

void appendInterleaved (RecordingDecoder& d, std::vector<float>& out, const float* data, int channels, size_t count)
{
    appendFrames (d, out, channels, count,
                  [data, channels] (size_t i, int c) { return data[i * (size_t) channels + (size_t) c]; });
}

int64_t placeStretch (RecordingDecoder& d, std::vector<float>& out, int64_t start, int64_t frames, int64_t mostLost)
{
    // E.g. position 1000, start 1500, mostLost 200: 200 silent frames go in (times the frame width
    // in floats), position becomes 1200 and 0 is returned.
    if (start > d.position)
    {
        const auto gap = std::min (start - d.position, std::max<int64_t> (0, mostLost));
        out.insert (out.end(), (size_t) gap * frameWidth (d), 0.0f);
        d.position += gap;
        d.damagedSamples += gap;
        return 0;
    }

    // E.g. position 1000, start 900, 300 frames: the first 100 are skipped; a stretch wholly
    // before the position is skipped entirely.
    return std::min (d.position - start, frames);
}

int64_t mostLostIn (int64_t bytes, int64_t samplesSoFar, int64_t bytesSoFar, int64_t least)
{
    // E.g. 1,000,000 samples from 500,000 bytes is 2 per byte, so 10,000 bytes give 80,000 unless
    // `least` is larger; negative bytes count as 0, and the 1e15 bound keeps the conversion to
    // int64_t in range.
    const double perByte = bytesSoFar > 0 ? (double) samplesSoFar / (double) bytesSoFar : 0.0;
    return std::max (least, (int64_t) std::min (4.0 * perByte * (double) std::max<int64_t> (0, bytes), 1.0e15));
}

} // namespace vl::decoding

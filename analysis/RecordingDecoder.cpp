#include "RecordingDecoder.h"

#include <FLAC/stream_decoder.h>
#include <mpg123.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl
{

namespace
{
constexpr size_t stretchSize = 65536;  // samples a readNext call aims for

/** The recording's bytes through a 64 KiB buffer, straight from its file descriptor so that no error
    of the system goes unseen. Opens only regular files, without blocking: a pipe or a device named
    like a recording would block or read forever. */
class RecordingStream final : public juce::InputStream
{
public:
    explicit RecordingStream (const juce::File& file)
    {
        fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat info = {};

        if (fd >= 0 && (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode)))
        {
            ::close (fd);
            fd = -1;
        }

        length = fd >= 0 ? (int64_t) info.st_size : 0;
    }

    ~RecordingStream() override
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool openedOk() const noexcept { return fd >= 0; }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = std::max<juce::int64> (0, newPosition);
        return true;
    }

    int read (void* destination, int bytes) override
    {
        auto* out = static_cast<char*> (destination);
        int done = 0;

        while (done < bytes && ! failed)
        {
            if (position >= bufferStart && position < bufferStart + bufferFill)
            {
                const auto offset = (size_t) (position - bufferStart);
                const auto n = std::min ((size_t) (bytes - done), (size_t) bufferFill - offset);
                std::memcpy (out + done, buffer + offset, n);
                done += (int) n;
                position += (juce::int64) n;
                continue;
            }

            const auto got = ::pread (fd, buffer, sizeof (buffer), (off_t) position);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
            {
                failed = true;
                break;
            }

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

    bool failed = false;     // the system reported an error
    bool cameShort = false;  // a read ran into the end of the file
    int64_t bytesRead = 0;   // returned by read, in all

private:
    int fd = -1;
    int64_t length = 0;
    juce::int64 position = 0;
    int64_t bufferStart = 0, bufferFill = 0;
    char buffer[65536];

    JUCE_DECLARE_NON_COPYABLE (RecordingStream)
};

/** False for NaN, infinite and absurdly large samples (which would overflow the filters' sums). */
inline bool isUsable (float x) noexcept
{
    return std::abs (x) <= 1.0e30f;
}

/** Appends the mono mix of count frames to out; sample (i, c) gives frame i of channel c.
    Unusable samples count as 0 and are counted. */
template <typename Sample>
void mixFrames (std::vector<float>& out, int channels, size_t count, int64_t& unusable, Sample&& sample)
{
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

        mono[i] = channels == 1 ? sum : sum / divisor;
    }
}

void mixPlanar (std::vector<float>& out, const float* const* data, int channels, size_t count, int64_t& unusable)
{
    mixFrames (out, channels, count, unusable, [data] (size_t i, int c) { return data[c][i]; });
}

void mixInterleaved (std::vector<float>& out, const float* data, int channels, size_t count, int64_t& unusable)
{
    mixFrames (out, channels, count, unusable,
               [data, channels] (size_t i, int c) { return data[i * (size_t) channels + (size_t) c]; });
}

/** Puts a decoded stretch where the stream says it starts. A later start means audio was lost in
    between: that much silence goes first, counted as damaged, but never more than the bytes passed
    over could have held (a lying position must not make hours of silence). An earlier start
    overlaps what was delivered: that part is dropped. Returns the frames to skip at the front. */
int64_t placeStretch (RecordingDecoder& d, std::vector<float>& out, int64_t start, int64_t frames, int64_t mostLost)
{
    if (start > d.position)
    {
        const auto gap = std::min (start - d.position, std::max<int64_t> (0, mostLost));
        out.insert (out.end(), (size_t) gap, 0.0f);
        d.position += gap;
        d.damagedSamples += gap;
        return 0;
    }

    return std::min (d.position - start, frames);
}

//==============================================================================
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
          chunk ((int) std::min<int64_t> ((int64_t) stretchSize, std::max<int64_t> (1024, (1 << 20) / readChannels))),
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
        const auto want = std::min<int64_t> ((int64_t) stretchSize, statedLength - position);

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

            mixPlanar (out, pointers.data(), readChannels, (size_t) held, nonFiniteSamples);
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

//==============================================================================
/** FLAC through libFLAC's stream decoder. Every frame carries its first sample's number and a CRC:
    a frame that fails its CRC, or was lost, becomes silence of its length at its place, placed by
    the number of the next frame that decodes. */
class FlacDecoder final : public RecordingDecoder
{
public:
    explicit FlacDecoder (std::unique_ptr<RecordingStream> s) : stream (std::move (s)) {}

    ~FlacDecoder() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    bool open()
    {
        decoder = FLAC__stream_decoder_new();

        if (decoder == nullptr
            || FLAC__stream_decoder_init_stream (decoder, readBytes, seekTo, tellPosition, totalLength, atEnd, writeFrame,
                                                 takeMetadata, noteError, this)
                   != FLAC__STREAM_DECODER_INIT_STATUS_OK
            || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || stream->failed || ! haveInfo)
            return false;

        FLAC__uint64 at = 0;
        lastFrameEnd = lastWriteEnd = FLAC__stream_decoder_get_decode_position (decoder, &at) ? (int64_t) at : 0;
        afterError = false;  // only damage among the frames counts
        return true;
    }

    bool readNext (std::vector<float>& out) override
    {
        target = &out;
        const auto start = out.size();

        while (! finished && out.size() - start < stretchSize)
        {
            if (! FLAC__stream_decoder_process_single (decoder) || stream->failed)
                return false;

            if (FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            {
                finished = true;

                // Stand-ins for damage at the very end: silence up to where they reached.
                if (standInEnd > position)
                    placeStretch (*this, out, standInEnd, 0, mostLost (stream->getTotalLength(), 0));
            }
        }

        if (finished && statedLength > 0 && position < statedLength)
            endedEarly = true;

        return true;
    }

private:
    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* self)
    {
        auto& s = *static_cast<FlacDecoder*> (self)->stream;
        *bytes = (size_t) s.read (buffer, (int) std::min<size_t> (*bytes, 1 << 20));

        if (s.failed)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;

        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus seekTo (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self)
    {
        static_cast<FlacDecoder*> (self)->stream->setPosition ((juce::int64) offset);
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }

    static FLAC__StreamDecoderTellStatus tellPosition (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self)
    {
        *offset = (FLAC__uint64) static_cast<FlacDecoder*> (self)->stream->getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus totalLength (const FLAC__StreamDecoder*, FLAC__uint64* length, void* self)
    {
        *length = (FLAC__uint64) static_cast<FlacDecoder*> (self)->stream->getTotalLength();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool atEnd (const FLAC__StreamDecoder*, void* self)
    {
        return static_cast<FlacDecoder*> (self)->stream->isExhausted();
    }

    static void takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
    {
        auto& d = *static_cast<FlacDecoder*> (self);

        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || d.haveInfo)
            return;

        const auto& info = metadata->data.stream_info;
        d.haveInfo = true;
        d.sampleRate = (double) info.sample_rate;
        d.channels = (int) info.channels;
        d.statedLength = info.total_samples > 0 ? (int64_t) std::min<FLAC__uint64> (info.total_samples, (FLAC__uint64) 1 << 62) : -1;
        d.expectedLength = std::max<int64_t> (0, d.statedLength);
        d.maxBlockSize = std::max<int64_t> (16, (int64_t) info.max_blocksize);
        d.fixedBlockSize = info.min_blocksize == info.max_blocksize ? (int64_t) info.max_blocksize : 0;
        d.minFrameBytes = std::max<int64_t> (8, (int64_t) info.min_framesize);
    }

    // libFLAC stands in for a frame that fails its CRC, and for each frame it lost on its way, with
    // a silent frame: noted, so that silent frames after an error are known for what they are.
    static void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self)
    {
        static_cast<FlacDecoder*> (self)->afterError = true;
    }

    /** What can have been lost between the last frame placed and byteEnd: every frame takes at
        least the stream's smallest frame size (8 bytes when it doesn't say). */
    int64_t mostLost (int64_t byteEnd, int64_t frames) const noexcept
    {
        return ((std::max<int64_t> (0, byteEnd - lastFrameEnd)) / minFrameBytes + 1) * std::max (maxBlockSize, frames);
    }

    static FLAC__StreamDecoderWriteStatus writeFrame (const FLAC__StreamDecoder* decoder, const FLAC__Frame* frame,
                                                      const FLAC__int32* const buffer[], void* self)
    {
        auto& d = *static_cast<FlacDecoder*> (self);
        const auto& header = frame->header;
        const auto frames = (int64_t) header.blocksize;
        const int channels = (int) header.channels;
        const auto start = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                               ? (int64_t) std::min<FLAC__uint64> (header.number.sample_number, (FLAC__uint64) 1 << 62)
                               : (int64_t) header.number.frame_number * (d.fixedBlockSize > 0 ? d.fixedBlockSize : frames);

        const auto silent = [&]
        {
            for (int c = 0; c < channels; ++c)
                for (int64_t i = 0; i < frames; ++i)
                    if (buffer[c][i] != 0)
                        return false;

            return true;
        };

        // libFLAC's stand-ins come after an error, or several at one byte position (one real frame
        // read, the frames it skipped stood in for). A stand-in's number may be anything a damaged
        // header said: the silence is made here, from the next real frame's number, within what
        // the bytes passed over can have held.
        FLAC__uint64 end = 0;
        const auto frameEnd = FLAC__stream_decoder_get_decode_position (decoder, &end) ? (int64_t) end : d.lastWriteEnd;
        const bool samePlace = frameEnd == d.lastWriteEnd;
        d.lastWriteEnd = frameEnd;

        if ((d.afterError || samePlace) && silent())
        {
            d.standInEnd = std::max (d.standInEnd, std::min (start, (int64_t) 1 << 61) + frames);

            // The silent frame before, at this same place, was one too.
            d.damagedSamples += samePlace ? std::exchange (d.lastSilentCount, 0) : 0;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        d.afterError = false;
        d.standInEnd = 0;

        auto& out = *d.target;
        const auto skip = placeStretch (d, out, start, frames, d.mostLost (frameEnd, frames) - frames);
        const auto count = (size_t) (frames - skip);
        d.lastFrameEnd = frameEnd;
        d.lastSilentCount = silent() ? (int64_t) count : 0;

        const float scale = 1.0f / (float) (int64_t (1) << (std::clamp ((int) header.bits_per_sample, 1, 32) - 1));
        const auto first = out.size();
        out.resize (first + count);
        float* mono = out.data() + first;

        for (size_t i = 0; i < count; ++i)
        {
            float sum = 0.0f;

            for (int c = 0; c < channels; ++c)
                sum += (float) buffer[c][(size_t) skip + i] * scale;

            mono[i] = channels == 1 ? sum : sum / (float) channels;
        }

        d.position += (int64_t) count;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    std::unique_ptr<RecordingStream> stream;
    FLAC__StreamDecoder* decoder = nullptr;
    std::vector<float>* target = nullptr;
    bool haveInfo = false, afterError = false;
    int64_t maxBlockSize = 65535, fixedBlockSize = 0, minFrameBytes = 8;
    int64_t lastFrameEnd = 0;  // byte position after the last frame placed
    int64_t lastWriteEnd = 0;  // byte position at the last frame written to us
    int64_t standInEnd = 0;    // where the stand-ins since then reached
    int64_t lastSilentCount = 0;  // samples of the last frame placed, when it was silent
};

//==============================================================================
/** Ogg Vorbis through libvorbisfile. It reports a hole where pages were lost or damaged; the pages
    after it carry their position, so the audio from the hole on is held back until the position is
    known again and then placed there, after silence for what was lost. */
class VorbisDecoder final : public RecordingDecoder
{
public:
    explicit VorbisDecoder (std::unique_ptr<RecordingStream> s) : stream (std::move (s)) {}

    ~VorbisDecoder() override
    {
        if (opened)
            ov_clear (&file);
    }

    bool open()
    {
        const ov_callbacks callbacks { readBytes, seekTo, nullptr, tellPosition };
        opened = ov_open_callbacks (stream.get(), &file, nullptr, 0, callbacks) == 0;

        if (! opened || stream->failed)
            return false;

        const auto* info = ov_info (&file, -1);

        if (info == nullptr)
            return false;

        sampleRate = (double) info->rate;
        channels = info->channels;
        expectedLength = std::max<int64_t> (0, (int64_t) ov_pcm_total (&file, -1));
        lastKnownBytes = (int64_t) ov_raw_tell (&file);
        return true;
    }

    bool readNext (std::vector<float>& out) override
    {
        const auto start = out.size();

        while (! finished && out.size() - start < stretchSize)
        {
            float** pcm = nullptr;
            int link = 0;
            const long got = ov_read_float (&file, &pcm, 4096, &link);

            if (stream->failed)
                return false;

            if (got == OV_HOLE)
            {
                if (! holding)
                {
                    holding = true;
                    holeBytes = (int64_t) ov_raw_tell (&file);
                }

                continue;
            }

            if (got < 0)
                return false;

            if (got == 0)
            {
                finished = true;
                release (out, position);  // where it belongs is never known: it follows on
                break;
            }

            const auto* info = ov_info (&file, link);

            if (info == nullptr || (double) info->rate != sampleRate || info->channels < 1)
                return false;

            mixPlanar (holding ? held : out, pcm, info->channels, (size_t) got, nonFiniteSamples);

            if (! holding)
            {
                position += got;
                lastKnownBytes = (int64_t) ov_raw_tell (&file);
            }
            else if ((int64_t) ov_raw_tell (&file) > holeBytes)
            {
                // The page after the hole has been taken in whole: its position stands.
                release (out, (int64_t) ov_pcm_tell (&file) - (int64_t) held.size());
            }
        }

        return true;
    }

private:
    /** Places the held-back audio at start, after the silence for what the hole lost. */
    void release (std::vector<float>& out, int64_t start)
    {
        if (! holding)
            return;

        const auto bytes = (int64_t) ov_raw_tell (&file) - lastKnownBytes;
        const auto frames = (int64_t) held.size();
        const auto skip = placeStretch (*this, out, start, frames, (bytes + 1) * 4096);  // a packet of a byte gives at most 4096
        out.insert (out.end(), held.begin() + (std::ptrdiff_t) skip, held.end());
        position += frames - skip;
        held.clear();
        holding = false;
        lastKnownBytes = (int64_t) ov_raw_tell (&file);
    }

    static size_t readBytes (void* buffer, size_t size, size_t count, void* self)
    {
        const auto bytes = std::min<size_t> (size * count, 1 << 20);
        return size > 0 ? (size_t) static_cast<RecordingStream*> (self)->read (buffer, (int) bytes) / size : 0;
    }

    static int seekTo (void* self, ogg_int64_t offset, int whence)
    {
        auto& s = *static_cast<RecordingStream*> (self);
        const auto base = whence == SEEK_CUR ? s.getPosition() : whence == SEEK_END ? s.getTotalLength() : 0;
        return s.setPosition (base + (juce::int64) offset) ? 0 : -1;
    }

    static long tellPosition (void* self)
    {
        return (long) static_cast<RecordingStream*> (self)->getPosition();
    }

    std::unique_ptr<RecordingStream> stream;
    OggVorbis_File file {};
    bool opened = false;
    bool holding = false;
    std::vector<float> held;
    int64_t holeBytes = 0, lastKnownBytes = 0;
};

//==============================================================================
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
        static std::once_flag initialised;
        std::call_once (initialised, [] { mpg123_init(); });

        handle = mpg123_new (nullptr, nullptr);

        if (handle == nullptr)
            return false;

        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates (&rates, &rateCount);
        mpg123_format_none (handle);

        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
        mpg123_param (handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
        mpg123_param (handle, MPG123_RESYNC_LIMIT, -1, 0.0);

        long rate = 0;
        int channelCount = 0, encoding = 0;

        if (mpg123_replace_reader_handle (handle, readBytes, seekTo, nullptr) != MPG123_OK
            || mpg123_open_handle (handle, stream.get()) != MPG123_OK
            || mpg123_getformat (handle, &rate, &channelCount, &encoding) != MPG123_OK || stream->failed
            || encoding != MPG123_ENC_FLOAT_32 || channelCount < 1)
            return false;

        sampleRate = (double) rate;
        channels = frameChannels = channelCount;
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
    static mpg123_ssize_t readBytes (void* self, void* buffer, size_t bytes)
    {
        auto& s = *static_cast<RecordingStream*> (self);
        const int got = s.read (buffer, (int) std::min<size_t> (bytes, 1 << 20));
        return s.failed ? -1 : (mpg123_ssize_t) got;
    }

    static off_t seekTo (void* self, off_t offset, int whence)
    {
        auto& s = *static_cast<RecordingStream*> (self);
        const auto base = whence == SEEK_CUR ? s.getPosition() : whence == SEEK_END ? s.getTotalLength() : 0;
        s.setPosition (base + (juce::int64) offset);
        return (off_t) s.getPosition();
    }

    std::unique_ptr<RecordingStream> stream;
    mpg123_handle* handle = nullptr;
    int frameChannels = 1;
    bool foreign = false;
    int64_t nextFrameAt = 0, lastFrameBytes = 0, lastSamples = 0;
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

template <typename Decoder>
std::unique_ptr<RecordingDecoder> openOwnDecoder (const juce::File& file)
{
    auto stream = std::make_unique<RecordingStream> (file);

    if (! stream->openedOk())
        return {};

    auto decoder = std::make_unique<Decoder> (std::move (stream));
    return decoder->open() ? std::move (decoder) : nullptr;
}
} // namespace

std::unique_ptr<RecordingDecoder> openRecordingDecoder (juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".flac")
        return openOwnDecoder<FlacDecoder> (file);

    if (extension == ".ogg")
        return openOwnDecoder<VorbisDecoder> (file);

    if (extension == ".mp3")
        return openOwnDecoder<Mp3Decoder> (file);

    if (extension == ".wav" || extension == ".aif" || extension == ".aiff")
        return openFrameworkDecoder (formats, file);

    return {};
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

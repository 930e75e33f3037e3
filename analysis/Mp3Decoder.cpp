#include "DecoderParts.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

namespace vl::decoding
{

namespace
{
//==============================================================================
// MPEG audio frames, as far as the decoder looks at them itself.

/** A layer III frame header (four bytes), or not one. */
struct FrameHeader
{
    bool valid = false;
    bool mpeg1 = false;      // else MPEG 2 or 2.5: half the samples, a smaller side info
    bool mono = false;
    bool protectedByCrc = false;
    int bytes = 0;           // the whole frame, header included
    int sideInfoBytes = 0;
};

FrameHeader readFrameHeader (const uint8_t* h) noexcept
{
    static constexpr int bitrates1[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    static constexpr int bitrates2[] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
    static constexpr int rates[] = { 44100, 48000, 32000 };

    FrameHeader f;
    const int version = (h[1] >> 3) & 3;  // 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5
    const int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3;

    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0 || version == 1 || ((h[1] >> 1) & 3) != 1 || bitrateIndex == 0
        || bitrateIndex == 15 || rateIndex == 3)
        return f;

    f.mpeg1 = version == 3;
    f.mono = (h[3] >> 6) == 3;
    f.protectedByCrc = (h[1] & 1) == 0;
    const int rate = rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int kbps = f.mpeg1 ? bitrates1[bitrateIndex] : bitrates2[bitrateIndex];
    f.bytes = (f.mpeg1 ? 144000 : 72000) * kbps / rate + ((h[2] >> 1) & 1);
    f.sideInfoBytes = f.mpeg1 ? (f.mono ? 17 : 32) : (f.mono ? 9 : 17);
    f.valid = true;
    return f;
}

std::vector<uint8_t> readBytesAt (RecordingStream& stream, int64_t at, int64_t count)
{
    std::vector<uint8_t> bytes ((size_t) std::max<int64_t> (0, std::min<int64_t> (count, stream.getTotalLength() - at)));
    bytes.resize ((size_t) std::max (0, stream.readAt (at, bytes.data(), (int) bytes.size())));
    return bytes;
}

uint32_t bigEndian32 (const uint8_t* p) noexcept
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

/** Where the file that starts at `begin` ends, when it is one of several MP3 files joined end to end
    (cat a.mp3 b.mp3): its LAME/Xing header states its bytes, and after them another file begins
    (its tag, or a frame). Otherwise `end`: the rest is all one file. */
int64_t endOfJoinedPart (RecordingStream& stream, int64_t begin, int64_t end)
{
    const auto head = readBytesAt (stream, begin, 65536 + 10);
    size_t at = 0;

    if (head.size() >= 10 && std::memcmp (head.data(), "ID3", 3) == 0)
        at = 10 + (((size_t) (head[6] & 127) << 21) | ((size_t) (head[7] & 127) << 14) | ((size_t) (head[8] & 127) << 7)
                   | (size_t) (head[9] & 127))
             + ((head[5] & 0x10) != 0 ? 10 : 0);

    // The first frame: a header whose next frame's header follows where it says.
    for (; at + 4 <= head.size(); ++at)
    {
        const auto frame = readFrameHeader (head.data() + at);

        if (! frame.valid || at + (size_t) frame.bytes + 4 > head.size()
            || ! readFrameHeader (head.data() + at + (size_t) frame.bytes).valid)
            continue;

        const auto tagAt = at + 4 + (frame.protectedByCrc ? 2u : 0u) + (size_t) frame.sideInfoBytes;

        if (tagAt + 16 > head.size()
            || (std::memcmp (head.data() + tagAt, "Xing", 4) != 0 && std::memcmp (head.data() + tagAt, "Info", 4) != 0))
            return end;

        const auto flags = bigEndian32 (head.data() + tagAt + 4);

        if ((flags & 2) == 0)
            return end;

        const auto bytes = (int64_t) bigEndian32 (head.data() + tagAt + 8 + ((flags & 1) != 0 ? 4 : 0));
        const auto partEnd = begin + (int64_t) at + bytes;

        if (bytes <= frame.bytes || partEnd >= end)
            return end;

        // Another file follows: perhaps after this one's closing tag, starting with a tag or a frame.
        auto next = readBytesAt (stream, partEnd, 128 + 4);

        if (next.size() >= 3 && std::memcmp (next.data(), "TAG", 3) == 0)
            next.erase (next.begin(), next.begin() + std::min<std::ptrdiff_t> (128, (std::ptrdiff_t) next.size()));

        const bool follows = next.size() >= 4 && (std::memcmp (next.data(), "ID3", 3) == 0 || readFrameHeader (next.data()).valid);
        return follows ? partEnd : end;
    }

    return end;
}

/** What the side information of one layer III frame says, and whether it contradicts itself. */
struct FrameCheck
{
    bool sound = true;
    bool read = false;            // the side information was there to read
    bool overReaches = false;     // its data would start before what the frame before left: one of the two lies
    int64_t mainDataBegin = 0;    // bytes before this frame's own main data where its data starts
    int64_t mainDataBytes = 0;    // main data bytes the frame itself carries
};

/** A layer III frame (its bytes, header first) read for plain contradictions in its side
    information, which damage leaves and a sound frame never has. reservoir: the bytes the frames
    before left for this one (-1 unknown); on return what this frame leaves for the next. */
FrameCheck checkFrame (const std::vector<uint8_t>& bytes, int64_t& reservoir)
{
    FrameCheck check;
    const auto available = reservoir;
    reservoir = -1;

    if (bytes.size() < 4)
        return check;  // nothing to look at: libmpg123 knows better

    const uint8_t* h = bytes.data();
    const auto frame = readFrameHeader (h);
    const auto crcBytes = frame.protectedByCrc ? 2u : 0u;
    const uint8_t* body = h + 4;
    const auto bodyBytes = bytes.size() - 4;

    if (! frame.valid || bodyBytes < crcBytes + (size_t) frame.sideInfoBytes)
        return check;

    const uint8_t* side = body + crcBytes;

    if (frame.protectedByCrc)
    {
        // CRC-16 (x^16 + x^15 + x^2 + 1, starting at all ones) over the header's last two bytes and the side info.
        uint32_t crc = 0xffff;
        const auto feed = [&crc] (uint8_t byte)
        {
            for (int k = 7; k >= 0; --k)
            {
                const bool top = ((crc >> 15) & 1) != (uint32_t) ((byte >> k) & 1);
                crc = ((crc << 1) & 0xffff) ^ (top ? 0x8005u : 0u);
            }
        };

        feed (h[2]);
        feed (h[3]);

        for (int i = 0; i < frame.sideInfoBytes; ++i)
            feed (side[i]);

        if (crc != (((uint32_t) body[0] << 8) | body[1]))
        {
            check.sound = false;
            return check;
        }
    }

    size_t bit = 0;
    const auto take = [&] (int count)
    {
        uint32_t value = 0;

        for (int i = 0; i < count; ++i, ++bit)
            value = (value << 1) | ((side[bit >> 3] >> (7 - (bit & 7))) & 1u);

        return value;
    };

    const int channelCount = frame.mono ? 1 : 2;
    const auto mainDataBegin = (int64_t) take (frame.mpeg1 ? 9 : 8);
    take (frame.mpeg1 ? (frame.mono ? 5 : 3) : (frame.mono ? 1 : 2));

    if (frame.mpeg1)
        take (4 * channelCount);

    int64_t bits = 0;
    bool sound = true;

    for (int granule = 0; granule < (frame.mpeg1 ? 2 : 1); ++granule)
    {
        for (int channel = 0; channel < channelCount; ++channel)
        {
            bits += take (12);
            sound = sound && take (9) <= 288;  // big values: at most 576 lines in pairs
            take (8);
            take (frame.mpeg1 ? 4 : 9);

            if (take (1) != 0)
            {
                sound = sound && take (2) != 0;  // switched windows are never the normal block type
                take (1 + 10 + 9);
            }
            else
            {
                take (15 + 4 + 3);
            }

            take (frame.mpeg1 ? 3 : 2);
        }
    }

    const auto mainBytes = (int64_t) (bodyBytes - crcBytes - (size_t) frame.sideInfoBytes);
    check.overReaches = available >= 0 && mainDataBegin > available;
    sound = sound && bits <= (mainDataBegin + mainBytes) * 8 && ! check.overReaches;
    reservoir = sound ? mainDataBegin + mainBytes - (bits + 7) / 8 : -1;
    check.sound = sound;
    check.read = true;
    check.mainDataBegin = mainDataBegin;
    check.mainDataBytes = mainBytes;
    return check;
}

//==============================================================================
/** Part of the recording's bytes, [begin, end), that one libmpg123 handle reads as a whole file. */
struct ByteWindow
{
    RecordingStream* stream = nullptr;
    int64_t begin = 0, end = 0;
    int64_t at = 0;  // from begin
};

/** True for the header of an MPEG 1 layer II frame in joint stereo whose boundary (4 to 16
    subbands) lies beyond the subbands the frame codes (8 from 32 to 96 kbit/s, 12 of them at 32 kHz;
    27 or 30 above): such a frame decodes exactly as plain stereo, and libmpg123 says so on standard
    error for every one of them, whatever its quiet flag. */
bool jointStereoBeyondItsSubbands (const uint8_t* h) noexcept
{
    const int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3;

    if (h[0] != 0xff || (h[1] & 0xfe) != 0xfc || bitrateIndex < 1 || bitrateIndex > 6 || rateIndex == 3
        || (h[3] >> 6) != 1)
        return false;

    const int subbands = rateIndex == 2 ? 12 : 8;
    return 4 * ((h[3] >> 4) & 3) + 4 > subbands;
}

/** Passes such a frame's header to libmpg123 as plain stereo. libmpg123 reads a frame's header by
    itself (its four bytes, or one byte at a time while it looks for the next frame) and the body
    after it in one read: `count` bytes just read at `from` in the window, when they are so few, end
    the header it is reading. Reads of bodies are left as they are, so no audio data that looks like
    a header is ever changed. */
void passAsPlainStereo (ByteWindow& w, int64_t from, uint8_t* bytes, int count)
{
    if (count > 4 || from + count < 4)
        return;

    uint8_t header[4] = {};
    const int before = 4 - count;

    if (before > 0 && w.stream->readAt (w.begin + from - before, header, before) != before)
        return;

    std::memcpy (header + before, bytes, (size_t) count);

    if (jointStereoBeyondItsSubbands (header))
        bytes[count - 1] &= 0x0f;  // stereo; the mode extension means nothing there
}

/** A libmpg123 handle reading the window gaplessly as 32-bit float, with no resampling and no limit
    on the bytes it may skip to find the next frame; null when the bytes aren't MPEG audio. Gives the
    first frame's rate and channel count. */
mpg123_handle* openHandle (ByteWindow& window, long& rate, int& channels)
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
        auto& w = *static_cast<ByteWindow*> (self);
        const auto left = std::max<int64_t> (0, w.end - w.begin - w.at);
        w.stream->setPosition (w.begin + w.at);
        const int got = w.stream->read (buffer, (int) std::min<int64_t> ({ (int64_t) bytes, left, 1 << 20 }));

        if (got > 0)
            passAsPlainStereo (w, w.at, static_cast<uint8_t*> (buffer), got);

        w.at += got;
        return w.stream->failed ? -1 : (mpg123_ssize_t) got;
    };

    const auto seek = [] (void* self, off_t offset, int whence) -> off_t
    {
        auto& w = *static_cast<ByteWindow*> (self);
        const auto size = w.end - w.begin;
        const auto base = whence == SEEK_CUR ? w.at : whence == SEEK_END ? size : 0;
        w.at = std::clamp<int64_t> (base + (int64_t) offset, 0, size);
        return (off_t) w.at;
    };

    int encoding = 0;

    if (mpg123_replace_reader_handle (handle, read, seek, nullptr) != MPG123_OK
        || mpg123_open_handle (handle, &window) != MPG123_OK
        || mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || window.stream->failed
        || encoding != MPG123_ENC_FLOAT_32 || channels < 1)
    {
        mpg123_close (handle);
        mpg123_delete (handle);
        return nullptr;
    }

    return handle;
}

void closeHandle (mpg123_handle*& handle)
{
    if (handle != nullptr)
    {
        mpg123_close (handle);
        mpg123_delete (handle);
        handle = nullptr;
    }
}

/** True when the handle read a LAME header, so that its length is the encoder's own. */
bool knowsExactLength (mpg123_handle* handle)
{
    long delay = -1;
    double unused = 0.0;
    return mpg123_getstate (handle, MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK && delay >= 0;
}

juce::String rateChange (double from, long to)
{
    return "Its sample rate changes part-way through, from " + juce::String (from) + " Hz to " + juce::String (to) + " Hz.";
}

//==============================================================================
/** MP3 through libmpg123, gapless: the encoder's delay and padding that the LAME/Xing header
    states are removed. Files joined end to end are decoded one after the other, each with its own
    header's delay and padding. MP3 frames carry no position, so a stretch skipped over to find the
    next frame is taken as lost frames of the size before it, and becomes that much silence. A frame
    whose side information contradicts itself, fails its CRC or decodes far beyond full scale can't
    be trusted: it, the frames that take their data from its bytes, and the frame after them (which
    overlaps them) become silence too. Damage to the coded audio of a frame without a CRC can't be
    told from sound, and plays as it decodes. */
class Mp3Decoder final : public RecordingDecoder
{
public:
    explicit Mp3Decoder (std::unique_ptr<RecordingStream> s) : stream (std::move (s)) {}

    ~Mp3Decoder() override { closeHandle (handle); }

    bool open()
    {
        fileEnd = stream->getTotalLength();

        if (openPart (0) != Opened)
            return false;

        sampleRate = (double) partRate;
        channels = frameChannels;
        expectedLength = partExpected;

        // Only a file that is one whole part has a length stated in advance.
        if (window.end == fileEnd && partStated >= 0)
            statedLength = partStated;

        return true;
    }

    bool readNext (std::vector<float>& out) override
    {
        const auto start = out.size();
        previousEnd = std::numeric_limits<size_t>::max();  // the last stretch's frames are gone

        while (! finished && out.size() - start < stretchSize * frameWidth (*this))
        {
            off_t frameNumber = 0;
            unsigned char* audio = nullptr;
            size_t bytes = 0;
            const int status = partOver ? MPG123_DONE : mpg123_decode_frame (handle, &frameNumber, &audio, &bytes);

            if (stream->failed)
                return false;

            if (status == MPG123_DONE)
            {
                if (! nextPart())
                    return false;

                continue;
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

            addFrame (out, reinterpret_cast<const float*> (audio), bytes / (sizeof (float) * (size_t) frameChannels));
        }

        return true;
    }

private:
    enum PartOpening
    {
        Opened,
        NothingMore,
        Refused
    };

    /** Starts the part at byte begin: a handle over its bytes alone when its header says where it
        ends and another follows, else over the rest of the file. */
    PartOpening openPart (int64_t begin)
    {
        closeHandle (handle);
        window = { stream.get(), begin, endOfJoinedPart (*stream, begin, fileEnd), 0 };
        handle = openHandle (window, partRate, frameChannels);

        if (handle == nullptr)
            return NothingMore;

        if (sampleRate > 0.0 && (double) partRate != sampleRate)
        {
            whyNot = rateChange (sampleRate, partRate);
            return Refused;
        }

        const auto length = std::max<int64_t> (0, (int64_t) mpg123_length (handle));
        partExpected = window.end - window.begin > 0 ? (int64_t) ((double) length * (double) (fileEnd - begin)
                                                                  / (double) (window.end - window.begin))
                                                     : length;
        partStated = knowsExactLength (handle) ? length : -1;
        partStart = position;
        partOver = foreign = false;
        nextFrameAt = lastFrameBytes = lastSamples = 0;
        reservoir = -1;
        forgetMainData();
        silenceNext = false;
        return Opened;
    }

    /** At the end of a part: the next one, if the file goes on. False when it can't be read. */
    bool nextPart()
    {
        const auto got = position - partStart;
        const bool short_ = partStated >= 0 && got < partStated;
        statedSoFar += partStated >= 0 ? partStated : got;

        if (window.end < fileEnd)
        {
            const auto opening = openPart (window.end);

            if (opening == Refused)
                return false;

            if (opening == Opened)
            {
                expectedLength = std::max (expectedLength, position + partExpected);
                statedLength = -1;
                return true;
            }
        }

        finished = true;

        // A part that holds less than its header states: the file ends early (as a joined file, only
        // its last part can).
        if (short_)
        {
            endedEarly = true;
            statedLength = std::max (statedLength, statedSoFar);
        }

        return true;
    }

    static constexpr int64_t noDamage = std::numeric_limits<int64_t>::min();

    void forgetMainData() noexcept
    {
        mainDataAt = 0;
        damagedMainDataEnd = noDamage;
    }

    void addFrame (std::vector<float>& out, const float* samples, size_t count)
    {
        mpg123_frameinfo2 info {};
        const auto at = window.begin + (int64_t) mpg123_framepos (handle);
        FrameCheck check;

        if (mpg123_info (handle, &info) == MPG123_OK && info.framesize > 0)
        {
            const int spf = std::max (0, mpg123_spf (handle));

            if (lastFrameBytes > 0 && at > nextFrameAt)
            {
                const auto lost = (int64_t) std::llround ((double) (at - nextFrameAt) / (double) lastFrameBytes) * lastSamples;
                out.insert (out.end(), (size_t) lost * frameWidth (*this), 0.0f);
                position += lost;
                damagedSamples += lost;
                reservoir = -1;  // what the lost frames left is unknown
                forgetMainData();
            }

            // The frame's own bytes, read again (most often still in the stream's buffer).
            frameBytes.resize ((size_t) info.framesize);
            frameBytes.resize ((size_t) std::max (0, stream->readAt (at, frameBytes.data(), (int) frameBytes.size())));
            check = checkFrame (frameBytes, reservoir);

            nextFrameAt = at + info.framesize;
            lastFrameBytes = info.framesize;
            lastSamples = spf;
        }

        const auto values = count * (size_t) frameChannels;
        bool trusted = check.sound;

        for (size_t i = 0; i < values && trusted; ++i)
            trusted = std::abs (samples[i]) <= 4.0f;  // 12 dB beyond full scale: garbage, not audio

        // A frame whose main data starts among an untrusted frame's bytes decodes from them; the
        // frame after either overlaps it. Silence covers them all.
        const bool readsDamage = check.read && mainDataAt - check.mainDataBegin < damagedMainDataEnd;
        const bool silence = ! trusted || readsDamage || silenceNext;
        silenceNext = ! trusted || readsDamage;

        if (! trusted)
            damagedMainDataEnd = mainDataAt + check.mainDataBytes;

        if (check.read)
            mainDataAt += check.mainDataBytes;
        else
            forgetMainData();  // the main data's layout is lost

        // The frame before may be the one whose side information lied: silence it too while it is
        // still at hand.
        const auto width = frameWidth (*this);

        if (check.overReaches && ! previousSilent && previousEnd == out.size() && previousCount * width <= out.size())
        {
            std::fill (out.end() - (std::ptrdiff_t) (previousCount * width), out.end(), 0.0f);
            damagedSamples += (int64_t) previousCount;
        }

        if (silence)
            out.insert (out.end(), count * width, 0.0f);
        else
            appendInterleaved (*this, out, samples, frameChannels, count);

        damagedSamples += silence ? (int64_t) count : 0;
        previousSilent = silence;
        previousCount = count;
        previousEnd = out.size();

        position += (int64_t) count;

        // Frames lost to damage put the decoder's count of them behind, and it then leaves the
        // encoder's padding at the end: the LAME header's length stands.
        if (partStated >= 0 && position - partStart > partStated)
        {
            const auto extra = std::min<int64_t> (position - partStart - partStated, (int64_t) count);
            out.resize (out.size() - (size_t) extra * width);
            position -= extra;
            partOver = true;
        }
    }

    std::unique_ptr<RecordingStream> stream;
    mpg123_handle* handle = nullptr;
    ByteWindow window;
    int64_t fileEnd = 0;
    long partRate = 0;
    int frameChannels = 1;
    bool foreign = false, partOver = false, silenceNext = false;
    int64_t partStart = 0, partStated = -1, partExpected = 0, statedSoFar = 0;
    int64_t nextFrameAt = 0, lastFrameBytes = 0, lastSamples = 0;
    int64_t reservoir = -1;
    int64_t mainDataAt = 0;          // main data bytes of the frames so far, counted as one stream
    int64_t damagedMainDataEnd = noDamage;  // end of the last untrusted frame's main data in that count
    std::vector<uint8_t> frameBytes;
    bool previousSilent = false;
    size_t previousCount = 0, previousEnd = 0;  // the last frame's samples, ending at previousEnd of the stretch
};

} // namespace

std::unique_ptr<RecordingDecoder> openMp3Decoder (std::unique_ptr<RecordingStream> stream)
{
    auto decoder = std::make_unique<Mp3Decoder> (std::move (stream));
    return decoder->open() ? std::move (decoder) : nullptr;
}

} // namespace vl::decoding

#include "DecoderParts.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vl::decoding
{

namespace
{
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
        lastKnownBytes = audioStart = (int64_t) ov_raw_tell (&file);
        return true;
    }

    bool readNext (std::vector<float>& out) override
    {
        const auto start = out.size();
        const auto width = frameWidth (*this);

        while (! finished && out.size() - start < stretchSize * width)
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
                endedEarly = ! lastPageEndsStream();
                break;
            }

            const auto* info = ov_info (&file, link);

            if (info == nullptr || info->channels < 1)
                return false;

            // A chain of streams at different rates can't be one recording at one rate.
            if ((double) info->rate != sampleRate)
            {
                whyNot = "Its sample rate changes part-way through, from " + juce::String (sampleRate) + " Hz to "
                         + juce::String (info->rate) + " Hz.";
                return false;
            }

            appendPlanar (*this, holding ? held : out, pcm, info->channels, (size_t) got);

            if (! holding)
            {
                position += got;
                lastKnownBytes = (int64_t) ov_raw_tell (&file);
            }
            else if ((int64_t) ov_raw_tell (&file) > holeBytes)
            {
                // The page after the hole has been taken in whole: its position stands.
                release (out, (int64_t) ov_pcm_tell (&file) - (int64_t) (held.size() / width));
            }
        }

        return true;
    }

    // Where the stream stands where the pages say (no hole held back, none placed short), libvorbisfile
    // can seek to the same sample and decode on from it exactly as before.
    ResumePoint resumePoint() const override
    {
        if (finished || holding || position <= 0 || (int64_t) ov_pcm_tell (const_cast<OggVorbis_File*> (&file)) != position)
            return {};

        return { position, lastKnownBytes, damagedSamples, nonFiniteSamples };
    }

    bool resumeFrom (const ResumePoint& point) override
    {
        if (point.position <= 0 || position != 0 || ov_pcm_seek (&file, (ogg_int64_t) point.position) != 0
            || (int64_t) ov_pcm_tell (&file) != point.position || stream->failed)
            return false;

        position = point.position;
        damagedSamples = point.damagedSamples;
        nonFiniteSamples = point.nonFiniteSamples;
        lastKnownBytes = point.byte;
        return true;
    }

private:
    /** Whether the file's last whole page (checksum intact) closes its stream, as every Ogg stream
        that was written to its end does. A file cut off part-way ends in a page cut short, after
        one that doesn't; a file whose end can't be found is taken as whole. */
    bool lastPageEndsStream()
    {
        // A page is at most 65307 bytes: the last whole one starts within twice that of the end.
        const auto length = stream->getTotalLength();
        const auto from = std::max<int64_t> (0, length - 2 * 65307);
        std::vector<uint8_t> tail ((size_t) (length - from));
        stream->setPosition (from);

        if (stream->read (tail.data(), (int) tail.size()) != (int) tail.size())
            return true;

        for (auto at = (int64_t) tail.size() - 27; at >= 0; --at)
        {
            const auto* page = tail.data() + at;

            if (std::memcmp (page, "OggS", 4) != 0 || page[4] != 0)
                continue;

            const auto segments = (int64_t) page[26];
            auto size = 27 + segments;

            if (at + size > (int64_t) tail.size())
                continue;

            for (int64_t i = 0; i < segments; ++i)
                size += page[27 + i];

            if (at + size <= (int64_t) tail.size() && oggChecksumHolds (page, (size_t) size))
                return (page[5] & 4) != 0;
        }

        return true;
    }

    /** The page's CRC-32 (polynomial 0x04c11db7, not reflected), computed with its own field as 0. */
    static bool oggChecksumHolds (const uint8_t* page, size_t size)
    {
        uint32_t crc = 0;

        for (size_t i = 0; i < size; ++i)
        {
            crc ^= (uint32_t) (i >= 22 && i < 26 ? 0 : page[i]) << 24;

            for (int k = 0; k < 8; ++k)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }

        const auto stored = (uint32_t) page[22] | ((uint32_t) page[23] << 8) | ((uint32_t) page[24] << 16)
                            | ((uint32_t) page[25] << 24);
        return crc == stored;
    }

    /** Places the held-back audio at start, after the silence for what the hole lost. */
    void release (std::vector<float>& out, int64_t start)
    {
        if (! holding)
            return;

        const auto bytes = (int64_t) ov_raw_tell (&file) - lastKnownBytes;
        const auto width = (int64_t) frameWidth (*this);
        const auto frames = (int64_t) held.size() / width;
        const auto skip = placeStretch (*this, out, start, frames, mostLostIn (bytes, position, lastKnownBytes - audioStart, 2 * 4096));
        out.insert (out.end(), held.begin() + (std::ptrdiff_t) (skip * width), held.end());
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
    int64_t holeBytes = 0, lastKnownBytes = 0, audioStart = 0;
};
} // namespace

std::unique_ptr<RecordingDecoder> openVorbisDecoder (std::unique_ptr<RecordingStream> stream)
{
    auto decoder = std::make_unique<VorbisDecoder> (std::move (stream));
    return decoder->open() ? std::move (decoder) : nullptr;
}

} // namespace vl::decoding

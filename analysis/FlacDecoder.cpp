#include "DecoderParts.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <utility>

namespace vl::decoding
{

namespace
{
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
        lastFrameEnd = lastWriteEnd = audioStart = FLAC__stream_decoder_get_decode_position (decoder, &at) ? (int64_t) at : 0;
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
        least the stream's smallest frame size (8 bytes when it doesn't say), and the stream so far
        tells how much audio a byte holds. */
    int64_t mostLost (int64_t byteEnd, int64_t frames) const noexcept
    {
        const auto bytes = std::max<int64_t> (0, byteEnd - lastFrameEnd);
        const auto block = std::max (maxBlockSize, frames);
        return std::min ((bytes / minFrameBytes + 1) * block,
                         mostLostIn (bytes, position, lastFrameEnd - audioStart, 2 * block));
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
    int64_t audioStart = 0;    // byte position of the first frame
    int64_t lastFrameEnd = 0;  // byte position after the last frame placed
    int64_t lastWriteEnd = 0;  // byte position at the last frame written to us
    int64_t standInEnd = 0;    // where the stand-ins since then reached
    int64_t lastSilentCount = 0;  // samples of the last frame placed, when it was silent
};
} // namespace

std::unique_ptr<RecordingDecoder> openFlacDecoder (std::unique_ptr<RecordingStream> stream)
{
    auto decoder = std::make_unique<FlacDecoder> (std::move (stream));
    return decoder->open() ? std::move (decoder) : nullptr;
}

} // namespace vl::decoding

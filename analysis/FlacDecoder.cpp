#include "DecoderParts.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <utility>

namespace vl::decoding
{

namespace
{
/** FLAC through libFLAC's stream decoder. Every frame carries its first sample's number and CRCs:
    each frame that decodes cleanly is placed at its own number, and what lies between two such
    frames (frames lost, or failing a CRC) becomes silence of its own length.

    libFLAC, left to itself, stands in for lost frames with silence and silences the good frame
    after them too; such a step is taken back and its search made afresh, where libFLAC knows of no
    gap to fill. A frame whose number jumps further than the bytes passed over could have held is
    held back until the next frame agrees with it: a damaged header then costs its own frame, never
    hours of silence. */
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
        lastFrameEnd = audioStart = FLAC__stream_decoder_get_decode_position (decoder, &at) ? (int64_t) at : 0;
        errorSinceFrame = false;  // only damage among the frames counts
        return true;
    }

    bool readNext (std::vector<float>& out) override
    {
        target = &out;
        const auto start = out.size();

        while (! finished && out.size() - start < stretchSize * frameWidth (*this))
        {
            // Where this frame's search starts, and what to go back to if it has to be taken back.
            FLAC__uint64 at = 0;
            const bool canRetake = FLAC__stream_decoder_get_decode_position (decoder, &at);
            const Placed before { out.size(), position, damagedSamples, lastFrameEnd, errorSinceFrame, held };
            writes = 0;

            if (! FLAC__stream_decoder_process_single (decoder) || stream->failed)
                return false;

            // libFLAC found a gap in the frame numbers and filled it with frames of silence, the good
            // frame after it silenced too. Taken back and read again from a fresh search, which knows
            // of no gap: the good frame comes as it is, and the gap is filled here.
            if (writes > 1 && canRetake)
            {
                out.resize (before.samples);
                position = before.position;
                damagedSamples = before.damaged;
                lastFrameEnd = before.lastFrameEnd;
                errorSinceFrame = before.errorSinceFrame;
                held = before.held;

                FLAC__stream_decoder_flush (decoder);
                stream->setPosition ((juce::int64) at);

                if (! FLAC__stream_decoder_process_single (decoder) || stream->failed)
                    return false;
            }

            if (FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            {
                finishAtEnd (out);
                break;
            }
        }

        if (finished && statedLength > 0 && position < statedLength)
            endedEarly = true;

        return true;
    }

    // Between two frames, with nothing held back and no error since the last frame, all the decoder
    // knows is where it is and what it counted: a fresh search from there, as after a taken-back
    // step, goes on exactly as the decode would have.
    ResumePoint resumePoint() const override
    {
        if (finished || held.held || errorSinceFrame || position <= 0)
            return {};

        return { position, lastFrameEnd, damagedSamples, nonFiniteSamples };
    }

    bool resumeFrom (const ResumePoint& point) override
    {
        if (point.position < 0 || position != 0 || ! FLAC__stream_decoder_flush (decoder))
            return false;

        stream->setPosition ((juce::int64) point.byte);
        position = point.position;
        damagedSamples = point.damagedSamples;
        nonFiniteSamples = point.nonFiniteSamples;
        lastFrameEnd = point.byte;
        errorSinceFrame = false;
        return true;
    }

private:
    /** A frame whose number is not yet believed, waiting for the next frame to agree. */
    struct HeldFrame
    {
        bool held = false;
        int64_t start = 0;
        std::vector<float> samples;
    };

    /** What the frames placed so far have done, to go back to. */
    struct Placed
    {
        size_t samples;
        int64_t position, damaged, lastFrameEnd;
        bool errorSinceFrame;
        HeldFrame held;
    };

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
        d.bitsPerSample = (int) info.bits_per_sample;
        d.statedLength = info.total_samples > 0 ? (int64_t) std::min<FLAC__uint64> (info.total_samples, (FLAC__uint64) 1 << 62) : -1;
        d.expectedLength = std::max<int64_t> (0, d.statedLength);
        d.maxBlockSize = std::max<int64_t> (16, (int64_t) info.max_blocksize);
        d.fixedBlockSize = info.min_blocksize == info.max_blocksize ? (int64_t) info.max_blocksize : 0;
        d.minFrameBytes = std::max<int64_t> (8, (int64_t) info.min_framesize);
    }

    // libFLAC may stand in for a frame that fails its CRC with a silent frame: noted, so that a
    // silent frame after an error is known for what it is.
    static void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self)
    {
        static_cast<FlacDecoder*> (self)->errorSinceFrame = true;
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

    /** The most silence a gap may ever make, however well the frames around it agree: what the whole
        file could hold, and no more than its header states. */
    bool couldBeGap (int64_t start, int64_t frames) const noexcept
    {
        const auto fileBound = mostLostIn (stream->getTotalLength() - audioStart, position, lastFrameEnd - audioStart,
                                           2 * std::max (maxBlockSize, frames));
        return start - position <= fileBound && (statedLength <= 0 || start + frames <= statedLength);
    }

    /** Silence for what was lost before start, counted as damage. */
    void fillTo (std::vector<float>& out, int64_t start)
    {
        if (start <= position)
            return;

        out.insert (out.end(), (size_t) (start - position) * frameWidth (*this), 0.0f);
        damagedSamples += start - position;
        position = start;
    }

    /** Appends a decoded frame starting at start; what overlaps audio already placed is dropped. */
    void append (std::vector<float>& out, int64_t start, const float* samples, int64_t frames)
    {
        fillTo (out, start);
        const auto skip = std::min (frames, position - start);
        const auto width = (int64_t) frameWidth (*this);
        out.insert (out.end(), samples + skip * width, samples + frames * width);
        position += frames - skip;
    }

    int64_t heldFrames() const noexcept { return (int64_t) (held.samples.size() / frameWidth (*this)); }

    /** The held frame's number is not believed: its length becomes silence where it came. */
    void dropHeld (std::vector<float>& out)
    {
        if (! held.held)
            return;

        fillTo (out, position + heldFrames());
        held.held = false;
    }

    void placeHeld (std::vector<float>& out)
    {
        append (out, held.start, held.samples.data(), heldFrames());
        held.held = false;
    }

    void finishAtEnd (std::vector<float>& out)
    {
        finished = true;

        // A last frame far from its neighbour counts when it ends where the header says the stream does.
        if (held.held)
        {
            const auto frames = heldFrames();

            if (held.start + frames == statedLength && couldBeGap (held.start, frames))
                placeHeld (out);
            else
                dropHeld (out);
        }

        // Damage at the very end: silence up to the stated length when the bytes after the last
        // frame could have held that much; a file cut off part-way simply ends early.
        if (errorSinceFrame && statedLength > position
            && statedLength - position <= mostLost (stream->getTotalLength(), 0))
            fillTo (out, statedLength);
    }

    static FLAC__StreamDecoderWriteStatus writeFrame (const FLAC__StreamDecoder* decoder, const FLAC__Frame* frame,
                                                      const FLAC__int32* const buffer[], void* self)
    {
        auto& d = *static_cast<FlacDecoder*> (self);
        auto& out = *d.target;
        const auto& header = frame->header;
        ++d.writes;
        const auto frames = (int64_t) header.blocksize;
        const int channels = (int) header.channels;
        const auto start = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                               ? (int64_t) std::min<FLAC__uint64> (header.number.sample_number, (FLAC__uint64) 1 << 61)
                               : (int64_t) std::min<int64_t> ((int64_t) header.number.frame_number
                                                                  * (d.fixedBlockSize > 0 ? d.fixedBlockSize : frames),
                                                              (int64_t) 1 << 61);

        const auto silent = [&]
        {
            for (int c = 0; c < channels; ++c)
                for (int64_t i = 0; i < frames; ++i)
                    if (buffer[c][i] != 0)
                        return false;

            return true;
        };

        // libFLAC's own stand-in for a damaged frame: its place is filled from the next real frame.
        if (d.errorSinceFrame && silent())
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;

        FLAC__uint64 end = 0;
        const auto frameEnd = FLAC__stream_decoder_get_decode_position (decoder, &end) ? (int64_t) end : d.lastFrameEnd;

        const float scale = 1.0f / (float) (int64_t (1) << (std::clamp ((int) header.bits_per_sample, 1, 32) - 1));
        const auto width = frameWidth (d);

        // The frame's samples as the decoder gives them, frames x width floats from `to` on.
        const auto convert = [&] (float* to)
        {
            if (d.allChannels && channels == d.channels)
            {
                // Every channel as it is, interleaved.
                for (int c = 0; c < channels; ++c)
                    for (int64_t i = 0; i < frames; ++i)
                        to[(size_t) i * width + (size_t) c] = (float) buffer[c][i] * scale;

                return;
            }

            for (int64_t i = 0; i < frames; ++i)
            {
                float sum = 0.0f;

                for (int c = 0; c < channels; ++c)
                    sum += (float) buffer[c][i] * scale;

                to[i] = channels == 1 ? sum : sum / (float) channels;
            }

            // A frame of another channel count than the stream's: its mix in every channel.
            if (width > 1)
            {
                for (auto i = (size_t) frames; i-- > 0;)
                {
                    const float mix = to[i];
                    std::fill_n (to + i * width, width, mix);
                }
            }
        };

        // A frame held back is believed when this one carries on from it.
        if (d.held.held)
        {
            if (start == d.held.start + d.heldFrames() && d.couldBeGap (d.held.start, frames))
                d.placeHeld (out);
            else
                d.dropHeld (out);
        }

        const bool nearby = start <= d.position || start - d.position <= d.mostLost (frameEnd, frames) - frames;

        if (nearby && start == d.position)
        {
            // The usual case: straight after what was placed.
            const auto at = out.size();
            out.resize (at + (size_t) frames * width);
            convert (out.data() + at);
            d.position += frames;
        }
        else if (nearby)
        {
            d.scratch.resize ((size_t) frames * width);
            convert (d.scratch.data());
            d.append (out, start, d.scratch.data(), frames);
        }
        else
        {
            d.held.held = true;
            d.held.start = start;
            d.held.samples.resize ((size_t) frames * width);
            convert (d.held.samples.data());
        }

        d.errorSinceFrame = false;
        d.lastFrameEnd = frameEnd;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    std::unique_ptr<RecordingStream> stream;
    FLAC__StreamDecoder* decoder = nullptr;
    std::vector<float>* target = nullptr;
    std::vector<float> scratch;
    HeldFrame held;
    bool haveInfo = false, errorSinceFrame = false;
    int64_t maxBlockSize = 65535, fixedBlockSize = 0, minFrameBytes = 8;
    int writes = 0;  // frames libFLAC wrote in the current step
    int64_t audioStart = 0;    // byte position of the first frame
    int64_t lastFrameEnd = 0;  // byte position after the last frame decoded
};
} // namespace

std::unique_ptr<RecordingDecoder> openFlacDecoder (std::unique_ptr<RecordingStream> stream)
{
    auto decoder = std::make_unique<FlacDecoder> (std::move (stream));
    return decoder->open() ? std::move (decoder) : nullptr;
}

} // namespace vl::decoding

#pragma once

#include "RecordingDecoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vl
{

/** A FLAC, Ogg Vorbis or MP3 recording read again exactly as the loader decodes it, at the file's own
    channels: every sample where the loader put it, what was lost silence of its own length, a file
    cut short only what it holds. For reading a recording again at export.

    Samples come as the file states them: FLAC as left-justified integers of its own bits, Ogg Vorbis
    and MP3 as 32-bit floats (usesFloatingPointData).

    The decoders only go forward, so reads are served by a few cursors, each a decoder that keeps the
    stretches it decoded last. Reads in order, or up to a few seconds behind the furthest one, cost
    one decode of the file; a read behind every cursor's stretches starts one afresh (the least
    recently used, when all are busy): for FLAC and Ogg Vorbis at the last place passed before it
    where decoding can go on (one about every stretch, where nothing was being mended), for MP3 at
    the file's start. So does a read far ahead of every cursor when such a place lies much nearer.

    The length is the one the file states (0 when it states none) until a cursor meets the end: from
    then on lengthInSamples is the decoded length, and decodedLength() says it. Reads past the end
    give silence; a read that a decoder gave up on fails.

    One thread at a time. */
class DecodedRecordingReader final : public juce::AudioFormatReader
{
public:
    /** Null when the file isn't FLAC, Ogg Vorbis or MP3 by its extension, or can't be opened as one. */
    static std::unique_ptr<DecodedRecordingReader> open (const juce::File& file);

    ~DecodedRecordingReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The decoded length once a cursor has met the end of the file; -1 before. */
    int64_t decodedLength() const noexcept { return endKnown ? end : -1; }

    /** Decodes what no cursor has reached yet, to the end of the file. False when the decoder gave up. */
    bool finish();

    /** What the decode of the whole file had to mend, in the loader's words said of an export ("... is
        damaged: 93 ms of it could not be decoded and is exported as silence."), one sentence a line;
        "" when nothing. Decodes to the end first (finish), and adds why a decoder gave up, if one did. */
    juce::String describeMends();

private:
    struct Stretch
    {
        int64_t first = 0;  // the frame number of samples[0]
        std::vector<float> samples;  // interleaved, `width` a frame

        int64_t end (size_t width) const noexcept { return first + (int64_t) (samples.size() / width); }
    };

    struct Cursor
    {
        std::unique_ptr<RecordingDecoder> decoder;
        std::vector<Stretch> stretches;  // in order, the last ending at the decoder's position
        uint64_t lastUse = 0;
    };

    DecodedRecordingReader (const juce::File& file, std::unique_ptr<RecordingDecoder> first, bool integers);

    /** A cursor whose stretches hold frame, decoding on to it when needed; null when the file ends
        before it or a decoder gave up (`failed`). */
    Cursor* cursorHolding (int64_t frame);

    /** Decodes the cursor's next stretch, dropping those that end before keepFrom. */
    bool advance (Cursor& cursor, int64_t keepFrom);

    /** A cursor at the last resume point at or before frame, else at the file's start: a new one
        while there are fewer than the most, else the least recently used one started again. Null
        when the file can't be opened again. */
    Cursor* freshCursor (int64_t frame);

    /** The last resume point at or before frame; null (or 0) when there is none. */
    const RecordingDecoder::ResumePoint* resumePointAtOrBefore (int64_t frame) const;
    int64_t lastResumePointAtOrBefore (int64_t frame) const;

    void noteEnd (const RecordingDecoder& decoder);

    /** count interleaved frames to channelsOut channels (any of them null), as the reader delivers them. */
    void deinterleave (const float* from, int* const* to, int channelsOut, int count) const noexcept;

    const juce::File file;
    const size_t width;     // floats a frame
    const bool integers;    // delivered as left-justified integers
    std::vector<std::unique_ptr<Cursor>> cursors;
    std::vector<std::vector<float>> spare;  // buffers of dropped stretches, for the next ones
    std::vector<RecordingDecoder::ResumePoint> resumePoints;  // in order of position
    uint64_t uses = 0;
    bool endKnown = false;
    int64_t end = 0;
    bool failed = false;
    juce::String whyNot;  // the decoder's own reason, when one gave up with one
    juce::String mends;   // describeMends of the decoder that met the end (or gave up)

    JUCE_DECLARE_NON_COPYABLE (DecodedRecordingReader)
};

} // namespace vl

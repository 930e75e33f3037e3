/*
 * Serves the reader's sample requests from a few forward-only decoder cursors, each keeping the
 * interleaved stretches it decoded last. readSamples walks the requested range, writing silence
 * before frame 0 and past a known end, and copies each stretch that overlaps it through
 * deinterleave. cursorHolding finds a cursor whose stretches hold the next frame, or moves the
 * nearest cursor behind it forward with advance, or has freshCursor start one at a resume point.
 * advance decodes one stretch at a time, recycles dropped buffers through `spare` and records
 * resume points and the end. Once `failed` is set, cursorHolding returns null for every frame, so
 * every later read that reaches a cursor fails.
 */
#include "DecodedRecordingReader.h"

#include "DecoderParts.h"

#include <algorithm>

namespace vl
{

namespace
{
// freshCursor reuses the least recently used cursor once this many exist.
constexpr size_t maxCursors = 4;
// Freed stretch buffers beyond this many are released rather than kept for reuse.
constexpr size_t maxSpare = 4;
// advance keeps stretches ending after frame - keepBehind, so a read up to two stretches behind
// the last one needs no new decode; cursorHolding also uses it as the distance a resume point must
// save before a fresh start is preferred.
constexpr int64_t keepBehind = 2 * (int64_t) decoding::stretchSize;  // frames kept behind a read

/** count samples `stride` floats apart (scaled to -1..1 by an integer recording's decoder) as
    left-justified integers: exact for up to 24 bits, within the float's precision beyond. Gathered,
    then scaled and clamped by the framework's vector operations (2147483520 is the largest float
    below 2^31), then converted: a third of the time of doing it sample by sample. */
template <size_t stride>
void toLeftJustified (const float* from, size_t runtimeStride, int* to, int count) noexcept
{
    // A stride of 0 takes the step from runtimeStride; the fixed strides 1 and 2 give the compiler
    // a constant step.
    const auto step = stride > 0 ? stride : runtimeStride;
    float scaled[1024];

    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, 1024);

        for (int i = 0; i < n; ++i)
            scaled[i] = from[(size_t) (done + i) * step];

        // Scaling by 2^31 maps -1..1 onto the whole int range, e.g. 0.5 becomes 1073741824; 1.0
        // would become 2^31, which does not fit in an int, so the clip holds it at 2147483520
        // before the conversion.
        juce::FloatVectorOperations::multiply (scaled, 2147483648.0f, n);
        juce::FloatVectorOperations::clip (scaled, scaled, -2147483648.0f, 2147483520.0f, n);

        for (int i = 0; i < n; ++i)
            to[done + i] = (int) scaled[i];

        done += n;
    }
}
} // namespace

// Integer recordings go out as left-justified ints; float recordings put each float's bits into
// the int buffers, as the reader gives them when usesFloatingPointData is set.
void DecodedRecordingReader::deinterleave (const float* from, int* const* to, int channelsOut, int count) const noexcept
{
    for (int c = 0; c < channelsOut; ++c)
    {
        if (to[c] == nullptr)
            continue;

        if (integers)
        {
            // With one channel in the file channelsOut is at most 1, so only c = 0 gets here and
            // `from` needs no offset.
            if (width == 1)
                toLeftJustified<1> (from, 1, to[c], count);
            else if (width == 2)
                toLeftJustified<2> (from + c, 2, to[c], count);
            else
                toLeftJustified<0> (from + c, width, to[c], count);

            continue;
        }

        // The destination holds floats in place of ints here, because usesFloatingPointData is
        // true.
        auto* floats = reinterpret_cast<float*> (to[c]);

        for (int i = 0; i < count; ++i)
            floats[i] = from[(size_t) i * width + (size_t) c];
    }
}

std::unique_ptr<DecodedRecordingReader> DecodedRecordingReader::open (const juce::File& file)
{
    auto decoder = decoding::openLibraryDecoder (file);

    // The `! (x > 0.0)` form rejects NaN rates as well as zero and negative ones; the channel
    // bound lets readSamples use a fixed-size pointer array.
    if (decoder == nullptr || ! (decoder->sampleRate > 0.0) || decoder->channels < 1 || decoder->channels > maxRecordingChannels)
        return {};

    // Only a bit depth of 1 to 32 is delivered as integers; any other value, 0 included, gives
    // float output.
    const bool integers = decoder->bitsPerSample > 0 && decoder->bitsPerSample <= 32;
    return std::unique_ptr<DecodedRecordingReader> (new DecodedRecordingReader (file, std::move (decoder), integers));
}

DecodedRecordingReader::DecodedRecordingReader (const juce::File& f, std::unique_ptr<RecordingDecoder> first, bool ints)
    : juce::AudioFormatReader (nullptr, "Decoded recording"),
      file (f),
      width ((size_t) first->channels),
      integers (ints)
{
    sampleRate = first->sampleRate;
    numChannels = (unsigned int) first->channels;
    bitsPerSample = integers ? (unsigned int) first->bitsPerSample : 32;
    usesFloatingPointData = ! integers;
    // The stated length when the decoder has one (non-negative), else its expected length, never
    // below 0; noteEnd replaces it with the decoded length.
    lengthInSamples = std::max<int64_t> (0, first->statedLength >= 0 ? first->statedLength : first->expectedLength);

    // Every decoder in a cursor gives all channels interleaved, `width` floats a frame, which
    // Stretch::end and deinterleave rely on.
    first->allChannels = true;
    auto cursor = std::make_unique<Cursor>();
    cursor->decoder = std::move (first);
    cursors.push_back (std::move (cursor));
}

DecodedRecordingReader::~DecodedRecordingReader() = default;

bool DecodedRecordingReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                          juce::int64 startSampleInFile, int numSamples)
{
    // No channel past the file's own is written.
    const int channelsOut = std::min (numDestChannels, (int) numChannels);
    auto at = (int64_t) startSampleInFile;
    auto offset = startOffsetInDestBuffer;
    auto count = numSamples;

    while (count > 0)
    {
        // Frames before 0 never go to cursorHolding; they are always silence.
        auto* cursor = at >= 0 ? cursorHolding (at) : nullptr;

        if (cursor == nullptr)
        {
            // A null cursor after a decoder gave up fails the whole read instead of returning
            // silence for it.
            if (failed)
                return false;

            // Before the start or past the end: silence.
            const auto n = at < 0 ? (int) std::min<int64_t> (count, -at) : count;

            // E.g. at = -100 with count 300 zeroes 100 frames, and the next pass starts at frame
            // 0; past the known end n is the whole remaining count.
            for (int c = 0; c < channelsOut; ++c)
                if (destChannels[c] != nullptr)
                    std::fill_n (destChannels[c] + offset, n, 0);

            at += n;
            offset += n;
            count -= n;
            continue;
        }

        // Stretches are in order and follow one another, so one pass can carry a read across
        // several; when they run out the outer loop asks cursorHolding again.
        for (const auto& stretch : cursor->stretches)
        {
            const auto stretchEnd = stretch.end (width);

            if (count == 0 || at < stretch.first || at >= stretchEnd)
                continue;

            const auto n = (int) std::min<int64_t> (count, stretchEnd - at);
            const float* from = stretch.samples.data() + (size_t) (at - stretch.first) * width;

            // channelsOut never exceeds maxRecordingChannels, because open refuses more channels.
            int* to[maxRecordingChannels] = {};

            for (int c = 0; c < channelsOut; ++c)
                to[c] = destChannels[c] != nullptr ? destChannels[c] + offset : nullptr;

            deinterleave (from, to, channelsOut, n);

            at += n;
            offset += n;
            count -= n;
        }
    }

    return true;
}

DecodedRecordingReader::Cursor* DecodedRecordingReader::cursorHolding (int64_t frame)
{
    if (failed || (endKnown && frame >= end))
        return nullptr;

    // A cursor already holding the frame needs no decoding; stamping lastUse keeps it from being
    // the least recently used one.
    for (auto& cursor : cursors)
    {
        for (const auto& stretch : cursor->stretches)
        {
            if (frame >= stretch.first && frame < stretch.end (width))
            {
                cursor->lastUse = ++uses;
                return cursor.get();
            }
        }
    }

    // The cursor nearest behind the frame goes on to it, unless decoding can resume much nearer.
    Cursor* nearest = nullptr;

    // Of the cursors whose decoder has not yet passed the frame, the one furthest along needs the
    // least decoding to reach it.
    for (auto& cursor : cursors)
        if (cursor->decoder->position <= frame && (nearest == nullptr || cursor->decoder->position > nearest->decoder->position))
            nearest = cursor.get();

    // E.g. nearest at frame 10000 and a resume point at 500000: with keepBehind 131072, 500000 >
    // 141072, so a fresh cursor starting at the resume point is used.
    if (nearest != nullptr && lastResumePointAtOrBefore (frame) > nearest->decoder->position + keepBehind)
        nearest = nullptr;

    // freshCursor gives null only when the file can't be reopened or no longer matches its rate
    // and channels.
    if (nearest == nullptr && (nearest = freshCursor (frame)) == nullptr)
    {
        failed = true;
        return nullptr;
    }

    nearest->lastUse = ++uses;

    while (nearest->decoder->position <= frame)
    {
        // A finished decoder still at or before the frame means the frame lies past the file's
        // end: null here makes readSamples write silence.
        if (nearest->decoder->finished)
        {
            noteEnd (*nearest->decoder);
            return nullptr;
        }

        if (! advance (*nearest, frame - keepBehind))
            return nullptr;
    }

    return nearest;
}

bool DecodedRecordingReader::advance (Cursor& cursor, int64_t keepFrom)
{
    auto& stretches = cursor.stretches;
    auto& decoder = *cursor.decoder;

    // Dropping stretches that end at or before keepFrom bounds each cursor's memory to about the
    // stretches between keepFrom and the decoder's position.
    while (! stretches.empty() && stretches.front().end (width) <= keepFrom)
    {
        if (spare.size() < maxSpare)
            spare.push_back (std::move (stretches.front().samples));

        stretches.erase (stretches.begin());
    }

    Stretch next;
    next.first = decoder.position;

    // A recycled buffer keeps its capacity through clear, so the next stretch needs no new
    // allocation.
    if (! spare.empty())
    {
        next.samples = std::move (spare.back());
        spare.pop_back();
        next.samples.clear();
    }

    const auto before = decoder.position;

    // A decoder gives at least one frame or finishes; one that does neither would hold the read forever.
    if (! decoder.readNext (next.samples) || (decoder.position == before && ! decoder.finished))
    {
        // whyNot and mends are kept so describeMends can say why the decode stopped.
        failed = true;
        whyNot = decoder.whyNot;
        mends = vl::describeMends (decoder, file.getFileName(), true);
        return false;
    }

    if (decoder.finished)
        noteEnd (decoder);

    // Only points past the last one are kept, so resumePoints stays sorted for the search in
    // resumePointAtOrBefore; a negative position is not kept.
    if (const auto point = decoder.resumePoint();
        point.position >= 0 && (resumePoints.empty() || point.position > resumePoints.back().position))
        resumePoints.push_back (point);

    // A read that only finishes the decoder gives no frames and leaves no empty stretch.
    if (! next.samples.empty())
        stretches.push_back (std::move (next));

    return true;
}

DecodedRecordingReader::Cursor* DecodedRecordingReader::freshCursor (int64_t frame)
{
    auto decoder = decoding::openLibraryDecoder (file);

    // The file must still be the one that was opened.
    if (decoder == nullptr || decoder->sampleRate != sampleRate || decoder->channels != (int) numChannels)
        return nullptr;

    const auto* point = resumePointAtOrBefore (frame);

    // When resuming fails the decoder is replaced by a new one from the file's start; when no
    // point exists it also starts at the file's start.
    if (point != nullptr && ! decoder->resumeFrom (*point) && (decoder = decoding::openLibraryDecoder (file)) == nullptr)
        return nullptr;

    decoder->allChannels = true;
    Cursor* cursor = nullptr;

    if (cursors.size() < maxCursors)
    {
        cursors.push_back (std::make_unique<Cursor>());
        cursor = cursors.back().get();
    }
    else
    {
        // Reusing the least recently used cursor hands its buffers to `spare` and replaces its
        // decoder.
        cursor = std::min_element (cursors.begin(), cursors.end(),
                                   [] (const auto& a, const auto& b) { return a->lastUse < b->lastUse; })
                     ->get();

        for (auto& stretch : cursor->stretches)
            if (spare.size() < maxSpare)
                spare.push_back (std::move (stretch.samples));

        cursor->stretches.clear();
    }

    cursor->decoder = std::move (decoder);
    return cursor;
}

const RecordingDecoder::ResumePoint* DecodedRecordingReader::resumePointAtOrBefore (int64_t frame) const
{
    // upper_bound finds the first point after frame; the one before it is the last at or before
    // frame.
    const auto after = std::upper_bound (resumePoints.begin(), resumePoints.end(), frame,
                                         [] (int64_t f, const RecordingDecoder::ResumePoint& p) { return f < p.position; });
    return after == resumePoints.begin() ? nullptr : &*std::prev (after);
}

int64_t DecodedRecordingReader::lastResumePointAtOrBefore (int64_t frame) const
{
    const auto* point = resumePointAtOrBefore (frame);
    // 0 stands for the file's start when no resume point precedes the frame.
    return point != nullptr ? point->position : 0;
}

void DecodedRecordingReader::noteEnd (const RecordingDecoder& decoder)
{
    // Only the first cursor to meet the end sets the end, the length and the mends.
    if (endKnown)
        return;

    endKnown = true;
    end = decoder.position;
    lengthInSamples = end;
    mends = vl::describeMends (decoder, file.getFileName(), true);
}

bool DecodedRecordingReader::finish()
{
    if (endKnown || failed)
        return ! failed;

    // `cursors` is never empty: the constructor adds one and none is ever removed; the furthest
    // cursor has the least left to decode.
    auto furthest = std::max_element (cursors.begin(), cursors.end(), [] (const auto& a, const auto& b)
                                      { return a->decoder->position < b->decoder->position; });
    auto& cursor = **furthest;

    while (! endKnown)
    {
        if (cursor.decoder->finished)
            noteEnd (*cursor.decoder);
        else if (! advance (cursor, cursor.decoder->position))
            return false;
    }

    return true;
}

juce::String DecodedRecordingReader::describeMends()
{
    // trim removes the leading line break when nothing was mended.
    if (finish())
        return mends;

    // Only a file changed since it was loaded can fail here: the loader would have refused it.
    return (mends + "\n" + file.getFileName() + " could not be read to its end."
            + (whyNot.isNotEmpty() ? " " + whyNot : juce::String()))
        .trim();
}

} // namespace vl

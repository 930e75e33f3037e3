/*
 * Mixes a session's tracks into stereo blocks from a plan that is built once and only read
 * afterwards. buildRenderPlan turns each session track into items sorted by destination,
 * prerendered buffers, a reach table, a linear gain and left and right pan gains. For each block,
 * render clears both outputs, renders every audible track into scratch through renderTrackItems,
 * and adds it panned into left and right. Items are found through firstSounding and added by
 * addItem, which splits an item's part into recording, prerendered and silent ranges that addRange
 * fades. With room tone, blocks are cut into slices whose envelope sums fit a stack array, and the
 * loop fills in wherever that sum is below 1.
 */
#include "RenderPlan.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl
{

namespace
{
    // Bounds the stack array env in renderTrackItems; a longer block is handled as several slices
    // of at most this many samples.
    constexpr int32_t roomToneSlice = 512;  // samples; the envelope buffer lives on the stack

    /** The product of the item's fade-in and fade-out at its own sample i; 1 outside both fades. */
    inline float envelopeAt (const RenderItem& item, int64_t i) noexcept
    {
        float e = 1.0f;

        // The argument is taken at sample centres: with fadeIn 4, i = 0 gives 0.125 and i = 3
        // gives 0.875, so it stays strictly inside 0..1.
        if (i < item.fadeIn)
            e = (float) fadeCurve (((double) i + 0.5) / (double) item.fadeIn, item.fadeInCurve, item.fadeInPivot);

        // Mirrors the fade-in from the item's end: with length 100 and fadeOut 4, i = 99 gives
        // 0.125 and i = 96 gives 0.875. Where the fades overlap, both factors multiply.
        if (i >= item.length - item.fadeOut)
            e *= (float) fadeCurve (((double) (item.length - i) - 0.5) / (double) item.fadeOut, item.fadeOutCurve,
                                    item.fadeOutPivot);
        return e;
    }

    /** Adds item samples [i0, i1) into out and, when env is not null, their envelope into env.
        src[j] is the sample of item index i0 + j, or src is null for silence; out and env point at
        the slots of i0. g is the item gain times the track gain. */
    void addRange (const RenderItem& item, const float* src, int64_t i0, int64_t i1, float* out, float* env,
                   float g) noexcept
    {
        // Between the fades the envelope is 1: a plain vectorised multiply-add.
        const int64_t bodyStart = std::clamp (item.fadeIn, i0, i1);
        // Keeping bodyEnd at or above bodyStart lets overlapping fades yield an empty body. With
        // length 10, fadeIn 6 and fadeOut 6, both bounds are 6, and every sample goes through the
        // two faded loops.
        const int64_t bodyEnd = std::max (bodyStart, std::clamp (item.length - item.fadeOut, i0, i1));

        const auto faded = [&] (int64_t from, int64_t to)
        {
            for (int64_t i = from; i < to; ++i)
            {
                const float e = envelopeAt (item, i);
                // The envelope is summed even when src is null, so stretches that play silence
                // still count as line for the room tone.
                if (env != nullptr)
                    env[i - i0] += e;
                if (src != nullptr)
                    out[i - i0] += src[i - i0] * (e * g);
            }
        };

        faded (i0, bodyStart);

        const int64_t bodyOffset = bodyStart - i0;
        const int64_t bodyCount = bodyEnd - bodyStart;

        // Block lengths fit in int: they come from an int32 count.
        if (src != nullptr && bodyCount > 0)
            juce::FloatVectorOperations::addWithMultiply (out + bodyOffset, src + bodyOffset, g, (int) bodyCount);

        if (env != nullptr && bodyCount > 0)
            juce::FloatVectorOperations::add (env + bodyOffset, 1.0f, (int) bodyCount);

        faded (bodyEnd, i1);
    }

    /** Adds one item's part of the timeline samples [pos, pos + n) into out (and env). */
    void addItem (const RenderItem& item, const float* rec, int64_t len, int64_t pos, int64_t n, float* out,
                  float* env, float trackGain) noexcept
    {
        // The item's own sample indices inside the block whose source lies inside the recording.
        const int64_t i0 = std::max ({ (int64_t) 0, pos - item.destination, -item.source });
        // Intersects the item's own 0..length, the block and the recording. With destination 1000,
        // source -10, length 500, pos 990 and n 64, i0 = max(0, -10, 10) = 10 and i1 = min(500,
        // 54, len + 10) = 54.
        const int64_t i1 = std::min ({ item.length, pos + n - item.destination, len - item.source });

        if (i0 >= i1)
            return;

        // This is the block slot of item index i0; in the example above it is 1000 + 10 - 990 =
        // 20.
        const int64_t slot = item.destination + i0 - pos;
        float* o = out + slot;
        float* e = env != nullptr ? env + slot : nullptr;
        const float g = item.gain * trackGain;

        if (item.prerendered == nullptr)
        {
            addRange (item, rec + (item.source + i0), i0, i1, o, e, g);
            return;
        }

        // Inside the prerendered buffer its samples; outside it silence that still counts as line.
        const auto& buffer = *item.prerendered;
        const int64_t first = item.prerenderStart - item.source;  // item index of buffer[0]
        // Clamping puts the buffer's span inside [i0, i1], so the three calls below cover
        // contiguous ranges in order: silence, buffer, silence. Any of the three may be empty.
        const int64_t b0 = std::clamp (first, i0, i1);
        const int64_t b1 = std::clamp (first + (int64_t) buffer.size(), b0, i1);

        addRange (item, nullptr, i0, b0, o, e, g);
        if (b0 < b1)
            addRange (item, buffer.data() + (b0 - first), b0, b1, o + (b0 - i0), e != nullptr ? e + (b0 - i0) : nullptr,
                      g);
        addRange (item, nullptr, b1, i1, o + (b1 - i0), e != nullptr ? e + (b1 - i0) : nullptr, g);
    }

    /** The first item that may still sound at pos: every item before it ends at or before pos. */
    size_t firstSounding (const std::vector<RenderItem>& items, const int64_t* reach, int64_t pos) noexcept
    {
        // reach never decreases, so upper_bound returns the first item whose reach exceeds pos;
        // every earlier item ends at or before pos.
        if (reach != nullptr)
            return (size_t) (std::upper_bound (reach, reach + items.size(), pos) - reach);

        size_t i = 0;
        // The scan stops at the first item that starts at or after pos or still sounds there.
        // Later items that have already ended are filtered out in addItems.
        while (i < items.size() && items[i].destination < pos && items[i].destination + items[i].length <= pos)
            ++i;
        return i;
    }

    void addItems (const std::vector<RenderItem>& items, const float* rec, int64_t len, int64_t pos, int64_t n,
                   float* out, float* env, float gain, const int64_t* reach) noexcept
    {
        for (size_t k = firstSounding (items, reach, pos); k < items.size(); ++k)
        {
            const auto& item = items[k];
            // The items are sorted by destination, so once one starts at or after the block's end,
            // no later item can reach into the block.
            if (item.destination >= pos + n)
                break;

            if (item.destination + item.length > pos)
                addItem (item, rec, len, pos, n, out, env, gain);
        }
    }

    /** x mod m in 0 .. m - 1, also for negative x (positions before the timeline's start). */
    int64_t wrap (int64_t x, int64_t m) noexcept
    {
        // In C++, % keeps the sign of x, so wrap(-3, 10) computes -3 and returns 7.
        const int64_t r = x % m;
        return r < 0 ? r + m : r;
    }
} // namespace

std::vector<int64_t> itemReach (const std::vector<RenderItem>& items)
{
    std::vector<int64_t> reach;
    reach.reserve (items.size());

    int64_t latest = std::numeric_limits<int64_t>::min();
    for (const auto& item : items)
    {
        // A running maximum of the item ends, with a negative length counted as 0: items ending at
        // 500, 300 and 800 give 500, 500, 800.
        latest = std::max (latest, item.destination + std::max<int64_t> (item.length, 0));
        reach.push_back (latest);
    }
    return reach;
}

void renderItems (const std::vector<RenderItem>& items, const float* recording, int64_t recordingLength,
                  int64_t position, int32_t n, float* out, float gain, const int64_t* reach) noexcept
{
    if (n <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    // A null recording is given length 0, which makes i1 at most -item.source, which is at most i0
    // in addItem, so no item adds anything.
    addItems (items, recording, recording != nullptr ? recordingLength : 0, position, n, out, nullptr, gain, reach);
}

void renderTrackItems (const std::vector<RenderItem>& items, const float* recording, int64_t recordingLength,
                       const std::vector<float>* roomToneLoop, int64_t position, int32_t n, float* out, float gain,
                       const int64_t* reach) noexcept
{
    if (roomToneLoop == nullptr || roomToneLoop->empty())
    {
        renderItems (items, recording, recordingLength, position, n, out, gain, reach);
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    const int64_t len = recording != nullptr ? recordingLength : 0;
    const float* loop = roomToneLoop->data();
    const int64_t loopLength = (int64_t) roomToneLoop->size();

    for (int32_t done = 0; done < n; done += roomToneSlice)
    {
        const int32_t m = std::min (roomToneSlice, n - done);
        const int64_t p0 = position + done;
        float* o = out + done;

        float env[roomToneSlice];
        // Cleared for each slice; only addItems adds envelope values into it.
        juce::FloatVectorOperations::clear (env, m);
        addItems (items, recording, len, p0, m, o, env, gain, reach);

        // The loop tops the lines' envelope up to constant power and is silent under a full line.
        const auto range = juce::FloatVectorOperations::findMinAndMax (env, m);
        // A minimum of at least 1 puts the whole slice under a full line, where the loop's weight
        // is 0, so the slice is skipped.
        if (range.getStart() >= 1.0f)
            continue;

        // The loop is read by timeline position, so a given position hears the same loop sample
        // however the blocks are cut.
        const int64_t at = wrap (p0, loopLength);

        if (range.getEnd() <= 0.0f)
        {
            // A gap: the loop at full level, in at most a few straight runs.
            for (int32_t j = 0; j < m;)
            {
                // A run ends at the loop's end: with loopLength 1000, at 900 and m 512, the runs
                // are 100 samples from 900, then 412 from 0.
                const auto run = (int32_t) std::min<int64_t> (m - j, loopLength - wrap (at + j, loopLength));
                juce::FloatVectorOperations::addWithMultiply (o + j, loop + wrap (at + j, loopLength), gain, run);
                j += run;
            }
            continue;
        }

        int64_t k = at;
        for (int32_t j = 0; j < m; ++j)
        {
            const float e = env[j];
            // Constant power: e = 0.6 gives w = 0.8, since 0.36 + 0.64 = 1.
            const float w = e <= 0.0f ? 1.0f : (e >= 1.0f ? 0.0f : std::sqrt (1.0f - e * e));
            o[j] += w * loop[k] * gain;

            if (++k == loopLength)
                k = 0;
        }
    }
}

void renderTrackItems (const std::vector<RenderItem>& items, const float* recording, int64_t recordingLength,
                       const RoomTone* roomTone, int64_t position, int32_t n, float* out, float gain,
                       const int64_t* reach) noexcept
{
    renderTrackItems (items, recording, recordingLength, roomTone != nullptr ? &roomTone->loop : nullptr, position,
                      n, out, gain, reach);
}

void renderTrackItems (const std::vector<RenderItem>& items, const float* recording, int64_t recordingLength,
                       std::nullptr_t, int64_t position, int32_t n, float* out, float gain,
                       const int64_t* reach) noexcept
{
    renderItems (items, recording, recordingLength, position, n, out, gain, reach);
}

void RenderPlan::render (int64_t position, int32_t n, float* left, float* right, float* scratch,
                         float* peaks) const noexcept
{
    if (peaks != nullptr)
        std::fill (peaks, peaks + tracks.size(), 0.0f);

    if (n <= 0)
        return;

    juce::FloatVectorOperations::clear (left, n);
    juce::FloatVectorOperations::clear (right, n);

    for (size_t k = 0; k < tracks.size(); ++k)
    {
        const auto& track = tracks[k];
        // Written as a negation so a NaN gain is skipped as well.
        if (! (track.gain > 0.0f))
            continue;

        juce::FloatVectorOperations::clear (scratch, n);

        const float* recording = track.audio != nullptr ? track.audio->data() : nullptr;
        const int64_t recordingLength = track.audio != nullptr ? track.audio->size() : 0;
        // A reach table whose size differs from the item count is not used; firstSounding then
        // scans linearly.
        const int64_t* reach = track.itemReach.size() == track.items.size() ? track.itemReach.data() : nullptr;

        renderTrackItems (track.items, recording, recordingLength, track.roomTone.get(), position, n, scratch,
                          track.gain, reach);

        juce::FloatVectorOperations::addWithMultiply (left, scratch, track.leftGain, n);
        juce::FloatVectorOperations::addWithMultiply (right, scratch, track.rightGain, n);

        if (peaks != nullptr)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (scratch, n);
            // Taken from scratch before it is multiplied by the pan gains, so the peak includes
            // the track gain but not the pan.
            peaks[k] = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
        }
    }
}

std::shared_ptr<const RenderPlan> buildRenderPlan (const Session& session, const TimedLayout& layout, bool timed,
                                                   WarpQuality warpQuality, const CancelCheck& cancelled)
{
    auto plan = std::make_shared<RenderPlan>();
    const double rate = session.sampleRate;
    const int64_t minFade = ruleSamples (session.edit.rules.fade, rate);

    const bool anySolo = std::any_of (session.tracks.begin(), session.tracks.end(),
                                      [] (const Track& t) { return t.solo; });

    plan->tracks.resize (session.tracks.size());

    for (size_t i = 0; i < session.tracks.size(); ++i)
    {
        const auto& source = session.tracks[i];
        auto& track = plan->tracks[i];

        track.audio = source.audio;
        const int64_t trackLength = source.audio != nullptr ? source.audio->size() : 0;

        if (timed)
        {
            track.items = buildTimedItems (session.edit.clips, layout.starts, (int32_t) i, trackLength, minFade);
        }
        else
        {
            // syncs may hold fewer entries than there are tracks; a track without an entry gets
            // offset 0.
            const int64_t offset = i < session.edit.syncs.size() ? session.edit.syncs[i].offset : 0;
            track.items = buildOriginalItems (offset, trackLength);
        }

        // A false result from prerenderItems abandons the whole plan, and the caller receives
        // null.
        if (source.audio != nullptr && ! prerenderItems (track.items, *source.audio, rate, session.warpOn, warpQuality,
                                                         cancelled))
            return nullptr;

        track.itemReach = itemReach (track.items);

        if (timed && session.roomTone)
            track.roomTone = source.roomTone;

        const bool plays = anySolo ? source.solo : ! source.muted;
        // Decibels to linear: -6 gives 10^-0.3 ≈ 0.501. At or below -100 the gain is exactly 0, so
        // render skips the track.
        track.gain = plays && source.gain > -100.0f ? std::pow (10.0f, 0.05f * source.gain) : 0.0f;

        const float p = std::clamp (source.pan, -1.0f, 1.0f);
        // Panning only lowers the far side: p = 0.5 gives left 0.5 and right 1, and the centre
        // leaves both at 1.
        track.leftGain = p > 0.0f ? 1.0f - p : 1.0f;
        track.rightGain = p < 0.0f ? 1.0f + p : 1.0f;
    }

    plan->length = timed ? layout.length : session.originalLength();
    plan->sampleRate = rate;
    return plan;
}

} // namespace vl

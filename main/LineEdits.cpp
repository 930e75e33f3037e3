/*
 * Helpers for locating and cutting lines on the timeline, and for the status texts about them. A
 * line's position comes either from the timed layout or from the clip's start plus its track's
 * sync offset; lineEdges adds the edges of the clip's audio. splitInPlace wraps splitClip so both
 * halves keep a locked clip's lock. cutStretchOut uses it to split off and strike a stretch, and
 * cutStretchesOut applies many stretches to per-clip copies before rebuilding the vector in its
 * order. Every split draws new ids from the caller's nextId, and cutStretchOut makes no piece
 * shorter than minPiece.
 */
#include "main/LineEdits.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>

namespace vl
{

int64_t lineTimelineStart (const Session& session, const TimedLayout& layout, bool timed, int clip)
{
    const auto& clips = session.edit.clips;
    // -1 for an index out of range, or, in the Timed view, for a clip the layout has not placed.
    if (clip < 0 || (size_t) clip >= clips.size())
        return -1;

    if (timed)
        return layout.isPlaced (clip) ? layout.starts[(size_t) clip] : -1;

    const auto& c = clips[(size_t) clip];
    const auto& syncs = session.edit.syncs;
    // Original view: the clip's start shifted by its track's sync offset, or by 0 when the track
    // has no sync entry. Example: offset 4800 and start 96000 give 100800.
    const int64_t offset = c.track >= 0 && (size_t) c.track < syncs.size() ? syncs[(size_t) c.track].offset : 0;
    return offset + c.start;
}

LineEdges lineEdges (const Session& session, const TimedLayout& layout, bool timed, int clip)
{
    LineEdges edges;
    edges.start = lineTimelineStart (session, layout, timed, clip);
    // left and right keep their defaults when the start is not placed.
    if (edges.placed())
    {
        const auto& c = session.edit.clips[(size_t) clip];
        // audioStart and audioEnd share the clip's axis, so their distance from start carries
        // over. Example: timeline start 1000, clip start 500 and audioStart 700 give left 1200.
        edges.left = edges.start + c.audioStart - c.start;
        edges.right = edges.start + c.audioEnd - c.start;
    }
    return edges;
}

int64_t marginSamples (double sampleRate, double milliseconds)
{
    // Truncates toward zero: 2 ms at 44100 Hz is 88.2, which gives 88.
    return (int64_t) (sampleRate * milliseconds / 1000.0);
}

int64_t shortestCutPiece (double sampleRate)
{
    // At least one sample, even at a sample rate so low that 2 ms rounds to nothing.
    return std::max<int64_t> (1, marginSamples (sampleRate, 2.0));
}

const Track* trackOf (const Session& session, const Clip& clip)
{
    return clip.track >= 0 && (size_t) clip.track < session.tracks.size() ? &session.tracks[(size_t) clip.track]
                                                                           : nullptr;
}

std::pair<size_t, size_t> overlappingRegions (const std::vector<SampleRange>& regions, int64_t from, int64_t to)
{
    // Not overlapping and sorted by start, so the ends are sorted too.
    const auto first = std::partition_point (regions.begin(), regions.end(),
                                             [from] (const SampleRange& r) { return r.end <= from; });
    // first is the first region ending after from; last is the first region starting at or after
    // to. Example: [0,10), [20,30), [40,50) with from 25 and to 40 give {1, 2}.
    const auto last = std::partition_point (first, regions.end(), [to] (const SampleRange& r) { return r.start < to; });
    return { (size_t) (first - regions.begin()), (size_t) (last - regions.begin()) };
}

int64_t nearestFreeSpot (const std::vector<SampleRange>& taken, int64_t wanted, int64_t length)
{
    // A negative wanted position is pulled up to 0.
    const int64_t r = std::max<int64_t> (wanted, 0);

    const bool free = std::none_of (taken.begin(), taken.end(),
                                    [&] (const SampleRange& s) { return r < s.end && s.start < r + length; });
    if (free)
        return r;

    // Gap k runs from the latest end among the spans before span k to span k's start, so a spot
    // inside it overlaps no span: the spans after k start no earlier than span k.
    int64_t best = r, bestDistance = std::numeric_limits<int64_t>::max();
    int64_t reach = 0;

    const auto consider = [&] (int64_t gapStart, int64_t gapEnd)
    {
        if (gapEnd - gapStart < length)
            return;
        // The spot in this gap nearest r: r clamped to [gapStart, gapEnd - length]. Example: r =
        // 50 and length 20 in gap [60, 100) give 60, at distance 10.
        const int64_t candidate = std::min (std::max (r, gapStart), gapEnd - length);
        const int64_t distance = std::abs (candidate - r);
        // Strictly less, so on a tie the earlier gap wins.
        if (distance < bestDistance)
        {
            best = candidate;
            bestDistance = distance;
        }
    };

    for (const auto& span : taken)
    {
        consider (reach, span.start);
        reach = std::max (reach, span.end);
    }
    // The last gap is open-ended; half the maximum keeps the arithmetic from overflowing.
    consider (reach, std::numeric_limits<int64_t>::max() / 2);

    return best;
}

int32_t splitInPlace (std::vector<Clip>& clips, int32_t id, int64_t at, int32_t& nextId, int64_t minPiece)
{
    const auto* clip = findClip (clips, id);
    if (clip == nullptr)
        return -1;
    // Copied by value so the fields from before the split can still be read after splitClip
    // changes the vector.
    const auto original = *clip;

    const int32_t newId = splitClip (clips, id, at, nextId, minPiece);
    // A failed split, or a clip that was not locked, comes back as splitClip left it.
    if (newId < 0 || ! original.locked)
        return newId;

    for (const int32_t partId : { id, newId })
        if (auto* part = findClip (clips, partId))
        {
            part->locked = true;
            part->detached = original.detached;
            part->pasted = original.pasted;
            // Each piece keeps the original's distance from start to lockedAt. Example: start 1000
            // and lockedAt 1500 give a piece starting at 3000 a lockedAt of 3500.
            part->lockedAt = part->start + (original.lockedAt - original.start);
        }
    return newId;
}

int32_t cutStretchOut (std::vector<Clip>& clips, int32_t id, int64_t from, int64_t to, bool bleed, int32_t& nextId,
                       int64_t minPiece)
{
    const auto* clip = findClip (clips, id);
    if (clip == nullptr)
        return -1;

    // The stretch is clipped to the clip's audio; if less than minPiece remains, nothing changes.
    to = std::min (to, clip->audioEnd);
    from = std::max (from, clip->audioStart);
    if (to - from < minPiece)
        return -1;

    const bool wasLocked = clip->locked;
    int32_t middleId = id;
    // A head is split off only if it would be at least minPiece long; otherwise it goes with the
    // cut piece. The tail check below follows the same rule.
    if (from - clip->audioStart >= minPiece)
    {
        middleId = splitInPlace (clips, id, from, nextId, minPiece);
        if (middleId < 0)
            return -1;
    }

    if (findClip (clips, middleId)->audioEnd - to >= minPiece)
    {
        const int32_t tailId = splitInPlace (clips, middleId, to, nextId, minPiece);
        if (auto* tail = findClip (clips, tailId); tail != nullptr && wasLocked)
            tail->lockedAt -= to - from;  // the tail closes up to where the stretch began
    }

    auto* middle = findClip (clips, middleId);
    // The middle becomes a struck, cut, unlocked piece without fades, and its id is returned.
    middle->bleed = bleed;
    middle->fadeIn = middle->fadeOut = 0;
    middle->struck = true;
    middle->locked = false;
    middle->cut = true;
    middle->detached = false;
    return middleId;
}

int cutStretchesOut (std::vector<Clip>& clips, const std::vector<ClipStretch>& stretches, bool bleed, int32_t& nextId,
                     int64_t minPiece)
{
    // The first clip of each id, as findClip finds it, and the pieces it has been cut into so far.
    std::map<int32_t, size_t> indexOfId;
    for (size_t i = 0; i < clips.size(); ++i)
        indexOfId.emplace (clips[i].id, i);

    // Indexed by position in clips. Only a clip that some stretch names gets a group; stretchesOf
    // counts those stretches, because each cut adds at most two pieces.
    std::vector<int> groupOf (clips.size(), -1);
    std::vector<std::vector<Clip>> groups;
    std::vector<size_t> stretchesOf;
    for (const auto& s : stretches)
        if (const auto found = indexOfId.find (s.id); found != indexOfId.end())
        {
            auto& group = groupOf[found->second];
            if (group < 0)
            {
                group = (int) groups.size();
                groups.emplace_back();
                stretchesOf.push_back (0);
            }
            ++stretchesOf[(size_t) group];
        }
    if (groups.empty())
        return 0;

    int cut = 0;
    size_t pieces = clips.size();
    for (const auto& s : stretches)
    {
        const auto found = indexOfId.find (s.id);
        if (found == indexOfId.end())
            continue;
        const auto group = (size_t) groupOf[found->second];
        auto& local = groups[group];
        // A group copies its clip on first use; later stretches on the same id cut into that local
        // copy, not into the shared vector.
        if (local.empty())
        {
            local.reserve (1 + 2 * stretchesOf[group]);
            local.push_back (clips[found->second]);
        }
        const auto before = local.size();
        if (cutStretchOut (local, s.id, s.from, s.to, bleed, nextId, minPiece) >= 0)
            ++cut;
        // Running total of the final size, used for the reserve below.
        pieces += local.size() - before;
    }

    std::vector<Clip> result;
    result.reserve (pieces);
    // Each group's pieces take its clip's place, so clip order is kept; all other clips are moved
    // across unchanged.
    for (size_t i = 0; i < clips.size(); ++i)
    {
        if (groupOf[i] >= 0)
        {
            auto& local = groups[(size_t) groupOf[i]];
            std::move (local.begin(), local.end(), std::back_inserter (result));
        }
        else
        {
            result.push_back (std::move (clips[i]));
        }
    }
    clips = std::move (result);
    // Counts only stretches that were actually cut; unknown ids and stretches too short do not
    // count.
    return cut;
}

juce::String clipCount (int n)
{
    // Example: 1 gives "1 clip", and 0 gives "0 clips".
    return juce::String (n) + (n == 1 ? " clip" : " clips");
}

juce::String copiedText (int pieces, double seconds)
{
    return "Copied " + clipCount (pieces) + " (" + juce::String (seconds, 2)
         + " s). Ctrl+V pastes at the playhead (in the Timed view).";
}

juce::String clipPitchText (int cents)
{
    if (cents == 0)
        return "as recorded";

    // The nearest semitone, with the rest in cents. Example: 250 gives "+3 st -50 cents" (2.5
    // rounds away from zero), and -130 gives "-1 st -30 cents".
    const int semitones = (int) std::round (cents / 100.0);
    auto text = juce::String::formatted ("%+d st", semitones);
    if (const int rest = cents - 100 * semitones; rest != 0)
        text << juce::String::formatted (" %+d cents", rest);
    return text;
}

float roundClipGain (double gainDb)
{
    // Rounded to a tenth of a dB, then clamped to -70..24. Example: 3.14 gives 3.1, and 30 gives
    // 24.
    return (float) std::clamp (std::round (gainDb * 10.0) / 10.0, -70.0, 24.0);
}

} // namespace vl

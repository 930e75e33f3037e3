/*
 * Makes and caches the transposed or warped audio that replaces a clip's recording during
 * playback. prerenderItems walks a track's items and sends each one that needs it to
 * prerenderWarped or prerenderPitched. Both widen the clip's range by a margin and build a key
 * from the recording's serial, length, rate bits, range and pitch (plus the markers for warps).
 * They look that key up in one of three process-wide caches and, on a miss, render with no lock
 * held and insert the result. The caches are function-local statics built on first use;
 * getPrerenderCacheStats and clearPrerenderCaches touch all three.
 */
#include "PrerenderCache.h"

#include "PitchShifter.h"
#include "WarpedClipRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

namespace vl
{

namespace
{
// insert clears a cache only when its size already exceeds the limit, so a cache can reach limit +
// 1 entries; the next insert then leaves it with one.
constexpr size_t pitchedLimit = 200, warpedLimit = 300, previewLimit = 8;

/** Identifies a recording by its serial number, never by its address: a later recording may be
    decoded into the very memory an earlier one had, and must not get that one's audio. The rate is
    part of it because the same recording renders differently at another session rate. */
struct Recording
{
    uint64_t serial = 0;
    int64_t length = 0;
    uint64_t rateBits = 0;  // the session rate's bits: equal rates compare equal

    static Recording of (const TrackAudio& audio, double rate) noexcept
    {
        Recording r { audio.getSerial(), audio.size(), 0 };
        // Comparing bits rather than doubles gives the map a strict order even for a NaN rate,
        // which equals itself here; 0.0 and -0.0 become different keys.
        std::memcpy (&r.rateBits, &rate, sizeof (rate));
        return r;
    }

    // Both key types start their comparison with this tuple, so keys order by serial, then length,
    // then rate bits.
    auto tie() const noexcept { return std::tie (serial, length, rateBits); }
};

struct PitchedKey
{
    Recording recording;
    int64_t start = 0, end = 0;
    int32_t pitch = 0;

    bool operator< (const PitchedKey& o) const noexcept
    {
        // Lexicographic order over every field gives std::map its strict weak ordering; keys that
        // differ in any field are separate entries.
        return std::tuple_cat (recording.tie(), std::tie (start, end, pitch))
               < std::tuple_cat (o.recording.tie(), std::tie (o.start, o.end, o.pitch));
    }
};

struct WarpedKey
{
    Recording recording;
    int64_t start = 0, end = 0;
    int32_t pitch = 0;
    // Flattened in marker order, and vectors compare lexicographically, so the same markers in
    // another order make another key.
    std::vector<int64_t> markers;  // source0, destination0, source1, ..

    bool operator< (const WarpedKey& o) const noexcept
    {
        return std::tuple_cat (recording.tie(), std::tie (start, end, pitch, markers))
               < std::tuple_cat (o.recording.tie(), std::tie (o.start, o.end, o.pitch, o.markers));
    }
};

struct PitchedEntry
{
    PrerenderedAudio buffer;
    // Equals the key's start; kept so a hit hands back the bufferStart the render used.
    int64_t start = 0;
};

/** One process-wide cache: a map under its own mutex, held only to look up and to insert. */
template <typename Key, typename Entry>
class Cache
{
public:
    explicit Cache (size_t limitToUse) : limit (limitToUse) {}

    bool find (const Key& key, Entry& entry)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = entries.find (key);
        if (found == entries.end())
            return false;
        // Copies the shared pointer under the lock, so the caller keeps the buffer alive even if a
        // later insert clears the map.
        entry = found->second;
        return true;
    }

    void insert (Key key, Entry entry)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Counts every insert, so two callers that both missed one key count twice; clear() leaves
        // this count alone.
        ++renders;
        if (entries.size() > limit)
            entries.clear();
        // A duplicate key from a concurrent miss replaces the earlier buffer; callers already
        // holding that buffer keep it.
        entries.insert_or_assign (std::move (key), std::move (entry));
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.clear();
    }

    std::pair<size_t, int64_t> stats()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return { entries.size(), renders };
    }

private:
    std::mutex mutex;
    std::map<Key, Entry> entries;
    int64_t renders = 0;
    const size_t limit;
};

Cache<PitchedKey, PitchedEntry>& pitchedCache()
{
    static Cache<PitchedKey, PitchedEntry> cache (pitchedLimit);
    return cache;
}

Cache<WarpedKey, PrerenderedAudio>& warpedCache()
{
    static Cache<WarpedKey, PrerenderedAudio> cache (warpedLimit);
    return cache;
}

Cache<WarpedKey, PrerenderedAudio>& previewCache()
{
    static Cache<WarpedKey, PrerenderedAudio> cache (previewLimit);
    return cache;
}

/** 0.1 s of samples on each side of a clip's audio range. */
int64_t marginFor (double rate) noexcept
{
    // For example 48000 Hz gives 4800 samples. The rate is capped at 1e9 so llround stays in
    // range; a NaN, infinite or non-positive rate gives no margin.
    return std::isfinite (rate) && rate > 0.0 ? (int64_t) std::llround (std::min (rate, 1.0e9) * 0.1) : 0;
}

bool hasMovedMarker (const std::vector<WarpMarker>& markers) noexcept
{
    // Markers that all sit at their own source change nothing, so such a clip needs at most a
    // pitch render.
    return std::any_of (markers.begin(), markers.end(), [] (const WarpMarker& m) { return m.source != m.destination; });
}
} // namespace

PrerenderedAudio prerenderPitched (const TrackAudio& audio, double sampleRate, int64_t audioStart, int64_t audioEnd,
                                   int32_t pitchCents, int64_t& bufferStart)
{
    const int64_t margin = marginFor (sampleRate);
    const int64_t length = audio.size();

    // Compared before subtracting or adding, so no position overflows.
    const int64_t a = audioStart > margin ? audioStart - margin : 0;
    // For example, with length 10000, margin 4800, audioStart 3000 and audioEnd 9000, a = 0 and,
    // since 9000 is not below 5200, b = 10000.
    const int64_t b = audioEnd < length - margin ? audioEnd + margin : length;
    bufferStart = a;

    // Also catches a start past the recording's end, where a exceeds b = length.
    if (a >= b)
        return {};

    PitchedKey key { Recording::of (audio, sampleRate), a, b, pitchCents };
    if (PitchedEntry entry; pitchedCache().find (key, entry))
    {
        bufferStart = entry.start;
        return entry.buffer;
    }

    try
    {
        auto buffer = std::make_shared<const std::vector<float>> (
            pitchShiftClip (audio.data() + a, b - a, sampleRate, (double) pitchCents / 100.0));
        pitchedCache().insert (std::move (key), { buffer, a });
        return buffer;
    }
    catch (...)
    {
        return {};  // out of memory: the item plays the recording unshifted
    }
}

PrerenderedAudio prerenderWarped (const TrackAudio& audio, double sampleRate, int64_t audioStart, int64_t audioEnd,
                                  const std::vector<WarpMarker>& markers, int32_t pitchCents, int64_t& bufferStart,
                                  WarpQuality quality, const CancelCheck& cancelled)
{
    const int64_t margin = marginFor (sampleRate);
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min(), highest = std::numeric_limits<int64_t>::max();
    // The warped range is not clamped to the recording; these comparisons only keep the margin
    // from overflowing at the int64 limits.
    const int64_t s = audioStart >= lowest + margin ? audioStart - margin : lowest;
    const int64_t e = audioEnd <= highest - margin ? audioEnd + margin : highest;
    bufferStart = s;

    if (s >= e)
        return {};

    try
    {
        WarpedKey key { Recording::of (audio, sampleRate), s, e, pitchCents, {} };
        // Building the key can allocate and throw, which is why it sits inside the try.
        key.markers.reserve (markers.size() * 2);
        for (const auto& m : markers)
        {
            key.markers.push_back (m.source);
            key.markers.push_back (m.destination);
        }

        const bool preview = quality == WarpQuality::preview;
        // Previews go to their own small cache so a drag's passing values never evict committed
        // renders.
        auto& cache = preview ? previewCache() : warpedCache();
        if (PrerenderedAudio found; cache.find (key, found))
            return found;

        // A clip the drag leaves alone keeps its committed render.
        if (PrerenderedAudio found; preview && warpedCache().find (key, found))
            return found;

        const double semitones = (double) pitchCents / 100.0;
        auto rendered = preview
                            ? renderWarpedClipPreview (audio.data(), audio.size(), sampleRate, markers, s, e, semitones)
                            : renderWarpedClipCancellable (audio.data(), audio.size(), sampleRate, markers, s, e,
                                                           semitones, cancelled);
        if (rendered.empty())
            return {};  // cancelled, a range too long to render, or no memory: the item plays the recording

        auto buffer = std::make_shared<const std::vector<float>> (std::move (rendered));
        // Only non-empty renders reach the cache, so a cancelled or failed render is tried again
        // next time.
        cache.insert (std::move (key), buffer);
        return buffer;
    }
    catch (...)
    {
        return {};
    }
}

bool prerenderItems (std::vector<RenderItem>& items, const TrackAudio& audio, double sampleRate, bool warpOn,
                     WarpQuality quality, const CancelCheck& cancelled)
{
    // A render that hears a stop comes back empty, saying nothing more.
    HeardCancel cancel (cancelled);
    // Full warp renders get this wrapper, so a stop they hear and swallow still shows up in
    // cancel.heard().
    const auto stop = cancel.check();

    for (auto& item : items)
    {
        // Without markers, hasMovedMarker is false and the item gets at most a pitch render.
        if (! warpOn)
            item.warp.clear();

        if (item.audioStart >= item.audioEnd)
            continue;

        const bool warped = hasMovedMarker (item.warp);
        if (! warped && item.pitch == 0)
            continue;

        // Checked only before an item that needs a render; items handled earlier keep the buffers
        // they were just given.
        if (stop())
            return false;

        // bufferStart is written through item.prerenderStart even when the result comes back
        // empty.
        if (warped)
            item.prerendered = prerenderWarped (audio, sampleRate, item.audioStart, item.audioEnd, item.warp,
                                                item.pitch, item.prerenderStart, quality, stop);
        else
            item.prerendered = prerenderPitched (audio, sampleRate, item.audioStart, item.audioEnd, item.pitch,
                                                 item.prerenderStart);

        // A cancelled render has already stored an empty buffer in the item; this is the only sign
        // that it stopped.
        if (cancel.heard())
            return false;
    }
    return true;
}

PrerenderCacheStats getPrerenderCacheStats()
{
    const auto [pitchedEntries, pitchedRenders] = pitchedCache().stats();
    const auto [warpedEntries, warpedRenders] = warpedCache().stats();
    const auto [previewEntries, previewRenders] = previewCache().stats();
    // The order follows PrerenderCacheStats' fields: all the entry counts, then all the render
    // counts.
    return { pitchedEntries, warpedEntries, previewEntries, pitchedRenders, warpedRenders, previewRenders };
}

void clearPrerenderCaches()
{
    // Each cache is locked on its own, so a concurrent insert can land in one cache between these
    // clears.
    pitchedCache().clear();
    warpedCache().clear();
    previewCache().clear();
}

} // namespace vl

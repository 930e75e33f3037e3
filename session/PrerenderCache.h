#pragma once

#include "Progress.h"
#include "RenderItems.h"
#include "Session.h"
#include "TrackAudio.h"
#include "WarpedClipRenderer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vl
{

/** Audio made ahead of playback for one clip, immutable, shared by render plans, export lists and the
    caches below. */
using PrerenderedAudio = std::shared_ptr<const std::vector<float>>;

/** The clip's audio range audioStart .. audioEnd of `audio`, with 0.1 s more on each side (clamped to
    the recording), transposed by pitchCents through pitchShiftClip. bufferStart receives the
    recording position of the buffer's first sample, also when the result is empty (an empty range).

    Results are cached process-wide by the recording's serial number, its length, the session rate,
    the range and the pitch, so an unchanged clip is never shifted twice; the cache empties itself
    when it holds more than 200 entries and one more arrives (buffers still in use stay alive).
    Message thread (or any thread: the cache is locked only to look up and to insert; the shift runs
    unlocked, and two callers missing the same key both render).
*/
PrerenderedAudio prerenderPitched (const TrackAudio& audio, double sampleRate, int64_t audioStart, int64_t audioEnd,
                                   int32_t pitchCents, int64_t& bufferStart);

/** The clip's destination range audioStart - 0.1 s .. audioEnd + 0.1 s played through its warp map
    and transposed by pitchCents, from renderWarpedClip (not clamped to the recording: it reads silence
    beyond it). bufferStart receives the range's start in every case. Cached like prerenderPitched in a
    second cache, keyed also by the markers, that empties itself beyond 300 entries. Empty when the
    range is empty or the render fails (the item then plays the recording as it is).

    WarpQuality::preview renders with renderWarpedClipPreview instead, for the live values of a marker
    drag, into a third cache of its own that empties itself beyond 8 entries: a drag's passing values
    never push out the committed renders, and a committed render is never a preview. A preview asked
    for markers that have a committed render but no preview gets the committed render, so the clips a
    drag leaves alone are not rendered again.

    A full render asks cancelled (may be empty) as renderWarpedClipCancellable does; a cancelled render
    is empty and is not cached. */
PrerenderedAudio prerenderWarped (const TrackAudio& audio, double sampleRate, int64_t audioStart, int64_t audioEnd,
                                  const std::vector<WarpMarker>& markers, int32_t pitchCents, int64_t& bufferStart,
                                  WarpQuality quality = WarpQuality::full, const CancelCheck& cancelled = {});

/** Gives every item of one track's list that needs one its prerendered audio: with the session's warp
    switch off the item's markers are dropped first; an item with a non-empty audio range and a moved
    marker gets prerenderWarped (its pitch included) at the given quality, else one with a pitch gets
    prerenderPitched; the rest keep reading the recording.

    cancelled (may be empty) is asked before each item that needs a render, and within full warp
    renders: once it says true the items are left as they are and false is returned. Message thread,
    or any thread that owns items. */
bool prerenderItems (std::vector<RenderItem>& items, const TrackAudio& audio, double sampleRate, bool warpOn,
                     WarpQuality quality = WarpQuality::full, const CancelCheck& cancelled = {});

/** What the two caches hold and how often they had to render, for tests and diagnostics. */
struct PrerenderCacheStats
{
    size_t pitchedEntries = 0, warpedEntries = 0, previewEntries = 0;
    int64_t pitchedRenders = 0, warpedRenders = 0, previewRenders = 0;
};

PrerenderCacheStats getPrerenderCacheStats();

/** Empties the caches (their render counts stay). Buffers still in use stay alive. */
void clearPrerenderCaches();

} // namespace vl

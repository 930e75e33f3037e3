#pragma once

#include "PrerenderCache.h"
#include "RenderItems.h"
#include "Session.h"
#include "TimingEngine.h"
#include "TrackAudio.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vl
{

/** What plays where: per track its recording, items, room tone, gain and pan.

    Built by buildRenderPlan on the message thread and never changed afterwards; shared as a pointer
    to const, so any thread may render it for as long as it holds the pointer. Rendering allocates,
    locks and frees nothing.
*/
struct RenderPlan
{
    struct Track
    {
        std::shared_ptr<const TrackAudio> audio;  // may be null: the items then read silence
        std::vector<RenderItem> items;             // sorted by destination
        std::shared_ptr<const RoomTone> roomTone;  // Timed layout with the room-tone switch on only
        float gain = 0.0f;                         // linear; 0 = silent, skipped
        float leftGain = 1.0f;
        float rightGain = 1.0f;
        std::vector<int64_t> itemReach;  // itemReach (items); finds items that started long ago at once
    };

    std::vector<Track> tracks;
    int64_t length = 0;  // samples; the end of playback
    double sampleRate = 48000.0;

    /** Writes n samples of the stereo mix at timeline `position` into left and right (overwriting
        them). scratch holds n floats of working space; peaks, when not null, holds one float per
        track and receives each track's largest absolute sample of the block, after the track gain
        and before the pan. Any thread; allocates nothing. */
    void render (int64_t position, int32_t n, float* left, float* right, float* scratch, float* peaks) const noexcept;
};

/** The plan of the Timed layout (timed true: lines where the rules put them, with clip fades, gain,
    pitch, warp and room tone) or of the Original layout (every recording whole at its sync offset).
    While any track is soloed exactly the soloed tracks play, muted or not; otherwise every unmuted
    track. Warped clips are rendered at warpQuality: the preview while a warp marker drag is live.
    cancelled (may be empty) is asked as prerenderItems asks it: once it says true the building stops
    and the result is null. Message thread, or any thread with a session of its own. */
std::shared_ptr<const RenderPlan> buildRenderPlan (const Session& session, const TimedLayout& layout, bool timed,
                                                   WarpQuality warpQuality = WarpQuality::full,
                                                   const CancelCheck& cancelled = {});

/** For each item of a list sorted by destination, the latest end (destination + length) among it
    and every item before it. Lets the renderers find every item still sounding at a position with
    one binary search, however long ago it started. */
std::vector<int64_t> itemReach (const std::vector<RenderItem>& items);

/** Adds one track's items for timeline samples [position, position + n) into out, times gain.

    Items read the recording (samples outside 0 .. recordingLength - 1 are skipped) or their
    prerendered buffer (silence outside it). reach, when given, must be itemReach of exactly these
    items; without it every block scans the items from the first, which is right but slower. Any
    thread; allocates nothing.
*/
void renderItems (const std::vector<RenderItem>& items, const float* recording, int64_t recordingLength,
                  int64_t position, int32_t n, float* out, float gain, const int64_t* reach = nullptr) noexcept;

/** renderItems plus the room-tone loop, read by timeline position, wherever the lines do not sound
    at full level: with e the sum of the item envelopes (fades only, no gains) the loop is added at
    sqrt(1 - min(e, 1)^2) times gain. A null or empty loop adds nothing. */
void renderTrackItems (const std::vector<RenderItem>& items, const float* recording, int64_t recordingLength,
                       const std::vector<float>* roomToneLoop, int64_t position, int32_t n, float* out, float gain,
                       const int64_t* reach = nullptr) noexcept;

void renderTrackItems (const std::vector<RenderItem>& items, const float* recording, int64_t recordingLength,
                       const RoomTone* roomTone, int64_t position, int32_t n, float* out, float gain,
                       const int64_t* reach = nullptr) noexcept;

/** Without room tone; keeps a literal nullptr from being ambiguous. */
void renderTrackItems (const std::vector<RenderItem>& items, const float* recording, int64_t recordingLength,
                       std::nullptr_t, int64_t position, int32_t n, float* out, float gain,
                       const int64_t* reach = nullptr) noexcept;

} // namespace vl

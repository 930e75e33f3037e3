#pragma once

#include "TrackAudio.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vl
{

/** Two track positions in samples, end exclusive. */
struct SampleRange
{
    int64_t start = 0;
    int64_t end = 0;

    bool operator== (const SampleRange&) const = default;
};

/** One point of a clip's warp map: the sample at `source` plays at `destination`, both positions in
    the clip's own (unwarped) track frame. */
struct WarpMarker
{
    int64_t source = 0;
    int64_t destination = 0;

    bool operator== (const WarpMarker&) const = default;
};

/** A speaker's room tone: a seamless loop of at most 4 s at the session rate. Shared as const and
    never changed after capture. */
struct RoomTone
{
    std::vector<float> loop;
    float levelDb = -200.0f;  // 20 log10 of the loop's RMS; -200 when there is none
};

enum class SyncMethod : int32_t
{
    Reference = 0,
    Leak = 1,        // from the leak between the microphones
    TurnTaking = 2,  // from the turn-taking
    SameLength = 3,  // same length as the first track, kept in sync
    ByHand = 4
};

/** Reads a stored method number; anything unknown is Reference. */
SyncMethod toSyncMethod (int32_t value) noexcept;

/** How a track was synced. */
struct SyncInfo
{
    int32_t method = (int32_t) SyncMethod::Reference;
    float confidence = 0.0f;  // 0..1
    double offsetSeconds = 0.0;
    std::vector<double> alternatives;  // turn-taking candidate offsets in seconds, best first
    double driftPpm = 0.0;
    bool checked = false;  // the user picked or confirmed it
};

/** Where a track sits on the timeline. */
struct TrackSync
{
    int64_t offset = 0;      // samples added to every position of the track
    float maxPause = -1.0f;  // this speaker's own longest pause in seconds; negative = the session rule
    double drift = 0.0;      // positions move by (t - driftCentre) * drift
    int64_t driftCentre = 0;
};

/** The timing rules, in seconds. */
struct TimingRules
{
    float maxPause = 0.5f;
    float minReply = 0.1f;
    float maxReply = 0.35f;
    float fixOverlap = 0.3f;
    float leadIn = 0.25f;
    float tail = 0.5f;
    float fade = 0.0f;
};

/** One spoken line of one track. Positions are track positions in samples. */
struct Clip
{
    int32_t id = 0;
    int32_t track = 0;
    int64_t start = 0;       // where the spoken line begins
    int64_t end = 0;         // where it ends (exclusive)
    int64_t audioStart = 0;  // first sample played, at or before start
    int64_t audioEnd = 0;    // end of what plays, at or after end
    bool struck = false;
    bool locked = false;
    int64_t lockedAt = 0;  // timeline position of the line's start while locked
    bool detached = false;
    bool pinned = false;
    bool pasted = false;
    bool bleed = false;
    bool cut = false;
    int64_t fadeIn = 0;   // samples from audioStart
    int64_t fadeOut = 0;  // samples up to audioEnd
    float fadeInCurve = 0.0f;
    float fadeOutCurve = 0.0f;
    float fadeInPivot = 0.5f;
    float fadeOutPivot = 0.5f;
    float gainDb = 0.0f;
    int32_t pitch = 0;  // cents
    std::vector<WarpMarker> warp;  // sorted by destination
    int64_t holdShift = 0;  // samples added to the rule-timed start of an unlocked line

    /** The audio played before the line begins. */
    int64_t headLength() const noexcept { return start - audioStart; }
};

/** A named marker, tied to a track position (track >= 0) or to the timeline (track -1). */
struct Marker
{
    int32_t id = 0;
    juce::String name;
    int32_t track = -1;
    int64_t src = 0;  // the track position it is tied to
    int64_t at = 0;   // the timeline position where it was placed
};

/** A suggested bad take or count-in. */
struct Retake
{
    int32_t id = 0;       // the clip suggested as a bad take or count-in
    int32_t better = -1;  // the line that replaces it; -1 = none
    float score = 0.0f;
    bool dismissed = false;
};

/** A number no other track made in this process has; see Track::identity. Any thread. */
uint64_t newTrackIdentity() noexcept;

/** One speaker's track. */
struct Track
{
    std::shared_ptr<TrackAudio> audio;
    std::vector<float> peakMin;  // per 256 samples, at most 0
    std::vector<float> peakMax;  // per 256 samples, at least 0
    SyncInfo syncInfo;
    float threshold = -45.0f;  // speech threshold in dB
    bool bleed = false;
    bool muted = false;
    bool solo = false;
    float gain = 0.0f;  // dB
    float pan = 0.0f;   // -1 left .. 1 right
    uint32_t colour = 0;  // ARGB; 0 = automatic
    int32_t input = -1;   // recording input channel; -1 = none
    bool armed = false;
    std::shared_ptr<const RoomTone> roomTone;
    std::vector<SampleRange> bleedRegions;  // track positions, sorted

    /** Tells this track apart from every other track of the process, so work that ends later (a file
        read into it, a menu choice) finds it again after tracks were added or deleted, and never
        lands in another session's track. A copy is the same track; it is never saved. */
    uint64_t identity = newTrackIdentity();
};

/** Every field of two clips equal (floats compared as floats, so a NaN is never equal). */
bool sameClip (const Clip& a, const Clip& b) noexcept;

/** Every field of two markers equal. */
bool sameMarker (const Marker& a, const Marker& b) noexcept;

/** The undoable part of a session. */
struct EditState
{
    std::vector<Clip> clips;      // the index is the clip index of TimedLayout
    std::vector<TrackSync> syncs;  // one per track, in track order
    TimingRules rules;
    int32_t nextId = 1;  // shared by clips and markers
    std::vector<Marker> markers;

    /** Every field but nextId; rule values compare as floats, so a NaN is never equal. */
    bool operator== (const EditState& other) const noexcept;
    bool operator!= (const EditState& other) const noexcept { return ! (*this == other); }
};

/** The whole editable state. */
struct Session
{
    double sampleRate = 48000.0;
    std::vector<Track> tracks;
    EditState edit;
    std::vector<Retake> retakes;
    bool roomTone = false;   // fill gaps with room tone in the Timed view
    bool exportMix = false;  // kept with the session; nothing else reads it
    bool warpOn = false;
    bool tempoOn = false;
    double bpm = 120.0;
    int64_t barOne = 0;  // timeline position of bar 1
    double workSeconds = 0.0;
    int32_t edits = 0;

    /** Retake suggestions still open: not dismissed, and their line exists and is not struck. */
    int32_t openRetakeCount() const;

    size_t trackCount() const noexcept { return tracks.size(); }

    /** Length of the Original view: the largest track sync offset plus audio length, at least 0.
        Drift is not applied. */
    int64_t originalLength() const;

    /** A hash of the set of recording paths, independent of their order and of letter case in any
        script ("/ZOË.wav" and "/zoë.wav" are one recording). */
    juce::String tracksKey() const;
};

/** One saved track before its recording is loaded. */
struct SavedTrack
{
    juce::File file;
    juce::String name;
    SyncInfo syncInfo;
    float threshold = -45.0f;
    bool bleed = false;
    bool muted = false;
    bool solo = false;
    float gain = 0.0f;
    float pan = 0.0f;
    uint32_t colour = 0;
    int32_t input = -1;
};

/** What the session file reader fills. */
struct SavedSession
{
    double sampleRate = 48000.0;
    EditState edit;
    std::vector<SavedTrack> tracks;
    std::vector<Retake> retakes;
    bool roomTone = false;
    bool exportMix = false;
    bool warpOn = false;
    bool tempoOn = false;
    double bpm = 120.0;
    int64_t barOne = 0;
    double workSeconds = 0.0;
    int32_t edits = 0;

    // Only an autosave says these: the session file the work belongs to (full path, "" when none
    // or not said) and whether it holds changes that file lacks (true when not said).
    juce::String sessionFile;
    bool unsaved = true;

    /** What the reader mended in or left out of a damaged file, one sentence each; empty for a
        sound file. */
    juce::StringArray repairs;
};

/** The widest pitch change the editor offers, in cents either way. */
constexpr int32_t maxPitchCents = 2450;

/** A clip's pitch as renderers should use it: within the editor's range. */
constexpr int32_t clampedPitch (int32_t cents) noexcept
{
    return cents < -maxPitchCents ? -maxPitchCents : (cents > maxPitchCents ? maxPitchCents : cents);
}

/** Copies what a file saved of a track into it: the sync facts, threshold, bleed switch, mute,
    solo, gain, pan, colour and input. Its audio stays as it is. */
void takeSavedTrack (Track& track, const SavedTrack& saved);

/** Copies everything a file saved beside the edit state and the tracks (suggestions, switches,
    tempo, editing time and the count of edits) into the session. */
void takeSavedWork (Session& session, const SavedSession& saved);

/** The index of the track with this identity, or -1 when the session has no such track. */
int trackIndexOf (const Session& session, uint64_t identity) noexcept;

/** The first clip with this id, or null. */
Clip* findClip (std::vector<Clip>& clips, int32_t id) noexcept;
const Clip* findClip (const std::vector<Clip>& clips, int32_t id) noexcept;

/** Splits clip `id` at track position `at`; the right part takes nextId (which then increases) and
    is inserted after the left. Returns the new id, or -1 when there is no such clip or either part
    would have less than `minimum` samples of audio; then nothing changes. */
int32_t splitClip (std::vector<Clip>& clips, int32_t id, int64_t at, int32_t& nextId, int64_t minimum);

} // namespace vl

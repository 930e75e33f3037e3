#pragma once

#include "Session.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vl
{

/** What the editor holds a session's values to: the ranges it offers for what a user sets by hand,
    and the ids it hands out. The session reader brings a file's values into them, and so can any
    other road by which a session arrives. (The pitch range is maxPitchCents.) */
namespace editorLimits
{
constexpr float minTrackGainDb = -60.0f, maxTrackGainDb = 6.0f;
constexpr float minClipGainDb = -70.0f, maxClipGainDb = 24.0f;
constexpr int32_t maxInput = 1023;  // the highest input channel a track may record from
constexpr int32_t maxId = 1 << 30;  // ids above are given new ones, so nextId never nears the int32 limit
} // namespace editorLimits

/** Collects the sentences that tell a user what was mended, at most `limit` of them; finish() adds
    a count of the rest. Not copyable; message thread (pure, in fact). */
class RepairNotes
{
public:
    explicit RepairNotes (juce::StringArray& target, int limit = 50) : out (target), most (limit) {}

    void add (const juce::String& note);

    /** Adds "And n more like these." when notes were dropped. Call once at the end. */
    void finish();

private:
    juce::StringArray& out;
    const int most;
    int extra = 0;

    JUCE_DECLARE_NON_COPYABLE (RepairNotes)
};

/** Brings a track's gain and pan into the editor's ranges, and an input that no device can have
    (anything but -1 .. editorLimits::maxInput) to none. `number` is the track's index. Notes each
    change ("Track 2's gain was 12 dB, beyond -60 to +6 dB; it is now +6 dB."). */
void repairTrackSettings (float& gainDb, float& pan, int32_t& input, int number, RepairNotes& notes);

/** Brings a clip to what the editor can make of it, noting each change: gain, pitch, fade curves
    and pivots within their ranges; fades not negative and no longer than the audio; the line inside
    the audio it plays (a line lying wholly outside, or empty, becomes the whole audio, as a split
    does). A clip whose audio is empty (audioEnd <= audioStart) keeps that for the caller to drop. */
void repairClip (Clip& clip, RepairNotes& notes);

/** Gives every clip and marker whose id is in use before it, or negative, or above
    editorLimits::maxId a new one, so that ids are unique and nextId lies above them all. The first
    holder keeps its id, clips before markers. Notes each change. */
void repairIds (EditState& edit, RepairNotes& notes);

/** Once the recordings are loaded: fits what was read to their lengths in samples, by track. Gives
    edit one sync per track; clips on a track that doesn't exist, or whose audio lies wholly outside
    its recording, are left out; the others get their audio range cut to the recording and then
    repairClip; markers on a track that doesn't exist are tied to the timeline. Returns a sentence
    for each change. */
juce::StringArray fitToRecordings (EditState& edit, const std::vector<int64_t>& trackLengths);

/** The whole of the above over a session the editor is about to install: every track's settings,
    the clips fitted to the tracks' audio, and the ids. Returns a sentence for each change; a sound
    session comes back unchanged with none. Message thread. */
juce::StringArray repairSession (Session& session);

} // namespace vl

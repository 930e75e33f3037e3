/*
 * Mends a session's values into the editor's ranges, writing one sentence per change into a
 * RepairNotes, which keeps at most its limit and counts the rest. holdTo and fitFade mend single
 * fields for repairTrackSettings and repairClip. fitClipsToRecordings drops or trims clips against
 * each track's recording length, then runs repairClip on those kept. repairSession runs track
 * settings, then clips, then repairIds, so a dropped clip no longer claims an id that a kept one
 * shares. Both entry points call finish once at the end.
 */
#include "SessionRepair.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace vl
{

namespace
{
namespace editor = editorLimits;

juce::String number (double x)
{
    // "%g" keeps six significant digits, so 12 prints "12" and 0.1234567 prints "0.123457"; a NaN
    // prints as nan.
    char text[32];
    std::snprintf (text, sizeof (text), "%g", x);
    return text;
}

juce::String trackName (int index)
{
    // The index is zero-based, so index 1 reads "Track 2".
    return "Track " + juce::String (index + 1);
}

juce::String lineName (const Clip& clip)
{
    return "Line " + juce::String (clip.id);
}

juce::String markerName (const Marker& marker)
{
    return marker.name.isEmpty() ? juce::String ("A marker") : "Marker \"" + marker.name + "\"";
}

/** Holds value to lo..hi (a value that isn't a number becomes `fallback`) and notes a change as
    "<who>'s <what> was <old><unit>, beyond <lo> to <hi><unit>; it is now <new><unit>." */
template <typename T>
void holdTo (T& value, T lo, T hi, T fallback, const juce::String& who, const char* what, const char* unit,
             RepairNotes& notes)
{
    // A NaN fails both comparisons and falls through to be replaced; an in-range value adds no
    // note.
    if (value >= lo && value <= hi)
        return;

    const T old = value;
    // Only a NaN differs from itself, and std::clamp would hand a NaN back unchanged, hence the
    // fallback. Example: pan 3 in -1..1 becomes 1 with the note "was 3, beyond -1 to 1; it is now
    // 1."
    value = old != old ? fallback : std::clamp (old, lo, hi);
    notes.add (who + "'s " + what + " was " + number ((double) old) + unit + ", beyond " + number ((double) lo)
               + " to " + number ((double) hi) + unit + "; it is now " + number ((double) value) + unit + ".");
}

void fitFade (int64_t& fade, int64_t length, const juce::String& who, const char* what, RepairNotes& notes)
{
    // A fade exactly as long as the audio is kept; only a longer one is cut.
    if (fade < 0)
    {
        fade = 0;
        notes.add (who + "'s " + what + " was negative; it now has none.");
    }
    else if (fade > length)
    {
        fade = length;
        notes.add (who + "'s " + what + " was longer than its audio; it now lasts the whole audio.");
    }
}

bool isUsableId (int32_t id) noexcept
{
    return id >= 0 && id <= editor::maxId;
}
} // namespace

//==============================================================================
void RepairNotes::add (const juce::String& note)
{
    // With the default limit of 50, the 51st note onwards only raises extra.
    if (out.size() < most)
        out.add (note);
    else
        ++extra;
}

void RepairNotes::finish()
{
    // Resetting extra below keeps a second call from adding a second count.
    if (extra > 0)
        out.add ("And " + juce::String (extra) + " more like these.");

    extra = 0;
}

//==============================================================================
void repairTrackSettings (float& gainDb, float& pan, int32_t& input, int number, RepairNotes& notes)
{
    const auto who = trackName (number);
    holdTo (gainDb, editor::minTrackGainDb, editor::maxTrackGainDb, 0.0f, who, "gain", " dB", notes);
    holdTo (pan, -1.0f, 1.0f, 0.0f, who, "pan", "", notes);

    // -1 means no input and is kept; 1024 or -2 becomes -1.
    if (input < -1 || input > editor::maxInput)
    {
        notes.add (who + " recorded from input " + juce::String (input) + ", which no device has; it now records from none.");
        input = -1;
    }
}

void repairClip (Clip& clip, RepairNotes& notes)
{
    const auto who = lineName (clip);
    holdTo (clip.gainDb, editor::minClipGainDb, editor::maxClipGainDb, 0.0f, who, "gain", " dB", notes);
    holdTo (clip.pitch, -maxPitchCents, maxPitchCents, 0, who, "pitch", " cents", notes);
    holdTo (clip.fadeInCurve, -1.0f, 1.0f, 0.0f, who, "fade-in curve", "", notes);
    holdTo (clip.fadeOutCurve, -1.0f, 1.0f, 0.0f, who, "fade-out curve", "", notes);
    holdTo (clip.fadeInPivot, 0.0f, 1.0f, 0.5f, who, "fade-in pivot", "", notes);
    holdTo (clip.fadeOutPivot, 0.0f, 1.0f, 0.5f, who, "fade-out pivot", "", notes);

    // Fades are not fitted to an empty or reversed range, which would give a length of zero or
    // less; the caller drops such a clip.
    if (clip.audioEnd <= clip.audioStart)
        return;

    const int64_t length = clip.audioEnd - clip.audioStart;
    fitFade (clip.fadeIn, length, who, "fade-in", notes);
    fitFade (clip.fadeOut, length, who, "fade-out", notes);

    if (clip.start >= clip.audioStart && clip.start < clip.end && clip.end <= clip.audioEnd)
        return;

    const int64_t start = std::clamp (clip.start, clip.audioStart, clip.audioEnd);
    const int64_t end = std::clamp (clip.end, start, clip.audioEnd);

    if (end > start)
    {
        clip.start = start;
        clip.end = end;
        notes.add (who + "'s spoken part reached beyond the audio it plays; it was cut to fit.");
    }
    else
    {
        clip.start = clip.audioStart;
        clip.end = clip.audioEnd;
        notes.add (who + "'s spoken part lay outside the audio it plays; the whole audio is now the line.");
    }
}

void repairIds (EditState& edit, RepairNotes& notes)
{
    // The first holder of a usable id keeps it, the others get new ones once every id is known.
    std::set<int32_t> used;
    std::vector<size_t> clipsToRenumber, markersToRenumber;

    // Clips are scanned before markers, so a clip keeps an id it shares with a marker. An unusable
    // id is never inserted, so it blocks nobody.
    for (size_t i = 0; i < edit.clips.size(); ++i)
        if (! isUsableId (edit.clips[i].id) || ! used.insert (edit.clips[i].id).second)
            clipsToRenumber.push_back (i);

    for (size_t i = 0; i < edit.markers.size(); ++i)
        if (! isUsableId (edit.markers[i].id) || ! used.insert (edit.markers[i].id).second)
            markersToRenumber.push_back (i);

    // The upper bound is maxId + 1, which still fits int32 and marks nextId as spent.
    edit.nextId = std::clamp (edit.nextId, 0, editor::maxId + 1);

    // Raised past the highest kept id: kept ids 3 and 7 with nextId 4 give 8.
    if (! used.empty())
        edit.nextId = std::max (edit.nextId, *used.rbegin() + 1);

    // New ids come from nextId while it stays in range, else from the lowest free ones.
    int32_t lowestFree = 0;
    const auto freshId = [&]
    {
        if (edit.nextId <= editor::maxId)
        {
            used.insert (edit.nextId);
            return edit.nextId++;
        }

        // lowestFree persists across calls; used only grows, so ids below it stay taken.
        while (used.count (lowestFree) > 0)
            ++lowestFree;

        used.insert (lowestFree);
        return lowestFree;
    };

    for (auto index : clipsToRenumber)
    {
        auto& clip = edit.clips[index];
        const auto id = freshId();
        notes.add (lineName (clip) + " had an id in use or out of range; it is now line " + juce::String (id) + ".");
        clip.id = id;
    }

    for (auto index : markersToRenumber)
    {
        auto& marker = edit.markers[index];
        const auto id = freshId();
        notes.add (markerName (marker) + " had an id in use or out of range; it now has id " + juce::String (id) + ".");
        marker.id = id;
    }
}

namespace
{
void fitClipsToRecordings (EditState& edit, const std::vector<int64_t>& trackLengths, RepairNotes& notes)
{
    const auto trackCount = (int64_t) trackLengths.size();

    // Extra syncs are dropped; missing ones are default-constructed.
    edit.syncs.resize (trackLengths.size());

    auto& clips = edit.clips;
    clips.erase (std::remove_if (clips.begin(), clips.end(), [&] (Clip& c)
                                 {
                                     if (c.track < 0 || c.track >= trackCount)
                                     {
                                         notes.add (lineName (c) + " was on a track the session doesn't have; it was left out.");
                                         return true;
                                     }

                                     // A negative length counts as 0, so every clip on that track
                                     // is left out.
                                     const int64_t length = std::max<int64_t> (0, trackLengths[(size_t) c.track]);
                                     // Example: recording 1000, audio 900..1500 becomes 900..1000
                                     // and is cut; 1200..1500 becomes 1000..1000 and is left out.
                                     const int64_t audioStart = std::clamp<int64_t> (c.audioStart, 0, length);
                                     const int64_t audioEnd = std::clamp<int64_t> (c.audioEnd, 0, length);

                                     if (audioEnd <= audioStart)
                                     {
                                         notes.add (lineName (c) + " lies outside its recording; it was left out.");
                                         return true;
                                     }

                                     if (audioStart != c.audioStart || audioEnd != c.audioEnd)
                                         notes.add (lineName (c) + " reached beyond its recording; it was cut to fit.");

                                     c.audioStart = audioStart;
                                     c.audioEnd = audioEnd;
                                     repairClip (c, notes);
                                     return false;
                                 }),
                 clips.end());

    for (auto& marker : edit.markers)
    {
        // -1 is a timeline marker and stays.
        if (marker.track < -1 || marker.track >= trackCount)
        {
            notes.add (markerName (marker) + " was tied to a track the session doesn't have; it now belongs to the timeline.");
            marker.track = -1;
        }
    }

}
} // namespace

// Only the recording step runs: no track settings and no id repair.
juce::StringArray fitToRecordings (EditState& edit, const std::vector<int64_t>& trackLengths)
{
    juce::StringArray result;
    RepairNotes notes (result);
    fitClipsToRecordings (edit, trackLengths, notes);
    notes.finish();
    return result;
}

juce::StringArray repairSession (Session& session)
{
    juce::StringArray result;
    RepairNotes notes (result);
    std::vector<int64_t> lengths;

    for (size_t i = 0; i < session.tracks.size(); ++i)
    {
        auto& track = session.tracks[i];
        repairTrackSettings (track.gain, track.pan, track.input, (int) i, notes);
        // A track without audio counts as length 0, so all its lines are left out.
        lengths.push_back (track.audio != nullptr ? track.audio->size() : 0);
    }

    fitClipsToRecordings (session.edit, lengths, notes);
    // Ids are repaired after clips are dropped, so a surviving clip keeps an id it shared only
    // with a dropped one.
    repairIds (session.edit, notes);
    notes.finish();
    return result;
}

} // namespace vl

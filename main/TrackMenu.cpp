/*
 * Builds the popup menus of a track header and of the empty track area. trackMenuFacts copies from
 * the session everything the track menu needs into a TrackMenuFacts, and makeTrackMenu then builds
 * the menu from those facts alone, through helper submenus for max pause, sync, colour and input.
 * Every choice comes back as one of the trackMenuIds; the ranges add a preset, alternative, colour
 * or input-channel index to a first id so the caller can recover which entry was picked. The
 * colour, seconds and sample helpers are shared with other code through the header.
 */
#include "main/TrackMenu.h"

#include "analysis/SyncDescription.h"

#include <cmath>

namespace vl
{

uint32_t shownTrackColour (uint32_t colour, int track) noexcept
{
    // Folding the remainder twice keeps a negative track inside 0..6: track -1 gives -1 % 7 = -1,
    // then (-1 + 7) % 7 = 6, Violet; track 9 gives 2, Yellow.
    return colour != 0 ? colour : trackColours[(size_t) (((track % 7) + 7) % 7)].argb;
}

juce::String signedSeconds (double seconds)
{
    // The + flag always prints a sign, so 0 shows as "+0.00 s" and -0.4 as "-0.40 s".
    return juce::String::formatted ("%+.2f s", seconds);
}

int64_t secondsToSamples (double seconds, double sampleRate) noexcept
{
    // Halves round away from zero; 0.25 s at 48000 Hz is 12000 samples.
    return (int64_t) std::llround (seconds * sampleRate);
}

bool syncNeedsChecking (int track, const SyncInfo& info) noexcept
{
    return track > 0 && info.method == (int32_t) SyncMethod::TurnTaking && info.confidence < 0.5f && ! info.checked;
}

namespace
{
// A negative own value means the track follows the session's, and only then is the first item
// ticked; presets take ids 101 onward by index and are ticked within 0.001 s, since the stored
// float may not equal the preset exactly.
juce::PopupMenu maxPauseMenu (const TrackMenuFacts& facts)
{
    juce::PopupMenu menu;
    const auto own = facts.sync.maxPause;
    menu.addItem (trackMenuIds::sessionMaxPause,
                  "The session's (" + juce::String (facts.sessionMaxPause, 2) + " s)", true, own < 0.0f);

    for (size_t i = 0; i < maxPausePresets.size(); ++i)
        menu.addItem (trackMenuIds::firstMaxPausePreset + (int) i, juce::String (maxPausePresets[i], 2) + " s", true,
                      std::abs (own - maxPausePresets[i]) < 0.001f);
    return menu;
}

// Each tick compares the stored offset in samples with the item's seconds rounded at the session
// rate, so only an offset exactly at that rounded value is ticked; when the recommendation rounds
// to 0, both it and "Started together" are ticked.
juce::PopupMenu syncMenu (const TrackMenuFacts& facts)
{
    const auto& info = facts.syncInfo;
    const auto offset = facts.sync.offset;
    const auto recommended = info.offsetSeconds;

    juce::PopupMenu menu;
    menu.addItem (trackMenuIds::recommendedSync,
                  "Recommended (the best match): " + signedSeconds (recommended) + " (" + describeSync (info) + ")",
                  true, offset == secondsToSamples (recommended, facts.sampleRate));

    // The ids keep each alternative's index, so a skipped one leaves a gap.
    for (size_t j = 0; j < std::min<size_t> (5, info.alternatives.size()); ++j)
    {
        const auto alternative = info.alternatives[j];
        // An alternative within 0.05 s of the recommendation is left out: 1.23 s against 1.20 s
        // differs by 0.03 and is skipped.
        if (std::abs (alternative - recommended) < 0.05)
            continue;
        menu.addItem (trackMenuIds::firstOtherMatch + (int) j, "Other match: " + signedSeconds (alternative), true,
                      offset == secondsToSamples (alternative, facts.sampleRate));
    }

    menu.addItem (trackMenuIds::startedTogether, "Started together (0 s)", true, offset == 0);
    menu.addSeparator();
    menu.addItem (trackMenuIds::nudge10Earlier, "Nudge 10 ms earlier");
    menu.addItem (trackMenuIds::nudge10Later, "Nudge 10 ms later");
    menu.addItem (trackMenuIds::nudge100Earlier, "Nudge 100 ms earlier");
    menu.addItem (trackMenuIds::nudge100Later, "Nudge 100 ms later");
    menu.addSeparator();
    // Enabled only while the confidence is below 0.5, and ticked while the sync has not been
    // checked.
    menu.addItem (trackMenuIds::syncWarning, "Sync Warning (\"check sync\" when unsure)", info.confidence < 0.5f,
                  ! info.checked);
    return menu;
}

// The named colour equal to the shown colour is ticked, so a track without its own colour ticks
// its automatic entry and a colour outside the table ticks none. "Usual colour" is enabled only
// while the track has its own colour.
juce::PopupMenu colourMenu (const TrackMenuFacts& facts)
{
    juce::PopupMenu menu;
    const auto shown = shownTrackColour (facts.colour, facts.track);

    for (size_t i = 0; i < trackColours.size(); ++i)
        menu.addColouredItem (trackMenuIds::firstColour + (int) i, trackColours[i].name,
                              juce::Colour (trackColours[i].argb), true, trackColours[i].argb == shown);

    menu.addSeparator();
    menu.addItem (trackMenuIds::usualColour, "Usual colour", facts.colour != 0);
    return menu;
}

juce::PopupMenu inputMenu (const TrackMenuFacts& facts)
{
    juce::PopupMenu menu;
    // Ticked for any negative input.
    menu.addItem (trackMenuIds::noInput, "No input", true, facts.input < 0);

    for (const auto& input : facts.inputs)
    {
        // Channels are shown counted from 1 and their ids keep the 0-based channel: channel 2
        // named "Mic" reads "In 3: Mic" with id 703.
        auto text = "In " + juce::String (input.channel + 1);
        if (input.name.isNotEmpty())
            text << ": " << input.name;
        menu.addItem (trackMenuIds::firstInput + input.channel, text, true, facts.input == input.channel);
    }

    menu.addSeparator();
    menu.addItem (trackMenuIds::audioSetup, "Audio Setup...");
    return menu;
}

// Shared so both menus show the same item; the shortcut text is only displayed, and the id differs
// (798 in a track menu, 1 in the empty-area menu).
juce::PopupMenu::Item newTrackItem (int id, bool enabled)
{
    juce::PopupMenu::Item item ("New Audio Track");
    item.itemID = id;
    item.isEnabled = enabled;
    item.shortcutKeyDescription = "Ctrl+T";
    return item;
}
} // namespace

// track must be a valid index of both session.tracks and session.edit.syncs, which are indexed
// unchecked; the name is empty when the track has no audio, and inputs is moved into the result.
TrackMenuFacts trackMenuFacts (const Session& session, int track, bool recording, bool withAudio,
                               std::vector<InputChannel> inputs)
{
    const auto& t = session.tracks[(size_t) track];
    TrackMenuFacts facts;
    facts.track = track;
    facts.name = t.audio != nullptr ? t.audio->name : juce::String();
    facts.syncInfo = t.syncInfo;
    facts.sync = session.edit.syncs[(size_t) track];
    facts.colour = t.colour;
    facts.input = t.input;
    facts.muted = t.muted;
    facts.solo = t.solo;
    facts.hasRecording = t.audio != nullptr && t.audio->path.isNotEmpty();
    facts.sessionMaxPause = session.edit.rules.maxPause;
    facts.sampleRate = session.sampleRate;
    facts.recording = recording;
    facts.withAudio = withAudio;
    facts.inputs = std::move (inputs);
    return facts;
}

juce::PopupMenu makeTrackMenu (const TrackMenuFacts& facts)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (facts.name);

    // The two quick sync actions go first only while the warning applies to this track.
    if (syncNeedsChecking (facts.track, facts.syncInfo))
    {
        menu.addItem (trackMenuIds::useRecommendedSync,
                      "Use the Recommended Sync: " + signedSeconds (facts.syncInfo.offsetSeconds) + " (the best match)");
        menu.addItem (trackMenuIds::turnOffSyncWarning, "Turn Off the Sync Warning");
        menu.addSeparator();
    }

    menu.addSubMenu ("Max pause for this speaker", maxPauseMenu (facts));
    // The first track gets no sync submenu.
    if (facts.track > 0)
        menu.addSubMenu ("Sync", syncMenu (facts));
    menu.addSubMenu ("Colour", colourMenu (facts));
    if (facts.withAudio)
        menu.addSubMenu ("Input (for Recording)", inputMenu (facts));

    menu.addSeparator();
    // Import, New Track and Delete are disabled while recording; mute, solo and the submenus stay
    // usable.
    const bool idle = ! facts.recording;
    menu.addItem (trackMenuIds::importAudio,
                  facts.hasRecording ? "Import Audio (replaces this track's)..." : "Import Audio...", idle);
    menu.addItem (newTrackItem (trackMenuIds::newTrack, idle));
    menu.addItem (trackMenuIds::deleteTrack, "Delete Track", idle);

    menu.addSeparator();
    menu.addItem (trackMenuIds::mute, facts.muted ? "Unmute" : "Mute");
    menu.addItem (trackMenuIds::solo, facts.solo ? "Unsolo" : "Solo");
    return menu;
}

juce::PopupMenu makeEmptyAreaMenu (bool recording)
{
    juce::PopupMenu menu;
    menu.addItem (newTrackItem (1, ! recording));
    return menu;
}

} // namespace vl

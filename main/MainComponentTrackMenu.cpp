/*
 * Opens a track's right-click menu and applies the item chosen from it. showTrackMenu gathers the
 * facts the menu is built from: the session, whether recording is on, whether audio is in use, and
 * the active inputs. It shows the menu asynchronously and, once a choice arrives, finds the track
 * again by its identity before handing the id and the current index to onTrackMenuResult.
 * onTrackMenuResult dispatches on single ids and contiguous id ranges. Sync choices set the
 * track's sync entry, retime and push an undo step; colour, input and sync-warning changes are
 * only marked unsaved; the remaining items hand off to other editor actions.
 */
#include "main/MainComponent.h"

#include "main/TrackMenu.h"

// The track menu and the sync choices.

void MainComponent::showTrackMenu (int track)
{
    // An index outside the track list, or a moment when windows may not open, shows no menu at
    // all.
    if (track < 0 || track >= (int) session.tracks.size() || ! mayOpenWindows())
        return;

    // With audio off, no device is passed, so the input list is built without one.
    const auto facts = vl::trackMenuFacts (
        session, track, recorder.isRecording(), withAudio,
        vl::activeInputChannels (withAudio ? deviceManager.getCurrentAudioDevice() : nullptr));

    // Other events run while the menu is open: the choice goes to the same track, wherever it is by
    // then, or nowhere.
    vl::makeTrackMenu (facts).showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                                             [safe = juce::Component::SafePointer<MainComponent> (this),
                                              identity = session.tracks[(size_t) track].identity] (int id)
                                             {
                                                 // Id 0 is a menu closed without a choice; a
                                                 // destroyed editor drops the choice.
                                                 if (safe == nullptr || id == 0)
                                                     return;
                                                 const auto index = vl::trackIndexOf (safe->session, identity);
                                                 // A negative index is taken as the track being gone,
                                                 // so the choice is dropped.
                                                 if (index >= 0)
                                                     safe->onTrackMenuResult (id, index);
                                             });
}

void MainComponent::onTrackMenuResult (int id, int t)
{
    namespace ids = vl::trackMenuIds;

    // Both tracks and edit.syncs are indexed by t, so t has to be in range for both.
    if (id == 0 || t < 0 || t >= (int) session.tracks.size() || t >= (int) session.edit.syncs.size())
        return;

    auto& track = session.tracks[(size_t) t];
    auto& sync = session.edit.syncs[(size_t) t];
    auto& info = track.syncInfo;
    const auto name = track.audio != nullptr ? track.audio->name : juce::String();
    const auto rate = session.sampleRate;

    // Sets the offset in samples, retimes, and then records one undo step under the given label.
    const auto moveTo = [&] (int64_t offset, const juce::String& label)
    {
        sync.offset = offset;
        retime();
        pushUndo (label);
    };

    // Saved with the session but not undoable.
    const auto changedTrack = [this]
    {
        markUnsaved();
        timeline.repaint();
        scheduleAutosave();
    };

    // A max-pause id is either sessionMaxPause or one of a contiguous block with one id per
    // preset; firstMaxPausePreset + 2, for example, picks maxPausePresets[2].
    if (id == ids::sessionMaxPause || (id >= ids::firstMaxPausePreset && id < ids::firstMaxPausePreset + (int) vl::maxPausePresets.size()))
    {
        // -1 is what is stored when the session's own max pause is chosen.
        sync.maxPause = id == ids::sessionMaxPause ? -1.0f : vl::maxPausePresets[(size_t) (id - ids::firstMaxPausePreset)];
        retime();
        pushUndo ("Max pause for " + name);
    }
    else if (id == ids::recommendedSync)
    {
        moveTo (vl::secondsToSamples (info.offsetSeconds, rate), "Recommended sync");
    }
    else if (id >= ids::firstOtherMatch && id <= ids::lastOtherMatch)
    {
        // The track may have been read again since the menu opened.
        const auto j = (size_t) (id - ids::firstOtherMatch);
        if (j < info.alternatives.size())
            moveTo (vl::secondsToSamples (info.alternatives[j], rate), "Try another sync");
    }
    else if (id == ids::startedTogether)
    {
        moveTo (0, "Started together");
    }
    else if (id >= ids::nudge10Earlier && id <= ids::nudge100Later)
    {
        // Indexed by id - nudge10Earlier, so the four nudge ids must run in this order: 0.01 s
        // earlier, 0.01 s later, 0.1 s earlier, 0.1 s later. The step is added to the current
        // offset.
        static constexpr double steps[] = { -0.01, 0.01, -0.1, 0.1 };
        moveTo (sync.offset + vl::secondsToSamples (steps[id - ids::nudge10Earlier], rate), "Nudge sync");
    }
    else if (id == ids::useRecommendedSync)
    {
        // Marked checked before the move, so updateTitle below already sees it.
        info.checked = true;
        const auto seconds = info.offsetSeconds;
        moveTo (vl::secondsToSamples (seconds, rate), "Recommended sync");
        updateTitle();
        statusLine.setText (name + ": the recommended sync (" + vl::signedSeconds (seconds)
                                + "). Not right? Right-click > Sync for the other matches, or drag a clip's top bar "
                                  "in the Original view.",
                            juce::dontSendNotification);
    }
    else if (id == ids::syncWarning || id == ids::turnOffSyncWarning)
    {
        // Both ids flip the same flag, so the item that turns the warning off and the warning item
        // behave alike.
        info.checked = ! info.checked;
        changedTrack();
        updateTitle();
    }
    else if (id == ids::mute)
    {
        onMuteClicked (t);
    }
    else if (id == ids::solo)
    {
        onSoloClicked (t);
    }
    else if (id >= ids::firstColour && id < ids::firstColour + (int) vl::trackColours.size())
    {
        track.colour = vl::trackColours[(size_t) (id - ids::firstColour)].argb;
        changedTrack();
    }
    else if (id == ids::usualColour)
    {
        // 0 is the value stored for the usual colour.
        track.colour = 0;
        changedTrack();
    }
    else if (id == ids::noInput || (id >= ids::firstInput && id <= ids::lastInput))
    {
        // Input ids map straight to channels, so firstInput + 3 stores input 3; noInput stores -1.
        track.input = id == ids::noInput ? -1 : id - ids::firstInput;
        changedTrack();
    }
    else if (id == ids::deleteTrack)
    {
        deleteTrack (t);
    }
    else if (id == ids::importAudio)
    {
        importAudioIntoTrack (t);
    }
    else if (id == ids::newTrack)
    {
        newAudioTrack();
    }
    else if (id == ids::audioSetup)
    {
        showAudioSetup();
    }
}

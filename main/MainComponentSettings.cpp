/*
 * Reads and writes the plain-text files in the settings folder and runs the view toggles.
 * readSettingsFiles applies the export format, the name suffix and the view state at start, and
 * hands the tools line back to the caller. saveViewSettings writes the same view fields back and
 * is called by the toggles that change them. A recent entry is either a saved session's path or
 * the tracks' paths joined by "|". Adding an entry rereads the list and writes it whole, and
 * opening an entry whose files are gone takes that entry off the list.
 */
#include "main/MainComponent.h"

#include "main/SettingsFiles.h"
#include "session/Settings.h"

// The settings files read at start ("export-format.txt", "export-name.txt", "view.txt"), the recent
// list ("recent.txt") and the view toggles.

namespace
{
juce::File settingsFile (const char* name)
{
    return vl::settingsFolder().getChildFile (name);
}
} // namespace

void MainComponent::readSettingsFiles (juce::String& toolsState)
{
    exportChoice.format = vl::parseExportSettings (vl::readSettingsText (settingsFile ("export-format.txt")).trim());

    const auto nameFile = settingsFile ("export-name.txt");
    // Without the file the suffix keeps its earlier value; an existing empty file sets it to
    // empty.
    if (nameFile.existsAsFile())
        exportChoice.suffix = vl::readSettingsText (nameFile).trim();

    const auto view = vl::parseViewSettings (vl::readSettingsText (settingsFile ("view.txt")));
    overview.setHeight (view.overviewHeight, false);
    overviewShown = view.overviewShown;
    timeline.waveformInDb = view.waveformInDb;
    meteringPaused = view.meteringPaused;
    toolsState = view.tools;
    meterPanel.target = view.meterTarget;
    // The box's item ids are the target plus 100; set silently so its change handler does not run.
    meterPanel.targetBox.setSelectedId (view.meterTarget + 100, juce::dontSendNotification);
    meterPanel.repaint();
}

void MainComponent::saveViewSettings()
{
    // A scripted run leaves the user's view as it was.
    if (headless)
        return;

    vl::ViewSettings view;
    view.overviewHeight = overview.height;
    view.overviewShown = overviewShown;
    view.waveformInDb = timeline.waveformInDb;
    view.meteringPaused = meteringPaused;
    // The same line that readSettingsFiles hands back as toolsState at the next start.
    view.tools = toolsDock.stateLine();
    view.meterTarget = meterPanel.target;

    // Silent while the settings folder does not exist yet.
    vl::writeSettingsText (settingsFile ("view.txt"), vl::formatViewSettings (view));
}

//==============================================================================
juce::StringArray MainComponent::readRecentList() const
{
    return vl::parseRecentList (vl::readSettingsText (settingsFile ("recent.txt")));
}

void MainComponent::addToRecent()
{
    if (! withAudio || session.tracks.empty())
        return;

    juce::String entry;
    // The session path is used only if it is absolute and exists. Otherwise the track paths are
    // joined by "|" in track order, with an empty piece for a track without audio, e.g.
    // "a.wav||c.wav".
    if (sessionFile.isNotEmpty() && juce::File::isAbsolutePath (sessionFile) && juce::File (sessionFile).existsAsFile())
    {
        entry = sessionFile;
    }
    else
    {
        juce::StringArray paths;
        for (const auto& track : session.tracks)
            paths.add (track.audio != nullptr ? track.audio->path : juce::String());
        entry = paths.joinIntoString ("|");
    }

    // The folder is made here so the list is kept even on a first run; saveViewSettings makes no
    // folder.
    vl::settingsFolder().createDirectory();
    // The entry is merged into the list as just read from disk, so entries written since the start
    // are kept.
    vl::writeSettingsText (settingsFile ("recent.txt"), vl::formatRecentList (vl::withRecentEntry (readRecentList(), entry)));
}

void MainComponent::removeFromRecent (const juce::String& entry)
{
    auto list = readRecentList();
    list.removeString (entry);
    vl::writeSettingsText (settingsFile ("recent.txt"), vl::formatRecentList (list));
}

void MainComponent::openRecent (const juce::String& entry)
{
    // A file name may hold the "|" that joins the entry's paths: split only where the pieces exist.
    const auto files = vl::splitRecentEntry (entry);

    // An empty result means the entry could not be split into files that all exist.
    if (files.isEmpty())
    {
        juce::String missing = entry;
        // Names the first piece that is empty, relative or not an existing file; if none is found,
        // the alert names the whole entry.
        for (const auto& part : vl::splitAtEvery (entry, '|'))
            if (part.isEmpty() || ! juce::File::isAbsolutePath (part) || ! juce::File (part).existsAsFile())
            {
                missing = part;
                break;
            }

        removeFromRecent (entry);
        Alert alert;
        alert.title = "Couldn't open";
        alert.text = missing + " isn't there any more (moved or deleted). It's been taken off the list.";
        showAlert (std::move (alert));
        return;
    }

    importAudioFiles (files);
}

void MainComponent::clearRecentList()
{
    settingsFile ("recent.txt").deleteFile();
}

//==============================================================================
void MainComponent::setInfoLineShown (bool shown)
{
    infoLineShown = shown;
    // Laid out again, since the info line's visibility changes what the other children get.
    resized();
    repaint();
}

void MainComponent::setOverviewShown (bool shown, bool save)
{
    overviewShown = shown;
    resized();
    repaint();
    if (save)
        saveViewSettings();
}

void MainComponent::togglePauseMetering()
{
    meteringPaused = ! meteringPaused;
    saveViewSettings();
    statusLine.setText (meteringPaused ? "Metering paused: the track colours stay solid and the Meter's levels stay "
                                         "still (Options > Pause Metering)."
                                       : "Metering on.",
                        juce::dontSendNotification);
}

void MainComponent::toggleFollowPlayhead()
{
    timeline.followPlayhead = ! timeline.followPlayhead;
    // Cleared on either toggle.
    timeline.userScrolled = false;

    if (timeline.followPlayhead)
    {
        // Forget the stored playhead so that setting the same position again is not skipped.
        const auto position = timeline.playhead;
        // A stored 0 becomes -1 before setPlayhead (0); a stored -1 becomes 0 before setPlayhead
        // (-1).
        timeline.playhead = position == -1 ? 0 : -1;
        timeline.setPlayhead (position, true);
    }

    followButton.setToggleState (timeline.followPlayhead, juce::dontSendNotification);
    statusLine.setText (timeline.followPlayhead ? "Following the playhead."
                                                : "Not following the playhead: the view stays where you put it.",
                        juce::dontSendNotification);
}

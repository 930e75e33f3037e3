#include "main/MainComponent.h"

#include "session/SessionFile.h"

#include <algorithm>

// Markers: named notes on the timeline, tied to the line they were dropped on. Every change is an
// undo step.

void MainComponent::attachMarkerToClip (vl::Marker& marker, int64_t position, int trackFilter)
{
    marker.at = position;
    marker.track = -1;

    // A filter naming a track that is gone matches nothing: the marker stays on no track.
    const auto& clips = session.edit.clips;
    for (int t = 0; t < (int) session.tracks.size(); ++t)
    {
        if (trackFilter >= 0 && t != trackFilter)
            continue;

        for (size_t i = 0; i < clips.size(); ++i)
        {
            const auto& c = clips[i];
            if (c.track != t || c.struck)
                continue;

            const auto x = timeline.clipTimelineStart ((int) i);
            if (x < 0)
                continue;

            if (x + c.audioStart - c.start <= position && position < x + c.audioEnd - c.start)
            {
                marker.track = t;
                marker.src = position - x + c.start;
                return;
            }
        }
    }
}

void MainComponent::addMarker (int64_t position, int track, const juce::String& name, bool askForNote)
{
    if (session.tracks.empty())
        return;

    auto& markers = session.edit.markers;

    // A session file holds no more: one more would make the saved work impossible to open.
    if ((int) markers.size() >= vl::sessionFileLimits::maxMarkers)
    {
        statusLine.setText ("No marker added: the session has " + juce::String (vl::sessionFileLimits::maxMarkers)
                                + " markers, the most it can hold.",
                            juce::dontSendNotification);
        return;
    }

    vl::Marker marker;
    marker.id = session.edit.nextId++;
    // The count plus one, so a name can come round again after a delete.
    marker.name = name.isNotEmpty() ? name : "Marker " + juce::String ((int) markers.size() + 1);
    attachMarkerToClip (marker, position, track);

    markers.push_back (marker);
    timeline.repaint();
    pushUndo ("Add marker");

    if (askForNote)
        editMarkerNote (marker.id);
}

void MainComponent::moveMarker (int markerId, int64_t position, bool final)
{
    for (auto& marker : session.edit.markers)
    {
        if (marker.id != markerId)
            continue;

        // Its own track first; off its line, any other speaker's line under the position.
        const int track = marker.track;
        attachMarkerToClip (marker, position, track);
        if (track >= 0 && marker.track < 0)
            attachMarkerToClip (marker, position, -1);
    }

    // Markers take no part in the timing: no re-time.
    timeline.repaint();
    if (final)
        pushUndo ("Move marker");
}

void MainComponent::showMarkerMenu (int markerId)
{
    if (! mayOpenWindows())
        return;

    juce::PopupMenu menu;
    menu.addItem (1, "Rename Marker...");
    menu.addItem (2, "Delete Marker");
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                        [safe = juce::Component::SafePointer<MainComponent> (this), markerId] (int result)
                        {
                            if (safe != nullptr)
                            {
                                safe->repaint();  // over where the menu was
                                safe->onMarkerMenuResult (result, markerId);
                            }
                        });
}

void MainComponent::onMarkerMenuResult (int result, int markerId)
{
    if (result == 1)
    {
        editMarkerNote (markerId);
    }
    else if (result == 2)
    {
        auto& markers = session.edit.markers;
        const auto before = markers.size();
        markers.erase (std::remove_if (markers.begin(), markers.end(), [markerId] (const vl::Marker& m) { return m.id == markerId; }),
                       markers.end());
        if (markers.size() == before)
            return;

        timeline.repaint();
        pushUndo ("Delete marker");
    }
}

void MainComponent::editMarkerNote (int markerId)
{
    const auto& markers = session.edit.markers;
    const auto found = std::find_if (markers.rbegin(), markers.rend(), [markerId] (const vl::Marker& m) { return m.id == markerId; });
    // Where no window may open the marker keeps its name.
    if (found == markers.rend() || ! mayOpenWindows())
        return;

    auto* window = new juce::AlertWindow ("Marker", "What's here (something to fix, say):",
                                          juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("name", found->name);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback runs before the window is deleted, so it can still read the field.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safe = juce::Component::SafePointer<MainComponent> (this), window, markerId] (int result)
                                 {
                                     if (safe != nullptr)
                                     {
                                         safe->renameMarker (markerId, result, window->getTextEditorContents ("name"));
                                         safe->takeKeyboardFocusBack();
                                     }
                                 }),
                             true);
    if (auto* editor = window->getTextEditor ("name"))
        editor->grabKeyboardFocus();
}

void MainComponent::renameMarker (int markerId, int result, const juce::String& text)
{
    // Cancel, Escape or an empty name keep the old name.
    const auto name = text.trim();
    if (result != 1 || name.isEmpty())
        return;

    bool renamed = false;
    for (auto& marker : session.edit.markers)
    {
        if (marker.id == markerId && marker.name != name)
        {
            marker.name = name;
            renamed = true;
        }
    }

    if (renamed)
    {
        timeline.repaint();
        pushUndo ("Rename marker");
    }
}

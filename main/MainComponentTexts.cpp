/*
 * Fills the labels at the top and the lines at the bottom from the session and timeline state.
 * updateTitle sets the name, with "*" while unsaved, and the length detail, then lays the window
 * out again. updateInfoLine puts progress, a no-session note or a summary of the session and
 * selection in the status line. updateHoverHelp finds the tooltip under the mouse and shows the
 * hover line in place of the status line while there is one. Times divide samples by the session
 * rate, or by 48000 when the rate isn't positive.
 */
#include "main/MainComponent.h"

#include "main/MainTexts.h"
#include "ui/Palette.h"

// The title and detail at the top, the status and hover lines at the bottom.

void MainComponent::updateTitle()
{
    if (session.tracks.empty())
    {
        titleLabel.setText ("No session", juce::dontSendNotification);
        titleLabel.setColour (juce::Label::textColourId, vl::ui::palette::dim);
        detailLabel.setText ({}, juce::dontSendNotification);
        titleLabel.setTooltip ("Drop the speakers' tracks on the window, or File > Open Tracks.");
        detailLabel.setTooltip ({});
    }
    else
    {
        const auto name = vl::sessionTitleName (sessionFile);
        titleLabel.setText (titleMarkedUnsaved ? name + "*" : name, juce::dontSendNotification);
        titleLabel.setColour (juce::Label::textColourId, vl::ui::palette::text);

        juce::StringArray names;
        // A track without audio adds an empty name, so the separators still follow track order.
        for (const auto& track : session.tracks)
            names.add (track.audio != nullptr ? track.audio->name : juce::String());
        const auto trackNames = names.joinIntoString ("  |  ");

        // The title names where the session is saved; the recordings' names are the detail's tip.
        const bool saved = sessionFile.isNotEmpty() && juce::File::isAbsolutePath (sessionFile)
                        && juce::File (sessionFile).existsAsFile();
        titleLabel.setTooltip (saved ? sessionFile
                                     : juce::String ("Not saved yet: File > Save Session (Ctrl+S) names it."));
        detailLabel.setTooltip (trackNames);

        const double rate = session.sampleRate > 0.0 ? session.sampleRate : 48000.0;
        // Length in samples over the rate gives seconds: 2,880,000 samples at 48000 give 60 s.
        detailLabel.setText (vl::detailText ((double) session.originalLength() / rate, session.sampleRate),
                             juce::dontSendNotification);
    }

    resized();
}

void MainComponent::updateInfoLine()
{
    juce::String text;

    // A negative progress means no job is running; from 0 up the job's text takes the line.
    if (progress >= 0.0f)
    {
        text = progressText;
    }
    else if (session.tracks.empty())
    {
        text = "No session open.";
    }
    else
    {
        vl::InfoSelection selection;
        // A time selection needs both a non-empty sample range and at least one lane.
        selection.hasTimeSelection = timeline.selectionStart < timeline.selectionEnd
                                  && timeline.selectionLastLane >= timeline.selectionFirstLane;
        const double rate = session.sampleRate > 0.0 ? session.sampleRate : 48000.0;
        selection.timeSelectionSeconds = (double) (timeline.selectionEnd - timeline.selectionStart) / rate;
        selection.selectedClips = (int) timeline.selectedClipIds.size();
        text = vl::sessionSummary (session, timedLayout, selection);
    }

    statusLine.setText (text, juce::dontSendNotification);
}

juce::String MainComponent::positionText() const
{
    if (session.tracks.empty())
        return "0:00.00";

    const double rate = session.sampleRate > 0.0 ? session.sampleRate : 48000.0;
    // Read position and content length both in seconds: 72,000 of 480,000 samples at 48000 give
    // 1.5 s of 10 s.
    return vl::formatMinutesSeconds ((double) sessionSource.getNextReadPosition() / rate) + " / "
         + vl::formatMinutesSeconds ((double) timeline.contentLength() / rate);
}

void MainComponent::updateHoverHelp()
{
    juce::String tip;

    if (infoButton.getToggleState())
    {
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();

        // Only components inside this one count, and the two bottom lines themselves are left out.
        if (under != nullptr && (under == this || isParentOf (under)) && under != &statusLine && under != &hoverLine)
        {
            // Walks up from the component under the mouse, stopping below this one, to the first
            // tooltip that isn't empty; an empty tip lets the walk go on.
            for (auto* c = under; c != nullptr && c != this && tip.isEmpty(); c = c->getParentComponent())
                if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
                    tip = client->getTooltip();
        }
    }

    const auto text = vl::hoverLineText (tip);
    // The text is set only when it differs.
    if (text != hoverLine.getText())
        hoverLine.setText (text, juce::dontSendNotification);

    const bool on = infoLineShown && infoButton.getToggleState();
    const bool showHover = on && text.isNotEmpty();
    // When on, exactly one line shows: the hover line while it has text, the status line
    // otherwise. Both are hidden when the info line or the button is off, and visibility is only
    // touched when it differs.
    if (hoverLine.isVisible() != showHover || statusLine.isVisible() != (on && ! showHover))
    {
        hoverLine.setVisible (showHover);
        statusLine.setVisible (on && ! showHover);
    }
}

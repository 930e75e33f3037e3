#include "main/MainComponent.h"

#include "main/EditingTimeLog.h"

// The editing-time log.

juce::String MainComponent::appendEditingTimeLog (bool write)
{
    if (! write || session.tracks.empty())
        return {};

    // A log that can't be written is skipped without a word: the summary stands all the same.
    vl::appendEditingTimeRow (vl::editingTimeLogFile(),
                              vl::editingTimeLogRow (session, timedLayout, juce::Time::getCurrentTime()));
    return vl::editingTimeSummary (session);
}

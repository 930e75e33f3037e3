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

    const double rate = session.sampleRate > 0.0 ? session.sampleRate : 48000.0;
    return vl::editingTimeSummary (session.workSeconds, session.edits, (double) session.originalLength() / rate);
}

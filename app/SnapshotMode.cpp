#include "app/SnapshotMode.h"

#include <juce_events/juce_events.h>

namespace vl
{

// Stand-in: will run the headless mode; for now it only quits.
void runSnapshotMode (const juce::StringArray&)
{
    juce::JUCEApplicationBase::quit();
}

} // namespace vl

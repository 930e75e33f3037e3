#include "main/MainComponent.h"

// The editing-time log.

// Stand-in: will append a row to the editing-time log and return its summary.
juce::String MainComponent::appendEditingTimeLog (bool)
{
    return {};
}

#pragma once

#include "timeline/TimelineView.h"

#include <memory>
#include <vector>

namespace vl::test
{

/** A track whose recording is the given samples (or that many zeros), named `name`. */
Track makeTrack (const juce::String& name, std::vector<float> samples);
Track makeTrack (const juce::String& name, int64_t silentSamples);

/** Silence with 100 ms tone bursts starting at the given samples: a word at each. */
std::vector<float> bursts (int64_t length, std::initializer_list<int64_t> onsets);

/** The names and states of a popup menu's items, separators left out. */
struct MenuEntry
{
    juce::String text;
    bool enabled = false, ticked = false;
    std::function<void()> action;
};
std::vector<MenuEntry> menuEntries (const juce::PopupMenu& menu);

/** A view sized width x height showing session and layout (the Timed view when layout is set). */
void show (TimelineView& view, Session& session, const TimedLayout* layout, int width, int height);

} // namespace vl::test

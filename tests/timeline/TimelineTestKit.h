#pragma once

#include "timeline/TimelineView.h"

#include <gtest/gtest.h>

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

/** The track's 256-sample peaks, from its recording. */
void computePeaks (Track& track);

/** `above` painted over the opaque colour `below`. */
juce::Colour over (juce::Colour below, juce::Colour above);

/** Colours that differ by at most `tolerance` in each channel: blending rounds differently from
    the arithmetic of a test. */
::testing::AssertionResult closeColours (juce::Colour actual, juce::Colour expected, int tolerance = 3);

} // namespace vl::test

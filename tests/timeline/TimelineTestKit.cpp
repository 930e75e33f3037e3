/*
 * Builds what the timeline tests share: silent or tone-burst tracks at 48 kHz mono, a flat list of
 * a popup menu's items, a view shown with a session, waveform peaks, and colour blending and
 * comparison. A global test environment is registered at load, so every test has the framework's
 * message manager before any component is made.
 */
#include "TimelineTestKit.h"

#include "audio/Recorder.h"
#include "tests/support/ui/Gui.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vl::test
{

namespace
{
// Components need the framework's message manager, not a display, and draw with its own look.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment (DefaultLook::framework));
} // namespace

// The audio is held through a shared_ptr and the samples are moved into it.
Track makeTrack (const juce::String& name, std::vector<float> samples)
{
    auto audio = std::make_shared<TrackAudio>();
    audio->name = name;
    audio->sourceRate = 48000.0;
    audio->sourceChannels = 1;
    audio->samples = std::move (samples);
    Track track;
    track.audio = std::move (audio);
    return track;
}

Track makeTrack (const juce::String& name, int64_t silentSamples)
{
    return makeTrack (name, std::vector<float> ((size_t) silentSamples));
}

// Each onset gets 4800 samples, 100 ms at 48 kHz, of a sine at amplitude 0.3 whose phase comes
// from the absolute index; bursts are cut at the buffer's end, and overlapping bursts overwrite
// one another.
std::vector<float> bursts (int64_t length, std::initializer_list<int64_t> onsets)
{
    std::vector<float> samples ((size_t) length);
    for (auto onset : onsets)
        for (int64_t i = onset; i < std::min (length, onset + 4800); ++i)
            samples[(size_t) i] = 0.3f * (float) std::sin (0.1 * (double) i);
    return samples;
}

// The iterator is built without recursion, so only the menu's top level is walked, and separators
// are skipped.
std::vector<MenuEntry> menuEntries (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            entries.push_back ({ item.text, item.isEnabled, item.isTicked, item.action });
    }
    return entries;
}

void show (TimelineView& view, Session& session, const TimedLayout* layout, int width, int height)
{
    view.setSize (width, height);
    // A null layout selects the Original view.
    view.setTimedView (layout != nullptr);
    view.setSession (&session, layout);
}

void computePeaks (Track& track)
{
    computeWaveformPeaks (track.peakMin, track.peakMax, track.audio->data(), track.audio->size());
}

juce::Colour over (juce::Colour below, juce::Colour above)
{
    return below.overlaidWith (above);
}

::testing::AssertionResult closeColours (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // A channel fails only when it differs by more than the tolerance, so a difference equal to it
    // passes; on failure the message shows both colours.
    const auto apart = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) > tolerance; };
    if (apart (actual.getRed(), expected.getRed()) || apart (actual.getGreen(), expected.getGreen())
        || apart (actual.getBlue(), expected.getBlue()) || apart (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not "
                                             << expected.toDisplayString (true);
    return ::testing::AssertionSuccess();
}

} // namespace vl::test

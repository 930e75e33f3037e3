/*
 * Tests the timeline grid. gridStep turns milliseconds, or beats at a tempo, into a sample step
 * and doubles it while it is too few pixels wide; snapToGrid rounds positions to that step. The
 * tests also cover the grid popup menu with its remembered step and toggle, and the Add Marker
 * Here item. Each test builds Grid, a one-track session at 100 samples a pixel, where 500 ms is a
 * 24000 sample step. Menu items are read back through test::menuEntries and fired by calling their
 * actions.
 */
#include "TimelineTestKit.h"

#include "session/SessionFile.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vl;
using vl::test::makeTrack;

namespace
{
struct Grid
{
    Grid()
    {
        session.tracks.push_back (makeTrack ("anna", 4800000));
        session.edit.syncs = { {} };
        test::show (view, session, nullptr, 1168, 300);
        view.samplesPerPixel = 100;
    }

    Session session;
    TimelineView view;
};

// Collects each entry's label so a whole menu can be compared in one expectation.
std::vector<juce::String> texts (const std::vector<test::MenuEntry>& entries)
{
    std::vector<juce::String> result;
    for (const auto& e : entries)
        result.push_back (e.text);
    return result;
}
} // namespace

TEST (TimelineGrid, stepsInMillisecondsAndBeats)
{
    struct Case
    {
        int gridMs;
        double bpm, beats, rate, samplesPerPixel, step;
    };
    // With no tempo the step is gridMs x rate / 1000 (25 ms at 48000 = 1200). With a tempo it is
    // beats x 60 / BPM x rate (90 BPM, 4 beats = 128000). A step too few pixels wide is doubled:
    // 1.2 px at 1000 samples a pixel goes 2.4, 4.8, then 9.6 px, which is 9600 samples; 3000
    // samples go 3, 6, then 12 px.
    const Case cases[] = {
        { 25, 0, 1, 48000, 100, 1200 },     // 12 px
        { 25, 0, 1, 48000, 1000, 9600 },    // 1.2 px doubled to 9.6
        { 500, 0, 1, 44100, 100, 22050 },
        { 1000, 0, 1, 48000, 4, 48000 },
        { 500, 120, 1, 48000, 100, 24000 },  // with a tempo the milliseconds are only the switch
        { 500, 120, 0.25, 48000, 100, 6000 },
        { 500, 90, 4, 48000, 100, 128000 },
        { 500, 120, 0.125, 48000, 1000, 12000 },
        { 0, 120, 1, 48000, 100, 0 },       // off
    };
    for (const auto& c : cases)
    {
        Grid g;
        g.session.sampleRate = c.rate;
        g.view.gridMs = c.gridMs;
        g.view.tempoBpm = c.bpm;
        g.view.gridBeats = c.beats;
        g.view.samplesPerPixel = c.samplesPerPixel;
        EXPECT_DOUBLE_EQ (g.view.gridStep(), c.step) << c.gridMs << " ms, " << c.bpm << " BPM, " << c.beats;
    }

    // A view without a session gives step 0 even with a grid set.
    TimelineView none;
    none.gridMs = 500;
    EXPECT_EQ (none.gridStep(), 0) << "no session";
}

TEST (TimelineGrid, snapping)
{
    Grid g;
    for (int64_t p : { int64_t (-12345), int64_t (0), int64_t (777) })
        EXPECT_EQ (g.view.snapToGrid (p), p) << "grid off";

    // Snaps to the nearest multiple of 24000, with halves going away from zero: 12000 goes to
    // 24000, -12000 to -24000, and 11999 and -11999 to 0.
    g.view.gridMs = 500;  // 24000 samples
    const std::pair<int64_t, int64_t> ms[] = { { 11999, 0 }, { 12000, 24000 }, { 30000, 24000 }, { -12000, -24000 },
                                               { -11999, 0 } };
    for (auto [p, snapped] : ms)
        EXPECT_EQ (g.view.snapToGrid (p), snapped) << p;

    // At 5000 samples a pixel, 24000 is 4.8 px, so the step doubles to 48000. 50000 snaps to
    // 48000, and 75000, past the 72000 midpoint, snaps to 96000.
    g.view.samplesPerPixel = 5000;  // zoomed out, the visible grid is 2 x 24000
    EXPECT_EQ (g.view.snapToGrid (50000), 48000);
    EXPECT_EQ (g.view.snapToGrid (75000), 96000);

    g.view.samplesPerPixel = 100;
    g.view.tempoBpm = 120;
    // Beats count from barOnePosition, so the 24000 sample beat grid is offset by 12345 and 0
    // snaps to 12345 - 24000 = -11655.
    g.view.barOnePosition = 12345;
    const std::pair<int64_t, int64_t> beats[] = { { 12345, 12345 }, { 20000, 12345 }, { 30000, 36345 },
                                                  { 0, -11655 }, { 500000, 12345 + 20 * 24000 } };
    for (auto [p, snapped] : beats)
        EXPECT_EQ (g.view.snapToGrid (p), snapped) << p;
}

TEST (TimelineGrid, anUnusableStepIsNoGridInsteadOfAnEndlessLoop)
{
    // Used to double a zero, negative or infinite step for ever.
    struct Case
    {
        double bpm, beats, rate, samplesPerPixel;
    };
    // Each case gives a zero, negative, infinite or NaN step; 60 / 1e-305 overflows to infinity.
    // All must give step 0 and leave positions unsnapped.
    const Case cases[] = {
        { 120, 0, 48000, 100 },                                       // zero beats a step
        { 120, -1, 48000, 100 },
        { 0, 1, 0, 100 },                                             // a 0 Hz session
        { std::numeric_limits<double>::infinity(), 1, 48000, 100 },  // a step of no length
        { 1e-305, 1, 48000, 100 },                                    // a step that overflows
        { 120, 1, 48000, std::numeric_limits<double>::infinity() },
        { 120, std::numeric_limits<double>::quiet_NaN(), 48000, 100 },
    };
    for (const auto& c : cases)
    {
        Grid g;
        g.session.sampleRate = c.rate;
        g.view.gridMs = 500;
        g.view.tempoBpm = c.bpm;
        g.view.gridBeats = c.beats;
        g.view.samplesPerPixel = c.samplesPerPixel;
        EXPECT_EQ (g.view.gridStep(), 0) << c.bpm << " BPM, " << c.beats << " beats, " << c.rate << " Hz";
        EXPECT_EQ (g.view.snapToGrid (12345), 12345);
    }

    Grid g;
    g.view.gridMs = 500;
    g.view.tempoBpm = 0;
    EXPECT_DOUBLE_EQ (g.view.gridStep(), 24000) << "0 BPM is no tempo: the millisecond grid";
}

TEST (TimelineGrid, toggleReturnsToTheLastStep)
{
    Grid g;
    juce::PopupMenu menu;
    g.view.addGridMenu (menu);
    // Entry 5 is "Grid 50 ms" in the order millisecondMenu lists.
    test::menuEntries (menu)[5].action();  // "Grid 50 ms"
    EXPECT_EQ (g.view.gridMs, 50);

    // Toggling off keeps the last step, and toggling on restores 50.
    g.view.toggleGrid();
    EXPECT_EQ (g.view.gridMs, 0);
    g.view.toggleGrid();
    EXPECT_EQ (g.view.gridMs, 50);
}

TEST (TimelineGrid, millisecondMenu)
{
    Grid g;
    juce::PopupMenu menu;
    g.view.addGridMenu (menu);
    auto entries = test::menuEntries (menu);
    EXPECT_EQ (texts (entries), (std::vector<juce::String> { "Grid Off", "Grid 1 s", "Grid 500 ms", "Grid 250 ms",
                                                            "Grid 100 ms", "Grid 50 ms", "Grid 25 ms" }));
    for (const auto& e : entries)
        EXPECT_TRUE (e.enabled);
    // Only the current choice is ticked, here Off while gridMs is 0.
    EXPECT_TRUE (entries[0].ticked);
    EXPECT_FALSE (entries[2].ticked);

    // Choosing 250 ms sets both the active and the remembered step. Choosing Off later clears only
    // the active one, so toggleGrid can bring 250 back.
    entries[3].action();
    EXPECT_EQ (g.view.gridMs, 250);
    EXPECT_EQ (g.view.rememberedGridMs, 250);

    menu.clear();
    g.view.addGridMenu (menu);
    entries = test::menuEntries (menu);
    EXPECT_FALSE (entries[0].ticked);
    EXPECT_TRUE (entries[3].ticked);
    entries[0].action();
    EXPECT_EQ (g.view.gridMs, 0);
    EXPECT_EQ (g.view.rememberedGridMs, 250);
}

TEST (TimelineGrid, beatMenu)
{
    Grid g;
    g.view.tempoBpm = 120;
    g.view.rememberedGridMs = 100;
    juce::PopupMenu menu;
    g.view.addGridMenu (menu);
    auto entries = test::menuEntries (menu);
    EXPECT_EQ (texts (entries), (std::vector<juce::String> { "Grid Off", "Grid 1 Bar", "Grid 1/2", "Grid 1/4 (a beat)",
                                                            "Grid 1/8", "Grid 1/16", "Grid 1/32" }));
    // With a tempo the menu offers bar and beat fractions, and none is ticked while the grid is
    // off.
    EXPECT_FALSE (entries[3].ticked) << "the grid is off";

    // Choosing a step while the grid is off turns it on with the remembered switch value.
    entries[4].action();
    // 1/8 is half a beat: 24000 / 2 = 12000 samples at 120 BPM.
    EXPECT_EQ (g.view.gridBeats, 0.5);
    EXPECT_EQ (g.view.gridMs, 100);
    EXPECT_DOUBLE_EQ (g.view.gridStep(), 12000);

    menu.clear();
    g.view.addGridMenu (menu);
    entries = test::menuEntries (menu);
    EXPECT_TRUE (entries[4].ticked);
    EXPECT_FALSE (entries[3].ticked);
}

TEST (TimelineGrid, menuActionsOutliveNoView)
{
    // The menus of a view that has gone (in milliseconds, and in beats with a tempo): each item
    // finds the view gone and does nothing, neither to the session it showed nor through the
    // marker handler it had.
    for (const double bpm : { 0.0, 120.0 })
    {
        SCOPED_TRACE (bpm);
        Session session;
        session.tracks.push_back (makeTrack ("anna", 4800000));
        session.edit.syncs = { {} };
        std::vector<std::pair<int64_t, int>> added;

        juce::PopupMenu menu;
        {
            // The view lives only in this block, and the menu's actions are called after it is
            // destroyed.
            auto view = std::make_unique<TimelineView>();
            test::show (*view, session, nullptr, 1168, 300);
            view->tempoBpm = bpm;
            view->onAddMarker = [&added] (int64_t position, int track) { added.emplace_back (position, track); };
            view->contextPosition = 48000;
            view->contextTrack = 0;
            view->addGridMenu (menu);
            view->addTimelineMenuItems (menu);
        }
        // The session is written out before and after, so any change made by an action would show.
        const auto before = writeSessionJson (session);

        const auto entries = test::menuEntries (menu);
        // Grid Off, six steps, and Add Marker Here.
        EXPECT_EQ (entries.size(), 8u);  // grid off, six steps, the marker
        for (const auto& e : entries)
            e.action();
        EXPECT_TRUE (added.empty());
        EXPECT_EQ (writeSessionJson (session), before);
    }
}

TEST (TimelineGrid, addMarkerHere)
{
    Grid g;
    juce::PopupMenu menu;
    g.view.addTimelineMenuItems (menu);
    auto entries = test::menuEntries (menu);
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].text, "Add Marker Here");
    EXPECT_FALSE (entries[0].enabled) << "nobody listens";

    std::vector<std::pair<int64_t, int>> added;
    // Once onAddMarker is set, the item is enabled and reports the context position and track.
    g.view.onAddMarker = [&] (int64_t position, int track) { added.emplace_back (position, track); };
    g.view.contextPosition = 48000;
    g.view.contextTrack = 0;
    menu.clear();
    g.view.addTimelineMenuItems (menu);
    entries = test::menuEntries (menu);
    EXPECT_TRUE (entries[0].enabled);
    entries[0].action();
    EXPECT_EQ (added, (std::vector<std::pair<int64_t, int>> { { 48000, 0 } }));
}

TEST (TimelineGrid, altSuspendsSnapping)
{
    // Only the Alt modifier suspends snapping; Shift or no modifier does not.
    EXPECT_TRUE (isSnapSuspended (juce::ModifierKeys (juce::ModifierKeys::altModifier)));
    EXPECT_FALSE (isSnapSuspended (juce::ModifierKeys (juce::ModifierKeys::shiftModifier)));
    EXPECT_FALSE (isSnapSuspended (juce::ModifierKeys()));
}

// Key presses reaching the editor, as an X11 desktop delivers them.

#include "MainTestKit.h"

#include "tests/support/TempHome.h"
#include "tests/support/ui/SmallSessions.h"

#include <gtest/gtest.h>

namespace vl
{
namespace
{

using M = juce::ModifierKeys;

juce::KeyPress ctrlKey (char letter, int extra = 0)
{
    return juce::KeyPress (letter, M (M::ctrlModifier | extra), (juce::juce_wchar) (letter - 'a' + 1));
}

juce::KeyPress typed (juce::juce_wchar c)
{
    return juce::KeyPress ((int) c, M(), c);
}

TEST (EditorKeys, WithoutTracksMostKeysArePassedOn)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;

    e.lastActivityTime = 0;
    EXPECT_FALSE (e.keyPressed (ctrlKey ('z')));
    EXPECT_NE (e.lastActivityTime, 0u);  // every key counts as activity, handled or not

    for (const auto& key : { ctrlKey ('a'), ctrlKey ('s'), ctrlKey ('l'), ctrlKey ('b', M::shiftModifier), typed (' '),
                             typed ('t'), juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::tabKey) })
        EXPECT_FALSE (e.keyPressed (key)) << key.getTextDescription();
    EXPECT_TRUE (e.infoLineShown);
}

TEST (EditorKeys, SelectionKeys)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());

    EXPECT_TRUE (e.keyPressed (ctrlKey ('a')));
    EXPECT_EQ (e.timeline.selectedClipIds.size(), e.session.edit.clips.size());
    EXPECT_TRUE (e.statusLine.getText().contains ("selected")) << e.statusLine.getText();

    // Escape clears the clips and a dragged time selection alike.
    e.timeline.selectionStart = 100;
    e.timeline.selectionEnd = 9000;
    e.timeline.selectionFirstLane = 0;
    e.timeline.selectionLastLane = 1;
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, M(), 0x1b)));
    EXPECT_TRUE (e.timeline.selectedClipIds.empty());
    EXPECT_EQ (e.timeline.selectionStart, 0);
    EXPECT_EQ (e.timeline.selectionEnd, 0);
    EXPECT_EQ (e.timeline.selectionLastLane, -1);
}

TEST (EditorKeys, UndoAndRedoByKey)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());

    // At the first step Ctrl+Z does nothing but is still the editor's.
    EXPECT_TRUE (e.keyPressed (ctrlKey ('z')));
    EXPECT_EQ (e.history.current, 0);

    e.session.edit.rules.maxPause = 1.2f;
    e.retime();
    e.pushUndo ("Change max pause");

    EXPECT_TRUE (e.keyPressed (ctrlKey ('z')));
    EXPECT_FLOAT_EQ (e.session.edit.rules.maxPause, 0.5f);
    EXPECT_TRUE (e.keyPressed (ctrlKey ('z', M::shiftModifier)));
    EXPECT_FLOAT_EQ (e.session.edit.rules.maxPause, 1.2f);
    EXPECT_TRUE (e.keyPressed (ctrlKey ('z')));
    EXPECT_TRUE (e.keyPressed (ctrlKey ('y')));
    EXPECT_FLOAT_EQ (e.session.edit.rules.maxPause, 1.2f);
}

TEST (EditorKeys, ViewKeys)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());

    EXPECT_TRUE (e.keyPressed (ctrlKey ('t', M::shiftModifier)));
    EXPECT_EQ (e.timeline.headerWidth, TimelineView::infoHiddenWidth);
    EXPECT_TRUE (e.keyPressed (ctrlKey ('t', M::shiftModifier)));
    EXPECT_EQ (e.timeline.headerWidth, TimelineView::infoShownWidth);

    const int timelineHeight = e.timeline.getHeight();
    EXPECT_TRUE (e.keyPressed (ctrlKey ('b', M::shiftModifier)));
    EXPECT_FALSE (e.infoLineShown);
    EXPECT_EQ (e.timeline.getHeight(), timelineHeight + 30);

    const int grid = e.timeline.gridMs;
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('4', M (M::ctrlModifier), 0)));
    EXPECT_NE (e.timeline.gridMs, grid);

    EXPECT_TRUE (e.keyPressed (ctrlKey ('f', M::shiftModifier)));
    EXPECT_FALSE (e.timeline.followPlayhead);
    EXPECT_FALSE (e.keyPressed (ctrlKey ('f')));
}

TEST (EditorKeys, ZoomKeysKeepThePlayheadOrTheMiddleInPlace)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());
    auto& t = e.timeline;

    const auto timeAt = [&] (double x) { return t.viewStart + (x - t.headerWidth) * t.samplesPerPixel; };
    const auto xOf = [&] (int64_t position) { return ((double) position - t.viewStart) / t.samplesPerPixel + t.headerWidth; };

    // The playhead on the lanes stays under the same x.
    t.zoomToFit();
    t.playhead = t.contentLength() / 4;
    const double x = xOf (t.playhead);
    ASSERT_GT (x, t.headerWidth);
    EXPECT_TRUE (e.keyPressed (typed ('+')));
    EXPECT_NEAR (xOf (t.playhead), x, 1.0);
    EXPECT_TRUE (e.keyPressed (typed ('=')));
    EXPECT_NEAR (xOf (t.playhead), x, 1.0);

    // Scrolled out of view, + zooms about the middle.
    t.playhead = t.contentLength();
    ASSERT_GE (xOf (t.playhead), t.getWidth());
    const double middle = t.getWidth() / 2.0;
    const double before = timeAt (middle);
    const double spp = t.samplesPerPixel;
    EXPECT_TRUE (e.keyPressed (typed ('+')));
    EXPECT_NEAR (timeAt (middle), before, 2.0 * spp);

    EXPECT_TRUE (e.keyPressed (typed ('0')));
    const double fit = t.samplesPerPixel;
    EXPECT_TRUE (e.keyPressed (typed ('-')));
    EXPECT_GE (t.samplesPerPixel, fit * 0.99);  // never beyond the whole
}

// End moved the playhead and the time display to the end of the show but left a zoomed-in view at
// the start. It now shows the end as Home shows the start, clear of the tools dock when that is open.
TEST (EditorKeys, regressionEndShowsTheEndAsHomeShowsTheStart)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());
    auto& t = e.timeline;

    const juce::KeyPress endKey (juce::KeyPress::endKey), homeKey (juce::KeyPress::homeKey);
    const auto shown = [&] (int64_t position)
    {
        const double x = ((double) position - t.viewStart) / t.samplesPerPixel + t.headerWidth;
        return t.headerWidth <= x && x <= t.headerWidth + t.visibleLanesWidth();
    };

    const auto endShown = [&] (const char* what)
    {
        const auto end = t.contentLength();
        EXPECT_TRUE (e.keyPressed (endKey));
        EXPECT_EQ (t.playhead, end) << what;
        EXPECT_EQ (e.positionText().fromFirstOccurrenceOf (" / ", false, false),
                   e.positionText().upToFirstOccurrenceOf (" / ", false, false)) << what;
        EXPECT_TRUE (shown (end)) << what;
    };

    // Dock closed: zoomed in at the start, End shows the end and Home the start again.
    e.toolsDock.setOpen (false);
    ASSERT_EQ (t.coveredWidth, 0);
    EXPECT_TRUE (e.keyPressed (typed ('0')));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (e.keyPressed (typed ('+')));
    EXPECT_TRUE (e.keyPressed (homeKey));
    ASSERT_FALSE (shown (t.contentLength())) << "zoomed in, the start in view";
    endShown ("dock closed");
    EXPECT_TRUE (e.keyPressed (homeKey));
    EXPECT_EQ (t.playhead, 0);
    EXPECT_TRUE (shown (0));
    EXPECT_FALSE (shown (t.contentLength()));

    // Dock open: the end that lay in the lanes' right part is under it now, and End brings it out.
    endShown ("dock closed");
    e.toolsDock.openTool (e.timingTab);
    ASSERT_GT (t.coveredWidth, 0);
    ASSERT_FALSE (shown (t.contentLength())) << "under the dock";
    endShown ("dock opened over the end");
    EXPECT_TRUE (e.keyPressed (homeKey));
    EXPECT_TRUE (shown (0));
    endShown ("dock open");
}

} // namespace
} // namespace vl

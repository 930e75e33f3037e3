/*
 * Tests the tool dock's saved-state line and the ToolsDock widget built on it. parseDockState and
 * formatDockState turn a line of three blank-separated fields (open flag, selected tool id or -1
 * for the list, comma-separated tab ids oldest first) into a DockState and back, given the number
 * of tools. The ToolsDock fixture builds a DockOwner rig and drives the dock by clicks, openTool,
 * closeTool and restoreState. After each step it checks the state line, and
 * expectWidgetsFollowState checks that every row, tab and panel shows what the open, selected and
 * openTabs fields say.
 */
#include "tests/support/ui/Gui.h"
#include "tests/support/ui/PanelRigs.h"
#include "tests/support/ui/Pictures.h"
#include "tests/support/ui/SyntheticMouse.h"
#include "ui/DockState.h"
#include "ui/Palette.h"
#include "ui/ToolsDock.h"

#include <gtest/gtest.h>

namespace vl::ui
{
// Lets a failing comparison of two DockState values print each one as its state line in quotes,
// e.g. "1 2 2".
[[maybe_unused]] static void PrintTo (const DockState& s, std::ostream* out)
{
    *out << "\"" << formatDockState (s) << "\"";
}
} // namespace vl::ui

namespace
{
namespace mouse = vl::test::mouse;
using vl::test::DockOwner;
using vl::ui::DockState;
using vl::ui::DockTab;

TEST (DockState, ReadsATableOfLines)
{
    // The 3 passed with each line is the tool count, so only ids 0 to 2 survive. The selection is
    // kept only when the dock is open and the id has a tab: "1 2 -1,0" keeps tab 0 but drops
    // selection 2. A number too large for an int also gives -1.
    const std::pair<const char*, DockState> cases[] = {
        { "1 0 0", { true, 0, { 0 } } },
        { "0 -1 0,2", { false, -1, { 0, 2 } } },
        { "1 -1 ", { true, -1, {} } },
        { "1 2 2,9", { true, 2, { 2 } } },   // 9 is no tool
        { "1 2 -1,0", { true, -1, { 0 } } }, // Warp has no tab: the list
        { "0 1 1", { false, -1, { 1 } } },   // closed: the list
        { "1", { true, -1, {} } },           // missing fields
        { "", { false, -1, {} } },
        { "1 1 ,1,,x", { true, 1, { 1, 0 } } }, // empty pieces skipped; "x" reads as 0
        { "1  1 1", { true, -1, { 1 } } },      // two blanks: an empty selection (0, no tab), then the tabs
        { "yes 1 1", { false, -1, { 1 } } },
        { "1 +1 01", { true, 1, { 1 } } },
        { "1 99999999999 0", { true, -1, { 0 } } },
    };
    // The streamed line names the failing case, since the table gives no other trace.
    for (const auto& [line, expected] : cases)
        EXPECT_EQ (vl::ui::parseDockState (line, 3), expected) << "line: \"" << line << "\"";
}

// A hand-edited "view.txt" used to restore repeated and unknown ids and any number of tabs.
TEST (DockState, RegressionRepeatedUnknownAndTooManyTabsAreDropped)
{
    // A repeated id keeps only its first place: 1,1,2,1 gives 1,2.
    EXPECT_EQ (vl::ui::parseDockState ("1 1 1,1,2,1", 3), (DockState { true, 1, { 1, 2 } }));
    // With four tools, 5 and -2 are out of range and dropped, and 0 and 3 stay in order.
    EXPECT_EQ (vl::ui::parseDockState ("1 0 0,5,-2,3", 4), (DockState { true, 0, { 0, 3 } }));
    // The oldest go first, as opening them in that order would do; the selection may go with them.
    EXPECT_EQ (vl::ui::parseDockState ("1 3 0,1,2,3,4", 5), (DockState { true, 3, { 2, 3, 4 } }));
    // Four tabs lose tab 0, and the selection 0 goes with it, leaving the list (-1).
    EXPECT_EQ (vl::ui::parseDockState ("1 0 0,1,2,3", 4), (DockState { true, -1, { 1, 2, 3 } }));
}

// Each line is already in the form formatDockState writes, trailing blank for no tabs included, so
// parsing and formatting must give it back unchanged.
TEST (DockState, LinesRoundTrip)
{
    for (const auto* line : { "1 0 0", "0 -1 0,2", "1 -1 ", "1 2 1,0,2", "0 -1 " })
        EXPECT_EQ (vl::ui::formatDockState (vl::ui::parseDockState (line, 3)), line);
}

class ToolsDock : public ::testing::Test
{
protected:
    // gui is declared before owner, so it is constructed first and destroyed last.
    vl::test::ScopedGui gui;
    DockOwner owner;
    // A reference into owner; it stays valid as long as the fixture does.
    vl::ui::ToolsDock& dock = owner.dock;

    bool panelShows (int id) { return dock.rowOf (id).panel->isVisible(); }

    // Every widget agrees with the state.
    void expectWidgetsFollowState()
    {
        // The list's background shows only while the dock is open on the list.
        EXPECT_EQ (dock.listBack.isVisible(), dock.open && dock.selected < 0);
        EXPECT_EQ (dock.toolsTab.attached, dock.open);
        EXPECT_EQ (dock.toolsTab.selected, dock.selected < 0);
        for (int i = 0; i < dock.toolCount(); ++i)
        {
            SCOPED_TRACE (i);
            const bool tabbed = std::find (dock.openTabs.begin(), dock.openTabs.end(), i) != dock.openTabs.end();
            // A panel shows only for the selected tool of an open dock.
            EXPECT_EQ (panelShows (i), dock.open && dock.selected == i);
            EXPECT_EQ (dock.tabOf (i).isVisible(), dock.open && tabbed);
            EXPECT_EQ (dock.tabOf (i).selected, dock.selected == i);
            // A row is toggled exactly when its tool has a tab and the dock is open.
            EXPECT_EQ (dock.rowOf (i).getToggleState(), dock.open && tabbed);
        }
    }

    // Runs the message loop until posted calls (a tab's close) have run.
    static void runPostedCalls() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }
};

TEST_F (ToolsDock, RegistersToolsWithTheirTextsAndStartsClosed)
{
    ASSERT_EQ (dock.toolCount(), 3);
    EXPECT_EQ (dock.rowOf (1).name, "Meter");
    EXPECT_TRUE (dock.rowOf (1).getTooltip().startsWith ("Meter: loudness as EBU R128"));
    EXPECT_EQ (dock.tabOf (2).getButtonText(), "Warp");
    EXPECT_EQ (dock.tabOf (2).getTooltip(), "Show the Warp tool. The cross closes it.");
    EXPECT_TRUE (dock.tabOf (2).hasClose);
    EXPECT_FALSE (dock.toolsTab.hasClose);
    EXPECT_FALSE (dock.toolsTab.getWantsKeyboardFocus());
    EXPECT_FALSE (dock.rowOf (0).getWantsKeyboardFocus());

    // Fresh dock: closed, on the list, no tabs.
    EXPECT_EQ (dock.stateLine(), "0 -1 ");
    EXPECT_TRUE (dock.toolsTab.isVisible());
    expectWidgetsFollowState();

    // The panels stay the owner's children; the rows are the list's.
    EXPECT_EQ (owner.meter.getParentComponent(), &owner);
    EXPECT_EQ (dock.rowOf (0).getParentComponent(), &dock.listBack);
}

TEST_F (ToolsDock, ClicksMoveBetweenListToolsAndClosed)
{
    const int before = owner.layouts;
    // One click on a closed dock's row opens the dock, gives tool 2 a tab and selects it. The
    // layout counter rising shows the owner was asked to lay out again.
    mouse::click (dock.rowOf (2)); // a row only shows while open, but a click is a click
    EXPECT_EQ (dock.stateLine(), "1 2 2");
    expectWidgetsFollowState();
    EXPECT_GT (owner.layouts, before);

    // The Tools tab steps from a selected tool to the list, from the list to closed, and from
    // closed back to the list.
    mouse::click (dock.toolsTab);
    EXPECT_EQ (dock.stateLine(), "1 -1 2");
    expectWidgetsFollowState();
    mouse::click (dock.toolsTab);
    EXPECT_EQ (dock.stateLine(), "0 -1 2");
    expectWidgetsFollowState();
    mouse::click (dock.toolsTab);
    EXPECT_EQ (dock.stateLine(), "1 -1 2") << "the tabs survive closing the dock";

    // With the list showing, clicking row 0 adds its tab after 2 and selects it; the click on tab
    // 2 then selects 2 again.
    mouse::click (dock.rowOf (0));
    mouse::click (dock.tabOf (2));
    EXPECT_EQ (dock.stateLine(), "1 2 2,0");
    expectWidgetsFollowState();
}

TEST_F (ToolsDock, AtMostThreeTabsTheOldestDropped)
{
    vl::test::StandInPanel extra ("Extra");
    // The new tool takes the next id, 3.
    EXPECT_EQ (dock.addTool ("Extra", "", extra), 3);

    dock.openTool (0);
    dock.openTool (1);
    dock.openTool (2);
    dock.openTool (0); // already has a tab: selected, keeps its place
    EXPECT_EQ (dock.stateLine(), "1 0 0,1,2");
    // A fourth tab pushes out the oldest, 0, and the new tool is selected.
    dock.openTool (3);
    EXPECT_EQ (dock.stateLine(), "1 3 1,2,3");
    expectWidgetsFollowState();

    // Closing the selected tab selects the newest remaining, not the neighbour.
    dock.openTool (1);
    // Here the state is "1 1 1,2,3". Closing 1 leaves tabs 2,3, and the newest of them, 3, is
    // selected.
    dock.closeTool (1);
    EXPECT_EQ (dock.stateLine(), "1 3 2,3");
    dock.closeTool (2);
    dock.closeTool (3);
    EXPECT_EQ (dock.stateLine(), "1 -1 ") << "the last tab gone: the list, still open";
    expectWidgetsFollowState();
}

TEST_F (ToolsDock, RestoresStateLines)
{
    // restoreState parses with the dock's own tool count, so id 9 is dropped.
    dock.restoreState ("1 2 2,9");
    EXPECT_EQ (dock.stateLine(), "1 2 2");
    expectWidgetsFollowState();

    dock.restoreState ("0 1 1");
    EXPECT_EQ (dock.stateLine(), "0 -1 1");
    expectWidgetsFollowState();

    dock.restoreState ("1 0 0,0,0,1,1");
    EXPECT_EQ (dock.stateLine(), "1 0 0,1");

    dock.restoreState ("1");
    EXPECT_EQ (dock.stateLine(), "1 -1 ");
    expectWidgetsFollowState();
}

TEST_F (ToolsDock, NotesChangeOnlyKnownRows)
{
    dock.setToolNote (1, "-16 LUFS");
    // Ids outside 0 to 2 are ignored rather than reaching a row.
    dock.setToolNote (3, "nobody");
    dock.setToolNote (-1, "nobody");
    EXPECT_EQ (dock.rowOf (1).note, "-16 LUFS");
    EXPECT_EQ (dock.rowOf (0).note, "");
}

// A press on the cross closes only when released there, and only on a later turn of the loop.
TEST_F (ToolsDock, TheCloseCross)
{
    // After these two calls the state is "1 2 0,2".
    dock.openTool (0);
    dock.openTool (2);
    auto& tab = dock.tabOf (0);
    const auto cross = tab.closeZone().getCentre();
    const auto middle = juce::Point<float> (10.0f, 14.0f);
    const auto press = [&] (juce::Point<float> at) {
        // Called through the juce::Component base, which dispatches to the tab's own override, if
        // it has one.
        static_cast<juce::Component&> (tab).mouseEnter (mouse::event (tab, at));
        tab.mouseDown (mouse::event (tab, at, juce::ModifierKeys::leftButtonModifier));
    };
    const auto release = [&] (juce::Point<float> at) {
        tab.mouseUp (mouse::event (tab, at, juce::ModifierKeys::leftButtonModifier));
        runPostedCalls();
    };

    press (cross);
    // A press on the cross released elsewhere neither closes the tab nor counts as a click.
    release (middle);
    EXPECT_EQ (dock.stateLine(), "1 2 0,2") << "neither closed nor clicked";

    press (middle);
    // A press away from the cross counts as a click wherever it is released, so tab 0 is selected.
    release (cross);
    EXPECT_EQ (dock.stateLine(), "1 0 0,2") << "an ordinary click selects the tab";

    press (cross);
    // Released on the cross, the close is only posted; the state changes once the message loop
    // runs it. Tab 0 then goes and 2 is selected.
    tab.mouseUp (mouse::event (tab, cross, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (dock.stateLine(), "1 0 0,2") << "not yet";
    runPostedCalls();
    EXPECT_EQ (dock.stateLine(), "1 2 2");
    expectWidgetsFollowState();
}

TEST_F (ToolsDock, ACloseWhoseTabHasGoneDoesNothing)
{
    auto other = std::make_unique<DockOwner>();
    other->dock.openTool (1);
    auto& tab = other->dock.tabOf (1);
    int closes = 0;
    tab.onClose = [&] { ++closes; };
    const auto cross = tab.closeZone().getCentre();
    tab.mouseDown (mouse::event (tab, cross, juce::ModifierKeys::leftButtonModifier));
    tab.mouseUp (mouse::event (tab, cross, juce::ModifierKeys::leftButtonModifier));
    // The owner, and with it the tab, is destroyed while its close is still posted. The posted
    // call must then reach no onClose, so closes stays 0.
    other.reset();
    runPostedCalls();
    EXPECT_EQ (closes, 0);
}

TEST_F (ToolsDock, LaysOutTabsRightToLeftAndJoinsTheCurrentOne)
{
    dock.openTool (1);
    dock.openTool (0);
    // Tabs are placed right to left, starting 10 px in from the owner's right edge.
    const int right = owner.getWidth() - 10;
    const auto tools = dock.toolsTab.getBounds();
    const auto meter = dock.tabOf (1).getBounds();
    const auto timing = dock.tabOf (0).getBounds();
    const auto area = owner.contentArea();

    EXPECT_EQ (tools.getRight(), right);
    EXPECT_EQ (tools.getWidth(), dock.toolsTab.idealWidth());
    // Tool 1 was opened first, so its tab sits next to Tools, with 2 px between tabs.
    EXPECT_EQ (meter.getRight(), tools.getX() - 2) << "the oldest next to Tools";
    EXPECT_EQ (timing.getRight(), meter.getX() - 2);
    // Stretched from the strip down to 1 px into the content area.
    EXPECT_EQ (tools.getY(), 20 - 14);
    EXPECT_EQ (tools.getBottom(), area.getY() + 1);
    EXPECT_EQ (dock.area, area);
    EXPECT_EQ (owner.timing.panel.getBounds(), area);

    // The join: the selected tab's outline opens into the area's top edge.
    const auto image = vl::test::paintComponent (owner, vl::ui::palette::bg);
    const auto outline = vl::ui::palette::outline;
    EXPECT_EQ (image.getPixelAt (timing.getX(), timing.getY() + 10), outline);
    EXPECT_EQ (image.getPixelAt (timing.getRight() - 1, timing.getY() + 10), outline);
    EXPECT_EQ (image.getPixelAt (area.getX() + 5, area.getY()), outline);
    EXPECT_EQ (image.getPixelAt (area.getX(), area.getY() + 100), outline);
    EXPECT_EQ (image.getPixelAt (meter.getCentreX(), area.getY()), outline);
    // Under the selected tab the area's top edge is left unpainted, joining tab and area; under
    // the meter tab it is drawn.
    EXPECT_NE (image.getPixelAt (timing.getCentreX(), area.getY()), outline) << "open under the tab";
    EXPECT_NE (image.getPixelAt (meter.getX(), meter.getY() + 10), outline) << "only the selected tab is joined";

    // The strip has room for the three widest tabs, whichever are open.
    int widths = 0;
    for (int i = 0; i < 3; ++i)
        widths += dock.tabOf (i).idealWidth() + 2;
    // Each tool's ideal width plus the 2 px gap is summed over all three tools, whichever are
    // open. For the Timing tab, that ideal width is the text width at 15 pt plus 50.
    EXPECT_EQ (dock.tabStripWidth(), dock.toolsTab.idealWidth() + widths);
    EXPECT_EQ (dock.tabOf (0).idealWidth(), juce::roundToInt (juce::Font (15.0f).getStringWidthFloat ("Timing")) + 50);
}

TEST_F (ToolsDock, ClosedItLaysOutNothingAndDrawsNoJoin)
{
    dock.openTool (0);
    dock.setOpen (false);
    EXPECT_TRUE (dock.area.isEmpty());
    // Closed, the Tools tab is no longer stretched and is 28 px tall.
    EXPECT_EQ (dock.toolsTab.getHeight(), 28) << "back to a button";
    const auto image = vl::test::paintComponent (owner, vl::ui::palette::bg);
    // No outline pixel at all means neither the area frame nor a join is drawn.
    EXPECT_EQ (vl::test::countPixels (image, vl::ui::palette::outline), 0);
    expectWidgetsFollowState();
}

TEST (ToolsDockAlone, TheStripOfOneToolCountsOnlyItsTab)
{
    vl::test::ScopedGui gui;
    juce::Component owner;
    vl::ui::ToolsDock dock (owner);
    juce::Component panel;
    dock.addTool ("Timing", "", panel);
    // With a single tool the strip holds only the Tools tab and one tab with its 2 px gap.
    EXPECT_EQ (dock.tabStripWidth(), dock.toolsTab.idealWidth() + dock.tabOf (0).idealWidth() + 2);
}

} // namespace

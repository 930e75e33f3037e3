/*
 * Runs the tools dock from three pieces of state: open, selected and openTabs. Clicks on the Tools
 * tab, the list rows and the tool tabs change that state and call update, which shows, hides and
 * flags every widget to match, then notifies the owner through onLayoutChanged. The owner places
 * the widgets with tabStripWidth, layoutTabs and layoutContent, and outlines the join with
 * paintJoin. stateLine and restoreState carry the three fields through formatDockState and
 * parseDockState.
 */
#include "ui/ToolsDock.h"

#include "ui/Drawing.h"
#include "ui/Palette.h"

#include <algorithm>

namespace vl::ui
{
namespace
{
constexpr int tabHeight = 28;
constexpr int tabGap = 2;
constexpr int toolRowHeight = 44;
constexpr int listTop = 8;
} // namespace

void ToolsDock::ListBack::paint (juce::Graphics& g)
{
    g.fillAll (palette::bg);
    g.setColour (palette::line);
    drawOpenFrame (g, getLocalBounds());
}

const std::vector<ToolsDock::ToolInfo>& ToolsDock::editorTools()
{
    static const std::vector<ToolInfo> tools{
        { "Timing", "Timing: the rules that place every line (pauses, replies, overlaps, fades), the robot's "
                    "recommendation, and what the rules did." },
        { "Meter", "Meter: loudness as EBU R128 measures it (integrated, short-term, momentary LUFS), true peak "
                   "(dBTP) and loudness range, for what's playing and for the whole timed show." },
        { "Warp", "Warp: move words inside a clip (their pitch kept), to tidy the speech or fit it to music; with "
                  "a tempo, the grid in bars and beats. Off until you switch it on." },
    };
    return tools;
}

ToolsDock::ToolsDock (juce::Component& ownerToUse) : owner (&ownerToUse), toolsTab ("Tools", false)
{
    toolsTab.setTooltip ("Tools: each one you open gets its own tab, so you can keep several open and switch "
                         "between them. Click Tools again for the list; on the list, it closes the dock.");
    toolsTab.onClick = [this] { toolsClicked(); };
    owner->addAndMakeVisible (toolsTab);
    // The list starts hidden; update shows it only while the dock is open with no tool selected.
    owner->addChildComponent (listBack);
}

ToolsDock::~ToolsDock() = default;

int ToolsDock::addTool (const juce::String& name, const juce::String& description, juce::Component& panel)
{
    // Ids are indices into rows: the first tool registered is 0, the next 1.
    const int id = (int) rows.size();
    auto row = std::make_unique<ToolRow> (name);
    row->setTooltip (description);
    row->onClick = [this, id] { openTool (id); };

    row->tab.setTooltip ("Show the " + name + " tool. The cross closes it.");
    // A tab click only selects the tool and leaves its place in openTabs, unlike a row click,
    // which goes through openTool.
    row->tab.onClick = [this, id] {
        selected = id;
        update();
    };
    row->tab.onClose = [this, id] { closeTool (id); };
    row->panel = &panel;

    listBack.addAndMakeVisible (*row);
    owner->addChildComponent (row->tab);
    owner->addChildComponent (panel);

    rows.push_back (std::move (row));
    update();
    return id;
}

void ToolsDock::setToolNote (int id, const juce::String& text)
{
    if (id < 0 || id >= toolCount())
        return;

    auto& row = *rows[(size_t) id];
    if (row.note != text)
    {
        row.note = text;
        row.repaint();
    }
}

void ToolsDock::setOpen (bool shouldBeOpen)
{
    open = shouldBeOpen;
    update();
}

void ToolsDock::toolsClicked()
{
    // Three cases: closed opens on the list, open on the list closes, and open on a tool goes back
    // to the list.
    if (! open)
    {
        open = true;
        selected = -1;
    }
    else if (selected < 0)
    {
        open = false;
    }
    else
    {
        selected = -1;
    }
    update();
}

bool ToolsDock::hasTab (int id) const
{
    return std::find (openTabs.begin(), openTabs.end(), id) != openTabs.end();
}

void ToolsDock::openTool (int id)
{
    if (! hasTab (id))
        openTabs.push_back (id);

    // Trims from the front, the oldest; e.g. with a limit of three, opening tool 3 over tabs [0,
    // 1, 2] leaves [1, 2, 3].
    while ((int) openTabs.size() > maxToolTabs)
        openTabs.erase (openTabs.begin());

    selected = id;
    open = true;
    update();
}

void ToolsDock::closeTool (int id)
{
    openTabs.erase (std::remove (openTabs.begin(), openTabs.end(), id), openTabs.end());

    if (selected == id)
        selected = openTabs.empty() ? -1 : openTabs.back();

    update();
}

void ToolsDock::update()
{
    // Normalises the selection: no tool stays selected while the dock is closed or once its tab is
    // gone.
    if ((selected >= 0 && ! open) || ! hasTab (selected))
        selected = -1;

    listBack.setVisible (open && selected < 0);

    toolsTab.attached = open;
    toolsTab.selected = selected < 0;
    toolsTab.repaint();

    for (int i = 0; i < toolCount(); ++i)
    {
        auto& row = *rows[(size_t) i];
        const bool tabbed = hasTab (i);
        if (row.panel != nullptr)
            row.panel->setVisible (open && i == selected);
        row.tab.attached = open;
        row.tab.selected = i == selected;
        row.tab.setVisible (open && tabbed);
        row.tab.repaint();
        row.setToggleState (open && tabbed, juce::dontSendNotification);
    }

    if (onLayoutChanged)
        onLayoutChanged();
}

int ToolsDock::tabStripWidth() const
{
    std::vector<int> widths;
    for (const auto& row : rows)
        widths.push_back (row->tab.idealWidth());
    // Sorting widest first and counting up to maxToolTabs of them reserves room for the widest
    // set, each tab with its 2 px gap.
    std::sort (widths.begin(), widths.end(), std::greater<>());

    int width = toolsTab.idealWidth();
    for (size_t i = 0; i < widths.size() && i < (size_t) maxToolTabs; ++i)
        width += widths[i] + tabGap;
    return width;
}

void ToolsDock::layoutTabs (int right, int centreY)
{
    std::vector<DockTab*> tabs { &toolsTab };
    // Tools goes first at the right edge, then openTabs from the oldest, each to the left of the
    // one before, so the newest ends leftmost.
    if (open)
        for (const int id : openTabs)
            tabs.push_back (&rows[(size_t) id]->tab);

    int x = right;
    for (auto* tab : tabs)
    {
        const int w = tab->idealWidth();
        tab->setBounds (x - w, centreY - tabHeight / 2, w, tabHeight);
        x -= w + tabGap;
    }
}

void ToolsDock::layoutContent (juce::Rectangle<int> newArea)
{
    area = open ? newArea : juce::Rectangle<int>();
    if (! open)
        return;

    juce::Component* content = &listBack;
    if (selected >= 0 && rows[(size_t) selected]->panel != nullptr)
        content = rows[(size_t) selected]->panel;
    content->setBounds (area);
    content->toFront (false);

    // Rows are placed only while the list shows: 44 px each from y 8, inset 1 px from the list's
    // sides.
    if (selected < 0)
        for (int i = 0; i < toolCount(); ++i)
            rows[(size_t) i]->setBounds (1, listTop + toolRowHeight * i, juce::jmax (0, listBack.getWidth() - 2),
                                         toolRowHeight);

    const auto stretch = [this] (DockTab& tab) {
        if (! tab.isVisible())
            return;
        const auto t = tab.getBounds();
        const int y = juce::jmin (area.getY() + 1, t.getY());
        // Extends the tab down to 1 px inside the content's top, e.g. a tab at y 10 with the area
        // at y 40 becomes 31 px high; bringing it to front lets it cover the content's edge.
        tab.setBounds (t.getX(), y, t.getWidth(), juce::jmax (0, area.getY() + 1 - t.getY()));
        tab.toFront (false);
    };
    stretch (toolsTab);
    for (auto& row : rows)
        stretch (row->tab);
}

void ToolsDock::paintJoin (juce::Graphics& g) const
{
    if (! open || area.isEmpty())
        return;

    const DockTab& joined = selected < 0 ? toolsTab : rows[(size_t) selected]->tab;
    if (! joined.isVisible())
        return;

    const auto T = joined.getBounds();
    const auto A = area;
    g.setColour (palette::outline);
    // Traces the tab's top and sides down to the area's top, then the area's top edge on both
    // sides of the tab, leaving the span under the tab open, then the area's left edge.
    g.fillRect (T.getX(), T.getY(), T.getWidth(), 1);
    g.fillRect (T.getX(), T.getY(), 1, A.getY() - T.getY() + 1);
    g.fillRect (T.getRight() - 1, T.getY(), 1, A.getY() - T.getY() + 1);
    g.fillRect (A.getX(), A.getY(), T.getX() - A.getX() + 1, 1);
    g.fillRect (T.getRight() - 1, A.getY(), A.getRight() - T.getRight() + 1, 1);
    g.fillRect (A.getX(), A.getY(), 1, A.getHeight());
}

juce::String ToolsDock::stateLine() const
{
    return formatDockState ({ open, selected, openTabs });
}

void ToolsDock::restoreState (const juce::String& line)
{
    const auto state = parseDockState (line, toolCount());
    open = state.open;
    selected = state.selected;
    openTabs = state.openTabs;
    // update re-normalises the restored selection and refreshes every widget.
    update();
}

} // namespace vl::ui

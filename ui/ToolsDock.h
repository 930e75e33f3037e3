#pragma once

#include "ui/DockState.h"
#include "ui/DockTab.h"
#include "ui/ToolRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vl::ui
{

/** The tool panels at the right of the main window. Not a component: it adds its widgets to the
    owner. A strip of tabs ends with "Tools"; under it, while the dock is open, the content area shows
    the list of tools or the panel of one tool. Each tool opened from the list gets a tab with a close
    cross, at most maxToolTabs at once (opening another drops the oldest). The owner lays the dock out
    (tabStripWidth, layoutTabs, layoutContent), draws the join from paintOverChildren (paintJoin) and
    stores stateLine whenever onLayoutChanged is called. Panels belong to the caller. Message thread
    only. */
class ToolsDock
{
public:
    /** The list's background and the parent of its rows. */
    class ListBack : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    /** The editor's tools in the order it registers them; their index is the id that "view.txt"
        stores, so the order is part of that file. */
    struct ToolInfo
    {
        const char* name;
        const char* description; // the list row's tooltip
    };
    static const std::vector<ToolInfo>& editorTools();

    explicit ToolsDock (juce::Component& owner);
    ~ToolsDock();

    /** Registers a tool: a row in the list, a tab and the panel, all added to the owner (the tab and
        panel hidden until shown). Returns the tool's id, the number registered before it. */
    int addTool (const juce::String& name, const juce::String& description, juce::Component& panel);

    /** The right-hand note of a tool's row; repaints only when it changed. Unknown ids are ignored. */
    void setToolNote (int id, const juce::String& text);

    void setOpen (bool shouldBeOpen);

    /** Gives the tool a tab (keeping an existing tab where it is), selects it and opens the dock. */
    void openTool (int id);

    /** Removes the tool's tab; when it was selected, the most recently opened remaining tab is, or the
        list when none is left. The dock stays open. */
    void closeTool (int id);

    /** The width the strip needs: "Tools" and the three widest tools' tabs, whichever are open. */
    int tabStripWidth() const;

    /** Places "Tools" ending at right and, while open, the open tabs to its left, the newest leftmost,
        all 28 px high around centreY. */
    void layoutTabs (int right, int centreY);

    /** Gives the content (the list or the selected panel) this area and stretches the visible tabs
        down to meet it; an empty area while the dock is closed. */
    void layoutContent (juce::Rectangle<int> area);

    /** The outline where the current tab opens into the content area. */
    void paintJoin (juce::Graphics& g) const;

    juce::String stateLine() const;
    void restoreState (const juce::String& line);

    /** Brings every widget in line with open, selected and openTabs, then calls onLayoutChanged. */
    void update();

    /** A registered tool's tab and row. */
    DockTab& tabOf (int id) { return rows[(size_t) id]->tab; }
    ToolRow& rowOf (int id) { return *rows[(size_t) id]; }
    int toolCount() const { return (int) rows.size(); }

    std::function<void()> onLayoutChanged;
    juce::Component* owner;
    DockTab toolsTab;
    ListBack listBack;
    std::vector<std::unique_ptr<ToolRow>> rows;
    std::vector<int> openTabs; // oldest first
    int selected = -1;         // the tool whose panel shows; negative: the list (always while closed)
    bool open = false;
    juce::Rectangle<int> area; // the content area last laid out; empty while closed

private:
    void toolsClicked();
    bool hasTab (int id) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolsDock)
};

} // namespace vl::ui

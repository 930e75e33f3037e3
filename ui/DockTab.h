#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vl::ui
{

/** A tab of the tools dock; the button text is its caption. A tool's tab has a close cross near its
    right end: a press there does not press the tab, and releasing on the cross calls onClose on a
    later turn of the message loop (so the close may hide or move the tab). Takes no keyboard focus.
    Message thread only. */
class DockTab : public juce::Button
{
public:
    DockTab (const juce::String& caption, bool hasCloseCross);
    ~DockTab() override;

    /** The caption's width in the plain 15 px font, + 50 with a cross, + 30 without. */
    int idealWidth() const;

    /** Where the cross takes presses, in the tab's coordinates. */
    juce::Rectangle<float> closeZone() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    bool hasClose;
    bool selected = false; // drawn as the current tab
    bool attached = false; // drawn joined to the open dock (flat and framed) instead of as a button
    std::function<void()> onClose;
    bool closePending = false; // a press started on the cross

private:
    juce::Point<float> lastMouse { -1.0f, -1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockTab)
};

} // namespace vl::ui

#pragma once

// The overview strip comes with the timeline's painting; until that is in the tree, a blank strip
// with the same interface stands in for it. Delete this file once timeline/Overview.h exists.
#if __has_include("timeline/Overview.h")
 #include "timeline/Overview.h"
#else
 #include "timeline/TimelineView.h"

 #include <juce_gui_basics/juce_gui_basics.h>

namespace vl
{

// Stand-in: a blank strip of the right height; the real one shows the whole session.
class Overview : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    static constexpr int minHeight = 22;
    static constexpr int maxHeight = 240;

    explicit Overview (TimelineView& v) : view (v) {}

    int height = minHeight;
    std::function<void (int height, bool final)> onHeightChanged;

    void setHeight (int newHeight, bool final)
    {
        height = juce::jlimit (minHeight, maxHeight, newHeight);
        if (onHeightChanged)
            onHeightChanged (height, final);
    }

    void showSeconds (double, double) {}
    bool refreshIfViewChanged() { return false; }

private:
    TimelineView& view;
};

} // namespace vl
#endif

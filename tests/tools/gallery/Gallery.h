#pragma once

// The picture gallery: every interface component painted in its main states, with no display, one
// PNG each. A source file here adds its components' pictures with one static Pictures object:
//
//     static const vl::gallery::Pictures pictures {
//         { "TimeDisplay", "playing", [] { ... return component; } },
//     };

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vl::gallery
{

struct Picture
{
    juce::String component;  // the file is component-state.png
    juce::String state;

    /** Builds the component sized and in its state; the gallery paints it as it is. */
    std::function<std::unique_ptr<juce::Component>()> make;

    juce::String fileName() const { return component + "-" + state + ".png"; }
};

struct Pictures
{
    Pictures (std::initializer_list<Picture> pictures);
};

const std::vector<Picture>& allPictures();

/** A component that owns children laid out left to right, each itemWidth wide and the row's
    height, with gap pixels around them; each child is shown. */
class Row : public juce::Component
{
public:
    Row (int itemWidth, int height, int gap = 8);

    template <typename ComponentType>
    ComponentType& add (std::unique_ptr<ComponentType> child)
    {
        auto& added = *child;
        addAndMakeVisible (added);
        children.push_back (std::move (child));
        layOut();
        return added;
    }

    template <typename ComponentType, typename... Args>
    ComponentType& make (Args&&... args)
    {
        return add (std::make_unique<ComponentType> (std::forward<Args> (args)...));
    }

private:
    void layOut();

    int itemWidth, itemHeight, gap;
    std::vector<std::unique_ptr<juce::Component>> children;
};

/** A component that paints with a function: for pictures of what the look draws outside a component
    of its own (popup menu items, icons). */
class Painting : public juce::Component
{
public:
    Painting (int width, int height, std::function<void (juce::Graphics&)> paintWith);
    void paint (juce::Graphics& g) override { painter (g); }

private:
    std::function<void (juce::Graphics&)> painter;
};

} // namespace vl::gallery

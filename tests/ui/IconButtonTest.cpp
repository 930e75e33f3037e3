/*
 * Tests IconButton and PowerSwitch by painting them on black and reading the pixels back. shown
 * makes a visible button of a given size and paint renders it. drawnIn reports which single colour
 * from a list fully covers some pixels, so each test checks the drawing colour after synthetic
 * mouse enter, press, click and exit. Other checks compare whole pictures pixel by pixel, measure
 * painted bounds for icon size, and compare the brightest channel for the disabled opacity.
 */
#include "tests/support/ui/Gui.h"
#include "tests/support/ui/Pictures.h"
#include "tests/support/ui/SyntheticMouse.h"
#include "ui/IconButton.h"
#include "ui/Palette.h"
#include "ui/PowerSwitch.h"

#include <gtest/gtest.h>

namespace
{
namespace palette = vl::ui::palette;
namespace mouse = vl::test::mouse;
using vl::ui::IconButton;
using vl::ui::PowerSwitch;

// Opaque black background: painted bounds are measured against it, and drawnIn returns it when no
// listed colour is found.
const juce::Colour black { 0xff000000 };

template <typename ButtonType>
std::unique_ptr<ButtonType> shown (int width, int height)
{
    // Both button types take a name in their constructor; an empty one is passed.
    auto button = std::make_unique<ButtonType> ("");
    button->setSize (width, height);
    button->setVisible (true);
    return button;
}

juce::Image paint (juce::Component& c)
{
    return vl::test::paintComponent (c, black);
}

// Walks a's size only, so b must be at least as large; here both pictures always come from buttons
// of equal size.
bool samePicture (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Which of the colours the picture is drawn in (its fully covered pixels); black when none.
juce::Colour drawnIn (const juce::Image& image, std::initializer_list<juce::Colour> colours)
{
    juce::Colour found = black;
    for (const auto colour : colours)
        if (vl::test::countPixels (image, colour) > 0)
        {
            // A second match returns transparentBlack, which differs from every expected colour,
            // so the test's comparison fails.
            if (found != black)
                return juce::Colours::transparentBlack;  // more than one
            found = colour;
        }
    return found;
}

class IconButtons : public ::testing::Test
{
protected:
    vl::test::ScopedGui gui;
};

TEST_F (IconButtons, TakeNoKeyboardFocus)
{
    // Neither type takes keyboard focus; of the two, only the switch toggles on click by default.
    EXPECT_FALSE (IconButton ("").getWantsKeyboardFocus());
    EXPECT_FALSE (PowerSwitch ("").getWantsKeyboardFocus());
    EXPECT_FALSE (IconButton ("").getClickingTogglesState());
    EXPECT_TRUE (PowerSwitch ("").getClickingTogglesState());
}

TEST_F (IconButtons, HoverBrightensTheIcon)
{
    auto button = shown<IconButton> (34, 32);
    button->setIcon ("square.svg", false);
    // Dim at rest, the text colour while the mouse is over it, dim again after it leaves.
    const auto colours = { palette::dim, palette::text };

    EXPECT_EQ (drawnIn (paint (*button), colours), palette::dim);
    mouse::enter (*button);
    EXPECT_EQ (drawnIn (paint (*button), colours), palette::text);
    mouse::exit (*button);
    EXPECT_EQ (drawnIn (paint (*button), colours), palette::dim);
}

// A click reports without toggling, unless the owner lets clicks toggle; while on, the on-icon is
// drawn in the on colour, under the mouse or not.
TEST_F (IconButtons, ClicksToggleOnlyWhenAsked)
{
    auto button = shown<IconButton> (34, 32);
    button->setIcon ("square.svg", false);
    button->setOnColour (palette::red);
    int clicks = 0;
    button->onClick = [&] { ++clicks; };
    const auto colours = { palette::dim, palette::text, palette::red };

    // The click is reported but the state stays off, and with the mouse still over it the hover
    // colour shows.
    mouse::click (*button);
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (button->getToggleState());
    EXPECT_EQ (drawnIn (paint (*button), colours), palette::text);

    // Once clicks toggle, the on state is drawn in the on colour, with or without the mouse over
    // it.
    button->setClickingTogglesState (true);
    mouse::click (*button);
    EXPECT_EQ (clicks, 2);
    EXPECT_TRUE (button->getToggleState());
    EXPECT_EQ (drawnIn (paint (*button), colours), palette::red);
    mouse::exit (*button);
    EXPECT_EQ (drawnIn (paint (*button), colours), palette::red);

    // A second click turns it off; after the mouse leaves it is dim again.
    mouse::click (*button);
    mouse::exit (*button);
    EXPECT_FALSE (button->getToggleState());
    EXPECT_EQ (drawnIn (paint (*button), colours), palette::dim);
}

// Without an on colour the on-icon keeps the off colours; showOn draws it without toggling.
TEST_F (IconButtons, ShowOnDrawsTheOnIcon)
{
    auto play = shown<IconButton> (34, 32);
    // setIcons takes the off and the on icon; the pause button, whose only icon is pause.svg,
    // gives the reference picture.
    play->setIcons ("play.svg", "pause.svg", true);
    auto pause = shown<IconButton> (34, 32);
    pause->setIcon ("pause.svg", true);
    const auto idlePlay = paint (*play);

    // showOn changes only what is drawn, not the toggle state.
    play->showOn = true;
    EXPECT_TRUE (samePicture (paint (*play), paint (*pause)));
    EXPECT_FALSE (play->getToggleState());

    play->showOn = false;
    EXPECT_TRUE (samePicture (paint (*play), idlePlay));
    // A real toggle state draws the same on-icon.
    play->setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (samePicture (paint (*play), paint (*pause)));
}

TEST_F (IconButtons, IconSizes)
{
    // Paints a square icon in a button of the given size, held pressed if asked, and returns its
    // painted bounds against black.
    const auto iconSize = [] (int width, int height, bool pressed) {
        auto button = shown<IconButton> (width, height);
        button->setIcon ("square.svg", true);
        if (pressed)
        {
            mouse::enter (*button);
            mouse::press (*button);
        }
        return vl::test::paintedBounds (paint (*button), black);
    };

    const auto rest = iconSize (40, 40, false);
    EXPECT_NEAR (rest.getWidth(), 24, 1);
    // Pressing shrinks the icon to about 90 % of its resting width.
    EXPECT_NEAR (iconSize (40, 40, true).getWidth(), 0.9 * rest.getWidth(), 1.0);
    const auto small = iconSize (40, 20, false);
    // In a 20 px high button the icon is at most 12 px each way.
    EXPECT_LE (small.getWidth(), 12);
    EXPECT_LE (small.getHeight(), 12);
    // A 6 px wide button leaves no room, so nothing is drawn.
    EXPECT_TRUE (iconSize (6, 20, false).isEmpty());
}

TEST_F (IconButtons, DisabledIconsAreDrawnAt30Percent)
{
    auto button = shown<IconButton> (34, 32);
    button->setIcon ("square.svg", true);
    const int enabled = vl::test::brightestChannel (paint (*button));
    button->setEnabled (false);
    // Disabled, the brightest channel is within 2 of 30 % of the enabled value.
    EXPECT_NEAR (vl::test::brightestChannel (paint (*button)), 0.3 * enabled, 2.0);
}

// Rebuilding with no icon file keeps what the button had; an unknown file draws nothing.
TEST_F (IconButtons, IconFiles)
{
    auto button = shown<IconButton> (34, 32);
    button->setIcon ("square.svg", false);
    const auto before = paint (*button);

    // With iconFile cleared, rebuildIcons keeps the icons already built.
    button->iconFile = {};
    button->rebuildIcons();
    EXPECT_TRUE (samePicture (paint (*button), before));

    // File names are matched by case, so "Square.svg" is unknown and the button paints nothing.
    button->setIcon ("Square.svg", false);
    EXPECT_TRUE (vl::test::isBlank (paint (*button)));
}

// The switch: dim when off, bright under the mouse, teal when on and a lighter teal under the mouse.
TEST_F (IconButtons, PowerSwitchTogglesOnClick)
{
    auto power = shown<PowerSwitch> (24, 24);
    // The lighter teal drawn when the switch is on under the mouse is checked as this exact value.
    const juce::Colour brighterAccent (0xff5ed1c6);
    const auto colours = { palette::dim, palette::text, palette::accent, brighterAccent };
    int changes = 0;
    power->onClick = [&] { ++changes; };

    EXPECT_EQ (drawnIn (paint (*power), colours), palette::dim);
    mouse::enter (*power);
    EXPECT_EQ (drawnIn (paint (*power), colours), palette::text);

    // Clicked while hovered: on, one change reported, lighter teal; after the mouse leaves, the
    // plain accent.
    mouse::click (*power);
    EXPECT_TRUE (power->getToggleState());
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (drawnIn (paint (*power), colours), brighterAccent);
    mouse::exit (*power);
    EXPECT_EQ (drawnIn (paint (*power), colours), palette::accent);

    // A second click turns it off and reports a second change.
    mouse::click (*power);
    EXPECT_FALSE (power->getToggleState());
    EXPECT_EQ (changes, 2);
}

TEST_F (IconButtons, PowerSwitchSizesAndDisabledOpacity)
{
    // A 48 × 40 button; the expected widths below scale the outline to 34 px.
    auto power = shown<PowerSwitch> (48, 40);
    const auto rest = paint (*power);
    // The toggle's outline spans 20 of the 24 view-box units and a stroke, scaled to 34 px; the
    // edges' partly covered pixels add up to one more.
    EXPECT_NEAR (vl::test::paintedBounds (rest, black).getWidth(), 22.0 * 34.0 / 24.0, 1.5);

    mouse::enter (*power);
    mouse::press (*power);
    // Pressing scales the outline by 0.92.
    EXPECT_NEAR (vl::test::paintedBounds (paint (*power), black).getWidth(), 22.0 * 34.0 * 0.92 / 24.0, 1.5);
    // The mouse is released and moved out so the disabled check measures a button neither pressed
    // nor hovered.
    mouse::release (*power);
    mouse::exit (*power);

    const int enabled = vl::test::brightestChannel (paint (*power));
    power->setEnabled (false);
    EXPECT_NEAR (vl::test::brightestChannel (paint (*power)), 0.3 * enabled, 2.0);
}

} // namespace

/*
 * Checks the app's look and feel by drawing controls and reading pixels back, or by calling its
 * sizing and font methods directly. Each test in the Look fixture gets a ScopedGui and its look,
 * plus a second look constructed with true that the popup-menu test compares against. Pixel checks
 * go through drawn, which paints onto a cleared ARGB image, and near, which allows a small
 * difference per channel. mostOpaque picks the pixel a glyph covers fully, so a text colour can be
 * read without the antialiased edges.
 */
#include "tests/support/ui/Gui.h"
#include "tests/support/ui/Pictures.h"
#include "ui/Icons.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
namespace palette = vl::ui::palette;
// Background for painted components and the starting value of mostOpaque; its zero alpha means any
// painted pixel beats it.
const juce::Colour transparent { 0x00000000 };

// What the look draws, onto a transparent image of that size.
template <typename Draw>
juce::Image drawn (int width, int height, Draw&& draw)
{
    // The last argument clears the image, so every pixel the drawing leaves alone stays fully
    // transparent and only what draw paints shows up.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// Colours read back from a premultiplied image are off by a step or two.
::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    // A channel is off when it differs by more than tolerance: with the default of 2, red 200
    // against 202 passes and against 203 fails.
    const auto off = [&] (int a, int b) { return std::abs (a - b) > tolerance; };
    if (off (actual.getAlpha(), expected.getAlpha()) || off (actual.getRed(), expected.getRed())
        || off (actual.getGreen(), expected.getGreen()) || off (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
    return ::testing::AssertionSuccess();
}

// The most opaque pixel: where a glyph covers a whole pixel.
juce::Colour mostOpaque (const juce::Image& image)
{
    // Since the comparison is strict, the first pixel at the highest alpha in row order wins, and
    // a blank image gives back transparent.
    juce::Colour best = transparent;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);
    return best;
}

class Look : public ::testing::Test
{
protected:
    // gui must come before look, because members are initialised in declaration order and look
    // binds to the GUI's look.
    vl::test::ScopedGui gui;
    vl::ui::Look& look = gui.look();
    // A second look built independently of the one gui installs, used to compare what each draws
    // for the same menu item.
    vl::ui::Look plainLook { true };
};

// A test's own GUI nested in its program's gives back the look it found, so that the tests after it
// draw as they would alone.
TEST_F (Look, ANestedGuiGivesBackTheLookItFound)
{
    // Both kinds of default look are nested, and each is destroyed at the end of the inner block
    // before the check.
    for (const auto inner : { vl::test::DefaultLook::editor, vl::test::DefaultLook::framework })
    {
        {
            const vl::test::ScopedGui nested (inner);
        }
        // Compared by address: the default must be the very object the outer GUI installed, not
        // just an equal one.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &look);
    }
}

TEST_F (Look, DrawsTextInThePinnedTypeface)
{
    for (const auto style : { juce::Font::plain, juce::Font::bold })
    {
        const juce::Font font (14.0f, style);
        // Both styles are checked, so a bold request doesn't resolve to some other typeface.
        EXPECT_EQ (font.getTypefacePtr()->getName(), "DejaVu Sans");
    }
}

// Menu rows are never lower than 26 px, but their width is measured at the height asked for.
TEST_F (Look, PopupMenuItemSizes)
{
    const juce::String text = "Open Tracks...";
    // Widths are rounded up to whole pixels, because the look reports them as ints.
    const auto widthAt = [&] (float fontHeight) { return (int) std::ceil (juce::Font (fontHeight).getStringWidthFloat (text)); };
    struct Case
    {
        bool separator;
        int standardHeight, width, height;
    };
    // Normal items: at standard height 20 the font is 20 / 1.3 (about 15.4) with 20 px padding per
    // side and the row raised to 26. At 0 the font is 17 with 22 px padding. At 40 the font stays
    // 17, the padding is 40 and the row is 40 high. Separators are 50 wide and 2 or 10 high.
    const Case cases[] = {
        { false, 20, widthAt (20.0f / 1.3f) + 2 * 20, 26 },
        { false, 0, widthAt (17.0f) + 2 * 22, 26 },
        { false, 40, widthAt (17.0f) + 2 * 40, 40 },
        { true, 20, 50, 2 },
        { true, 0, 50, 10 },
    };
    for (const auto& c : cases)
    {
        int width = 0, height = 0;
        // Separators are asked with empty text, as the menu would pass them.
        look.getIdealPopupMenuItemSize (c.separator ? "" : text, c.separator, c.standardHeight, width, height);
        EXPECT_EQ (width, c.width) << c.standardHeight << (c.separator ? " separator" : "");
        EXPECT_EQ (height, c.height) << c.standardHeight << (c.separator ? " separator" : "");
    }
}

TEST_F (Look, LabelFontsBelow14PxAreRaisedUnlessSmall)
{
    struct Case
    {
        float height;
        bool small, bold;
        float drawnHeight;
    };
    // 12 px is raised to 14 unless the label is marked small, bold or not, while 16 px is left
    // alone.
    for (const auto& c : { Case { 12.0f, false, false, 14.0f }, Case { 12.0f, true, false, 12.0f },
                           Case { 12.0f, false, true, 14.0f }, Case { 16.0f, false, false, 16.0f } })
    {
        juce::Label label;
        label.setFont (juce::Font (c.height, c.bold ? juce::Font::bold : juce::Font::plain));
        if (c.small)
            label.getProperties().set ("small", true);
        const auto font = look.getLabelFont (label);
        EXPECT_FLOAT_EQ (font.getHeight(), c.drawnHeight) << c.height << (c.small ? " small" : "");
        // Raising the height must keep the weight.
        EXPECT_EQ (font.isBold(), c.bold);
    }
}

// Text buttons: flat faces by state; a toggled button shows its on colour, or a grey one when that
// is transparent; disabled faces at 45 % alpha.
TEST_F (Look, TextButtonFaces)
{
    const auto accent = palette::accent;
    struct Case
    {
        const char* name;
        bool toggled;
        juce::Colour onColour;
        juce::Button::ButtonState state;
        bool enabled;
        juce::Colour face;
    };
    // 115 of 255 is the 45 % disabled alpha. With an on colour, down darkens it by 0.2 and over
    // brightens it by 0.15, while a toggled button with a transparent on colour shows a fixed grey
    // in both rest and down.
    const Case cases[] = {
        { "rest", false, transparent, juce::Button::buttonNormal, true, palette::face },
        { "over", false, transparent, juce::Button::buttonOver, true, palette::faceOver },
        { "down", false, transparent, juce::Button::buttonDown, true, palette::faceDown },
        { "disabled", false, transparent, juce::Button::buttonNormal, false, palette::face.withAlpha ((juce::uint8) 115) },
        { "toggled", true, transparent, juce::Button::buttonNormal, true, juce::Colour (0xff4a5157) },
        { "toggled down", true, transparent, juce::Button::buttonDown, true, juce::Colour (0xff4a5157) },
        { "toggled on colour", true, accent, juce::Button::buttonNormal, true, accent },
        { "toggled on colour down", true, accent, juce::Button::buttonDown, true, accent.darker (0.2f) },
        { "toggled on colour over", true, accent, juce::Button::buttonOver, true, accent.brighter (0.15f) },
        { "toggled on colour disabled", true, accent, juce::Button::buttonNormal, false, accent.withAlpha ((juce::uint8) 115) },
    };
    for (const auto& c : cases)
    {
        juce::TextButton button ("Save");
        button.setSize (100, 30);
        button.setVisible (true);
        button.setColour (juce::TextButton::buttonOnColourId, c.onColour);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        button.setState (c.state);

        // The button is painted over a transparent background and the pixel at (1, 1), near the
        // face's top-left corner, is sampled.
        const auto image = vl::test::paintComponent (button, transparent);
        EXPECT_TRUE (near (image.getPixelAt (1, 1), c.face)) << c.name;
    }
}

// Button text: dark on an opaque on colour, else the off text colour; 40 % alpha when disabled.
TEST_F (Look, TextButtonTextColours)
{
    struct Case
    {
        const char* name;
        bool toggled;
        juce::Colour onColour;
        bool enabled;
        juce::Colour text;
    };
    // 102 of 255 is the 40 % disabled text alpha. The transparent on colour in the second case
    // makes a toggled button keep the plain text colour.
    const Case cases[] = {
        { "plain", false, palette::accent, true, palette::text },
        { "toggled, transparent on colour", true, transparent, true, palette::text },
        { "toggled, on colour", true, palette::accent, true, juce::Colour (0xff0b0d0e) },
        { "disabled", false, transparent, false, palette::text.withAlpha ((juce::uint8) 102) },
    };
    for (const auto& c : cases)
    {
        juce::TextButton button ("HHH");
        button.setButtonText ("HHH");
        button.setSize (100, 30);
        button.setColour (juce::TextButton::buttonOnColourId, c.onColour);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        // Only the text is drawn, not the face, so the most opaque pixel is a fully covered glyph
        // pixel in the text colour.
        const auto image = drawn (100, 30, [&] (auto& g) { look.drawButtonText (g, button, false, false); });
        EXPECT_TRUE (near (mostOpaque (image), c.text)) << c.name;
    }
}

TEST_F (Look, DisabledComboBoxesAndLabelsFadeTo45Percent)
{
    juce::ComboBox box;
    box.setSize (160, 26);
    box.setEnabled (false);
    // A disabled combo box fades its face to the same 45 % as a disabled button.
    EXPECT_TRUE (near (vl::test::paintComponent (box, transparent).getPixelAt (1, 1),
                       palette::face.withAlpha ((juce::uint8) 115)));

    juce::Label label ("", "HHH");
    label.setSize (100, 24);
    label.setEnabled (false);
    const auto image = drawn (100, 24, [&] (auto& g) { look.drawLabel (g, label); });
    // The label's text colour is faded to 45 % as well.
    EXPECT_TRUE (near (mostOpaque (image), juce::Colour (0xffd4d6dc).withAlpha ((juce::uint8) 115)));
}

// A long text stays on one line of a tall label unless it may wrap or holds a line break.
TEST_F (Look, LabelLines)
{
    const juce::String longText = "A text much too long to stay on one line of this label";
    struct Case
    {
        juce::String text;
        bool wrap;
        int lines;
    };
    // An unwrapped long text stays on 1 line, a wrapping one takes 3 in 160 px, and an explicit
    // newline gives 2 even without wrap.
    for (const auto& c : { Case { longText, false, 1 }, Case { longText, true, 3 }, Case { "One\nTwo", false, 2 } })
    {
        juce::Label label ("", c.text);
        label.setSize (160, 80);
        label.getProperties().set ("wrap", c.wrap);
        const auto image = drawn (160, 80, [&] (auto& g) { look.drawLabel (g, label); });

        // Lines of 14 px text: the painted height tells how many there are.
        const int height = vl::test::paintedBounds (image, transparent).getHeight();
        // For n lines the painted height must lie strictly between (n - 1) * 14 + 4 and n * 14 +
        // 4; for 3 lines that is 33 to 45 px.
        EXPECT_GT (height, (c.lines - 1) * 14 + 4) << c.text << (c.wrap ? " wrap" : "");
        EXPECT_LT (height, c.lines * 14 + 4) << c.text << (c.wrap ? " wrap" : "");
    }
}

// Plain items leave out ticks and shortcut texts; separators and items with an icon are drawn
// the framework's way by both looks.
TEST_F (Look, PlainPopupMenuItems)
{
    // Items are active, not highlighted, without a submenu and with empty text, so anything
    // painted comes from the tick, the shortcut, the separator line or the icon.
    const auto item = [] (vl::ui::Look& l, bool separator, bool ticked, const juce::String& shortcut,
                          const juce::Drawable* icon) {
        return drawn (200, 26, [&] (auto& g) {
            l.drawPopupMenuItem (g, { 0, 0, 200, 26 }, separator, true, false, ticked, false, "", shortcut, icon, nullptr);
        });
    };
    // Assumes both images are the same size and compares every pixel exactly.
    const auto equal = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // A tick alone paints something in the normal look and nothing in the plain one.
    EXPECT_FALSE (vl::test::isBlank (item (look, false, true, "", nullptr)));
    EXPECT_TRUE (vl::test::isBlank (item (plainLook, false, true, "", nullptr)));

    EXPECT_FALSE (vl::test::isBlank (item (look, false, false, "Ctrl+S", nullptr)));
    EXPECT_TRUE (vl::test::isBlank (item (plainLook, false, false, "Ctrl+S", nullptr)));

    // Separators, and ticked items with an icon, must come out pixel for pixel the same from both
    // looks.
    EXPECT_TRUE (equal (item (look, true, false, "", nullptr), item (plainLook, true, false, "", nullptr)));
    const auto icon = vl::ui::loadIcon ("anchor.svg", palette::text, false);
    EXPECT_TRUE (equal (item (look, false, true, "", icon.get()), item (plainLook, false, true, "", icon.get())));
}

TEST_F (Look, KnobsTooSmallDrawNothing)
{
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // The size limit lies between 8 and 10 px: at 8 nothing is drawn, at 10 something is.
    for (const int size : { 8, 10 })
    {
        const auto image = drawn (size, size, [&] (auto& g) {
            look.drawRotarySlider (g, 0, 0, size, size, 0.5f, juce::MathConstants<float>::pi * 1.2f,
                                   juce::MathConstants<float>::pi * 2.8f, knob);
        });
        EXPECT_EQ (vl::test::isBlank (image), size == 8) << size;
    }
}

// A knob over -1..1 draws its value arc from the middle, so at 0 there is none.
TEST_F (Look, BipolarKnobsDrawTheirValueFromTheMiddle)
{
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (-1.0, 1.0);
    const float start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;

    // 48 px: centre (24, 24), radius 15; the arc 30 degrees either side of twelve o'clock.
    const auto arcAt = [&] (float proportion, float degrees) {
        // x uses sin and y subtracts cos, so degrees run clockwise from twelve o'clock; at -30
        // that is about (16.5, 11).
        const auto image = drawn (48, 48, [&] (auto& g) { look.drawRotarySlider (g, 0, 0, 48, 48, proportion, start, end, knob); });
        const float angle = juce::degreesToRadians (degrees);
        const auto pixel = image.getPixelAt (juce::roundToInt (24.0f + 15.0f * std::sin (angle)),
                                             juce::roundToInt (24.0f - 15.0f * std::cos (angle)));
        // Full alpha keeps the colour and drops the antialiasing coverage, so a partly covered arc
        // pixel still matches within the wider tolerance of 6.
        return pixel.withAlpha (1.0f);
    };
    // The angles run from 1.2 pi to 2.8 pi, so proportion 0.5 (value 0) sits at 2 pi, twelve
    // o'clock. With no value arc, both sides show only the outline colour.
    EXPECT_TRUE (near (arcAt (0.5f, -30.0f), palette::outline, 6));
    EXPECT_TRUE (near (arcAt (0.5f, 30.0f), palette::outline, 6));
    EXPECT_TRUE (near (arcAt (0.75f, -30.0f), palette::outline, 6));
    // Proportion 0.75 points to 2.4 pi, 72 degrees right of twelve, so the value arc covers +30
    // degrees and not -30.
    EXPECT_TRUE (near (arcAt (0.75f, 30.0f), palette::text, 6));
}

// A horizontal slider at its left edge shows no value part, but its thumb.
TEST_F (Look, HorizontalSliderAtTheLeftEdgeKeepsItsThumb)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setColour (juce::Slider::trackColourId, palette::accent);
    for (const float position : { 10.0f, 60.0f })
    {
        const auto image = drawn (120, 24, [&] (auto& g) {
            // The track spans x 10 to 110, with min and max positions at its ends, so position 10
            // is the left edge.
            look.drawLinearSlider (g, 10, 0, 100, 24, position, 10.0f, 110.0f, juce::Slider::LinearHorizontal, slider);
        });
        // Pixel 30 is in the value part only when the thumb is past it: track colour at 10, accent
        // at 60.
        EXPECT_EQ (image.getPixelAt (30, 12), position > 30.0f ? palette::accent : palette::track) << position;
        // The thumb must still be drawn at its position even when the value part is empty.
        EXPECT_EQ (image.getPixelAt ((int) position, 5), palette::text) << "thumb at " << position;
    }
}

// The value box of a bar slider is small, bold at "valueFont", centred and bare.
TEST_F (Look, BarSliderValueBoxes)
{
    // LinearHorizontal is the control case: its box must not be marked small.
    for (const auto style : { juce::Slider::LinearBar, juce::Slider::LinearBarVertical, juce::Slider::LinearHorizontal })
    {
        juce::Slider slider (style, juce::Slider::TextBoxLeft);
        // valueFont asks for a 16 px font in the value box.
        slider.getProperties().set ("valueFont", 16.0);
        std::unique_ptr<juce::Label> box (look.createSliderTextBox (slider));

        const bool bar = style != juce::Slider::LinearHorizontal;
        EXPECT_EQ ((bool) box->getProperties().getWithDefault ("small", false), bar);
        if (bar)
        {
            EXPECT_FLOAT_EQ (box->getFont().getHeight(), 16.0f);
            EXPECT_TRUE (box->getFont().isBold());
            EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
            EXPECT_TRUE (box->findColour (juce::Label::outlineColourId).isTransparent());
            EXPECT_EQ (box->getBorderSize(), juce::BorderSize<int> (0));
        }
    }
}

} // namespace

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl::ui
{

/** The editor's one look-and-feel: black windows and menus, flat grey faces without rounding or
    outlines, light grey text, thin stroked arrows and knobs. Colours come from the palette; what is
    not overridden here is LookAndFeel_V4 drawn with those colours.

    Components pass small options through their properties, read with defaults when drawn:
    "wrap" and "small" on labels, "valueFont" and "knobRadius" on sliders.

    Text is drawn in DejaVu Sans when it is installed, so pictures do not change with whatever other
    font packages a machine has. Message thread only; no state besides the menu-item flag. */
class Look : public juce::LookAndFeel_V4
{
public:
    /** With plainMenuItems, popup items without an icon are drawn without ticks or shortcut texts,
        with the sub-menu arrow as a small filled triangle (the export dialog's combo boxes). */
    explicit Look (bool plainMenuItems = false);
    ~Look() override;

    static constexpr const char* typefaceName = "DejaVu Sans";

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    // Popup menus and the menu bar
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;
    int getDefaultMenuBarHeight() override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent&) override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    // Labels
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // Sliders
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // Alert boxes and window frames
    /** Flat: the background, a 1 px outline, a small icon inside the box at alertIconArea and the
        text where the framework's layout puts it (beside an 80 px icon column). */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    /** A frame in the outline colour, as thick as the border: only windows without the system's
        title bar have one (the file choosers). */
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>& border,
                                    juce::ResizableWindow&) override;

    /** Where an alert's icon goes, in the alert's coordinates. */
    static juce::Rectangle<float> alertIconArea();
    /** An alert's icon in area: an amber triangle with "!", a teal disc with "?" or "i"; nothing
        for NoIcon. */
    static void drawAlertIcon (juce::Graphics&, juce::MessageBoxIconType type, juce::Rectangle<float> area);

    const bool plainMenuItems;

private:
    void drawPlainPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isActive,
                                 bool isHighlighted, bool hasSubMenu, const juce::String& text,
                                 const juce::Colour* textColour);
    void drawShortcutText (juce::Graphics&, const juce::Rectangle<int>& area, bool isActive, bool isHighlighted,
                           bool hasSubMenu, const juce::String& shortcutKeyText, const juce::Colour* textColour);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
};

/** The colour with its alpha multiplied by a, rounded to the nearest step. */
juce::Colour withAlphaTimes (juce::Colour colour, float a);

} // namespace vl::ui

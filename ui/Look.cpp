/*
 * A look-and-feel of flat, square faces. The constructor gives each framework widget its colours
 * from the palette and picks the default sans-serif typeface when it is installed; the draw
 * methods fill plain rectangles. A toggled button takes its buttonOnColourId, a transparent one
 * meaning it has none. Disabled faces, texts and labels are faded through withAlphaTimes. Labels
 * get a smallest font size and draw several lines only when asked to.
 */
#include "ui/Look.h"

#include "ui/Palette.h"

namespace vl::ui
{
namespace
{
const juce::Colour offToggleFace { 0xff4a5157 };  // a toggled button whose on colour is transparent
const juce::Colour onStyledText { 0xff0b0d0e };   // text on an opaque on colour
const juce::Colour labelText { 0xffd4d6dc };
const juce::Colour menuHighlight { 0xff131313 };
const juce::Colour editorHighlight { 0xff2e3438 };

// Disabled faces and labels keep 45% of their alpha, disabled button text 40%.
constexpr float disabledFaceAlpha = 0.45f;
constexpr float disabledTextAlpha = 0.4f;
// Label fonts below this are raised unless the label has the "small" property.
constexpr float smallestLabelFont = 14.0f;

bool typefaceInstalled (const juce::String& name)
{
    // Lists the installed families on each call; the name must match exactly, case included.
    return juce::Font::findAllTypefaceNames().contains (name);
}
} // namespace

juce::Colour withAlphaTimes (juce::Colour colour, float a)
{
    // Scales the existing alpha rather than replacing it, clamped to 0..255. Alpha 255 times 0.45
    // gives 114.75, rounded to 115.
    const auto alpha = juce::jlimit (0, 255, juce::roundToInt ((float) colour.getAlpha() * a));
    return colour.withAlpha ((juce::uint8) alpha);
}

Look::Look (bool plainMenuItemsToUse) : plainMenuItems (plainMenuItemsToUse)
{
    namespace p = palette;
    const auto transparent = juce::Colour (0x00000000);

    setColour (juce::ResizableWindow::backgroundColourId, p::bg);
    setColour (juce::TextButton::buttonColourId, p::bg);
    // Transparent is the "no on colour" mark that drawButtonBackground and drawButtonText test
    // for.
    setColour (juce::TextButton::buttonOnColourId, transparent);
    setColour (juce::TextButton::textColourOffId, p::text);
    setColour (juce::TextButton::textColourOnId, p::text);
    setColour (juce::ComboBox::backgroundColourId, p::bg);
    setColour (juce::ComboBox::outlineColourId, p::outline);
    setColour (juce::ComboBox::textColourId, p::text);
    setColour (juce::ComboBox::arrowColourId, p::dim);
    setColour (juce::PopupMenu::backgroundColourId, p::bg);
    setColour (juce::PopupMenu::textColourId, p::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, menuHighlight);
    setColour (juce::PopupMenu::highlightedTextColourId, p::text);
    setColour (juce::PopupMenu::headerTextColourId, p::dim);
    setColour (juce::Label::textColourId, labelText);
    setColour (juce::ScrollBar::thumbColourId, p::outline);
    setColour (juce::ScrollBar::trackColourId, p::bg);
    setColour (juce::ScrollBar::backgroundColourId, p::bg);
    setColour (juce::TextEditor::backgroundColourId, p::face);
    setColour (juce::TextEditor::textColourId, p::text);
    setColour (juce::TextEditor::outlineColourId, transparent);
    setColour (juce::TextEditor::focusedOutlineColourId, p::dim);
    setColour (juce::TextEditor::highlightColourId, editorHighlight);
    setColour (juce::CaretComponent::caretColourId, p::text);
    setColour (juce::ToggleButton::textColourId, labelText);
    setColour (juce::Slider::textBoxBackgroundColourId, p::bg);
    setColour (juce::ListBox::backgroundColourId, p::bg);
    setColour (juce::ListBox::outlineColourId, p::line);
    setColour (juce::AlertWindow::outlineColourId, p::outline);
    setColour (juce::Slider::trackColourId, p::text);
    setColour (juce::Slider::backgroundColourId, p::track);
    setColour (juce::Slider::thumbColourId, p::text);
    setColour (juce::Slider::textBoxOutlineColourId, p::outline);
    setColour (juce::Slider::textBoxTextColourId, p::text);
    setColour (juce::ToggleButton::tickColourId, p::accent);
    setColour (juce::ToggleButton::tickDisabledColourId, p::outline);
    setColour (juce::TooltipWindow::backgroundColourId, p::bg);
    setColour (juce::TooltipWindow::textColourId, p::text);
    setColour (juce::TooltipWindow::outlineColourId, p::outline);
    setColour (juce::BubbleComponent::backgroundColourId, p::bg);
    setColour (juce::BubbleComponent::outlineColourId, p::outline);
    setColour (juce::AlertWindow::backgroundColourId, p::bg);
    setColour (juce::AlertWindow::textColourId, p::text);

    // The framework's file choosers: grey boxes for the folder and the name, the list's selection
    // as the text editors show theirs.
    setColour (juce::FileChooserDialogBox::titleTextColourId, p::text);
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, p::face);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, p::text);
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, p::dim);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, p::face);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, p::text);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, editorHighlight);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, p::text);
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, p::text);

    // Without this the framework picks the first of its favourite families that is installed.
    if (typefaceInstalled (typefaceName))
        setDefaultSansSerifTypefaceName (typefaceName);
}

Look::~Look() = default;

//==============================================================================
void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                 bool down)
{
    // The colour passed in is ignored; pressed wins over hover, which wins over plain.
    auto colour = down ? palette::faceDown : highlighted ? palette::faceOver : palette::face;

    if (button.getToggleState())
    {
        const auto on = button.findColour (juce::TextButton::buttonOnColourId);
        // A transparent on colour gives the fixed grey toggle face. An opaque one is darkened by
        // 0.2 while pressed and brightened by 0.15 under the mouse.
        if (on.isTransparent())
            colour = offToggleFace;
        else
            colour = down ? on.darker (0.2f) : highlighted ? on.brighter (0.15f) : on;
    }

    // Fading comes last, so it applies to whichever face was chosen.
    if (! button.isEnabled())
        colour = withAlphaTimes (colour, disabledFaceAlpha);

    g.setColour (colour);
    g.fillRect (button.getLocalBounds());
}

juce::Font Look::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Text is 55% of the button's height, capped at 15: a 20 px button gets 11, a 30 px one 15.
    return juce::Font (juce::jmin ((float) buttonHeight * 0.55f, 15.0f));
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Bold dark text only for a toggled button with an opaque on colour, matching the filled face
    // drawn for it.
    const bool onStyled = button.getToggleState()
                          && ! button.findColour (juce::TextButton::buttonOnColourId).isTransparent();

    const auto height = juce::jmin ((float) button.getHeight() * 0.55f, 15.0f);
    g.setFont (juce::Font (height, onStyled ? juce::Font::bold : juce::Font::plain));

    auto colour = onStyled ? onStyledText : button.findColour (juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = withAlphaTimes (colour, disabledTextAlpha);
    g.setColour (colour);

    // Insets 4 px horizontally and 2 vertically; jmax keeps the area from going negative on a tiny
    // button. One line, with a minimum scale of 1.0, so the text is never squeezed narrower.
    const juce::Rectangle<int> area (4, 2, juce::jmax (0, button.getWidth() - 8), juce::jmax (0, button.getHeight() - 4));
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 1, 1.0f);
}

//==============================================================================
void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const bool enabled = box.isEnabled();
    // isMouseOver (true) also counts the box's child components, so hovering its text still lights
    // the face.
    auto face = enabled && box.isMouseOver (true) ? palette::faceOver : palette::face;
    if (! enabled)
        face = withAlphaTimes (face, disabledFaceAlpha);
    g.setColour (face);
    g.fillRect (0, 0, width, height);

    const auto w = (float) width;
    const auto midY = (float) height / 2.0f;
    juce::Path chevron;
    // A V 12 px wide and 5.5 px tall, its right end 13 px in from the right edge, centred on the
    // middle height.
    chevron.startNewSubPath (w - 25.0f, midY - 2.5f);
    chevron.lineTo (w - 19.0f, midY + 3.0f);
    chevron.lineTo (w - 13.0f, midY - 2.5f);

    // withAlpha sets the alpha outright, so the arrow colour's own alpha is replaced rather than
    // scaled.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (enabled ? 0.9f : 0.3f));
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font Look::getComboBoxFont (juce::ComboBox& box)
{
    // 75% of the box's height, capped at 17: a 20 px box gets 15.
    return juce::Font (juce::jmin ((float) box.getHeight() * 0.75f, 17.0f));
}

//==============================================================================
void Look::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The background is filled even while the label is being edited.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const float a = label.isEnabled() ? 1.0f : disabledFaceAlpha;

    // While editing, the editor draws the text, so only the outline colour is set, and only when
    // enabled.
    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setColour (withAlphaTimes (label.findColour (juce::Label::textColourId), a));
        g.setFont (font);

        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        const auto text = label.getText();
        int lines = 1;
        // Several lines only for text with a newline or a label with the "wrap" property. The
        // count is the height the font fits, at least one: a 40 px area at 14 px gives 2.
        if (text.contains ("\n") || (bool) label.getProperties().getWithDefault ("wrap", false))
            lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));

        g.drawFittedText (text, area, label.getJustificationType(), lines, 1.0f);
        // The outline fades with the text so a disabled label dims as a whole.
        g.setColour (withAlphaTimes (label.findColour (juce::Label::outlineColourId), a));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

juce::Font Look::getLabelFont (juce::Label& label)
{
    auto font = label.getFont();
    // A font under 14 px is raised to 14 unless the label has the "small" property.
    if (font.getHeight() < smallestLabelFont && ! (bool) label.getProperties().getWithDefault ("small", false))
        font.setHeight (smallestLabelFont);
    return font;
}

} // namespace vl::ui

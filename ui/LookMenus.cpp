/*
 * Draws the editor's popup menus and menu bar. drawPopupMenuItem either hands items to
 * drawPlainPopupMenuItem, or lets the framework draw the item with an empty shortcut and then
 * paints the shortcut itself with drawShortcutText. Both paths take the text colour from
 * itemTextColour. getIdealPopupMenuItemSize sizes rows from the same 17 px font that
 * getPopupMenuFont returns, and never makes a row shorter than 26 px. The menu bar gets a flat
 * background with a 1 px line along its bottom, and its items get a darker fill while hovered or
 * open.
 */
#include "ui/Look.h"

#include "ui/Palette.h"

namespace vl::ui
{
namespace
{
// The upper limit for the popup font's height. Rows shorter than 1.3 times this shrink the font to
// fit: a 20 px row gives 20 / 1.3, about 15.4 px.
constexpr float menuFontHeight = 17.0f;
constexpr float menuBarFontHeight = 16.5f;
// Popup rows are never shorter than this, whatever height the menu asks for.
constexpr int smallestMenuItemHeight = 26;
const juce::Colour menuBarItemOpen { 0xff1b1b1b };
const juce::Colour menuBarItemOver { 0xff131313 };

// A highlighted item always uses the highlighted text colour, even when the item has its own
// colour. Otherwise the item's colour wins over the menu's text colour.
juce::Colour itemTextColour (juce::LookAndFeel& look, bool isHighlighted, const juce::Colour* textColour)
{
    if (isHighlighted)
        return look.findColour (juce::PopupMenu::highlightedTextColourId);
    return textColour != nullptr ? *textColour : look.findColour (juce::PopupMenu::textColourId);
}
} // namespace

void Look::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                              bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                              const juce::String& shortcutKeyText, const juce::Drawable* icon,
                              const juce::Colour* textColour)
{
    // The plain path applies only when the Look was made with plainMenuItems, and only to items
    // without an icon; separators and icon items still go to the framework. Ticks and shortcut
    // texts are dropped on this path.
    if (plainMenuItems && ! isSeparator && icon == nullptr)
    {
        drawPlainPopupMenuItem (g, area, isActive, isHighlighted, hasSubMenu, text, textColour);
        return;
    }

    // The framework draws its shortcut texts small and squeezed; ours are drawn below instead.
    LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, {},
                                       icon, textColour);

    // Separators never get a shortcut, and an empty text draws nothing.
    if (! isSeparator && shortcutKeyText.isNotEmpty())
        drawShortcutText (g, area, isActive, isHighlighted, hasSubMenu, shortcutKeyText, textColour);
}

void Look::drawShortcutText (juce::Graphics& g, const juce::Rectangle<int>& area, bool isActive, bool isHighlighted,
                             bool hasSubMenu, const juce::String& shortcutKeyText, const juce::Colour* textColour)
{
    // Restores the colour, opacity and font set below once the text is drawn.
    juce::Graphics::ScopedSaveState state (g);

    // The row is inset 1 px all round, then on each side by the smaller of 5 px and a twentieth of
    // the width, so a 60 px item loses 3 px at each side.
    auto r = area.reduced (1);
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    // Keeps the text clear of the sub-menu arrow's column, which is as wide as the row is high,
    // plus 3 px. jmin stops removeFromRight from taking more than the width.
    const int rightGap = hasSubMenu ? r.getHeight() + 3 : 3;
    r.removeFromRight (juce::jmin (rightGap, r.getWidth()));

    g.setColour (itemTextColour (*this, isHighlighted, textColour));
    // Disabled items draw their colour at 30% opacity.
    if (! isActive)
        g.setOpacity (0.3f);

    juce::Font font (menuFontHeight);
    // The shortcut is bold and slightly smaller than the item text. For a 26 px row, r is 24 px
    // high; 24 / 1.3 ≈ 18.5 is capped to 17, and times 0.92 gives about 15.6 px.
    font.setHeight (juce::jmin ((float) r.getHeight() / 1.3f, menuFontHeight) * 0.92f);
    g.setFont (font.boldened());
    // Right-aligned; the final true ends over-long text with an ellipsis.
    g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
}

void Look::drawPlainPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isActive,
                                   bool isHighlighted, bool hasSubMenu, const juce::String& text,
                                   const juce::Colour* textColour)
{
    juce::Graphics::ScopedSaveState state (g);

    const auto r = area.reduced (1);
    // Disabled items get no highlight fill even while highlighted.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
    }
    g.setColour (itemTextColour (*this, isHighlighted, textColour));
    if (! isActive)
        g.setOpacity (0.3f);

    juce::Font font (menuFontHeight);
    // Unlike the shortcut's font, this height comes from the whole item rather than the inset row.
    font.setHeight (juce::jmin ((float) area.getHeight() / 1.3f, menuFontHeight));
    g.setFont (font);

    // A fixed 14 px left margin, plus a square arrow column at the right as wide as the row is
    // high. Both are capped by the width, so narrow rows never give negative sizes.
    const int left = juce::jmin (14, r.getWidth());
    const int arrowWidth = juce::jmin (r.getWidth() - left, r.getHeight());

    if (hasSubMenu)
    {
        // The arrow's box is the column inset by a quarter of the row height on each side: a 24 px
        // row and column give q = 6 and a 12 by 12 box.
        const int q = r.getHeight() / 4;
        const juce::Rectangle<int> column (r.getRight() - arrowWidth, r.getY(), arrowWidth, r.getHeight());
        const juce::Rectangle<float> inner ((float) (column.getX() + q), (float) (column.getY() + q),
                                            (float) juce::jmax (0, arrowWidth - 2 * q),
                                            (float) juce::jmax (0, r.getHeight() - 2 * q));
        // The triangle's size follows the font, not the column. s is 0.6 of the ascent; the
        // triangle is s high and 0.6 s wide, centred in inner and pointing right.
        const float s = 0.6f * font.getAscent();
        const auto c = inner.getCentre();
        juce::Path arrow;
        arrow.addTriangle (c.x - 0.3f * s, c.y - s / 2.0f, c.x - 0.3f * s, c.y + s / 2.0f, c.x + 0.3f * s, c.y);
        g.fillPath (arrow);
    }

    // The arrow column is reserved whether or not the item has a sub-menu, and 6 px more separate
    // it from the text.
    const juce::Rectangle<int> textArea (r.getX() + left, r.getY(), juce::jmax (0, r.getWidth() - left - arrowWidth - 6),
                                         r.getHeight());
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);
}

juce::Font Look::getPopupMenuFont()
{
    return juce::Font (menuFontHeight);
}

void Look::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                      int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // Separators are a tenth of the standard height, or 10 px when the menu gives no standard
        // height.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();
    int height;
    // With a standard height, the row takes that height and the font shrinks by the same 1.3 ratio
    // the drawing uses. Without one, the row is 17 × 1.3 = 22.1, rounded to 22.
    if (standardMenuItemHeight > 0)
    {
        height = standardMenuItemHeight;
        if (font.getHeight() > (float) standardMenuItemHeight / 1.3f)
            font.setHeight ((float) standardMenuItemHeight / 1.3f);
    }
    else
    {
        height = juce::roundToInt (font.getHeight() * 1.3f);
    }

    // The width keeps the height asked for; only the row itself grows to the smallest height.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * height;
    idealHeight = juce::jmax (height, smallestMenuItemHeight);
}

void Look::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    g.fillAll (palette::bg);
    if (width > 0)
    {
        g.setColour (palette::line);
        // A 1 px line on the last row, which drawMenuBarItem's fill leaves uncovered by stopping
        // at height - 1.
        g.fillRect (0, height - 1, width, 1);
    }
}

int Look::getDefaultMenuBarHeight()
{
    return 28;
}

juce::Font Look::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    return juce::Font (menuBarFontHeight);
}

void Look::drawMenuBarItem (juce::Graphics& g, int width, int height, int, const juce::String& itemText,
                            bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent& menuBar)
{
    const bool enabled = menuBar.isEnabled();
    // A disabled bar shows no hover or open fill and draws its text at half alpha. When a menu is
    // open, the open colour is used rather than the hover colour.
    if (enabled && (isMenuOpen || isMouseOverItem))
    {
        g.setColour (isMenuOpen ? menuBarItemOpen : menuBarItemOver);
        g.fillRect (0, 0, width, height - 1);
    }

    g.setColour (enabled ? palette::text : withAlphaTimes (palette::text, 0.5f));
    g.setFont (juce::Font (menuBarFontHeight));
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1);
}

} // namespace vl::ui

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The contents of the help windows (the About box, the keyboard shortcut sheet and the how-to
// text) and the texts they show. The editor wraps them in framework dialogs; the gallery and the
// tests use them on their own. Message thread only.

namespace vl::help
{

//==============================================================================
// Texts.

/** "Velmora v0.055" and the maker's line under it. */
juce::String aboutTitle();

/** The description, the settings folder's full path on a line of its own, then the credits. */
juce::String aboutBody (const juce::String& settingsFolderPath);

/** The libraries the program ships with and their licences, one line each. */
juce::String creditsText();

/** The how-to message: eleven numbered paragraphs and a closing one, blank lines between them. */
juce::String howToUseText();

/** The maker's web site behind the About link, and the name the link shows. */
inline constexpr const char* makerSiteName = "LUMEQ";
inline constexpr const char* makerSiteUrl = "https://lumeq.example/velmora";

//==============================================================================
// The shortcut sheet.

struct ShortcutRow
{
    const char* keys;
    const char* description;
};

struct ShortcutSection
{
    const char* title;
    std::vector<ShortcutRow> rows;
};

using ShortcutColumn = std::vector<ShortcutSection>;

/** The left column (PLAYING, EDITING) and the right one (MOUSE, VIEW, FILE). */
const std::array<ShortcutColumn, 2>& shortcutColumns();

/** Where one column's pieces go. Rectangles are in the graphics context's coordinates. */
struct ShortcutColumnLayout
{
    struct Row
    {
        const ShortcutRow* row = nullptr;
        juce::Rectangle<int> line;         // the whole row
        juce::Rectangle<int> keyCap;       // the filled cap behind the keys
        juce::Rectangle<int> keys;         // where the keys text is centred
        juce::Rectangle<int> description;  // one line, left-aligned, never squeezed
    };

    std::vector<juce::Rectangle<int>> titles;  // one per section, the text at its bottom left
    std::vector<Row> rows;
    int bottom = 0;  // below the last section's gap
};

/** One column laid out from the top of area down: a 20 px title line and a 3 px gap, 20 px rows,
    8 px after each section, each height cut to what remains of the area. A key cap is as wide as
    its text in a bold 12.5 px font plus 12, at most 156 px and the column's width; descriptions
    start 164 px in (less in a narrower column). */
ShortcutColumnLayout layOutShortcutColumn (const ShortcutColumn& column, juce::Rectangle<int> area);

/** Paints one column as layOutShortcutColumn places it. */
void drawShortcutSheet (juce::Graphics& g, const ShortcutColumn& sections, juce::Rectangle<int> area);

/** The two columns of a sheet of this size: 16 px either side of the middle (no negative widths). */
std::array<juce::Rectangle<int>, 2> shortcutSheetColumns (int width, int height);

/** The sheet's width: 920 px, or wider when a description would not fit its column at 920 (each
    column then takes the widest description's whole width after the key column). */
int shortcutSheetWidth();

/** Both columns of shortcuts, shortcutSheetWidth() x 500 until resized; paints no background of its
    own. */
class ShortcutSheet : public juce::Component
{
public:
    ShortcutSheet();
    void paint (juce::Graphics& g) override;

    static constexpr int defaultWidth = 920, defaultHeight = 500;
};

/** What the shortcut dialog holds: the sheet at its own size with a Close button under it, at
    most as large as `fit` allows (the sheet then scrolls). Return and Escape close it too;
    closing calls onClose. */
class ShortcutSheetPanel : public juce::Component
{
public:
    explicit ShortcutSheetPanel (juce::Rectangle<int> fit);
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    std::function<void()> onClose;
    juce::Viewport view;
    juce::TextButton close { "Close" };

    static constexpr int margin = 20, buttonRow = 52;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortcutSheetPanel)
};

//==============================================================================
/** The how-to text word-wrapped at the content's width in the alert box's message font, in a view
    that scrolls when the text is taller than maxHeight, with a gap under it. */
class HowToContent : public juce::Component
{
public:
    HowToContent (int width, int maxHeight);
    ~HowToContent() override;
    void resized() override;

    /** The text's whole height at this width. */
    int getTextHeight() const;

    juce::Viewport view;

    /** The tallest view that an alert box keeps clear of its buttons. */
    static constexpr int tallestView = 420, bottomGap = 12;

private:
    class Text;
    std::unique_ptr<Text> text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HowToContent)
};

//==============================================================================
/** The About box's content, 480 x 280: the title, the link to the maker's site and the body. */
class AboutContent : public juce::Component
{
public:
    AboutContent (const juce::String& titleText, const juce::String& bodyText);
    void resized() override;

    juce::Label title, body;
    juce::HyperlinkButton link;

    static constexpr int defaultWidth = 480, defaultHeight = 280;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutContent)
};

} // namespace vl::help

/*
 * Builds the help windows' texts and contents: the About title, body and credits, the numbered
 * how-to paragraphs and a two-column keyboard shortcut sheet. The shortcuts live in one static
 * table. layOutShortcutColumn turns a column of it into rectangles, and drawShortcutSheet paints
 * those rectangles. ShortcutSheet sizes itself from the widest description and splits its bounds
 * into two columns on every paint. ShortcutSheetPanel puts the sheet in a scrolling viewport above
 * a Close button, HowToContent wraps the how-to text once at a fixed width inside a vertical
 * viewport, and AboutContent stacks its title, link and body from the top.
 */
#include "main/HelpWindows.h"

#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace vl::help
{

namespace
{
// The colours of the shortcut sheet's section titles, key caps, key text and descriptions, and of
// the About box's link.
const juce::Colour sectionTitleColour { 0xff9197a1 };
const juce::Colour keyCapColour { 0xff2a2e32 };
const juce::Colour keysColour { 0xffe7e9ea };
const juce::Colour descriptionColour { 0xffc5cacf };
const juce::Colour linkColour { 0xff8fd8ff };

// Pixel metrics shared by the layout and by the sheet width calculation; descriptionLeft puts
// descriptions 8 px past the key column, at 164 px.
constexpr int lineHeight = 20, titleGap = 3, sectionGap = 8;
constexpr int keyColumnWidth = 156, descriptionLeft = keyColumnWidth + 8;

// Each call builds a new font. Layout measures the key caps with keysFont and drawing uses
// keysFont too, so both go through this one function and cannot disagree.
juce::Font sectionTitleFont() { return juce::Font (12.0f, juce::Font::bold); }
juce::Font keysFont() { return juce::Font (12.5f, juce::Font::bold); }
juce::Font descriptionFont() { return juce::Font (13.5f, juce::Font::plain); }
} // namespace

//==============================================================================
juce::String aboutTitle()
{
    return juce::String ("Velmora v") + "0.055" + "\n" + "made by LUMEQ";
}

juce::String aboutBody (const juce::String& settingsFolderPath)
{
    // The three newlines leave two blank lines under the description before the settings path; the
    // credits start on the line after the path.
    return juce::String ("Syncs one track per speaker, finds every line, and times the pauses and replies.\n\n\n")
         + "Settings and sessions: " + settingsFolderPath + "\n" + creditsText();
}

juce::String creditsText()
{
    // Adjacent literals join into one string. Every line but the last ends in a newline, so the
    // text has no trailing blank line.
    return "Built with JUCE (GPL-3.0; its core, events, audio basics and devices modules ISC). Icons from Lucide (ISC licence).\n"
           "Time-stretching and pitch by the Rubber Band Library, (c) Particular Programs Ltd, GPL-2.0-or-later.\n"
           "Decoding by libFLAC, libogg and libvorbis (BSD-3-Clause, Xiph.Org Foundation) and mpg123 (LGPL-2.1).";
}

juce::String howToUseText()
{
    // Each paragraph is one literal joined across source lines. The array takes its size from the
    // initialiser, so a new paragraph needs no other change.
    const char* const paragraphs[] = {
        "1. Drop one file per speaker on the window (or File > Open Tracks). Velmora reads them, finds every line "
        "each speaker says and lines the tracks up: from the leak between the microphones when there is one, "
        "otherwise from the turn-taking. No clap or count-in is needed.",

        "2. The Timed view is the result: long pauses within one speaker's lines become the Max pause, and the gap "
        "before the other speaker answers is kept within Reply gap from ... to. Laughs and overlapping talk stay "
        "where they were. The rules, what they did and the robot (the rules the recording's own rhythm suggests; "
        "click it to use them) are in Tools (top right) > Timing. Tools > Meter measures loudness (LUFS, true peak).",

        "3. Play with Space; a double-click puts the playhead anywhere (it never scrubs). A clip's top bar moves it "
        "and the lines after it follow (hold Q while dragging: just that clip). Its edges (the bracket cursor) trim. "
        "The small squares at its top corners make fades (none unless added, or the Fades knob is turned up). "
        "Shift-dragging a clip over its neighbour makes a crossfade, whose top corners change its length. "
        "Help > Keyboard Shortcuts (Ctrl+/) lists every key. Clicking a clip's top bar and pressing Ctrl+L loops "
        "exactly that clip. Right-click a clip for its Gain (drag the triangle) and Pitch (the knob, or the "
        "semitone and cent boxes) beside the menu.",

        "4. Dragging over the timeline (one lane or several) selects a stretch: Delete cuts it out and closes the "
        "gap, Ctrl+X cuts and copies, Ctrl+C copies, Ctrl+V pastes at the playhead, Ctrl+D duplicates, Ctrl+E "
        "splits at its edges (or at the playhead).",

        "5. A bad take (a flub, a line read again): click it and press T. It greys out and the next take slides into "
        "its place; T again brings it back. Nothing is ever cut from the recordings.",

        "6. Bleed: where the other speaker leaks into a microphone it is drawn in that speaker's colour. Lines that "
        "are only bleed are found and left out (BLEED). Right-click a clip > Mark as Speaker Bleed (B), or > Cut Out "
        "the Coloured Bleed; Edit > Cut Out All the Coloured Bleed.",

        "7. Suggestions have a dashed amber outline, RETAKE? and COUNT-IN?. R jumps to the next, Enter plays it, T "
        "marks it bad. [ marks everything before the playhead as bad, ] everything after (the talk before and after "
        "the show).",

        "8. Sync looks off: in the Original view, dragging a clip's top bar moves that speaker's whole track; or "
        "right-click the speaker's name.",

        "9. Each lane: M mute, S solo, the pan box (drag; a double-click centres it), the meter, and its bottom edge "
        "for its height. Drag the ruler down / up to zoom, sideways to scroll; the middle button drags the view; "
        "right-click for the grid (Ctrl+4).",

        "10. File > Export... (Ctrl+Shift+E): individual tracks (tick the ones wanted; as recorded, or mono) or one "
        "stereo track of everyone together, panned as each track's pan box is set, next to the recordings or in a "
        "chosen folder. The timed tracks keep the recording's sample rate and bit depth, with no normalising and no "
        "dither.",

        "11. Moving words (Tools > Warp, off until switched on): each clip gets a strip under its bar with grey "
        "ticks where words start. Double-click the strip for a warp marker (Ctrl+I: at the playhead) and drag it: "
        "the sound on either side stretches or squeezes to fit, its pitch kept. Ctrl+drag a tick and only that word "
        "moves; double-click a marker to remove it. For music, Tempo on there turns the grid and the ruler to bars "
        "and beats.",

        "Edits are kept, so opening the same files again offers to carry on. The info line at the bottom (the i) "
        "says what anything under the mouse does.",
    };

    juce::StringArray lines;
    for (const auto* p : paragraphs)
        lines.add (p);
    // A blank line between paragraphs and none after the last.
    return lines.joinIntoString ("\n\n");
}

//==============================================================================
const std::array<ShortcutColumn, 2>& shortcutColumns()
{
    // Built on the first call as a function-local static and returned by reference. Layout rows
    // keep pointers into it (Row::row), and those pointers stay valid for the rest of the program.
    static const std::array<ShortcutColumn, 2> columns {
        ShortcutColumn {
            { "PLAYING",
              { { "Space", "Play / pause" },
                { "Enter", "Play the selected line" },
                { "Home / End", "To the start / end" },
                { "Left / Right", "Previous / next line" },
                { "Tab", "Original / Timed view" },
                { "Ctrl+L", "Loop the selection or clip (again: off)" },
                { "Ctrl+Shift+F", "Follow the playhead on / off" },
                { "Ctrl+R", "Record into the armed tracks" } } },
            { "EDITING",
              { { "T", "Bad take / bring it back" },
                { "B", "Speaker bleed / bring it back" },
                { "Delete", "Delete the selected stretch or clips" },
                { "Ctrl+X / C / V", "Cut, copy, paste at the playhead" },
                { "Ctrl+D", "Duplicate (inserted right after)" },
                { "Ctrl+E", "Split at the playhead or the selection's edges" },
                { "Ctrl+I", "A warp marker at the playhead (Tools > Warp on)" },
                { "J", "Join clips (the selected one with the next)" },
                { "G", "Anchor / remove anchor" },
                { "R", "Next suggestion (retake, count-in)" },
                { "[ / ]", "Mark all before / after the playhead as bad" },
                { "Ctrl+A / Esc", "Select all / nothing" },
                { "Ctrl+Z / Ctrl+Y", "Undo / redo" } } },
        },
        ShortcutColumn {
            { "MOUSE",
              { { "Q + drag", "Move just that clip, freely, off the grid" },
                { "Alt + drag", "The same as Q" },
                { "Shift + drag", "Over the clip beside it: a crossfade" },
                { "Crossfade's corners", "Drag to make it longer or shorter" },
                { "Double-click", "Put the playhead there" },
                { "Drag the ruler", "Down / up: zoom, sideways: scroll" },
                { "Wheel / Shift+wheel", "Zoom / scroll" },
                { "Right-click", "The menu for what's there" } } },
            { "VIEW",
              { { "+ / - / 0", "Zoom in / out / fit" },
                { "Ctrl+4", "Grid on / off" },
                { "Ctrl+Shift+T", "Track info shown / hidden" },
                { "Ctrl+Shift+B", "The info line at the bottom shown / hidden" },
                { "F1", "How to use Velmora" },
                { "Ctrl+/", "These shortcuts" } } },
            { "FILE",
              { { "Ctrl+O", "Open tracks" },
                { "Ctrl+Shift+O", "Open a session" },
                { "Ctrl+S / Ctrl+Shift+S", "Save / save as" },
                { "Ctrl+Shift+E", "Export" },
                { "Ctrl+T", "New empty track" } } },
        },
    };
    return columns;
}

ShortcutColumnLayout layOutShortcutColumn (const ShortcutColumn& column, juce::Rectangle<int> area)
{
    ShortcutColumnLayout layout;
    // Negative widths become zero, and descriptionX is capped at the width. A narrow column
    // therefore gives descriptions an empty rectangle rather than one starting past its right
    // edge.
    const int left = area.getX(), width = std::max (0, area.getWidth());
    const int descriptionX = std::min (descriptionLeft, width);
    const auto font = keysFont();

    // Each piece takes its height from what remains, never more than stated.
    int y = area.getY();
    const auto take = [&] (int wanted)
    {
        // jlimit keeps each height within [0, wanted]. Once y reaches the bottom, every later
        // piece still gets a rectangle, 0 px tall. Example with 30 px left: a title takes 20, its
        // gap 3, and the first row gets 7; every row after that gets 0.
        const int h = juce::jlimit (0, wanted, area.getBottom() - y);
        const int top = y;
        y += h;
        return juce::Rectangle<int> (left, top, width, h);
    };

    for (const auto& section : column)
    {
        // One title per section, pushed in order even when cut to zero height, so titles[i] always
        // belongs to column[i].
        layout.titles.push_back (take (lineHeight));
        take (titleGap);

        for (const auto& row : section.rows)
        {
            ShortcutColumnLayout::Row placed;
            placed.row = &row;
            placed.line = take (lineHeight);

            // Measured in the same bold font the keys are drawn in. Example: text 40.3 px wide
            // rounds up to 41, and 12 px of padding makes a 53 px cap, which is then limited to
            // 156 px and the column width.
            const int textWidth = (int) std::ceil (font.getStringWidthFloat (row.keys));
            const int capWidth = std::min ({ textWidth + 12, keyColumnWidth, width });
            placed.keys = placed.line.withWidth (capWidth);
            // Inset 2 px at top and bottom, never negative; on a full 20 px row the cap is 16 px
            // tall, starting 2 px down.
            placed.keyCap = placed.keys.withTrimmedTop (2).withHeight (std::max (0, placed.line.getHeight() - 4));
            // Descriptions start at the same x on every row however wide the key cap is, so they
            // line up in one column.
            placed.description = placed.line.withTrimmedLeft (descriptionX);
            layout.rows.push_back (placed);
        }

        take (sectionGap);
    }

    // Where the next piece would go, after the last section's 8 px gap; it equals the area's
    // bottom once content has been cut.
    layout.bottom = y;
    return layout;
}

void drawShortcutSheet (juce::Graphics& g, const ShortcutColumn& sections, juce::Rectangle<int> area)
{
    // The layout is computed again on every paint, so it always follows the area passed in.
    const auto layout = layOutShortcutColumn (sections, area);

    g.setColour (sectionTitleColour);
    g.setFont (sectionTitleFont());
    // titles has exactly one entry per section, so i indexes sections directly.
    for (size_t i = 0; i < layout.titles.size(); ++i)
        g.drawText (sections[i].title, layout.titles[i], juce::Justification::bottomLeft, true);

    for (const auto& row : layout.rows)
    {
        // Colour and font are set again for each row because the previous row ended with the
        // description's font and colour.
        g.setColour (keyCapColour);
        g.fillRect (row.keyCap);

        g.setColour (keysColour);
        g.setFont (keysFont());
        // The last argument turns on ellipses, so keys text too wide for its cap is shortened
        // rather than spilling over.
        g.drawText (row.row->keys, row.keys, juce::Justification::centred, true);

        g.setColour (descriptionColour);
        g.setFont (descriptionFont());
        g.drawText (row.row->description, row.description, juce::Justification::centredLeft, true);
    }
}

std::array<juce::Rectangle<int>, 2> shortcutSheetColumns (int width, int height)
{
    // Example at 920: half is 460, the left column is 444 wide and the right starts at 476, also
    // 444 wide, leaving 32 px in the middle. At 921 the right column gets the extra pixel (445).
    const int half = width / 2;
    return { juce::Rectangle<int> (0, 0, std::max (0, half - 16), height),
             juce::Rectangle<int> (half + 16, 0, std::max (0, width - half - 16), height) };
}

int shortcutSheetWidth()
{
    float widest = 0.0f;
    const auto font = descriptionFont();
    // Scans every description in both columns, measured in the description font.
    for (const auto& column : shortcutColumns())
        for (const auto& section : column)
            for (const auto& row : section.rows)
                widest = std::max (widest, font.getStringWidthFloat (row.description));

    // Two columns, 16 px either side of the middle; a little air after the longest description.
    const int column = descriptionLeft + (int) std::ceil (widest) + 8;
    // Example: a widest description of 250.2 px gives 164 + 251 + 8 = 423 per column, and 2 × 423
    // + 32 = 878, which is below 920, so the sheet stays 920 wide.
    return std::max (ShortcutSheet::defaultWidth, 2 * column + 32);
}

ShortcutSheet::ShortcutSheet()
{
    // Width fits the widest description; height is the fixed default, and anything taller is cut
    // off by the layout's clamping unless the sheet is resized.
    setSize (shortcutSheetWidth(), defaultHeight);
}

void ShortcutSheet::paint (juce::Graphics& g)
{
    // Columns are recomputed from the current size, so a resized sheet spreads both columns across
    // it.
    const auto columns = shortcutSheetColumns (getWidth(), getHeight());
    for (size_t i = 0; i < columns.size(); ++i)
        drawShortcutSheet (g, shortcutColumns()[i], columns[i]);
}

//==============================================================================
ShortcutSheetPanel::ShortcutSheetPanel (juce::Rectangle<int> fit)
{
    // Created first so its natural size is known before it is handed to the viewport.
    auto sheet = std::make_unique<ShortcutSheet>();
    // Limited by the sheet's own size and by fit minus the margins, but never below 100 px.
    // Example: fit 800 wide with a 920 px sheet gives min(920, max(100, 760)) = 760, and the sheet
    // scrolls.
    const int width = std::min (sheet->getWidth(), std::max (100, fit.getWidth() - 2 * margin));
    const int height = std::min (sheet->getHeight(), std::max (100, fit.getHeight() - margin - buttonRow));
    // release() gives ownership to the viewport (second argument true), which deletes the sheet.
    view.setViewedComponent (sheet.release(), true);
    // Either bar may appear; the two false flags allow no scrolling along an axis whose bar is
    // hidden.
    view.setScrollBarsShown (true, true, false, false);
    addAndMakeVisible (view);

    // Return also presses the button, so it closes the panel even when the button, not the panel,
    // has focus.
    close.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    // onClose may be empty, so it is checked before each call here and in keyPressed.
    close.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (close);

    setWantsKeyboardFocus (true);
    // The view plus a margin on the left, right and top, and the button row beneath; resized()
    // takes the same amounts back out.
    setSize (width + 2 * margin, height + margin + buttonRow);
}

void ShortcutSheetPanel::resized()
{
    // No bottom margin: the button row below the view supplies that space.
    auto area = getLocalBounds().reduced (margin, 0).withTrimmedTop (margin);
    auto buttons = area.removeFromBottom (buttonRow);
    view.setBounds (area);
    // A 90 × 28 button at the right of the 52 px row, centred vertically in it.
    close.setBounds (buttons.removeFromRight (90).withSizeKeepingCentre (90, 28));
}

bool ShortcutSheetPanel::keyPressed (const juce::KeyPress& key)
{
    // Return and Escape are consumed so parent components do not also act on them; every other key
    // is passed on.
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::escapeKey)
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

//==============================================================================
/** The how-to text as one laid-out block, as tall as it needs. */
class HowToContent::Text : public juce::Component
{
public:
    explicit Text (int width)
    {
        juce::AttributedString text;
        text.append (howToUseText(), getLookAndFeel().getAlertWindowMessageFont(), vl::ui::palette::text);
        text.setWordWrap (juce::AttributedString::byWord);
        // Wrapped once, at construction and for this width; the height follows the wrapped text,
        // and later size changes do not wrap it again.
        layout.createLayout (text, (float) width);
        setSize (width, (int) std::ceil (layout.getHeight()));
    }

    void paint (juce::Graphics& g) override { layout.draw (g, getLocalBounds().toFloat()); }

    juce::TextLayout layout;
};

HowToContent::HowToContent (int width, int maxHeight)
{
    // The text leaves room for the scroll bar, so it wraps the same whether or not that shows.
    const int barWidth = view.getScrollBarThickness();
    // At least 100 px. Example: a width of 500 with a 10 px bar gives 486 px of text.
    text = std::make_unique<Text> (std::max (100, width - barWidth - 4));
    // false: the viewport does not take ownership; the text member keeps it.
    view.setViewedComponent (text.get(), false);
    // Vertical bar only. The text is never wider than the view, so horizontal scrolling stays off.
    view.setScrollBarsShown (true, false, true, false);
    addAndMakeVisible (view);
    // The text's height, at most maxHeight and at least 60, plus bottomGap. Example: text 900 px
    // tall with maxHeight 420 gives 432, and the view scrolls.
    setSize (width, std::max (60, std::min (text->getHeight(), maxHeight)) + bottomGap);
}

// Defined here, where Text is a complete type, as unique_ptr<Text> needs for deleting it.
HowToContent::~HowToContent() = default;

void HowToContent::resized()
{
    view.setBounds (getLocalBounds().withTrimmedBottom (bottomGap));
}

int HowToContent::getTextHeight() const
{
    // The full laid-out height, not the visible height, which can be smaller when the view
    // scrolls.
    return text->getHeight();
}

//==============================================================================
AboutContent::AboutContent (const juce::String& titleText, const juce::String& bodyText)
    : link (makerSiteName, juce::URL (makerSiteUrl))
{
    // Both labels are drawn top-left with no border and take no mouse clicks, so clicks reach the
    // link or the parent.
    title.setText (titleText, juce::dontSendNotification);
    title.setFont (juce::Font (17.0f, juce::Font::plain));
    body.setText (bodyText, juce::dontSendNotification);
    body.setFont (juce::Font (15.0f, juce::Font::plain));

    for (auto* label : { &title, &body })
    {
        label->setColour (juce::Label::textColourId, vl::ui::palette::text);
        label->setJustificationType (juce::Justification::topLeft);
        label->setBorderSize ({});
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    link.setFont (juce::Font (17.0f, juce::Font::plain), false, juce::Justification::centredLeft);
    // The link's colour comes from this file's own link constant rather than the palette.
    link.setColour (juce::HyperlinkButton::textColourId, linkColour);
    link.setTooltip ({});  // not the address
    addAndMakeVisible (link);

    // Starts at 480 × 280; resized() places the pieces within whatever size the dialog then gives.
    setSize (defaultWidth, defaultHeight);
}

void AboutContent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The title takes a fixed band of up to 44 px; the link, the gap and the body stack below it.
    // Each piece is clamped to what remains.
    title.setBounds (0, 0, w, std::min (h, 44));

    // As wide as its text in the same 17 px font set on the button, plus 6 px, so only the text is
    // clickable and not the whole row.
    const int linkWidth = juce::roundToInt (juce::Font (17.0f, juce::Font::plain).getStringWidthFloat (link.getButtonText())) + 6;
    const int linkHeight = std::max (0, std::min (h - 44, 24));
    link.setBounds (0, 44, linkWidth, linkHeight);

    const int gap = std::max (0, std::min (h - 44 - linkHeight, 14));
    const int top = 44 + linkHeight + gap;
    // Example at 280 px tall: the link is 24 px, the gap 14 px, and the body starts at 82 with 198
    // px.
    body.setBounds (0, top, w, std::max (0, h - top));
}

} // namespace vl::help

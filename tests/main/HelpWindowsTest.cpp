/*
 * Tests the help content and how it is laid out: the shortcut table's sections and rows, the split
 * of the shortcut sheet into two columns and the rows placed in them, the About text and credits,
 * the how-to paragraphs, and that the About box and the sheet paint to an image without adding a
 * desktop window. The tests that only check text need no GUI, while those that build components or
 * lay out rows open a ScopedGui first.
 */
#include "main/HelpWindows.h"
#include "main/MainComponent.h"
#include "session/Settings.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Gui.h"
#include "tests/support/ui/Pictures.h"

#include <gtest/gtest.h>

namespace
{

using namespace vl::help;

TEST (HelpWindows, TheShortcutTableHoldsItsSectionsInOrder)
{
    const auto& columns = shortcutColumns();
    // Sections are flattened in column order, so the expected list also fixes which column each
    // one sits in. With two sections in the first column, PLAYING and EDITING are on the left, and
    // MOUSE, VIEW and FILE are on the right.
    std::vector<std::pair<juce::String, size_t>> sections;
    for (const auto& column : columns)
        for (const auto& section : column)
            sections.emplace_back (section.title, section.rows.size());

    const std::vector<std::pair<juce::String, size_t>> expected {
        { "PLAYING", 8 }, { "EDITING", 13 }, { "MOUSE", 8 }, { "VIEW", 6 }, { "FILE", 5 }
    };
    EXPECT_EQ (sections, expected);
    EXPECT_EQ (columns[0].size(), 2u);

    // row(column, section, index) renders one row as "keys = description". Two of the picks are
    // the last rows of VIEW (6 rows, index 5) and FILE (5 rows, index 4).
    const auto row = [&] (size_t column, size_t section, size_t index)
    {
        const auto& r = columns[column][section].rows[index];
        return juce::String (r.keys) + " = " + r.description;
    };
    EXPECT_EQ (row (0, 0, 0), "Space = Play / pause");
    EXPECT_EQ (row (0, 1, 10), "[ / ] = Mark all before / after the playhead as bad");
    EXPECT_EQ (row (1, 1, 5), "Ctrl+/ = These shortcuts");
    EXPECT_EQ (row (1, 2, 4), "Ctrl+T = New empty track");
}

TEST (HelpWindows, TheSheetFitsItsSizeAndANarrowerOneOnlyShortensTheKeyCaps)
{
    vl::test::ScopedGui gui;
    const auto wide = shortcutSheetColumns (ShortcutSheet::defaultWidth, ShortcutSheet::defaultHeight);
    // The default size splits into two 444 px columns with a 32 px gap: 444 + 32 + 444 = 920.
    EXPECT_EQ (wide[0], juce::Rectangle<int> (0, 0, 444, 500));
    EXPECT_EQ (wide[1], juce::Rectangle<int> (476, 0, 444, 500));

    const auto& columns = shortcutColumns();
    const int expectedBottom[] = { 482, 473 };
    for (size_t c = 0; c < 2; ++c)
    {
        const auto layout = layOutShortcutColumn (columns[c], wide[c]);
        EXPECT_EQ (layout.bottom, expectedBottom[c]);
        for (const auto& row : layout.rows)
        {
            EXPECT_EQ (row.line.getHeight(), 20) << row.row->keys;
            EXPECT_EQ (row.description.getX(), wide[c].getX() + 164);
            EXPECT_EQ (row.keyCap.getY(), row.line.getY() + 2);
            EXPECT_EQ (row.keyCap.getHeight(), 16);
            EXPECT_LE (row.keyCap.getWidth(), 156);
        }
    }

    // 200 px: columns of 84 px. The caps are cut to the column, descriptions start at its right
    // edge, and every row stays where it was.
    const auto narrow = shortcutSheetColumns (200, 500);
    // The columns are (200 − 32) / 2 = 84 px wide.
    EXPECT_EQ (narrow[0].getWidth(), 84);
    const auto wideLayout = layOutShortcutColumn (columns[0], wide[0]);
    const auto narrowLayout = layOutShortcutColumn (columns[0], narrow[0]);
    ASSERT_EQ (narrowLayout.rows.size(), wideLayout.rows.size());
    bool someCut = false;
    for (size_t i = 0; i < narrowLayout.rows.size(); ++i)
    {
        const auto& n = narrowLayout.rows[i];
        const auto& w = wideLayout.rows[i];
        // Narrowing the sheet changes only widths and x positions, never a row's y.
        EXPECT_EQ (n.line.getY(), w.line.getY());
        EXPECT_EQ (n.keyCap.getWidth(), std::min (w.keyCap.getWidth(), 84));
        EXPECT_EQ (n.description.getX(), 84);
        someCut = someCut || n.keyCap.getWidth() < w.keyCap.getWidth();
    }
    // Unless at least one cap was actually shortened, the min() check above would pass without
    // testing anything.
    EXPECT_TRUE (someCut) << "the widest keys need more than 84 px";

    // A sheet narrower than the gap between the columns gives no negative widths.
    for (const auto& column : shortcutSheetColumns (20, 100))
        EXPECT_GE (column.getWidth(), 0);

    // A short sheet cuts the rows at its bottom instead of running past it.
    const auto cut = layOutShortcutColumn (columns[0], { 0, 0, 444, 100 });
    // In a 100 px box, the bottom is clamped to the box and the last row ends up with zero height.
    EXPECT_EQ (cut.bottom, 100);
    EXPECT_EQ (cut.rows.back().line.getHeight(), 0);
}

TEST (HelpWindows, AboutShowsTheSettingsFolderAndCreditsTheShippedLibraries)
{
    const auto body = aboutBody ("/home/someone/.config/LUMEQ/Velmora");
    const auto lines = juce::StringArray::fromLines (body);
    const int folderLine = lines.indexOf ("Settings and sessions: /home/someone/.config/LUMEQ/Velmora");
    // The folder line must be greater than zero, not merely found, because it has to follow the
    // description that opens the body.
    ASSERT_GT (folderLine, 0);
    EXPECT_TRUE (lines[0].startsWith ("Syncs one track per speaker"));
    EXPECT_TRUE (lines[folderLine + 1].startsWith ("Built with JUCE"));
    EXPECT_TRUE (aboutTitle().startsWith ("Velmora v0.055\n"));

    // Every library the program links, with its licence; none that it does not ship.
    const auto credits = creditsText();
    for (const char* credit : { "JUCE (GPL-3.0", "Lucide (ISC", "Rubber Band Library", "GPL-2.0-or-later", "libFLAC",
                                "libvorbis (BSD-3-Clause", "mpg123 (LGPL-2.1)" })
        EXPECT_TRUE (credits.contains (credit)) << credit;
    // These names must not appear, so the credits list no library that is not shipped.
    for (const char* absent : { "Signalsmith", "ASIO", "LAME" })
        EXPECT_FALSE (credits.contains (absent)) << absent;
}

TEST (HelpWindows, AboutContentLayout)
{
    vl::test::ScopedGui gui;
    AboutContent content ("Velmora v0.055\nmade by LUMEQ", aboutBody ("/x"));
    // The title (0 to 44), the 24 px link, and the body from 82 with 198 px together fill 280 px,
    // which is the height the About box reports below.
    EXPECT_EQ (content.getWidth(), 480);
    EXPECT_EQ (content.title.getBounds(), juce::Rectangle<int> (0, 0, 480, 44));
    EXPECT_EQ (content.link.getY(), 44);
    EXPECT_EQ (content.link.getHeight(), 24);
    EXPECT_GT (content.link.getWidth(), 6);
    EXPECT_EQ (content.body.getBounds(), juce::Rectangle<int> (0, 82, 480, 198));
    EXPECT_TRUE (content.link.getTooltip().isEmpty());
    bool clicksOnTitle = true, clicksOnChildren = true;
    // Clicks must pass through the title, so only its own flag is checked, not the one for its
    // children.
    content.title.getInterceptsMouseClicks (clicksOnTitle, clicksOnChildren);
    EXPECT_FALSE (clicksOnTitle);
}

TEST (HelpWindows, HowToHasElevenNumberedParagraphsAndAClosingOne)
{
    // Paragraphs are separated by blank lines. Each "\n\n" becomes \x01 so that fromTokens can
    // split on a single character, with no quote characters.
    const auto paragraphs = juce::StringArray::fromTokens (howToUseText().replace ("\n\n", "\x01"), "\x01", "");
    ASSERT_EQ (paragraphs.size(), 12);
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE (paragraphs[i].startsWith (juce::String (i + 1) + ". ")) << paragraphs[i];
    EXPECT_TRUE (paragraphs[11].contains ("info line"));
    EXPECT_TRUE (paragraphs[2].contains ("Ctrl+/"));
}

// This test used to assert that an editor without audio opens no About box: the very suppression that
// kept "aboutshot:" from making a picture. The About box and the shortcut sheet paint on their own, so
// their pictures need no window.
TEST (HelpWindows, RegressionTheAboutBoxAndTheSheetPaintWithoutAWindow)
{
    vl::test::ScopedGui gui;
    vl::test::TempHome home;
    // Counting desktop components before and after shows that building and painting both boxes
    // added no window.
    const int before = juce::Desktop::getInstance().getNumComponents();

    const auto about = MainComponent::aboutBox();
    ASSERT_NE (about, nullptr);
    EXPECT_EQ (about->getBounds(), juce::Rectangle<int> (0, 0, 480, 280));
    const auto sheet = MainComponent::shortcutSheet();
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getBounds(), juce::Rectangle<int> (0, 0, 920, 500));

    for (const auto& component : { about, sheet })
    {
        const auto picture = vl::test::paintComponent (*component, juce::Colours::black);
        EXPECT_FALSE (vl::test::isBlank (picture));
        // Text from the top (the title, the first section) to the last line.
        const auto painted = vl::test::paintedBounds (picture, juce::Colours::black);
        EXPECT_LT (painted.getY(), 20);
        EXPECT_GT (painted.getBottom(), component->getHeight() * 3 / 4);
    }
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before);
}

} // namespace

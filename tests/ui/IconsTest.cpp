#include "tests/support/ui/Gui.h"
#include "tests/support/ui/Pictures.h"
#include "ui/Icons.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

namespace
{
using vl::ui::loadIcon;

const juce::Colour black { 0xff000000 };

// The icon's 24-unit view box drawn 48 px wide on black.
juce::Image picture (const juce::Drawable& icon)
{
    juce::Image image (juce::Image::ARGB, 48, 48, true);
    juce::Graphics g (image);
    g.fillAll (black);
    icon.draw (g, 1.0f, juce::AffineTransform::scale (2.0f));
    return image;
}

// Every pixel is black, the colour, or the colour partly covering black: no other hue.
bool onlyIn (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getRed() > colour.getRed() || p.getGreen() > colour.getGreen() || p.getBlue() > colour.getBlue())
                return false;
        }
    return true;
}

class Icons : public ::testing::Test
{
protected:
    vl::test::ScopedGui gui;
};

// The table the editor and the later panels ask by: file names, resource names and order.
TEST_F (Icons, TableListsTheSixteenIconsInOrder)
{
    const char* files[] = { "pause.svg",     "play.svg",       "skip-back.svg", "square.svg",
                            "headphones.svg", "volume-max.svg", "volume-mute.svg", "x.svg",
                            "info.svg",      "repeat.svg",     "follow.svg",    "anchor.svg",
                            "circle.svg",    "bot.svg",        "toggle-left.svg", "toggle-right.svg" };
    const char* resources[] = { "pause_svg",      "play_svg",      "skipback_svg",   "square_svg",
                                "headphones_svg", "volumemax_svg", "volumemute_svg", "x_svg",
                                "info_svg",       "repeat_svg",    "follow_svg",     "anchor_svg",
                                "circle_svg",     "bot_svg",       "toggleleft_svg", "toggleright_svg" };
    for (int i = 0; i < vl::ui::embeddedResourceCount; ++i)
    {
        EXPECT_STREQ (vl::ui::embeddedFileNames[i], files[i]);
        EXPECT_STREQ (vl::ui::embeddedResourceNames[i], resources[i]);
    }
}

// Each resource is byte for byte the committed file, without a terminating zero in its size.
TEST_F (Icons, ResourcesAreTheCommittedFiles)
{
    for (int i = 0; i < vl::ui::embeddedResourceCount; ++i)
    {
        SCOPED_TRACE (vl::ui::embeddedFileNames[i]);
        juce::MemoryBlock file;
        ASSERT_TRUE (vl::test::sourceFile ("ui/icons").getChildFile (vl::ui::embeddedFileNames[i]).loadFileAsData (file));

        int size = -1;
        const char* text = vl::ui::embeddedResourceByName (vl::ui::embeddedResourceNames[i], size);
        ASSERT_NE (text, nullptr);
        ASSERT_EQ ((size_t) size, file.getSize());
        EXPECT_EQ (std::memcmp (text, file.getData(), file.getSize()), 0);
        EXPECT_TRUE (juce::String (text, (size_t) size).contains ("currentColor"));
    }
}

TEST_F (Icons, UnknownResourceNamesGiveNullAndSizeZero)
{
    for (const char* name : { (const char*) nullptr, "", "anchor", "anchor.svg", "Anchor_svg", "anchor_svg " })
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        int size = 123;
        EXPECT_EQ (vl::ui::embeddedResourceByName (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

// Our changes to the set's drawings survive a regeneration of the files.
TEST_F (Icons, FilesCarryOurChanges)
{
    const std::pair<const char*, const char*> changes[] = {
        { "pause_svg", "scale(1.06)" },
        { "play_svg", "scale(1.06)" },
        { "skipback_svg", "<rect x=\"3\" y=\"4\" width=\"3\" height=\"16\" rx=\"1\" />" },
        { "skipback_svg", "scale(1.17)" },
        { "circle_svg", "<circle cx=\"12\" cy=\"12\" r=\"8\" />" },
        { "circle_svg", "scale(1.17)" },
        { "follow_svg", "scale(1.05)" },
    };
    for (const auto& [resource, expected] : changes)
    {
        int size = 0;
        const char* text = vl::ui::embeddedResourceByName (resource, size);
        ASSERT_NE (text, nullptr);
        EXPECT_TRUE (juce::String (text, (size_t) size).contains (expected)) << resource << " lacks " << expected;
    }
}

// Every icon parses, stroked and solid, and draws in the colour asked for and nothing else.
TEST_F (Icons, EveryIconLoadsRecolouredStrokedAndSolid)
{
    for (const auto colour : { juce::Colour (0xff2ec4b6), juce::Colour (0x80ff4d3a) })
        for (int i = 0; i < vl::ui::embeddedResourceCount; ++i)
            for (const bool solid : { false, true })
            {
                SCOPED_TRACE (juce::String (vl::ui::embeddedFileNames[i]) + (solid ? " solid " : " stroked ")
                              + colour.toDisplayString (true));
                const auto icon = loadIcon (vl::ui::embeddedFileNames[i], colour, solid);
                ASSERT_NE (icon, nullptr);

                const auto image = picture (*icon);
                EXPECT_TRUE (onlyIn (image, colour.withAlpha (1.0f)));
                if (! solid)
                {
                    EXPECT_GT (vl::test::countPixels (image, colour.withAlpha (1.0f)), 0) << "the alpha is dropped";
                }
            }
}

TEST_F (Icons, UnknownFileNamesGiveNull)
{
    for (const char* name : { "", "Pause.svg", "pause", "pause_svg", "pause.svg ", "nothing.svg" })
        EXPECT_EQ (loadIcon (name, juce::Colours::white, false), nullptr) << name;
}

// Solid: the shapes are filled and have no outline, so the bar and the triangle of skip-back are
// filled inside and the picture lies within the stroked one, which reaches half a stroke further.
TEST_F (Icons, SolidIconsAreFilledWithoutOutlines)
{
    const auto colour = juce::Colour (0xffe7e9ea);
    const auto stroked = picture (*loadIcon ("skip-back.svg", colour, false));
    const auto solid = picture (*loadIcon ("skip-back.svg", colour, true));

    // 24-unit points inside the triangle and inside the bar, after the icon's 1.17 enlargement.
    const auto at = [] (float x, float y) { return juce::Point<int> ((int) ((12.0f + (x - 12.0f) * 1.17f) * 2.0f), (int) (y * 2.0f)); };
    for (const auto p : { at (15.0f, 12.0f), at (4.5f, 16.0f) })
    {
        EXPECT_EQ (solid.getPixelAt (p.x, p.y), colour);
        EXPECT_EQ (stroked.getPixelAt (p.x, p.y), black);
    }

    const auto solidBounds = vl::test::paintedBounds (solid, black);
    const auto strokedBounds = vl::test::paintedBounds (stroked, black);
    EXPECT_TRUE (strokedBounds.reduced (1).contains (solidBounds)) << solidBounds.toString() << " in " << strokedBounds.toString();
}

} // namespace

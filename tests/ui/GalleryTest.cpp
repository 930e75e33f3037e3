#include "tests/support/ui/Pictures.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

// The gallery writes one PNG per component and state, for a reviewer to look at; here every picture
// it lists must have been written and show something.
TEST (Gallery, WritesEveryPictureAndNoneIsBlank)
{
    juce::ChildProcess lister;
    ASSERT_TRUE (lister.start (juce::StringArray { vl::test::buildFile ("tests/velmora_gallery").getFullPathName(), "--list" }));
    const auto names = juce::StringArray::fromLines (lister.readAllProcessOutput().trim());
    ASSERT_EQ (lister.getExitCode(), 0u);
    ASSERT_FALSE (names.isEmpty());

    const auto folder = vl::test::buildFile ("gallery");
    juce::ChildProcess gallery;
    ASSERT_TRUE (gallery.start (juce::StringArray { vl::test::buildFile ("tests/velmora_gallery").getFullPathName(), folder.getFullPathName() }));
    const auto output = gallery.readAllProcessOutput();
    ASSERT_EQ (gallery.getExitCode(), 0u) << output;

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.toStdString());
        const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
        ASSERT_TRUE (image.isValid());
        EXPECT_FALSE (vl::test::isBlank (image));
    }
}

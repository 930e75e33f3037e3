// The framework's strings made from bytes that are not well-formed UTF-8, as names on disk and in the
// environment can hold: each must keep its bytes, and nothing may be written or read past a string's
// end (AddressSanitizer's build runs these too).
#include "session/TextBytes.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct Bytes
{
    const char* what;
    std::string bytes;
    size_t characters;  // as the framework steps through them
};

const std::vector<Bytes>& cases()
{
    static const std::vector<Bytes> all {
        { "an overlong null in a long name", "x\xc0\x80-and-thirty-more-characters-here.part", 40 },
        { "an overlong 7f", "a\xc1\xbf" "b", 4 },
        { "an overlong slash", "a\xe0\x80\xaf" "b", 5 },
        { "a lead byte at the end", "h\xe9", 2 },
        { "a lead byte before a slash", "d\xe9/out", 6 },
        { "a four-byte sequence cut short", "a\xf0\x9f\x98", 4 },
        { "a three-byte sequence cut short", "x\xe2\x82", 3 },
        { "a three-byte sequence whose last byte is a letter", "\xe2\x82" "A", 3 },
        { "stray continuation bytes", "\x80\xbf" "abc", 5 },
        { "an encoded surrogate", "\xed\xa0\x80", 3 },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", 4 },
        { "bytes that never start a character", "\xfe\xff\xf8", 3 },
        { "well-formed text", "Ana \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", 9 },
        { "well-formed text of two-byte characters", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 4 },
    };
    return all;
}

std::string bytesOf (const juce::String& s)
{
    return s.toStdString();
}
} // namespace

TEST (FrameworkText, RegressionAStringKeepsTheBytesItIsMadeOf)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.what);
        const juce::String fromPointer (juce::CharPointer_UTF8 (c.bytes.c_str()));
        const auto fromRange = juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size());
        const juce::String fromStd (c.bytes);

        for (const auto* s : { &fromPointer, &fromRange, &fromStd })
        {
            EXPECT_EQ (bytesOf (*s), c.bytes);
            EXPECT_EQ (s->getNumBytesAsUTF8(), c.bytes.size());
            EXPECT_EQ ((size_t) s->length(), c.characters);
        }

        // Copies and pieces made by characters keep them too.
        EXPECT_EQ (bytesOf (juce::String (juce::CharPointer_UTF8 (c.bytes.c_str()), c.characters)), c.bytes);
        EXPECT_EQ (bytesOf (fromPointer.substring (1)), bytesOf (fromPointer.substring (1, (int) c.characters)));
        EXPECT_EQ (bytesOf ("<" + fromPointer + ">"), "<" + c.bytes + ">");
        EXPECT_EQ (bytesOf (juce::StringArray { fromPointer, fromPointer }.joinIntoString ("/")), c.bytes + "/" + c.bytes);

        // The same characters forwards and backwards, never beyond either end.
        auto forwards = fromPointer.getCharPointer();
        std::vector<juce::juce_wchar> read;
        while (! forwards.isEmpty())
            read.push_back (forwards.getAndAdvance());
        ASSERT_EQ (read.size(), c.characters);
        EXPECT_EQ (forwards.getAddress(), fromPointer.getCharPointer().findTerminatingNull().getAddress());
        for (auto i = read.size(); i-- > 0;)
            EXPECT_EQ (*--forwards, read[i]) << i;
        EXPECT_EQ (forwards.getAddress(), fromPointer.getCharPointer().getAddress());

        for (auto ch : read)
            EXPECT_NE (ch, 0);

        // Copied into a buffer that can't take it all, it is cut between characters, and nothing
        // past the buffer's size is touched.
        char buffer[16];
        constexpr size_t size = 8;
        std::fill (std::begin (buffer), std::end (buffer), '#');
        const auto written = fromPointer.copyToUTF8 (buffer, size);
        EXPECT_EQ (std::string (buffer + size, sizeof (buffer) - size), std::string (sizeof (buffer) - size, '#'));
        ASSERT_LE (written, size);
        EXPECT_EQ (std::string (buffer, written - 1), c.bytes.substr (0, written - 1));
        EXPECT_EQ (buffer[written - 1], 0);
        EXPECT_EQ (fromPointer.copyToUTF8 (nullptr, 0), c.bytes.size() + 1);
    }
}

TEST (FrameworkText, RegressionDifferentBytesAreDifferentText)
{
    juce::StringArray seen;
    for (const auto& c : cases())
        seen.add (juce::String (juce::CharPointer_UTF8 (c.bytes.c_str())));
    seen.add (juce::CharPointer_UTF8 ("h\xc3\xa9"));  // what "h\xe9" would be in Latin-1
    seen.add (juce::CharPointer_UTF8 ("x"));          // where an overlong null would end a name
    seen.add (juce::CharPointer_UTF8 ("\xe2\x82\x81"));  // what "\xe2\x82" "A" would be with its last byte taken

    for (int i = 0; i < seen.size(); ++i)
        for (int j = i + 1; j < seen.size(); ++j)
            EXPECT_NE (seen[i], seen[j]) << i << " " << j;

    // Well-formed text reads as its characters, through UTF-32 and back.
    const juce::String text (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"));
    EXPECT_EQ (text[0], 0xe9);
    EXPECT_EQ (text[1], 0x20ac);
    EXPECT_EQ (text[2], 0x1f600);
    EXPECT_EQ (bytesOf (juce::String (text.toUTF32())), "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

TEST (FrameworkText, RegressionANameThatIsNotTextIsFoundAndDeletedAsItIs)
{
    const auto folder = vl::test::makeTemporaryFolder ("velmora-text-");
    ASSERT_NE (folder, juce::File());
    const auto base = folder.getFullPathName().toStdString();

    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.what);
        const auto name = c.bytes + ".part";
        if (name.find ('/') != std::string::npos)
        {
            // The path is split where its slash is, not one byte on.
            const juce::File file (juce::String (base + "/" + name));
            EXPECT_EQ (bytesOf (file.getFileName()), name.substr (name.rfind ('/') + 1));
            EXPECT_EQ (bytesOf (file.getParentDirectory().getFullPathName()), base + "/" + name.substr (0, name.rfind ('/')));
            continue;
        }

        const auto path = base + "/" + name;
        std::FILE* made = std::fopen (path.c_str(), "w");
        ASSERT_NE (made, nullptr);
        std::fclose (made);

        const auto found = folder.findChildFiles (juce::File::findFiles, false, "*.part");
        ASSERT_EQ (found.size(), 1);
        EXPECT_EQ (bytesOf (found[0].getFullPathName()), path);
        EXPECT_EQ (bytesOf (found[0].getFileName()), name);
        EXPECT_TRUE (found[0].existsAsFile());
        EXPECT_TRUE (found[0].deleteFile());
        EXPECT_NE (::access (path.c_str(), F_OK), 0);
    }

    folder.deleteRecursively();
}

TEST (FrameworkText, OnlyWellFormedTextIsTakenForText)
{
    for (const auto& c : cases())
        EXPECT_EQ (vl::isUtf8Text (c.bytes.c_str()), juce::String (c.what).startsWith ("well-formed text")) << c.what;

    EXPECT_EQ (vl::escapedBytes ("d\xe9/o\x01ut"), "d\\xe9/o\\x01ut");
}

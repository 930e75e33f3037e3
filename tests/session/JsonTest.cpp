#include "session/Json.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vl;

TEST (Json, readsValuesAsTheFrameworkShapesThem)
{
    juce::var v;
    // "edge" is one past int's largest value, so it must come back as int64, not int; "same"
    // appears twice and the later value wins.
    ASSERT_EQ (parseJson (R"({ "i": -12, "big": 12345678901234, "edge": 2147483648, "d": 1.5e3,
                              "t": true, "f": false, "n": null, "s": "a\"b\\c\/\u00e9\ud83d\ude00\a",
                              "list": [1, [2, {}], "x"], "same": 1, "same": 2 })",
                          v),
               "");

    EXPECT_TRUE (v["i"].isInt());
    EXPECT_EQ ((int) v["i"], -12);
    EXPECT_TRUE (v["big"].isInt64());
    EXPECT_EQ ((juce::int64) v["big"], 12345678901234);
    EXPECT_TRUE (v["edge"].isInt64());
    EXPECT_TRUE (v["d"].isDouble());
    EXPECT_EQ ((double) v["d"], 1500.0);
    EXPECT_TRUE (v["t"].isBool() && (bool) v["t"]);
    EXPECT_TRUE (v["f"].isBool() && ! (bool) v["f"]);
    EXPECT_TRUE (v["n"].isVoid());
    EXPECT_EQ (v["s"].toString(), juce::String::fromUTF8 ("a\"b\\c/\xc3\xa9\xf0\x9f\x98\x80\a"));
    EXPECT_EQ (v["list"].size(), 3);
    EXPECT_EQ ((int) v["same"], 2);

    auto* object = v.getDynamicObject();
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (object->getProperties().getName (0).toString(), "i");  // members keep their text order
}

TEST (Json, readsWhatTheFrameworkWriterWrites)
{
    auto* object = new juce::DynamicObject();
    juce::var original (object);
    // The name mixes a four-byte character, control bytes and a tab, all of which the writer
    // escapes and the parser must undo.
    object->setProperty ("name", juce::String::fromUTF8 ("S\xc3\xa9" "ance \xf0\x9f\x8e\x99 \x01\x7f\ttab"));
    object->setProperty ("tiny", 1.0e-7);
    object->setProperty ("huge", 123456789.125);
    object->setProperty ("float", (double) 0.1f);
    object->setProperty ("negative", -4278190080LL);

    juce::var back;
    // Passing false gives the writer's multi-line layout, so the parser must skip newlines and
    // indentation between members.
    ASSERT_EQ (parseJson (juce::JSON::toString (original, false, 15), back), "");
    EXPECT_EQ (back["name"].toString(), original["name"].toString());
    EXPECT_DOUBLE_EQ ((double) back["tiny"], 1.0e-7);
    EXPECT_DOUBLE_EQ ((double) back["huge"], 123456789.125);
    // 0.1f widened to double has more digits than the writer's 15 decimal places keep, so equality
    // is checked only after narrowing back to float.
    EXPECT_EQ ((float) (double) back["float"], 0.1f);
    // This value is below int's range, so it must return as int64 rather than be cut to 32 bits.
    EXPECT_EQ ((juce::int64) back["negative"], -4278190080LL);
}

// A String holding a byte that isn't text (a folder's name as the disk gave it), which the patched
// framework reads as U+DC00 + the byte and its writer escapes so ("\udcff"), read back as U+FFFD:
// the path then named a file that isn't there.
TEST (Json, regressionAByteThatIsNotTextReadsBackAsThatByte)
{
    // Each path mixes bytes that aren't well-formed UTF-8 with ones that are; only the exact
    // original bytes name the same file.
    for (const char* bytes : { "/r\xff/a.wav", "\x80\xc3\xa9\xe9 \xed\xa0\x80 \xf4\x90\x80\x80 \xf0\x9f\x8e\x99\xc0" })
    {
        SCOPED_TRACE (bytes);
        auto* object = new juce::DynamicObject();
        juce::var original (object);
        object->setProperty ("path", juce::String (juce::CharPointer_UTF8 (bytes)));
        const auto text = juce::JSON::toString (original, false, 15);
        EXPECT_TRUE (text.contains ("\\udc")) << text;

        juce::var back;
        ASSERT_EQ (parseJson (text, back), "");
        EXPECT_EQ (std::string (back["path"].toString().toRawUTF8()), bytes);
    }

    // Only the writer's escapes of single bytes stand for bytes; bytes that make a character read as it.
    const struct
    {
        const char* json;
        const char* bytes;
    } cases[] = {
        { R"(["\udc7f\udc00\udd00\udfff"])", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { R"(["\ud800\udcff"])", "\xf0\x90\x83\xbf" },
        { R"(["\ud800\udcff\udcff"])", "\xf0\x90\x83\xbf\xff" },
        { R"(["\udcc3\udca9"])", "\xc3\xa9" },
    };
    for (const auto& c : cases)
    {
        juce::var back;
        ASSERT_EQ (parseJson (c.json, back), "") << c.json;
        EXPECT_EQ (std::string (back[0].toString().toRawUTF8()), c.bytes) << c.json;
    }
}

TEST (Json, refusesHostileTextWithoutReadingPastIt)
{
    // juce::JSON::parse overflows the stack on the deep nesting, steps past the text's terminator on a
    // minus at its end, and overflows a signed integer on a long number (see numbersNeverOverflow).
    const juce::String deep = juce::String::repeatedString ("[", 100000);
    // Each text is cut short, malformed or followed by extra content.
    const char* cases[] {
        R"({"a":-)",
        R"({"a":-})", R"({"a":--1})", R"({"a":1.})", R"({"a":1e})", R"({"a":.5})",
        R"({"a":"unterminated)", R"({"a":"\u12")", R"({"a":"\q"})", R"({"a":"nul\u0000"})",
        R"({"a":1} trailing)", R"({"a" 1})", R"({"a":1,})", R"([1,2)", R"({)", "", "   ", "tru", "nul",
        R"({a:1})",
    };

    for (const char* text : cases)
    {
        SCOPED_TRACE (text);
        // Starting from 5 shows that a failed parse resets the result to void, not just leaves it
        // alone.
        juce::var v { 5 };
        EXPECT_NE (parseJson (text, v), "");
        EXPECT_TRUE (v.isVoid());
    }

    juce::var v;
    EXPECT_NE (parseJson (deep, v), "");
    // Here 64 openings meet 65 closings, so the stray bracket is refused.
    EXPECT_NE (parseJson ("[" + juce::String::repeatedString ("[", 63) + juce::String::repeatedString ("]", 64) + "]", v), "");
    // Sixty-four nested lists parse, while the 100000 levels above are refused.
    EXPECT_EQ (parseJson (juce::String::repeatedString ("[", 64) + juce::String::repeatedString ("]", 64), v), "");
}

TEST (Json, numbersNeverOverflow)
{
    juce::var v;
    // 99999999999999999999999 exceeds int64, so it becomes a double near 1e23. The int64 minimum
    // stays int64, while its positive counterpart becomes a double. 1e400 overflows to infinity
    // and 1e-400 underflows to 0. The last is 1e24 times 1e-30, giving 1e-6.
    ASSERT_EQ (parseJson ("[99999999999999999999999, -9223372036854775808, 9223372036854775808, 1e400, -1e400, "
                          "1e-400, 0.0000000000000000000000000000000000000000000001e-400, 1000000000000000000000000e-30]",
                          v),
               "");

    EXPECT_TRUE (v[0].isDouble());
    EXPECT_DOUBLE_EQ ((double) v[0], 1.0e23);
    EXPECT_TRUE (v[1].isInt64());
    EXPECT_EQ ((juce::int64) v[1], std::numeric_limits<juce::int64>::min());
    EXPECT_TRUE (v[2].isDouble());
    EXPECT_TRUE (std::isinf ((double) v[3]) && (double) v[3] > 0);
    EXPECT_TRUE (std::isinf ((double) v[4]) && (double) v[4] < 0);
    EXPECT_EQ ((double) v[5], 0.0);
    EXPECT_EQ ((double) v[6], 0.0);
    EXPECT_DOUBLE_EQ ((double) v[7], 1.0e-6);
}

TEST (Json, keepsOnlyListedNamesAndChecksUtf8)
{
    JsonLimits limits;
    limits.keys = { "a", "c" };
    juce::var v;
    // Only "a" and "c" are kept at every depth, so "b", "" and the nested "z" are dropped, leaving
    // 2 members.
    ASSERT_EQ (parseJson (R"({"a":1,"b":{"deep":[1,2,3]},"c":{"a":2,"z":3},"":4})", v, limits), "");
    EXPECT_EQ (v.getDynamicObject()->getProperties().size(), 2);
    EXPECT_FALSE (v.hasProperty ("b"));
    EXPECT_EQ ((int) v["c"]["a"], 2);
    EXPECT_FALSE (v["c"].hasProperty ("z"));

    // A key filtered out is still checked.
    EXPECT_NE (parseJson (R"({"b":[1,}, "a":1})", v, limits), "");

    const char good[] = "caf\xc3\xa9 \xf0\x9f\x8e\x99";
    // sizeof counts the terminator, so one is taken off.
    EXPECT_TRUE (isWellFormedUtf8 (good, sizeof (good) - 1));

    // The last case has a zero byte in the middle, counted by its size of 3, and is refused even
    // though every byte is ASCII.
    const char* bad[] { "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff", "a\0b" };
    const size_t badSizes[] { 1, 2, 3, 4, 1, 3 };

    for (size_t i = 0; i < std::size (bad); ++i)
        EXPECT_FALSE (isWellFormedUtf8 (bad[i], badSizes[i])) << i;
}

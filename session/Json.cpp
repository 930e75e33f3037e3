/*
 * Parses JSON text into juce::var with a recursive-descent parser over the raw UTF-8 bytes, and
 * checks byte ranges for well-formed UTF-8. parseJson builds a Parser over the string's bytes,
 * runs parseDocument, and on failure clears the result and returns the first error message the
 * parser recorded. The Parser keeps one cursor p moving from begin toward end; each parse function
 * starts on its value's first character and leaves p just after it, and a null output pointer
 * means "check only", used for members the key filter drops. utf8SequenceLength serves both the
 * string reader and isWellFormedUtf8, so both accept exactly the same multibyte sequences.
 */
#include "Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vl
{

namespace
{
// The length of the well-formed UTF-8 sequence of two to four bytes at p (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0.
size_t utf8SequenceLength (const char* p, size_t available) noexcept
{
    // Lead bytes 0xc2..0xdf start two bytes, 0xe0..0xef three, 0xf0..0xf4 four; 0xc0 and 0xc1
    // would only give overlong forms, and ASCII or a stray continuation byte also returns 0, so
    // callers handle bytes below 0x80 themselves.
    const auto lead = (unsigned char) p[0];
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte

    if (lead >= 0xc2 && lead <= 0xdf)
    {
        length = 2;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        // 0xe0 needs a second byte of at least 0xa0, or the value is below U+0800 (overlong); 0xed
        // allows at most 0x9f, which shuts out the surrogates: ED A0 80 (U+D800) fails since 0xa0
        // > 0x9f.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        // 0xf0 needs at least 0x90, or the value is below U+10000; 0xf4 allows at most 0x8f, so F4
        // 90 80 80 (U+110000) is refused.
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    else
    {
        return 0;
    }

    // A sequence cut off by the end of the buffer counts as malformed rather than being read past
    // the end.
    if (available < length)
        return 0;

    for (size_t i = 1; i < length; ++i)
    {
        const auto b = (unsigned char) p[i];

        // Only the second byte has the narrowed bounds; the third and fourth need only be
        // continuation bytes 0x80..0xbf.
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xbf))
            return 0;
    }

    return length;
}

// Recursive descent over the UTF-8 bytes of the text. Every read checks `end` first; every failure
// returns false up the stack with the first message kept. A null `out` only checks the syntax.
class Parser
{
public:
    Parser (const char* text, size_t size, const JsonLimits& limitsToUse)
        : begin (text), p (text), end (text + size), limits (limitsToUse)
    {
    }

    bool parseDocument (juce::var& out)
    {
        // The byte-order mark EF BB BF is skipped only at the very start; error offsets still
        // count from begin, so they include it.
        if (end - p >= 3 && (unsigned char) p[0] == 0xef && (unsigned char) p[1] == 0xbb && (unsigned char) p[2] == 0xbf)
            p += 3;

        if (! parseValue (&out, 0))
            return false;

        skipSpace();
        // fail always returns false, so this is true only when nothing but white space followed
        // the value: "1 2" fails at byte 2.
        return p == end || fail ("unexpected text after the value");
    }

    juce::String error;

private:
    const char* const begin;
    const char* p;
    const char* const end;
    // Held by reference: the JsonLimits must outlive the Parser, as parseJson's argument does for
    // the call.
    const JsonLimits& limits;

    bool fail (const char* what)
    {
        // Only the first failure is kept; the callers above it each fail again on the way up, and
        // those messages are dropped.
        if (error.isEmpty())
            error = juce::String (what) + " at byte " + juce::String ((juce::int64) (p - begin));

        return false;
    }

    bool atEnd() const noexcept { return p >= end; }

    void skipSpace() noexcept
    {
        // Only the four JSON white-space characters; any other control or space character is an
        // error where a value or separator is expected.
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    bool keepKey (const std::string& name) const
    {
        // An empty member name is never kept, whatever the key list says; its value is still
        // checked.
        if (name.empty())
            return false;

        // binary_search needs keys sorted in std::string_view's byte order; an unsorted list can
        // drop names that are listed.
        return limits.keys.empty() || std::binary_search (limits.keys.begin(), limits.keys.end(), std::string_view (name));
    }

    bool parseValue (juce::var* out, int depth)
    {
        skipSpace();

        if (atEnd())
            return fail ("unexpected end of the text");

        switch (*p)
        {
            case '{': return parseObject (out, depth);
            case '[': return parseArray (out, depth);

            case '"':
            {
                std::string text;

                // With a null out the string is only validated, nothing is collected.
                if (! parseString (out != nullptr ? &text : nullptr))
                    return false;

                if (out != nullptr)
                    *out = juce::String::fromUTF8 (text.data(), (int) text.size());

                return true;
            }

            case 't': return parseLiteral ("true", out, juce::var (true));
            case 'f': return parseLiteral ("false", out, juce::var (false));
            case 'n': return parseLiteral ("null", out, juce::var());

            default:
                if (*p == '-' || (*p >= '0' && *p <= '9'))
                    return parseNumber (out);

                return fail ("unexpected character");
        }
    }

    bool parseLiteral (std::string_view word, juce::var* out, juce::var value)
    {
        // Only the word's own bytes are compared, so "truex" passes here and fails at the caller
        // on the "x".
        if ((size_t) (end - p) < word.size() || std::string_view (p, word.size()) != word)
            return fail ("unknown word");

        p += word.size();

        if (out != nullptr)
            *out = std::move (value);

        return true;
    }

    bool parseObject (juce::var* out, int depth)
    {
        // depth counts containers already open, the outermost being 0: with maxDepth 64, 64 nested
        // levels are read and the 65th fails; a maxDepth of 0 refuses every object and array.
        if (depth >= limits.maxDepth)
            return fail ("nested too deeply");

        ++p;
        juce::DynamicObject* object = nullptr;

        if (out != nullptr)
        {
            // The object is handed to *out at once, so the var owns it even if a later member
            // fails; parseJson then resets the result to void.
            object = new juce::DynamicObject();
            *out = juce::var (object);
        }

        skipSpace();

        if (! atEnd() && *p == '}')
        {
            ++p;
            return true;
        }

        for (;;)
        {
            skipSpace();

            if (atEnd() || *p != '"')
                return fail ("expected a member name");

            std::string name;

            if (! parseString (&name))
                return false;

            skipSpace();

            if (atEnd() || *p != ':')
                return fail ("expected ':'");

            ++p;
            // A dropped member is still parsed in full with a null target, so a syntax error
            // inside it still fails the whole text.
            const bool keep = object != nullptr && keepKey (name);
            juce::var value;

            if (! parseValue (keep ? &value : nullptr, depth + 1))
                return false;

            // set overwrites a name already present, which is how a repeated name ends with its
            // last value.
            if (keep)
                object->getProperties().set (juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size())),
                                             std::move (value));

            skipSpace();

            // After a comma the loop expects a name, so a trailing comma as in {"a":1,} fails with
            // "expected a member name".
            if (! atEnd() && *p == ',')
            {
                ++p;
                continue;
            }

            if (! atEnd() && *p == '}')
            {
                ++p;
                return true;
            }

            return fail ("expected ',' or '}'");
        }
    }

    bool parseArray (juce::var* out, int depth)
    {
        if (depth >= limits.maxDepth)
            return fail ("nested too deeply");

        ++p;
        juce::Array<juce::var>* array = nullptr;

        if (out != nullptr)
        {
            *out = juce::var (juce::Array<juce::var>());
            // The pointer is taken from the var's own array, so the adds below land in the result.
            array = out->getArray();
        }

        skipSpace();

        if (! atEnd() && *p == ']')
        {
            ++p;
            return true;
        }

        for (;;)
        {
            juce::var value;

            // A trailing comma as in [1,] reaches parseValue on ']' and fails with "unexpected
            // character".
            if (! parseValue (array != nullptr ? &value : nullptr, depth + 1))
                return false;

            if (array != nullptr)
                array->add (std::move (value));

            skipSpace();

            if (! atEnd() && *p == ',')
            {
                ++p;
                continue;
            }

            if (! atEnd() && *p == ']')
            {
                ++p;
                return true;
            }

            return fail ("expected ',' or ']'");
        }
    }

    // Encodes a code point as one to four UTF-8 bytes: U+00E9 gives C3 A9. parseEscape turns every
    // surrogate into something else before calling this, so no surrogate is encoded.
    static void appendUtf8 (std::string& s, uint32_t c)
    {
        if (c < 0x80)
        {
            s += (char) c;
        }
        else if (c < 0x800)
        {
            s += (char) (0xc0 | (c >> 6));
            s += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            s += (char) (0xe0 | (c >> 12));
            s += (char) (0x80 | ((c >> 6) & 0x3f));
            s += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            s += (char) (0xf0 | (c >> 18));
            s += (char) (0x80 | ((c >> 12) & 0x3f));
            s += (char) (0x80 | ((c >> 6) & 0x3f));
            s += (char) (0x80 | (c & 0x3f));
        }
    }

    // Four hex digits after "\u"; p is on the first digit.
    bool readHex4 (uint32_t& value)
    {
        if (end - p < 4)
            return fail ("unexpected end of the text in an escape");

        value = 0;

        for (int i = 0; i < 4; ++i)
        {
            // getHexDigitValue gives a negative value for anything but 0-9, a-f and A-F; both
            // cases are taken.
            const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p);

            if (digit < 0)
                return fail ("bad \\u escape");

            // Digits build the value high first: "00e9" gives 0xe9.
            value = (value << 4) | (uint32_t) digit;
            ++p;
        }

        return true;
    }

    bool parseEscape (std::string* out)
    {
        ++p;  // the backslash

        if (atEnd())
            return fail ("unexpected end of the text in an escape");

        const char c = *p++;
        uint32_t code = 0;

        switch (c)
        {
            // The single quote and "\a" below go beyond standard JSON escapes.
            case '"': case '\\': case '/': case '\'': code = (uint32_t) c; break;
            case 'a': code = 7; break;
            case 'b': code = 8; break;
            case 'f': code = 12; break;
            case 'n': code = 10; break;
            case 'r': code = 13; break;
            case 't': code = 9; break;

            case 'u':
                if (! readHex4 (code))
                    return false;

                if (code >= 0xd800 && code <= 0xdbff)
                {
                    uint32_t low = 0;

                    if (end - p >= 6 && p[0] == '\\' && p[1] == 'u')
                    {
                        const char* const mark = p;
                        p += 2;

                        // Bad hex digits in the second escape fail the whole parse rather than
                        // backing up to mark.
                        if (! readHex4 (low))
                            return false;

                        if (low >= 0xdc00 && low <= 0xdfff)
                            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                        else
                        {
                            p = mark;  // not a pair: the next escape stands on its own
                            code = 0xfffd;
                        }
                    }
                    else
                    {
                        code = 0xfffd;
                    }
                }
                else if (code >= 0xdc80 && code <= 0xdcff)
                {
                    // The patched framework's character for a byte that isn't text, which its
                    // writer escapes so: the byte itself, as the String held it.
                    if (out != nullptr)
                        *out += (char) (code - 0xdc00);

                    return true;
                }
                else if (code >= 0xdc00 && code <= 0xdfff)
                {
                    code = 0xfffd;
                }

                if (code == 0)
                    return fail ("NUL character in text");

                break;

            default:
                // Stepping back puts the error offset on the unknown escape letter.
                --p;
                return fail ("unknown escape");
        }

        if (out != nullptr)
            appendUtf8 (*out, code);

        return true;
    }

    bool copyUtf8Sequence (std::string* out)
    {
        // Reached only for bytes of 0x80 and up; the whole sequence is copied unchanged.
        const size_t length = utf8SequenceLength (p, (size_t) (end - p));

        if (length == 0)
            return fail ("malformed UTF-8");

        if (out != nullptr)
            out->append (p, length);

        p += length;
        return true;
    }

    bool parseString (std::string* out)
    {
        ++p;  // the opening quote

        for (;;)
        {
            if (atEnd())
                return fail ("unterminated text");

            const auto c = (unsigned char) *p;

            if (c == '"')
            {
                ++p;
                return true;
            }

            if (c == '\\')
            {
                if (! parseEscape (out))
                    return false;
            }
            else if (c >= 0x80)
            {
                if (! copyUtf8Sequence (out))
                    return false;
            }
            else if (c == 0)
            {
                // Other control characters below 0x20 are taken as they stand, unlike strict JSON.
                return fail ("NUL character in text");
            }
            else
            {
                if (out != nullptr)
                    *out += (char) c;

                ++p;
            }
        }
    }

    bool parseNumber (juce::var* out)
    {
        const char* const start = p;
        const bool negative = *p == '-';

        if (negative)
            ++p;

        const char* const digits = p;

        // Leading zeros are accepted ("007" reads as 7); "-" alone and "-.5" fail here, while ".5"
        // and "+1" already fail in parseValue.
        while (! atEnd() && *p >= '0' && *p <= '9')
            ++p;

        const char* const digitsEnd = p;

        if (digitsEnd == digits)
            return fail ("bad number");

        bool whole = true;
        const char* fraction = p;
        const char* fractionEnd = p;

        if (! atEnd() && *p == '.')
        {
            whole = false;
            fraction = ++p;

            while (! atEnd() && *p >= '0' && *p <= '9')
                ++p;

            fractionEnd = p;

            // A point with no digits after it, as in "1.", fails.
            if (fractionEnd == fraction)
                return fail ("bad number");
        }

        int64_t exponent = 0;

        if (! atEnd() && (*p == 'e' || *p == 'E'))
        {
            whole = false;
            ++p;
            bool negativeExponent = false;

            if (! atEnd() && (*p == '+' || *p == '-'))
                negativeExponent = *p++ == '-';

            const char* const exponentDigits = p;

            while (! atEnd() && *p >= '0' && *p <= '9')
            {
                // The exponent is capped at 10^9 so a long run of digits can't overflow; it is
                // used only to choose infinity or zero below, since from_chars reads the text
                // itself.
                exponent = std::min<int64_t> (exponent * 10 + (*p - '0'), 1000000000);
                ++p;
            }

            if (p == exponentDigits)
                return fail ("bad number");

            if (negativeExponent)
                exponent = -exponent;
        }

        // When the value is skipped, only its syntax has been checked.
        if (out == nullptr)
            return true;

        if (whole)
        {
            // Exact when the magnitude fits an int64 (-2^63 included); otherwise a double.
            uint64_t magnitude = 0;
            bool fits = true;

            for (const char* d = digits; d < digitsEnd && fits; ++d)
            {
                const auto digit = (uint64_t) (*d - '0');

                // magnitude * 10 + digit stays within uint64 exactly when magnitude is at most
                // (max - digit) / 10, so this tests before multiplying.
                if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10)
                    fits = false;
                else
                    magnitude = magnitude * 10 + digit;
            }

            // The limit is 2^63 - 1, or 2^63 for a negative number, so -9223372036854775808 still
            // fits.
            const uint64_t limit = (uint64_t) std::numeric_limits<int64_t>::max() + (negative ? 1u : 0u);

            if (fits && magnitude <= limit)
            {
                // Below 2^31 the number is an int: 2147483647 is an int, while -2147483648 has
                // magnitude 2^31 and becomes an int64.
                if (magnitude < ((uint64_t) 1 << 31))
                    *out = (int) (negative ? -(int64_t) magnitude : (int64_t) magnitude);
                else
                    *out = (juce::int64) (negative ? (int64_t) (0 - magnitude) : (int64_t) magnitude);

                return true;
            }
        }

        // Fractions, exponents and whole numbers too large for int64 all arrive here; from_chars
        // reads from start, sign included.
        double value = 0.0;
        const auto [ptr, ec] = std::from_chars (start, p, value, std::chars_format::general);

        // The fallback takes over when from_chars reports the value out of a double's range or
        // stops short of the number's end.
        if (ec == std::errc::result_out_of_range || ptr != p)
        {
            // Too large or too small for a double: which one follows from the decimal exponent of the
            // first significant digit.
            const char* d = digits;

            while (d < digitsEnd && *d == '0')
                ++d;

            int64_t order = 0;

            // order is the count of integer digits after leading zeros, or minus the count of
            // leading zeros in the fraction: "0.0001e-400" has order -3, and -3 - 400 <= 0 gives
            // 0.0, while "1e400" has order 1 and becomes infinity.
            if (d < digitsEnd)
                order = (int64_t) (digitsEnd - d);
            else
            {
                const char* f = fraction;

                while (f < fractionEnd && *f == '0')
                    ++f;

                order = -(int64_t) (f - fraction);
            }

            // A positive sum means the magnitude is large, so the double overflowed; otherwise it
            // underflowed.
            const bool huge = order + exponent > 0;
            value = huge ? std::numeric_limits<double>::infinity() : 0.0;

            if (negative)
                value = -value;
        }

        *out = value;
        return true;
    }
};
} // namespace

bool isWellFormedUtf8 (const char* data, size_t size) noexcept
{
    // Empty input is well formed; ASCII bytes step one at a time and longer sequences by their
    // length.
    for (size_t i = 0; i < size;)
    {
        const auto c = (unsigned char) data[i];

        if (c == 0)
            return false;

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        const size_t length = utf8SequenceLength (data + i, size - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

juce::String parseJson (const juce::String& text, juce::var& result, const JsonLimits& limits)
{
    // The result is cleared first so no earlier value survives, and again on failure because a
    // partial tree may have been built.
    result = juce::var();
    // The parser gets the string's UTF-8 bytes and their count, not counting the terminating NUL.
    Parser parser (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);

    if (parser.parseDocument (result))
        return {};

    result = juce::var();
    return parser.error;
}

} // namespace vl

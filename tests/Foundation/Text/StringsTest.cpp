#include "Foundation/Text/Strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace QOR {
namespace {

struct NumberCase {
    std::string text;
    double value;
    size_t consumed; // characters taken by the number
};

// What the C library gives, bit for bit, and where it stops.
void ExpectSameAsLibrary(const std::string& text)
{
    char* libraryEnd = nullptr;
    const double library = std::strtod(text.c_str(), &libraryEnd);
    const char* end = nullptr;
    const double ours = ReadCDouble(text.c_str(), &end);
    uint64_t a = 0, b = 0;
    std::memcpy(&a, &library, sizeof a);
    std::memcpy(&b, &ours, sizeof b);
    EXPECT_EQ(a, b) << "'" << text << "': " << library << " vs " << ours;
    EXPECT_EQ(end, libraryEnd) << "'" << text << "'";

    char* longEnd = nullptr;
    const long libraryLong = std::strtol(text.c_str(), &longEnd, 10);
    const char* ourLongEnd = nullptr;
    EXPECT_EQ(ReadCLong(text.c_str(), &ourLongEnd), libraryLong) << "'" << text << "'";
    EXPECT_EQ(ourLongEnd, longEnd) << "'" << text << "'";
}

TEST(ReadCNumbers, GiveWhatTheCLibraryGives)
{
    const char* texts[] = {"0", "-0", "+0", "12.5;", "-3.25e2x", "1e", "1e+", "1e-x", ".5", "-.5", ".", "-", "+",
        "", "1.", "7.e3", "  42", "\t-1", "\n3", "0x1A", "inf", "-infinity", "nan", "1e22", "1e23", "1e-22",
        "1e-23", "9007199254740993", "9007199254740992", "123456789012345678", "1234567890123456789",
        "12345678901234567890", "99999999999999999999", "0.1", "0.3", "2.2250738585072014e-308", "1e400",
        "1e-400", "000000000000000000001.5", "4.35", "1234.5678", "-0.000123", "3e0005", "5E-3", "100000000000000000000000",
        "9223372036854775807", "9223372036854775808", "-9223372036854775809", "1;2", "12abc",
        // Around the shortest forms, which are read inline: digit counts, points, exponents, prefixes.
        "123456789012345", "1234567890123456", "12345678.9012345", "1234567.89012345x", "0.000000000000001",
        "0.0000000000000001", "999999999999999", "9999999999999999", "5.", "-5.", "-.", "-.e1", ".e1", "12E5",
        "12e", "1.5x", "0X10", "-0x10", "0x", "007", "-007;", "+.5", "-+1", "--1", "1.5.5", "4.e", "1e5;", "-0.0"};
    for (const char* text : texts)
        ExpectSameAsLibrary(text);
    // Numbers as records write them, and beyond: every printf form over values of every size.
    uint64_t state = 88172645463325252ull;
    const char* formats[] = {"%g", "%.17g", "%.3f", "%.9g", "%e", "%.1f;"};
    char text[64];
    for (int i = 0; i < 60000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double magnitude = std::ldexp(double(state >> 11) / double(1ull << 53), int(state % 120) - 60);
        const double value = (state & 1) ? -magnitude : magnitude;
        std::snprintf(text, sizeof text, formats[i % 6], value);
        ExpectSameAsLibrary(text);
        if (HasFailure())
            break;
    }
}

TEST(ParseDouble, FollowsTheNumberGrammar)
{
    const NumberCase cases[] = {
        {"  -12.5e2x", -1250.0, 9},
        {"1e400", 1e308, 5},
        {".5", 0.5, 2},
        {"abc", 0.0, 0},
        {"\t+3", 3.0, 3},
        {"42", 42.0, 2},
        {"7.", 7.0, 2},
        {"2.5E-3;", 0.0025, 6},
        {"1e+2", 100.0, 4},
        {"3e", 3.0, 2},         // an "e" without digits is taken, unscaled
        {"3e-x", 3.0, 3},       // and so is its sign
        {"1e-400", 1e-308, 6},  // the exponent is capped on the negative side too
        {"0x1A", 0.0, 1},       // no hexadecimal form
        {"inf", 0.0, 0},        // no infinity or NaN either
        {"\n5", 0.0, 0},        // only blanks and tabs are skipped
        {"1,5", 1.0, 1},
        {"1e8", 1e8, 3},
        {"1e57", 1e57, 4},
        {"123456789012345678901234567890", 1.2345678901234568e29, 30},
    };
    for (const NumberCase& c : cases) {
        double value = -999.0;
        const char* end = ParseDouble(c.text.c_str(), value);
        EXPECT_DOUBLE_EQ(value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(static_cast<size_t>(end - c.text.c_str()), c.consumed) << '"' << c.text << '"';
    }
}

TEST(ParseDouble, SignWithoutDigitsGivesZeroAfterTheSign)
{
    double value = 1.0;
    const char* text = " -x";
    EXPECT_EQ(ParseDouble(text, value), text + 2);
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value));
}

TEST(ParseDouble, ExponentOfAnyLengthIsCappedWithoutOverflow)
{
    for (const char* sign : {"", "-", "+"}) {
        const std::string text = std::string("2e") + sign + std::string(1000, '9') + "!";
        double value = 0.0;
        const char* end = ParseDouble(text.c_str(), value);
        EXPECT_EQ(*end, '!');
        EXPECT_DOUBLE_EQ(value, *sign == '-' ? 2e-308 : std::numeric_limits<double>::infinity()) << sign;
    }
    // Leading zeros do not reach the cap.
    const std::string padded = "5e" + std::string(1000, '0') + "2";
    double value = 0.0;
    ParseDouble(padded.c_str(), value);
    EXPECT_DOUBLE_EQ(value, 500.0);
}

TEST(FormatString, ReturnsResultsOfAnyLength)
{
    EXPECT_EQ(FormatString("%s=%d", "x", 5), "x=5");
    EXPECT_EQ(FormatString("%s", ""), "");
    const std::string long_text(1000, 'a');
    EXPECT_EQ(FormatString("%s", long_text.c_str()), long_text);
    const std::string longer = FormatString("[%s|%5.2f]", std::string(70000, 'b').c_str(), 3.14159);
    EXPECT_EQ(longer.size(), 70008u);
    EXPECT_EQ(longer.substr(70000), "b| 3.14]");
}

TEST(SplitLines, KeepsEmptyLinesAndCarriageReturns)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo\r\n", {"one\r", "two\r"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n\n", {"", ""}},
        {"a\n\r", {"a", "\r"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = {"kept"};
        SplitLines(c.text, lines);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(lines, expected) << '"' << c.text << '"';
    }
}

TEST(Strings, ToLowerChangesOnlyAsciiCapitals)
{
    EXPECT_EQ(ToLower("Data/Scenes/MainMenu.SCENE"), "data/scenes/mainmenu.scene");
    EXPECT_EQ(ToLower("\xC3\x89T\xC3\x89 @[`{"), "\xC3\x89t\xC3\x89 @[`{");
    std::string allBytes;
    for (int i = 1; i < 256; ++i)
        allBytes.push_back(static_cast<char>(i));
    const std::string lowered = ToLower(allBytes);
    for (int i = 1; i < 256; ++i) {
        const char expected = (i >= 'A' && i <= 'Z') ? static_cast<char>(i + 32) : static_cast<char>(i);
        ASSERT_EQ(lowered[i - 1], expected) << i;
    }
}

TEST(Strings, RemovePunctuationKeepsLettersDigitsBlanksAndUtf8)
{
    EXPECT_EQ(RemovePunctuation("Chapter 2: The Keeper's Key!"), "Chapter 2 The Keepers Key");
    EXPECT_EQ(RemovePunctuation(std::string("caf\xC3\xA9\t\x01~")), "caf\xC3\xA9\t\x01");
    EXPECT_EQ(RemovePunctuation(static_cast<const char*>(nullptr)), "");
    std::string kept;
    for (int i = 1; i < 128; ++i)
        kept += RemovePunctuation(std::string(1, static_cast<char>(i)));
    // The 32 printable punctuation characters go; the other 95 of 1..127 stay.
    EXPECT_EQ(kept.size(), 127u - 32u);
}

TEST(Strings, SkipWhitespaceAndTokens)
{
    const char* text = " \t\r\nalpha  beta\tgamma";
    EXPECT_STREQ(SkipWhitespace(text, true), "alpha  beta\tgamma");
    EXPECT_STREQ(SkipWhitespace(text + 4, false), "  beta\tgamma");
    EXPECT_STREQ(SkipTokens(text, 0), "alpha  beta\tgamma");
    EXPECT_STREQ(SkipTokens(text, 1), "beta\tgamma");
    EXPECT_STREQ(SkipTokens(text, 2), "gamma");
    EXPECT_STREQ(SkipTokens(text, 5), "");
}

TEST(Strings, EqualityAndLanguageCodes)
{
    EXPECT_TRUE(StringsEqual("abc", "abc"));
    EXPECT_FALSE(StringsEqual("abc", "abd"));
    EXPECT_FALSE(StringsEqual("abc", "ab"));
    EXPECT_TRUE(StringsEqual(nullptr, ""));
    EXPECT_FALSE(StringsEqual(nullptr, "a"));
    EXPECT_EQ(BaseLanguageCode("pt-BR"), "pt");
    EXPECT_EQ(BaseLanguageCode("zh-Hant-TW"), "zh");
    EXPECT_EQ(BaseLanguageCode("de"), "de");
    EXPECT_EQ(BaseLanguageCode(""), "");
}

} // namespace
} // namespace QOR

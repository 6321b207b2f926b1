#include "Foundation/Text/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace QOR {
namespace {

TEST(Utf8ToUtf16, DecodesBasicPlaneCharacters)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"ASCII", "Door", u"Door"},
        {"two bytes", "\xC3\xA9", {0x00E9}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"highest basic plane", "\xEF\xBF\xBF", {0xFFFF}},
        {"four bytes keep the low 16 bits", "\xF0\x9F\x98\x80", {0xF600}},
        {"encoded surrogate passes through", "\xED\xA0\x80", {0xD800}},
        {"mixed", "a\xC3\xA9" "b\xE2\x82\xAC", {u'a', 0x00E9, u'b', 0x20AC}},
        // A continuation byte extends whatever came before it, even a plain letter.
        {"stray continuation byte", "a\x80z", {(u'a' << 6) | 0x00, u'z'}},
        {"truncated sequence at the end", "a\xE2\x82", {u'a', 0x0082}},
        {"lead byte without continuation", "\xC3z", {0x0003, u'z'}},
        {"above U+10FFFF is dropped", "\xF7\xBF\xBF\xBFz", {u'z'}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
        EXPECT_EQ(Utf8ToUtf16(c.utf8.c_str()), c.utf16) << c.name;
        std::u16string appended = u">";
        AppendUtf8AsUtf16(c.utf8, appended);
        EXPECT_EQ(appended, u">" + c.utf16) << c.name;
    }
    EXPECT_EQ(Utf8ToUtf16(static_cast<const char*>(nullptr)), u"");
}

TEST(Utf16ToUtf8, EncodesUnitByUnit)
{
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {"ASCII", u"Key", "Key"},
        {"U+00E9", {0x00E9}, "\xC3\xA9"},
        {"U+07FF", {0x07FF}, "\xDF\xBF"},
        {"U+0800", {0x0800}, "\xE0\xA0\x80"},
        {"euro sign", {0x20AC}, "\xE2\x82\xAC"},
        {"U+FFFF is one byte", {0xFFFF}, "\xFF"},
        {"U+FFFE is one byte", {0xFFFE}, "\xFE"},
        {"U+FFFD stays three bytes", {0xFFFD}, "\xEF\xBF\xBD"},
        {"each surrogate is three bytes", {0xD83D, 0xDE00}, "\xED\xA0\xBD\xED\xB8\x80"},
        {"stops at a zero unit", {u'a', 0, u'b'}, "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
        EXPECT_EQ(Utf16ToUtf8(c.utf16.c_str()), c.utf8) << c.name;
        EXPECT_EQ(Utf8LengthOfUtf16(c.utf16), c.utf8.size()) << c.name;
        std::string appended = ">";
        EncodeUtf16AsUtf8(c.utf16, appended);
        EXPECT_EQ(appended, ">" + c.utf8) << c.name;
    }
    EXPECT_EQ(Utf16ToUtf8(static_cast<const char16_t*>(nullptr)), "");
}

TEST(TextEncoding, BasicPlaneRoundTrips)
{
    std::u16string all;
    for (char32_t u = 1; u <= 0xFFFD; ++u)
        all.push_back(static_cast<char16_t>(u));
    // Surrogates come back too: each is encoded alone and decoded alone.
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(all)), all);
}

TEST(TextEncoding, AppendAsciiWidensEachByte)
{
    std::u16string out = u"*";
    AppendAscii("ab?\xE9", out);
    EXPECT_EQ(out, (std::u16string{u'*', u'a', u'b', u'?', 0x00E9}));
}

} // namespace
} // namespace QOR

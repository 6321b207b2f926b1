#include "Foundation/Text/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace QOR {
namespace {

struct Vector {
    const char* bytes;
    const char* text;
};

// The test vectors of RFC 4648.
constexpr Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesTheStandardVectors)
{
    for (const Vector& v : kVectors) {
        const size_t length = std::char_traits<char>::length(v.bytes);
        std::string out(Base64EncodedSize(length) + 4, '#');
        Base64Encode(out.data(), v.bytes, length);
        EXPECT_STREQ(out.c_str(), v.text);
        // The closing zero is the last byte written: the promised room is enough.
        EXPECT_EQ(out[Base64EncodedSize(length)], '#');
        EXPECT_EQ(Base64Encode(v.bytes, length), v.text);
    }
}

TEST(Base64, DecodesTheStandardVectors)
{
    for (const Vector& v : kVectors) {
        std::string out = "previous content";
        Base64Decode(out, v.text);
        EXPECT_EQ(out, v.bytes) << v.text;
    }
}

TEST(Base64, RoundTripsEveryByteValue)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    for (size_t length : {254, 255, 256}) {
        std::string decoded;
        Base64Decode(decoded, Base64Encode(bytes.data(), length).c_str());
        EXPECT_EQ(decoded, bytes.substr(0, length));
    }
}

TEST(Base64, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet)
{
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"Zm9v\nYmFy", "foo"},       // a line break ends the text
        {"Zm9vYg==Zm9v", "foob"},    // so does the padding
        {"Zm9vYm", "foob"},          // a group of two characters gives one byte
        {"Zm9vYmE", "fooba"},        // three give two
        {"Zm9vY", "foo"},            // a lone character gives nothing
        {"Zm 9v", "f"},              // a blank too
        {"-_-_", ""},                // the URL-safe alphabet is not this one
        {"/+/+", "\xff\xef\xfe"},     // the last two letters of the alphabet
    };
    for (const Case& c : cases) {
        std::string out;
        Base64Decode(out, c.text);
        EXPECT_EQ(out, c.bytes) << c.text;
    }
    std::string out = "kept?";
    Base64Decode(out, nullptr);
    EXPECT_EQ(out, "");
}

} // namespace
} // namespace QOR

#include "Foundation/Text/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace QOR {
namespace {

std::string Bytes(size_t count, char value)
{
    return std::string(count, value);
}

std::string FromHex(std::string_view hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

TEST(Sha256, DigestsOfKnownTexts)
{
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {Bytes(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(DigestHex(Sha256Of(c.text)), c.digest);
    }
}

// Padding crosses into a second block at 56 bytes; pieces of any size give the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += char('a' + i % 26);
    for (size_t size : {55, 56, 57, 63, 64, 65, 127, 128, 300}) {
        const std::string whole = text.substr(0, size);
        for (size_t cut : {size_t(0), size_t(1), size / 2, size - 1}) {
            Sha256 pieces;
            pieces.Update(whole.substr(0, cut));
            pieces.Update(whole.substr(cut));
            EXPECT_EQ(pieces.Finish(), Sha256Of(whole)) << size << " cut at " << cut;
        }
    }
}

// The test cases of RFC 4231 (case 5's output is truncated to 128 bits there).
TEST(Sha256, HmacMatchesTheRfcTestCases)
{
    struct Case {
        std::string key;
        std::string data;
        const char* mac;
    };
    const Case cases[] = {
        {Bytes(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Bytes(20, '\xaa'), Bytes(50, '\xdd'), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, '\xcd'),
            "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {Bytes(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {Bytes(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Bytes(131, '\xaa'),
            "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
            "to be hashed before being used by the HMAC algorithm.",
            "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 20));
        const std::string mac = DigestHex(HmacSha256(c.key, {c.data}));
        EXPECT_EQ(mac.substr(0, std::string(c.mac).size()), c.mac);
        // A message given in pieces is the message joined.
        const std::string_view data = c.data;
        EXPECT_EQ(HmacSha256(c.key, {data.substr(0, 3), data.substr(3)}), HmacSha256(c.key, {c.data}));
    }
}

TEST(Sha256, SameDigestComparesEveryByte)
{
    const Sha256Digest a = Sha256Of("a");
    Sha256Digest b = a;
    EXPECT_TRUE(SameDigest(a, b));
    b[31] ^= 1;
    EXPECT_FALSE(SameDigest(a, b));
}

} // namespace
} // namespace QOR

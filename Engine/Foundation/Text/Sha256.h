#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace QOR {

// SHA-256 (FIPS 180-4) and HMAC-SHA-256 (RFC 2104), for marking files with a key: small, no tables
// beyond the round constants, and fast enough for the whole of a saved game.
using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void Update(std::string_view bytes);
    // The digest of everything given; the object is spent afterwards.
    Sha256Digest Finish();

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> pending_{};
    size_t pendingSize_ = 0;
    uint64_t totalBytes_ = 0;
};

Sha256Digest Sha256Of(std::string_view bytes);

// HMAC-SHA-256 of the message pieces, in order, as one message.
Sha256Digest HmacSha256(std::string_view key, std::initializer_list<std::string_view> message);

// Lower-case hexadecimal text of a digest.
std::string DigestHex(const Sha256Digest& digest);

// Whether two digests are equal, comparing every byte whatever the first difference.
bool SameDigest(const Sha256Digest& a, const Sha256Digest& b);

} // namespace QOR

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace QOR {

// An upper bound on the steps Lua's pattern matcher (string.find, match, gmatch, gsub) takes to try
// `pattern` at one position of a subject of `subjectLength` bytes, a step being one test of a
// character against one byte of a class. The matcher backtracks: each `*`, `+` or `-` may try every
// remaining length of its item with the rest of the pattern, and `?` both ways, so the bound grows
// as a power of the subject's length; it saturates at UINT64_MAX. A pattern that turns out to be
// malformed is counted up to its fault, where the matcher stops with its error. The pattern is
// taken as the matcher sees it: a leading '^' of find, match and gsub is the caller's to remove.
uint64_t PatternAttemptCost(std::string_view pattern, size_t subjectLength);

// a * b and a + b, held at UINT64_MAX.
uint64_t SaturatedProduct(uint64_t a, uint64_t b);
uint64_t SaturatedSum(uint64_t a, uint64_t b);

} // namespace QOR

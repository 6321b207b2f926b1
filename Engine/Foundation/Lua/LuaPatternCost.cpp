#include "Foundation/Lua/LuaPatternCost.h"

namespace QOR {
namespace {

constexpr char kEscape = '%';

// The end of the class that starts at `at` (one byte, an escape, or a set in brackets), or 0 when
// the pattern ends inside it.
size_t ClassEnd(std::string_view pattern, size_t at)
{
    const size_t length = pattern.size();
    if (pattern[at] == kEscape)
        return at + 1 < length ? at + 2 : 0;
    if (pattern[at] != '[')
        return at + 1;
    size_t i = at + 1;
    if (i < length && pattern[i] == '^')
        ++i;
    // The first byte of a set belongs to it even when it is ']'.
    do {
        if (i >= length)
            return 0;
        if (pattern[i++] == kEscape && i < length)
            ++i;
    } while (i >= length || pattern[i] != ']');
    return i + 1;
}

} // namespace

uint64_t SaturatedProduct(uint64_t a, uint64_t b)
{
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

uint64_t SaturatedSum(uint64_t a, uint64_t b)
{
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

uint64_t PatternAttemptCost(std::string_view pattern, size_t subjectLength)
{
    // Each item costs `own` steps and then tries the rest of the pattern up to `tries` times, so the
    // pattern from here costs own + tries * rest; the items read so far sum to spent + factor * rest.
    const uint64_t positions = SaturatedSum(subjectLength, 1);
    uint64_t spent = 0;
    uint64_t factor = 1;
    const auto item = [&](uint64_t own, uint64_t tries) {
        spent = SaturatedSum(spent, SaturatedProduct(factor, own));
        factor = SaturatedProduct(factor, tries);
    };
    const size_t length = pattern.size();
    size_t at = 0;
    while (at < length) {
        const char c = pattern[at];
        if (c == '(' || c == ')') {
            item(1, 1);
            at += c == '(' && at + 1 < length && pattern[at + 1] == ')' ? 2 : 1;
            continue;
        }
        if (c == '$' && at + 1 == length) {
            item(1, 1);
            break;
        }
        if (c == kEscape && at + 1 < length) {
            const char kind = pattern[at + 1];
            if (kind == 'b') { // a balanced run: scanned to its end
                if (at + 3 >= length)
                    break;
                item(positions, 1);
                at += 4;
                continue;
            }
            if (kind == 'f') { // a frontier: one set tested twice
                if (at + 2 >= length || pattern[at + 2] != '[')
                    break;
                const size_t end = ClassEnd(pattern, at + 2);
                if (end == 0)
                    break;
                item(SaturatedProduct(2, end - at), 1);
                at = end;
                continue;
            }
            if (kind >= '0' && kind <= '9') { // a capture matched again
                item(positions, 1);
                at += 2;
                continue;
            }
        }
        const size_t end = ClassEnd(pattern, at);
        if (end == 0)
            break;
        const uint64_t test = end - at;
        const char quantifier = end < length ? pattern[end] : '\0';
        if (quantifier == '?') {
            item(test, 2);
            at = end + 1;
        } else if (quantifier == '*' || quantifier == '+' || quantifier == '-') {
            item(SaturatedProduct(positions, test), positions);
            at = end + 1;
        } else {
            item(test, 1);
            at = end;
        }
    }
    return SaturatedSum(spent, factor);
}

} // namespace QOR

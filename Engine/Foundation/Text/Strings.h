#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text module: string helpers and the engine's number grammar (here), interned Symbol names,
// UTF-8/UTF-16 conversion, preferred languages and base64. The helpers are pure and serve any
// thread; the Symbol pool is the main thread's alone.

namespace QOR {

// Byte-wise equality; a null text counts as empty.
bool StringsEqual(const char* a, const char* b);

// The engine's own number grammar: blanks and tabs, sign, digits, fraction, exponent (clamped
// at 308). Returns the position after the number; with no digits, the position after the sign.
const char* ParseDouble(const char* text, double& out);

// Exactly what the C library's strtod and strtol (base 10) give, value and end alike, for texts
// that name numbers in the C grammar. A plain decimal (up to 19 digits, an exponent the fast path
// can scale exactly) is read without the library; anything else goes to the library itself.
// The shortest forms, which fill polygons and most records, are read inline.
inline double ReadCDouble(const char* text, const char** end);
inline long ReadCLong(const char* text, const char** end);
double ReadCDoubleAnyForm(const char* text, const char** end);
long ReadCLongAnyForm(const char* text, const char** end);

// printf-style formatting of a text of any length.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args);
// Appends the formatted text to `out`; allocates only when `out` must grow.
void AppendFormatV(std::string& out, const char* format, va_list args);

// Appends the lines of a text; a trailing piece after the last line feed counts only when not empty.
void SplitLines(const char* text, std::vector<std::string>& lines);

// A-Z to a-z only; bytes above 127 never reach the C library.
std::string ToLower(std::string_view text);
char ToLowerAscii(char c);

// Drops the 32 printable ASCII punctuation characters; keeps blanks, control bytes and UTF-8.
std::string RemovePunctuation(std::string_view text);
std::string RemovePunctuation(const char* text);

// With skipSpace set, skips blanks, tabs, CR and LF; otherwise skips up to such a character.
const char* SkipWhitespace(const char* position, bool skipSpace);
// The position of the token after the first n whitespace-separated tokens.
const char* SkipTokens(const char* position, int n);

// The part of a language code before its first "-": "pt-BR" gives "pt".
std::string BaseLanguageCode(std::string_view code);

namespace NumberDetail {

// Powers of ten that doubles hold exactly.
inline constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool IsDigit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

} // namespace NumberDetail

inline double ReadCDouble(const char* text, const char** end)
{
    // An optional minus, at most 15 digits with an optional point among them, and no exponent:
    // the digits make an integer below 2^53 and the point a power of ten up to 10^15, both exact
    // doubles, so the one division rounds once, as the library does.
    // The sign is a branch, not arithmetic, and the end leaves through the fallback's own variable:
    // in a loop over a list of numbers, where the next number starts then depends only on
    // predicted branches, never on a load just made.
    using NumberDetail::IsDigit;
    const char* p = text;
    bool negative = false;
    if (*p == '-') [[unlikely]] {
        negative = true;
        ++p;
    }
    const char* digits = p;
    uint64_t mantissa = 0;
    for (; IsDigit(*p); ++p)
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    const char* integerEnd = p;
    if (*p == '.')
        for (++p; IsDigit(*p); ++p)
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    const ptrdiff_t fraction = *integerEnd == '.' ? p - integerEnd - 1 : 0;
    const ptrdiff_t count = (integerEnd - digits) + fraction;
    if (count == 0 || count > 15 || (*p | 0x20) == 'e' || (*integerEnd | 0x20) == 'x') [[unlikely]] {
        const char* anyEnd = nullptr;
        const double value = ReadCDoubleAnyForm(text, &anyEnd);
        if (end != nullptr)
            *end = anyEnd;
        return value;
    }
    double value = static_cast<double>(mantissa);
    if (fraction != 0) // a whole number needs no division, the slowest step here
        value /= NumberDetail::kExactPowersOfTen[fraction];
    if (end != nullptr)
        *end = p;
    return negative ? -value : value;
}

inline long ReadCLong(const char* text, const char** end)
{
    // An optional minus and at most 18 digits cannot overflow.
    using NumberDetail::IsDigit;
    const char* p = text;
    bool negative = false;
    if (*p == '-') [[unlikely]] {
        negative = true;
        ++p;
    }
    const char* digits = p;
    long value = 0;
    for (; IsDigit(*p) && p - digits < 18; ++p)
        value = value * 10 + (*p - '0');
    if (p == digits || IsDigit(*p)) [[unlikely]] {
        const char* anyEnd = nullptr;
        const long anyValue = ReadCLongAnyForm(text, &anyEnd);
        if (end != nullptr)
            *end = anyEnd;
        return anyValue;
    }
    if (end != nullptr)
        *end = p;
    return negative ? -value : value;
}

} // namespace QOR

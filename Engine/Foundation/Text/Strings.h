#pragma once

#include <cstdarg>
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
double ReadCDouble(const char* text, const char** end);
long ReadCLong(const char* text, const char** end);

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

} // namespace QOR

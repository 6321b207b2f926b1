#include "Foundation/Text/Strings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace QOR {

bool StringsEqual(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

const char* ParseDouble(const char* text, double& out)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    double sign = 1.0;
    if (*p == '-') {
        sign = -1.0;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    double value = 0.0;
    while (*p >= '0' && *p <= '9')
        value = value * 10.0 + (*p++ - '0');
    if (*p == '.') {
        ++p;
        double divisor = 10.0;
        while (*p >= '0' && *p <= '9') {
            value += (*p++ - '0') / divisor;
            divisor *= 10.0;
        }
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negative = false;
        if (*p == '-') {
            negative = true;
            ++p;
        } else if (*p == '+') {
            ++p;
        }
        // Clamp while accumulating so that a long run of digits never overflows.
        int exponent = 0;
        while (*p >= '0' && *p <= '9') {
            if (exponent <= 308)
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (exponent > 308)
            exponent = 308;
        double scale = 1.0;
        while (exponent >= 50) {
            scale *= 1e50;
            exponent -= 50;
        }
        while (exponent >= 8) {
            scale *= 1e8;
            exponent -= 8;
        }
        while (exponent > 0) {
            scale *= 10.0;
            --exponent;
        }
        value = negative ? value / scale : value * scale;
    }
    out = value * sign;
    return p;
}

void AppendFormatV(std::string& out, const char* format, va_list args)
{
    char stackBuffer[256];
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, copy);
    va_end(copy);
    if (length < 0)
        return;
    if (static_cast<size_t>(length) < sizeof stackBuffer) {
        out.append(stackBuffer, static_cast<size_t>(length));
        return;
    }
    // Too long for the stack buffer: format again straight into the string's new tail.
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(length));
    va_copy(copy, args);
    std::vsnprintf(out.data() + start, static_cast<size_t>(length) + 1, format, copy);
    va_end(copy);
}

double ReadCDoubleAnyForm(const char* text, const char** end)
{
    using NumberDetail::IsDigit;
    using NumberDetail::kExactPowersOfTen;
    // Clinger's fast path: a mantissa below 2^53 and a power of ten up to 10^22 are both exact
    // doubles, so one multiplication or division rounds once, exactly as the library does.
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    uint64_t mantissa = 0;
    int digits = 0;
    int exponent = 0;
    const char* start = p;
    for (; IsDigit(*p); ++p, ++digits)
        mantissa = mantissa * 10 + uint64_t(*p - '0');
    if (*p == '.') {
        ++p;
        for (; IsDigit(*p); ++p, ++digits, --exponent)
            mantissa = mantissa * 10 + uint64_t(*p - '0');
    }
    const bool hasDigits = p != start && !(p == start + 1 && *start == '.');
    if (hasDigits && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        bool negativeExponent = false;
        if (*e == '-' || *e == '+')
            negativeExponent = *e++ == '-';
        if (IsDigit(*e)) {
            int value = 0;
            for (; IsDigit(*e); ++e)
                value = value < 10000 ? value * 10 + (*e - '0') : value;
            exponent += negativeExponent ? -value : value;
            p = e;
        }
    }
    const bool hexadecimal = start[0] == '0' && (start[1] == 'x' || start[1] == 'X');
    // Whitespace, hexadecimal, infinity, long mantissas and far exponents: the library's own work.
    if (!hasDigits || hexadecimal || digits > 19 || mantissa > (uint64_t(1) << 53) || exponent < -22 || exponent > 22) {
        char* libraryEnd = nullptr;
        const double value = std::strtod(text, &libraryEnd);
        if (end != nullptr)
            *end = libraryEnd;
        return value;
    }
    double value = double(mantissa);
    value = exponent < 0 ? value / kExactPowersOfTen[-exponent] : value * kExactPowersOfTen[exponent];
    if (end != nullptr)
        *end = p;
    return negative ? -value : value;
}

long ReadCLongAnyForm(const char* text, const char** end)
{
    using NumberDetail::IsDigit;
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    const char* start = p;
    long value = 0;
    for (; IsDigit(*p) && p - start < 18; ++p)
        value = value * 10 + (*p - '0');
    // No digits (blanks first, or none at all), or more digits than fit for sure: the library.
    if (p == start || IsDigit(*p)) {
        char* libraryEnd = nullptr;
        const long libraryValue = std::strtol(text, &libraryEnd, 10);
        if (end != nullptr)
            *end = libraryEnd;
        return libraryValue;
    }
    if (end != nullptr)
        *end = p;
    return negative ? -value : value;
}

std::string FormatStringV(const char* format, va_list args)
{
    std::string result;
    AppendFormatV(result, format, args);
    return result;
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = FormatStringV(format, args);
    va_end(args);
    return result;
}

void SplitLines(const char* text, std::vector<std::string>& lines)
{
    const char* start = text;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            lines.emplace_back(start, static_cast<size_t>(p - start));
            start = p + 1;
        }
    }
    if (*start)
        lines.emplace_back(start);
}

char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ToLower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = ToLowerAscii(c);
    return result;
}

namespace {
bool IsPunctuation(unsigned char c)
{
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

std::string RemovePunctuation(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (!IsPunctuation(static_cast<unsigned char>(c)))
            result.push_back(c);
    return result;
}

std::string RemovePunctuation(const char* text)
{
    return text ? RemovePunctuation(std::string_view(text)) : std::string();
}

const char* SkipWhitespace(const char* position, bool skipSpace)
{
    if (skipSpace) {
        while (*position && IsBlank(*position))
            ++position;
    } else {
        while (*position && !IsBlank(*position))
            ++position;
    }
    return position;
}

const char* SkipTokens(const char* position, int n)
{
    position = SkipWhitespace(position, true);
    for (int i = 0; i < n; ++i) {
        position = SkipWhitespace(position, false);
        position = SkipWhitespace(position, true);
    }
    return position;
}

std::string BaseLanguageCode(std::string_view code)
{
    size_t dash = code.find('-');
    return std::string(code.substr(0, dash));
}

} // namespace QOR

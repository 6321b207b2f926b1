#include "GameText/TranslationText.h"

#include "Foundation/Files/FileSystem.h"
#include "Foundation/Report/Report.h"

namespace QOR {
namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

void DecodeUtf8(const uint8_t* data, size_t size, std::u16string& out)
{
    out.reserve(out.size() + size);
    size_t i = 0;
    while (i < size) {
        const uint8_t lead = data[i];
        if (lead < 0x80) {
            out.push_back(char16_t(lead));
            ++i;
            continue;
        }
        size_t continuations = 0;
        uint32_t code = 0;
        if (lead >= 0xC0 && lead < 0xE0) {
            continuations = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            continuations = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead < 0xF8) {
            continuations = 3;
        } else {
            // A continuation byte with no lead, or a byte no sequence starts with.
            out.push_back(kReplacementCharacter);
            ++i;
            continue;
        }
        size_t taken = 1;
        while (taken <= continuations && i + taken < size && (data[i + taken] & 0xC0) == 0x80) {
            code = (code << 6) | (data[i + taken] & 0x3F);
            ++taken;
        }
        i += taken;
        if (taken <= continuations || continuations == 3) {
            // Cut short (the byte that broke it is read afresh), or beyond the 16-bit units.
            out.push_back(kReplacementCharacter);
            continue;
        }
        out.push_back(char16_t(code));
    }
}

void DecodeUtf16(const uint8_t* data, size_t size, bool bigEndian, std::u16string& out)
{
    const size_t units = size / 2;
    out.reserve(out.size() + units);
    for (size_t i = 0; i < units; ++i) {
        const uint8_t first = data[2 * i];
        const uint8_t second = data[2 * i + 1];
        out.push_back(bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first));
    }
}

} // namespace

TextFileEncoding DetectTextEncoding(const uint8_t* data, size_t size, size_t& skipped)
{
    // A byte past the end matches no pattern.
    auto at = [data, size](size_t i) { return i < size ? int(data[i]) : -1; };
    skipped = 0;
    if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0x00 && at(3) == 0x00)
        return TextFileEncoding::kUcs4LittleEndian;
    if (at(0) == 0x00 && at(1) == 0x00 && at(2) == 0xFE && at(3) == 0xFF)
        return TextFileEncoding::kUcs4BigEndian;
    if (at(0) == 0xFF && at(1) == 0xFE) {
        skipped = 2;
        return TextFileEncoding::kUtf16LittleEndian;
    }
    if (at(0) == 0xFE && at(1) == 0xFF) {
        skipped = 2;
        return TextFileEncoding::kUtf16BigEndian;
    }
    if (at(0) == 0xEF && at(1) == 0xBB) {
        skipped = at(2) == 0xBF ? 3 : 0;
        return TextFileEncoding::kUtf8;
    }
    // Without a mark, the zero high byte of an ASCII first character tells UTF-16 and its order.
    if (at(0) == 0x00)
        return TextFileEncoding::kUtf16BigEndian;
    if (at(0) >= 0 && at(1) == 0x00)
        return TextFileEncoding::kUtf16LittleEndian;
    return TextFileEncoding::kUtf8;
}

bool DecodeTextAsUtf16(const uint8_t* data, size_t size, std::u16string& out, TextFileEncoding& encoding)
{
    out.clear();
    size_t skipped = 0;
    encoding = DetectTextEncoding(data, size, skipped);
    data += skipped;
    size -= skipped;
    switch (encoding) {
    case TextFileEncoding::kUcs4LittleEndian:
    case TextFileEncoding::kUcs4BigEndian:
        return false;
    case TextFileEncoding::kUtf16LittleEndian:
        DecodeUtf16(data, size, false, out);
        return true;
    case TextFileEncoding::kUtf16BigEndian:
        DecodeUtf16(data, size, true, out);
        return true;
    case TextFileEncoding::kUtf8:
        DecodeUtf8(data, size, out);
        return true;
    }
    return false;
}

bool ReadTextAsUTF16(const std::string& path, std::u16string& out, uint32_t& count)
{
    count = 0;
    const FS::FileBuffer file = FS::ReadFileToBuffer(path);
    if (!file)
        return false;
    TextFileEncoding encoding = TextFileEncoding::kUtf8;
    if (!DecodeTextAsUtf16(reinterpret_cast<const uint8_t*>(file.Data()), file.Size(), out, encoding)) {
        ReportWarning("Unsupported encoding: %s\n",
            encoding == TextFileEncoding::kUcs4LittleEndian ? "UCS4-LE" : "UCS4-BE");
        return false;
    }
    count = out.size() < UINT32_MAX ? uint32_t(out.size() + 1) : UINT32_MAX;
    return true;
}

} // namespace QOR

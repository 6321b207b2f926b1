#include "Foundation/Serialization/TaggedTextTree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QOR {
namespace {

// Character classes. They are the content's long-standing grammar rather than XML's: a name runs
// up to a blank, '/', '>' or '?', so quotes, '=' and '<' can stand inside an element name.
enum : uint8_t {
    kBlank = 1,
    kNameChar = 2,
    kAttributeNameChar = 4,
};

constexpr std::array<uint8_t, 256> MakeClasses()
{
    std::array<uint8_t, 256> classes {};
    for (int c = 0; c < 256; ++c) {
        uint8_t bits = 0;
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (blank)
            bits |= kBlank;
        if (c != 0 && !blank && c != '/' && c != '>' && c != '?')
            bits |= kNameChar;
        if (c != 0 && !blank && c != '!' && c != '/' && c != '<' && c != '=' && c != '>' && c != '?')
            bits |= kAttributeNameChar;
        classes[static_cast<size_t>(c)] = bits;
    }
    return classes;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

// Digit values for numeric references. Letters count in decimal references too (so "&#1a;" is
// 1 * 10 + 10), as the content has always been read.
constexpr std::array<uint8_t, 256> MakeDigits()
{
    std::array<uint8_t, 256> digits {};
    for (int c = 0; c < 256; ++c)
        digits[static_cast<size_t>(c)] = 0xFF;
    for (int c = '0'; c <= '9'; ++c)
        digits[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
    for (int c = 0; c < 6; ++c) {
        digits[static_cast<size_t>('a' + c)] = static_cast<uint8_t>(10 + c);
        digits[static_cast<size_t>('A' + c)] = static_cast<uint8_t>(10 + c);
    }
    return digits;
}

constexpr std::array<uint8_t, 256> kDigits = MakeDigits();

inline bool Is(char c, uint8_t bits)
{
    return (kClasses[static_cast<uint8_t>(c)] & bits) != 0;
}

inline char* SkipBlanks(char* p)
{
    while (Is(*p, kBlank))
        ++p;
    return p;
}

inline char* SkipName(char* p)
{
    while (Is(*p, kNameChar))
        ++p;
    return p;
}

// The first place at or after p where `pattern` (of 2 or 3 characters) starts, looking no further
// than the end of the text, or null.
char* Find(char* p, const char* end, const char* pattern, size_t length)
{
    while (end - p >= static_cast<ptrdiff_t>(length)) {
        char* first = static_cast<char*>(std::memchr(p, pattern[0], static_cast<size_t>(end - p)));
        if (!first || end - first < static_cast<ptrdiff_t>(length))
            return nullptr;
        if (std::memcmp(first + 1, pattern + 1, length - 1) == 0)
            return first;
        p = first + 1;
    }
    return nullptr;
}

// Writes `code` as UTF-8 at dest. Codes past Unicode's range are refused.
inline bool PutCode(char*& dest, uint64_t code)
{
    if (code < 0x80) {
        *dest++ = static_cast<char>(code);
    } else if (code < 0x800) {
        dest[0] = static_cast<char>(0xC0 | (code >> 6));
        dest[1] = static_cast<char>(0x80 | (code & 0x3F));
        dest += 2;
    } else if (code < 0x10000) {
        dest[0] = static_cast<char>(0xE0 | (code >> 12));
        dest[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        dest[2] = static_cast<char>(0x80 | (code & 0x3F));
        dest += 3;
    } else if (code < 0x110000) {
        dest[0] = static_cast<char>(0xF0 | (code >> 18));
        dest[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        dest[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        dest[3] = static_cast<char>(0x80 | (code & 0x3F));
        dest += 4;
    } else {
        return false;
    }
    return true;
}

// The first `stop` or '&' in [p, end), or end (the text's terminating NUL). Texts and values
// are mostly plain runs, numbers and names, dozens of bytes long.
inline char* FindStopOrAmpersand(char* p, const char* end, char stop)
{
#if defined(__SSE2__)
    const __m128i stops = _mm_set1_epi8(stop);
    const __m128i ampersands = _mm_set1_epi8('&');
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, stops), _mm_cmpeq_epi8(chunk, ampersands)));
        if (found != 0)
            return p + __builtin_ctz(static_cast<unsigned>(found));
        p += 16;
    }
#endif
    while (p < end && *p != stop && *p != '&')
        ++p;
    return p;
}

// Translates the entities of a text or attribute value in place, from p up to its end character
// (the NUL at `end`, or `stop`: '<' for a text, the closing quote for a value). p is left on the
// end character, or on the fault. Returns the end of the translated text, or null with `error` set. Translation
// only ever shortens the text, so it is written over itself.
char* Translate(char*& p, const char* end, char stop, const char*& error)
{
    char* src = FindStopOrAmpersand(p, end, stop);
    char* dest = src;
    for (;;) {
        if (*src != '&') {
            if (src == end || *src == stop)
                break;
            // A plain run after a translation: moved down over the room the entities freed.
            char* runEnd = FindStopOrAmpersand(src, end, stop);
            std::memmove(dest, src, static_cast<size_t>(runEnd - src));
            dest += runEnd - src;
            src = runEnd;
            continue;
        }
        switch (src[1]) {
        case 'a':
            if (src[2] == 'm' && src[3] == 'p' && src[4] == ';') {
                *dest++ = '&';
                src += 5;
                continue;
            }
            if (src[2] == 'p' && src[3] == 'o' && src[4] == 's' && src[5] == ';') {
                *dest++ = '\'';
                src += 6;
                continue;
            }
            break;
        case 'q':
            if (src[2] == 'u' && src[3] == 'o' && src[4] == 't' && src[5] == ';') {
                *dest++ = '"';
                src += 6;
                continue;
            }
            break;
        case 'g':
            if (src[2] == 't' && src[3] == ';') {
                *dest++ = '>';
                src += 4;
                continue;
            }
            break;
        case 'l':
            if (src[2] == 't' && src[3] == ';') {
                *dest++ = '<';
                src += 4;
                continue;
            }
            break;
        case '#': {
            // The code wraps around in 64 bits as it always has; only its final value is judged.
            const bool hex = src[2] == 'x';
            const uint64_t base = hex ? 16 : 10;
            src += hex ? 3 : 2;
            uint64_t code = 0;
            for (uint8_t digit; (digit = kDigits[static_cast<uint8_t>(*src)]) != 0xFF; ++src)
                code = code * base + digit;
            if (!PutCode(dest, code)) {
                error = "invalid numeric character entity";
                p = src;
                return nullptr;
            }
            if (*src != ';') {
                error = "expected ;";
                p = src;
                return nullptr;
            }
            ++src;
            continue;
        }
        default:
            break;
        }
        // Not an entity: the '&' stays as written.
        *dest++ = *src++;
    }
    p = src;
    return dest;
}

} // namespace

TaggedTextTree::TaggedTextTree() = default;
TaggedTextTree::~TaggedTextTree() = default;

size_t TaggedTextTree::Node::NameSize() const
{
    return std::strlen(Name());
}

std::string_view TaggedTextTree::Node::ElementValueView() const
{
    const NodeRecord& record = Record();
    if (record.attributes == kDocumentTag)
        return {};
    // An element's text is its first data child's; a later one stands in while the text taken
    // starts with a NUL character (a "&#0;" at its start), so the walk ends at the first that does not.
    uint32_t chosen = 0;
    for (uint32_t child = record.extra; child != 0;) {
        const NodeRecord& c = tree_->NodeAt(child);
        if (c.attributes == kDataTag) {
            chosen = child;
            if (tree_->text_[c.text] != '\0')
                break;
        }
        child = c.next;
    }
    if (chosen == 0)
        return {};
    const NodeRecord& c = tree_->NodeAt(chosen);
    return { tree_->text_ + c.text, c.extra };
}

size_t TaggedTextTree::Node::ValueSize() const
{
    return ValueView().size();
}


TaggedTextTree::Node TaggedTextTree::Document() const
{
    return nodeCount_ > 1 ? Node(this, 1) : Node();
}

TaggedTextTree::Node TaggedTextTree::Root() const
{
    for (Node child = Document() ? Document().FirstChild() : Node(); child; child = child.NextSibling())
        if (child.IsElement())
            return child;
    return {};
}

void TaggedTextTree::Clear()
{
    std::vector<std::unique_ptr<NodeRecord[]>>().swap(nodeChunks_);
    std::vector<std::unique_ptr<AttributeRecord[]>>().swap(attributeChunks_);
    nodeCount_ = 0;
    attributeCount_ = 0;
    text_ = nullptr;
}

size_t TaggedTextTree::AllocatedBytes() const
{
    return nodeChunks_.size() * (sizeof(NodeRecord) << nodeShift_) +
        attributeChunks_.size() * (sizeof(AttributeRecord) << attributeShift_) +
        nodeChunks_.capacity() * sizeof(nodeChunks_[0]) + attributeChunks_.capacity() * sizeof(attributeChunks_[0]);
}

bool TaggedTextTree::Fail(const char* message, const char* at)
{
    error_ = message;
    errorOffset_ = static_cast<size_t>(at - text_);
    Clear();
    return false;
}

void TaggedTextTree::AddNodeChunk()
{
    nodeChunks_.push_back(std::make_unique_for_overwrite<NodeRecord[]>(size_t(1) << nodeShift_));
}

void TaggedTextTree::AddAttributeChunk()
{
    attributeChunks_.push_back(std::make_unique_for_overwrite<AttributeRecord[]>(size_t(1) << attributeShift_));
}

bool TaggedTextTree::Parse(char* text, size_t size, size_t maxNesting)
{
    Clear();
    error_ = nullptr;
    errorOffset_ = 0;
    deepest_ = 0;
    text_ = text;
    // Offsets and sizes are 31 bits wide.
    if (size >= kLastAttribute - 1)
        return Fail("text too large to read", text);
    // The text ends at its first NUL, as it always has for a reader of C strings.
    const char* const end = text + std::strlen(text);

    // About one node for every 16 bytes of a scene: chunks of a sixteenth of that keep the unused
    // end of the last chunk small beside the text.
    const size_t expected = std::bit_ceil(std::max<size_t>(size / 256, 1));
    nodeShift_ = static_cast<uint32_t>(std::clamp<size_t>(std::countr_zero(expected), 8, 16));
    attributeShift_ = nodeShift_ - 2;

    NewNode(); // index 0: none
    NodeAt(0) = {};
    NewAttribute();
    AttributeAt(0) = {};
    const uint32_t document = NewNode();
    NodeAt(document) = { 0, 0, 0, 0, kDocumentTag };

    // The open element (or the document) and its last child so far: appending needs no list walk,
    // and closing an element makes it its parent's last child. Records never move, so they are
    // held by address.
    uint32_t current = document;
    NodeRecord* currentRecord = &NodeAt(document);
    NodeRecord* lastRecord = nullptr;
    size_t depth = 0;
    auto append = [&](uint32_t index, NodeRecord& record) {
        if (lastRecord)
            lastRecord->next = index;
        else
            currentRecord->extra = index;
        lastRecord = &record;
    };
    auto offset = [&](const char* p) { return static_cast<uint32_t>(p - text); };

    char* p = text;
    if (static_cast<uint8_t>(p[0]) == 0xEF && static_cast<uint8_t>(p[1]) == 0xBB && static_cast<uint8_t>(p[2]) == 0xBF)
        p += 3;

    for (;;) {
        // p is where the next node or text may start; find its '<'.
        if (depth == 0) {
            p = SkipBlanks(p);
            if (*p == '\0')
                break;
            if (*p != '<')
                return Fail("expected <", p);
        } else {
            char* const contents = p;
            p = SkipBlanks(p);
            char next = *p;
            if (next != '<' && next != '\0') {
                // A text: blanks before it belong to it, and it runs to the next '<'.
                const char* error = nullptr;
                p = contents;
                char* value = p;
                char* valueEnd = Translate(p, end, '<', error);
                if (!valueEnd)
                    return Fail(error, p);
                const uint32_t data = NewNode();
                NodeRecord& record = LastNode();
                record = { offset(value), current, 0, static_cast<uint32_t>(valueEnd - value), kDataTag };
                append(data, record);
                next = *p;
                *valueEnd = '\0';
            }
            if (next == '\0')
                return Fail("unexpected end of data", p);
            if (p[1] == '/') {
                // A closing tag; its name is not compared with the element's. One cut short is
                // reported where it begins: the parser stops only at the next tag, lines further on.
                char* const closing = p;
                p = SkipBlanks(SkipName(p + 2));
                if (*p != '>')
                    return Fail("expected >", closing);
                ++p;
                lastRecord = currentRecord;
                current = currentRecord->parent;
                currentRecord = &NodeAt(current);
                --depth;
                continue;
            }
        }
        ++p; // past '<'

        if (*p == '?') {
            // The "<?xml ...?>" declaration and processing instructions.
            char* close = Find(p + 1, end, "?>", 2);
            if (!close)
                return Fail("unexpected end of data", p);
            p = close + 2;
            continue;
        }
        if (*p == '!') {
            if (p[1] == '-' && p[2] == '-') {
                char* close = Find(p + 3, end, "-->", 3);
                if (!close)
                    return Fail("unexpected end of data", p);
                p = close + 3;
                continue;
            }
            // Every string the writer makes is a CDATA section: the opening is matched inline.
            if (p[1] == '[' && p[2] == 'C' && p[3] == 'D' && p[4] == 'A' && p[5] == 'T' && p[6] == 'A' && p[7] == '[') {
                char* value = p + 8;
                char* close = Find(value, end, "]]>", 3);
                if (!close)
                    return Fail("unexpected end of data", p);
                const uint32_t cdata = NewNode();
                NodeRecord& record = LastNode();
                record = { offset(value), current, 0, static_cast<uint32_t>(close - value), kCDataTag };
                append(cdata, record);
                *close = '\0';
                p = close + 3;
                continue;
            }
            if (p[1] == 'D' && std::strncmp(p + 1, "DOCTYPE", 7) == 0 && Is(p[8], kBlank)) {
                // Up to its '>', skipping bracketed parts by counting brackets (quotes mean
                // nothing there).
                p += 9;
                while (*p != '>') {
                    if (*p == '\0')
                        return Fail("unexpected end of data", p);
                    if (*p++ != '[')
                        continue;
                    for (int brackets = 1; brackets > 0; ++p) {
                        if (*p == '[')
                            ++brackets;
                        else if (*p == ']')
                            --brackets;
                        else if (*p == '\0')
                            return Fail("unexpected end of data", p);
                    }
                }
                ++p;
                continue;
            }
            // Any other "<!": skipped up to its '>'.
            char* close = static_cast<char*>(std::memchr(p + 1, '>', static_cast<size_t>(end - (p + 1))));
            if (!close)
                return Fail("unexpected end of data", p);
            p = close + 1;
            continue;
        }

        // An element.
        char* const name = p;
        p = SkipName(p);
        if (p == name)
            return Fail("expected element name", p);
        char* const nameEnd = p;
        p = SkipBlanks(p);
        const uint32_t element = NewNode();
        NodeRecord& elementRecord = LastNode();
        uint32_t firstAttribute = 0;
        uint32_t lastAttribute = 0;
        while (Is(*p, kAttributeNameChar)) {
            char* const attributeName = p;
            do
                ++p;
            while (Is(*p, kAttributeNameChar));
            char* const attributeNameEnd = p;
            p = SkipBlanks(p);
            if (*p != '=')
                return Fail("expected =", p);
            ++p;
            *attributeNameEnd = '\0';
            p = SkipBlanks(p);
            const char quote = *p;
            if (quote != '\'' && quote != '"')
                return Fail("expected ' or \"", p);
            ++p;
            char* const value = p;
            const char* error = nullptr;
            char* valueEnd = Translate(p, end, quote, error);
            if (!valueEnd)
                return Fail(error, p);
            if (*p != quote)
                return Fail("expected ' or \"", p);
            ++p;
            *valueEnd = '\0';
            p = SkipBlanks(p);
            lastAttribute = NewAttribute();
            if (!firstAttribute)
                firstAttribute = lastAttribute;
            AttributeAt(lastAttribute) = { offset(attributeName), offset(value), static_cast<uint32_t>(valueEnd - value) };
        }
        if (lastAttribute)
            AttributeAt(lastAttribute).sizeAndLast |= kLastAttribute;
        elementRecord = { offset(name), current, 0, 0, firstAttribute };

        bool opened = false;
        if (*p == '>') {
            opened = true;
        } else if (*p == '/') {
            if (p[1] != '>')
                return Fail("expected >", p);
            ++p;
        } else {
            return Fail("expected >", p);
        }
        ++p;
        *nameEnd = '\0';
        append(element, elementRecord);
        if (opened) {
            if (++depth > deepest_) {
                deepest_ = depth;
                // Readers of the tree may recurse once per level; a hostile text is stopped here.
                if (depth > maxNesting)
                    return Fail("elements nested too deeply", p);
            }
            current = element;
            currentRecord = &elementRecord;
            lastRecord = nullptr;
        }
    }
    return true;
}

} // namespace QOR

#include "Foundation/Serialization/Serializer.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Config/SaveMarks.h"
#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Files/FileSystem.h"
#include "Foundation/Lua/Property.h"
#include "Foundation/Lua/PropertyList.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/GUDPointer.h"
#include "Foundation/Text/Strings.h"
#include "Foundation/Text/TextEncoding.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace QOR {
namespace {

// One output buffer for the process: only one write pass runs at a time, on the main thread, and
// its capacity is kept from pass to pass.
std::string& OutputBuffer()
{
    static std::string* buffer = new std::string;
    return *buffer;
}

using Node = TaggedTextTree::Node;

bool IsNamed(Node node, std::string_view name)
{
    return node && node.IsElement() && node.HasName(name);
}

// Two bits that stand for a field name, from its first two bytes: two, so that a record's other
// names rarely cover both.
uint64_t NameBits(const char* name)
{
    const uint32_t first = static_cast<unsigned char>(name[0]);
    const uint32_t second = first ? static_cast<unsigned char>(name[1]) : 0;
    const uint32_t mixed = (first | second << 8) * 0x9E3779B1u;
    return uint64_t(1) << (mixed >> 26) | uint64_t(1) << ((mixed >> 20) & 63);
}

// Whether two NUL-terminated names (or short words) are the same, measuring neither.
bool SameName(const char* a, const char* b)
{
    for (; *a == *b; ++a, ++b)
        if (*a == '\0')
            return true;
    return false;
}

// Steps past the separator that follows a number, never past the end of the text.
const char* AfterSeparator(const char* end)
{
    return *end ? end + 1 : end;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether [begin, end) is blank or one number in the C grammar (which takes in "inf" and "nan"
// as well as everything the writer prints), blanks around it allowed.
bool IsNumberOrBlank(const char* begin, const char* end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    if (begin == end)
        return true;
    // Read in place: what follows `end` is a blank, a ";" or the terminator, none of which can
    // carry a number on, so the reading stops at `end` exactly when the text is one number. The
    // engine's reader stops where the library's strtod stops, for any text, and reads the usual
    // short numbers without the library.
    const char* parsedEnd = nullptr;
    ReadCDouble(begin, &parsedEnd);
    return parsedEnd == end;
}

} // namespace

Serializer::Serializer() = default;

Serializer::~Serializer()
{
    End();
}

// ---- write pass --------------------------------------------------------------------------------

void Serializer::BeginWrite(const std::string& path)
{
    End();
    path_ = path;
    writing_ = true;
    toFile_ = true;
    std::string& out = OutputBuffer();
    out.clear();
    out.reserve(OutputCapacity());
}

void Serializer::BeginWriteToMemory()
{
    End();
    path_.clear();
    writing_ = true;
    toFile_ = false;
    std::string& out = OutputBuffer();
    out.clear();
    out.reserve(OutputCapacity());
}

const std::string& Serializer::Output() const
{
    return OutputBuffer();
}

bool Serializer::End()
{
    bool ok = true;
    // The old file stays whole until the new record is complete on disk.
    if (writing_ && toFile_)
        ok = FS::ReplaceFileAtomically(path_, OutputBuffer());
    if (writing_)
        OutputBuffer().clear();
    writing_ = false;
    toFile_ = false;
    path_.clear();
    ResetRead();
    return ok;
}

bool Serializer::EndSave()
{
    if (!writing_ || !toFile_)
        return End();
    FS::FileReplacementSet set;
    SaveMarks::MarkSet marks;
    marks.Note(path_, OutputBuffer());
    bool ok = End();
    ok = marks.Write() && ok;
    return set.Commit() && ok;
}

void Serializer::WriteRaw(const char* text)
{
    OutputBuffer().append(text);
}

void Serializer::WriteRaw(std::string_view text)
{
    OutputBuffer().append(text);
}

void Serializer::WriteFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendFormatV(OutputBuffer(), format, args);
    va_end(args);
}

void Serializer::WriteCData(std::string_view text)
{
    // A "]]>" inside the text would end the section early; it is split across two sections
    // ("]]" closes one, ">" opens the next) so that the text reads back unchanged.
    std::string& out = OutputBuffer();
    out.append("<![CDATA[");
    size_t start = 0;
    for (size_t found = text.find("]]>"); found != std::string_view::npos; found = text.find("]]>", start)) {
        out.append(text.substr(start, found + 2 - start));
        out.append("]]><![CDATA[");
        start = found + 2;
    }
    out.append(text.substr(start));
    out.append("]]>");
}

void Serializer::BeginFieldWrite(const char* name)
{
    std::string& out = OutputBuffer();
    out.push_back('<');
    out.append(name);
    out.push_back('>');
}

void Serializer::EndFieldWrite()
{
    OutputBuffer().append("</>");
}

void Serializer::WriteField(const char* name, std::string_view value)
{
    BeginFieldWrite(name);
    WriteCData(value);
    EndFieldWrite();
}

void Serializer::WriteField(const char* name, bool value)
{
    BeginFieldWrite(name);
    WriteRaw(value ? "true" : "false");
    EndFieldWrite();
}

void Serializer::WriteField(const char* name, double value)
{
    BeginFieldWrite(name);
    WriteFormat("%g", value);
    EndFieldWrite();
}

void Serializer::WriteField(const char* name, float value)
{
    WriteField(name, static_cast<double>(value));
}

void Serializer::WriteField(const char* name, int value)
{
    BeginFieldWrite(name);
    WriteFormat("%i", value);
    EndFieldWrite();
}

void Serializer::WriteField(const char* name, uint32_t value)
{
    BeginFieldWrite(name);
    WriteFormat("%u", value);
    EndFieldWrite();
}

void Serializer::WriteField(const char* name, Point value)
{
    BeginFieldWrite(name);
    WriteFormat("%g;%g", static_cast<double>(value.x), static_cast<double>(value.y));
    EndFieldWrite();
}

void Serializer::WriteUInt64(const char* name, uint64_t value)
{
    BeginFieldWrite(name);
    WriteFormat("%llu", static_cast<unsigned long long>(value));
    EndFieldWrite();
}

void Serializer::WriteValue(std::u16string_view text)
{
    WriteCData(Utf16ToUtf8(text));
}

void Serializer::WriteValue(const Scriptable* object)
{
    WriteCData(object ? TheObjectPaths().PathOf(*object) : std::string());
}

void Serializer::WriteValue(const GUDPointer& pointer)
{
    WriteCData(pointer.ToString());
}

void Serializer::WriteProperty(const Property& property)
{
    WriteRaw("<property type=\"");
    WriteRaw(Property::GetKindName(property.GetKind()));
    WriteRaw("\" name=\"");
    WriteRaw(property.GetName().c_str());
    WriteRaw("\">");
    switch (property.GetKind()) {
    case Property::kNull:
        WriteRaw("nil");
        break;
    case Property::kString:
        WriteCData(property.GetText());
        break;
    case Property::kScriptable:
        WriteValue(property.GetObject());
        break;
    default:
        // Bool, number, point and colour have the same text here as everywhere else.
        WriteRaw(property.ToString());
        break;
    }
    WriteRaw("</>");
}

void Serializer::WritePropertyList(const PropertyList& list)
{
    BeginFieldWrite("PropertyList");
    WriteList(list.Entries(), [](Serializer& s, const Property& p) { s.WriteProperty(p); });
    EndFieldWrite();
}

void Serializer::WritePolygon(const Polygon& polygon)
{
    if (polygon.points.empty())
        return;
    WriteFormat("<Points count=\"%i\">", static_cast<int>(polygon.points.size()));
    for (const Point& p : polygon.points)
        WriteFormat("%g;%g;", static_cast<double>(p.x), static_cast<double>(p.y));
    WriteRaw("</>");
    WriteFormat("<Indices count=\"%i\">", static_cast<int>(polygon.triangles.size() * 3));
    for (const Polygon::Triangle& t : polygon.triangles)
        WriteFormat("%i;%i;%i;", static_cast<int>(t.indices[0]), static_cast<int>(t.indices[1]),
            static_cast<int>(t.indices[2]));
    WriteRaw("</>");
    WriteFormat("<Areas count=\"%i\">", static_cast<int>(polygon.triangles.size()));
    for (const Polygon::Triangle& t : polygon.triangles)
        WriteFormat("%g;", t.area);
    WriteRaw("</>");
}

void Serializer::WriteSoundInstance(bool looped, float volume, double position, const char* parent, bool paused,
    const char* group)
{
    WriteFormat("<Instance looped=\"%s\" volume=\"%g\" position=\"%g\" parent=\"%s\" paused=\"%s\" group=\"%s\" />",
        looped ? "true" : "false", static_cast<double>(volume), position, parent ? parent : "",
        paused ? "true" : "false", group ? group : "");
}

// ---- read pass ---------------------------------------------------------------------------------

void Serializer::ResetRead()
{
    readPath_.clear();
    cursor_ = Node();
    for (FieldSearch& search : fieldSearches_)
        search = FieldSearch();
    document_.Clear();
    fileText_ = FS::FileBuffer();
    std::vector<char>().swap(memoryText_);
}

bool Serializer::BeginRead(const std::string& path, ParseFailure onFailure)
{
    End();
    readFailed_ = true;
    lastError_.clear();
    lastErrorPlace_ = {0, 0};
    fileText_ = FS::ReadFileToBuffer(path);
    if (!fileText_) {
        lastError_ = "could not read the file";
        return false;
    }
    readPath_ = path;
    // Judged before parsing, which changes the text in place.
    writtenHere_ = onFailure == ParseFailure::Quiet &&
        SaveMarks::IsMarked(path, std::string_view(fileText_.Data(), fileText_.Size()));
    return Parse(fileText_.Data(), fileText_.Size(), onFailure, {});
}

bool Serializer::BeginReadText(std::string_view text, ParseFailure onFailure)
{
    End();
    readFailed_ = true;
    lastError_.clear();
    lastErrorPlace_ = {0, 0};
    // Sized once: a terminator appended after the copy would double the buffer.
    memoryText_.reserve(text.size() + 1);
    memoryText_.assign(text.begin(), text.end());
    memoryText_.push_back('\0');
    writtenHere_ = false;
    return Parse(memoryText_.data(), text.size(), onFailure, text);
}

TextPlace TextPlaceAt(std::string_view text, size_t offset)
{
    TextPlace place;
    size_t at = 0;
    if (text.size() >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
        static_cast<uint8_t>(text[2]) == 0xBF)
        at = 3;
    const size_t end = std::min(offset, text.size());
    for (; at < end; ++at) {
        const char c = text[at];
        if (c == '\n') {
            ++place.line;
            place.column = 1;
        } else if ((static_cast<uint8_t>(c) & 0xC0) != 0x80 && c != '\r') {
            // Columns count characters, as editors do: UTF-8 continuation bytes add none.
            ++place.column;
        }
    }
    return place;
}

std::string Serializer::LastErrorPlace() const
{
    if (lastErrorPlace_.line == 0)
        return {};
    char numbers[48];
    if (lastErrorPath_.empty()) {
        std::snprintf(numbers, sizeof(numbers), "line %u, column %u", lastErrorPlace_.line, lastErrorPlace_.column);
        return numbers;
    }
    std::snprintf(numbers, sizeof(numbers), ":%u:%u", lastErrorPlace_.line, lastErrorPlace_.column);
    return lastErrorPath_ + numbers;
}

bool Serializer::Parse(char* text, size_t size, ParseFailure onFailure, std::string_view original)
{
    quietFailures_ = onFailure == ParseFailure::Quiet;
    recordDamaged_ = false;
    // Records are read by functions that call themselves for nested records, so a hostile file
    // nested too deep is refused by the parse ("elements nested too deeply").
    if (document_.Parse(text, size, kMaxTagNesting)) {
        cursor_ = document_.Root();
        if (!cursor_)
            lastError_ = "no root element";
    } else {
        lastError_ = document_.Error();
        // The parse has written into its text: the place is counted in the text as it was.
        lastErrorPath_ = readPath_;
        if (!readPath_.empty()) {
            const FS::FileBuffer unparsed = FS::ReadFileToBuffer(readPath_);
            if (unparsed)
                lastErrorPlace_ = TextPlaceAt({unparsed.Data(), unparsed.Size()}, document_.ErrorOffset());
        } else {
            lastErrorPlace_ = TextPlaceAt(original, document_.ErrorOffset());
        }
    }
    if (!lastError_.empty()) {
        ResetRead();
        if (onFailure == ParseFailure::Fatal) {
            const std::string place = LastErrorPlace();
            if (place.empty())
                ReportError("Error parsing XML: %s", lastError_.c_str());
            else
                ReportError("Error parsing XML: %s\n  at %s", lastError_.c_str(), place.c_str());
        }
        return false;
    }
    readFailed_ = false;
    return true;
}

void Serializer::CheckType(Node element, const char* name, const char* typeName) const
{
    if (!typeName || !TypeCheckEnabled())
        return;
    const char* type = element.Attribute("type");
    if (type && std::strcmp(type, typeName) != 0)
        ReportWarning("Deserializing, object has different type (`%s`) than requested (`%s`) for field `%s`",
            type, typeName, name ? name : "");
}

Serializer::Node Serializer::FindField(Node record, const char* name)
{
    // The record of the last lookup is the likeliest; then the others kept.
    FieldSearch* search = &fieldSearches_[lastFieldSearch_];
    if (!(search->record == record)) {
        search = nullptr;
        for (FieldSearch& candidate : fieldSearches_) {
            if (candidate.record == record) {
                search = &candidate;
                break;
            }
        }
        if (!search) {
            search = &fieldSearches_[nextFieldSearch_++ % std::size(fieldSearches_)];
            *search = FieldSearch();
            search->record = record;
        }
        lastFieldSearch_ = static_cast<unsigned>(search - fieldSearches_);
    }
    // The field found last again, as when a reader asks whether a field is there and then reads
    // it. Only a forward walk sets it, and such a walk starts only for a name no child before it
    // may have: it is the first child of its name.
    if (search->last && SameName(search->last.Name(), name))
        return search->last;
    const uint64_t bits = NameBits(name);
    // Records leave out the fields that hold their defaults, so most lookups are for fields that are
    // not there: once a walk has reached the end, a name the record's names do not cover needs none.
    if (search->walkedToEnd && (search->recordNames & bits) != bits)
        return Node();
    // A name that may be among the children already passed may be there twice, and the first one
    // must win: such a lookup searches the whole record from its start.
    if ((search->passedNames & bits) == bits)
        return record.FirstChildNamed(name);
    // Nor is it after the field found last when the names there do not cover it.
    if (search->walkedToEnd && (search->laterNames & bits) != bits)
        return Node();
    uint64_t passed = search->passedNames;
    uint64_t later = 0;
    for (Node child = search->last ? search->last.NextSibling() : record.FirstChild(); child;
         child = child.NextSibling()) {
        const char* childName = child.Name();
        // The field sought, most often the very next child, has the sought name's bits: only the
        // names passed over are hashed.
        if (SameName(childName, name)) {
            search->last = child;
            search->passedNames = passed | bits;
            // The names after this field are among those known to follow the one before.
            return child;
        }
        const uint64_t childBits = NameBits(childName);
        passed |= childBits;
        later |= childBits;
    }
    search->laterNames = later;
    // Every child has been passed now, those before the field found last and those after it.
    search->recordNames = passed;
    search->walkedToEnd = true;
    // Not after the field found last, and not before it either, since no name passed matches.
    return Node();
}

bool Serializer::BeginField(const char* name, const char* typeName)
{
    if (!cursor_)
        return false;
    Node field = name ? FindField(cursor_, name) : cursor_.FirstChild();
    if (!field || !field.FirstChild())
        return false;
    CheckType(field, name, typeName);
    cursor_ = field.FirstChild();
    return true;
}

bool Serializer::HasField(const char* name)
{
    return cursor_ && name && FindField(cursor_, name);
}

void Serializer::EndField()
{
    if (!cursor_)
        return;
    const Node parent = cursor_.Parent();
    if (!parent)
        return;
    if (const Node grandparent = parent.Parent())
        cursor_ = grandparent;
}

bool Serializer::BeginElement(const char* name, const char* typeName)
{
    if (!cursor_)
        return false;
    Node element = name ? FindField(cursor_, name) : cursor_.FirstChild();
    if (!element)
        return false;
    CheckType(element, name, typeName);
    cursor_ = element;
    return true;
}

void Serializer::EndElement()
{
    if (!cursor_)
        return;
    if (const Node parent = cursor_.Parent())
        cursor_ = parent;
}

unsigned Serializer::ReadElementCount()
{
    if (!cursor_)
        return 0;
    Node elements = cursor_;
    if (!IsNamed(cursor_, "elements")) {
        elements = cursor_.FirstChildNamed("elements");
        if (!elements)
            return 0;
    }
    unsigned count = 0;
    for (Node e = elements.FirstChildNamed("e"); e; e = e.NextSiblingNamed("e"))
        ++count;
    cursor_ = elements;
    return count;
}

Serializer::Node Serializer::EnterNextListItem()
{
    if (!cursor_)
        return Node();
    Node item;
    if (IsNamed(cursor_, "elements"))
        item = cursor_.FirstChildNamed("e");
    else if (IsNamed(cursor_, "e"))
        item = cursor_.NextSiblingNamed("e");
    if (!item)
        return Node();
    // An item written without content has no value node; its reader then sees the item itself,
    // whose value is empty.
    cursor_ = item.FirstChild() ? item.FirstChild() : item;
    return item;
}

void Serializer::FinishList()
{
    if (IsNamed(cursor_, "e"))
        cursor_ = cursor_.Parent();
}

std::string Serializer::ReadNameAttribute() const
{
    return CursorAttribute("name");
}

const char* Serializer::CursorName() const
{
    return cursor_ ? cursor_.Name() : "";
}

const char* Serializer::CursorAttribute(const char* name) const
{
    if (!cursor_)
        return "";
    const char* attribute = cursor_.Attribute(name);
    return attribute ? attribute : "";
}

bool Serializer::CursorIsNull() const
{
    return SameName(ReadText(), "null");
}

const char* Serializer::ReadText() const
{
    return TextFrom(cursor_);
}

const char* Serializer::TextFrom(Node node) const
{
    if (!node)
        return "";
    // A text written with "]]>" in it spans two CDATA sections, which the parser gives as two
    // value nodes in a row; they are joined back into the one text.
    auto isText = [](Node n) {
        return n && (n.GetKind() == TaggedTextTree::Kind::CData || n.GetKind() == TaggedTextTree::Kind::Data);
    };
    if (!isText(node) || !isText(node.NextSibling()))
        return node.Value();
    joinedText_.assign(node.ValueView());
    for (Node next = node.NextSibling(); isText(next); next = next.NextSibling())
        joinedText_.append(next.ValueView());
    return joinedText_.c_str();
}

std::u16string Serializer::ReadWideString() const
{
    return Utf8ToUtf16(ReadText());
}

bool Serializer::ReadBool() const
{
    return SameName(ReadText(), "true");
}

double Serializer::ReadDouble() const
{
    double value = 0.0;
    const char* text = ReadText();
    CheckNumberText(text);
    ParseDouble(text, value);
    return value;
}

bool Serializer::ReadPointField(const char* name, Point& out)
{
    if (!BeginField(name, "Point"))
        return false;
    double x = 0.0, y = 0.0;
    const char* text = ReadText();
    CheckNumberText(text, 2);
    const char* end = ParseDouble(text, x);
    ParseDouble(AfterSeparator(end), y);
    out.x = static_cast<float>(x);
    out.y = static_cast<float>(y);
    EndField();
    return true;
}

void Serializer::ReadFloat4(float out[4]) const
{
    const char* p = ReadText();
    CheckNumberText(p, 4);
    for (int i = 0; i < 4; ++i) {
        double value = 0.0;
        const char* end = ParseDouble(p, value);
        out[i] = static_cast<float>(value);
        p = AfterSeparator(end);
    }
}

void Serializer::ReadProperty(Property& out)
{
    if (!cursor_)
        return;
    out.SetName(Symbol::Intern(CursorAttribute("name")));
    const int32_t kind = Property::KindFromName(CursorAttribute("type"));
    out.FromString(TextFrom(cursor_.FirstChild()), kind);
}

void Serializer::ReadPropertyList(PropertyList& out)
{
    ReadList(out.MutableEntries(), [](Serializer& s, Property& p) {
        // The item's value node is the "property" element itself.
        s.ReadProperty(p);
    });
}

void Serializer::ReadPolygon(Polygon& out)
{
    out.Clear();
    if (!cursor_ || !cursor_.Parent())
        return;
    // The writer puts the three parts first and in order. A part met right where that order puts
    // it is the first of its name (the children before it are the other parts), which is what a
    // lookup would find; any other layout goes through the field lookup.
    Node field = cursor_.Parent();
    bool inOrder = true;
    auto partAfter = [this, &field, &inOrder](Node expected, std::string_view name) {
        if (inOrder && IsNamed(expected, name))
            return expected;
        inOrder = false;
        return FindField(field, name.data());
    };
    Node pointsNode = partAfter(field.FirstChild(), "Points");
    if (!pointsNode)
        return;

    // Counts come from the file and may lie: every loop is bounded by the text as well, and no list
    // is given more room than its text could fill (each number takes a character and a separator).
    auto countOf = [](Node node) {
        // The writer puts "count" first; looking at the first attribute saves a search by name.
        const char* first = node.AttributeName(0);
        const char* count = first && SameName(first, "count") ? node.AttributeValue(0).data() : node.Attribute("count");
        const long value = count ? ReadCLong(count, nullptr) : 0;
        return value > 0 ? value : 0L;
    };
    auto room = [](long count, std::string_view text, size_t numbersPerItem) {
        return std::min(static_cast<size_t>(count), text.size() / (2 * numbersPerItem) + 1);
    };
    // A part's text (never null), and where it ends: its first NUL.
    const char* limit = nullptr;
    auto textOf = [&limit](Node node) {
        std::string_view text = node.ValueView();
        if (!text.data())
            text = "";
        limit = text.data() + std::strlen(text.data());
        return text;
    };

    const long pointCount = countOf(pointsNode);
    std::string_view text = textOf(pointsNode);
    out.points.reserve(room(pointCount, text, 2));
    // Each number is followed by one separator, never stepped over past the end of the text: the
    // next number's place is worked out from where the last one ended, without reading the
    // separator first.
    const char* p = text.data();
    for (long i = 0; i < pointCount; ++i) {
        const char* end = nullptr;
        const double x = ReadCDouble(p, &end);
        if (end == p)
            break;
        p = end < limit ? end + 1 : limit;
        const double y = ReadCDouble(p, &end);
        if (end == p)
            break;
        p = end < limit ? end + 1 : limit;
        out.points.push_back(Point { static_cast<float>(x), static_cast<float>(y) });
    }

    // Triangles are read straight into the polygon, each with the area written at its place in the
    // list; those that name a point the polygon does not have are dropped afterwards.
    std::vector<Polygon::Triangle>& triangles = out.triangles;
    Node indicesNode = partAfter(pointsNode.NextSibling(), "Indices");
    if (indicesNode) {
        // Indices go straight into their places: a triangle put together aside and copied in
        // costs more than reading its numbers.
        text = textOf(indicesNode);
        triangles.resize(room(countOf(indicesNode) / 3, text, 3));
        p = text.data();
        size_t complete = 0;
        for (; complete < triangles.size(); ++complete) {
            uint32_t* indices = triangles[complete].indices;
            int k = 0;
            for (; k < 3; ++k) {
                const char* end = nullptr;
                const long index = ReadCLong(p, &end);
                if (end == p)
                    break;
                p = end < limit ? end + 1 : limit;
                indices[k] = index < 0 || index > static_cast<long>(UINT32_MAX) ? UINT32_MAX
                                                                                 : static_cast<uint32_t>(index);
            }
            if (k < 3)
                break;
        }
        triangles.resize(complete);
    }

    if (Node areasNode = triangles.empty() ? Node() : partAfter(indicesNode.NextSibling(), "Areas")) {
        const long areaCount = countOf(areasNode);
        text = textOf(areasNode);
        p = text.data();
        // Areas beyond the triangles are outside the format and ignored.
        for (long i = 0; i < areaCount && i < static_cast<long>(triangles.size()); ++i) {
            const char* end = nullptr;
            const double area = ReadCDouble(p, &end);
            if (end == p)
                break;
            p = end < limit ? end + 1 : limit;
            triangles[static_cast<size_t>(i)].area = area;
        }
    }

    // A triangle that names a point the polygon does not have would send hit tests and random
    // points outside the data.
    const size_t pointTotal = out.points.size();
    size_t kept = 0;
    double totalArea = 0.0;
    for (const Polygon::Triangle& t : triangles) {
        if (t.indices[0] >= pointTotal || t.indices[1] >= pointTotal || t.indices[2] >= pointTotal)
            continue;
        triangles[kept++] = t;
        totalArea += t.area;
    }
    out.totalArea = totalArea;
    const size_t dropped = triangles.size() - kept;
    triangles.resize(kept);
    if (dropped)
        ReportWarning("Polygon has %u triangles with point indices beyond its %u points; they were dropped",
            static_cast<unsigned>(dropped), static_cast<unsigned>(pointTotal));
}

Serializer::SoundInstanceAttributes Serializer::ReadSoundInstanceAttributes() const
{
    SoundInstanceAttributes result;
    result.looped = std::strcmp(CursorAttribute("looped"), "true") == 0;
    result.volume = static_cast<float>(std::atof(CursorAttribute("volume")));
    result.position = std::atof(CursorAttribute("position"));
    result.paused = std::strcmp(CursorAttribute("paused"), "true") == 0;
    result.group = CursorAttribute("group");
    result.parent = CursorAttribute("parent");
    return result;
}

size_t Serializer::OutputCapacity()
{
    // Only the low 32 bits of the setting count.
    return static_cast<uint32_t>(cvInitialSerializationOutputStringBufferSize.Get());
}

bool Serializer::TypeCheckEnabled()
{
    return cvCheckDeserializationType.Get();
}

void Serializer::MarkDamaged(const char* message) const
{
    if (!recordDamaged_)
        lastError_ = message;
    recordDamaged_ = true;
}

void Serializer::ReportUnsupported(const char* message)
{
    // A saved game that names a kind this build cannot make is damaged, not a reason to end the
    // program: its reader falls back to the definition.
    if (quietFailures_) {
        MarkDamaged(message);
        return;
    }
    ReportError("%s", message);
}

void Serializer::CheckNumberText(const char* text, int components) const
{
    // Only saved games are judged: the engine wrote them, so a word where a number belongs means
    // the file was damaged, and reading it as 0 would lose the player's state silently.
    if (!quietFailures_ || recordDamaged_ || !text)
        return;
    const char* p = text;
    for (int i = 0; i < components; ++i) {
        const char* separator = i + 1 < components ? std::strchr(p, ';') : nullptr;
        const char* end = separator ? separator : p + std::strlen(p);
        if (!IsNumberOrBlank(p, end)) {
            const std::string field = cursor_ && cursor_.Parent() ? cursor_.Parent().Name() : "";
            MarkDamaged(FormatString("field `%s` holds `%.64s`, which is not a number", field.c_str(), text).c_str());
            return;
        }
        if (!separator)
            return;
        p = separator + 1;
    }
}

} // namespace QOR

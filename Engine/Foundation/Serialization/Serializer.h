#pragma once

#include "Foundation/Files/File.h"
#include "Foundation/Lua/ObjectPaths.h"
#include "Foundation/Math/Geometry.h"
#include "Foundation/Math/Polygon.h"
#include "Foundation/Serialization/TaggedTextTree.h"
#include "Foundation/Text/Symbol.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The serialization module: the tagged-text writer and reader that every scene, saved game and
// profile goes through, over the document tree of TaggedTextTree, and GUDPointer, the
// text form of a pointer into an object's graphics. Main thread only.

namespace QOR {

class Property;
class PropertyList;
class GUDPointer;

// A place in a text as an editor shows it: lines from 1, columns in characters from 1.
struct TextPlace {
    unsigned line = 1;
    unsigned column = 1;
};
// The place of byte `offset` (past the end: the end) of a text; a byte-order mark takes no column.
TextPlace TextPlaceAt(std::string_view text, size_t offset);

// Brings a list item back to the state of a newly made one before it is read again. A type whose
// members own storage can keep it by giving itself a member ResetToDefaults() with that meaning,
// touching nothing but the item; texts are cleared keeping their buffers, pairs reset member by
// member, and anything else is made anew in place, exactly as if the list had been emptied.
template <class T> void ResetListItem(T& item)
{
    if constexpr (requires { item.ResetToDefaults(); }) {
        item.ResetToDefaults();
    } else if constexpr (std::is_scalar_v<T>) {
        item = T();
    } else if constexpr (requires { typename T::traits_type; item.clear(); }) {
        item.clear();
    } else if constexpr (requires { item.first; item.second; typename T::first_type; }) {
        ResetListItem(item.first);
        ResetListItem(item.second);
    } else {
        std::destroy_at(&item);
        std::construct_at(&item);
    }
}

// Whether ResetListItem changes nothing but the item itself: then a list walk resets each item as it
// reaches it, while the item is in the cache and the storage a member gives back is taken again at
// once. Items made anew, whose destruction may reach further, are all reset before the first is read.
template <class T> constexpr bool ResetTouchesOnlyTheItem()
{
    if constexpr (requires(T& item) { item.ResetToDefaults(); })
        return true;
    else if constexpr (std::is_scalar_v<T>)
        return true;
    else if constexpr (requires(T& item) { typename T::traits_type; item.clear(); })
        return true;
    else if constexpr (requires(T& item) { item.first; item.second; typename T::first_type; })
        return ResetTouchesOnlyTheItem<typename T::first_type>() && ResetTouchesOnlyTheItem<typename T::second_type>();
    else
        return false;
}
template <class T> inline constexpr bool kResetTouchesOnlyTheItem = ResetTouchesOnlyTheItem<T>();

// One pass over a tagged-text record, in either direction: a write pass appends to one output
// buffer that reaches the file in a single write when the pass ends; a read pass parses the whole
// file and walks it with a cursor. Main thread only.
class Serializer {
public:
    Serializer();
    ~Serializer();
    Serializer(const Serializer&) = delete;
    Serializer& operator=(const Serializer&) = delete;

    // --- write pass ---------------------------------------------------------------------------
    // The record goes to `path` when the pass ends. Files in the per-user folder are replaced
    // atomically: the old file stays whole until the new one is complete on disk.
    void BeginWrite(const std::string& path);
    // A write pass that keeps its output in memory (tests, records embedded in other texts).
    void BeginWriteToMemory();
    // Ends any pass; for a write pass to a file, writes the whole buffer. False when that write
    // failed (already reported).
    bool End();
    // Ends a write pass of a saved game: the file and this installation's mark of it land in one
    // commit, or in the commit of the thread's open FileReplacementSet and SaveMarks::MarkSet.
    bool EndSave();
    // The text written so far in this pass.
    const std::string& Output() const;

    void WriteRaw(const char* text);
    void WriteRaw(std::string_view text);
    void WriteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteCData(std::string_view text);

    void WriteField(const char* name, std::string_view value);
    void WriteField(const char* name, const char* value) { WriteField(name, std::string_view(value ? value : "")); }
    void WriteField(const char* name, const std::string& value) { WriteField(name, std::string_view(value)); }
    void WriteField(const char* name, bool value);
    void WriteField(const char* name, double value);
    void WriteField(const char* name, float value);
    void WriteField(const char* name, int value);
    void WriteField(const char* name, uint32_t value);
    void WriteField(const char* name, Point value);
    void WriteUInt64(const char* name, uint64_t value);

    void BeginFieldWrite(const char* name);
    void EndFieldWrite();

    void WriteValue(const Scriptable* object);
    void WriteValue(std::u16string_view text);
    void WriteValue(const GUDPointer& pointer);
    void WriteProperty(const Property& property);
    void WritePropertyList(const PropertyList& list);
    void WritePolygon(const Polygon& polygon);
    void WriteSoundInstance(bool looped, float volume, double position, const char* parent, bool paused,
        const char* group);

    // Effects and graphics: "<effect type=...>" / "<graphic type=...>" holding the item's own
    // fields, or "null" for an empty slot. T provides GetTypeName() and Serialize(Serializer&).
    template <class T> void WriteEffect(const T* effect) { WriteTypedElement("effect", effect); }
    template <class T> void WriteGraphic(const T* graphic) { WriteTypedElement("graphic", graphic); }

    // Lists: nothing for an empty list, else "<elements count=...>" and one "<e>" per item.
    template <class Container, class WriteItem> void WriteList(const Container& items, WriteItem&& writeItem)
    {
        if (items.empty())
            return;
        WriteFormat("<elements count=\"%u\">", static_cast<unsigned>(items.size()));
        for (const auto& item : items) {
            WriteRaw("<e>");
            writeItem(*this, item);
            WriteRaw("</>");
        }
        WriteRaw("</>");
    }

    // --- read pass ----------------------------------------------------------------------------
    // Reads and parses the whole file. False when the file cannot be read or is not a tagged-text
    // document; a syntax error is reported as the fatal "Error parsing XML: %s".
    // Definition files end the program on a syntax error; callers of saved state ask for a quiet
    // failure so that they can warn and fall back to the definition file.
    enum class ParseFailure { Fatal, Quiet };
    bool BeginRead(const std::string& path, ParseFailure onFailure = ParseFailure::Fatal);
    // The same over a text in memory (copied).
    bool BeginReadText(std::string_view text, ParseFailure onFailure = ParseFailure::Fatal);
    // Why the last read pass gave no document.
    const std::string& LastError() const { return lastError_; }
    // Where the syntax error of the last read pass stands: "<path>:<line>:<column>" for a file,
    // "line <line>, column <column>" for a text in memory; empty when there was none. The fatal
    // report names it on a line after "Error parsing XML: ...".
    std::string LastErrorPlace() const;
    // The file the current read pass reads; empty for a text in memory and between passes.
    const std::string& ReadPath() const { return readPath_; }
    // Whether the last BeginRead failed to give a document; callers of saved state use it to fall
    // back to the definition file.
    bool ReadFailed() const { return readFailed_; }
    // In a quiet pass, whether a record named a graphic or effect type that no factory makes (a
    // definition file reports that as fatal instead) or held a word where a number belongs. The
    // reason is in LastError.
    bool RecordDamaged() const { return recordDamaged_; }
    // Whether this pass reads a saved game (quiet failures), whose records are judged as damaged
    // where a definition's would be fatal.
    bool ReadsSavedState() const { return quietFailures_; }
    // In a quiet pass over a file, whether this installation wrote that file (SaveMarks::IsMarked).
    bool WrittenHere() const { return writtenHere_; }
    // Marks the record damaged for the reason given, when nothing marked it before.
    void MarkDamaged(const char* message) const;
    // In a quiet pass, marks the record damaged when the value text of a numeric field holds
    // something that is not a number: `components` numbers separated by ";", each of which may be
    // empty (read as 0, as before). A definition file keeps reading such a text leniently.
    void CheckNumberText(const char* text, int components = 1) const;

    bool BeginField(const char* name, const char* typeName);
    void EndField();
    // Whether the cursor has a child element of that name, with content or without: a list field
    // written empty is present, and empties its list. Asked by the same search as the field's
    // reading, which most often follows at once.
    bool HasField(const char* name);
    bool BeginElement(const char* name, const char* typeName);
    void EndElement();
    unsigned ReadElementCount();
    std::string ReadNameAttribute() const;

    // The text of the value node under the cursor.
    const char* ReadText() const;
    std::string ReadString() const { return ReadText(); }
    std::u16string ReadWideString() const;
    bool ReadBool() const;
    double ReadDouble() const;
    bool ReadPointField(const char* name, Point& out);
    void ReadFloat4(float out[4]) const;
    void ReadProperty(Property& out);
    void ReadPropertyList(PropertyList& out);
    void ReadPolygon(Polygon& out);

    // A sound instance element's attributes; the named-sound lookup belongs to the Game.
    struct SoundInstanceAttributes {
        bool looped = false;
        float volume = 0.0f;
        double position = 0.0;
        bool paused = false;
        std::string group;
        std::string parent;
    };
    SoundInstanceAttributes ReadSoundInstanceAttributes() const;

    // Effect and graphic slots: "null" empties the slot; otherwise the slot's old item is deleted
    // and a new one is made by T::Create(type name) and reads its own fields.
    // T::Create may give a plain pointer or a std::unique_ptr; slots may be either too.
    template <class T> void ReadEffect(T*& slot) { ReadFactorySlot(slot, "Tried to load unsupported effect type"); }
    template <class T> void ReadGraphic(T*& slot) { ReadFactorySlot(slot, "Tried to load unsupported graphic type"); }
    template <class T> void ReadEffect(std::unique_ptr<T>& slot) { ReadOwnedSlot(slot, "Tried to load unsupported effect type"); }
    template <class T> void ReadGraphic(std::unique_ptr<T>& slot) { ReadOwnedSlot(slot, "Tried to load unsupported graphic type"); }

    // The list walk every list reader follows: count, then each "e" item with the cursor on its
    // value node. Every item starts from its defaults, as if the list had been emptied first; the
    // items already there are reset in place (ResetListItem) so that they keep what storage they can.
    template <class Container, class ReadItem> void ReadList(Container& items, ReadItem&& readItem)
    {
        using Item = std::remove_reference_t<decltype(items[0])>;
        const unsigned count = ReadElementCount();
        const size_t kept = items.size() < count ? items.size() : count;
        // The items before this place hold their defaults or have been read.
        size_t reset = 0;
        if constexpr (!kResetTouchesOnlyTheItem<Item>)
            for (; reset < kept; ++reset)
                ResetListItem(items[reset]);
        items.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            Node item = EnterNextListItem();
            if (!item)
                break;
            if (reset == i && reset < kept)
                ResetListItem(items[reset++]);
            readItem(*this, items[i]);
            cursor_ = item;
        }
        for (; reset < kept; ++reset)
            ResetListItem(items[reset]);
        FinishList();
    }

    // Cursor access for records with their own element walks.
    const char* CursorName() const;
    const char* CursorAttribute(const char* name) const;
    bool CursorIsNull() const; // the value text "null"

private:
    using Node = TaggedTextTree::Node;

    template <class T> void WriteTypedElement(const char* element, const T* item)
    {
        if (!item) {
            WriteRaw("null");
            return;
        }
        WriteRaw("<");
        WriteRaw(element);
        WriteRaw(" type=\"");
        WriteRaw(item->GetTypeName());
        WriteRaw("\">");
        item->Serialize(*this);
        WriteRaw("</>");
    }

    template <class T> void ReadFactorySlot(T*& slot, const char* unsupported)
    {
        if (CursorIsNull()) {
            delete slot;
            slot = nullptr;
            return;
        }
        delete slot;
        slot = nullptr;
        const char* type = CursorAttribute("type");
        slot = Released(T::Create(type));
        if (!slot) {
            ReportUnsupported(unsupported);
            return;
        }
        slot->Deserialize(*this);
    }

    template <class T> void ReadOwnedSlot(std::unique_ptr<T>& slot, const char* unsupported)
    {
        T* item = slot.release();
        ReadFactorySlot(item, unsupported);
        slot.reset(item);
    }
    template <class T> static T* Released(T* item) { return item; }
    template <class T> static T* Released(std::unique_ptr<T> item) { return item.release(); }

    void ReportUnsupported(const char* message);
    void CheckType(Node element, const char* name, const char* typeName) const;
    const char* TextFrom(Node node) const;
    Node FindField(Node record, const char* name);
    Node EnterNextListItem();
    void FinishList();
    void ResetRead();
    static size_t OutputCapacity();
    static bool TypeCheckEnabled();
    // `original` is the text as it was before parsing, for the place of an error; empty when the
    // text is the read file's.
    bool Parse(char* text, size_t size, ParseFailure onFailure, std::string_view original);

    std::string path_;
    std::string readPath_;
    std::string lastErrorPath_;
    TextPlace lastErrorPlace_{0, 0}; // line 0: no error place
    bool writing_ = false;
    bool toFile_ = false;
    bool readFailed_ = false;
    bool quietFailures_ = false;
    bool writtenHere_ = false;
    // Marked by the value readers, which are const to their callers.
    mutable bool recordDamaged_ = false;
    mutable std::string lastError_;
    mutable std::string joinedText_;
    // The text of a read pass; the document points into it.
    FS::FileBuffer fileText_;
    std::vector<char> memoryText_;
    TaggedTextTree document_;
    Node cursor_;
    // Where field lookups in the last few records left off: fields are mostly read in the order
    // they were written, so the next lookup in a record starts after the field found last there.
    struct FieldSearch {
        Node record;
        Node last; // the field found last; every child up to it has been passed
        uint64_t passedNames = 0; // two bits for the name of each child passed
        // Once a walk has reached the end: at least the bits of every child after `last`, and
        // those of every child of the record.
        uint64_t laterNames = 0;
        uint64_t recordNames = 0;
        bool walkedToEnd = false;
    };
    FieldSearch fieldSearches_[8];
    unsigned nextFieldSearch_ = 0;
    unsigned lastFieldSearch_ = 0;
};

// Deserialize operations receive the same pass object under this name.
using Deserializer = Serializer;

} // namespace QOR

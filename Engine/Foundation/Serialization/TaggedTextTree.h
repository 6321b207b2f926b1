#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The document tree of a tagged-text read. The text is parsed in place: names, values and
// attribute texts are terminated inside the caller's buffer, and entities are translated there, so
// the tree holds only offsets into it. Nodes and attributes live in chunks that are never moved,
// small enough that a scene's tree takes about as much memory as its text.
//
// What it accepts, refuses (with which message) and builds is what the content has always been
// read with: a byte-order mark is skipped; the five named entities and numeric references are
// translated in text and attribute values (an '&' that starts none of them is kept as written, a
// numeric reference without its ';' or past Unicode is refused); CDATA sections pass unchanged and
// make their own nodes; text ends at the first NUL byte; comments, declarations,
// document types and processing instructions are skipped; "</>" closes the innermost element
// because closing names are not compared; white space between tags makes no node, and white space
// in a text is kept as written. Main thread only; a tree belongs to the read pass that made it.

namespace QOR {

// Deeper than any record the engine writes by far; a hostile text nested deeper is refused.
constexpr size_t kMaxTagNesting = 1024;

class TaggedTextTree {
    // Offsets are into the text; index 0 means none, so that records start zeroed.
    struct NodeRecord {
        uint32_t text; // an element's name, a text node's value
        uint32_t parent;
        uint32_t next;
        uint32_t extra; // an element's first child, a text node's value size
        uint32_t attributes; // an element's first attribute, or one of the kind tags below
    };
    struct AttributeRecord {
        uint32_t name;
        uint32_t value;
        uint32_t sizeAndLast; // value size; the top bit marks an element's last attribute
    };
    static constexpr uint32_t kDocumentTag = 0xFFFFFFFDu;
    static constexpr uint32_t kCDataTag = 0xFFFFFFFEu;
    static constexpr uint32_t kDataTag = 0xFFFFFFFFu;
    static constexpr uint32_t kLastAttribute = 0x80000000u;

public:
    enum class Kind : uint8_t { Document, Element, Data, CData };

    // A node of the tree, or none (false). Valid while its tree lives and parses nothing else.
    class Node {
    public:
        Node() = default;
        explicit operator bool() const { return index_ != 0; }
        bool operator==(const Node& other) const { return index_ == other.index_ && tree_ == other.tree_; }

        Kind GetKind() const;
        bool IsElement() const { return GetKind() == Kind::Element; }
        // An element's name; empty for the other kinds.
        const char* Name() const;
        size_t NameSize() const;
        // A text node's text. An element's is the text of its first data child (CDATA sections do
        // not count), or of the next one while the text taken starts with a NUL character; empty
        // when it has none.
        const char* Value() const;
        size_t ValueSize() const;
        std::string_view ValueView() const;

        Node Parent() const;
        Node FirstChild() const;
        Node NextSibling() const;
        // Whether the node's name is exactly this (text nodes have the empty name).
        bool HasName(std::string_view name) const;
        // The first child, or the first following sibling, with exactly this name (text nodes have
        // the empty name).
        Node FirstChildNamed(std::string_view name) const;
        Node NextSiblingNamed(std::string_view name) const;

        // The text of the first attribute with exactly this name, or null.
        const char* Attribute(const char* name) const;
        // Attributes in document order: index 0, 1, ... until AttributeName gives null.
        const char* AttributeName(size_t index) const;
        std::string_view AttributeValue(size_t index) const;

    private:
        friend class TaggedTextTree;
        Node(const TaggedTextTree* tree, uint32_t index) : tree_(tree), index_(index) {}
        const NodeRecord& Record() const;
        // The text of an element (its first data child's) or of the document (none).
        std::string_view ElementValueView() const;
        // The attribute at this place in document order, or null past the last.
        const AttributeRecord* AttributeRecordAt(size_t index) const;
        // The node at `index` or the first of its following siblings with this name.
        Node FirstNamedFrom(uint32_t index, std::string_view name) const;
        const TaggedTextTree* tree_ = nullptr;
        // A full word, though indices fit in 32 bits: a cursor stored and read straight back is
        // read as two words, and a load wider than the store before it waits for the store to end.
        uint64_t index_ = 0;
    };

    TaggedTextTree();
    ~TaggedTextTree();
    TaggedTextTree(const TaggedTextTree&) = delete;
    TaggedTextTree& operator=(const TaggedTextTree&) = delete;

    // Parses the NUL-terminated text (`size` bytes before the terminator; the text ends at its first
    // NUL either way) in place. False on a syntax error, a nesting deeper than `maxNesting` or a text
    // too large to index, with the reason in Error(); the tree is then empty and the buffer's
    // contents undefined.
    bool Parse(char* text, size_t size, size_t maxNesting = kMaxTagNesting);
    const char* Error() const { return error_; }
    // Where in the text the last parse stopped on its error, in bytes from the text's start.
    size_t ErrorOffset() const { return errorOffset_; }
    // The deepest element nesting the last parse reached, up to where it stopped.
    size_t DeepestNesting() const { return deepest_; }

    // The document: top-level elements and CDATA sections are its children.
    Node Document() const;
    // The first top-level element, or none.
    Node Root() const;

    // Drops the tree and frees its memory.
    void Clear();

    // Bytes the tree holds now, for measurements.
    size_t AllocatedBytes() const;

private:
    bool Fail(const char* message, const char* at);
    uint32_t NewNode()
    {
        if ((nodeCount_ >> nodeShift_) == nodeChunks_.size())
            AddNodeChunk();
        return nodeCount_++;
    }
    uint32_t NewAttribute()
    {
        if ((attributeCount_ >> attributeShift_) == attributeChunks_.size())
            AddAttributeChunk();
        return attributeCount_++;
    }
    // The record of the node made last.
    NodeRecord& LastNode() { return nodeChunks_.back()[(nodeCount_ - 1) & ((1u << nodeShift_) - 1)]; }
    void AddNodeChunk();
    void AddAttributeChunk();
    NodeRecord& NodeAt(uint32_t index);
    const NodeRecord& NodeAt(uint32_t index) const;
    AttributeRecord& AttributeAt(uint32_t index);
    const AttributeRecord& AttributeAt(uint32_t index) const;

    char* text_ = nullptr;
    const char* error_ = nullptr;
    size_t errorOffset_ = 0;
    size_t deepest_ = 0;
    // Records are handed out in chunks of 1 << shift, so that growing never moves the earlier ones.
    std::vector<std::unique_ptr<NodeRecord[]>> nodeChunks_;
    std::vector<std::unique_ptr<AttributeRecord[]>> attributeChunks_;
    uint32_t nodeShift_ = 8;
    uint32_t attributeShift_ = 6;
    uint32_t nodeCount_ = 0;
    uint32_t attributeCount_ = 0;
};

inline const TaggedTextTree::NodeRecord& TaggedTextTree::NodeAt(uint32_t index) const
{
    return nodeChunks_[index >> nodeShift_][index & ((1u << nodeShift_) - 1)];
}

inline TaggedTextTree::NodeRecord& TaggedTextTree::NodeAt(uint32_t index)
{
    return nodeChunks_[index >> nodeShift_][index & ((1u << nodeShift_) - 1)];
}

inline const TaggedTextTree::AttributeRecord& TaggedTextTree::AttributeAt(uint32_t index) const
{
    return attributeChunks_[index >> attributeShift_][index & ((1u << attributeShift_) - 1)];
}

inline TaggedTextTree::AttributeRecord& TaggedTextTree::AttributeAt(uint32_t index)
{
    return attributeChunks_[index >> attributeShift_][index & ((1u << attributeShift_) - 1)];
}

inline const TaggedTextTree::NodeRecord& TaggedTextTree::Node::Record() const
{
    return tree_->NodeAt(index_);
}

inline TaggedTextTree::Kind TaggedTextTree::Node::GetKind() const
{
    switch (Record().attributes) {
    case kDataTag:
        return Kind::Data;
    case kCDataTag:
        return Kind::CData;
    case kDocumentTag:
        return Kind::Document;
    default:
        return Kind::Element;
    }
}

inline const char* TaggedTextTree::Node::Name() const
{
    const NodeRecord& record = Record();
    return record.attributes < kDocumentTag ? tree_->text_ + record.text : "";
}

inline TaggedTextTree::Node TaggedTextTree::Node::Parent() const
{
    return Node(tree_, Record().parent);
}

inline TaggedTextTree::Node TaggedTextTree::Node::NextSibling() const
{
    return Node(tree_, Record().next);
}

inline TaggedTextTree::Node TaggedTextTree::Node::FirstChild() const
{
    const NodeRecord& record = Record();
    return Node(tree_, record.attributes <= kDocumentTag ? record.extra : 0);
}

namespace TaggedTextDetail {

// Whether a node's name is exactly `name`. Names are a few bytes long, shorter than a library call
// takes to set up.
inline bool NameIs(const char* nodeName, std::string_view name)
{
    // A shorter node name meets its terminator, which no byte of `name` matches.
    for (size_t i = 0; i < name.size(); ++i)
        if (nodeName[i] != name[i])
            return false;
    return nodeName[name.size()] == '\0';
}

} // namespace TaggedTextDetail

inline std::string_view TaggedTextTree::Node::ValueView() const
{
    const NodeRecord& record = Record();
    if (record.attributes >= kCDataTag)
        return { tree_->text_ + record.text, record.extra };
    return ElementValueView();
}

inline const char* TaggedTextTree::Node::Value() const
{
    const std::string_view value = ValueView();
    return value.data() ? value.data() : "";
}

inline bool TaggedTextTree::Node::HasName(std::string_view name) const
{
    const NodeRecord& record = Record();
    // Text nodes have the empty name.
    return record.attributes < kDocumentTag ? TaggedTextDetail::NameIs(tree_->text_ + record.text, name) : name.empty();
}

inline TaggedTextTree::Node TaggedTextTree::Node::FirstNamedFrom(uint32_t index, std::string_view name) const
{
    while (index != 0) {
        const Node node(tree_, index);
        if (node.HasName(name))
            return node;
        index = node.Record().next;
    }
    return {};
}

inline TaggedTextTree::Node TaggedTextTree::Node::FirstChildNamed(std::string_view name) const
{
    return FirstNamedFrom(static_cast<uint32_t>(FirstChild().index_), name);
}

inline TaggedTextTree::Node TaggedTextTree::Node::NextSiblingNamed(std::string_view name) const
{
    return FirstNamedFrom(Record().next, name);
}

inline const char* TaggedTextTree::Node::Attribute(const char* name) const
{
    const NodeRecord& record = Record();
    if (record.attributes == 0 || record.attributes >= kDocumentTag)
        return nullptr;
    const std::string_view wanted(name);
    for (uint32_t index = record.attributes;; ++index) {
        const AttributeRecord& attribute = tree_->AttributeAt(index);
        if (TaggedTextDetail::NameIs(tree_->text_ + attribute.name, wanted))
            return tree_->text_ + attribute.value;
        if (attribute.sizeAndLast & kLastAttribute)
            return nullptr;
    }
}

inline const TaggedTextTree::AttributeRecord* TaggedTextTree::Node::AttributeRecordAt(size_t index) const
{
    const NodeRecord& record = Record();
    if (record.attributes == 0 || record.attributes >= kDocumentTag)
        return nullptr;
    for (uint32_t i = record.attributes;; ++i) {
        const AttributeRecord& attribute = tree_->AttributeAt(i);
        if (i - record.attributes == index)
            return &attribute;
        if (attribute.sizeAndLast & kLastAttribute)
            return nullptr;
    }
}

inline const char* TaggedTextTree::Node::AttributeName(size_t index) const
{
    const AttributeRecord* attribute = AttributeRecordAt(index);
    return attribute ? tree_->text_ + attribute->name : nullptr;
}

inline std::string_view TaggedTextTree::Node::AttributeValue(size_t index) const
{
    const AttributeRecord* attribute = AttributeRecordAt(index);
    if (!attribute)
        return {};
    return { tree_->text_ + attribute->value, attribute->sizeAndLast & ~kLastAttribute };
}

} // namespace QOR

#include "Objects/ForeignSaveCode.h"

#include "Foundation/Files/FileSystem.h"
#include "Foundation/Serialization/TaggedTextTree.h"
#include "Foundation/Text/Base64.h"
#include "Records/ByteCodeFile.h"

#include <cstring>

namespace QOR {
namespace {

using Node = TaggedTextTree::Node;

// An element's text, its value and CDATA pieces joined, as the record readers take it.
std::string TextOf(Node element)
{
    std::string text;
    if (!element)
        return text;
    for (Node child = element.FirstChild(); child; child = child.NextSibling()) {
        if (child.GetKind() == TaggedTextTree::Kind::Data || child.GetKind() == TaggedTextTree::Kind::CData)
            text.append(child.ValueView());
    }
    return text;
}

// The saved form of the element "Code", as ReadSavedCode reads it.
SavedCode SavedCodeOf(Node code)
{
    SavedCode saved;
    saved.byteCode = TextOf(code.FirstChildNamed("ByteCode"));
    if (Node source = code.FirstChildNamed("SourceCode")) {
        saved.hasSource = true;
        saved.source = TextOf(source);
    }
    if (Node offset = code.FirstChildNamed("ByteCodeOffset")) {
        const std::string text = TextOf(offset);
        uint64_t value = 0;
        bool digits = !text.empty();
        for (char c : text) {
            digits = digits && c >= '0' && c <= '9' && value <= 0xFFFFFFFFull;
            value = value * 10 + uint64_t(c - '0');
        }
        saved.hasOffset = digits && value <= 0xFFFFFFFFull;
        saved.offset = uint32_t(value);
    }
    return saved;
}

bool HasNoCode(const SavedCode& saved)
{
    return !saved.hasOffset && saved.byteCode.empty() && (!saved.hasSource || saved.source.empty());
}

} // namespace

struct ForeignSaveCode::Definition {
    std::vector<SavedCode> pieces;                                     // every piece of code in the file
    std::map<std::pair<std::string, std::string>, size_t> handlers;    // (owner, event) -> piece
    std::unordered_set<std::string> sources;                           // source texts of the pieces
    std::unordered_set<std::string> compiled;                          // the pieces' bytes, once made
    bool compiledAll = false;
    std::unordered_set<uint32_t> recordStarts;                         // of "bytecode.dat"
    std::unordered_set<std::string_view> records;                      // their chunks
};

ForeignSaveCode::ForeignSaveCode(std::string savePath, std::string definitionPath, const ByteCodeFile* byteCode)
    : savePath_(std::move(savePath)), definitionPath_(std::move(definitionPath)), byteCode_(byteCode)
{
}

ForeignSaveCode::~ForeignSaveCode() = default;

ForeignSaveCode::Definition& ForeignSaveCode::Content()
{
    if (definition_)
        return *definition_;
    definition_ = std::make_unique<Definition>();
    Definition& content = *definition_;
    // The records of "bytecode.dat" lie one after the other from its start.
    if (byteCode_ != nullptr && byteCode_->IsMapped()) {
        const uint8_t* data = byteCode_->Data();
        const size_t size = byteCode_->Size();
        for (size_t at = 0; size >= 4 && at <= size - 4 && at <= 0xFFFFFFFFu;) {
            const uint32_t length = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                uint32_t(data[at + 3]) << 24;
            if (length > size - at - 4)
                break;
            content.recordStarts.insert(uint32_t(at));
            content.records.insert(std::string_view(reinterpret_cast<const char*>(data) + at + 4, length));
            at += 4 + size_t(length);
        }
    }
    if (definitionPath_.empty() || !FS::FileExists(definitionPath_))
        return content;
    FS::FileBuffer text = FS::ReadFileToBuffer(definitionPath_);
    TaggedTextTree tree;
    if (!text || !tree.Parse(text.Data(), text.Size()))
        return content;
    // Every "Code" of the file, in document order; a handler's belongs to the object record around it.
    std::vector<Node> stack{tree.Root()};
    while (!stack.empty()) {
        const Node node = stack.back();
        stack.pop_back();
        if (!node || !node.IsElement())
            continue;
        if (node.HasName("Code")) {
            const SavedCode saved = SavedCodeOf(node);
            if (saved.hasSource)
                content.sources.insert(saved.source);
            content.pieces.push_back(saved);
            const Node holder = node.Parent();
            if (holder && holder.HasName("EventHandler")) {
                std::string owner;
                for (Node up = holder.Parent(); up; up = up.Parent()) {
                    if (up.IsElement() && up.HasName("object")) {
                        const char* name = up.Attribute("name");
                        owner = name != nullptr ? name : "";
                        break;
                    }
                }
                const std::string event = TextOf(holder.FirstChildNamed("EventName"));
                // The first handler of an event is the one that runs.
                content.handlers.emplace(std::make_pair(owner, event), content.pieces.size() - 1);
            }
            continue;
        }
        std::vector<Node> children;
        for (Node child = node.FirstChild(); child; child = child.NextSibling())
            children.push_back(child);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return content;
}

bool ForeignSaveCode::IsContentCode(const SavedCode& saved)
{
    if (HasNoCode(saved))
        return true;
    Definition& content = Content();
    // Read by the precedence LoadSavedCode gives the fields: what would run is what is judged.
    if (saved.hasOffset)
        return content.recordStarts.count(saved.offset) != 0;
    if (saved.byteCode.empty())
        return content.sources.count(saved.source) != 0;
    std::string bytes;
    Base64Decode(bytes, saved.byteCode.c_str());
    if (bytes.empty())
        return false;
    if (content.records.count(bytes) != 0)
        return true;
    if (!content.compiledAll) {
        content.compiledAll = true;
        for (const SavedCode& piece : content.pieces) {
            ScriptCode code;
            std::string damage;
            LoadSavedCode(code, piece, byteCode_, &damage);
            content.compiled.emplace(code.Code());
        }
    }
    return content.compiled.count(bytes) != 0;
}

bool ForeignSaveCode::DefinitionHandler(std::string_view owner, std::string_view event, ScriptCode& code)
{
    Definition& content = Content();
    const auto found = content.handlers.find(std::make_pair(std::string(owner), std::string(event)));
    if (found == content.handlers.end())
        return false;
    std::string damage;
    LoadSavedCode(code, content.pieces[found->second], byteCode_, &damage);
    return true;
}

ForeignSaveCode* CurrentForeignSaveCode()
{
    return dynamic_cast<ForeignSaveCode*>(CurrentSavedCodeCheck());
}

} // namespace QOR

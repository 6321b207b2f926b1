#include "Progress/TaskListNode.h"

#include "Foundation/Serialization/Serializer.h"
#include "Objects/Scene.h"
#include "Progress/ProgressRecord.h"
#include "Records/RecordFields.h"

#include <cstring>
#include <vector>

namespace QOR {
namespace {

// Scripts may point a Parent anywhere, a node's own child included; a walk up the chain stops after
// this many steps rather than circle for ever.
constexpr int kMaxParentChain = 1024;

// The scene a saved path names. Only a path of a scene's form is looked up or created: any other
// path would leave a stray object in the registry that nothing owns.
Scene* ReadSceneReference(Serializer& in, const char* name)
{
    if (!in.BeginField(name, "Scene*"))
        return nullptr;
    const char* path = in.ReadText();
    Scene* scene = nullptr;
    const size_t length = std::strlen(path);
    if (length > 0 && path[length - 1] == '/')
        scene = dynamic_cast<Scene*>(Scriptable::GetOrCreate(path));
    in.EndField();
    return scene;
}

// A list field of entries `holder` owns, replacing `entries`: each read into a new entry that
// knows its holder.
template <class Entry>
void ReadHeldEntries(Serializer& in, const char* name, const char* typeName,
    std::vector<std::unique_ptr<Entry>>& entries, TaskListNode* holder)
{
    entries.clear();
    Record::ReadListField(in, name, typeName, entries, [holder](Serializer& s, std::unique_ptr<Entry>& entry) {
        entry = std::make_unique<Entry>();
        entry->Deserialize(s);
        entry->SetParent(holder);
    });
    std::erase(entries, nullptr);
}

} // namespace

void TaskListEntry::SetFlag(int flag, bool value)
{
    const uint32_t bit = 1u << (unsigned(flag) & 31u);
    if (value)
        flags_ |= bit;
    else
        flags_ &= ~bit;
}

Scene* TaskListEntry::GetConnectedScene() const
{
    return connectedScene_.Get();
}

void TaskListEntry::SetConnectedScene(Scene* scene)
{
    connectedScene_ = scene;
}

TaskListNode* TaskListEntry::GetParent() const
{
    return parent_.Get();
}

void TaskListEntry::SetParent(TaskListNode* parent)
{
    parent_ = parent;
}

void TaskListEntry::SerializeEntry(Serializer& out) const
{
    Record::WriteReferenceField(out, "ConnectedScene", connectedScene_.Get());
    out.WriteField("ID", id_);
    out.WriteField("DescriptionKey", descriptionKey_);
    out.WriteField("DifLevel", difLevel_);
    out.WriteField("Flags", flags_);
}

void TaskListEntry::DeserializeEntry(Serializer& in)
{
    connectedScene_ = ReadSceneReference(in, "ConnectedScene");
    id_.clear();
    Record::ReadString(in, "ID", "String", id_);
    descriptionKey_.clear();
    Record::ReadString(in, "DescriptionKey", "String", descriptionKey_);
    difLevel_ = DifficultyLevel::Normal;
    Record::ReadInt(in, "DifLevel", "int", difLevel_);
    flags_ = 0;
    ProgressRecord::ReadUInt32(in, "Flags", "uint32_t", flags_);
}

void TaskListNodeHint::Serialize(Serializer& out) const
{
    out.WriteRaw("<hint>");
    SerializeEntry(out);
    out.WriteRaw("</>");
}

void TaskListNodeHint::Deserialize(Serializer& in)
{
    DeserializeEntry(in);
}

TaskListNodeHint* TaskListNodeHint::FromHandle(void* handle)
{
    return Typeable::FromAddressAs<TaskListNodeHint>(handle);
}

TaskListNode::TaskListNode(const TaskListNode& other)
    : TaskListEntry(other), state_(other.state_), maxProgress_(other.maxProgress_), progress_(other.progress_)
{
    CopySubtree(other);
}

TaskListNode& TaskListNode::operator=(const TaskListNode& other)
{
    if (this == &other)
        return *this;
    TaskListEntry::operator=(other);
    state_ = other.state_;
    maxProgress_ = other.maxProgress_;
    progress_ = other.progress_;
    // Built aside first: `other` may be one of this node's own descendants.
    TaskListNode copy(other);
    hints_ = std::move(copy.hints_);
    children_ = std::move(copy.children_);
    for (auto& child : children_)
        child->SetParent(this);
    for (auto& hint : hints_)
        hint->SetParent(this);
    return *this;
}

TaskListNode::~TaskListNode() = default;

void TaskListNode::CopySubtree(const TaskListNode& other)
{
    hints_.clear();
    children_.clear();
    hints_.reserve(other.hints_.size());
    for (const auto& hint : other.hints_)
        AddHint(std::make_unique<TaskListNodeHint>(*hint));
    children_.reserve(other.children_.size());
    for (const auto& child : other.children_)
        AddChild(std::make_unique<TaskListNode>(*child));
}

TaskListNode* TaskListNode::AddChild(std::unique_ptr<TaskListNode> child)
{
    if (!child)
        return nullptr;
    child->SetParent(this);
    children_.push_back(std::move(child));
    return children_.back().get();
}

TaskListNodeHint* TaskListNode::AddHint(std::unique_ptr<TaskListNodeHint> hint)
{
    if (!hint)
        return nullptr;
    hint->SetParent(this);
    hints_.push_back(std::move(hint));
    return hints_.back().get();
}

TaskListNode* TaskListNode::GetChild(std::string_view id) const
{
    for (const auto& child : children_) {
        if (child->GetID() == id)
            return child.get();
    }
    return nullptr;
}

TaskListNode* TaskListNode::GetNode(std::string_view path) const
{
    const TaskListNode* node = this;
    while (true) {
        const size_t slash = path.find('/');
        node = node->GetChild(path.substr(0, slash));
        if (!node || slash == std::string_view::npos)
            return const_cast<TaskListNode*>(node);
        path.remove_prefix(slash + 1);
    }
}

std::string TaskListNode::GetPath() const
{
    std::vector<const TaskListNode*> chain;
    for (const TaskListNode* node = this; node && int(chain.size()) < kMaxParentChain; node = node->GetParent())
        chain.push_back(node);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty() || it != chain.rbegin())
            path.push_back('/');
        path.append((*it)->GetID());
    }
    return path;
}

void TaskListNode::Serialize(Serializer& out) const
{
    out.WriteRaw("<node>");
    SerializeEntry(out);
    out.WriteField("State", state_);
    out.BeginFieldWrite("Hints");
    out.WriteList(hints_, [](Serializer& s, const std::unique_ptr<TaskListNodeHint>& hint) { hint->Serialize(s); });
    out.EndFieldWrite();
    out.BeginFieldWrite("Children");
    out.WriteList(children_, [](Serializer& s, const std::unique_ptr<TaskListNode>& child) { child->Serialize(s); });
    out.EndFieldWrite();
    ProgressRecord::WriteNumber(out, "MaxProgress", maxProgress_);
    ProgressRecord::WriteNumber(out, "Progress", progress_);
    out.WriteRaw("</>");
}

void TaskListNode::Deserialize(Serializer& in)
{
    DeserializeEntry(in);
    state_ = TaskListNodeState::NotStarted;
    Record::ReadInt(in, "State", "int", state_);
    ReadHeldEntries(in, "Hints", "eastl::vector<TaskListNodeHint>", hints_, this);
    ReadHeldEntries(in, "Children", "eastl::vector<TaskListNode>", children_, this);
    maxProgress_ = 0.0;
    ProgressRecord::ReadNumber(in, "MaxProgress", "Number", maxProgress_);
    progress_ = 0.0;
    ProgressRecord::ReadNumber(in, "Progress", "Number", progress_);
}

TaskListNode* TaskListNode::FromHandle(void* handle)
{
    return Typeable::FromAddressAs<TaskListNode>(handle);
}

} // namespace QOR

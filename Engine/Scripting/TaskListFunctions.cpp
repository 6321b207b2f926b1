#include "Scripting/TaskListFunctions.h"

#include "Foundation/Report/Report.h"
#include "Objects/Scene.h"
#include "Progress/TaskList.h"
#include "Progress/TaskListNode.h"
#include "Progress/ProgressLayer.h"
#include "Scripting/CurrentProgress.h"
#include "Scripting/ScriptCall.h"

namespace QOR::Scripting {

// Scripts name task nodes by their path of IDs.
template <> struct ObjectLookupOf<TaskListEntry> {
    static constexpr Lua::ObjectLookup kLookup = FindTaskByPath;
};
template <> struct ObjectLookupOf<TaskListNode> {
    static constexpr Lua::ObjectLookup kLookup = FindTaskByPath;
};

namespace Detail {
template <> struct ClassCodes<TaskListEntry> {
    static constexpr std::array kCodes{TaskListNode::kTypeCode, TaskListNodeHint::kTypeCode, TaskListEntry::kTypeCode};
};
template <> struct ClassCodes<TaskListNode> {
    static constexpr std::array kCodes{TaskListNode::kTypeCode};
};
} // namespace Detail

namespace {

TaskList* GameTaskList()
{
    ProgressLayer* progress = CurrentProgress();
    return progress != nullptr ? &progress->Tasks() : nullptr;
}

// A tree deeper than this is a fault, not content; the walk gives up rather than loop.
constexpr int kMaxTaskDepth = 1024;

// Whether making `parent` the parent of `entry` would close a loop of parents: the path of a node
// follows its parents, and would never end.
bool WouldMakeCycle(const TaskListEntry& entry, const TaskListNode* parent)
{
    int depth = 0;
    for (const TaskListNode* step = parent; step != nullptr; step = step->GetParent()) {
        if (step == &entry || ++depth > kMaxTaskDepth)
            return true;
    }
    return false;
}

void SetParent(TaskListEntry& entry, TaskListNode* parent)
{
    if (WouldMakeCycle(entry, parent)) {
        ReportWarning("Task entry `%s` cannot be placed under itself", entry.GetID().c_str());
        return;
    }
    entry.SetParent(parent);
}

// The entry takes only the low five bits of the number: bit 32 is bit 0.
void SetFlag(TaskListEntry& entry, int32_t bit)
{
    entry.SetFlag(bit, true);
}

void UnsetFlag(TaskListEntry& entry, int32_t bit)
{
    entry.SetFlag(bit, false);
}

bool Start(TaskListNode& node, bool withChildren)
{
    TaskList* list = GameTaskList();
    return list != nullptr && list->Start(node, withChildren);
}

bool Complete(TaskListNode& node)
{
    TaskList* list = GameTaskList();
    return list != nullptr && list->Complete(node);
}

// A negative or NaN amount is refused with a warning by the list: progress never runs backwards.
void AddProgress(TaskListNode& node, double amount)
{
    if (TaskList* list = GameTaskList())
        list->AddProgress(node, amount);
}

double GetProgress(TaskListNode& node)
{
    return TaskList::GetProgress(node);
}

int32_t GetChildrenCount(TaskListNode& node)
{
    return int32_t(node.GetChildrenCount());
}

TaskListNode* GetNthChild(TaskListNode& node, int32_t n)
{
    return n >= 0 ? node.GetNthChild(size_t(n)) : nullptr;
}

int32_t GetHintCount(TaskListNode& node)
{
    return int32_t(node.GetHintCount());
}

TaskListNodeHint* GetNthHint(TaskListNode& node, int32_t n)
{
    return n >= 0 ? node.GetNthHint(size_t(n)) : nullptr;
}

} // namespace

template <FunctionName Name, auto Operation> inline constexpr luaL_Reg EntryRow = Row<TaskListEntry, Name, Operation>;
template <FunctionName Name, auto Operation> inline constexpr luaL_Reg NodeRow = Row<TaskListNode, Name, Operation>;

const luaL_Reg kTaskListFunctions[] = {
    // SetConnectedScene(entry, scene or nil)
    EntryRow<"SetConnectedScene", &TaskListEntry::SetConnectedScene>,
    // GetConnectedScene(entry) -> scene or nil
    EntryRow<"GetConnectedScene", &TaskListEntry::GetConnectedScene>,
    // SetID(entry, ID)
    EntryRow<"SetID", &TaskListEntry::SetID>,
    // GetID(entry) -> ID
    EntryRow<"GetID", &TaskListEntry::GetID>,
    // SetDescriptionKey(entry, key)
    EntryRow<"SetDescriptionKey", &TaskListEntry::SetDescriptionKey>,
    // GetDescriptionKey(entry) -> key
    EntryRow<"GetDescriptionKey", &TaskListEntry::GetDescriptionKey>,
    // SetDifLevel(entry, DifficultyLevel number)
    EntryRow<"SetDifLevel", &TaskListEntry::SetDifLevel>,
    // GetDifLevel(entry) -> DifficultyLevel number
    EntryRow<"GetDifLevel", &TaskListEntry::GetDifLevel>,
    // SetParent(entry, node or nil): the parent's children stay as they are; a loop of parents is refused
    EntryRow<"SetParent", &SetParent>,
    // GetParent(entry) -> node or nil
    EntryRow<"GetParent", &TaskListEntry::GetParent>,
    // SetFlag(entry, TaskListFlags bit)
    EntryRow<"SetFlag", &SetFlag>,
    // UnsetFlag(entry, TaskListFlags bit)
    EntryRow<"UnsetFlag", &UnsetFlag>,
    // GetFlag(entry, TaskListFlags bit) -> boolean
    EntryRow<"GetFlag", &TaskListEntry::GetFlag>,
    // GetState(node) -> TaskListNodeState number
    NodeRow<"GetState", &TaskListNode::GetState>,
    // Start(node, with children) -> boolean: false when it was started before
    NodeRow<"Start", &Start>,
    // Complete(node) -> boolean: false when it was complete before
    NodeRow<"Complete", &Complete>,
    // GetChild(node, ID) -> child node or nil
    NodeRow<"GetChild", &TaskListNode::GetChild>,
    // GetNode(node, path) -> node below or nil
    NodeRow<"GetNode", &TaskListNode::GetNode>,
    // AddProgress(node, amount): a negative amount is refused
    NodeRow<"AddProgress", &AddProgress>,
    // GetProgress(node) -> number from 0 to 1
    NodeRow<"GetProgress", &GetProgress>,
    // GetChildrenCount(node) -> number
    NodeRow<"GetChildrenCount", &GetChildrenCount>,
    // GetNthChild(node, n) -> child of index n (from 0), nil outside the list
    NodeRow<"GetNthChild", &GetNthChild>,
    // GetHintCount(node) -> number
    NodeRow<"GetHintCount", &GetHintCount>,
    // GetNthHint(node, n) -> hint of index n (from 0), nil outside the list
    NodeRow<"GetNthHint", &GetNthHint>,
    kEndOfTable,
};

} // namespace QOR::Scripting

#pragma once

#include "Foundation/Lifetime/Typeable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QOR {

class Scene;
class Serializer;
class TaskListNode;

// The difficulty an entry is meant for (the script enumeration DifficultyLevel).
struct DifficultyLevel {
    enum Type : int { Easy = 0, Normal = 1, Hard = 2 };
};

// Flag bit numbers of a task-list entry (the script enumeration TaskListFlags).
struct TaskListFlags {
    enum : int { Optional = 0, Locked = 1, Hidden = 2 };
};

// Stages of a node (the script enumeration TaskListNodeState). Completed is final.
struct TaskListNodeState {
    enum : int { NotStarted = 0, Started = 1, InProgress = 2, Completed = 3 };
};

// What nodes and hints share: the scene they belong to, the ID among their siblings, the text key,
// the difficulty and the flags.
//
// Scripts hold entries as light userdata of their address. Every entry lives in the process-wide
// table of live instances (Typeable), so a script handle from before a game load, or to an entry
// a list has dropped, resolves to nothing (FromHandle) instead of to freed memory.
class TaskListEntry : public Typeable {
public:
    static constexpr uint32_t kTypeCode = MakeTypeCode("TLEN");

    TaskListEntry() = default;
    TaskListEntry(const TaskListEntry&) = default;
    TaskListEntry& operator=(const TaskListEntry&) = default;
    uint32_t GetTypeableType() const override { return kTypeCode; }

    // Null once the scene has been destroyed.
    Scene* GetConnectedScene() const;
    void SetConnectedScene(Scene* scene);
    const std::string& GetID() const { return id_; }
    void SetID(std::string id) { id_ = std::move(id); }
    const std::string& GetDescriptionKey() const { return descriptionKey_; }
    void SetDescriptionKey(std::string key) { descriptionKey_ = std::move(key); }
    int GetDifLevel() const { return difLevel_; }
    void SetDifLevel(int level) { difLevel_ = level; }
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    // Only the low five bits of a flag number count: 32 names bit 0 again.
    bool GetFlag(int flag) const { return ((flags_ >> (unsigned(flag) & 31u)) & 1u) != 0; }
    void SetFlag(int flag, bool value);

    // The node that holds this entry; null for a root, and once that node has died. Scripts may
    // point it elsewhere; the holder stays the owner.
    TaskListNode* GetParent() const;
    void SetParent(TaskListNode* parent);

protected:
    // The fields every entry writes and reads, with the cursor inside its element.
    void SerializeEntry(Serializer& out) const;
    void DeserializeEntry(Serializer& in);

private:
    WeakRef<Scene> connectedScene_;
    std::string id_;
    std::string descriptionKey_;
    int difLevel_ = DifficultyLevel::Normal;
    WeakRef<TaskListNode> parent_; // not saved
    uint32_t flags_ = 0;
};

// A short hint text attached to a node.
class TaskListNodeHint : public TaskListEntry {
public:
    static constexpr uint32_t kTypeCode = MakeTypeCode("TLHN");
    uint32_t GetTypeableType() const override { return kTypeCode; }

    // The element "hint".
    void Serialize(Serializer& out) const;
    void Deserialize(Serializer& in);

    // The live hint a script handle names, or null.
    static TaskListNodeHint* FromHandle(void* handle);
};

// One objective with its sub-objectives and hints. A node owns its children and hints; each lives
// at one address for its whole life (lists hold them by pointer), so a handle taken from a child
// stays good while siblings are added or removed. Copying a node copies its whole subtree into new
// entries; the copies' parents are the copied nodes.
//
// Starting, completing and progress go through the TaskList, which raises the global events.
class TaskListNode : public TaskListEntry {
public:
    static constexpr uint32_t kTypeCode = MakeTypeCode("TLND");

    TaskListNode() = default;
    TaskListNode(const TaskListNode& other);
    TaskListNode& operator=(const TaskListNode& other);
    ~TaskListNode() override;
    uint32_t GetTypeableType() const override { return kTypeCode; }

    int GetState() const { return state_; }
    void SetState(int state) { state_ = state; }
    double GetMaxProgress() const { return maxProgress_; }
    void SetMaxProgress(double value) { maxProgress_ = value; }
    double GetProgressValue() const { return progress_; }
    void SetProgressValue(double value) { progress_ = value; }

    // --- children and hints ----------------------------------------------------------------------
    size_t GetChildrenCount() const { return children_.size(); }
    // Null outside the list.
    TaskListNode* GetNthChild(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
    // Takes the child (last in order) and becomes its parent.
    TaskListNode* AddChild(std::unique_ptr<TaskListNode> child);
    size_t GetHintCount() const { return hints_.size(); }
    TaskListNodeHint* GetNthHint(size_t index) const { return index < hints_.size() ? hints_[index].get() : nullptr; }
    TaskListNodeHint* AddHint(std::unique_ptr<TaskListNodeHint> hint);

    // The first direct child whose ID is exactly `id`; null when none.
    TaskListNode* GetChild(std::string_view id) const;
    // The path's components, separated by "/", looked up child by child; null as soon as one is
    // missing. The empty path names no child.
    TaskListNode* GetNode(std::string_view path) const;
    // The IDs from the root down to this node, joined with "/".
    std::string GetPath() const;

    // The element "node".
    void Serialize(Serializer& out) const;
    void Deserialize(Serializer& in);

    // The live node a script handle names, or null (a stale handle, a hint, another kind).
    static TaskListNode* FromHandle(void* handle);

private:
    void CopySubtree(const TaskListNode& other);

    std::vector<std::unique_ptr<TaskListNodeHint>> hints_;
    std::vector<std::unique_ptr<TaskListNode>> children_;
    int state_ = TaskListNodeState::NotStarted;
    double maxProgress_ = 0.0;
    double progress_ = 0.0;
};

} // namespace QOR

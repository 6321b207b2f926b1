#pragma once

#include "Progress/GlobalEventSink.h"
#include "Progress/TaskListNode.h"

#include <memory>
#include <string_view>
#include <vector>

namespace QOR {

class Serializer;

using TaskListRoots = std::vector<std::unique_ptr<TaskListNode>>;

// The first component of the path among the roots (exact ID), the rest child by child from that
// root; a path of one component gives the root itself. Null as soon as a component is missing.
TaskListNode* FindTaskNodeByPath(const TaskListRoots& roots, std::string_view path);

// The game's to-do tree: the root nodes, which it owns, and the operations that move nodes through
// their stages and raise "TaskListNodeStarted;<path>" and "TaskListNodeFinished;<path>".
class TaskList {
public:
    void SetEventSink(GlobalEventSink sink) { events_ = sink; }

    const TaskListRoots& GetRoots() const { return roots_; }
    TaskListNode* AddRoot(std::unique_ptr<TaskListNode> node);
    // Every node goes; script handles to them resolve to nothing from then on.
    void Clear() { roots_.clear(); }
    TaskListNode* Find(std::string_view path) const { return FindTaskNodeByPath(roots_, path); }

    // NotStarted becomes Started with its event, and with `recursive` so do the children not
    // started yet. False, without an event, for a node that was not NotStarted.
    bool Start(TaskListNode& node, bool recursive);
    // Completed with its event; a parent that was Started becomes InProgress and is completed in
    // turn once none of its children is unfinished. False, without an event, when already done.
    bool Complete(TaskListNode& node);
    // A Started node becomes InProgress. Progress that reaches MaxProgress (above 0) stops there and
    // completes the node in the same call. A negative or not-a-number amount is refused with a
    // warning; false then.
    bool AddProgress(TaskListNode& node, double amount);
    // In [0, 1]: 0 not started, 1 completed, else the mean of the own share (when MaxProgress is
    // not 0) and every child's value.
    static double GetProgress(const TaskListNode& node);

    // The Game's field "TaskList": the element "TaskList" holding the field "Tasks".
    void Serialize(Serializer& out) const;
    // Reads the field when present; the old nodes go, and with them every handle to them.
    void Deserialize(Serializer& in);

private:
    void Raise(const char* prefix, const TaskListNode& node) const;

    TaskListRoots roots_;
    GlobalEventSink events_;
};

} // namespace QOR

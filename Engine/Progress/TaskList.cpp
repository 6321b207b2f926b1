#include "Progress/TaskList.h"

#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Records/RecordFields.h"

#include <cmath>
#include <string>

namespace QOR {

TaskListNode* FindTaskNodeByPath(const TaskListRoots& roots, std::string_view path)
{
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    for (const auto& root : roots) {
        if (root->GetID() != first)
            continue;
        return slash == std::string_view::npos ? root.get() : root->GetNode(path.substr(slash + 1));
    }
    return nullptr;
}

TaskListNode* TaskList::AddRoot(std::unique_ptr<TaskListNode> node)
{
    if (!node)
        return nullptr;
    node->SetParent(nullptr);
    roots_.push_back(std::move(node));
    return roots_.back().get();
}

void TaskList::Raise(const char* prefix, const TaskListNode& node) const
{
    const std::string name = prefix + node.GetPath();
    events_.Raise(name.c_str(), Property());
}

bool TaskList::Start(TaskListNode& node, bool recursive)
{
    if (node.GetState() != TaskListNodeState::NotStarted)
        return false;
    node.SetState(TaskListNodeState::Started);
    Raise("TaskListNodeStarted;", node);
    if (recursive) {
        for (size_t i = 0; i < node.GetChildrenCount(); ++i)
            Start(*node.GetNthChild(i), true);
    }
    return true;
}

bool TaskList::Complete(TaskListNode& node)
{
    if (node.GetState() == TaskListNodeState::Completed)
        return false;
    // Up the chain one completion at a time; each step completes a node that was not, so even a
    // Parent chain that a script bent into a circle ends.
    TaskListNode* current = &node;
    while (current) {
        current->SetState(TaskListNodeState::Completed);
        Raise("TaskListNodeFinished;", *current);
        TaskListNode* parent = current->GetParent();
        if (!parent)
            break;
        if (parent->GetState() == TaskListNodeState::Started)
            parent->SetState(TaskListNodeState::InProgress);
        if (parent->GetState() == TaskListNodeState::Completed)
            break;
        for (size_t i = 0; i < parent->GetChildrenCount(); ++i) {
            if (parent->GetNthChild(i)->GetState() != TaskListNodeState::Completed) {
                parent = nullptr;
                break;
            }
        }
        current = parent;
    }
    return true;
}

bool TaskList::AddProgress(TaskListNode& node, double amount)
{
    if (!(amount >= 0.0)) {
        ReportWarning("Refusing progress (%g) on task `%s`: progress only grows", amount, node.GetPath().c_str());
        return false;
    }
    if (node.GetState() == TaskListNodeState::Started)
        node.SetState(TaskListNodeState::InProgress);
    node.SetProgressValue(node.GetProgressValue() + amount);
    const double maximum = node.GetMaxProgress();
    if (maximum > 0.0 && node.GetProgressValue() >= maximum) {
        node.SetProgressValue(maximum);
        Complete(node);
    }
    return true;
}

double TaskList::GetProgress(const TaskListNode& node)
{
    switch (node.GetState()) {
    case TaskListNodeState::NotStarted:
        return 0.0;
    case TaskListNodeState::Completed:
        return 1.0;
    default:
        break;
    }
    double sum = 0.0;
    size_t count = 0;
    if (node.GetMaxProgress() != 0.0) {
        sum += node.GetProgressValue() / node.GetMaxProgress();
        ++count;
    }
    for (size_t i = 0; i < node.GetChildrenCount(); ++i) {
        sum += GetProgress(*node.GetNthChild(i));
        ++count;
    }
    const double mean = count == 0 ? 0.0 : sum / double(count);
    // Progress a script set past the maximum, or a maximum below 0, stays inside the range.
    return mean < 0.0 ? 0.0 : mean > 1.0 ? 1.0 : mean;
}

void TaskList::Serialize(Serializer& out) const
{
    out.WriteRaw("<TaskList><Tasks>");
    out.WriteList(roots_, [](Serializer& s, const std::unique_ptr<TaskListNode>& node) { node->Serialize(s); });
    out.WriteRaw("</></>");
}

void TaskList::Deserialize(Serializer& in)
{
    if (!in.BeginElement("TaskList", "TaskList"))
        return;
    TaskListRoots roots;
    if (Record::ReadListField(in, "Tasks", "eastl::vector<TaskListNode>", roots,
            [](Serializer& s, std::unique_ptr<TaskListNode>& node) {
                node = std::make_unique<TaskListNode>();
                node->Deserialize(s);
            })) {
        std::erase(roots, nullptr);
        roots_ = std::move(roots);
    }
    in.EndElement();
}

} // namespace QOR

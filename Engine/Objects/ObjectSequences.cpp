// The sequence operations of Object: which of its sequences is current, and starting, stopping,
// restarting and advancing it by scripts' orders.
#include "Objects/Object.h"

#include <cstring>

namespace QOR {

Sequence* Object::CurrentSequenceRecord()
{
    if (currentSequence_ < 0 || size_t(currentSequence_) >= sequences_.size())
        return nullptr;
    return &sequences_[size_t(currentSequence_)];
}

void Object::ForgetStoppedSequence()
{
    const Sequence* current = CurrentSequenceRecord();
    if (!current || !current->IsRunning()) {
        currentSequence_ = -1;
        ForgetQuietness();
    }
}

void Object::StartSequence(const char* name)
{
    SetDirty();
    if (!name)
        return;
    int found = -1;
    for (size_t i = 0; i < sequences_.size(); ++i) {
        const Symbol stored = sequences_[i].Name;
        if (stored.c_str() == name || std::strcmp(stored.c_str(), name) == 0) {
            found = int(i);
            break;
        }
    }
    if (found < 0)
        return;
    // The running current sequence goes on; one that has stopped but is still named current (read
    // so from a record, say) starts again, or its name could never start it.
    if (found == currentSequence_ && sequences_[size_t(found)].IsRunning())
        return;
    if (Sequence* current = CurrentSequenceRecord())
        current->Stop();
    currentSequence_ = found;
    ForgetQuietness();
    Sequence& sequence = sequences_[size_t(found)];
    if (!sequence.IsRunning()) {
        const WeakRef<Object> self(this);
        sequence.Start();
        if (!self)
            return;
    }
    ForgetStoppedSequence();
}

void Object::StopSequence()
{
    SetDirty();
    if (Sequence* current = CurrentSequenceRecord())
        current->Stop();
    currentSequence_ = -1;
    ForgetQuietness();
}

void Object::RestartSequence()
{
    SetDirty();
    Sequence* current = CurrentSequenceRecord();
    if (!current)
        return;
    const WeakRef<Object> self(this);
    current->Start();
    if (self)
        ForgetStoppedSequence();
}

void Object::AdvanceSequence()
{
    Sequence* current = CurrentSequenceRecord();
    if (!current)
        return;
    if (current->IsRunning()) {
        SetDirty();
        const WeakRef<Object> self(this);
        current->AdvanceOnRequest();
        if (!self)
            return;
    }
    ForgetStoppedSequence();
}

const char* Object::GetCurrentSequenceName() const
{
    if (currentSequence_ < 0 || size_t(currentSequence_) >= sequences_.size())
        return "";
    return sequences_[size_t(currentSequence_)].Name.c_str();
}

int Object::GetCurrentSequencePointType() const
{
    if (currentSequence_ < 0 || size_t(currentSequence_) >= sequences_.size())
        return -1;
    const Sequence& current = sequences_[size_t(currentSequence_)];
    if (!current.IsRunning() || size_t(current.NextPoint) >= current.Points.size())
        return -1;
    return current.Points[size_t(current.NextPoint)].Type;
}

} // namespace QOR

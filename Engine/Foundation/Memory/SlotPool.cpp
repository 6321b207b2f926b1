#include "Foundation/Memory/SlotPool.h"

#include <cassert>
#include <new>

#ifdef QOR_ADDRESS_SANITIZED
#include <sanitizer/asan_interface.h>
#define QOR_POISON(address, bytes) ASAN_POISON_MEMORY_REGION(address, bytes)
#define QOR_UNPOISON(address, bytes) ASAN_UNPOISON_MEMORY_REGION(address, bytes)
#else
#define QOR_POISON(address, bytes) ((void)(address), (void)(bytes))
#define QOR_UNPOISON(address, bytes) ((void)(address), (void)(bytes))
#endif

namespace QOR {

// The head of a slab, in its first bytes; the slots follow from kSlotsStart. A slab is aligned to
// its size, so a block finds its slab by clearing the low bits of its address.
struct SlotPool::Slab {
    Slab* previous;   // in the class's partial list
    Slab* next;
    void* freed;      // freed slots, each holding the address of the next
    char* untouched;  // the first slot never handed out; the slots from here to `end` follow it
    char* end;        // the end of the last whole slot
    uint32_t live;
    uint32_t slotBytes;
    bool listed; // in the class's partial list

    bool HasRoom() const { return freed || size_t(end - untouched) >= slotBytes; }
};

namespace {

constexpr size_t kSlotsStart = SlotPool::kMaxGranularity;
static_assert(sizeof(void*) <= 8 && kSlotsStart >= 64, "the slab's head fits before its first slot");

} // namespace

SlotPool::SlotPool(size_t granularity) : granularity_(granularity)
{
    static_assert(sizeof(Slab) <= kSlotsStart);
    assert(granularity >= 8 && granularity <= kMaxGranularity && (granularity & (granularity - 1)) == 0);
}

SlotPool::~SlotPool()
{
    for (SizeClass& sizeClass : classes_) {
        if (sizeClass.spare)
            Release(sizeClass.spare);
    }
}

SlotPool::Slab* SlotPool::TakeSlab(size_t classIndex)
{
    SizeClass& sizeClass = classes_[classIndex];
    Slab* slab = sizeClass.spare;
    if (slab) {
        sizeClass.spare = nullptr;
    } else {
        void* memory = ::operator new(kSlabBytes, std::align_val_t(kSlabBytes));
        ++slabCount_;
        slab = static_cast<Slab*>(memory);
        slab->slotBytes = uint32_t((classIndex + 1) * granularity_);
        const size_t slots = (kSlabBytes - kSlotsStart) / slab->slotBytes;
        slab->end = static_cast<char*>(memory) + kSlotsStart + slots * slab->slotBytes;
        QOR_POISON(static_cast<char*>(memory) + kSlotsStart, kSlabBytes - kSlotsStart);
    }
    // Empty, from the first slot on: the next blocks lie side by side in address order.
    slab->freed = nullptr;
    slab->untouched = reinterpret_cast<char*>(slab) + kSlotsStart;
    slab->live = 0;
    slab->listed = false;
    Link(sizeClass, slab);
    return slab;
}

void SlotPool::Link(SizeClass& sizeClass, Slab* slab)
{
    slab->previous = nullptr;
    slab->next = sizeClass.partial;
    if (sizeClass.partial)
        sizeClass.partial->previous = slab;
    sizeClass.partial = slab;
    slab->listed = true;
}

void SlotPool::Unlink(SizeClass& sizeClass, Slab* slab)
{
    if (slab->previous)
        slab->previous->next = slab->next;
    else
        sizeClass.partial = slab->next;
    if (slab->next)
        slab->next->previous = slab->previous;
    slab->listed = false;
}

void SlotPool::Release(Slab* slab)
{
    // The heap's own checks look at the whole slab again.
    QOR_UNPOISON(slab, kSlabBytes);
    ::operator delete(slab, std::align_val_t(kSlabBytes));
    --slabCount_;
}

void* SlotPool::Allocate(size_t size)
{
    if (size == 0)
        size = 1;
    if (size > kMaxBlockBytes)
        return ::operator new(size, std::align_val_t(granularity_));
    const size_t classIndex = (size - 1) / granularity_;
    SizeClass& sizeClass = classes_[classIndex];
    Slab* slab = sizeClass.partial ? sizeClass.partial : TakeSlab(classIndex);
    void* block;
    if (slab->freed) {
        block = slab->freed;
        QOR_UNPOISON(block, sizeof(void*));
        slab->freed = *static_cast<void**>(block);
    } else {
        block = slab->untouched;
        slab->untouched += slab->slotBytes;
    }
    QOR_UNPOISON(block, size);
    ++slab->live;
    ++liveBlocks_;
    if (!slab->HasRoom())
        Unlink(sizeClass, slab);
    return block;
}

void SlotPool::Free(void* block, size_t size)
{
    if (!block)
        return;
    if (size == 0)
        size = 1;
    if (size > kMaxBlockBytes) {
        ::operator delete(block, std::align_val_t(granularity_));
        return;
    }
    const size_t classIndex = (size - 1) / granularity_;
    SizeClass& sizeClass = classes_[classIndex];
    Slab* slab = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kSlabBytes - 1));
    assert(slab->slotBytes == (classIndex + 1) * granularity_ && slab->live > 0);
    QOR_UNPOISON(block, sizeof(void*));
    *static_cast<void**>(block) = slab->freed;
    slab->freed = block;
    QOR_POISON(block, slab->slotBytes);
    --slab->live;
    --liveBlocks_;
    if (slab->live == 0) {
        if (slab->listed)
            Unlink(sizeClass, slab);
        if (sizeClass.spare) {
            Release(slab);
        } else {
            QOR_POISON(reinterpret_cast<char*>(slab) + kSlotsStart, kSlabBytes - kSlotsStart);
            sizeClass.spare = slab;
        }
    } else if (!slab->listed) {
        Link(sizeClass, slab);
    }
}

void* ClassSlots::Allocate(size_t size, std::align_val_t alignment)
{
    if (!Pooled(alignment))
        return ::operator new(size, alignment);
    if (!pool_)
        pool_ = new SlotPool(granularity_);
    return pool_->Allocate(size);
}

void ClassSlots::Free(void* block, size_t size, std::align_val_t alignment)
{
    if (!Pooled(alignment))
        ::operator delete(block, size, alignment);
    else if (block)
        pool_->Free(block, size);
}

} // namespace QOR

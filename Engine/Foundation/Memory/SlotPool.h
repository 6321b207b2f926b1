#pragma once

// The memory module: a pool for the many small objects of a few sizes that per-frame loops walk.
// Includes nothing else of the engine.

#include <cstddef>
#include <cstdint>
#include <new>

namespace QOR {

// True in builds checked by AddressSanitizer. A pool hands its blocks out of large slabs, and the
// leak checker sees the slab, which the pool keeps reachable, never the block in it: there, a class
// that serves itself from a pool should take the global heap instead, so that a lost object is
// still reported. The pool itself poisons what it does not hand out, so that its own tests catch a
// block used after its free.
#if defined(__SANITIZE_ADDRESS__)
#define QOR_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_ADDRESS_SANITIZED 1
#endif
#endif
#ifdef QOR_ADDRESS_SANITIZED
inline constexpr bool kLeakCheckedBuild = true;
#else
inline constexpr bool kLeakCheckedBuild = false;
#endif

// Blocks of up to kMaxBlockBytes, carved side by side out of 64 KB slabs, one run of slabs per size
// class. Objects made one after another thus lie at regular addresses, which a loop over them reads
// as a stream, where the general heap puts each wherever its history left room and adds a header.
//
// The size classes step by the pool's granularity, which is also every block's alignment (a power of
// two from 8 to 64): a class with a wider alignment than the heap's gets a pool of its own. Larger
// requests go to the global heap. A slab whose last block is freed goes back to the heap, except one
// per class kept for the next blocks, so what the pool holds stays bounded by what is live.
//
// One thread only; the callers say which.
class SlotPool {
public:
    static constexpr size_t kSlabBytes = 64 * 1024;
    static constexpr size_t kMaxBlockBytes = 2048;
    static constexpr size_t kMaxGranularity = 64;

    explicit SlotPool(size_t granularity);
    // Gives the empty slabs back. A slab that still holds a live block stays with the heap, where the
    // leak checker reports it: a pool must outlive its blocks.
    ~SlotPool();
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;

    // A block of `size` bytes (0 counts as 1), aligned to the granularity. Throws std::bad_alloc
    // when the heap has no room for a new slab, as operator new does.
    void* Allocate(size_t size);
    // `block` came from Allocate(size) of this pool, with the same size; null does nothing.
    void Free(void* block, size_t size);

    size_t Granularity() const { return granularity_; }
    size_t LiveBlocks() const { return liveBlocks_; }
    size_t SlabCount() const { return slabCount_; }

private:
    struct Slab;
    struct SizeClass {
        Slab* partial = nullptr; // slabs with a live block and a free slot, most recently freed into first
        Slab* spare = nullptr;   // an empty slab kept for the next block
    };

    Slab* TakeSlab(size_t classIndex);
    void Link(SizeClass& sizeClass, Slab* slab);
    void Unlink(SizeClass& sizeClass, Slab* slab);
    void Release(Slab* slab);

    size_t granularity_;
    size_t liveBlocks_ = 0;
    size_t slabCount_ = 0;
    SizeClass classes_[kMaxBlockBytes / 8];
};

// What a class's own operator new and sized operator delete hand their work to: a pool made at the
// first block and never destroyed, since a block may be deleted by a static owner while the program
// exits (it then holds what was still live plus at most one empty slab per size). In leak-checked
// builds each block comes from the global heap instead, so that a lost one is reported. Blocks
// aligned wider than the granularity come from the global heap too. Constant-initialised, so a
// namespace-scope instance serves from before any dynamic initialisation.
class ClassSlots {
public:
    explicit constexpr ClassSlots(size_t granularity) : granularity_(granularity) {}
    ClassSlots(const ClassSlots&) = delete;
    ClassSlots& operator=(const ClassSlots&) = delete;

    void* Allocate(size_t size, std::align_val_t alignment = std::align_val_t(__STDCPP_DEFAULT_NEW_ALIGNMENT__));
    void Free(void* block, size_t size,
        std::align_val_t alignment = std::align_val_t(__STDCPP_DEFAULT_NEW_ALIGNMENT__));

private:
    bool Pooled(std::align_val_t alignment) const
    {
        return !kLeakCheckedBuild && size_t(alignment) <= granularity_;
    }

    size_t granularity_;
    SlotPool* pool_ = nullptr;
};

} // namespace QOR

#pragma once

#include <cstdint>
#include <vector>

namespace QOR {

// Places rectangles in one square page by shelves: rows as tall as the first rectangle put there,
// filled from the left. A freed place is taken again by a rectangle that fits its width in a row tall
// enough; free places beside each other join, a free place at the end of a row gives its width back,
// and an empty last row gives its height back. Not locked: its owner guards it.
class AtlasPacker {
public:
    struct Place {
        int32_t x = 0;
        int32_t y = 0;
    };

    explicit AtlasPacker(int32_t size) : size_(size) {}

    // A place for width x height, or false when the page has none (sizes of 0 or less, or larger
    // than the page, never fit).
    bool Allocate(int32_t width, int32_t height, Place& place);
    // Gives back the place Allocate returned with that width; any other answers false and changes
    // nothing.
    bool Free(Place place, int32_t width);
    bool IsEmpty() const { return shelves_.empty(); }
    int32_t Size() const { return size_; }

private:
    struct Slot {
        int32_t x = 0;
        int32_t width = 0;
        bool used = false;
    };
    struct Shelf {
        int32_t y = 0;
        int32_t height = 0;
        int32_t end = 0; // the width taken from the left, free places inside it included
        std::vector<Slot> slots; // by x, covering [0, end)
    };

    // A free slot at least width wide in a row from height to twice its height (rows much taller
    // would waste their height), the one leaving the least width; false when there is none.
    bool ReuseSlot(int32_t width, int32_t height, Place& place);

    int32_t size_ = 0;
    std::vector<Shelf> shelves_; // by y, each below the one before
};

} // namespace QOR

#include "Foundation/Renderer/AtlasPacker.h"

#include <algorithm>

namespace QOR {

bool AtlasPacker::ReuseSlot(int32_t width, int32_t height, Place& place)
{
    Shelf* bestShelf = nullptr;
    size_t bestSlot = 0;
    int32_t bestWaste = 0;
    for (Shelf& shelf : shelves_) {
        if (shelf.height < height || shelf.height / 2 > height)
            continue;
        for (size_t i = 0; i < shelf.slots.size(); ++i) {
            const Slot& slot = shelf.slots[i];
            if (slot.used || slot.width < width)
                continue;
            const int32_t waste = slot.width - width;
            if (bestShelf == nullptr || waste < bestWaste) {
                bestShelf = &shelf;
                bestSlot = i;
                bestWaste = waste;
            }
        }
    }
    if (bestShelf == nullptr)
        return false;
    std::vector<Slot>& slots = bestShelf->slots;
    Slot& slot = slots[bestSlot];
    place = Place{slot.x, bestShelf->y};
    if (slot.width > width) {
        const Slot rest{slot.x + width, slot.width - width, false};
        slot.width = width;
        slot.used = true;
        slots.insert(slots.begin() + long(bestSlot) + 1, rest);
    } else {
        slot.used = true;
    }
    return true;
}

bool AtlasPacker::Allocate(int32_t width, int32_t height, Place& place)
{
    if (width <= 0 || height <= 0 || width > size_ || height > size_)
        return false;
    if (ReuseSlot(width, height, place))
        return true;
    // The end of a row tall enough, but not so tall that the row's height is mostly wasted.
    for (Shelf& shelf : shelves_) {
        if (shelf.height < height || shelf.height / 2 > height || size_ - shelf.end < width)
            continue;
        place = Place{shelf.end, shelf.y};
        shelf.slots.push_back(Slot{shelf.end, width, true});
        shelf.end += width;
        return true;
    }
    const int32_t top = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height;
    if (size_ - top < height)
        return false;
    Shelf shelf;
    shelf.y = top;
    shelf.height = height;
    shelf.end = width;
    shelf.slots.push_back(Slot{0, width, true});
    shelves_.push_back(std::move(shelf));
    place = Place{0, top};
    return true;
}

bool AtlasPacker::Free(Place place, int32_t width)
{
    const auto shelfAt = std::lower_bound(shelves_.begin(), shelves_.end(), place.y,
        [](const Shelf& shelf, int32_t y) { return shelf.y < y; });
    if (shelfAt == shelves_.end() || shelfAt->y != place.y)
        return false;
    std::vector<Slot>& slots = shelfAt->slots;
    auto slotAt = std::lower_bound(slots.begin(), slots.end(), place.x,
        [](const Slot& slot, int32_t x) { return slot.x < x; });
    if (slotAt == slots.end() || slotAt->x != place.x || !slotAt->used || slotAt->width != width)
        return false;
    slotAt->used = false;
    // Joined with free neighbours, so that a wider picture fits where two narrow ones were.
    auto next = slotAt + 1;
    if (next != slots.end() && !next->used) {
        slotAt->width += next->width;
        slots.erase(next);
    }
    if (slotAt != slots.begin() && !(slotAt - 1)->used) {
        (slotAt - 1)->width += slotAt->width;
        slotAt = slots.erase(slotAt) - 1;
    }
    if (slotAt + 1 == slots.end()) {
        shelfAt->end = slotAt->x;
        slots.erase(slotAt);
    }
    // Only the last row can give its height back; emptied rows above it stay for pictures of
    // their height, and go when every row below them has.
    while (!shelves_.empty() && shelves_.back().slots.empty())
        shelves_.pop_back();
    return true;
}

} // namespace QOR

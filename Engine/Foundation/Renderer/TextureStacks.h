#pragma once

#include "Foundation/Renderer/Texture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace QOR {

// Stacks of pictures of one size: each stack is a 3D GL texture whose layers are pictures of the same
// width, height and channel count, so that quads of different pictures draw in one batch. A picture in
// a layer is sampled at the coordinates a texture of its own would be, each layer clamped at its own
// edges; the third coordinate names the middle of its layer, where filtering takes nothing of the
// layers beside it. So a picture draws from its stack exactly as from a texture of its own, whatever the
// quad's shape. Locked itself: pictures are placed on the loader thread and removed on the render
// thread. Only the renderer makes, grows and deletes the stacks' GL textures.
class TextureStacks {
public:
    // A stack holds at most this many bytes of pictures, and at most largestDepth layers.
    static constexpr size_t kLargestStackBytes = 16u << 20;

    TextureStacks() = default;
    TextureStacks(const TextureStacks&) = delete;
    TextureStacks& operator=(const TextureStacks&) = delete;

    // The most layers, and the largest side, a 3D texture of the GL may have; 0 (the start) places nothing.
    void SetLargestSide(int32_t side);
    // Places the picture whose width, height and channels the texture holds in a stack of its size, a
    // new one when none has room: sets its page, its layer and the stacked mark. False, and the texture
    // unchanged, when it cannot be stacked.
    bool Place(Texture& texture);
    // Gives the picture's layer back and clears its page. Returns the stack when that is left empty:
    // taken out, the caller's to delete (after its GL texture).
    Texture* Remove(Texture& texture);
    size_t StackCount();
    // The layers a stack of this picture's size holds at most (a power of two).
    size_t LayersPerStack(int32_t width, int32_t height, int32_t channels);

private:
    struct Stack {
        std::unique_ptr<Texture> texture = std::make_unique<Texture>();
        std::vector<bool> used; // by layer
        size_t count = 0;
    };
    static uint64_t SizeKey(int32_t width, int32_t height, int32_t channels)
    {
        return uint64_t(uint32_t(width)) | uint64_t(uint32_t(height)) << 24 | uint64_t(uint32_t(channels)) << 48;
    }
    size_t LayersLocked(int32_t width, int32_t height, int32_t channels) const;

    std::mutex lock_;
    int32_t largestSide_ = 0; // guarded by lock_
    std::unordered_map<const Texture*, std::unique_ptr<Stack>> stacks_; // by each stack's texture; lock_
    std::unordered_map<uint64_t, std::vector<Stack*>> bySize_;         // lock_
};

} // namespace QOR

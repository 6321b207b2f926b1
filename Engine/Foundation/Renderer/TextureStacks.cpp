/*
 * Groups pictures of one width, height and channel count into stacks. bySize_ finds the stacks of
 * a size, stacks_ finds a stack from its texture, and each stack marks which layers are used.
 * Place takes the lowest free layer of the first stack with room, or of a new stack. Remove frees
 * the layer and hands an emptied stack's record to the caller. One mutex guards everything.
 */
#include "Foundation/Renderer/TextureStacks.h"

#include <algorithm>

namespace QOR {

void TextureStacks::SetLargestSide(int32_t side)
{
    std::lock_guard<std::mutex> guard(lock_);
    largestSide_ = std::max(side, 0);
}

size_t TextureStacks::LayersLocked(int32_t width, int32_t height, int32_t channels) const
{
    const size_t pictureBytes = size_t(width) * size_t(height) * size_t(channels);
    size_t layers = 1;
    // Layers double while staying within largestSide_ and kLargestStackBytes: a 256 x 256 RGBA
    // picture of 262144 bytes gets 64 layers when largestSide_ is 2048, and with largestSide_ 0
    // the count stays at 1.
    while (layers * 2 <= size_t(largestSide_) && layers * 2 * pictureBytes <= kLargestStackBytes)
        layers *= 2;
    return layers;
}

size_t TextureStacks::LayersPerStack(int32_t width, int32_t height, int32_t channels)
{
    std::lock_guard<std::mutex> guard(lock_);
    return LayersLocked(width, height, channels);
}

bool TextureStacks::Place(Texture& texture)
{
    const int32_t width = int32_t(texture.width);
    const int32_t height = int32_t(texture.height);
    std::lock_guard<std::mutex> guard(lock_);
    if (width < 1 || height < 1 || width > largestSide_ || height > largestSide_ || texture.channels < 1)
        return false;
    // A missing size key creates an empty list here; the new stack is added to it below.
    std::vector<Stack*>& ofSize = bySize_[SizeKey(width, height, texture.channels)];
    Stack* chosen = nullptr;
    for (Stack* stack : ofSize) {
        if (stack->count < stack->used.size()) {
            chosen = stack;
            break;
        }
    }
    if (chosen == nullptr) {
        auto stack = std::make_unique<Stack>();
        // A stack's layer count is fixed at creation, so a later SetLargestSide changes only new
        // stacks.
        stack->used.assign(LayersLocked(width, height, texture.channels), false);
        Texture& stackTexture = *stack->texture;
        stackTexture.width = stackTexture.fullWidth = stackTexture.glWidth = float(width);
        stackTexture.height = stackTexture.fullHeight = stackTexture.glHeight = float(height);
        stackTexture.channels = texture.channels;
        stackTexture.stacked = true;
        chosen = stack.get();
        ofSize.push_back(chosen);
        stacks_.emplace(chosen->texture.get(), std::move(stack));
    }
    // The lowest free layer is taken; a chosen stack always has one because its count is below its
    // layer count.
    const size_t layer = size_t(std::find(chosen->used.begin(), chosen->used.end(), false) - chosen->used.begin());
    chosen->used[layer] = true;
    ++chosen->count;
    texture.page = chosen->texture.get();
    texture.layer = int32_t(layer);
    texture.stacked = true;
    return true;
}

Texture* TextureStacks::Remove(Texture& texture)
{
    if (texture.page == nullptr || !texture.stacked)
        return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = stacks_.find(texture.page);
    // The page and the stacked mark are cleared before validation, so an unknown page or layer
    // only detaches the texture.
    texture.page = nullptr;
    texture.stacked = false;
    if (found == stacks_.end())
        return nullptr;
    Stack& stack = *found->second;
    const size_t layer = size_t(texture.layer);
    if (layer >= stack.used.size() || !stack.used[layer])
        return nullptr;
    stack.used[layer] = false;
    if (--stack.count != 0)
        return nullptr;
    // The stack's record goes to the caller, who deletes its GL texture and then the record.
    Texture* emptied = stack.texture.release();
    // The size key is rebuilt from the stack texture's sizes, which Place set to the picture's;
    // the list is dropped when its last stack goes.
    std::vector<Stack*>& ofSize = bySize_[SizeKey(int32_t(emptied->width), int32_t(emptied->height), emptied->channels)];
    ofSize.erase(std::find(ofSize.begin(), ofSize.end(), &stack));
    if (ofSize.empty())
        bySize_.erase(SizeKey(int32_t(emptied->width), int32_t(emptied->height), emptied->channels));
    stacks_.erase(found);
    return emptied;
}

size_t TextureStacks::StackCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return stacks_.size();
}

} // namespace QOR

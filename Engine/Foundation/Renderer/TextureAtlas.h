#pragma once

#include "Foundation/Renderer/AtlasPacker.h"
#include "Foundation/Renderer/Texture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace QOR {

// The shared page textures that small pictures are packed into, so that quads of different pictures
// draw in one batch. Each picture has a place of its own in a page of its channel count, ringed by a
// border copied from its edge pixels: linear filtering at the picture's edge then blends the edge
// pixel with copies of itself, as a texture of its own, clamped at its edge, does. Locked itself:
// pictures are placed on the loader thread and removed on the render thread. Only the renderer
// makes and deletes the pages' GL textures.
class TextureAtlas {
public:
    static constexpr int32_t kBorder = 2;

    explicit TextureAtlas(int32_t pageSize = 2048) : pageSize_(pageSize) {}
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    // Places the picture whose width, height and channels the texture holds in a page, a new one when
    // none has room: sets its page, its place and the GL sizes (the page's). False, and the texture
    // unchanged, when no page could hold it.
    bool Place(Texture& texture);
    // Gives the picture's place back and clears its page. Returns the page when that is left empty:
    // taken out of the atlas, the caller's to delete (after its GL texture).
    Texture* Remove(Texture& texture);
    size_t PageCount();
    int32_t PageSize() const { return pageSize_; }

    // The picture's pixels (rows of width x channels bytes) with the border around them, allocated with
    // SDL_malloc; null when the memory is not there.
    static uint8_t* WithBorder(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels);

private:
    struct Page {
        std::unique_ptr<Texture> texture;
        AtlasPacker packer;
        explicit Page(int32_t size) : texture(std::make_unique<Texture>()), packer(size) {}
    };

    std::mutex lock_;
    const int32_t pageSize_;
    std::unordered_map<const Texture*, std::unique_ptr<Page>> pages_; // by each page's texture
};

} // namespace QOR

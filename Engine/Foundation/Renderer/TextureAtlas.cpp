/*
 * Packs small pictures into shared page textures. Place takes a picture plus its border from the
 * first page of the same channel count whose packer has room, or from a new page, and records
 * where the picture sits inside that area. Remove gives the area back and hands an emptied page's
 * record to the caller. WithBorder builds the bordered pixels for such an area. One mutex guards
 * the page map.
 */
#include "Foundation/Renderer/TextureAtlas.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace QOR {

bool TextureAtlas::Place(Texture& texture)
{
    // Each side gains kBorder, so a 30 x 20 picture takes a 34 x 24 area, and a side longer than
    // pageSize_ - 4 never fits.
    const int32_t width = int32_t(texture.width) + 2 * kBorder;
    const int32_t height = int32_t(texture.height) + 2 * kBorder;
    if (texture.width < 1.0f || texture.height < 1.0f || width > pageSize_ || height > pageSize_)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    AtlasPacker::Place place;
    Page* chosen = nullptr;
    // The first matching page whose packer allocates wins; unordered_map iteration order decides
    // which page that is.
    for (auto& [key, page] : pages_) {
        if (page->texture->channels == texture.channels && page->packer.Allocate(width, height, place)) {
            chosen = page.get();
            break;
        }
    }
    if (chosen == nullptr) {
        auto page = std::make_unique<Page>(pageSize_);
        Texture& pageTexture = *page->texture;
        pageTexture.width = pageTexture.height = float(pageSize_);
        pageTexture.glWidth = pageTexture.glHeight = float(pageSize_);
        pageTexture.fullWidth = pageTexture.fullHeight = float(pageSize_);
        pageTexture.channels = texture.channels;
        // A new page can still refuse the area; returning here drops that page, so the atlas is
        // left as it was.
        if (!page->packer.Allocate(width, height, place))
            return false;
        chosen = page.get();
        pages_.emplace(chosen->texture.get(), std::move(page));
    }
    texture.page = chosen->texture.get();
    // The recorded place is the picture's top-left, kBorder inside the allocated area; Remove
    // subtracts the border again.
    texture.pageX = float(place.x + kBorder);
    texture.pageY = float(place.y + kBorder);
    texture.glWidth = chosen->texture->glWidth;
    texture.glHeight = chosen->texture->glHeight;
    return true;
}

Texture* TextureAtlas::Remove(Texture& texture)
{
    if (texture.page == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = pages_.find(texture.page);
    // The texture's page is cleared even when the page is unknown, so a second Remove returns null
    // at once.
    texture.page = nullptr;
    if (found == pages_.end())
        return nullptr;
    Page& page = *found->second;
    const AtlasPacker::Place place{int32_t(texture.pageX) - kBorder, int32_t(texture.pageY) - kBorder};
    page.packer.Free(place, int32_t(texture.width) + 2 * kBorder);
    if (!page.packer.IsEmpty())
        return nullptr;
    // The page's record goes to the caller, who deletes its GL texture and then the record.
    Texture* emptied = page.texture.release();
    // Erasing destroys the Page and its packer; the texture was released first, so only the caller
    // holds it now.
    pages_.erase(found);
    return emptied;
}

size_t TextureAtlas::PageCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return pages_.size();
}

uint8_t* TextureAtlas::WithBorder(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels)
{
    const size_t pixelBytes = size_t(channels);
    const size_t outWidth = size_t(width) + 2 * kBorder;
    const size_t outHeight = size_t(height) + 2 * kBorder;
    auto* out = static_cast<uint8_t*>(SDL_malloc(outWidth * outHeight * pixelBytes));
    if (out == nullptr)
        return nullptr;
    const size_t rowBytes = size_t(width) * pixelBytes;
    for (size_t y = 0; y < outHeight; ++y) {
        // Rows past the picture's edges repeat the nearest picture row: with kBorder 2, output
        // rows 0 and 1 copy row 0.
        const size_t sourceY = size_t(std::clamp<int64_t>(int64_t(y) - kBorder, 0, height - 1));
        const uint8_t* source = pixels + sourceY * rowBytes;
        uint8_t* row = out + y * outWidth * pixelBytes;
        // For width 3, output pixels 0-1 copy source pixel 0, pixels 2-4 are the row, and pixels
        // 5-6 copy source pixel 2.
        for (int32_t i = 0; i < kBorder; ++i) {
            std::memcpy(row + size_t(i) * pixelBytes, source, pixelBytes);
            std::memcpy(row + (kBorder + size_t(width) + size_t(i)) * pixelBytes, source + rowBytes - pixelBytes,
                pixelBytes);
        }
        std::memcpy(row + kBorder * pixelBytes, source, rowBytes);
    }
    return out;
}

} // namespace QOR

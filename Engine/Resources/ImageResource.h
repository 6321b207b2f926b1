#pragma once

#include "Foundation/Math/Geometry.h"
#include "Foundation/Renderer/Renderer.h"
#include "Resources/DrawingModifications.h"
#include "Resources/Resource.h"
#include "Resources/Transformation.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace QOR {

namespace Resource {

// One image file as one renderer texture, of its own or a layer of a stack: the picture behind
// animation frames and particles. Sizes
// and coordinates are in full-picture pixels (the size the content sees, which the stored picture may
// have been reduced from). Queries and drawing run on the main thread and do nothing, or answer zero,
// until the image is ready.
class Image final : public Resource {
public:
    static constexpr int32_t kType = kTypeImage;

    int32_t GetType() const override { return kType; }
    // A loaded image becomes ready once its texture upload has run.
    bool IsReady() override;

    // (full width, full height) when ready, else (0, 0).
    Point GetPixelSize();
    // The pixel under the point (0xAABBGGRR as the renderer reads it back); 0 outside the picture.
    uint32_t GetPixel(Point point);
    // The opacity picking sees under the point: the hit mask when the image has one.
    uint8_t GetAlpha(Point point);
    // The texture while ready, else null. Asked at every draw of every frame: a ready image answers
    // here, without the call.
    Texture* GetTexture()
    {
        Texture* texture = texture_.load(std::memory_order_acquire);
        if (texture != nullptr && GetState() == State::Ready)
            return texture;
        return IsReady() ? texture_.load(std::memory_order_acquire) : nullptr;
    }

    // Draws the whole picture with its top-left corner at the current transform's origin, scrolled by
    // mods' UVOffset with wrap-around and clipped to mods' ClipBounds. The transformation is the frame's,
    // already applied to the current transform by the caller; its Scale turns the scroll into picture
    // pixels, and a scale of 0 draws nothing.
    void Draw(const Transformation& transformation, const DrawingModifications& mods, float alpha,
        const Color& color, int32_t blendMode);
    // What Draw does for drawing without scroll or clip, under `placed` (the frame's placement already
    // composed with the drawing transform) instead of the current transform: the caller that kept
    // that matrix needs no push and pop around the draw.
    void DrawWhole(const Matrix3& placed, const Transformation& transformation, float alpha, const Color& color,
        int32_t blendMode)
    {
        if (transformation.Scale.x == 0.0f || transformation.Scale.y == 0.0f)
            return;
        DrawWholeScaled(placed, alpha, color, blendMode);
    }
    // DrawWhole for a caller that knows neither scale is 0. Inline: every animated frame of every
    // object comes here each frame.
    void DrawWholeScaled(const Matrix3& placed, float alpha, const Color& color, int32_t blendMode)
    {
        Texture* texture = GetTexture();
        if (texture == nullptr)
            return;
        const float width = texture->fullWidth;
        const float height = texture->fullHeight;
        // The corners TransformPoint would give, without its products of zero: the same values for
        // every finite matrix, but for the sign of a zero.
        const float ax = width * placed.m0;
        const float ay = width * placed.m1;
        const float bx = height * placed.m3;
        const float by = height * placed.m4;
        const Point corners[4] = {{placed.m6, placed.m7}, {ax + placed.m6, ay + placed.m7},
            {(ax + bx) + placed.m6, (ay + by) + placed.m7}, {bx + placed.m6, by + placed.m7}};
        RecordQuad(texture, corners, Point{}, Point{width, height}, alpha, color, blendMode);
    }
    // Draws one source rectangle of the picture, clipped to mods' ClipBounds when Clip is set. offset is
    // where the piece starts in the owner's units, relative to the transformation's translation.
    void DrawModified(Point offset, Point sourcePosition, Point sourceSize, const Transformation& transformation,
        const DrawingModifications& mods, float alpha, const Color& color, int32_t blendMode);
    // The renderer's quad of a source rectangle (full-picture pixels) of the texture on four corners.
    static void DrawQuad(Texture* texture, const Point corners[4], Point sourcePosition, Point sourceSize,
        float alpha, const Color& color, int32_t blendMode);

private:
    // A source rectangle of the texture (picture pixels) onto the corners, for the renderer.
    [[gnu::always_inline]] static void RecordQuad(Texture* texture, const Point corners[4], Point sourcePosition,
        Point sourceSize, float alpha, const Color& color, int32_t blendMode)
    {
        if (TheRenderer == nullptr || texture->fullWidth <= 0.0f || texture->fullHeight <= 0.0f ||
            texture->glWidth <= 0.0f || texture->glHeight <= 0.0f)
            return;
        float texRect[4];
        texture->SourceRect(sourcePosition, sourceSize, texRect);
        TheRenderer->DrawQuad(texture, corners, texRect, alpha, color, blendMode);
    }

protected:
    int32_t Load() override;
    void FreeData() override;

private:
    friend class QOR::ResourceManager;
    Image(ResourceManager& manager, std::string path) : Resource(manager, std::move(path)) {}
    ~Image() override;

    // The stored pixel of a full-picture point; false when the point cannot name one.
    bool StoredPixel(const Texture& texture, Point point, int32_t& x, int32_t& y) const;

    std::atomic<Texture*> texture_{nullptr};
};

} // namespace Resource
} // namespace QOR

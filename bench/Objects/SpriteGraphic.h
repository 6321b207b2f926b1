#pragma once

// What the object and Game benchmarks draw: one 32 x 32 sprite per object, placed so that
// neighbours do not cover each other.

#include "Foundation/Math/TransformStack.h"
#include "Graphics/Graphic.h"
#include "Resources/ImageResource.h"

#include <type_traits>

namespace QOR::Bench {

constexpr float kSprite = 32.0f;

// The smallest graphic that shows something: one sprite at the object's placement, drawn the way
// animation frames reach the renderer (the corners through the current transform, one quad): the
// cost of the object itself, without the animation list's.
class SpriteGraphic : public Graphic {
public:
    explicit SpriteGraphic(Texture* texture) : texture_(texture) {}
    int Update(GraphicOwner&, double) override { return 0; }
    void Draw(const DrawingModifications&, float alpha, const Color& color, int blendMode) override
    {
        const Matrix3& m = CurrentTransform();
        const Point corners[4] = {m.TransformPoint({0, 0}), m.TransformPoint({kSprite, 0}),
            m.TransformPoint({kSprite, kSprite}), m.TransformPoint({0, kSprite})};
        Resource::Image::DrawQuad(texture_, corners, Point{0, 0}, Point{kSprite, kSprite}, alpha, color, blendMode);
    }
    // Like the labels, videos and particles, it keeps the graphic's own hit test, which hits nothing.
    bool CanBeHit() const override { return false; }
    const char* GetTypeName() const override { return "Sprite"; }

private:
    Texture* texture_;
};
static_assert(std::is_same_v<decltype(&SpriteGraphic::HitTest), decltype(&Graphic::HitTest)>);

inline Point Placement(int i)
{
    return Point{float((i * 37) % 990), float((i * 53) % 740)};
}

} // namespace QOR::Bench

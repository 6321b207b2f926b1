#include "Foundation/Renderer/CommandList.h"

#include "Foundation/Renderer/Texture.h"

#include <cmath>

namespace QOR {

void CommandList::Reserve(size_t vertexCount, size_t commandCount, size_t clipCount)
{
    vertices_.reserve(vertexCount);
    commands_.reserve(commandCount);
    clips_.reserve(clipCount);
}

void CommandList::Empty()
{
    lastPicture_ = nullptr;
    lastTurnedFromStack_ = false;
    vertices_.clear();
    commands_.clear();
    clips_.clear();
}

void CommandList::PushCommand(uint32_t type, uintptr_t argument, uint32_t second)
{
    commands_.push_back(RenderCommand{type, argument, second});
}

void CommandList::AppendQuad(const Vertex& topLeft, const Vertex& topRight, const Vertex& bottomRight,
    const Vertex& bottomLeft)
{
    if (!commands_.empty() && commands_.back().type == kCommandDrawQuads)
        commands_.back().second += 4;
    else
        PushCommand(kCommandDrawQuads, vertices_.size(), 4);
    vertices_.push_back(topLeft);
    vertices_.push_back(topRight);
    vertices_.push_back(bottomRight);
    vertices_.push_back(bottomLeft);
}

void CommandList::DrawQuad(Texture* texture, const Point corners[4], const float texRect[4], float alpha,
    const Color& color, int32_t blendMode)
{
    const float a = color.a * alpha;
    // A picture without an alpha channel, drawn whole with alpha blending, hides what lies under it:
    // blending it would read every pixel of the target for nothing (a background covers the window).
    const bool opaque = blendMode == kBlendAlpha && a >= 1.0f && texture != nullptr && texture->channels == 3 &&
                        texture->uploaded;
    // Square to the window: the edges run along the axes, either way round.
    const bool turnedFromStack = texture != nullptr && texture->stacked &&
        !(corners[0].y == corners[1].y && corners[1].x == corners[2].x && corners[2].y == corners[3].y &&
            corners[3].x == corners[0].x);
    if ((turnedFromStack || lastTurnedFromStack_) && texture != lastPicture_)
        PushCommand(kCommandEndBatch, 0, 0);
    lastPicture_ = texture;
    lastTurnedFromStack_ = turnedFromStack;
    PushCommand(kCommandBindTexture, reinterpret_cast<uintptr_t>(texture), 0);
    PushCommand(kCommandSetBlendMode, uintptr_t(uint32_t(blendMode)), opaque ? kDrawnOpaque : 0u);
    const float layer = texture != nullptr ? texture->LayerCoordinate() : 0.0f;
    AppendQuad(Vertex{corners[0].x, corners[0].y, texRect[0], texRect[1], layer, color.r, color.g, color.b, a},
        Vertex{corners[1].x, corners[1].y, texRect[2], texRect[1], layer, color.r, color.g, color.b, a},
        Vertex{corners[2].x, corners[2].y, texRect[2], texRect[3], layer, color.r, color.g, color.b, a},
        Vertex{corners[3].x, corners[3].y, texRect[0], texRect[3], layer, color.r, color.g, color.b, a});
}

void CommandList::DrawSprite(Texture* texture, Point position, Point sourcePosition, Point sourceSize,
    float alpha, float rotation, const Color& color, Point pivot, Point scale, int32_t blendMode)
{
    // Source rectangles are given in full-size pixels.
    float texRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (texture != nullptr && texture->fullWidth > 0.0f && texture->glWidth > 0.0f &&
        texture->fullHeight > 0.0f && texture->glHeight > 0.0f) {
        texture->SourceRect(sourcePosition, sourceSize, texRect);
    }
    const float w = sourceSize.x * scale.x;
    const float h = sourceSize.y * scale.y;
    Point corners[4] = {{0.0f, 0.0f}, {w, 0.0f}, {w, h}, {0.0f, h}};
    if (rotation == 0.0f) {
        for (Point& corner : corners) {
            corner.x += position.x;
            corner.y += position.y;
        }
    } else {
        // Turns about the pivot; with y pointing down, positive angles turn clockwise on screen.
        const float c = std::cos(rotation);
        const float s = std::sin(rotation);
        for (Point& corner : corners) {
            const float lx = corner.x - pivot.x;
            const float ly = corner.y - pivot.y;
            corner.x = position.x + pivot.x + lx * c - ly * s;
            corner.y = position.y + pivot.y + lx * s + ly * c;
        }
    }
    DrawQuad(texture, corners, texRect, alpha, color, blendMode);
}

void CommandList::SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const uint32_t index = uint32_t(clips_.size());
    clips_.push_back(4);
    clips_.push_back(left);
    clips_.push_back(top);
    clips_.push_back(right);
    clips_.push_back(bottom);
    PushCommand(kCommandScissor, 1, index);
}

} // namespace QOR

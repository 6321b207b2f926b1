#pragma once

#include "Foundation/Math/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QOR {

struct Texture;

// One corner of a quad as GL receives it: position in design units, texture coordinates normalised to
// the GL texture (and the layer of a stack of pictures), colour and opacity.
struct Vertex {
    float x, y;
    float u, v, layer;
    float r, g, b, a;
};
static_assert(sizeof(Vertex) == 36, "the GL arrays are set up with a 36-byte stride");

enum RenderCommandType : uint32_t {
    kCommandDrawQuads = 0,
    kCommandBindTexture = 1,
    kCommandSetBlendMode = 2,
    kCommandClear = 3,
    kCommandSwap = 4,
    kCommandBeginRenderToTexture = 5,
    kCommandEndRenderToTexture = 6,
    kCommandScissor = 7,
    kCommandEndBatch = 8,
};

// Blend modes as scripts number them; the others are drawn as Alpha.
enum BlendMode : int32_t {
    kBlendReplace = 0,
    kBlendAlpha = 1,
    kBlendAdditivePremultiplied = 2,
    kBlendMultiplyPremultiplied = 3,
    kBlendAdditive = 7,
};

// The second word of a blend-mode command: the quads after it cover what lies under them whatever
// the mode, so they are drawn without blending.
constexpr uint32_t kDrawnOpaque = 1;

// GL buffer masks of the clear commands.
constexpr uint32_t kClearColor = 0x4000;
constexpr uint32_t kClearColorDepthStencil = 0x4500;

// One recorded step of a frame. The argument is pointer-sized because it may hold a texture.
struct RenderCommand {
    uint32_t type;
    uintptr_t argument;  // texture pointer, blend mode, buffer mask, enable flag or first vertex
    uint32_t second;     // vertex count, clip-list index or kDrawnOpaque, else 0

    Texture* TextureArgument() const { return reinterpret_cast<Texture*>(argument); }
};

// The frame as recorded: vertices, commands and clip rectangles. Recording never touches GL; the lists
// keep their storage from frame to frame so that a steady frame allocates nothing.
// Owned by the render thread.
class CommandList {
public:
    void Reserve(size_t vertexCount, size_t commandCount, size_t clipCount);
    void Empty();
    bool IsEmpty() const { return commands_.empty(); }

    void PushCommand(uint32_t type, uintptr_t argument, uint32_t second);
    // Corners clockwise from the top-left; joins the last DrawQuads command when it is the last command.
    void AppendQuad(const Vertex& topLeft, const Vertex& topRight, const Vertex& bottomRight,
        const Vertex& bottomLeft);
    // texRect holds uLeft, vTop, uRight, vBottom.
    void DrawQuad(Texture* texture, const Point corners[4], const float texRect[4], float alpha,
        const Color& color, int32_t blendMode);
    // Source rectangle in full-image pixels; pivot in the drawn sprite's own coordinates.
    void DrawSprite(Texture* texture, Point position, Point sourcePosition, Point sourceSize, float alpha,
        float rotation, const Color& color, Point pivot, Point scale, int32_t blendMode);
    void Clear(uint32_t mask) { PushCommand(kCommandClear, mask, 0); }
    void SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void ResetClipRect() { PushCommand(kCommandScissor, 0, 0); }

    const std::vector<Vertex>& Vertices() const { return vertices_; }
    const std::vector<RenderCommand>& Commands() const { return commands_; }
    const std::vector<int32_t>& Clips() const { return clips_; }

private:
    std::vector<Vertex> vertices_;
    // The last quad's picture, and whether it was a turned quad from a stack of pictures. The software
    // GL's pixels of a turned quad depend on the draw call it is in, so such a quad, and the quad after
    // it, end the batch where the pictures differ, as textures of their own would.
    const Texture* lastPicture_ = nullptr;
    bool lastTurnedFromStack_ = false;
    std::vector<RenderCommand> commands_;
    std::vector<int32_t> clips_; // per rectangle: the count 4, then left, top, right, bottom
};

} // namespace QOR

#pragma once

#include "Foundation/Renderer/CommandList.h"
#include "Foundation/Renderer/Projection.h"

#include <cstdint>

struct SDL_Window;

namespace QOR {

struct Texture;

// Capability bits, computed when the context is made.
enum RendererCapability : uint32_t {
    kCapNonPowerOfTwo = 1u << 0,
    kCapVersion2 = 1u << 1,
    kCapVersion3 = 1u << 2,
    kCapFramebufferCore = 1u << 3,
    kCapFramebufferExt = 1u << 4,
    kCapTexture3D = 1u << 5,
};
constexpr uint32_t kCapFramebuffers = kCapFramebufferCore | kCapFramebufferExt;

// The most recent GL error code read by any check, for the fatal-error report.
uint32_t LastGLErrorCode();

// Everything the executor needs of the window besides the lists.
struct RenderTargetView {
    SDL_Window* window = nullptr;
    int windowHeight = 0;
    Letterbox letterbox;
};

// The renderer's OpenGL layer: the fixed-function state, the state cache of the executor, uploads,
// render targets and GL error checks. Used on the render thread only, with the GL lock held.
class GLBridge {
public:
    // Resolves the entry points and reads what the context offers; mask clears capabilities (tests force
    // the power-of-two and no-framebuffer paths with it).
    uint32_t DetectCapabilities(uint32_t mask);
    // Sets up the fixed-function pipeline; with framebuffer objects, makes the one render-target object.
    void SetUpState(uint32_t capabilities);
    // Forget what GL was last told, so that the next command of each kind is always carried out.
    void ResetCache();
    void SetProjection(const Letterbox& box);

    void Execute(const CommandList& list, const RenderTargetView& view);

    void UploadTexture(const uint8_t* pixels, Texture& texture);
    // The largest side (and layer count) of a 3D texture; 0 without 3D textures.
    int32_t LargestStackSide() const { return largestStackSide_; }
    // Makes the stack's GL texture hold at least `layers` layers, keeping the layers it holds: a new GL
    // texture of the next power of two, the old one copied into it and deleted.
    void GrowStack(Texture& stack, int32_t layers);
    // Writes one picture (rows of the stack's width) into a layer of the stack.
    void UpdateLayer(const Texture& stack, int32_t layer, const void* pixels);
    void DeleteTexture(Texture& texture);
    // Writes width x height pixels with their top-left at (x, y) from a source whose rows hold sourceWidth.
    void UpdateTexture(const Texture& texture, int32_t x, int32_t y, int32_t width, int32_t height,
        int32_t sourceWidth, const void* pixels);
    // The whole GL texture, glWidth x glHeight pixels of its own channel count (times its depth for a
    // stack, layer after layer).
    void ReadTextureImage(const Texture& texture, uint8_t* buffer);

    void Shutdown();

    // Reads GL errors until none is left, warning about each; whether there was any.
    static bool CheckErrors(const char* file, int line);

    // Counters of GL calls that the state cache let through, for tests and benchmarks.
    struct Counters {
        uint32_t textureBinds = 0;
        uint32_t blendChanges = 0;
        uint32_t arraySetups = 0;
        uint32_t drawCalls = 0;
        uint32_t readBacks = 0;
    };
    const Counters& GetCounters() const { return counters_; }
    void ResetCounters() { counters_ = Counters(); }

private:
    void BindTexture(const Texture* texture);
    void BindStack(const Texture& stack);
    // Back to the 2D target and the identity texture matrix.
    void LeaveStackTarget();
    void SetBlendMode(int32_t mode, bool opaque);
    void FlushDraw();
    void Scissor(const CommandList& list, uint32_t clipIndex, bool enable, const RenderTargetView& view);
    void BeginRenderToTexture(Texture* texture);
    void EndRenderToTexture(Texture* texture);
    void CheckFramebuffer(const Texture* texture);
    void BindFramebuffer(uint32_t name);
    // Sends the list's vertices and points the arrays at them; false when there is nothing to draw.
    bool StreamVertices(const std::vector<Vertex>& vertices);

    uint32_t capabilities_ = 0;
    bool extFramebuffers_ = false;   // only the EXT entry points exist
    uint32_t framebuffer_ = 0;       // the render-target framebuffer object
    int32_t defaultFramebuffer_ = 0; // the framebuffer bound when the context was made

    // The frame's vertices go to GL once per Execute, through one buffer object that grows but is
    // never given new storage otherwise: drawing from client arrays makes the driver copy each
    // draw's vertices into storage of its own, allocated and freed draw after draw.
    uint32_t vertexBuffer_ = 0;     // 0 when the context has no buffer objects
    size_t vertexBufferBytes_ = 0;  // its storage

    int32_t largestStackSide_ = 0;

    // State cache: what GL was last told. The blend mode starts unknown so the first one is always set.
    uint32_t boundTexture_ = 0;  // on the 2D target
    uint32_t boundStack_ = 0;    // on the 3D target
    bool stackTarget_ = false;   // texturing from the 3D target (enabled, the texture matrix set)
    int32_t matrixDepth_ = 0;    // the stack depth the texture matrix divides by; 0: identity
    bool blendKnown_ = false;
    int32_t blendMode_ = 0;
    bool blendOff_ = false; // GL_BLEND disabled for opaque quads; enabled again before the list ends

    // Quads drawn from consecutive vertices with no effective state change between them join one call.
    uint32_t pendingFirst_ = 0;
    uint32_t pendingCount_ = 0;

    Counters counters_;
};

} // namespace QOR

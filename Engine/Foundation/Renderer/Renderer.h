#pragma once

#include "Foundation/Config/CVar.h"
#include "Foundation/Renderer/CommandList.h"
#include "Foundation/Renderer/EventPump.h"
#include "Foundation/Renderer/GLBridge.h"
#include "Foundation/Renderer/Projection.h"
#include "Foundation/Renderer/TextureQueue.h"
#include "Foundation/Renderer/TextureStacks.h"
#include "Foundation/Renderer/Texture.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;
union SDL_Event;

// The renderer module: the window and its OpenGL context, the letterbox projection, the recorded
// command list and its execution, textures with the queue that brings them from other threads, the
// pixel read-back and the event pump. Everything GL runs on the render (main) thread under the GL
// lock; LoadTexture, CreateTexture and FreeTexture may be called from the loader thread, which posts
// to the texture queue under its own lock; SDL's event watch may run on SDL's threads.

namespace QOR {

// What the application opens the window with.
struct RendererParams {
    int32_t designWidth = 1542;
    int32_t designHeight = 1024;
    int32_t windowWidth = 1200;
    int32_t windowHeight = 797;
    bool fullscreen = false;
    float minVisibleRect[4] = {131.0f, 34.0f, 1411.0f, 900.0f}; // left, top, right, bottom
    std::string title;
};

// Start-up choices of the renderer; its tunables are configuration variables (cvShowFPS,
// cvMaximumTextureCommandProcessingTimeMS), read while it runs.
struct RendererSettings {
    std::string loadingImagePath = "data/loading.png"; // empty: no loading animation
    // Pictures loaded as shareable whose stored sides are at most this many pixels join a stack of
    // pictures of their size, so that neighbours showing different pictures draw in one batch, pixel
    // for pixel as from textures of their own; 0 gives every picture a texture of its own. Read at
    // each load.
    int32_t sharedPictureLargestSide = 512;
};

// Points where the layers above the renderer join in; each is optional. The social layer fills them.
struct RendererHooks {
    void (*socialUpdate)(void* context) = nullptr; // once per loading-screen update
    void* socialContext = nullptr;
    void (*urlDropped)(void* context, const std::string& name) = nullptr; // a file or address dropped
    void* urlDroppedContext = nullptr;
    void (*appEvent)(void* context, uint32_t code) = nullptr; // each application event as it is produced
    void* appEventContext = nullptr;
    void (*background)(void* context, int32_t code) = nullptr; // before pausing for the background
    void* backgroundContext = nullptr;
};

// The process-wide OpenGL renderer: window and context, letterbox projection, the recorded command list,
// textures with their queue, and the event pump.
class Renderer final : private EventSink {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Window and frame cycle.
    void Init(const RendererParams& params);
    void SetVideoMode(int32_t width, int32_t height, bool fullscreen);
    void UpdateProjection();
    void GetDesktopSize(Point& size) const;
    void BeginFrame();
    void EndFrame();
    void Render();
    void PumpEvents();
    void UpdateLoadingScreen(bool draw);
    // A step of a load that pumps no events (a picture loaded at once, say) calls this: when the window
    // has changed size since the loading picture it shows was drawn, the picture is drawn again at the
    // new size. Only the window's news of its size is looked at; every event stays queued for the game.
    void FollowWindowSizeWhileLoading();
    void UpdateFPS(double dt);
    void HideSystemCursor();
    void SetSwapInterval(int32_t interval);
    void Shutdown();
    bool CheckGLError(const char* file, int32_t line);

    // Recording; none of these touches GL.
    void PushCommand(uint32_t type, uintptr_t argument, uint32_t second) { list_.PushCommand(type, argument, second); }
    void AppendQuad(const Vertex& topLeft, const Vertex& topRight, const Vertex& bottomRight, const Vertex& bottomLeft)
    {
        list_.AppendQuad(topLeft, topRight, bottomRight, bottomLeft);
    }
    void DrawQuad(Texture* texture, const Point corners[4], const float texRect[4], float alpha, const Color& color,
        int32_t blendMode)
    {
        list_.DrawQuad(texture, corners, texRect, alpha, color, blendMode);
    }
    void DrawSprite(Texture* texture, Point position, Point sourcePosition, Point sourceSize, float alpha,
        float rotation, const Color& color, Point pivot, Point scale, int32_t blendMode)
    {
        list_.DrawSprite(texture, position, sourcePosition, sourceSize, alpha, rotation, color, pivot, scale, blendMode);
    }
    void Clear() { list_.Clear(kClearColor); }
    void SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { list_.SetClipRect(left, top, right, bottom); }
    void ResetClipRect() { list_.ResetClipRect(); }
    void BeginCapture();
    void EndCapture();
    // texRect (uLeft, vTop, uRight, vBottom) is scaled in place to the used part of the capture texture.
    void DrawCapture(Point position, Point size, float texRect[4], float alpha, const Color& color);

    // Textures: load, create and free from any thread; the rest on the render thread, and refused
    // with a warning elsewhere.
    // A shareable picture may join a stack of pictures of its size (settings.sharedPictureLargestSide):
    // drawn the same, read back the same, but never updated.
    Texture* LoadTexture(const char* path, bool shareable = false);
    Texture* CreateTexture(int32_t width, int32_t height, int32_t channels);
    void FreeTexture(Texture* texture);
    void UpdateTexture(Texture* texture, int32_t width, int32_t height, const void* pixels);
    void ProcessTextureCommands();
    uint32_t ReadTexturePixel(const Texture* texture, int32_t x, int32_t y);
    void ClearPixelCache();

    // State read by the callers.
    const CommandList& Commands() const { return list_; }
    const Letterbox& Projection() const { return letterbox_; }
    uint32_t Capabilities() const { return capabilities_; }
    bool UsesFramebuffers() const { return (capabilities_ & kCapFramebuffers) != 0; }
    bool IsPaused() const { return paused_; }
    bool HasWindow() const { return window_ != nullptr; }
    // -1 before the first video mode, then 1 in fullscreen and 0 in a window.
    int32_t FullscreenState() const { return fullscreen_; }
    SDL_Window* Window() const { return window_; }
    int32_t WindowWidth() const { return windowWidth_; }
    int32_t WindowHeight() const { return windowHeight_; }
    int32_t DesignWidth() const { return designWidth_; }
    int32_t DesignHeight() const { return designHeight_; }
    uint32_t RenderTargetGeneration() const { return renderTargetGeneration_; }
    Texture* CaptureTexture() const { return captureTexture_; }
    Texture* LoadingTexture() const { return loadingTexture_; }
    bool OnRenderThread() const { return std::this_thread::get_id() == renderThread_; }
    // The application events pumped so far; the application frame reads and empties them.
    std::vector<uint32_t>& AppEvents() { return appEvents_; }
    const std::string& Title() const { return title_; }
    size_t QueuedTextureCommands();
    size_t SharedPageCount() { return stacks_.StackCount(); }

    RendererSettings settings;
    RendererHooks hooks;

    // For tests: capabilities to withhold when the context is made, and the tick source of the
    // texture-queue budget.
    void WithholdCapabilities(uint32_t mask) { withheldCapabilities_ = mask; }
    void SetTickSource(uint64_t (*ticks)()) { ticks_ = ticks; }
    GLBridge& Bridge() { return bridge_; }

private:
    struct PixelCacheEntry {
        uint32_t stamp = 0;
        const Texture* texture = nullptr;
        uint8_t* buffer = nullptr;
        size_t capacity = 0;
    };

    void EmptyLists();
    // Executes the recorded list; Render is this and the pump after it.
    void ExecuteCommands();
    // What every loading-screen update serves: the social layer, the texture queue and the events.
    void ServeWhileLoading();
    void DrawLoadingFrame();
    // Drawn again only when the window shows a loading picture of another size and no frame is being
    // recorded (that frame shows the new size itself).
    void RedrawLoadingFrameIfResized();
    // Whether the queue holds news of the window's size not seen by the last look; looks without taking.
    bool SizeNewsQueued();
    void ReleaseTexture(Texture* texture);
    void DeleteGLTexture(Texture& texture);
    // Puts a decoded picture in a stack and uploads it or queues its upload (taking the pixels); false
    // (nothing changed, the pixels still the caller's) when it stays a texture of its own.
    bool PlaceInPage(Texture& texture, uint8_t*& pixels);
    // Render thread, GL lock held: writes the pixels into the picture's layer, making or growing the
    // stack's GL texture first when it has no such layer.
    void UploadIntoPage(Texture& texture, const uint8_t* pixels);
    void ForgetInPixelCache(const Texture* texture);
    void ApplyProjection();
    void OnAppEvent(uint32_t code) override;
    void OnPausedChanged(bool paused) override;
    void OnResized() override;
    void OnSizeMayHaveChanged() override;
    void TakeDrawableSize();
    // Centred on the first display, as SDL centres windows.
    void CentreWindow();
    // Once, before the first swap: the window was opened hidden.
    void ShowWindowForItsFirstPicture();
    void OnFileDropped(const char* name) override;
    static int OnSDLEvent(void* self, SDL_Event* event);

    // Recorded frame; render thread only.
    CommandList list_;
    // Textures freed while the recorded list could still be executed; released when the list is emptied.
    // Render thread only.
    std::vector<Texture*> deferredFrees_;

    std::atomic<uint32_t> capabilities_{0}; // set once with the context; read by loading threads
    uint32_t withheldCapabilities_ = 0;
    uint32_t frameCount_ = 0;
    double lastTitleTime_ = 0.0;
    double accumulatedTime_ = 0.0;
    std::string title_;
    std::string titleText_; // reused for the frame-rate title
    std::atomic<bool> paused_{false}; // written by the pump and by the event watch on SDL's thread
    int32_t fullscreen_ = -1;
    int32_t windowWidth_ = 0;
    int32_t windowHeight_ = 0;
    int32_t designWidth_ = 0;
    int32_t designHeight_ = 0;
    float minVisibleRect_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Letterbox letterbox_;
    SDL_Window* window_ = nullptr;
    bool windowShown_ = false; // the window opens hidden and shows with the first picture swapped in
    // The window shows a loading picture (none of the game's frames since), drawn at this size.
    bool loadingShown_ = false;
    int32_t loadingWidth_ = 0;
    int32_t loadingHeight_ = 0;
    // Size events seen waiting in the queue by the last look; the pump that takes them starts again.
    int sizeNewsSeen_ = 0;
    void* context_ = nullptr;
    bool watchAdded_ = false;

    std::recursive_mutex glLock_;    // taken before queueLock_ when both are held
    std::recursive_mutex queueLock_;
    std::thread::id renderThread_;
    GLBridge bridge_;                // guarded by glLock_

    Texture* loadingTexture_ = nullptr;
    Texture* captureTexture_ = nullptr;
    uint32_t renderTargetGeneration_ = 1;

    TextureQueue queue_;             // guarded by queueLock_
    TextureStacks stacks_;           // locked itself; taken after the GL and queue locks
    uint64_t (*ticks_)() = nullptr;  // null: SDL's tick count

    PixelCacheEntry pixelCache_[4];  // render thread only
    uint32_t pixelCacheStamp_ = 0;

    std::vector<uint32_t> appEvents_; // main thread only
};

// The one renderer, while it exists.
extern Renderer* TheRenderer;

// The change callback of cvVSync, set by Renderer::Init: sets the swap interval of the renderer's
// context when there is one.
void SetVSync(CVar<bool>& variable, const bool* newValue);

} // namespace QOR

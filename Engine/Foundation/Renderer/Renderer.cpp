#include "Foundation/Renderer/Renderer.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Image/ImageBuffer.h"
#include "Foundation/Image/ImageDecoder.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/FourCharacterCode.h"
#include "Foundation/Report/ReportHooks.h"
#include "Foundation/Renderer/LoadingScreen.h"
#include "Platform/GLDrawableSize.h"
#include "Platform/HeapTuning.h"
#include "Platform/MessageBox.h"
#include "Platform/SystemCursor.h"
#include "Foundation/Text/Strings.h"

#include <SDL.h>

#include <algorithm>
#include <cstdarg>

namespace QOR {

Renderer* TheRenderer = nullptr;

namespace {

const ImageAllocator kSDLAllocator = {SDL_malloc, SDL_free};

SDL_Window* MessageBoxParent()
{
    return TheRenderer != nullptr ? TheRenderer->Window() : nullptr;
}

unsigned LastGraphicsError()
{
    return LastGLErrorCode();
}

uint64_t SDLTicks()
{
    return SDL_GetTicks64();
}

// Formats into a string kept between calls, so that its storage is reused.
void AssignFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AssignFormat(std::string& out, const char* format, ...)
{
    out.clear();
    va_list args;
    va_start(args, format);
    AppendFormatV(out, format, args);
    va_end(args);
}

// Sizes of a texture made without contents; a GL without non-power-of-two textures gets the powers of two.
void SetEmptyTextureSize(Texture& texture, int32_t width, int32_t height, uint32_t capabilities)
{
    texture.width = texture.fullWidth = texture.glWidth = float(width);
    texture.height = texture.fullHeight = texture.glHeight = float(height);
    if ((capabilities & kCapNonPowerOfTwo) == 0) {
        texture.glWidth = float(NextPowerOfTwo(uint32_t(std::max(width, 1))));
        texture.glHeight = float(NextPowerOfTwo(uint32_t(std::max(height, 1))));
    }
}

} // namespace

Renderer::Renderer()
{
    if (TheRenderer == nullptr)
        TheRenderer = this;
}

Renderer::~Renderer()
{
    if (window_ != nullptr)
        Shutdown();
    {
        // Releases posted after the context was gone have no GL work left; their records are let go here.
        std::lock_guard<std::recursive_mutex> queueGuard(queueLock_);
        for (const TextureCommand& command : queue_.Commands())
            if (command.kind == TextureCommandKind::Release)
                ReleaseTexture(command.texture);
        queue_.Clear();
    }
    for (PixelCacheEntry& entry : pixelCache_)
        SDL_free(entry.buffer);
    if (TheRenderer == this)
        TheRenderer = nullptr;
}

// ---- Window, context and frame cycle ----

void SetVSync(CVar<bool>&, const bool* newValue)
{
    // Without a window nothing applies the value later; only a change while the window exists
    // reaches the swap interval.
    if (TheRenderer)
        TheRenderer->SetSwapInterval(*newValue ? 1 : 0);
}

void Renderer::Init(const RendererParams& params)
{
    cvVSync.SetChangeCallback(&SetVSync);
    if (window_ == nullptr)
        renderThread_ = std::this_thread::get_id();
    // Before the driver exists: its per-draw allocations must not each cost a trip to the system.
    Platform::TuneHeapForFrames();
    list_.Reserve(200, 256, 32);

    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, 32);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    designWidth_ = params.designWidth;
    designHeight_ = params.designHeight;
    std::copy(std::begin(params.minVisibleRect), std::end(params.minVisibleRect), minVisibleRect_);

    SetVideoMode(params.windowWidth, params.windowHeight, params.fullscreen);

    title_ = params.title;
    if (window_ != nullptr)
        SDL_SetWindowTitle(window_, title_.c_str());
    if (TheRenderer == this) {
        Platform::SetMessageBoxParentWindowHook(&MessageBoxParent);
        SetLastGraphicsErrorHook(&LastGraphicsError);
    }
    if (!watchAdded_) {
        SDL_AddEventWatch(&Renderer::OnSDLEvent, this);
        watchAdded_ = true;
    }
    frameCount_ = 0;
    lastTitleTime_ = 0.0;
    accumulatedTime_ = 0.0;
}

void Renderer::SetVideoMode(int32_t width, int32_t height, bool fullscreen)
{
    if (!OnRenderThread()) {
        ReportWarning("Cannot set video mode from another thread");
        return;
    }
    std::lock_guard<std::recursive_mutex> glGuard(glLock_);
    // Render targets are made at window size; scenes see the new generation and redraw their caches.
    if (captureTexture_ != nullptr) {
        FreeTexture(captureTexture_);
        captureTexture_ = nullptr;
        ++renderTargetGeneration_;
    }

    if (window_ == nullptr) {
        // Opened hidden, and shown with its first picture: start-up sets the window's size and place
        // before that, and a shown window makes SDL wait for the X server to confirm each change
        // (a tenth of a second each time) where a hidden one takes them at once.
        uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
        windowShown_ = false;
        loadingShown_ = false;
        if (fullscreen)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_INPUT_GRABBED;
        window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
        if (window_ == nullptr) {
            ReportError("Unable to create window of size %ix%i: %s", width, height, SDL_GetError());
            return;
        }
        SDL_GetWindowSize(window_, &windowWidth_, &windowHeight_);
        fullscreen_ = fullscreen ? 1 : 0;
        context_ = SDL_GL_CreateContext(window_);
        if (context_ == nullptr) {
            ReportError("Unable to create OpenGL context: %s", SDL_GetError());
            return;
        }
        // Later changes of the variable reach the context through its change callback.
        SDL_GL_SetSwapInterval(cvVSync.Get() ? 1 : 0);
        bridge_.ResetCache();
        capabilities_ = bridge_.DetectCapabilities(withheldCapabilities_);
        stacks_.SetLargestSide(bridge_.LargestStackSide());
        bridge_.SetUpState(capabilities_);
        TakeDrawableSize();
        UpdateProjection();
        CentreWindow();
        CheckGLError(__FILE__, __LINE__);
        ClearPixelCache();
        if (loadingTexture_ == nullptr && !settings.loadingImagePath.empty())
            loadingTexture_ = LoadTexture(settings.loadingImagePath.c_str());
        return;
    }

    if (width == windowWidth_ && height == windowHeight_ && (fullscreen ? 1 : 0) == fullscreen_)
        return;
    if ((fullscreen ? 1 : 0) != fullscreen_)
        SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_SetWindowSize(window_, width, height);
    // A GL driver may go on drawing into buffers of the size the window had when the context was made
    // until the next buffer swap (Mesa's software rasteriser does): the window's first picture would
    // then cover only that old size, nothing of what it grew by. A window not shown yet presents
    // nothing of a swap, and the frame after it is drawn at the window's new size.
    if (!windowShown_ && context_ != nullptr)
        SDL_GL_SwapWindow(window_);
    TakeDrawableSize();
    CentreWindow();
    fullscreen_ = fullscreen ? 1 : 0;
    UpdateProjection();
    // A change made in the middle of a load (a profile's full screen, say) shows no frame of the game
    // until the load ends.
    RedrawLoadingFrameIfResized();
}

void Renderer::UpdateProjection()
{
    LetterboxInput input;
    input.windowWidth = windowWidth_;
    input.windowHeight = windowHeight_;
    input.designWidth = designWidth_;
    input.designHeight = designHeight_;
    input.minLeft = minVisibleRect_[0];
    input.minTop = minVisibleRect_[1];
    input.minRight = minVisibleRect_[2];
    input.minBottom = minVisibleRect_[3];
    letterbox_ = ComputeLetterbox(input);
    if (context_ != nullptr && OnRenderThread()) {
        std::lock_guard<std::recursive_mutex> glGuard(glLock_);
        bridge_.SetProjection(letterbox_);
    }
}

void Renderer::GetDesktopSize(Point& size) const
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        size = Point{0.0f, 0.0f};
        return;
    }
    size = Point{float(mode.w), float(mode.h)};
}

void Renderer::EmptyLists()
{
    list_.Empty();
    // Nothing recorded names a texture any more, so the frees held back can be carried out.
    if (!deferredFrees_.empty()) {
        std::lock_guard<std::recursive_mutex> glGuard(glLock_);
        for (Texture* texture : deferredFrees_)
            ReleaseTexture(texture);
        deferredFrees_.clear();
    }
}

void Renderer::BeginFrame()
{
    EmptyLists();
    list_.Clear(kClearColorDepthStencil);
}

void Renderer::ShowWindowForItsFirstPicture()
{
    if (window_ == nullptr || windowShown_)
        return;
    SDL_ShowWindow(window_);
    windowShown_ = true;
}

void Renderer::EndFrame()
{
    ShowWindowForItsFirstPicture();
    loadingShown_ = false;
    list_.PushCommand(kCommandSwap, 0, 0);
    Render();
    // The frame's plain log records reach the console and the file once, here.
    FlushLog();
}

void Renderer::Render()
{
    if (!OnRenderThread()) {
        ReportWarning("Render started from another thread");
        return;
    }
    ExecuteCommands();
    UpdateLoadingScreen(false);
}

void Renderer::ExecuteCommands()
{
    if (!paused_ && context_ != nullptr && OnRenderThread()) {
        std::lock_guard<std::recursive_mutex> glGuard(glLock_);
        RenderTargetView view;
        view.window = window_;
        view.windowHeight = windowHeight_;
        view.letterbox = letterbox_;
        bridge_.Execute(list_, view);
    }
}

void Renderer::PumpEvents()
{
    // The mouse's events join the current round; the application frame makes them a frame's view.
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        TranslateEvent(event, Mouse, *this);
    sizeNewsSeen_ = 0;
}

void Renderer::OnAppEvent(uint32_t code)
{
    appEvents_.push_back(code);
    if (hooks.appEvent != nullptr)
        hooks.appEvent(hooks.appEventContext, code);
}

void Renderer::OnPausedChanged(bool paused)
{
    paused_ = paused;
}

void Renderer::OnResized()
{
    if (window_ == nullptr)
        return;
    CentreWindow();
    OnSizeMayHaveChanged();
}

void Renderer::CentreWindow()
{
    // SDL centres on the first display's bounds. A shown window that stands there already is left
    // alone: SDL would wait (a tenth of a second) for the X server to report a move that never comes.
    SDL_Rect bounds;
    if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) && SDL_GetDisplayBounds(0, &bounds) == 0) {
        int width = 0, height = 0, x = 0, y = 0;
        SDL_GetWindowSize(window_, &width, &height);
        SDL_GetWindowPosition(window_, &x, &y);
        if (x == bounds.x + (bounds.w - width) / 2 && y == bounds.y + (bounds.h - height) / 2)
            return;
    }
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void Renderer::OnSizeMayHaveChanged()
{
    if (window_ == nullptr)
        return;
    const int32_t width = windowWidth_;
    const int32_t height = windowHeight_;
    TakeDrawableSize();
    if (width != windowWidth_ || height != windowHeight_)
        UpdateProjection();
}

// The picture and the mouse mapping follow the pixels the window really has.
void Renderer::TakeDrawableSize()
{
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    if (context_ != nullptr && SDL_GL_GetCurrentWindow() == window_ && SDL_GL_GetCurrentContext() == context_) {
        int32_t realWidth = 0;
        int32_t realHeight = 0;
        if (Platform::CurrentGLDrawableSize(realWidth, realHeight)) {
            width = realWidth;
            height = realHeight;
        }
    }
    if (width > 0 && height > 0) {
        windowWidth_ = width;
        windowHeight_ = height;
    }
}

void Renderer::OnFileDropped(const char* name)
{
    if (hooks.urlDropped != nullptr)
        hooks.urlDropped(hooks.urlDroppedContext, std::string(name));
}

int Renderer::OnSDLEvent(void* self, SDL_Event* event)
{
    Renderer* renderer = static_cast<Renderer*>(self);
    if (event->type == SDL_APP_WILLENTERBACKGROUND) {
        if (renderer->hooks.background != nullptr)
            renderer->hooks.background(renderer->hooks.backgroundContext, 0);
        renderer->paused_ = true;
    }
    return 0;
}

void Renderer::ServeWhileLoading()
{
    if (hooks.socialUpdate != nullptr)
        hooks.socialUpdate(hooks.socialContext);
    ProcessTextureCommands();
    PumpEvents();
}

void Renderer::UpdateLoadingScreen(bool draw)
{
    ServeWhileLoading();
    if (!draw) {
        // A wait that shows no new loading picture still keeps the one on screen to the window's size.
        RedrawLoadingFrameIfResized();
        return;
    }

    // The frame still held since the last EndFrame is presented once more.
    if (!OnRenderThread()) {
        ReportWarning("Render started from another thread");
        return;
    }
    ExecuteCommands();
    ServeWhileLoading();
    EmptyLists();
    DrawLoadingFrame();
    ServeWhileLoading();
}

void Renderer::FollowWindowSizeWhileLoading()
{
    if (!OnRenderThread() || !loadingShown_ || window_ == nullptr)
        return;
    // A window manager's resize is seen by its news (the size SDL reports, or the exposure that comes
    // first); the drawable is asked for its size only then, as that asks the window system.
    if (SizeNewsQueued())
        OnSizeMayHaveChanged();
    RedrawLoadingFrameIfResized();
}

bool Renderer::SizeNewsQueued()
{
    SDL_PumpEvents();
    // Looked at where they wait, not taken: the game's own pump handles every event, in order, input
    // included. A queue holding more window events than this look sees waits for that pump.
    constexpr int kLooked = 32;
    SDL_Event waiting[kLooked];
    const int count = SDL_PeepEvents(waiting, kLooked, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    const uint32_t id = SDL_GetWindowID(window_);
    int news = 0;
    for (int i = 0; i < count; ++i) {
        const SDL_WindowEvent& event = waiting[i].window;
        if (event.windowID == id &&
            (event.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.event == SDL_WINDOWEVENT_RESIZED ||
                event.event == SDL_WINDOWEVENT_EXPOSED))
            ++news;
    }
    const bool fresh = news > sizeNewsSeen_;
    sizeNewsSeen_ = news;
    return fresh;
}

void Renderer::RedrawLoadingFrameIfResized()
{
    if (!loadingShown_ || !list_.IsEmpty() || !OnRenderThread())
        return;
    if (windowWidth_ == loadingWidth_ && windowHeight_ == loadingHeight_)
        return;
    // Drawn twice: a driver may take the window's new size only at a buffer swap (Mesa's software
    // rasteriser does), and the first picture then fills only the old size. The second fills the new.
    DrawLoadingFrame();
    DrawLoadingFrame();
}

void Renderer::DrawLoadingFrame()
{
    // Shown before the picture is placed, and placed from the drawable's size asked for now, not from
    // the last size change pumped: under a window manager a size change is carried out some time after
    // it was asked for (often as the window is mapped), and its news may not have been pumped yet.
    ShowWindowForItsFirstPicture();
    OnSizeMayHaveChanged();
    list_.Clear(kClearColor);
    const Letterbox& box = letterbox_;
    const float visibleWidth = (box.farRight - box.offsetX) * box.unitsPerPixel;
    const float visibleHeight = (box.farBottom - box.offsetY) * box.unitsPerPixel;
    if (captureTexture_ != nullptr) {
        float texRect[4] = {0.0f, 1.0f, 1.0f, 0.0f}; // the capture is stored bottom-up
        DrawCapture(Point{box.visibleLeft, box.visibleTop}, Point{visibleWidth, visibleHeight}, texRect, 1.0f,
            Color{0.5f, 0.5f, 0.5f, 1.0f});
    }
    if (loadingTexture_ != nullptr) {
        const float right = box.visibleLeft + visibleWidth;
        const float bottom = box.visibleTop + visibleHeight;
        RecordLoadingAnimation(list_, loadingTexture_,
            Point{right - (loadingTexture_->fullWidth + 25.0f), bottom - loadingTexture_->fullHeight}, SDL_GetTicks64());
    }
    list_.PushCommand(kCommandSwap, 0, 0);
    ExecuteCommands();
    EmptyLists();
    loadingShown_ = true;
    loadingWidth_ = windowWidth_;
    loadingHeight_ = windowHeight_;
}

void Renderer::UpdateFPS(double dt)
{
    ++frameCount_;
    accumulatedTime_ += dt;
    const double elapsed = accumulatedTime_ - lastTitleTime_;
    if (!cvShowFPS.Get() || elapsed < 1.0)
        return;
    const double rate = double(frameCount_) / elapsed;
    AssignFormat(titleText_, "%s (FPS: %g)", title_.c_str(), rate);
    if (window_ != nullptr)
        SDL_SetWindowTitle(window_, titleText_.c_str());
    frameCount_ = 0;
    lastTitleTime_ = accumulatedTime_;
}

void Renderer::HideSystemCursor()
{
    Platform::CurrentSystemCursorPort().show(false);
}

void Renderer::SetSwapInterval(int32_t interval)
{
    if (context_ != nullptr && OnRenderThread())
        SDL_GL_SetSwapInterval(interval);
}

bool Renderer::CheckGLError(const char* file, int32_t line)
{
    if (!OnRenderThread() || context_ == nullptr)
        return false;
    return GLBridge::CheckErrors(file, line);
}

void Renderer::Shutdown()
{
    if (watchAdded_) {
        SDL_DelEventWatch(&Renderer::OnSDLEvent, this);
        watchAdded_ = false;
    }
    if (TheRenderer == this) {
        Platform::SetMessageBoxParentWindowHook(nullptr);
        SetLastGraphicsErrorHook(nullptr);
    }
    if (window_ == nullptr)
        return;
    loadingShown_ = false;
    ClearPixelCache();
    if (context_ != nullptr) {
        std::lock_guard<std::recursive_mutex> glGuard(glLock_);
        list_.Empty();
        for (Texture* texture : deferredFrees_)
            ReleaseTexture(texture);
        deferredFrees_.clear();
        {
            std::lock_guard<std::recursive_mutex> queueGuard(queueLock_);
            // Posted operations can no longer reach GL; their records and pixels are let go here.
            for (const TextureCommand& command : queue_.Commands())
                if (command.kind == TextureCommandKind::Release)
                    ReleaseTexture(command.texture);
            queue_.Clear();
        }
        if (captureTexture_ != nullptr)
            bridge_.DeleteTexture(*captureTexture_);
        if (loadingTexture_ != nullptr)
            bridge_.DeleteTexture(*loadingTexture_);
        bridge_.Shutdown();
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    delete captureTexture_;
    captureTexture_ = nullptr;
    if (loadingTexture_ != nullptr) {
        SDL_free(loadingTexture_->hitMask);
        delete loadingTexture_;
        loadingTexture_ = nullptr;
    }
}

// ---- Render targets and capture ----

void Renderer::BeginCapture()
{
    if (captureTexture_ == nullptr)
        captureTexture_ = CreateTexture(windowWidth_, windowHeight_, 4);
    Render();
    EmptyLists();
    list_.PushCommand(kCommandBeginRenderToTexture, reinterpret_cast<uintptr_t>(captureTexture_), 0);
}

void Renderer::EndCapture()
{
    list_.PushCommand(kCommandEndRenderToTexture, reinterpret_cast<uintptr_t>(captureTexture_), 0);
    Render();
    EmptyLists();
}

void Renderer::DrawCapture(Point position, Point size, float texRect[4], float alpha, const Color& color)
{
    Texture* capture = captureTexture_;
    if (capture == nullptr || capture->glWidth <= 0.0f || capture->glHeight <= 0.0f)
        return;
    if (letterbox_.offsetX != 0.0f || letterbox_.offsetY != 0.0f) {
        // The capture spans the whole window, bars included.
        const Point bars{letterbox_.offsetX * letterbox_.unitsPerPixel, letterbox_.offsetY * letterbox_.unitsPerPixel};
        position -= bars;
        size += bars * 2.0f;
    }
    const float uScale = capture->width / capture->glWidth;
    const float vScale = capture->height / capture->glHeight;
    texRect[0] *= uScale;
    texRect[2] *= uScale;
    texRect[1] *= vScale;
    texRect[3] *= vScale;
    const Point corners[4] = {position, position + Point{size.x, 0.0f}, position + size, position + Point{0.0f, size.y}};
    list_.DrawQuad(capture, corners, texRect, alpha, color, kBlendReplace);
}

// ---- Textures ----

Texture* Renderer::LoadTexture(const char* path, bool shareable)
{
    ImageData image;
    const uint32_t flags = (capabilities_ & kCapNonPowerOfTwo) != 0 ? 0u : kDecodePadToPowerOfTwo;
    const uint32_t result = DecodeImage(image, path, flags, &kSDLAllocator);
    if (result != 0) {
        ReleaseImageData(image, &kSDLAllocator);
        // The code as its characters and what it means, beside the number.
        const std::string code = FourCharacterCodeText(result);
        const char* meaning = ImageResultMeaning(result);
        if (code.empty())
            ReportError("Loading image %s failed: %u", path, result);
        else
            ReportError("Loading image %s failed: %u (\"%s\": %s)", path, result, code.c_str(),
                meaning != nullptr ? meaning : "a failure the decoder does not name");
        return nullptr;
    }
    Texture* texture = new Texture;
    texture->width = float(image.width);
    texture->height = float(image.height);
    texture->glWidth = float(image.textureWidth);
    texture->glHeight = float(image.textureHeight);
    texture->fullWidth = float(image.fullWidth);
    texture->fullHeight = float(image.fullHeight);
    texture->channels = int32_t(image.bytesPerPixel);
    texture->hitMask = image.extraChunk;
    texture->hitMaskSize = image.extraChunk != nullptr ? image.extraChunkSize : 0;
    image.extraChunk = nullptr;
    if (image.textureWidth > 2048 || image.textureHeight > 2048)
        ReportWarning("Texture {%s} has dimensions: %ux%u (bigger than 2048!)", path, image.textureWidth,
            image.textureHeight);

    // Only pictures without a power-of-two margin: a layer is as large as its picture, and its
    // coordinates are the ones of a texture of the picture's own only when that has no margin either.
    const int32_t largestSide = settings.sharedPictureLargestSide;
    if (shareable && largestSide > 0 && image.width <= uint32_t(largestSide) &&
        image.height <= uint32_t(largestSide) && image.textureWidth == image.width &&
        image.textureHeight == image.height && PlaceInPage(*texture, image.pixels)) {
        ReleaseImageData(image, &kSDLAllocator);
        return texture;
    }
    if (OnRenderThread() && context_ != nullptr) {
        std::lock_guard<std::recursive_mutex> glGuard(glLock_);
        bridge_.UploadTexture(image.pixels, *texture);
        ReleaseImageData(image, &kSDLAllocator);
    } else {
        TextureCommand command;
        command.texture = texture;
        command.pixels = image.pixels;
        command.kind = TextureCommandKind::Upload;
        image.pixels = nullptr;
        std::lock_guard<std::recursive_mutex> queueGuard(queueLock_);
        queue_.Post(command);
    }
    return texture;
}

bool Renderer::PlaceInPage(Texture& texture, uint8_t*& pixels)
{
    if (pixels == nullptr || (texture.channels != 3 && texture.channels != 4) || !stacks_.Place(texture))
        return false;
    if (OnRenderThread() && context_ != nullptr) {
        std::lock_guard<std::recursive_mutex> glGuard(glLock_);
        UploadIntoPage(texture, pixels);
        return true;
    }
    TextureCommand command;
    command.texture = &texture;
    command.pixels = pixels;
    command.kind = TextureCommandKind::UploadIntoPage;
    pixels = nullptr;
    std::lock_guard<std::recursive_mutex> queueGuard(queueLock_);
    queue_.Post(command);
    return true;
}

void Renderer::UploadIntoPage(Texture& texture, const uint8_t* pixels)
{
    Texture& stack = *texture.page;
    if (stack.glName == 0 || texture.layer >= stack.depth) {
        bridge_.GrowStack(stack, texture.layer + 1);
        // Read-backs of the stack's other pictures hold the texture it had.
        ForgetInPixelCache(&stack);
    }
    bridge_.UpdateLayer(stack, texture.layer, pixels);
    ForgetInPixelCache(&stack);
    texture.glName = stack.glName;
    texture.uploaded = stack.uploaded;
}

Texture* Renderer::CreateTexture(int32_t width, int32_t height, int32_t channels)
{
    Texture* texture = new Texture;
    texture->channels = channels;
    if (OnRenderThread() && context_ != nullptr) {
        std::lock_guard<std::recursive_mutex> glGuard(glLock_);
        SetEmptyTextureSize(*texture, width, height, capabilities_);
        bridge_.UploadTexture(nullptr, *texture);
    } else {
        TextureCommand command;
        command.texture = texture;
        command.width = width;
        command.height = height;
        command.channels = channels;
        command.kind = TextureCommandKind::CreateEmpty;
        std::lock_guard<std::recursive_mutex> queueGuard(queueLock_);
        queue_.Post(command);
    }
    return texture;
}

void Renderer::DeleteGLTexture(Texture& texture)
{
    if (texture.glName == 0)
        return;
    // A picture in a stack names the stack's GL texture, which its neighbours go on drawing from.
    if (texture.page != nullptr) {
        texture.glName = 0;
        texture.uploaded = false;
        return;
    }
    bridge_.DeleteTexture(texture);
}

void Renderer::ReleaseTexture(Texture* texture)
{
    ForgetInPixelCache(texture);
    if (context_ != nullptr)
        DeleteGLTexture(*texture);
    // The picture's layer goes back to its stack, and a stack left empty goes with its GL texture.
    if (Texture* emptied = stacks_.Remove(*texture)) {
        ForgetInPixelCache(emptied);
        if (context_ != nullptr)
            DeleteGLTexture(*emptied);
        delete emptied;
    }
    SDL_free(texture->hitMask);
    delete texture;
}

void Renderer::FreeTexture(Texture* texture)
{
    if (texture == nullptr)
        return;
    if (OnRenderThread() && context_ != nullptr) {
        std::lock_guard<std::recursive_mutex> glGuard(glLock_);
        {
            std::lock_guard<std::recursive_mutex> queueGuard(queueLock_);
            queue_.Cancel(texture);
        }
        ForgetInPixelCache(texture);
        // The recorded frame may be executed again (the loading screen presents it once more), so a
        // texture it names lives until the lists are emptied.
        if (!list_.IsEmpty())
            deferredFrees_.push_back(texture);
        else
            ReleaseTexture(texture);
        return;
    }
    if (OnRenderThread() && window_ == nullptr) {
        // After shutdown no GL texture is left to delete: only the record goes.
        std::lock_guard<std::recursive_mutex> queueGuard(queueLock_);
        queue_.Cancel(texture);
        ReleaseTexture(texture);
        return;
    }
    TextureCommand command;
    command.texture = texture;
    command.kind = TextureCommandKind::Release;
    std::lock_guard<std::recursive_mutex> queueGuard(queueLock_);
    queue_.Cancel(texture);
    queue_.Post(command);
}

void Renderer::UpdateTexture(Texture* texture, int32_t width, int32_t height, const void* pixels)
{
    if (!OnRenderThread()) {
        ReportWarning("Cannot update a texture from another thread");
        return;
    }
    // A picture in a stack has no texture of its own to write to.
    if (texture == nullptr || !texture->uploaded || texture->page != nullptr || context_ == nullptr ||
        pixels == nullptr || width <= 0)
        return;
    // A frame larger than the texture would write past it; its rows keep their own length.
    const int32_t sourceWidth = width;
    width = std::min(width, int32_t(texture->glWidth));
    height = std::min(height, int32_t(texture->glHeight));
    if (width <= 0 || height <= 0)
        return;
    std::lock_guard<std::recursive_mutex> glGuard(glLock_);
    bridge_.UpdateTexture(*texture, 0, 0, width, height, sourceWidth, pixels);
}

size_t Renderer::QueuedTextureCommands()
{
    std::lock_guard<std::recursive_mutex> queueGuard(queueLock_);
    return queue_.Size();
}

void Renderer::ProcessTextureCommands()
{
    if (!OnRenderThread()) {
        ReportWarning("Cannot process texture commands from another thread");
        return;
    }
    if (context_ == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> glGuard(glLock_);
    std::lock_guard<std::recursive_mutex> queueGuard(queueLock_);
    auto execute = [](void* context, TextureCommand& command) {
        Renderer& self = *static_cast<Renderer*>(context);
        Texture& texture = *command.texture;
        switch (command.kind) {
        case TextureCommandKind::Upload:
            self.DeleteGLTexture(texture);
            self.bridge_.UploadTexture(command.pixels, texture);
            SDL_free(command.pixels);
            command.pixels = nullptr;
            break;
        case TextureCommandKind::UploadIntoPage:
            self.UploadIntoPage(texture, command.pixels);
            SDL_free(command.pixels);
            command.pixels = nullptr;
            break;
        case TextureCommandKind::CreateEmpty:
            self.DeleteGLTexture(texture);
            texture.channels = command.channels;
            SetEmptyTextureSize(texture, command.width, command.height, self.capabilities_);
            self.bridge_.UploadTexture(nullptr, texture);
            break;
        case TextureCommandKind::Release:
            self.ForgetInPixelCache(&texture);
            if (!self.list_.IsEmpty())
                self.deferredFrees_.push_back(&texture);
            else
                self.ReleaseTexture(&texture);
            break;
        }
        GLBridge::CheckErrors(__FILE__, __LINE__);
    };
    queue_.Process(ticks_ != nullptr ? ticks_ : &SDLTicks, cvMaximumTextureCommandProcessingTimeMS.Get(), execute,
        this);
}

// ---- Pixel read-back ----

void Renderer::ForgetInPixelCache(const Texture* texture)
{
    for (PixelCacheEntry& entry : pixelCache_)
        if (entry.texture == texture)
            entry.texture = nullptr;
}

void Renderer::ClearPixelCache()
{
    for (PixelCacheEntry& entry : pixelCache_) {
        entry.texture = nullptr;
        entry.stamp = 0;
    }
}

uint32_t Renderer::ReadTexturePixel(const Texture* texture, int32_t x, int32_t y)
{
    if (!OnRenderThread()) {
        ReportWarning("Cannot read a texture pixel from another thread");
        return 0;
    }
    if (texture == nullptr || texture->glName == 0 || x < 0 || y < 0 || float(x) >= texture->width ||
        float(y) >= texture->height || context_ == nullptr)
        return 0;
    // A picture in a stack is read from the stack, whose read-back its neighbours share.
    if (texture->page != nullptr) {
        y += texture->layer * int32_t(texture->height);
        texture = texture->page;
    }
    if (texture->channels != 1 && texture->channels != 3 && texture->channels != 4)
        return 0;
    PixelCacheEntry* hit = nullptr;
    PixelCacheEntry* candidate = &pixelCache_[0];
    for (PixelCacheEntry& entry : pixelCache_) {
        if (entry.texture == texture) {
            hit = &entry;
            break;
        }
        if (entry.stamp < candidate->stamp)
            candidate = &entry;
    }
    const size_t glWidth = size_t(texture->glWidth);
    const size_t channels = size_t(texture->channels);
    if (hit != nullptr) {
        hit->stamp = ++pixelCacheStamp_;
    } else {
        hit = candidate;
        hit->stamp = ++pixelCacheStamp_;
        hit->texture = texture;
        const size_t layers = texture->stacked ? size_t(texture->depth) : 1;
        const size_t needed = glWidth * size_t(texture->glHeight) * layers * channels;
        if (hit->capacity < needed) {
            SDL_free(hit->buffer);
            hit->buffer = static_cast<uint8_t*>(SDL_malloc(needed));
            hit->capacity = hit->buffer != nullptr ? needed : 0;
            if (hit->buffer == nullptr) {
                hit->texture = nullptr;
                return 0;
            }
        }
        std::lock_guard<std::recursive_mutex> glGuard(glLock_);
        bridge_.ReadTextureImage(*texture, hit->buffer);
    }
    const uint8_t* pixel = hit->buffer + (glWidth * size_t(y) + size_t(x)) * channels;
    switch (channels) {
    case 1:
        return uint32_t(pixel[0]) * 0x010101u;
    case 3:
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
    default:
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
    }
}

} // namespace QOR

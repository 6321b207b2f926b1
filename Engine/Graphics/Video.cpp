#include "Graphics/Video.h"

#include "Foundation/Lua/Property.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/Renderer.h"
#include "Graphics/GraphicsContext.h"
#include "Platform/Theora/TheoraVideoClip.h"
#include "Resources/ResourceManager.h"

#include <chrono>

namespace QOR {
namespace {

constexpr int kRgbChannels = 3;
// How long the opening draw waits for the first frame, so that a video shows from its first frame
// rather than from the one due a frame later. Decoding one frame takes a few milliseconds.
constexpr std::chrono::milliseconds kFirstFrameWait(250);

} // namespace

Video::Video() = default;

Video::~Video()
{
    UnloadGraphics();
    clip_.Release();
}

// --- the object's orders -----------------------------------------------------------------------------

void Video::SetParams(GraphicOwner& owner, std::string_view name, bool preload)
{
    const ResourceManager* resources = CurrentGraphicsContext().resources;
    std::string filePath = resources ? resources->GetResourcePath(name) : std::string(name);
    if (filePath != clip_.GetPath()) {
        // The old clip's frames and texture size belong to the old file.
        clip_.Release();
        FreeTexture();
        clipStarted_ = false;
        started_ = false;
        clipWidth_ = clipHeight_ = 0;
        preloadFailed_ = false;
    }
    clip_.SetPath(std::move(filePath));
    preload_ = preload;
    owner_ = WeakInterface<GraphicOwner>(&owner, &owner.Lifetime());
}

void Video::Play()
{
    openFailed_ = false;
    if (clip_.GetClip())
        StartClip();
    playing_ = true;
}

void Video::Stop()
{
    playing_ = false;
    clip_.Stop();
    clipStarted_ = false;
    started_ = false;
}

void Video::SetLooped(bool looped)
{
    looped_ = looped;
    if (Platform::TheoraVideoClip* clip = clip_.GetClip())
        clip->SetAutoRestart(looped);
}

void Video::PauseAll(bool pause)
{
    PlayingVideoSet::PauseAll(pause);
}

// --- the clip and its texture ------------------------------------------------------------------------

bool Video::OpenClip()
{
    if (!clip_.Open())
        return false;
    Platform::TheoraVideoClip* clip = clip_.GetClip();
    clipWidth_ = clip->GetWidth();
    clipHeight_ = clip->GetHeight();
    clipStarted_ = false;
    clip->WaitForReadyFrames(1, kFirstFrameWait);
    return true;
}

void Video::StartClip()
{
    clip_.Start(looped_);
    clipStarted_ = true;
}

void Video::EnsureTexture()
{
    if (texture_ && int(texture_->width) == clipWidth_ && int(texture_->height) == clipHeight_)
        return;
    FreeTexture();
    frameTaken_ = false;
    started_ = false;
    if (TheRenderer && clipWidth_ > 0 && clipHeight_ > 0)
        texture_ = TheRenderer->CreateTexture(clipWidth_, clipHeight_, kRgbChannels);
}

void Video::FreeTexture()
{
    if (texture_ && TheRenderer)
        TheRenderer->FreeTexture(texture_);
    texture_ = nullptr;
}

// --- graphic operations ------------------------------------------------------------------------------

int Video::Update(GraphicOwner& owner, double)
{
    frameTaken_ = false;
    if (fitToOwner_) {
        const Point size = owner.OwnerSize();
        rectangle_ = {0.0f, 0.0f, size.x, size.y};
    }
    bool ended = false;
    if (playing_) {
        // Only a clip that was opened and played can have ended; one that could not be opened
        // ends the video at once, and so does a clip that went with its manager.
        Platform::TheoraVideoClip* clip = clip_.GetClip();
        if (openFailed_ || (clipStarted_ && (!clip || clip->IsDone()))) {
            playing_ = false;
            ended = true;
        }
    }
    owner_ = WeakInterface<GraphicOwner>(&owner, &owner.Lifetime());
    if (ended)
        return kChanged | kEnded;
    return playing_ ? kChanged : 0;
}

void Video::Draw(const DrawingModifications&, float alpha, const Color& color, int blendMode)
{
    if (playing_) {
        if (!clip_.GetClip() && !openFailed_ && !OpenClip())
            openFailed_ = true;
        if (!clip_.GetClip())
            return;
        if (!clipStarted_)
            StartClip();
        EnsureTexture();
        if (!frameTaken_) {
            const bool uploaded = clip_.UploadFrame(texture_);
            framesTaken_ += uploaded ? 1 : 0;
            if (!uploaded && !started_)
                return;
            frameTaken_ = true;
            if (!started_) {
                started_ = true;
                // The handler may destroy the owner, and this video with it, or change its video:
                // nothing of this object is touched unless it is still the owner's video.
                const WeakInterface<GraphicOwner> owner = owner_;
                if (GraphicOwner* object = owner.Get()) {
                    object->RunOwnerEvent("VideoStart");
                    GraphicOwner* after = owner.Get();
                    if (!after || after->GraphicInSlot(GraphicTypes::Video) != this)
                        return;
                }
            }
        }
    }
    if (started_ && texture_ && clip_.GetClip())
        DrawTexture(alpha, color, blendMode);
}

void Video::DrawTexture(float alpha, const Color& color, int blendMode) const
{
    const Texture& texture = *texture_;
    const float widthScale = texture.fullWidth * texture.glWidth;
    const float heightScale = texture.fullHeight * texture.glHeight;
    if (!TheRenderer || widthScale <= 0.0f || heightScale <= 0.0f)
        return;
    const Matrix3& transform = CurrentTransform();
    const Rect& r = rectangle_;
    const Point corners[4] = {
        transform.TransformPoint({r.left, r.top}),
        transform.TransformPoint({r.right, r.top}),
        transform.TransformPoint({r.right, r.bottom}),
        transform.TransformPoint({r.left, r.bottom}),
    };
    const float texRect[4] = {0.0f, 0.0f, float(clipWidth_) * texture.width / widthScale,
        float(clipHeight_) * texture.height / heightScale};
    TheRenderer->DrawQuad(texture_, corners, texRect, alpha, color, blendMode);
}

void Video::LoadGraphics(ResourceLoadRequestType)
{
    if (!preload_)
        return;
    preloadFailed_ = false;
    if (!clip_.GetClip() && !OpenClip()) {
        preloadFailed_ = true;
        return;
    }
    if (!texture_) {
        frameTaken_ = false;
        started_ = false;
    }
    EnsureTexture();
}

void Video::UnloadGraphics()
{
    playing_ = false;
    clip_.Stop();
    started_ = false;
    clipStarted_ = false;
    clip_.Release();
    FreeTexture();
}

bool Video::IsLoaded()
{
    // A scene waits for its graphics: a video that opens only when played must not hold that wait.
    return !preload_ || preloadFailed_ || clip_.GetClip() != nullptr;
}

} // namespace QOR

#pragma once

#include "Foundation/Lifetime/WeakInterface.h"
#include "Foundation/Math/Geometry.h"
#include "Graphics/Graphic.h"
#include "Graphics/GraphicOwner.h"
#include "Graphics/VideoClipRef.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace QOR {

struct Texture;

// The graphic of an object's Video slot: one Theora video played into a renderer texture and drawn
// over a rectangle of the owner (all of it, by default). The object orders it to play and stop; the
// clip is opened by the first draw while playing, or ahead by LoadGraphics with preload. "VideoStart"
// runs on the owner when the first frame shows; the end sets the ended bit of Update, for which the
// owner queues "VideoEnd". Decoding runs on the video manager's worker; everything here runs on the
// main thread.
//
// A clip that cannot be opened (missing, damaged, 0 x 0) warns and draws nothing, and a playing
// video then ends at its next update; a clip damaged further on ends at its last good frame.
class Video final : public Graphic {
public:
    Video();
    ~Video() override;

    // Fits the rectangle to the owner, and reports the end once: 3 (changed and ended) in the update
    // that finds the clip done, 1 while playing, else 0.
    int Update(GraphicOwner& owner, double timeStep) override;
    // While playing: opens and starts the clip when needed, takes the frame due (once per update,
    // however often it is drawn) and draws the last frame taken. Drawing modifications do not apply.
    void Draw(const DrawingModifications& mods, float alpha, const Color& color, int blendMode) override;
    // With preload: opens the clip and makes its texture.
    void LoadGraphics(ResourceLoadRequestType priority) override;
    void UnloadGraphics() override;
    // A clip is open; a video that opens its clip only when played has nothing to load ahead, and one
    // whose clip failed to open ahead has nothing more to wait for.
    bool IsLoaded() override;
    bool CanBeHit() const override { return false; }
    const char* GetTypeName() const override { return "Video"; }
    // A video's parameters are not part of saved state.
    void Save(Serializer&) const override {}
    void Load(Deserializer&) override {}

    // The file (its name under the data root, resolved by the current resource manager), whether it
    // opens ahead, and the owner whose "VideoStart" runs. Another file releases the clip and texture
    // of the old one.
    void SetParams(GraphicOwner& owner, std::string_view name, bool preload);
    // The object's orders. Play starts an open clip now, or lets the next draw open and start it.
    void Play();
    // Rewinds, and draws nothing until played again.
    void Stop();
    void SetLooped(bool looped);

    // Pauses every playing video, or plays each again (the Game's freeze of all sound).
    static void PauseAll(bool pause);

    bool IsPlaying() const { return playing_; }
    bool IsStarted() const { return started_; }
    bool IsLooped() const { return looped_; }
    bool GetPreload() const { return preload_; }
    bool GetFitToOwner() const { return fitToOwner_; }
    void SetFitToOwner(bool fit) { fitToOwner_ = fit; }
    // Where the video is drawn in the owner's units (left, top, right, bottom).
    const Rect& GetRectangle() const { return rectangle_; }
    void SetRectangle(const Rect& rectangle) { rectangle_ = rectangle; }
    int GetClipWidth() const { return clipWidth_; }
    int GetClipHeight() const { return clipHeight_; }
    Texture* GetTexture() const { return texture_; }
    const VideoClipRef& GetClipRef() const { return clip_; }
    // Pictures of its clips taken into the texture since the graphic was made: the frames shown, as
    // opposed to the frames drawn (a game frame with no new picture due draws the last one again).
    uint64_t GetFramesTaken() const { return framesTaken_; }

private:
    // Opens the clip and takes its size; false after the reference's warning.
    bool OpenClip();
    void StartClip();
    // Makes the texture of the clip's size, replacing one of another size.
    void EnsureTexture();
    void FreeTexture();
    void DrawTexture(float alpha, const Color& color, int blendMode) const;

    bool fitToOwner_ = true;
    Texture* texture_ = nullptr; // owned; freed through the renderer
    Rect rectangle_;
    int clipWidth_ = 0;
    int clipHeight_ = 0;
    VideoClipRef clip_;
    WeakInterface<GraphicOwner> owner_; // not owned: the owner owns this graphic
    bool looped_ = false;
    bool preload_ = false;
    uint64_t framesTaken_ = 0;
    bool frameTaken_ = false;  // since the last update
    bool playing_ = false;
    bool started_ = false;     // a frame shows and "VideoStart" ran
    bool clipStarted_ = false; // the clip was told to play since it was opened or stopped
    bool openFailed_ = false;  // the last open attempt while playing found no clip
    bool preloadFailed_ = false; // LoadGraphics found no clip to open ahead
};

// CanBeHit says false: it must keep the graphic's own hit test, which hits nothing.
static_assert(std::is_same_v<decltype(&Video::HitTest), decltype(&Graphic::HitTest)>);

} // namespace QOR

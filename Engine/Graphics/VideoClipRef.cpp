#include "Graphics/VideoClipRef.h"

#include "Foundation/Files/FileSystem.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Report/Report.h"
#include "Graphics/VideoManager.h"
#include "Platform/FileSystemPlatform.h"
#include "Platform/Theora/TheoraVideoManager.h"

#include <set>

namespace QOR {
namespace {

std::set<VideoClipRef*>& PlayingSet()
{
    static std::set<VideoClipRef*> set;
    return set;
}

} // namespace

// --- the clip reference ----------------------------------------------------------------------------

VideoClipRef::~VideoClipRef()
{
    Release();
}

void VideoClipRef::SetPath(std::string path)
{
    if (path == path_)
        return;
    Release();
    path_ = std::move(path);
}

Platform::TheoraVideoClip* VideoClipRef::GetClip() const
{
    return clip_ && managerSerial_ == VideoManagerSerial() ? clip_ : nullptr;
}

bool VideoClipRef::Open()
{
    if (GetClip())
        return true;
    clip_ = nullptr;
    if (!FS::FileExists(path_)) {
        ReportWarning("Video file {%s} does not exist!", path_.c_str());
        return false;
    }
    Platform::TheoraVideoManager* manager = CurrentVideoManager();
    if (!manager) {
        ReportWarning("Video file {%s} cannot be played: there is no video manager", path_.c_str());
        return false;
    }
    std::string error;
    // Content authored with other capitals is found as the file layer finds it.
    clip_ = manager->CreateVideoClip(Platform::FindPathIgnoringCase(path_), Platform::TheoraOutputMode::Rgb, 0, &error);
    if (!clip_) {
        ReportWarning("Video file {%s} cannot be played: %s", path_.c_str(), error.c_str());
        return false;
    }
    managerSerial_ = VideoManagerSerial();
    return true;
}

bool VideoClipRef::UploadFrame(Texture* texture)
{
    Platform::TheoraVideoClip* clip = GetClip();
    if (!clip || !texture)
        return false;
    Platform::TheoraVideoFrame* frame = clip->GetNextFrame();
    if (!frame)
        return false;
    if (TheRenderer)
        TheRenderer->UpdateTexture(texture, clip->GetWidth(), frame->GetHeight(), frame->GetBuffer());
    clip->PopFrame();
    return true;
}

void VideoClipRef::Release()
{
    PlayingVideoSet::Erase(*this);
    if (Platform::TheoraVideoClip* clip = GetClip()) {
        clip->Stop();
        CurrentVideoManager()->DestroyVideoClip(clip);
    }
    clip_ = nullptr;
    managerSerial_ = 0;
}

void VideoClipRef::Start(bool looped)
{
    Platform::TheoraVideoClip* clip = GetClip();
    if (!clip)
        return;
    clip->SetAutoRestart(looped);
    clip->Play();
    PlayingVideoSet::Insert(*this);
}

void VideoClipRef::Stop()
{
    if (Platform::TheoraVideoClip* clip = GetClip())
        clip->Stop();
    PlayingVideoSet::Erase(*this);
}

// --- the playing set -------------------------------------------------------------------------------

void PlayingVideoSet::Insert(VideoClipRef& ref)
{
    PlayingSet().insert(&ref);
}

void PlayingVideoSet::Erase(VideoClipRef& ref)
{
    PlayingSet().erase(&ref);
}

bool PlayingVideoSet::Contains(const VideoClipRef& ref)
{
    return PlayingSet().count(const_cast<VideoClipRef*>(&ref)) != 0;
}

size_t PlayingVideoSet::Count()
{
    return PlayingSet().size();
}

void PlayingVideoSet::PauseAll(bool pause)
{
    for (VideoClipRef* ref : PlayingSet()) {
        Platform::TheoraVideoClip* clip = ref->GetClip();
        if (!clip)
            continue;
        if (pause)
            clip->Pause();
        else
            clip->Play();
    }
}

void PlayingVideoSet::Clear()
{
    PlayingSet().clear();
}

} // namespace QOR

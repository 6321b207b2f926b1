#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace QOR {

struct Texture;

namespace Platform {
class TheoraVideoClip;
}

// A video graphic's hold on one clip of the video manager: the file it plays and the clip once
// opened. The manager owns the clip; this reference opens it, destroys it through the manager, and
// notices when the manager itself went first (the clip went with it). Main thread only.
class VideoClipRef {
public:
    VideoClipRef() = default;
    // Stops the clip, takes it out of the playing set and destroys it.
    ~VideoClipRef();
    VideoClipRef(const VideoClipRef&) = delete;
    VideoClipRef& operator=(const VideoClipRef&) = delete;

    // The file to open; a clip open on another file is released first.
    void SetPath(std::string path);
    const std::string& GetPath() const { return path_; }

    // Opens the clip with RGB frames when none is open. A missing file warns "Video file {%s} does
    // not exist!", one that opens no clip (damaged, no Theora stream, a picture of 0 x 0, no video
    // manager) warns why; both leave no clip. Whether a clip is open afterwards.
    bool Open();
    // The open clip, or null (none opened, released, or gone with its manager).
    Platform::TheoraVideoClip* GetClip() const;
    // Copies the frame due now into the texture and takes it off the clip's queue; false when no
    // frame is due (the texture keeps the previous picture).
    bool UploadFrame(Texture* texture);
    // Stops and destroys the clip and forgets it; the path stays.
    void Release();

    // Plays the clip (looping as asked) and enters it into the playing set.
    void Start(bool looped);
    // Pauses, drops the queued frames and rewinds; leaves the playing set.
    void Stop();

private:
    Platform::TheoraVideoClip* clip_ = nullptr; // owned by the manager of managerSerial_
    uint64_t managerSerial_ = 0;
    std::string path_;
};

// The clips that have been started and not stopped, so that the Game can pause and resume every
// video at once (freezing all sound). Holds the references by address; each leaves it when it stops
// or dies. Main thread only.
class PlayingVideoSet {
public:
    static void Insert(VideoClipRef& ref);
    static void Erase(VideoClipRef& ref);
    static bool Contains(const VideoClipRef& ref);
    static size_t Count();
    // Pauses every clip of the set, or plays every one again (a clip that ended stays ended).
    static void PauseAll(bool pause);
    // Forgets every entry (the clips went with their manager).
    static void Clear();
};

} // namespace QOR

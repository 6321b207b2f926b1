#include "Graphics/VideoManager.h"

#include "Graphics/VideoClipRef.h"
#include "Platform/Theora/TheoraVideoManager.h"

#include <memory>

namespace QOR {
namespace {

std::unique_ptr<Platform::TheoraVideoManager>& Manager()
{
    static std::unique_ptr<Platform::TheoraVideoManager> manager;
    return manager;
}

uint64_t serial = 1;

} // namespace

void CreateVideoManager(int workerThreads)
{
    DestroyVideoManager();
    Manager() = std::make_unique<Platform::TheoraVideoManager>(workerThreads);
    ++serial;
}

void UpdateVideoManager(double timeStep)
{
    if (Manager())
        Manager()->Update(float(timeStep));
}

void DestroyVideoManager()
{
    if (!Manager())
        return;
    // The clips die with their manager; the references that still name them notice by the serial.
    PlayingVideoSet::Clear();
    Manager().reset();
    ++serial;
}

Platform::TheoraVideoManager* CurrentVideoManager()
{
    return Manager().get();
}

uint64_t VideoManagerSerial()
{
    return serial;
}

} // namespace QOR

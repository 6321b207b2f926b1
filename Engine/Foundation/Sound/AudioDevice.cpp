#include "Foundation/Sound/AudioDevice.h"

#include "Foundation/Report/Report.h"
#include "Foundation/Sound/SoundSystem.h"

#include <SDL.h>

#include <type_traits>

namespace QOR::SoundSystem {

static_assert(std::is_same_v<SDL_AudioDeviceID, uint32_t>);

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(SoundSystem& system)
{
    SDL_AudioSpec wanted{};
    wanted.freq = kDeviceRate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = kDeviceBufferFrames;
    wanted.callback = SoundSystem::AudioCallback;
    wanted.userdata = &system;
    SDL_AudioSpec obtained{};
    // SDL converts to whatever the hardware wants; the mixer always sees the format above. The
    // device opens paused, so the mixer runs only once the sound system is ready for it.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0)
        return nullptr;
    QOR_TRACE("  Audio Device: %s\n", SDL_GetCurrentAudioDriver());
    return std::unique_ptr<SdlAudioDevice>(new SdlAudioDevice(id, obtained.size / 2));
}

SdlAudioDevice::~SdlAudioDevice()
{
    SDL_CloseAudioDevice(m_id);
}

void SdlAudioDevice::Start()
{
    SDL_PauseAudioDevice(m_id, 0);
}

} // namespace QOR::SoundSystem

// System audio output on SDL2: a callback device that runs the mixer.
#include <SDL.h>

#include <mutex>

#include "platform/audio/AudioCore.h"
#include "platform/audio/SystemCapture.h"

namespace plat {

namespace {

// Keeps the SDL audio subsystem up from the first use to process exit; SDL
// counts subsystem users, so the window layer's own init is unaffected.
bool AudioSubsystemUp() {
    static const bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return up;
}

void SDLCALL MixCallback(void* user, Uint8* stream, int len) {
    auto* core = static_cast<AudioCore*>(user);
    std::lock_guard<std::mutex> lock(core->mutex);
    const uint32_t frames = static_cast<uint32_t>(len) / (2u * core->output.channels);
    core->MixLocked(reinterpret_cast<int16_t*>(stream), frames);
}

}  // namespace

std::vector<AudioDeviceInfo> AudioDevice::Enumerate() {
    std::vector<AudioDeviceInfo> list;
    if (!AudioSubsystemUp()) return list;
    AudioDeviceInfo primary;
    primary.isDefault = true;
    primary.description = "Default output";
    primary.module = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    list.push_back(primary);
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (!name) continue;
        AudioDeviceInfo info;
        info.description = name;
        info.module = primary.module;
        // The identifier only has to tell devices apart within one run.
        for (int b = 0; b < 16 && name[b]; ++b) info.id[b] = static_cast<uint8_t>(name[b]);
        info.id[15] = static_cast<uint8_t>(i + 1);
        list.push_back(info);
    }
    return list;
}

bool OpenSystemOutput(int index, const PcmFormat& wanted, AudioCore* core, uint32_t* id,
                      PcmFormat* obtained) {
    if (!AudioSubsystemUp()) return false;
    const char* name = nullptr;
    if (index > 0 && index <= SDL_GetNumAudioDevices(0)) name = SDL_GetAudioDeviceName(index - 1, 0);
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(wanted.samplesPerSec);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(wanted.channels);
    want.samples = 1024;
    want.callback = MixCallback;
    want.userdata = core;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (dev == 0) return false;
    *obtained = wanted;
    *id = dev;
    SDL_PauseAudioDevice(dev, 0);
    return true;
}

void CloseSystemOutput(uint32_t id) { SDL_CloseAudioDevice(id); }

bool SystemCapture::Open(uint32_t samplesPerSec) {
    Close();
    if (!AudioSubsystemUp()) return false;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(samplesPerSec);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = nullptr;  // queued: read with SDL_DequeueAudio
    SDL_AudioSpec have{};
    id_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    return id_ != 0;
}

void SystemCapture::SetPaused(bool paused) {
    if (!id_) return;
    SDL_PauseAudioDevice(id_, paused ? 1 : 0);
    if (paused) SDL_ClearQueuedAudio(id_);
}

size_t SystemCapture::Read(int16_t* out, size_t max) {
    if (!id_ || max == 0) return 0;
    const Uint32 got = SDL_DequeueAudio(id_, out, static_cast<Uint32>(max * sizeof(int16_t)));
    return got / sizeof(int16_t);
}

void SystemCapture::Close() {
    if (!id_) return;
    SDL_CloseAudioDevice(id_);
    id_ = 0;
}

}  // namespace plat

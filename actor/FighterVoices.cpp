// The fighter's voices: three voice banks, one channel at a time.
#include "actor/PlayerResource.h"
#include "actor/PlayerTask.h"
#include "engine/NextSoundBank.h"

namespace {

CNextSoundBank* VoiceBank(PlayerResource* resource, int32_t channel) {
    if (!resource || channel < 0 || channel >= PlayerResource::kVoiceBanks) return nullptr;
    return resource->voiceBanks[channel].get();
}

}  // namespace

void PlayerTask::PlayVoice(int32_t id, bool keep) {
    if (!keep) StopVoices();
    if (id < 0) return;
    if (!fixedVoiceChannel) PickVoiceChannel();
    if (CNextSoundBank* bank = VoiceBank(resource, voiceChannel)) bank->Play(id, false);
    voiceTimer = 120;
}

void PlayerTask::StopVoices() {
    for (int32_t channel = 0; channel < PlayerResource::kVoiceBanks; ++channel) {
        CNextSoundBank* bank = VoiceBank(resource, channel);
        if (!bank) continue;
        for (int i = 0; i < bank->GetSoundCount(); ++i) bank->Stop(i);
    }
    voiceTimer = 0;
}

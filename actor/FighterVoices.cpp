// The fighter's voices: three voice banks, one channel at a time, and the
// character's own sound-effect bank. Whether a voice still plays is the
// banks' frame-counted answer, so scripts that wait on a voice behave the
// same with any sound device or none.
#include "actor/FighterDamage.h"
#include "actor/PlayerResource.h"
#include "actor/PlayerTask.h"
#include "records/AttackRecord.h"
#include "engine/NextDebug.h"
#include "engine/NextSoundBank.h"

namespace {

// A null result covers a missing resource, a channel outside the bank array and a slot that holds
// no bank, so the callers' loops simply pass over such channels.
CNextSoundBank* VoiceBank(PlayerResource* resource, int32_t channel) {
    if (!resource || channel < 0 || channel >= PlayerResource::kVoiceBanks) return nullptr;
    return resource->voiceBanks[channel].get();
}

CNextSoundBank* EffectBank(PlayerResource* resource) { return resource ? resource->seBank.get() : nullptr; }

// True when r draws the 1-in-chance outcome; chances below 2 always pass.
bool DrawsChance(int32_t chance) { return chance < 2 || CountedRandomInt() % static_cast<uint32_t>(chance) == 0; }

}  // namespace

// With keep false the cut comes before the id test, so a negative id silences everything and
// starts nothing.
void PlayerTask::PlayVoice(int32_t id, bool keep) {
    if (!keep) StopVoices();
    if (id < 0) return;
    if (!fixedVoiceChannel) PickVoiceChannel();
    if (voiceChannel < 0 || voiceChannel >= PlayerResource::kVoiceBanks) {
        NextDebug::Printf("PlayerTask: voice channel %d clamped to 0..2\n", static_cast<int>(voiceChannel));
        // The clamped value is written back to the field, so later calls start from it: -1 becomes
        // 0 and 5 becomes 2.
        voiceChannel = voiceChannel < 0 ? 0 : PlayerResource::kVoiceBanks - 1;
    }
    if (CNextSoundBank* bank = VoiceBank(resource, voiceChannel)) bank->Play(id, false);
    // The timer starts even when the channel has no bank, so it does not depend on which banks are
    // loaded.
    voiceTimer = 120;
}

void PlayerTask::StopVoices() {
    for (int32_t channel = 0; channel < PlayerResource::kVoiceBanks; ++channel)
        if (CNextSoundBank* bank = VoiceBank(resource, channel)) bank->Stop(-1);
    voiceTimer = 0;
}

void PlayerTask::StopVoice(int32_t id) {
    if (id < 0) return;
    for (int32_t channel = 0; channel < PlayerResource::kVoiceBanks; ++channel)
        if (CNextSoundBank* bank = VoiceBank(resource, channel)) bank->Stop(id);
    voiceTimer = 0;
}

bool PlayerTask::IsVoicePlaying(int32_t id) {
    for (int32_t channel = 0; channel < PlayerResource::kVoiceBanks; ++channel)
        if (CNextSoundBank* bank = VoiceBank(resource, channel); bank && bank->IsPlaying(id < 0 ? -1 : id))
            return true;
    return false;
}

// For a voice, chance picks the mode. Negative stops, 0 plays at once, 1 plays unless that voice
// is already running, and N of 2 or more also needs a 1-in-N draw: with 4, only a random value
// divisible by 4 goes on.
void PlayerTask::PlaySESelf(int32_t sound, int32_t chance, int32_t voice, int32_t keep) {
    if (voice != 0) {
        if (chance < 0) {
            if (sound >= 0) StopVoice(sound);
            else StopVoices();
            return;
        }
        if (chance >= 2 && !DrawsChance(chance)) {
            // A lost draw still cuts whatever other voice is running; only the requested voice, if
            // already playing, is left to finish.
            if (!IsVoicePlaying(sound)) StopVoices();
            return;
        }
        if (chance >= 1 && IsVoicePlaying(sound)) return;
        PlayVoice(sound, keep != 0);
        return;
    }
    CNextSoundBank* bank = EffectBank(resource);
    if (chance < 0) {
        if (sound < 0) StopVoices();
        else if (bank) bank->Stop(sound);
        return;
    }
    // The draw comes before the bank and the sound are checked, so a missing bank uses up as many
    // random values as a loaded one.
    if (!DrawsChance(chance)) return;
    if (bank && sound >= 0) bank->Play(sound, false);
}

// True means silence: the voice is not playing, or there is no opponent to ask. A negative voice
// asks about any voice.
bool PlayerTask::IsSEPlaying(int32_t voice, int32_t own) {
    PlayerTask* who = own ? this : opponent;
    return !who || !who->IsVoicePlaying(voice);
}

// A received hit's voice cuts the voice in progress, as the heat-up voice does.
void PlayerTask::PostVoice(int32_t id, int32_t chance) { PlaySESelf(id, chance, 1, 0); }

void PlayerTask::PlayHitReactionVoice(const AttackRecord& attack) {
    const FighterDamage::Voice v = FighterDamage::HitReactionVoice(attack.flags, attack.level);
    PlaySESelf(GetVoiceId(v.situation), v.chance, 1, 0);
}

void PlayerTask::PlayDamageVoice(const AttackRecord& attack) {
    const FighterDamage::Voice v = FighterDamage::GuardVoice(attack.flags, attack.level);
    PostVoice(GetVoiceId(v.situation), v.chance);
}

// Nothing is played here; the call only stores a request, with kind 7 for a special attack and 6
// otherwise.
void PlayerTask::SetPendingKnockOutVoice(const AttackRecord& attack) {
    pendingVoice = 1;
    pendingVoiceKind = (attack.flags & HitFlag::Special) ? 7 : 6;
}

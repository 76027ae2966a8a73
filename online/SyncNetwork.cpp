/*
 * Brings two machines to a common state before they exchange frames, at character select and
 * before a versus battle. UpdateSession steps through subState_ and resends packets at every tenth
 * count, while OnPacket answers, stores or refuses what arrives; a return of 1 keeps a packet
 * queued for the step that waits on it. The host's seed, batch and delay are adopted by the other
 * side. The versus session reuses these steps, puts a player-info exchange in front and relies on
 * the unlock flags gathered at character select.
 */
#include "online/SyncNetwork.h"

#include <cstring>

#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "app/NetInfo.h"
#include "records/UnlockRecord.h"

namespace kdcs {

using namespace net;

namespace {

constexpr int kCharacters = 15;
constexpr uint32_t kStages = 12;

// The local colour-unlock flags of colour 5 and 6 of character c.
bool LocalColourUnlocked(int c, int which) {
    // Colour 5 uses entries 2-16 and colour 6 entries 17-31: character 3 reads 5 and 20.
    return GetUnlockRecord().Secret((which == 5 ? 2 : 17) + c) != 0;
}

// The ready packet; the character select's carries the side's colour-unlock
// flags (unlocks given), the battle's nothing.
OutPacket ReadyPacket(const KDCSNetInfo* unlocks, int side) {
    OutPacket p(kPacketReady, kReadySize);
    if (!unlocks) return p;
    for (int c = 0; c < kCharacters; ++c) {
        // Bytes 4-18 hold colour 5 and bytes 19-33 colour 6; OnPacket reads the same offsets.
        p.bytes[4 + c] = static_cast<uint8_t>(unlocks->colourUnlock5[side][c] ? 1 : 0);
        p.bytes[19 + c] = static_cast<uint8_t>(unlocks->colourUnlock6[side][c] ? 1 : 0);
    }
    return p;
}

}  // namespace

// Sends at counter_ 0, 10, 20 and so on to make up for lost packets, and returns true once the
// peer's ready is queued. FinishReady deletes that packet.
bool CharaSelectNetwork::ExchangeReady(bool withUnlocks) {
    if (!readyExchange_) return false;
    if (counter_ % 10 == 0) {
        const OutPacket p = ReadyPacket(withUnlocks ? &NetInfo() : nullptr, LocalSide());
        SendToPeer(p.bytes.data(), p.length);
    }
    ++counter_;
    return IsQueued(kPacketReady);
}

// ---- Character select ----

CharaSelectNetwork::CharaSelectNetwork(const NetGameEnv& env) : CharaSelectNetwork(env, GameInputs::kPlayerGroup) {}

CharaSelectNetwork::CharaSelectNetwork(const NetGameEnv& env, int group) : GameNetwork(env), group_(group) {
    NewSeed();
}

// The seed is provisional: the host sends it in the setup packet, and the other side replaces its
// own with it.
void CharaSelectNetwork::NewSeed() {
    seed_ = DrawRandom();
    counter_ = 0;
    EnableInputGroup(group_, true);
    ClearInputGroup(group_);
}

// Both machines get the same sequence for a given n once setup has made seed_ equal. n 3 with seed
// 42 gives 3000042; the sum wraps at 32 bits.
void CharaSelectNetwork::Reseed(int32_t n) {
    SeedGameRandom(static_cast<uint32_t>(n) * 1000000u + seed_);
    SetDrawCounter(0);
}

// The checks come before any write, so a refusal leaves the selection unchanged.
bool CharaSelectNetwork::StartDevices(int32_t side) {
    KDCSInfo& mode = ModeInfo();
    const int32_t local = mode.menuDevice, remote = mode.otherDevice;
    // Both words go to records of their own: devices 0-3, never the same.
    if (local < 0 || local > 3 || remote < 0 || remote > 3 || local == remote || side < 0 || side > 1) {
        Fail(kFailBadDevices);
        return false;
    }
    GameState& gs = State_();
    gs.selection[side].device = local;
    gs.selection[1 - side].device = remote;
    localDevice_ = local;
    remoteDevice_ = remote;
    return true;
}

// A running voice chat is stopped first, and a new one starts only after the devices were
// accepted.
void CharaSelectNetwork::Start(int32_t side) {
    NewSeed();
    KDCSNetInfo& info = NetInfo();
    if (info.voice) info.voice->Stop();
    if (!StartDevices(side)) return;
    if (info.voiceChat && info.voice) info.voice->Start(info.peer.user);
    EnableInputGroup(group_, true);
    ClearInputGroup(group_);
}

// The host repeats its values until an acknowledgement is queued; the other side waits for them,
// checks them and adopts them. Both then enter the caller's next state, 2 for versus and 1 for
// character select.
void CharaSelectNetwork::SetupExchange(bool versus) {
    if (host_) {
        if (counter_ % 10 == 0) {
            OutPacket p(kPacketSetup, kSetupSize);
            p.bytes[4] = static_cast<uint8_t>(State_().nextStage);
            PutU32(&p.bytes[8], seed_);
            PutU32(&p.bytes[12], batch_);
            PutU32(&p.bytes[16], delay_);
            SendToPeer(p.bytes.data(), p.length);
        }
        ++counter_;
        if (IsQueued(kPacketSetupAck)) {
            DeleteQueued(kPacketSetupAck);
            Enter(versus ? 2 : 1);
        }
        return;
    }
    ++counter_;
    SearchPacketID s(kPacketSetup);
    RunOnQueue(s);
    if (!s.found) return;
    const uint8_t* d = s.found->data.data();
    // The values are copied out before DeleteQueued, after which d must not be used.
    const uint32_t stage = d[4], seed = GetU32(d + 8), batch = GetU32(d + 12), delay = GetU32(d + 16);
    DeleteQueued(kPacketSetup);
    // Out-of-range values would break the exchange or index past the stage table.
    if (batch < 1 || batch > kMaxBatch || delay < 1 || delay > kMaxDelay || (versus && stage >= kStages)) {
        Fail(kFailBadSetup);
        return;
    }
    seed_ = seed;
    batch_ = batch;
    delay_ = delay;
    if (versus) State_().nextStage = static_cast<int32_t>(stage);
    Enter(versus ? 2 : 1);
}

// Setup switches the input group off, so a failure has to switch it on again or the player stays
// locked out.
void CharaSelectNetwork::OnFailed() {
    EnableInputGroup(group_, true);
    ClearInputGroup(group_);
}

// The queued ready is deleted so that it cannot satisfy a later exchange, and the records are
// cleared so that no input from before the first shared frame remains.
void CharaSelectNetwork::FinishReady(int group) {
    DeleteQueued(kPacketReady);
    for (CGameInput& r : Inputs().records) r.Clear();
    EnableInputGroup(group, true);
    ClearInputGroup(group);
    firstBatchSeen_ = 0;
    synchronised_ = 1;
    // Both machines start the first exchanged frame from the same
    // generators, whatever each drew while it loaded.
    SeedGenerators(seed_);
}

// States: 0 agrees on the setup, 1 applies it and locks input, 2 waits for ready_, 3 exchanges
// ready packets, 4 is the running session.
void CharaSelectNetwork::UpdateSession() {
    const int32_t before = subState_;
    switch (subState_) {
        case 0:
            SetupExchange(false);
            break;
        case 1: {
            setupDone_ = 1;
            SeedGenerators(seed_);
            KDCSNetInfo& info = NetInfo();
            const int side = LocalSide();
            // The flags are gathered here because the ready packet of state 3 carries them.
            for (int c = 0; c < kCharacters; ++c) {
                info.colourUnlock5[side][c] = LocalColourUnlocked(c, 5) ? 1 : 0;
                info.colourUnlock6[side][c] = LocalColourUnlocked(c, 6) ? 1 : 0;
            }
            EnableInputGroup(group_, false);
            ClearInputGroup(group_);
            Enter(2);
            break;
        }
        case 2:
            if (ready_) Enter(3);
            break;
        case 3:
            if (ExchangeReady(true)) {
                FinishReady(group_);
                Enter(4);
            }
            break;
        default:
            break;
    }
    // A new state counts from 0, so its first packet leaves on its first call instead of up to
    // nine calls later.
    if (subState_ != before) counter_ = 0;
    RelayVoice();
}

// SteamVoice's Poll also plays received voice, so it has to run even when nothing was captured.
// The packet size is fixed, with the used length at byte 4 and the payload from byte 6.
void CharaSelectNetwork::RelayVoice() {
    KDCSNetInfo& info = NetInfo();
    if (!setupDone_ || !HasDatagram() || !info.voice || !info.voice->Poll()) return;
    OutPacket p(kPacketVoice, kVoiceSize);
    const uint32_t n = info.voice->TakeCaptured(&p.bytes[6], kVoicePayload);
    PutU16(&p.bytes[4], static_cast<uint16_t>(n > kVoicePayload ? kVoicePayload : n));
    SendToPeer(p.bytes.data(), p.length);
}

// Voice goes straight to the chat, and 0 keeps it out of the queue. count comes from the peer, so
// it is bounded before the payload is passed on.
int CharaSelectNetwork::OnVoice(const ReceivedPacket& r) {
    const uint32_t count = GetU16(&r.data[4]);
    KDCSNetInfo& info = NetInfo();
    if (r.size == kVoiceSize && count <= kVoicePayload && info.voice) info.voice->ReceivePacket(count, &r.data[6]);
    return 0;
}

int CharaSelectNetwork::OnPacket(ReceivedPacket& r) {
    switch (r.Id()) {
        case kPacketSetup:
            if (host_ || r.size != kSetupSize) return 0;
            // Repeated copies are acknowledged even after state 0, because the host resends until
            // an acknowledgement gets through.
            SendHeaderOnly(kPacketSetupAck);
            return subState_ == 0 ? 1 : 0;
        case kPacketSetupAck:
            return host_ && r.size == kPacketHeaderSize && subState_ == 0 ? 1 : 0;
        case kPacketReady: {
            if (r.size != kReadySize) return 0;
            // This side is done, but a peer still in state 3 may have missed its ready packet, so
            // another is sent.
            if (subState_ == 4) {
                const OutPacket p = ReadyPacket(&NetInfo(), LocalSide());
                SendToPeer(p.bytes.data(), p.length);
                DeleteQueued(kPacketReady);
                return 0;
            }
            KDCSNetInfo& info = NetInfo();
            const int peerSide = host_ ? 1 : 0;
            for (int c = 0; c < kCharacters; ++c) {
                info.colourUnlock5[peerSide][c] = r.data[4 + c] ? 1 : 0;
                info.colourUnlock6[peerSide][c] = r.data[19 + c] ? 1 : 0;
            }
            return 1;
        }
        case kPacketVoice:
            return OnVoice(r);
        default:
            return 0;  // nothing of this kind waits for it
    }
}

// ---- Versus ----

VSNetwork::VSNetwork(const NetGameEnv& env) : CharaSelectNetwork(env, GameInputs::kMenuGroup) {
    // Both arrays share one layout: side, character, colour, extra, then eight key slots from
    // index 4.
    std::memset(local_, 0, sizeof local_);
    std::memset(peerInfo_, 0, sizeof peerInfo_);
}

// As at character select, but with a step of 10000: n 3 with seed 42 gives 30042.
void VSNetwork::Reseed(int32_t n) {
    SeedGameRandom(static_cast<uint32_t>(n) * 10000u + seed_);
    SetDrawCounter(0);
}

void VSNetwork::Start(int32_t side) {
    NewSeed();
    std::memset(local_, 0, sizeof local_);
    std::memset(peerInfo_, 0, sizeof peerInfo_);
    infoAcknowledged_ = peerInfoReceived_ = 0;
    KDCSNetInfo& info = NetInfo();
    if (info.voice) info.voice->Stop();
    // Set first, because CaptureLocalInfo reads the side from here.
    local_[0] = side;
    CaptureLocalInfo();
    if (!StartDevices(side)) return;
    if (info.voiceChat && info.voice) info.voice->Start(info.peer.user);
}

// Selection 1 on side 1 gives row 3, which is layouts[1][1]. A row outside the table falls back to
// the first preset.
void VSNetwork::CaptureLocalInfo() {
    const int32_t side = local_[0];
    const SideSelection& sel = State_().selection[side & 1];
    local_[1] = sel.character;
    local_[2] = sel.colour;
    local_[3] = sel.extra;
    const int32_t human = ModeInfo().playerSide & 1;
    GameOptions& options = Options();
    const int32_t row = options.system.layoutSelection[human] + 2 * side;
    const KeyMap* map = row >= 0 && row < 2 * SystemConfig::kRows ? &options.system.layouts[row / 2][row % 2] : nullptr;
    for (int i = 0; i < 8; ++i) local_[4 + i] = map ? map->slot[i] : kButtonPresets[0].slot[i];
}

// The data is checked as a whole before it is stored, so a refusal leaves peerInfo_ unchanged.
// Byte values cannot be negative, so upper bounds are enough.
bool VSNetwork::TakePeerInfo(const ReceivedPacket& r) {
    const uint8_t* d = r.data.data();
    const int32_t side = d[4], chara = d[5], colour = d[6], extra = d[7];
    const int32_t peerSide = 1 - local_[0];
    const KDCSNetInfo& info = NetInfo();
    bool ok = side == peerSide && chara < kCharacters && colour <= 6 && extra <= 2;
    // These colours count only if the peer reported them unlocked. chara has passed its range
    // check by now and can index the flags.
    if (ok && colour == 5) ok = info.colourUnlock5[host_ ? 1 : 0][chara] != 0;
    if (ok && colour == 6) ok = info.colourUnlock6[host_ ? 1 : 0][chara] != 0;
    for (int i = 0; i < 8 && ok; ++i) ok = d[8 + i] < 16;
    if (!ok) return false;
    peerInfo_[0] = side;
    peerInfo_[1] = chara;
    peerInfo_[2] = colour;
    peerInfo_[3] = extra;
    for (int i = 0; i < 8; ++i) peerInfo_[4 + i] = d[8 + i];
    return true;
}

// Each map is copied into the fighter and keyConfig points at that copy, so the fighter does not
// depend on this session's arrays. The side stored with a map decides who gets it.
void VSNetwork::GiveKeyMaps() {
    PlayerManagerTask* manager = GetBattleState().playerManager;
    if (!manager) return;
    const int32_t sides[2] = {local_[0], peerInfo_[0]};
    const int32_t* maps[2] = {local_ + 4, peerInfo_ + 4};
    for (int k = 0; k < 2; ++k) {
        PlayerTask* f = manager->fighters[sides[k] & 1].fighter;
        if (!f) continue;
        for (int i = 0; i < KeyMap::kSlots; ++i) f->ownKeyMap.slot[i] = maps[k][i];
        f->keyConfig = &f->ownKeyMap;
    }
}

// States: 0 trades player info, 1 runs the setup, 2 applies both, 3 waits for ready_, 4 exchanges
// ready packets, 5 is the running session.
void VSNetwork::UpdateSession() {
    const int32_t before = subState_;
    switch (subState_) {
        case 0:
            if (!infoAcknowledged_ && counter_ % 10 == 0) {
                // Read as the packet leaves: the battle may have drawn the
                // extra values since Start.
                CaptureLocalInfo();
                OutPacket p(kPacketVSPlayerInfo, kVSPlayerInfoSize);
                for (int i = 0; i < 4; ++i) p.bytes[4 + i] = static_cast<uint8_t>(local_[i]);
                for (int i = 0; i < 8; ++i) p.bytes[8 + i] = static_cast<uint8_t>(local_[4 + i]);
                SendToPeer(p.bytes.data(), p.length);
            }
            ++counter_;
            // Both are needed: leaving on the peer's info alone would end the resending while ours
            // may still be lost.
            if (peerInfoReceived_ && infoAcknowledged_) Enter(1);
            break;
        case 1:
            SetupExchange(true);
            break;
        case 2: {
            SideSelection& sel = State_().selection[peerInfo_[0] & 1];
            sel.character = peerInfo_[1];
            sel.colour = peerInfo_[2];
            sel.extra = peerInfo_[3];
            setupDone_ = 1;
            SeedGenerators(seed_);
            EnableInputGroup(group_, false);
            ClearInputGroup(group_);
            Enter(3);
            break;
        }
        case 3:
            if (ready_) Enter(4);
            break;
        case 4:
            if (ExchangeReady(false)) {
                // Given before FinishReady sets synchronised_, so the first exchanged frame
                // already uses these maps.
                GiveKeyMaps();
                FinishReady(group_);
                Enter(5);
            }
            break;
        default:
            break;
    }
    if (subState_ != before) counter_ = 0;
    RelayVoice();
}

int VSNetwork::OnPacket(ReceivedPacket& r) {
    switch (r.Id()) {
        case kPacketVSPlayerInfo:
            if (r.size != kVSPlayerInfoSize) return 0;
            if (!TakePeerInfo(r)) {
                Fail(kFailBadPlayerInfo);
                return 0;
            }
            peerInfoReceived_ = 1;
            // Sent in whatever state, since a lost acknowledgement makes the peer send again.
            SendHeaderOnly(kPacketVSPlayerInfoAck);
            return 0;
        case kPacketVSPlayerInfoAck:
            if (r.size == kPacketHeaderSize) infoAcknowledged_ = 1;
            return 0;
        case kPacketSetup:
            if (host_ || r.size != kSetupSize) return 0;
            SendHeaderOnly(kPacketSetupAck);
            // The host may reach state 1 while this side is still in 0, so the setup is kept until
            // SetupExchange runs here.
            return subState_ <= 1 ? 1 : 0;
        case kPacketSetupAck:
            return host_ && r.size == kPacketHeaderSize && subState_ <= 1 ? 1 : 0;
        case kPacketReady:
            if (r.size != kReadySize) return 0;
            // Answers a peer still waiting in state 4, without unlock flags.
            if (subState_ == 5) {
                OutPacket p(kPacketReady, kReadySize);
                SendToPeer(p.bytes.data(), p.length);
                DeleteQueued(kPacketReady);
                return 0;
            }
            return 1;
        case kPacketVoice:
            return OnVoice(r);
        default:
            return 0;
    }
}

}  // namespace kdcs

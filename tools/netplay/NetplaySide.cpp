#include "tools/netplay/NetplaySide.h"

namespace netplay {

namespace {

uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdull;
}

}  // namespace

bool TrailRow::SameGame(const TrailRow& o) const {
    if (frame != o.frame || hash != o.hash || draws != o.draws || generator != o.generator) return false;
    for (int g = 0; g < GameInputs::kGroups; ++g)
        for (int s = 0; s < 2; ++s)
            if (masks[g * GameInputs::kSlots + s] != o.masks[g * GameInputs::kSlots + s]) return false;
    return true;
}

uint32_t ScriptWord(uint32_t seed, int32_t player, uint32_t frame) {
    // Buttons change every 7 frames or so, from a hash of the run.
    const uint32_t run = frame / 7;
    uint64_t h = Mix(Mix(seed, static_cast<uint64_t>(player) + 1), run);
    const uint32_t bits = static_cast<uint32_t>(h >> 20);
    // Sticks and the four attack buttons; never two opposite directions.
    uint32_t word = bits & 0xF3u;
    if (word & 1u) word &= ~2u;
    if (word & 4u) word &= ~8u;
    return word;
}

Side::Side(plat::store::StoreBackend* store, plat::store::Scope scope, uint32_t frameRate, bool ownRecords)
    : store_(store), scope_(scope), frameRate_(frameRate), own_(ownRecords) {
    inputs_.Reset();
    // The generators start as a fresh game's do (never seeded).
    if (own_) netInfo_ = std::make_unique<kdcs::net::KDCSNetInfo>();
}

Side::~Side() = default;

kdcs::CharaSelectNetwork* Side::Create(NetSessionKind kind) {
    session_.reset();
    kdcs::net::NetGameEnv env;
    env.store = store_;
    env.scope = scope_;
    env.frameRate = frameRate_;
    env.applicationFont = false;
    env.font = font;
    if (own_) {
        env.inputs = &inputs_;
        env.gameRandom = &random_;
        env.drawCounter = &draws_;
        env.battleRandom = &battleRandom_;
        env.gameState = &state_;
        env.modeInfo = &mode_;
        env.netInfo = netInfo_.get();
        env.options = &options_;
    }
    if (kind == NetSessionKind::kVersus)
        session_.reset(kdcs::VSNetwork::Create(env));
    else
        session_.reset(kdcs::CharaSelectNetwork::Create(env));
    return session_.get();
}

uint64_t Side::SelectStep() {
    // A select screen's frame: the cursors follow the two players' words and
    // a few draws of the shared generator depend on them.
    GameInputs& in = Inputs();
    const uint32_t w0 = in.Record(0, 0).raw.held, w1 = in.Record(0, 1).raw.held;
    selectHash_ = Mix(Mix(selectHash_, w0), w1);
    // A menu acts on presses: both machines must see the same ones.
    selectHash_ = Mix(Mix(selectHash_, in.Record(0, 0).raw.pressed), in.Record(2, 1).raw.pressed);
    const uint32_t n = 1 + ((w0 ^ w1) & 3u);
    for (uint32_t i = 0; i < n; ++i) {
        if (own_) {
            ++draws_;
            selectHash_ = Mix(selectHash_, random_.UInt32());
        } else {
            IncrementRandomDrawCounter();
            selectHash_ = Mix(selectHash_, RandomUInt32());
        }
    }
    return selectHash_;
}

uint32_t Side::SoloDraw() {
    if (!own_) {
        IncrementRandomDrawCounter();
        return RandomUInt32();
    }
    ++draws_;
    return random_.UInt32();
}

void Side::SoloSeed(uint32_t seed) {
    Random().Seed(seed);
    (own_ ? battleRandom_ : BattleRandom()).Seed(seed);
    if (own_)
        draws_ = 0;
    else
        SetRandomDrawCounter(0);
}

TrailRow Side::SoloFrame(uint32_t word0, uint32_t word1) {
    GameInputs& in = Inputs();
    for (int g = 0; g < GameInputs::kGroups; ++g)
        if (!in.groupDisabled[g])
            for (int slot = 0; slot < GameInputs::kSlots; ++slot) in.Record(g, slot).ShiftMasks();
    in.InjectPlayerInput(word0, 0);
    in.InjectPlayerInput(word1, 1);
    TrailRow row;
    row.frame = exchangedFrames++;
    row.hash = gameStep_ ? gameStep_() : SelectStep();
    row.draws = DrawCounter();
    NextRandom copy = Random();
    row.generator = copy.UInt32();
    for (int i = 0; i < GameInputs::kRecords; ++i) row.masks[i] = in.records[i].raw.held;
    trail.push_back(row);
    return row;
}

bool Side::Frame(uint32_t pad) {
    kdcs::CharaSelectNetwork* s = session_.get();
    if (s) s->Update();
    if (store_) store_->RunCallbacks();
    if (!s || !s->IsSynchronised()) return false;
    if (!s->HasRemoteInput()) {
        ++stallFrames;
        return false;
    }
    GameInputs& in = Inputs();
    // What the device read of this frame, as the game's input update does
    // it: every record of an enabled group moves on a frame, the local pad
    // lands on the local device's records, the third pad on device 2's.
    for (int g = 0; g < GameInputs::kGroups; ++g) {
        if (in.groupDisabled[g]) continue;
        for (int slot = 0; slot < GameInputs::kSlots; ++slot) in.Record(g, slot).ShiftMasks();
        in.Record(g, s->LocalDevice()).UpdateMasks(pad, true);
        in.Record(g, 2).UpdateMasks(thirdPad, true);
    }
    s->ExchangeInput(nullptr, nullptr);
    TrailRow row;
    row.frame = exchangedFrames++;
    row.hash = gameStep_ ? gameStep_() : SelectStep();
    row.draws = DrawCounter();
    NextRandom copy = Random();
    row.generator = copy.UInt32();
    for (int i = 0; i < GameInputs::kRecords; ++i) row.masks[i] = in.records[i].raw.held;
    row.localWord = s->LastLocalWord();
    row.remoteWord = s->LastRemoteWord();
    trail.push_back(row);
    return true;
}

}  // namespace netplay

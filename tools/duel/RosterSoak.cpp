/*
 * Plays computer-steered battles one after another on a single harness and records in a PairResult
 * how each went. Play calls Begin once to set the battle up, then Frame until the frame count is
 * reached or a fault is recorded. Frame steps the harness and passes each fighter, and its
 * companion if there is one, to Check, which joins the state tests with the held-action clock. A
 * non-empty fault string is the stop signal throughout. The clocks and the knock-out counter carry
 * over between frames, so Begin has to run before the first Frame of a pair.
 */
#include "tools/duel/RosterSoak.h"

#include <cmath>
#include <sstream>

#include "actor/HitDetect.h"
#include "actor/KDScript.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"

namespace duel {

namespace {

bool Finite(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The name holds eight bytes, so a longer prefix fails at the bound instead of reading past them.
// Case counts, which is why callers test both "win" and "Win".
bool StartsWith(const ActionKey& k, const char* prefix) {
    for (int i = 0; prefix[i]; ++i)
        if (i >= 8 || k.name[i] != static_cast<uint8_t>(prefix[i])) return false;
    return true;
}

}  // namespace

std::string ActionName(const ActionKey& k) { return std::string(k.Text()); }

const char* FighterFault(PlayerTask& p) {
    if (p.life < 0 || p.life > p.lifeMax) return "life out of 0..lifeMax";
    if (p.magic < 0 || p.magic > p.magicMax) return "magic out of 0..magicMax";
    // This has to come before the stage test: a NaN compares false against both limits and would
    // pass there as inside.
    if (!Finite(p.position) || !Finite(p.velocity) || !Finite(p.workPosition)) return "position or speed not finite";
    if (p.facing != 0 && p.facing != 1) return "facing neither 0 nor 1";
    if (p.stunCount < 0 || p.hitStop < 0 || p.freeze < 0) return "a stop counter below 0";
    float lo = 0.0f, hi = 0.0f;
    GetStageLimits(&lo, &hi);
    if (!IsStageClampOff() && p.stageClampFlag.Test(ClampBit::KeepHorizontal) &&
        (p.position[0] < lo || p.position[0] > hi))
        return "outside the stage while the stage clamp holds";
    if (!p.FindActionRow(p.actionKey)) return "the action is no row of the motion tables";
    if (!p.scriptState.script || !p.scriptState.script->Has(p.actionKey))
        return "the action has no section in the fighter's script";
    if (p.effectRequestCount < 0 || p.effectRequestCount > PlayerTask::kEffectRequests)
        return "more effect requests than a frame holds";
    return nullptr;
}

bool MayHoldForGood(const PlayerTask& p) {
    if (p.actionFlag.Test(FighterBit::KnockedOut)) return true;
    static const ActionKey kNeutral[] = {ActionKey("Stand0"), ActionKey("Stand1"), ActionKey("Sit1")};
    for (const ActionKey& k : kNeutral)
        if (p.actionKey == k) return true;
    const ActionKey& k = p.actionKey;
    // Wins, losses and the win-like finisher pose wait for the round flow;
    // lying waits to be woken.
    return StartsWith(k, "win") || StartsWith(k, "Win") || StartsWith(k, "tuplose") || k == ActionKey("YUggicg2") ||
           StartsWith(k, "down");
}

// An unchanged count, as when motion time stands still, leaves the clock as it is. For one action,
// counts 5, 6, 6, 7 after a start at 5 give 0, 1, 1, 2; a drop from 7 to 0 gives 0 again. A jump
// of several counts still adds one.
uint32_t HeldActionClock::Advance(const PlayerTask& p) {
    const uint32_t count = static_cast<uint32_t>(p.actionFrameCount);
    if (!(p.actionKey == last_) || count < lastCount_) held_ = 0;
    else if (count > lastCount_) ++held_;
    last_ = p.actionKey;
    lastCount_ = count;
    return held_;
}

RosterSoak::RosterSoak(const std::string& stagingDir) : harness_([&] {
    DuelConfig config;
    config.stagingDir = stagingDir;
    config.cpu = true;
    return config;
}()) {}

bool RosterSoak::Begin(int32_t c0, int32_t c1, PairResult& r) {
    r = PairResult{};
    r.chara[0] = c0;
    r.chara[1] = c1;
    // The order of the pair matters: 2 against 3 gives 0x50a10023, 3 against 2 gives 0x50a10032.
    // The setters below only take effect at the next Start, so they must precede it.
    r.seed = PairSeed(c0, c1);
    harness_.SetCharacters(c0, c1);
    harness_.SetSeed(r.seed);
    harness_.SetComputer(true);
    harness_.SetInput(nullptr);
    std::string error;
    if (!harness_.Start(&error)) {
        r.fault = "start: " + error;
        return false;
    }
    // Without this the last pair's held frames could run on into this one when the action is the
    // same.
    for (HeldActionClock& c : clocks_) c.Reset();
    knockedOut_ = 0;
    // Gives the result a hash even when no frame is played.
    r.hash = harness_.Hash();
    return true;
}

void RosterSoak::Check(PlayerTask& p, int side, bool companion, PairResult& r) {
    // Slots 0 and 1 are the fighters, 2 and 3 their companions. The clock advances in holding
    // poses too, so it must be called exactly once a frame for each.
    HeldActionClock& clock = clocks_[side + (companion ? 2 : 0)];
    const uint32_t held = clock.Advance(p);
    const bool holds = MayHoldForGood(p);
    if (!holds && held > r.longestHeld) {
        r.longestHeld = held;
        r.longestHeldName = ActionName(p.actionKey);
    }
    const char* fault = FighterFault(p);
    // A broken state takes precedence over the time bound. An action held for 1200 frames still
    // passes; 1201 is a fault.
    if (!fault && !holds && held > kHeldBound) fault = "an action that is no holding pose runs past its bound";
    if (!fault) return;
    std::ostringstream o;
    o << "frame " << harness_.FrameNumber() << " side " << side << (companion ? " companion" : "") << " action "
      << ActionName(p.actionKey) << " (prev " << ActionName(p.prevActionKey) << ", held " << held << "): " << fault
      << "; life " << p.life << "/" << p.lifeMax << " magic " << p.magic << "/" << p.magicMax << " pos "
      << p.position[0] << "," << p.position[1] << "," << p.position[2];
    r.fault = o.str();
}

bool RosterSoak::Frame(PairResult& r, uint64_t* hash) {
    int32_t lifeBefore = 0;
    for (int s = 0; s < 2; ++s) lifeBefore += harness_.Fighter(s)->life;
    r.hash = harness_.Step();
    if (hash) *hash = r.hash;
    ++r.frames;
    bool anyOut = false;
    for (int s = 0; s < 2 && r.fault.empty(); ++s) {
        PlayerTask& p = *harness_.Fighter(s);
        lifeBefore -= p.life;
        Check(p, s, false, r);
        if (PlayerTask* c = harness_.Manager()->GetCompanion(s); c && r.fault.empty()) Check(*c, s, true, r);
        anyOut = anyOut || p.actionFlag.Test(FighterBit::KnockedOut);
    }
    // A frame in which the lives rise on balance adds nothing, so the total never falls.
    if (lifeBefore > 0) r.lifeLost += lifeBefore;
    knockedOut_ = anyOut ? knockedOut_ + 1 : 0;
    // The counter passes 1 once per unbroken run of knocked-out frames, so a double knock-out
    // counts as one.
    if (knockedOut_ == 1) ++r.knockOuts;
    if (knockedOut_ >= kKnockOutFrames) {
        harness_.StartRound();
        knockedOut_ = 0;
    }
    return r.fault.empty();
}

PairResult RosterSoak::Play(int32_t c0, int32_t c1, uint32_t frames, std::vector<uint64_t>* hashes) {
    PairResult r;
    if (!Begin(c0, c1, r)) return r;
    if (hashes) {
        hashes->clear();
        hashes->reserve(frames);
    }
    uint64_t h = 0;
    // A frame that breaks an invariant ends the loop before its hash is pushed, though r.hash and
    // r.frames include it.
    for (uint32_t f = 0; f < frames && Frame(r, &h); ++f)
        if (hashes) hashes->push_back(h);
    return r;
}

// The frame count is folded in too, so a pair cut short changes the table's hash. Reordering the
// pairs changes it as well.
uint64_t RosterSoak::TableHash(const std::vector<PairResult>& pairs) {
    StateHash h;
    for (const PairResult& p : pairs) {
        h.I32(p.chara[0]);
        h.I32(p.chara[1]);
        h.U32(p.frames);
        h.Bytes(&p.hash, sizeof p.hash);
    }
    return h.Value();
}

}  // namespace duel

// A duel on random input for both players, with the battle's invariants
// checked after every frame. The input comes from a generator of the test's
// own, so the game's counted generator only draws where the rules draw.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "actor/HitDetect.h"
#include "actor/PlayerTask.h"
#include "tools/duel/DuelHarness.h"
#include "tools/duel/RosterSoak.h"

namespace soak {

// Random stick and button masks for one player, each held 1 to 30 frames
// (short holds make taps and double taps, longer ones walks, guards and
// charges). The stick leans forward, toward the opponent, so that the
// fighters meet; "forward" is chosen from the fighter's facing when the hold
// starts.
class RandomPlayer {
public:
    explicit RandomPlayer(uint32_t seed) : rng_(seed) {}

    // The mask to hold from this frame on, or false to keep the last one.
    bool Next(int32_t facing, uint32_t* mask) {
        if (left_ > 0) {
            --left_;
            return false;
        }
        // Screen directions for a fighter facing +x; mirrored for -x.
        static constexpr const char* kSticks[] = {"-", "-", "U", "D", "L", "R", "R", "R", "UL", "UR", "DL", "DR", "DR"};
        static constexpr const char* kButtons[] = {"A", "B", "C", "X", "G", "T", "H", "P"};
        std::string stick = kSticks[rng_() % std::size(kSticks)];
        if (facing != 1)
            for (char& c : stick) c = c == 'L' ? 'R' : c == 'R' ? 'L' : c;
        uint32_t m = 0, part = 0;
        duel::ParseButtons(stick, &m);
        for (size_t b = 0; b < std::size(kButtons); ++b) {
            const uint32_t odds = b < 4 ? 5 : 14;  // attack buttons come more often
            if (rng_() % odds == 0 && duel::ParseButtons(kButtons[b], &part)) m |= part;
        }
        left_ = rng_() % 4 == 0 ? rng_() % 30 : rng_() % 6;
        *mask = m;
        return true;
    }

private:
    std::mt19937 rng_;
    uint32_t left_ = 0;
};

inline std::string Name(const ActionKey& k) {
    std::string s;
    for (uint8_t c : k.name)
        if (c) s += static_cast<char>(c);
    return s;
}

// Frames a non-looping action may last. The longest one-shot motions of the
// fighters (knock-down, lying and getting up, throws, win poses) run a few
// seconds; ten seconds of one action without its motion looping means the
// action never reaches its end.
constexpr uint32_t kOneShotBound = 600;
// A knocked-out fighter gets this long to fall and lie before the next round
// starts, as the round manager would.
constexpr uint32_t kKnockOutFrames = 300;

struct SoakResult {
    bool keepHashes = true;
    std::vector<uint64_t> hashes;
    std::string fault;  // the first invariant broken; empty when none
    int32_t lifeLost = 0;
    int32_t knockOuts = 0;
    uint32_t longestOneShot = 0;
    std::string longestOneShotName;
};

class SoakRun {
public:
    explicit SoakRun(const char* staging) {
        duel::DuelConfig config;
        config.stagingDir = staging;
        harness_ = std::make_unique<duel::DuelHarness>(config);
    }

    // A fresh battle on the seed's input; false (with the fault set) when
    // the battle cannot start.
    bool Begin(uint32_t frames, uint32_t seed, SoakResult& r) {
        std::string error;
        if (!harness_->Start(&error)) {
            r.fault = "start: " + error;
            return false;
        }
        input_.Clear();
        harness_->SetInput(&input_);
        for (int s = 0; s < 2; ++s) players_[s] = RandomPlayer(seed * 2u + uint32_t(s));
        if (r.keepHashes) r.hashes.reserve(frames);
        for (int s = 0; s < 2; ++s) {
            held_[s] = lastCount_[s] = 0;
            last_[s] = ActionKey{};
        }
        knockedOut_ = 0;
        return true;
    }

    // One frame and its checks; false once an invariant broke.
    bool Frame(SoakResult& r) {
        const uint32_t f = harness_->FrameNumber();
        int32_t lifeBefore = 0;
        for (int s = 0; s < 2; ++s) {
            const PlayerTask& p = *harness_->Fighter(s);
            lifeBefore += p.life;
            uint32_t mask = 0;
            if (players_[s].Next(p.facing, &mask)) input_.Hold(f, s, mask);
        }
        const uint64_t hash = harness_->Step();
        if (r.keepHashes) r.hashes.push_back(hash);
        bool anyOut = false;
        for (int s = 0; s < 2 && r.fault.empty(); ++s) {
            PlayerTask& p = *harness_->Fighter(s);
            lifeBefore -= p.life;
            Check(p, f, s, r);
            // An action runs on while its key stays and its frame count keeps
            // rising; a re-entry starts a new run.
            if (p.actionKey == last_[s] && p.actionFrameCount > lastCount_[s])
                ++held_[s];
            else
                held_[s] = 0;
            last_[s] = p.actionKey;
            lastCount_[s] = p.actionFrameCount;
            if (!p.loop && held_[s] > r.longestOneShot) {
                r.longestOneShot = held_[s];
                r.longestOneShotName = Name(p.actionKey);
            }
            if (!p.loop && held_[s] > kOneShotBound) Fail(r, f, s, p, "a one-shot action never ends");
            anyOut = anyOut || p.actionFlag.Test(FighterBit::KnockedOut);
        }
        if (lifeBefore > 0) r.lifeLost += lifeBefore;
        knockedOut_ = anyOut ? knockedOut_ + 1 : 0;
        if (knockedOut_ == 1) ++r.knockOuts;
        if (knockedOut_ >= kKnockOutFrames) {
            harness_->StartRound();
            knockedOut_ = 0;
        }
        return r.fault.empty();
    }

    SoakResult Play(uint32_t frames, uint32_t seed) {
        SoakResult r;
        if (!Begin(frames, seed, r)) return r;
        for (uint32_t f = 0; f < frames && Frame(r); ++f) {
        }
        return r;
    }

    duel::DuelHarness& Harness() { return *harness_; }

private:
    static void Fail(SoakResult& r, uint32_t frame, int side, const PlayerTask& p, const std::string& what) {
        if (!r.fault.empty()) return;
        std::ostringstream o;
        o << "frame " << frame << " side " << side << " action " << Name(p.actionKey) << " (prev "
          << Name(p.prevActionKey) << ", frame count " << p.actionFrameCount << "): " << what << "; life " << p.life
          << "/" << p.lifeMax << " pos " << p.position[0] << "," << p.position[1] << "," << p.position[2] << " vel "
          << p.velocity[0] << "," << p.velocity[1] << "," << p.velocity[2] << " actionFlag 0x" << std::hex
          << p.actionFlag.value << " stageClamp 0x" << p.stageClampFlag.value;
        r.fault = o.str();
    }

    static void Check(PlayerTask& p, uint32_t f, int s, SoakResult& r) {
        if (const char* fault = duel::FighterFault(p)) Fail(r, f, s, p, fault);
    }

    std::unique_ptr<duel::DuelHarness> harness_;
    duel::InputScript input_;
    RandomPlayer players_[2] = {RandomPlayer(0), RandomPlayer(1)};
    uint32_t held_[2] = {0, 0}, lastCount_[2] = {0, 0}, knockedOut_ = 0;
    ActionKey last_[2];
};

}  // namespace soak

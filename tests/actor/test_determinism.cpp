// 512 scripted actors for 10,000 frames: the same inputs give the same trace
// hash, run after run.
#include <cstring>
#include <memory>

#include "ActorTestUtil.h"

using namespace actortest;

namespace {

// Stand0 draws for Walk and then for Jump, and both of those lead back to Stand0, so actors keep
// cycling and drawing for the whole run. Jump also creates an effect and asks for a stop, which
// brings CreateEffect and IsStopped into the trace.
const char* kSimScript = R"(
Initialize {
SetBaseWalkSpeed(0.06, 0.05);
}
Action "Stand0" {
in {
_Motion(0, 0, 0, 1);
_PhysicSetParam(2, 0, 0, 0);
}
loop {
WaitCount(3);
NextActionRandSet("Walk", 3, 0);
NextActionRandSet("Jump", 5, 0);
}
}
Action "Walk" {
in {
_Motion(1, 0, 0, 1);
_PhysicSetParam(2, 0, 0, 0.5);
}
loop {
WaitCount(10);
_Direction(2);
NextActionSet("Stand0", 0);
}
}
Action "Jump" {
in {
_Motion(2, 0, 0, 0);
_PhysicSetParam(2, 1, 0, 3);
_EffectPos(1, 2, 0, 0x3);
_Effect(5, 0);
}
loop {
WaitCount(1);
_JumpIf(1, 1, 0x800D, 0, 0, 0, 0, "");
WaitCount(2);
_JumpLabel(1);
_ForceStop(0x2, 2);
NextActionSet("Stand0", 0);
}
}
)";

// XOR then multiply, in the manner of FNV-1a but with a 32-bit word per step. The result depends
// on the order of the words, so two actors swapping values changes it.
struct Hash {
    uint64_t h = 1469598103934665603ull;
    void Add(uint32_t v) {
        h ^= v;
        h *= 1099511628211ull;
    }
    // Hashes the bits and not the value, so even +0 and -0 count as different traces.
    void AddF(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Add(u);
    }
};

class SimActor : public CharaTask {
public:
    SimActor(int32_t kind, Hash* hash) : CharaTask(kind, nullptr, nullptr, 0), hash_(hash) {}
    void SetMotion(int32_t m, bool loop) override {
        motion_ = m;
        loop_ = loop;
        frame_ = 0;
    }
    float GetMotionFrame() override { return float(frame_); }
    // A motion that does not loop ends after 20 ticks; a looping one does not end.
    bool IsMotionEnd() override { return !loop_ && frame_ >= 20; }
    void CreateEffect(const EffectEvent& e) override {
        hash_->AddF(e.position[0]);
        hash_->Add(uint32_t(e.effectNo));
    }
    void Tick() { ++frame_; }
    int32_t motion_ = -1;

private:
    // Borrowed, so the Hash has to outlive the actor.
    Hash* hash_;
    int32_t frame_ = 0;
    bool loop_ = false;
};

struct RunResult {
    uint64_t hash;
    uint32_t draws;
    uint64_t instructions;
};

// The chain, the event queue, the generator and its draw counter are global, so each run resets
// them before it builds any actor. Without that the second run would start from what the first
// left behind.
RunResult Simulate(const Bytes& compiled, uint32_t seed, int frames = 10000) {
    CharaChain::Reset();
    ResetCharaEvents();
    RandomSeed(seed);
    SetRandomDrawCounter(0);
    // Create gets writable access to the image, so each run works on its own copy of the compiled
    // bytes.
    Bytes image = compiled;
    CKDScript* scripts[4];
    for (CKDScript*& s : scripts) s = CKDScript::Create(image.data(), image.size());
    Hash hash;
    std::vector<std::unique_ptr<SimActor>> owned;
    std::vector<SimActor*> actors;
    for (int i = 0; i < 512; ++i) {
        owned.push_back(std::make_unique<SimActor>(i, &hash));
        actors.push_back(owned.back().get());
        SimActor& a = *actors.back();
        a.side = i & 1;
        a.facing = (i >> 1) & 1;
        a.position[0] = float(i % 60) - 30.0f;
        // Four scripts serve 512 actors, 128 each, so actors sharing a script have to keep their
        // own place in it.
        a.AttachScript(scripts[i % 4]);
        a.ChangeAction("Stand0");
    }
    for (int frame = 0; frame < frames; ++frame) {
        // The order is part of the result: the actors draw from one generator, so visiting them
        // differently would hand out other numbers.
        for (SimActor* a : actors) {
            a->Tick();
            if (!a->IsStopped()) a->RunScript();
            a->CallActionHandler();
            // Only what moves is integrated; an actor at rest has nothing to step.
            if (a->position[1] > 0.0f || a->velocity[1] != 0.0f) a->StepVertical();
            if (a->velocity[0] != 0.0f) a->StepHorizontal();
        }
        TickAllCharaTasks();
        FlushCharaEvents();
        for (SimActor* a : actors) {
            hash.AddF(a->position[0]);
            hash.AddF(a->position[1]);
            hash.Add(a->actionKey.Low());
        }
        hash.Add(GetRandomDrawCounter());
    }
    RunResult r{hash.h, GetRandomDrawCounter(), 0};
    for (SimActor* a : actors) r.instructions += a->GetExecutedCount();
    // The instruction counts are read before this, since the raw pointers in actors dangle
    // afterwards. The actors go before the scripts attached to them.
    owned.clear();
    for (CKDScript* s : scripts) delete s;
    return r;
}

class Determinism : public ActorTest {};

TEST_F(Determinism, FiveHundredTwelveActorsTenThousandFramesTwice) {
    const Bytes compiled = Compile(kSimScript);
    const RunResult first = Simulate(compiled, 77);
    const RunResult second = Simulate(compiled, 77);
    EXPECT_EQ(first.hash, second.hash);
    EXPECT_EQ(first.draws, second.draws);
    EXPECT_GT(first.draws, 100000u) << "the scripts drew from the generator";
    EXPECT_GT(first.instructions, 2000000u);
    EXPECT_NE(Simulate(compiled, 78, 500).hash, Simulate(compiled, 77, 500).hash) << "the trace depends on the draws";
}

}  // namespace

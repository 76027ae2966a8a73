// Compiled scripts damaged at random either give no script or run without
// reading outside their image (the sanitizers watch every access).
#include <cstring>

#include "ActorTestUtil.h"

using namespace actortest;

namespace {

const char* kSource = R"(
Initialize {
SetBaseWalkSpeed(0.06, 0.05);
_SetBasePushCollision(0, 3, 9, 0, 0);
}
Action "A" {
in {
_Motion(1, 0, 0, 1);
_EffectPos(1, 2, 3, 0x7);
_Effect(3, 0);
}
out {
NextActionSet("B", 0);
}
loop {
_JumpIf(1, 1, 0x8000, 2, 0, 0, 0, "");
WaitCount(1);
_JumpLabel(1);
NextActionRandSet("B", 2, 0);
_AtkSet2(6, 1, 2, 0);
}
}
Action "B" {
loop {
_FrameWaitPer(0.5, 1);
_Jump(1, 1);
_JumpLabel(1);
_SetCharaState(2, 0, 0, 0, 0);
NextActionSet("A", 0);
}
}
)";

class KroMutation : public ActorTest {};

// Each round damages a fresh copy of one good image with one to four edits, then tries to bind it
// and plays up to eight of its actions for four frames each. Two things are checked: the
// sanitizers stay silent, and more than 100 rounds still bind, as rounds without a script prove
// little about the interpreter.
TEST_F(KroMutation, DamagedImagesNeverReadOutside) {
    const Bytes original = Compile(kSource);
    ASSERT_FALSE(original.empty());
    uint32_t rng = 12345;
    auto next = [&rng] {
        rng = rng * 1664525u + 1013904223u;
        // The low bits of a generator with a power-of-two modulus repeat with short periods, so
        // the bottom eight are dropped before small remainders are taken.
        return rng >> 8;
    };
    int bound = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes image = original;
        const int edits = 1 + int(next() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (next() % 4) {
                case 0: image[next() % image.size()] ^= uint8_t(1u << (next() % 8)); break;
                case 1: image[next() % image.size()] = uint8_t(next()); break;
                case 2:
                    // An aligned word gets a value below 512: 40 bytes hold ten words, so the
                    // offset is 0 to 36.
                    if (image.size() >= 4) kro::WriteU32(image.data() + (next() % (image.size() / 4)) * 4, next() % 512);
                    break;
                // The new size runs from 1 to the old one, so a later edit never takes a remainder
                // by zero.
                case 3: image.resize(next() % image.size() + 1); break;
            }
        }
        // Exactly sized, so that any read past the end is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[image.size()]);
        std::memcpy(exact.get(), image.data(), image.size());
        CKDScript* s = CKDScript::Create(exact.get(), image.size());
        if (!s) continue;
        ++bound;
        RecordingActor a(1), t(2);
        a.AddLink(&t);
        a.AttachScript(s);
        // The cap of eight keeps a damaged count from stretching the round.
        for (uint32_t i = 0; i < s->Data().count && i < 8; ++i) {
            a.ChangeAction(ActionKey::FromBytes(exact.get() + s->Data().table + 32 * i));
            for (int f = 0; f < 4; ++f) {
                a.motionFrame += 1.0f;
                a.motionProgress = 0.25f * f;
                a.RunScript();
            }
        }
        delete s;
        ResetCharaEvents();
    }
    EXPECT_GT(bound, 100) << "enough damaged images still bind to exercise the interpreter";
}

}  // namespace

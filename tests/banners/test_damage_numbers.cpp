// Damage numbers from the sample common set: the digits a value shows, their
// row about the request's point, and their pop, rise and fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/EffectEvent.h"
#include "effects/DamageFont.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "effects/EffectTaskGroup.h"
#include "engine/NextTask.h"
#include "tools/kit/EffectSetBuilder.h"

namespace {

// Spawns damage numbers from a small hand-made effect set and steps them frame by frame to check
// their digits, row and motion. A value goes in through an event's exParam[0], and the number that
// comes back is followed through its linked group to one effect a digit. Each spawned number sits
// in the owner's effect list, so an empty list marks the end of a number. A last test checks that
// the sample common set has the same ten-step entry that the hand-made set imitates.
struct Owner : CharaTask {
    Owner() : CharaTask(0, nullptr, nullptr, 0) {}
};

// The first int of the user pair holds the bits of a float, so they are copied, not converted: a
// cast would turn the bit pattern into a huge number.
float OffsetX(EffectTask* e) {
    int32_t a, b;
    e->GetUserPair(&a, &b);
    float x;
    std::memcpy(&x, &a, sizeof x);
    return x;
}

class DamageNumbers : public ::testing::Test {
protected:
    void SetUp() override {
        InstallEffectServices();
        ClearCharaEvents();
        RegisterDamageNumbers();
        // Entry 16 of a set of its own: ten digit steps 20 wide.
        kit::EffectSetBuilder b;
        // Seventeen entries are added because the numbers use index 16, which has to exist before
        // a sprite can be put in it.
        for (int32_t i = 0; i <= 16; ++i) b.AddEntry(0);
        EffectSpriteDef& d = b.AddSprite(16, "16");
        // The order matters: step k is the picture of digit k. The width of 20 is what puts
        // neighbouring digits 20 apart in the offsets below.
        for (int k = 0; k < 10; ++k) d.steps.push_back(kit::EffectSetBuilder::Step(1000, 20, 30));
        factory = EffectFactory::CreateByIndex(15, manager, nullptr);
        factory->Resource().Bind(b.Build());
    }
    // The manager goes first, while the owner's list and the factory that its effects came from
    // still exist.
    void TearDown() override {
        manager->Release();
        owner.reset();
        factory->Release();
        UninstallEffectServices();
        ClearCharaEvents();
    }
    // The result is null if the factory makes nothing or makes another class, which the callers
    // assert on.
    DamageFontGroup* Show(float value) {
        EffectEvent e;
        e.Reset();
        e.effectNo = 16;
        e.position[0] = 300.0f;
        e.position[1] = 200.0f;
        e.exParam[0] = value;
        e.ownerList = &owner->effects;
        return dynamic_cast<DamageFontGroup*>(factory->CreateFromEvent(e));
    }
    // Part 0 is the least significant digit. A number without a group gives an empty vector, and a
    // part of another class stays in as null, so that counts and positions remain true.
    static std::vector<DamageFontEffect*> DigitsOf(DamageFontGroup* n) {
        std::vector<DamageFontEffect*> out;
        auto* g = dynamic_cast<EffectTaskGroup*>(n->GetLinkedEffect());
        for (int32_t i = 0; g && i < g->GetPartCount(); ++i)
            out.push_back(dynamic_cast<DamageFontEffect*>(g->GetPart(i)->AsTask()));
        return out;
    }
    void Frame() {
        manager->Run();
        TickAllCharaTasks();
    }

    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "numbers");
    std::unique_ptr<Owner> owner = std::make_unique<Owner>();
    EffectFactory* factory = nullptr;
};

TEST_F(DamageNumbers, ValuesShowTheirDigitsInARowAboutThePoint) {
    // With n digits, digit j sits at 10 * (n - 1) - 20 * j: for 123 that is 20, 0 and -20. A value
    // keeps its lowest five digits, 99.9 is cut to 99 and not rounded to 100, and a negative value
    // or NaN shows a single 0.
    struct Case {
        float value;
        std::vector<int32_t> digits;  // least significant first
        std::vector<float> offsets;
    } cases[] = {
        {7, {7}, {0}},
        {123, {3, 2, 1}, {20, 0, -20}},
        {0, {0}, {0}},
        {1234567, {7, 6, 5, 4, 3}, {40, 20, 0, -20, -40}},
        {99.9f, {9, 9}, {10, -10}},
        {-5, {0}, {0}},
        {-1e30f, {0}, {0}},
        {std::nanf(""), {0}, {0}},
    };
    for (const Case& c : cases) {
        DamageFontGroup* n = Show(c.value);
        ASSERT_NE(nullptr, n) << c.value;
        const std::vector<DamageFontEffect*> d = DigitsOf(n);
        ASSERT_EQ(c.digits.size(), d.size()) << c.value;
        for (size_t j = 0; j < d.size(); ++j) {
            ASSERT_NE(nullptr, d[j]);
            EXPECT_EQ(c.digits[j], d[j]->Digit()) << c.value << " digit " << j;
            EXPECT_EQ(c.digits[j], d[j]->GetStepIndex()) << c.value << " digit " << j;
            EXPECT_EQ(c.offsets[j], OffsetX(d[j])) << c.value << " digit " << j;
        }
        // The number is ended here so that the next value starts without it; the digits in d are
        // not touched after this.
        n->Stop();
        Frame();
        Frame();
    }
}

TEST_F(DamageNumbers, DigitsPopRiseAndFadeThenAllEnd) {
    DamageFontGroup* n = Show(42);
    const std::vector<DamageFontEffect*> d = DigitsOf(n);
    ASSERT_EQ(2u, d.size());
    EXPECT_EQ(8, d[0]->GetFadeIn());
    EXPECT_EQ(20, d[0]->GetLength());
    EXPECT_EQ(10, d[0]->GetFadeOut());
    float y[60];
    int32_t phase[60];
    int32_t frames = 0, digitFrames = 0;
    // Guards the pointer d[0]: once the digit has stopped, the next frame may delete it, so the
    // check comes before Frame() and no sample is taken afterwards.
    bool digitLives = true;
    for (; frames < 60 && owner->effects.Count() > 0; ++frames) {
        // A stopped digit goes in the next pass.
        if (digitLives && !d[0]->IsRunning()) digitLives = false;
        Frame();
        if (!digitLives) continue;
        digitFrames = frames + 1;
        float px, py, pz;
        d[0]->GetPosition(&px, &py, &pz);
        y[frames] = py;
        phase[frames] = d[0]->Phase();
        // Phase 0 is the pop, in which the scale stays between 0.65 and 1.15; the small margin
        // allows for float rounding.
        if (phase[frames] == 0) {
            float sx, sy, sz;
            d[0]->GetScale(&sx, &sy, &sz);
            EXPECT_GE(sx, 0.65f - 1e-5f);
            EXPECT_LE(sx, 1.15f + 1e-5f);
        }
    }
    // The phases add up to 8 + 20 + 10 = 38 frames, and up to four more are allowed for the start
    // and the deletion.
    EXPECT_GE(frames, 38);
    EXPECT_LE(frames, 42) << "the number and its digits end with the number's length";
    // Rising: up 10 pixels the first steady frame, less each later one.
    int32_t first = -1;
    // Finds the first frame after the pop. The scan starts at 1 because it looks one frame back,
    // and ends within digitFrames because later entries were not filled.
    for (int32_t f = 1; f < digitFrames - 1; ++f)
        if (phase[f] == 1 && phase[f - 1] == 0 && first < 0) first = f;
    ASSERT_GT(first, 0);
    EXPECT_NEAR(-10.0f, y[first] - y[first - 1], 1e-3f);
    EXPECT_LT(y[first + 2] - y[first + 1], 0.0f);
    // Up is negative y, so a slower rise is a greater number: a step of -8 is greater than one of
    // -10.
    EXPECT_GT(y[first + 2] - y[first + 1], y[first] - y[first - 1]) << "slowing";
    EXPECT_EQ(0u, owner->effects.Count());
}

}  // namespace

namespace {
TEST(DamageNumberData, TheSampleCommonSetHoldsTheTenDigits) {
    const auto set = kit::EffectSetBuilder::SampleCommonSet();
    const EffectEntry& e = set->entries[16];
    ASSERT_EQ(1u, e.sprites.size());
    EXPECT_EQ(0, kro::CompareKeys(ActionKey{"16"}, e.sprites[0].name));
    EXPECT_EQ(10u, e.sprites[0].steps.size());
    for (const EffectStep& s : e.sprites[0].steps) EXPECT_GT(s.width, 10.0f);
}
}  // namespace

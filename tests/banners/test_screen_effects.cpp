// The screen blur and the defence ripple frame by frame, from the kit's
// entries 129 and 50: the echo's texture scale and colour, the positioned
// blur's hold and fade, the ripple's growth and fade, and their lengths.
// A fighter's auras reach the blur in the order it reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/EffectEvent.h"
#include "actor/PlayerTask.h"
#include "app/TaskPriority.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "effects/particle/ScreenEffects.h"
#include "fighters/DNight.h"
#include "engine/NextTask.h"
#include "tools/kit/BannerArt.h"
#include "tools/kit/EffectSetWriter.h"

namespace {

// A bare character task for the effects to belong to: events name its effect list as their
// ownerList, and the tests look in that same list to learn whether an effect still runs.
struct Owner : CharaTask {
    Owner() : CharaTask(0, nullptr, nullptr, 0) {}
};

// Colours are packed with alpha in the top byte and red in the next, so 0xFFFF0000 gives 255 from
// both helpers. In R the shift binds tighter than the mask.
uint32_t A(uint32_t c) { return c >> 24; }
uint32_t R(uint32_t c) { return c >> 16 & 0xFF; }

// Each test fills an event, has the factory turn it into an effect, then steps frames and reads
// the effect's scene. Three objects share the work: manager runs the effect's task, section links
// its scene, and owner's list holds the effect for as long as it lives. An effect ends by itself
// while frames run, so a test keeps a plain pointer to it and asks Alive before reading on.
class ScreenEffects : public ::testing::Test {
protected:
    void SetUp() override {
        InstallEffectServices();
        ClearCharaEvents();
        RegisterScreenEffects();
        // Entries are found by number, so 130 plain ones fill 0 to 129 and the numbers 50 and 129
        // exist for the kit's own entries added next.
        for (int32_t i = 0; i <= 129; ++i) b.AddPlain2D("", 10, 8, 8);
        kit::AddBannerEntry(b, 50);
        kit::AddBannerEntry(b, 129);
        set = b.Build();
        factory = EffectFactory::CreateByIndex(15, manager, &section);
        factory->Resource().Bind(set);
    }
    // The manager goes first, while the owner's list and the factory still exist. The owner is
    // reset here and not left to the fixture's destructor, so that it is destroyed while the
    // effect services are still installed.
    void TearDown() override {
        manager->Release();
        owner.reset();
        factory->Release();
        UninstallEffectServices();
        ClearCharaEvents();
    }
    // Lengths are in frames. The four parameters are the blur's two starting scales and its two
    // per-frame factors; the defence tests use only the first, as the growth. The event is
    // returned by value, so a test can still set colours, position or sub id before passing it to
    // Make.
    EffectEvent Event(int32_t n, int32_t length, int32_t fadeOut, float p0, float p1, float p2, float p3) {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.ownerList = &owner->effects;
        e.timeSwitch = 1;
        e.length = length;
        e.fadeIn = 0;
        e.fadeOut = fadeOut;
        e.exParam[0] = p0, e.exParam[1] = p1, e.exParam[2] = p2, e.exParam[3] = p3;
        return e;
    }
    // Gives null both when the factory makes nothing and when it makes an effect of another type,
    // so one null check in the test covers the entry's number and its class.
    template <class T>
    T* Make(const EffectEvent& e) {
        IEffect* made = factory->CreateFromEvent(e);
        return made ? dynamic_cast<T*>(made->AsTask()) : nullptr;
    }
    // Only addresses are compared and the argument is never dereferenced, so this may be asked
    // about an effect that has already been destroyed.
    bool Alive(EffectTaskBase* task) {
        bool found = false;
        EffectListForEach(owner->effects, [&](IEffect& e) { found = found || e.AsTask() == task; });
        return found;
    }
    // The walk begins after the section's own node and follows the links to the end.
    bool Linked(const CNextScene* scene) {
        for (CNextScene* s = section.GetNext(); s; s = s->GetNext())
            if (s == scene) return true;
        return false;
    }
    // Frames until the effect is gone (at most limit).
    int RunOut(EffectTaskBase* e, int limit) {
        // The frame in which the effect disappears is counted: 0 means it was gone already, while
        // a result equal to limit can also mean it never ended. Callers therefore pass a limit
        // above the count they accept.
        int frames = 0;
        while (frames < limit && Alive(e)) {
            manager->Run();
            TickAllCharaTasks();
            ++frames;
        }
        return frames;
    }
    // One game frame, with the manager's tasks before the characters, in the same order as in
    // RunOut so that counts from both agree.
    void Frame() {
        manager->Run();
        TickAllCharaTasks();
    }

    kit::EffectSetBuilder b;
    std::shared_ptr<const EffectSetDesc> set;
    CNextSceneManager section;
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "screen effects");
    std::unique_ptr<Owner> owner = std::make_unique<Owner>();
    EffectFactory* factory = nullptr;
};

TEST_F(ScreenEffects, TheEchoGrowsTwoPercentAFrameAndBlendsItsColoursOverItsLength) {
    EffectEvent e = Event(129, 30, 0, 1.0f, 1.0f, 1.02f, 1.02f);
    e.colour[0] = 0xFFFF0000u;  // opaque red to clear black
    e.colour[1] = 0x00000000u;
    EffectBlur* blur = Make<EffectBlur>(e);
    ASSERT_NE(nullptr, blur) << "\"129\" makes the blur";
    EXPECT_FALSE(blur->Positioned()) << "sub id 0: the echo";
    EXPECT_TRUE(Linked(&blur->Scene())) << "its scene joins the list";
    float expected = 1.0f;
    for (int f = 0; f < 30; ++f) {
        Frame();
        // Multiplied before the comparison because the first frame already grows the picture: 1.02
        // after one frame, about 1.81 after thirty.
        expected *= 1.02f;
        EXPECT_NEAR(expected, blur->Scene().scaleX, 1e-4f) << "frame " << f;
        EXPECT_FLOAT_EQ(blur->Scene().scaleX, blur->Scene().scaleY);
        // The colour at t = frames counted / 30, alpha and red from 255 to 0.
        const float t = float(blur->Frame() < 30 ? blur->Frame() : 30) / 30.0f;
        const uint32_t c = blur->Scene().colour;
        if (!Alive(blur)) break;
        // At 15 of 30 frames t is 0.5 and the alpha 127.5, so a tolerance of one allows for
        // rounding to a whole byte.
        EXPECT_NEAR(255.0f * (1.0f - t), float(A(c)), 1.0f) << "frame " << f;
        EXPECT_EQ(A(c), R(c));
    }
    EXPECT_LE(RunOut(blur, 10), 2) << "the echo ends with its length";
}

// A fighter's auras (a dash guard, a level-up, a state flash, one spelled
// out as eight values, the heat-up's start, a strong hit's and the final
// boss's hit glow) ask the blur for an echo: length, scales,
// factors, colours and priority level in that order. The echo starts as a 2 %
// inset and grows 2 % a frame, never a full-screen flash.
TEST_F(ScreenEffects, AFightersAurasGiveAnEchoGrowingTwoPercentAFrame) {
    // Stands in for the effect services and keeps a copy of each event numbered 129. Other effects
    // the fighters spawn are dropped, so they can't upset the count or the order.
    struct Recorder : IEffectServices {
        std::vector<EffectEvent> auras;
        void SpawnCommon(const EffectEvent& e, INextTaskManager*, CNextScene*) override {
            if (e.effectNo == 129) auras.push_back(e);
        }
    } recorder;
    // The installed services are remembered and put back before the first assertion that can leave
    // the test, since the recorder lives on this stack frame.
    IEffectServices& installed = GetEffectServices();
    SetEffectServices(&recorder);
    {
        PlayerTask fighter(0, nullptr, nullptr, 0);
        HitRecord hit{};
        fighter.SpawnDefenseEffect(hit, 0);  // a plain guard: no aura
        fighter.SpawnDefenseEffect(hit, 1);
        fighter.SpawnLevelUpEffect();
        fighter.SpawnStateFlash(0, 1.0f, 2.0f);
        // The colours travel as numeric values in floats. Both fit a float's 24-bit mantissa
        // exactly because their low bits are zero, so they come back unchanged; a colour using all
        // 32 bits would be rounded.
        const float spelled[8] = {25.0f, 0.01f, 0.03f, 1.01f, 0.99f, float(0xC0FF8000u), float(0x00FF8000u), 19 + 2};
        fighter.SpawnAuraEffect(spelled);
        fighter.StartHeatup();
        // A super that stuns for 60 frames: the strong-hit aura, at most 40 long.
        PlayerTask hitter(0, nullptr, nullptr, 0);
        HitRecord strong{};
        strong.other = &hitter;
        strong.hit.flags = HitFlag::Special;
        strong.hit.stunFrames[1] = 60;
        fighter.SpawnStrongHitEffect(strong, 0);
        LastBoss boss(nullptr, nullptr, 0);
        HitRecord plain{};
        boss.OnHitLanded(plain);
    }
    SetEffectServices(&installed);
    // Rows stand in the order of the calls above and are matched by index; the plain guard has no
    // row.
    struct Row {
        const char* who;
        int32_t length;
        float params[4];
        uint32_t from, to;
        uint32_t level;
    } rows[] = {
        {"dash guard", 30, {0.02f, 0.02f, 1.02f, 1.02f}, 0xA0C0E0FFu, 0x00C0E0FFu, 20},
        {"level-up", 40, {0.02f, 0.02f, 1.02f, 1.02f}, 0xC0FFE080u, 0x00FFE080u, 20},
        {"state flash", 30, {0.02f, 0.02f, 1.02f, 1.02f}, 0xA0FFFFFFu, 0x00FFFFFFu, 20},
        {"eight values", 25, {0.01f, 0.03f, 1.01f, 0.99f}, 0xC0FF8000u, 0x00FF8000u, 21},
        {"heat-up", 10, {0.01f, 0.01f, 1.01f, 1.01f}, 0xF0C08000u, 0x00C08000u, 20},
        {"strong hit", 40, {0.02f, 0.02f, 1.02f, 1.02f}, 0xFFFF8000u, 0x00FF8000u, 20},
        {"boss hit glow", 30, {0.02f, 0.02f, 0.99f, 0.99f}, 0xE0D0A000u, 0x00D0A000u, 20},
    };
    // Must stop the test on a mismatch, as the loop indexes both lists with the same counter.
    ASSERT_EQ(std::size(rows), recorder.auras.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EffectEvent e = recorder.auras[i];
        EXPECT_EQ(row.length, e.length) << row.who;
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(row.params[k], e.exParam[k]) << row.who << " word " << k;
        EXPECT_EQ(row.from, e.colour[0]) << row.who;
        EXPECT_EQ(row.to, e.colour[1]) << row.who;
        // The event carries the encoded priority, not the bare level, so the level is encoded
        // before comparing.
        EXPECT_EQ(int32_t(TaskPriority(row.level)), e.priority) << row.who;
        EXPECT_EQ(0, e.priGroup) << row.who << ": the whole-screen echo";
        // The blur made from what the fighter sent.
        e.ownerList = &owner->effects;
        // The fighters were destroyed with the block above, so the owner fields are pointed at the
        // fixture's owner, whose list Alive reads.
        e.owner = e.ownerTask = owner.get();
        EffectBlur* blur = Make<EffectBlur>(e);
        ASSERT_NE(nullptr, blur) << row.who;
        EXPECT_FALSE(blur->Positioned()) << row.who;
        float scaleX = row.params[0], scaleY = row.params[1];
        int frames = 0;
        while (Alive(blur) && frames < 100) {
            Frame();
            ++frames;
            if (!Alive(blur)) break;
            scaleX *= row.params[2], scaleY *= row.params[3];
            EXPECT_NEAR(scaleX, blur->Scene().scaleX, 1e-5f) << row.who << " frame " << frames;
            EXPECT_NEAR(scaleY, blur->Scene().scaleY, 1e-5f) << row.who << " frame " << frames;
            // The largest case is the level-up: 0.02 grown by 1.02 over 40 frames reaches about
            // 0.044.
            EXPECT_LT(blur->Scene().scaleX, 0.1f) << row.who << ": an inset, not a flash";
            EXPECT_LE(A(blur->Scene().colour), row.from >> 24) << row.who;
        }
        EXPECT_EQ(row.length + 1, frames) << row.who << ": the start's wait and its length";
    }
}

TEST_F(ScreenEffects, ThePositionedBlurHoldsForItsLengthThenFadesOverItsFadeOut) {
    EffectEvent e = Event(129, 20, 10, 0.003f, 0.003f, 1.1f, 1.1f);
    e.priGroup = 1;  // a sub id: positioned
    e.position[0] = 2.0f, e.position[1] = 3.0f;
    e.colour[0] = 0xFFFFFFFFu;
    e.colour[1] = 0x00FFFFFFu;
    EffectBlur* blur = Make<EffectBlur>(e);
    ASSERT_NE(nullptr, blur);
    EXPECT_TRUE(blur->Positioned());
    EXPECT_EQ(2.0f, blur->Scene().position[0]);
    int frames = 0;
    for (; frames < 19; ++frames) {
        Frame();
        EXPECT_FLOAT_EQ(0.003f, blur->Scene().scaleX) << "held, frame " << frames;
        EXPECT_EQ(255u, A(blur->Scene().colour)) << "held, frame " << frames;
    }
    uint32_t lastAlpha = 255;
    float lastScale = 0.003f;
    while (Alive(blur) && frames < 40) {
        Frame();
        ++frames;
        if (!Alive(blur)) break;
        // Counts up to 20 belong to the hold, where nothing changes and the strict comparisons
        // would fail; they begin at 21.
        if (blur->Frame() > 20) {
            EXPECT_LT(A(blur->Scene().colour), lastAlpha) << "fading, frame " << frames;
            EXPECT_GT(blur->Scene().scaleX, lastScale) << "spacing widening, frame " << frames;
        }
        lastAlpha = A(blur->Scene().colour);
        lastScale = blur->Scene().scaleX;
    }
    EXPECT_EQ(1 + 20 + 10, frames) << "the start's wait, 20 held and 10 fading frames";
}

TEST_F(ScreenEffects, ZeroLengthsAndFadesCountAsDone) {
    // Both colours are white and differ only in alpha, so the first frame's alpha tells t
    // directly: 0 for t = 1, 255 for t = 0.
    struct Case {
        int32_t length, fadeOut, subId;
        uint32_t alpha;  // of the first frame's colour (colour 1 is clear)
    } cases[] = {
        {0, 0, 0, 0},    // an echo of length 0: t = 1 at once
        {0, 0, 1, 0},    // positioned, nothing to hold or fade: t = 1
        {30, 0, 1, 255}, // held
    };
    for (const Case& c : cases) {
        EffectEvent e = Event(129, c.length, c.fadeOut, 1.0f, 1.0f, 1.0f, 1.0f);
        e.priGroup = c.subId;
        e.colour[0] = 0xFFFFFFFFu;
        e.colour[1] = 0x00FFFFFFu;
        EffectBlur* blur = Make<EffectBlur>(e);
        ASSERT_NE(nullptr, blur);
        Frame();
        EXPECT_EQ(c.alpha, A(blur->Scene().colour)) << "length " << c.length << " sub id " << c.subId;
        // A zero length used as a divisor could give 0 / 0, which would show up here as NaN.
        EXPECT_FALSE(std::isnan(blur->Scene().scaleX));
    }
    // A defence of length 0 stops on its first step, fully grown.
    EffectDefence* d = Make<EffectDefence>(Event(50, 0, 0, 1.0f, 0, 0, 0));
    ASSERT_NE(nullptr, d);
    Frame();
    // With t = 1, u is 1 as well: 0.2 + 1 x 1 = 1.2, and the alpha is 1 - 1 = 0.
    EXPECT_FLOAT_EQ(1.2f, d->Scene().size[0]);
    EXPECT_FLOAT_EQ(0.0f, d->Scene().alpha);
    // The 30-frame blur of the last case is still running beside it; RunOut looks for this one
    // address, so only the defence's frames count.
    EXPECT_LE(RunOut(d, 5), 2);
}

TEST_F(ScreenEffects, TheDefenceGrowsFromAFifthAndFadesOut) {
    EffectEvent e = Event(50, 16, 0, 1.0f, 0, 0, 0);
    e.position[0] = 1.0f, e.position[1] = 2.0f, e.position[2] = 3.0f;
    e.colour[0] = 0xFF80C0FFu;
    EffectDefence* d = Make<EffectDefence>(e);
    ASSERT_NE(nullptr, d) << "\"50\" makes the defence";
    EXPECT_EQ(3.0f, d->Scene().position[2]);
    EXPECT_EQ(0xFF80C0FFu, d->Scene().colour);
    EXPECT_TRUE(Linked(&d->Scene()));
    EXPECT_EQ(0.0f, d->Scene().size[0]) << "nothing shown before its first frame";
    EXPECT_EQ(1.0f, d->Scene().alpha);
    // Frame by frame: t = counted / 16, u = 1 - (1 - t)^2, size 0.2 + u x
    // growth, alpha 1 - u^2: from 0.2 and 1 at t = 0 to 1.2 and 0 at t = 1.
    float lastSize = 0.2f, lastAlpha = 1.0f, size = 0.0f, alpha = 1.0f;
    int frames = 0, counted = 0;
    while (Alive(d) && frames < 30) {
        Frame();
        ++frames;
        if (!Alive(d)) break;
        counted = d->Frame();
        // Copied out while the effect is alive, because the checks after the loop run when it is
        // gone.
        size = d->Scene().size[0], alpha = d->Scene().alpha;
        // The growth is 1 here, so u is added as it is. At 8 of 16 frames t = 0.5 and u = 0.75,
        // giving size 0.95 and alpha 0.4375.
        const float t = float(counted) / 16.0f, u = 1.0f - (1.0f - t) * (1.0f - t);
        EXPECT_NEAR(0.2f + u, size, 1e-5f) << "frame " << counted;
        EXPECT_NEAR(1.0f - u * u, alpha, 1e-5f) << "frame " << counted;
        EXPECT_EQ(size, d->Scene().size[2]) << "all three axes";
        // The last values start at those of t = 0, so even the first frame must have moved on from
        // them.
        EXPECT_GT(size, lastSize);
        EXPECT_LT(alpha, lastAlpha);
        lastSize = size, lastAlpha = alpha;
    }
    EXPECT_EQ(16, counted) << "its last frame";
    EXPECT_FLOAT_EQ(1.2f, size) << "scale 1.2 at the end";
    EXPECT_FLOAT_EQ(0.0f, alpha) << "alpha 0 at the end";
    EXPECT_EQ(16 + 1, frames) << "stopped on its 16th frame, gone by the next";
}

}  // namespace

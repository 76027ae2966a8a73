// The letterbox bars and the cut-in picture, laid out in the render space:
// where they stand frame by frame, their fades, and the bar's side word
// through the set files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "actor/CharaEvent.h"
#include "actor/EffectEvent.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "effects/EffectSetFile.h"
#include "effects/EffectTaskGroup.h"
#include "effects/particle/ScreenPictures.h"
#include "engine/NextTask.h"
#include "tools/kit/EffectSetWriter.h"

namespace {

// Supplies the effect list whose address goes into each event as ownerList, so it has to outlive
// the effects made from those events.
struct Owner : CharaTask {
    Owner() : CharaTask(0, nullptr, nullptr, 0) {}
};

class ScreenPictures : public ::testing::Test {
protected:
    void SetUp() override {
        InstallEffectServices();
        ClearCharaEvents();
        RegisterScreenPictures();
        // Entry 33: the two bars, sides 0 and 1, 80 high. Entry 34: a
        // cut-in part of three pictures 200 x 100, pivot (100, 50).
        for (int32_t i = 0; i <= 34; ++i) b.AddEntry(0);
        // The sides are added in the order 0, 1, so a sprite's index equals its side. Bar()
        // depends on this when it passes the side to GetPart, and so does the set file test when
        // it reads sprites[0] and sprites[1].
        for (int32_t side : {0, 1}) {
            EffectSpriteDef& d = b.AddSprite(33, "33");
            d.side = side;
            d.positionMode = 1;
            d.steps.push_back(kit::EffectSetBuilder::Step(1000, 16, 80));
        }
        EffectSpriteDef& c = b.AddSprite(34, "cutin");
        // Three steps make 0 to 2 the valid step indexes. The cut-in test asks for step 7, which
        // falls back to 0, and for step 2, which is kept.
        for (int k = 0; k < 3; ++k) c.steps.push_back(kit::EffectSetBuilder::Step(1000, 200, 100));
        set = b.Build();
        factory = EffectFactory::CreateByIndex(15, manager, nullptr);
        factory->Resource().Bind(set);
    }
    // The manager goes before the owner because the events carry the raw address of
    // owner->effects; dropping the owner first would leave that address dangling while the manager
    // still exists.
    void TearDown() override {
        manager->Release();
        owner.reset();
        factory->Release();
        UninstallEffectServices();
        ClearCharaEvents();
    }
    // The three times are frame counts that follow one another: 10, 20 and 10 make a life of 40,
    // with the fade-out starting at elapsed 30.
    EffectEvent Event(int32_t n, int32_t fadeIn, int32_t length, int32_t fadeOut) {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.ownerList = &owner->effects;
        e.timeSwitch = 1;
        e.fadeIn = fadeIn;
        e.length = length;
        e.fadeOut = fadeOut;
        return e;
    }
    // Null comes back when the effect is not a group, when the group has no such part, or when the
    // part is not a letterbox bar. The first test asserts on this before it reads the bars.
    CinescoLineEffect* Bar(IEffect* group, int32_t side) {
        IEffect* part = nullptr;
        if (auto* grp = dynamic_cast<EffectTaskGroup*>(group)) part = grp->GetPart(side);
        return part ? dynamic_cast<CinescoLineEffect*>(part->AsTask()) : nullptr;
    }
    // Builds the cut-in directly instead of through the factory, from the first sprite of entry
    // 34. The instance gets pointers into the set, which the fixture's shared pointer keeps alive.
    // The event is copied because the parameter is const and ApplyEvent gets an object it may
    // modify.
    CutInEffect* CutIn(const EffectEvent& e) {
        auto* c = static_cast<CutInEffect*>(CutInEffect::Create(manager, nullptr, 0));
        const EffectEntry& entry = set->entries[34];
        c->InitFromInstance(new EffectSpriteInstance(set, &entry, &entry.sprites[0], nullptr));
        EffectEvent copy = e;
        c->ApplyEvent(copy);
        return c;
    }
    void Frame() {
        manager->Run();
        TickAllCharaTasks();
    }
    static float Y(EffectTaskBase* e) {
        float x, y, z;
        e->GetPosition(&x, &y, &z);
        return y;
    }
    static float X(EffectTaskBase* e) {
        float x, y, z;
        e->GetPosition(&x, &y, &z);
        return x;
    }

    // Kept as a member because the set file test writes this same builder out again after SetUp
    // has already built the set from it.
    kit::EffectSetBuilder b;
    std::shared_ptr<const EffectSetDesc> set;
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "pictures");
    std::unique_ptr<Owner> owner = std::make_unique<Owner>();
    EffectFactory* factory = nullptr;
};

TEST_F(ScreenPictures, LetterboxBarsSlideInFromOutsideTheFrame) {
    IEffect* bars = factory->CreateFromEvent(Event(33, 10, 20, 10));
    CinescoLineEffect* top = Bar(bars, 0);
    CinescoLineEffect* bottom = Bar(bars, 1);
    ASSERT_NE(nullptr, top);
    ASSERT_NE(nullptr, bottom);
    EXPECT_EQ(1280.0f, top->Bar().width) << "a horizontal bar spans the render width";
    EXPECT_EQ(640.0f, top->Bar().pivotX);
    EXPECT_EQ(80.0f, top->Bar().pivotY) << "the top bar hangs from its lower edge";
    EXPECT_EQ(0.0f, bottom->Bar().pivotY);
    // With its pivot on the lower edge, the top bar at y = 0 lies wholly above the frame. The
    // bottom bar, pivot 0 at y = 768, lies wholly below it.
    EXPECT_EQ(0.0f, Y(top));
    EXPECT_EQ(768.0f, Y(bottom));
    // The top bar's lower edge, the bottom bar's upper one, by fade-in frame.
    for (int f = 0; f < 10; ++f) {
        // A frame places the bars by the elapsed count it starts with: 80 high over 10 frames is 8
        // a frame, so the first frame shows 0 and the tenth 72, never the full 80.
        Frame();
        EXPECT_FLOAT_EQ(8.0f * float(f), Y(top)) << "fade-in frame " << f;
        EXPECT_FLOAT_EQ(768.0f - 8.0f * float(f), Y(bottom)) << "fade-in frame " << f;
    }
    for (int f = 0; f < 20; ++f) Frame();
    EXPECT_FLOAT_EQ(72.0f, Y(top)) << "where the last fade-in frame left it";
    // Half of the fade-out (the frame that stepped at elapsed 35 of 40): alpha a quarter.
    while (top->GetElapsed() < 36) Frame();
    EXPECT_NEAR(0.25f, top->GetAlpha0(), 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, top->GetColor0()[0]) << "black";
}

TEST_F(ScreenPictures, LetterboxWithoutFadeInStaysOutsideAndParametersResize) {
    EffectEvent e = Event(33, 0, 20, 0);
    IEffect* bars = factory->CreateFromEvent(e);
    for (int f = 0; f < 5; ++f) Frame();
    EXPECT_EQ(0.0f, Y(Bar(bars, 0)));
    EXPECT_EQ(768.0f, Y(Bar(bars, 1)));
    EXPECT_FALSE(Bar(bars, 0)->Vertical()) << "(0, 0, 0, 0) gives horizontal bars";
    EXPECT_EQ(80.0f, Bar(bars, 0)->Bar().height) << "and keeps the step's size";
    // Vertical bars 50 wide: the left one left of the frame, the right one right of it.
    EffectEvent v = Event(33, 10, 20, 0);
    // exParam[1] = 1 turns the bars vertical and exParam[2] = 50 replaces the step's own size as
    // their thickness, while their length becomes the render height of 768.
    v.exParam[0] = 0.0f;
    v.exParam[1] = 1.0f;
    v.exParam[2] = 50.0f;
    IEffect* side = factory->CreateFromEvent(v);
    CinescoLineEffect* left = Bar(side, 0);
    CinescoLineEffect* right = Bar(side, 1);
    EXPECT_TRUE(left->Vertical());
    EXPECT_EQ(768.0f, left->Bar().height);
    EXPECT_EQ(50.0f, left->Bar().pivotX);
    EXPECT_EQ(0.0f, X(left));
    EXPECT_EQ(1280.0f, X(right));
    // Six frames step at elapsed 0 to 5, so the last one shows 50 * 5 / 10 = 25.
    for (int f = 0; f < 6; ++f) Frame();
    EXPECT_FLOAT_EQ(25.0f, X(left)) << "half way in";
    EXPECT_FLOAT_EQ(1280.0f - 25.0f, X(right));
}

TEST_F(ScreenPictures, TheBarsSideWordGoesThroughTheSetFiles) {
    kit::EffectSetFiles files;
    std::string error;
    ASSERT_TRUE(kit::WriteEffectSet(b, &files, &error)) << error;
    EffectSetFile::Images in;
    // Only an address and a size are passed, so files has to stay alive while the images are read.
    in.base = files.base.data();
    in.baseSize = files.base.size();
    const auto read = EffectSetFile::Read(in, nullptr, &error);
    ASSERT_NE(nullptr, read) << error;
    ASSERT_EQ(2u, read->entries[33].sprites.size());
    EXPECT_EQ(0, read->entries[33].sprites[0].side);
    EXPECT_EQ(1, read->entries[33].sprites[1].side);
}

TEST_F(ScreenPictures, CutInSlidesInFromTheRightOrZoomsIn) {
    // Kind 0: x = 1280 + px on the first frame, 950 + px at half the fade-in.
    EffectEvent e = Event(34, 10, 10, 10);
    e.exParam[0] = 7.0f;  // a step the part does not have: step 0
    e.exParam[1] = 0.0f;
    CutInEffect* c = CutIn(e);
    EXPECT_EQ(0, c->GetStepIndex());
    std::vector<float> xs;
    // The sixth frame steps at elapsed 5, half of the fade-in of 10, which makes xs[5] the halfway
    // position.
    for (int f = 0; f < 6; ++f) {
        Frame();
        xs.push_back(X(c));
    }
    EXPECT_FLOAT_EQ(1280.0f + 100.0f, xs[0]);
    EXPECT_FLOAT_EQ(950.0f + 100.0f, xs[5]);
    // Pivot 50 plus render height 768 minus picture height 100 gives y = 718, and the lower half
    // of the picture then reaches exactly 768.
    EXPECT_FLOAT_EQ(50.0f + 768.0f - 100.0f, Y(c)) << "the lower edge on the bottom border";
    // Leaving: grows towards 1.5 and fades by the square.
    while (c->Phase() != 2) Frame();
    for (int f = 0; f < 5; ++f) Frame();
    float sx, sy, sz;
    c->GetScale(&sx, &sy, &sz);
    EXPECT_GT(sx, 1.2f);
    EXPECT_LE(sx, 1.5f);
    EXPECT_LT(c->GetAlpha0(), 0.5f);
    // Kind 1: the scale grows from 0.75 to 1.5 over the fade-in.
    EffectEvent z = Event(34, 10, 10, 10);
    z.exParam[0] = 2.0f;
    z.exParam[1] = 1.0f;
    CutInEffect* k = CutIn(z);
    EXPECT_EQ(2, k->GetStepIndex());
    float first = 0, last = 0;
    // Eleven frames, so that the last one steps at elapsed 10, where the fade-in is complete; ten
    // would stop one step short of 1.5.
    for (int f = 0; f < 11; ++f) {
        Frame();
        k->GetScale(&sx, &sy, &sz);
        if (f == 0) first = sx;
        last = sx;
    }
    EXPECT_FLOAT_EQ(0.75f, first);
    EXPECT_NEAR(1.5f, last, 0.02f);
    // This comes to 1244. With 100 of the picture to the right of its pivot, the unscaled right
    // edge stands at 1344, 64 past the frame.
    EXPECT_FLOAT_EQ(100.0f - 200.0f + 1280.0f + 64.0f, X(k));
}

}  // namespace

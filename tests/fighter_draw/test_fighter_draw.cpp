// Fighter model drawing on the null device: the added colour of flashes and
// blinks, the after-image copies' palette, the shared effect's life, and the
// order and layers of the model manager's passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/HitDetect.h"
#include "actor/PlayerModel.h"
#include "actor/PlayerTask.h"
#include "app/StartupList.h"
#include "engine/NextModel.h"
#include "tests/models/ModelTestSupport.h"

namespace {

// The colour is read before each step, so frame 0 sees full strength: 10/10 = 1, then 0.7 at frame
// 3 and 0 at frame 10. All four components fade together, the fourth included.
TEST(FighterDrawColour, FlashOfTenFadesLinearly) {
    PlayerModel m;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m.StartFlash(10, white);
    // The bound is inclusive on purpose. The eleventh pass reads a colour of zero and then steps a
    // counter that has already run out, so the check after the loop also proves that it stops at 0
    // and does not go negative.
    for (int frame = 0; frame <= 10; ++frame) {
        float c[4];
        m.AddedColour(c);
        const float expected = static_cast<float>(10 - frame) / 10.0f;
        for (float v : c) EXPECT_FLOAT_EQ(expected, v) << "frame " << frame;
        m.StepColourCounters();
    }
    EXPECT_EQ(0, m.flashFrames);
}

TEST(FighterDrawColour, BlinkAlternatesUnderAFlash) {
    PlayerModel m;
    const float a[4] = {1, 0, 0, 0}, b[4] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        m.blinkColours[0][i] = a[i];
        m.blinkColours[1][i] = b[i];
    }
    // Four frames show colour 0, 1, 0, 1: red on the even frames, blue on the odd ones. A fifth
    // read must give no colour at all.
    m.blinkFrames = 4;
    float c[4];
    for (int frame = 0; frame < 4; ++frame) {
        m.AddedColour(c);
        EXPECT_FLOAT_EQ(frame % 2 ? 1.0f : 0.0f, c[2]) << "frame " << frame;
        EXPECT_FLOAT_EQ(frame % 2 ? 0.0f : 1.0f, c[0]) << "frame " << frame;
        m.StepColourCounters();
    }
    m.AddedColour(c);
    EXPECT_EQ(0.0f, c[0] + c[1] + c[2] + c[3]) << "blink over";
    // A flash outranks a blink.
    m.blinkFrames = 3;
    const float green[4] = {0, 1, 0, 1};
    // Three blink frames are still pending here, so red or blue would show up in c[0] + c[2] if
    // the blink won or were mixed in.
    m.StartFlash(2, green);
    m.AddedColour(c);
    EXPECT_FLOAT_EQ(1.0f, c[1]);
    EXPECT_FLOAT_EQ(0.0f, c[0] + c[2]);
}

TEST(FighterDrawAfterImage, ThreeCopiesTwoApart) {
    modeltest::Scene scene{false};
    ASSERT_TRUE(scene.ok);
    CNextAffModelManager bar;
    ASSERT_EQ(0, modeltest::Build(bar, &scene.graphic, kit::SkinnedBar()));
    PlayerModel m;
    m.SetModel(&bar, 32);
    m.StartAfterImage(3, 2, 5, 0.25f);
    for (int i = 0; i < 10; ++i) m.RecordPose();  // ringWrite 10: newest entry 9
    // The highest k is the newest copy. With ten poses recorded and a spacing of 2, the entry is
    // 10 - 2 * (4 - k): 8 for k = 3, 6 for k = 2, 4 for k = 1. Each older copy loses 0.2 of its
    // strength.
    const struct {
        int32_t k, entry;
        float alpha;
    } cases[] = {{3, 8, 1.0f}, {2, 6, 0.8f}, {1, 4, 0.6f}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.entry, m.AfterImageIndex(c.k)) << "copy " << c.k;
        float args[4];
        m.AfterImageArgs(c.k, args);
        EXPECT_FLOAT_EQ(c.alpha, args[0]) << "copy " << c.k;
        EXPECT_FLOAT_EQ(c.alpha, args[1]);
        // The third StartAfterImage argument, 5, comes out as the middle of a sixteen-wide step: 5
        // * 16 + 8 = 88, and 88 / 255 is about 0.345. The fourth argument, 0.25, passes through
        // unchanged.
        EXPECT_FLOAT_EQ((5 * 16 + 8) / 255.0f, args[2]);
        EXPECT_FLOAT_EQ(0.25f, args[3]);
    }
}

// The shared effect is static state, so the first check holds only if every test that ran earlier
// in this process has released it.
TEST(FighterDrawShared, BuiltOnceReleasedOnce) {
    modeltest::Scene scene{false};
    ASSERT_TRUE(scene.ok);
    EXPECT_FALSE(PlayerModel::ReleaseShared()) << "nothing built";
    ASSERT_TRUE(PlayerModel::LoadShared(scene.graphic.TexManager()));
    ASSERT_NE(nullptr, PlayerModel::SharedShader());
    NextEffect* fx = PlayerModel::SharedShader()->Effect();
    for (const char* t : {"SkinnedMesh", "PaletteAnime", "DepthWrite", "AfterImage", "ZWriteOnly"})
        EXPECT_NE(nullptr, fx->GetTechniqueByName(t)) << t;
    // These compare pointers to pin the technique order: reordering the effect would fail here
    // even though each name still resolves. The loop above has ruled out null, so two failed
    // lookups cannot pass as equal.
    EXPECT_EQ(fx->GetTechniqueByName("SkinnedMesh"), fx->GetTechnique(0));
    EXPECT_EQ(fx->GetTechniqueByName("ZWriteOnly"), fx->GetTechnique(4));
    for (const char* p : {"bias", "g_PaletteArgv", "fNear", "fFar", "g_MulGreen"})
        EXPECT_NE(nullptr, fx->GetParameterByName(p)) << p;
    EXPECT_FALSE(PlayerModel::LoadShared(scene.graphic.TexManager())) << "already built";
    // One release undoes everything despite the two load calls, so loads are not counted.
    EXPECT_TRUE(PlayerModel::ReleaseShared());
    EXPECT_EQ(nullptr, PlayerModel::SharedShader());
    EXPECT_FALSE(PlayerModel::ReleaseShared());
}

TEST(FighterDrawShared, RegistersAsResidentData) {
    // The list is global and the check compares the whole phase, so an entry left by other code
    // would fail it. Clearing again at the end leaves nothing behind for later tests.
    GetStartupList().Clear();
    RegisterFighterModelModules();
    EXPECT_EQ(std::vector<std::string>{"fighter shader"}, GetStartupList().Names(StartupPhase::ResidentData));
    GetStartupList().Clear();
}

// Notes every Update and Draw with the player and the layer it was given.
std::vector<std::string> g_log;

// Both overrides log first and then forward to the base, so the real work still runs. The layer is
// read at call time and therefore shows what the manager had assigned before the call.
class LoggedModel final : public PlayerModel {
public:
    explicit LoggedModel(std::string name) : name_(std::move(name)) {}
    void Update(CNextGraphic* g) override {
        g_log.push_back("U " + name_ + " " + std::to_string(layer));
        PlayerModel::Update(g);
    }
    void Draw(CNextGraphic* g) override {
        g_log.push_back("D " + name_ + " " + std::to_string(layer));
        PlayerModel::Draw(g);
    }

private:
    std::string name_;
};

// Members are destroyed in reverse order, so the scene outlives the bars and the manager that were
// built on it.
struct Duo {
    modeltest::Scene scene{false};
    CNextAffModelManager bars[2][2];
    PlayerModelManager manager;
    bool ok = false;
    Duo() {
        // A constructor cannot use ASSERT macros, so a failed step returns early with ok still
        // false, and each test must assert ok before it uses the rest.
        if (!scene.ok || !PlayerModel::LoadShared(scene.graphic.TexManager())) return;
        for (int p = 0; p < 2; ++p)
            for (int i = 0; i < 2; ++i) {
                if (modeltest::Build(bars[p][i], &scene.graphic, kit::SkinnedBar()) != 0) return;
                bars[p][i].SetEnabled(true);
                // p = 0, i = 0 gives "p1f" and p = 1, i = 1 gives "p2c", the names the expected
                // logs use.
                auto* m = new LoggedModel("p" + std::to_string(p + 1) + (i ? "c" : "f"));
                m->SetModel(&bars[p][i], 32);
                manager.playerModels[p][i] = m;
            }
        ok = true;
    }
    ~Duo() {
        // The models point at the bars, so they go first, while this body runs and the bars still
        // exist.
        manager.Release();
        PlayerModel::ReleaseShared();
    }
    std::vector<std::string> Frame() {
        g_log.clear();
        manager.Update(&scene.graphic);
        manager.Draw(&scene.graphic);
        return g_log;
    }
};

TEST(FighterDrawOrder, FrontLayerPlayerGoesFirstInEveryPass) {
    Duo duo;
    ASSERT_TRUE(duo.ok);
    using V = std::vector<std::string>;
    // Mode 0 puts player 1 on layer 1 and mode 1 puts player 2 there. Mode 2 leaves both on layer
    // 0, and player 1 goes first. A player's two models stay together in each pass.
    const struct {
        int32_t mode;
        V log;
    } cases[] = {
        {0, {"U p1f 1", "U p1c 1", "U p2f 0", "U p2c 0", "D p1f 1", "D p1c 1", "D p2f 0", "D p2c 0"}},
        {1, {"U p2f 1", "U p2c 1", "U p1f 0", "U p1c 0", "D p2f 1", "D p2c 1", "D p1f 0", "D p1c 0"}},
        {2, {"U p1f 0", "U p1c 0", "U p2f 0", "U p2c 0", "D p1f 0", "D p1c 0", "D p2f 0", "D p2c 0"}},
    };
    // One Duo serves all the modes, so layers must be assigned anew each frame: player 2 has to
    // drop from 1 back to 0 between modes 1 and 2.
    for (const auto& c : cases) {
        duo.manager.drawMode = c.mode;
        EXPECT_EQ(c.log, duo.Frame()) << "mode " << c.mode;
    }
}

TEST(FighterDrawOrder, HiddenModelIsSkipped) {
    Duo duo;
    ASSERT_TRUE(duo.ok);
    // Hiding is done on the bar, while the model stays in the manager's table. This leaves p1c and
    // p2f, which keep the layers of mode 0.
    duo.bars[0][0].SetEnabled(false);
    duo.bars[1][1].SetEnabled(false);
    const std::vector<std::string> expected = {"U p1c 1", "U p2f 0", "D p1c 1", "D p2f 0"};
    EXPECT_EQ(expected, duo.Frame());
    // A hidden model drawn by itself draws nothing either.
    CNextAffMesh::Counters() = {};
    // These calls bypass the manager, so the model itself has to notice that its bar is disabled.
    duo.manager.playerModels[0][0]->Draw(&duo.scene.graphic);
    duo.manager.playerModels[0][0]->DrawAfterImages(&duo.scene.graphic);
    EXPECT_EQ(0u, CNextAffMesh::Counters().primitives);
    // Without this draw, the zero above could also come from a counter that never moves.
    duo.manager.playerModels[0][1]->Draw(&duo.scene.graphic);
    EXPECT_GT(CNextAffMesh::Counters().primitives, 0u) << "the visible one does";
}

// The push-box display's box: the posture's base box at the fighter, its
// centre offset mirrored by facing and the air box raised by its lift.
TEST(FighterPushBox, PostureBoxAtTheFighter) {
    PlayerTask f(0, nullptr, nullptr, 0);
    f.SetParamF(CharaParam::StandHeight, 9.0f);
    f.SetParamF(CharaParam::StandHalfWidth, 3.0f);
    f.SetParamF(CharaParam::StandCentre, 1.0f);
    f.SetParamF(CharaParam::SitHeight, 6.0f);
    f.SetParamF(CharaParam::SitHalfWidth, 4.0f);
    f.SetParamF(CharaParam::SitCentre, 0.5f);
    f.SetParamF(CharaParam::AirHeight, 5.0f);
    f.SetParamF(CharaParam::AirHalfWidth, 2.0f);
    f.SetParamF(CharaParam::AirCentre, -1.0f);
    // The lift moves both edges: the bottom is 3 + 2 = 5 and the top is 5 + 5 = 10.
    f.SetParamF(CharaParam::AirLift, 2.0f);
    // Standing at x = 10 with facing 1, the centre is 10 + 1 = 11 and the box spans 8 to 14; with
    // facing 0 the centre is 9 and it spans 6 to 12. Airborne wins when Crouching is set as well,
    // and Unhittable40 alone selects the crouching box.
    struct Case {
        uint32_t flags;
        int32_t facing;
        int32_t posture;
        float left, right, bottom, top;
    } cases[] = {
        {0, 1, PushBoxExtent::kStanding, 8.0f, 14.0f, 3.0f, 12.0f},
        {0, 0, PushBoxExtent::kStanding, 6.0f, 12.0f, 3.0f, 12.0f},
        {ActionBit::Crouching, 1, PushBoxExtent::kCrouching, 6.5f, 14.5f, 3.0f, 9.0f},
        {ActionBit::Unhittable40, 0, PushBoxExtent::kCrouching, 5.5f, 13.5f, 3.0f, 9.0f},
        {ActionBit::Airborne | ActionBit::Crouching, 1, PushBoxExtent::kAirborne, 7.0f, 11.0f, 5.0f, 10.0f},
        {ActionBit::Airborne, 0, PushBoxExtent::kAirborne, 9.0f, 13.0f, 5.0f, 10.0f},
    };
    for (const Case& c : cases) {
        // The whole flag word is overwritten, so no posture bit carries over from the previous
        // case.
        f.actionFlag.value = c.flags;
        f.facing = c.facing;
        f.position[0] = 10.0f;
        f.position[1] = 3.0f;
        f.position[2] = -2.0f;
        const PushBoxExtent b = GetBasePushBox(f);
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " facing " << c.facing);
        EXPECT_EQ(c.posture, b.posture);
        EXPECT_FLOAT_EQ(c.left, b.left);
        EXPECT_FLOAT_EQ(c.right, b.right);
        EXPECT_FLOAT_EQ(c.bottom, b.bottom);
        EXPECT_FLOAT_EQ(c.top, b.top);
        EXPECT_FLOAT_EQ(-2.0f, b.z);
    }
}

}  // namespace

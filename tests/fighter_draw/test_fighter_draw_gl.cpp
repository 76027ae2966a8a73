// Fighter model drawing under the headless GL device: the cull word in both
// facings, the layer stencil, and one whole frame of two sample fighters with
// shadow, after-images and the heat-up aura (saved as PNG).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actor/Heatup.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "actor/PlayerModel.h"
#include "engine/Math3D.h"
#include "engine/NextFile.h"
#include "engine/NextLight.h"
#include "engine/NextModel.h"
#include "engine/NextPrimitive.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/models/ModelTestSupport.h"
#include "tests/support/ServedArchive.h"
#include "tools/kit/FighterPalettes.h"
#include "tools/kit/HeatupArt.h"
#include "tools/mkfighter/SampleFighter.h"

namespace {

constexpr uint32_t kSize = 128;
constexpr uint32_t kBlack = 0xFF000000u;

uint32_t Red(uint32_t c) { return (c >> 16) & 0xFF; }
uint32_t Blue(uint32_t c) { return c & 0xFF; }

// A body colour as drawn lit, or darkened by a shadow (its own included).
::testing::AssertionResult Body(uint32_t expected, uint32_t c) {
    const auto scale = [](uint32_t v, int shift) { return static_cast<uint32_t>(((v >> shift) & 0xFF) * 0.6f + 0.5f) << shift; };
    const uint32_t dark = 0xFF000000u | scale(expected, 16) | scale(expected, 8) | scale(expected, 0);
    if (gfxtest::Near(expected, c, 12) || gfxtest::Near(dark, c, 12)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << gfxtest::Hex(c) << " is neither " << gfxtest::Hex(expected) << " nor "
                                         << gfxtest::Hex(dark);
}

// The GL scene with the fighter effect and its palette maps served from
// "data/common" as the game finds them; ambient light alone.
struct Stage {
    modeltest::Scene scene{true, kSize};
    std::string shotDir = plat::CurrentDirectory();  // before the archive moves us
    kdtest::ServedArchive archive{"fighter_draw"};
    std::vector<uint8_t> pixels;
    bool ok = false;

    Stage() {
        if (!scene.ok) return;
        CNextGraphic& g = scene.graphic;
        if (!archive.Add("data/common/paletteanime.dds", kit::PaletteAnimeDds()) ||
            !archive.Add("data/common/afterimage.dds", kit::AfterImagePaletteDds()) ||
            !archive.Add("data/common/heatupaura.dds", kit::HeatupAuraDds()) || !archive.Start())
            return;
        if (!PlayerModel::LoadShared(g.TexManager()) || !PlayerModel::AfterImageTexture()) return;
        CNextLightManager* lights = g.LightManager();
        if (!lights) return;
        for (int i = 0; i < CNextLightManager::kLightCount; ++i) lights->Light(i).diffuse = {0, 0, 0, 1};
        lights->Update();
        ok = true;
    }
    ~Stage() { PlayerModel::ReleaseShared(); }
    CNextGraphic& G() { return scene.graphic; }
    void Begin() {
        G().BeginFrame();
        G().Device()->Clear(gfx::kClearTarget | gfx::kClearZ | gfx::kClearStencil, kBlack, 1.0f, 0);
    }
    bool End(const char* png = nullptr) {
        G().EndFrame();
        gfx::Surface* target = G().MainTarget().color.surface;
        if (!G().Device()->ReadPixels(target, pixels)) return false;
        if (png) gfx::SaveScreenshot(G().Device(), target, (shotDir + "/" + png).c_str());
        return true;
    }
    // The pixel of a world point under the current camera.
    uint32_t At(float x, float y, float z = 0.0f) {
        const m3d::Vec3 p = m3d::TransformCoord({x, y, z}, G().CurrentView()->viewProjection);
        const auto px = static_cast<uint32_t>((p.x * 0.5f + 0.5f) * kSize);
        const auto py = static_cast<uint32_t>((0.5f - p.y * 0.5f) * kSize);
        return gfxtest::PixelAt(pixels, kSize, std::min(px, kSize - 1), std::min(py, kSize - 1));
    }
};

// A skinned bar (0.2 wide, 0 to 2 high, facing -z) as one fighter model.
struct BarFighter {
    CNextAffModelManager bar;
    PlayerModel* model = new PlayerModel;  // owned by the manager, or by us
    bool owned = true;
    bool ok = false;
    BarFighter(CNextGraphic& g, float z) {
        if (modeltest::Build(bar, &g, kit::SkinnedBar()) != 0) return;
        bar.SetEnabled(true);
        bar.position = {0.0f, 0.0f, z};
        model->SetModel(&bar, 32);
        Face(false);
        ok = true;
    }
    ~BarFighter() {
        if (owned) delete model;
    }
    // As the fighter sets its model: mirrored in x with cull word 1, else 2.
    void Face(bool mirrored) {
        bar.scale = {mirrored ? -1.0f : 1.0f, 1.0f, 1.0f};
        model->cullWord = mirrored ? 1 : 2;
        bar.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
        model->RecordPose();
    }
};

TEST(FighterDrawGl, CullWordKeepsTheFrontInBothFacings) {
    Stage s;
    ASSERT_TRUE(s.ok) << "no headless GL device";
    BarFighter f(s.G(), 0.0f);
    ASSERT_TRUE(f.ok);
    f.model->StartAfterImage(1, 1, 0, 0.0f);
    for (bool mirrored : {false, true}) {
        f.Face(mirrored);
        const int32_t word = f.model->cullWord;
        s.Begin();
        f.model->Draw(&s.G());
        ASSERT_TRUE(s.End());
        EXPECT_TRUE(gfxtest::Near(0xFFFF0000u, s.At(0.0f, 0.5f), 8)) << "mirrored " << mirrored << " "
                                                                       << gfxtest::Hex(s.At(0.0f, 0.5f));
        s.Begin();
        f.model->DrawAfterImages(&s.G());
        ASSERT_TRUE(s.End(mirrored ? "fighter_draw_cull_mirrored.png" : nullptr));
        const uint32_t copy = s.At(0.0f, 0.5f);
        EXPECT_GT(Blue(copy), 60u) << "the copy's pale blue, mirrored " << mirrored << " " << gfxtest::Hex(copy);
        // The other word culls this facing's front: the mapping matters.
        f.model->cullWord = 3 - word;
        s.Begin();
        f.model->Draw(&s.G());
        f.model->DrawAfterImages(&s.G());
        ASSERT_TRUE(s.End());
        EXPECT_EQ(kBlack, s.At(0.0f, 0.5f)) << "back face, mirrored " << mirrored;
        f.model->cullWord = word;
    }
}

// The red bar through the palette map: the colour moves along the hues as
// the animation time advances by speed / 255 a frame, and wraps.
TEST(FighterDrawGl, PaletteAnimationCyclesTheColour) {
    Stage s;
    ASSERT_TRUE(s.ok) << "no headless GL device";
    ASSERT_NE(nullptr, PlayerModel::PaletteTexture());
    BarFighter f(s.G(), 0.0f);
    ASSERT_TRUE(f.ok);
    f.model->paletteOn = 1;
    f.model->paletteSpeed = 85;  // a third of the row a frame
    std::vector<uint32_t> seen;
    for (int frame = 0; frame < 4; ++frame) {
        s.Begin();
        f.model->Draw(&s.G());
        ASSERT_TRUE(s.End());
        seen.push_back(s.At(0.0f, 0.5f));
    }
    EXPECT_NEAR(f.model->paletteTime, 4.0f * 85.0f / 255.0f - 1.0f, 1e-5f) << "wrapped into 0..1";
    EXPECT_FALSE(gfxtest::Near(seen[0], seen[1], 40)) << gfxtest::Hex(seen[0]) << " " << gfxtest::Hex(seen[1]);
    EXPECT_FALSE(gfxtest::Near(seen[1], seen[2], 40)) << gfxtest::Hex(seen[1]) << " " << gfxtest::Hex(seen[2]);
    EXPECT_TRUE(gfxtest::Near(seen[0], seen[3], 12)) << "a whole cycle: " << gfxtest::Hex(seen[0]) << " "
                                                     << gfxtest::Hex(seen[3]);
}

// Player 1's bar stands nearer the camera than player 2's, which adds blue.
TEST(FighterDrawGl, FrontLayerHidesTheOtherWhateverTheDepth) {
    Stage s;
    ASSERT_TRUE(s.ok) << "no headless GL device";
    BarFighter p1(s.G(), 0.0f), p2(s.G(), 1.0f);
    ASSERT_TRUE(p1.ok && p2.ok);
    PlayerModelManager manager;
    manager.playerModels[0][0] = p1.model;
    manager.playerModels[1][0] = p2.model;
    p1.owned = p2.owned = false;
    const float blue[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    const struct {
        int32_t mode;
        uint32_t colour;
    } cases[] = {{0, 0xFFFF0000u}, {1, 0xFFFF00FFu}, {2, 0xFFFF0000u}};
    for (const auto& c : cases) {
        manager.drawMode = c.mode;
        p2.model->StartFlash(1, blue);
        s.Begin();
        manager.Update(&s.G());
        manager.Draw(&s.G());
        ASSERT_TRUE(s.End(c.mode == 1 ? "fighter_draw_layers.png" : nullptr));
        EXPECT_TRUE(gfxtest::Near(c.colour, s.At(0.0f, 0.5f), 8)) << "mode " << c.mode << " "
                                                                    << gfxtest::Hex(s.At(0.0f, 0.5f));
    }
    p1.bar.SetEnabled(false);
    manager.drawMode = 0;
    s.Begin();
    manager.Update(&s.G());
    manager.Draw(&s.G());
    ASSERT_TRUE(s.End());
    EXPECT_TRUE(gfxtest::Near(0xFFFF00FFu, s.At(0.0f, 0.5f), 8)) << "hidden front fighter leaves no mark";
    manager.Release();
}

// The push-box display: a translucent square over the owner's posture box,
// drawn after the model while the battle's switch is on, unless the owner
// takes no part in push-apart.
TEST(FighterDrawGl, PushBoxDisplay) {
    Stage s;
    ASSERT_TRUE(s.ok) << "no headless GL device";
    ASSERT_EQ(0, CNextPrimitive::InitShared(s.G().Device()));
    BarFighter f(s.G(), 0.0f);
    ASSERT_TRUE(f.ok);
    PlayerTask owner(0, nullptr, nullptr, 0);
    owner.SetParamF(CharaParam::StandHeight, 1.5f);
    owner.SetParamF(CharaParam::StandHalfWidth, 0.6f);
    owner.SetParamF(CharaParam::StandCentre, 0.3f);
    owner.SetParamF(CharaParam::SitHeight, 1.0f);
    owner.SetParamF(CharaParam::SitHalfWidth, 0.6f);
    owner.SetParamF(CharaParam::SitCentre, 0.3f);
    owner.SetParamF(CharaParam::AirHeight, 1.0f);
    owner.SetParamF(CharaParam::AirHalfWidth, 0.6f);
    owner.SetParamF(CharaParam::AirCentre, 0.3f);
    owner.SetParamF(CharaParam::AirLift, 0.2f);
    f.model->owner = &owner;
    BattleState& battle = GetBattleState();
    struct Case {
        int32_t display;
        uint32_t flags;
        int32_t facing;
        float y;
        uint32_t colour;  // the tint inside the box, 0 for none
        float insideY;
    } cases[] = {
        {1, 0, 1, 0.0f, 0xFF004000u, 1.2f},
        {1, ActionBit::Crouching, 1, 0.0f, 0xFF400000u, 0.8f},
        {1, ActionBit::Airborne, 1, 0.5f, 0xFF000040u, 1.5f},
        {1, ActionBit::NoPushApart, 1, 0.0f, 0u, 1.2f},
        {0, 0, 1, 0.0f, 0u, 1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " display " << c.display);
        battle.pushBoxDisplay = c.display;
        owner.actionFlag.value = c.flags;
        owner.facing = c.facing;
        owner.position[1] = c.y;
        s.Begin();
        f.model->Draw(&s.G());
        ASSERT_TRUE(s.End());
        const uint32_t inside = s.At(0.6f, c.insideY);
        if (c.colour) EXPECT_TRUE(gfxtest::Near(c.colour, inside, 6)) << gfxtest::Hex(inside);
        else EXPECT_EQ(kBlack, inside) << gfxtest::Hex(inside);
        EXPECT_EQ(kBlack, s.At(-0.5f, c.insideY)) << "left of the box";
        EXPECT_EQ(kBlack, s.At(0.6f, c.y + 1.9f)) << "above the box";
        const uint32_t bar = s.At(0.0f, 0.5f);
        if (c.colour) EXPECT_GT(Red(bar), 0xB0u) << "the model under it " << gfxtest::Hex(bar);
        else EXPECT_TRUE(gfxtest::Near(0xFFFF0000u, bar, 8)) << gfxtest::Hex(bar);
    }
    // The offset follows the facing: turned round, the box spans -0.9..0.3.
    battle.pushBoxDisplay = 1;
    owner.actionFlag.value = 0;
    owner.facing = 0;
    owner.position[1] = 0.0f;
    s.Begin();
    f.model->Draw(&s.G());
    ASSERT_TRUE(s.End());
    EXPECT_TRUE(gfxtest::Near(0xFF004000u, s.At(-0.6f, 1.2f), 6)) << gfxtest::Hex(s.At(-0.6f, 1.2f));
    EXPECT_EQ(kBlack, s.At(0.6f, 1.2f));
    battle.pushBoxDisplay = 0;
    f.model->owner = nullptr;
    CNextPrimitive::ReleaseShared();
}

// Two sample fighters 12 units apart on a floor lit from the front left; player 1
// slid right one unit a frame and trails three copies.
TEST(FighterDrawGl, FrameOfTwoFighters) {
    Stage s;
    ASSERT_TRUE(s.ok) << "no headless GL device";
    CNextGraphic& g = s.G();
    ASSERT_EQ(0, CNextPrimitive::InitShared(g.Device()));
    ASSERT_EQ(0, HeatupTask::LoadShared(g.TexManager()));
    CNextView& cam = g.Views()->views[0];
    cam.orthoWidth = cam.orthoHeight = 32.0f;
    cam.eye = {0, 20, -40};
    cam.target = {0, 5, 0};
    cam.farPlane = 200.0f;
    cam.Apply(true);
    CNextView& light = g.Views()->views[2];
    light = cam;
    light.orthoWidth = light.orthoHeight = 40.0f;
    light.eye = {-30, 30, -30};
    light.target = {0, 0, 0};
    light.up = {0, 0, 1};
    light.nearPlane = 1.0f;
    light.farPlane = 100.0f;
    light.Apply(true);

    const kit::Bytes file = fighter::ModelFile();
    CNextAffModelManager bodies[2];
    PlayerModelManager manager;
    for (int p = 0; p < 2; ++p) {
        ASSERT_EQ(0, bodies[p].CreateFromNxb(&g, 0, file.data(), file.size()));
        ASSERT_EQ(1, bodies[p].MeshCount());
        bodies[p].SetEnabled(true);
        auto* m = new PlayerModel;
        m->SetModel(&bodies[p], 32);
        m->meshPass.assign(1, 1);  // casts a shadow
        manager.playerModels[p][0] = m;
    }
    PlayerModel& p1 = *manager.playerModels[0][0];
    PlayerModel& p2 = *manager.playerModels[1][0];
    bodies[1].scale = {-1, 1, 1};
    bodies[1].position = {6, 0, 0};
    p2.cullWord = 1;
    bodies[1].UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
    p1.cullWord = 2;
    p1.StartAfterImage(3, 2, 0, 0.0f);
    for (int i = 0; i <= 8; ++i) {
        bodies[0].position = {-14.0f + static_cast<float>(i), 0, 0};
        bodies[0].UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
        p1.RecordPose();
    }
    const float x1 = -6.0f;  // copies at -8, -10 and -12

    CNextAffModelManager floor;
    ASSERT_EQ(0, modeltest::Build(floor, &g, kit::LandPlane()));
    floor.scale = {10, 1, 10};
    floor.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);

    HeatupTask aura(nullptr, 0);
    aura.AddBone(fighter::kHead, 1.0f);
    aura.Attach(nullptr, &bodies[1].Kinetic(), 1.0f);
    aura.EnableAll();
    for (int i = 0; i < 10; ++i) aura.LateUpdate();
    ASSERT_GT(aura.VertexCount(), 0);
    const HeatupParticle& flame = aura.Emitter(0).particles[0];

    ASSERT_TRUE(g.TargetStack().Begin(&g, &g.ShadowMap(), nullptr, nullptr));
    g.Device()->Clear(gfx::kClearTarget, 0u, 1.0f, 0);
    ASSERT_TRUE(g.TargetStack().End(&g));
    s.Begin();
    manager.Update(&g);
    floor.Draw(&g);
    manager.Draw(&g);
    aura.Scene().Draw(&g);
    ASSERT_TRUE(s.End("fighter_draw_frame.png"));

    // The bodies in their rest pose: tunic blue, player 2's front hand
    // hanging under its wrist in skin, the wrist where the mirrored
    // skeleton puts it.
    EXPECT_TRUE(Body(0xFF3060D0u, s.At(x1 + 1.2f, 8.0f, -1.0f))) << "clear of the nearest copy";
    EXPECT_TRUE(Body(0xFF3060D0u, s.At(6.0f, 8.0f, -1.0f)));
    const m3d::Mat4* wrist = bodies[1].Kinetic().GetWorldMatrix(fighter::kHand);
    ASSERT_NE(nullptr, wrist);
    EXPECT_NEAR(6.0f, wrist->m[3][0], 0.01f);
    EXPECT_TRUE(Body(0xFFF0C8A0u, s.At(wrist->m[3][0], wrist->m[3][1] - 0.4f, wrist->m[3][2]))) << "the front hand";
    EXPECT_EQ(kBlack, s.At(1.7f, 8.0f, -0.7f)) << "no hand on the inner side";
    // Shadow: the floor behind player 1, away from the light, is darker than
    // the floor before it.
    const uint32_t lit = s.At(-2.0f, 0.0f, -6.0f), shaded = s.At(-2.0f, 0.0f, 4.0f);
    EXPECT_GT(Red(lit), 100u) << gfxtest::Hex(lit);
    EXPECT_NEAR(0.6 * Red(lit), Red(shaded), 12.0) << gfxtest::Hex(lit) << " " << gfxtest::Hex(shaded);
    // The oldest copy's head, six units behind, in the pale after-image tint;
    // nothing further back.
    const uint32_t copy = s.At(x1 - 6.0f, 11.5f, -1.0f);
    EXPECT_GT(Blue(copy), Red(copy)) << gfxtest::Hex(copy);
    EXPECT_GT(Blue(copy), 40u) << gfxtest::Hex(copy);
    EXPECT_EQ(kBlack, s.At(x1 - 9.0f, 11.5f, -1.0f));
    // The aura's flame over player 2's head adds orange.
    const uint32_t fire = s.At(flame.position.x, flame.position.y, flame.position.z);
    EXPECT_GT(Red(fire), Blue(fire) + 30) << gfxtest::Hex(fire);

    manager.Release();
    HeatupTask::ReleaseShared();
    CNextPrimitive::ReleaseShared();
}

}  // namespace

// One headless GL frame with the heat-up aura (its texture served through the
// loader as the game finds it) and an after-image ribbon, read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actor/Heatup.h"
#include "actor/RibbonManager.h"
#include "engine/NextFile.h"
#include "engine/NextTex.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/fighter_fx/FxTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ServedArchive.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/HeatupArt.h"

namespace {

// Draws one flame particle and one swept green ribbon into a small target, then checks single
// pixels inside and outside each shape. The shared primitive and aura resources and the ribbons'
// texture list are set up before anything is drawn. Two bars supply the bones: one stands still
// for the aura, the other is moved step by step to lay down the ribbon. A second frame with the
// aura hidden must stay black, after which the shared state is released.
constexpr uint32_t kSize = 128;
constexpr uint32_t kBlack = 0xFF000000u;

// The ribbons' texture list: one opaque white texture.
class WhiteList final : public INextTexArray {
public:
    // White texels leave the ribbon's vertex colour as it is, so the read-back can expect plain
    // green. Without a texture manager the list stays empty.
    explicit WhiteList(INextTexManager* textures) {
        kit::DdsDesc desc;
        desc.width = desc.height = 4;
        const std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
        const kit::Bytes dds = kit::WriteDds(desc, white.data(), white.size());
        tex_ = textures ? textures->LoadFromMemory(dds.data(), dds.size(), "fx_white", false) : nullptr;
    }
    ~WhiteList() override {
        if (tex_) tex_->Release();
    }
    INextTex* Get(uint32_t index) override { return index == 0 ? tex_ : nullptr; }
    uint32_t GetCount() override { return tex_ ? 1 : 0; }
    // Nothing is deleted here because the list is a local of the test; the destructor gives back
    // the texture.
    uint32_t Release() override { return 1; }

private:
    INextTex* tex_ = nullptr;
};

// The camera sees x -2..2 and y -1..3 on the z = 0 plane.
uint32_t At(const std::vector<uint8_t>& pixels, float x, float y) {
    const auto px = static_cast<uint32_t>((x / 4.0f + 0.5f) * kSize);
    // Rows count downwards while y points up, hence the subtraction. The point (-1, 0.5) lands on
    // column 32, row 80.
    const auto py = static_cast<uint32_t>((0.5f - (y - 1.0f) / 4.0f) * kSize);
    return gfxtest::PixelAt(pixels, kSize, px, py);
}

TEST(FxGl, AuraAndRibbonDraw) {
    modeltest::Scene scene{true, kSize};
    ASSERT_TRUE(scene.ok) << "no headless GL device";
    CNextGraphic& g = scene.graphic;
    ASSERT_EQ(0, CNextPrimitive::InitShared(g.Device()));
    const std::string shot = plat::CurrentDirectory() + "/fighter_fx_frame.png";  // before the archive moves us
    // "data/common/heatupaura.dds" through the loader.
    kdtest::ServedArchive archive("heatup");
    ASSERT_TRUE(archive.Add("data/common/heatupaura.dds", kit::HeatupAuraDds()));
    ASSERT_TRUE(archive.Start());
    ASSERT_EQ(0, HeatupTask::LoadShared(g.TexManager()));
    ASSERT_NE(nullptr, HeatupTask::SharedTexture());
    ASSERT_NE(nullptr, HeatupTask::SharedEffect());
    WhiteList list(g.TexManager());
    ASSERT_EQ(1u, list.GetCount());
    // The list is held in static state, so it must outlive the drawing below and be unset before
    // it goes out of scope.
    CNextSpectrum::SetTextureList(&list);

    fxtest::Bar still(&g), moving(&g);
    ASSERT_TRUE(still.ok && moving.ok);
    HeatupTask aura(nullptr, 0);
    aura.AddBone(fxtest::kRoot, 0.1f);
    aura.Attach(nullptr, &still.Bones(), 0.1f);
    aura.EnableAll();
    // The first update spawns the particle at age 1, so ten updates bring it to age 10. The next
    // spawn is at least 15 frames later, which leaves one quad of 6 vertices.
    for (int i = 0; i < 10; ++i) aura.LateUpdate();  // one particle at age 10
    ASSERT_EQ(6, aura.VertexCount());
    const HeatupParticle& flame = aura.Emitter(0).particles[0];

    // The ribbon's edges are the bar's root and tip, swept from x -1.6 to -0.4.
    SpectrumManager ribbons;
    ASSERT_EQ(0, ribbons.Create(&g, 1, 8));
    // A hold of 100 keeps the ribbon at full alpha through the nine updates below, so no fading
    // enters the colour check.
    ribbons.Start(0, fxtest::kRoot, fxtest::kTip, 0, 100, 10, 0xFF00FF00u, 0xFF00FF00u);
    for (int i = 0; i <= 8; ++i) {
        moving.Pose(0.0f, -1.6f + 0.15f * static_cast<float>(i));
        ribbons.UpdateAll(moving.Bones());
    }

    std::vector<uint8_t> pixels;
    g.BeginFrame();
    g.Device()->Clear(gfx::kClearTarget | gfx::kClearZ, kBlack, 1.0f, 0);
    ribbons.Draw(&g);
    aura.Scene().Draw(&g);
    g.EndFrame();
    gfx::Surface* target = g.MainTarget().color.surface;
    ASSERT_TRUE(g.Device()->ReadPixels(target, pixels));
    gfx::SaveScreenshot(g.Device(), target, shot.c_str());

    const uint32_t fire = At(pixels, flame.position.x, flame.position.y);
    const uint32_t r = (fire >> 16) & 0xFF, gr = (fire >> 8) & 0xFF, b = fire & 0xFF;
    EXPECT_GT(r, 60u) << "the flame adds its orange: " << gfxtest::Hex(fire);
    // An orange flame has red well above blue and not noticeably below green, so the checks
    // compare channels and avoid exact values.
    EXPECT_GE(r, b + 40) << gfxtest::Hex(fire);
    EXPECT_GE(r + 8, gr) << gfxtest::Hex(fire);
    EXPECT_EQ(kBlack, At(pixels, flame.position.x + 1.2f, flame.position.y)) << "outside the flame's quad";

    // This point is midway through the sweep and halfway up the one-unit bar; y 2.0 is above the
    // tip.
    const uint32_t ribbon = At(pixels, -1.0f, 0.5f);
    EXPECT_TRUE(gfxtest::Near(0xFF00FF00u, ribbon, 40)) << gfxtest::Hex(ribbon);
    EXPECT_EQ(kBlack, At(pixels, -1.0f, 2.0f)) << "above the ribbon";

    aura.SetVisible(0);
    g.BeginFrame();
    g.Device()->Clear(gfx::kClearTarget | gfx::kClearZ, kBlack, 1.0f, 0);
    aura.Scene().Draw(&g);
    g.EndFrame();
    ASSERT_TRUE(g.Device()->ReadPixels(target, pixels));
    EXPECT_EQ(kBlack, At(pixels, flame.position.x, flame.position.y)) << "hidden aura draws nothing";

    // The static pointer is cleared while the list still exists, and the shared resources go while
    // the scene's device is still alive.
    CNextSpectrum::SetTextureList(nullptr);
    HeatupTask::ReleaseShared();
    CNextPrimitive::ReleaseShared();
}

}  // namespace

// The generated figures drawn under the headless GL device in their stance,
// side by side on one sheet (saved as fighter_sheet.png): the fourteen
// classes, the final boss and the dog, then one class in its seven colours.
// Every two figures' drawn masks differ by a share of their pixels, and a
// class's colour slots 0 and 1 differ in colour where their masks agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/NextBlob.h"
#include "engine/NextBone.h"
#include "engine/NextModel.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/models/ModelTestSupport.h"
#include "tools/mkfighter/SampleFighter.h"

namespace fighter_sheet {

constexpr uint32_t kSize = 640;
constexpr uint32_t kBackground = 0xFF3A5F7Fu;
constexpr int kColumns = 8;
constexpr float kCell = 10.0f;   // world units per column
constexpr float kRow = 22.0f;    // world units per row
constexpr float kView = 80.0f;   // world units across the sheet
constexpr int kFigures = 16;     // characters 0 to 15
constexpr int kVariants = 7;

struct Placed {
    int chara, variant;
    float x, y;  // the figure's root in the world
};

std::vector<Placed> Layout() {
    std::vector<Placed> out;
    for (int c = 0; c < kFigures; ++c)
        out.push_back({c, 0, -kView / 2 + kCell * (0.5f + static_cast<float>(c % kColumns)),
                       kView / 2 - 19.0f - kRow * static_cast<float>(c / kColumns)});
    for (int v = 0; v < kVariants; ++v)
        out.push_back({0, v, -kView / 2 + kCell * (0.5f + static_cast<float>(v)), kView / 2 - 19.0f - 2 * kRow});
    return out;
}

// One figure: its model with its own motion pack, posed at a frame of its
// stance.
struct Figure {
    CNextAffModelManager model;
    kit::Bytes file, pack;
    bool ok = false;
    Figure(CNextGraphic& g, const Placed& p) : file(fighter::ModelFile(p.chara, p.variant)) {
        pack = fighter::MotionPack(fighter::Motions(), p.chara);
        if (model.CreateFromNxb(&g, 0, file.data(), file.size()) != 0) return;
        const NextBlob::View view = NextBlob::Relocate(pack.data(), pack.size());
        if (!view) return;
        for (uint32_t m = 0; m < view.Count() / 4; ++m) {
            const NextBlobEntry e = view.Entry(m);
            if (model.Kinetic().GetData()->AddMotion(const_cast<uint8_t*>(e.data), e.size, true) < 0) return;
        }
        model.Kinetic().SelectMotion(0);
        model.SetEnabled(true);
        model.position = {p.x, p.y, 0.0f};
        model.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
        ok = true;
    }
};

// A cell's mask: the pixels that are not background, in a box round the
// figure's root.
struct Mask {
    std::vector<uint8_t> on;
    std::vector<uint32_t> colour;
    int count = 0;
};
constexpr int kMaskW = 64, kMaskH = 140;

Mask MaskAt(const std::vector<uint8_t>& pixels, const Placed& p) {
    const float scale = static_cast<float>(kSize) / kView;
    const int cx = static_cast<int>((p.x + kView / 2) * scale), base = static_cast<int>((kView / 2 - p.y) * scale);
    Mask m;
    m.on.assign(kMaskW * kMaskH, 0);
    m.colour.assign(kMaskW * kMaskH, 0);
    for (int y = 0; y < kMaskH; ++y)
        for (int x = 0; x < kMaskW; ++x) {
            const int px = cx - kMaskW / 2 + x, py = base - kMaskH + 8 + y;
            if (px < 0 || py < 0 || px >= static_cast<int>(kSize) || py >= static_cast<int>(kSize)) continue;
            const uint32_t c = gfxtest::PixelAt(pixels, kSize, static_cast<uint32_t>(px), static_cast<uint32_t>(py));
            if ((c & 0xFFFFFFu) == (kBackground & 0xFFFFFFu)) continue;
            m.on[y * kMaskW + x] = 1;
            m.colour[y * kMaskW + x] = c;
            ++m.count;
        }
    return m;
}

// The share of the pixels of either mask that only one of them covers.
double Difference(const Mask& a, const Mask& b) {
    int only = 0, either = 0;
    for (size_t i = 0; i < a.on.size(); ++i) {
        only += a.on[i] != b.on[i];
        either += a.on[i] || b.on[i];
    }
    return either ? static_cast<double>(only) / either : 0.0;
}

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

TEST(FighterSheetGl, EveryFigureHasItsOwnSilhouetteAndColourSlotsDiffer) {
    modeltest::Scene scene(true, kSize);
    ASSERT_TRUE(scene.ok) << "no headless GL device";
    CNextGraphic& g = scene.graphic;
    CNextView& cam = g.Views()->views[0];
    cam.orthoWidth = cam.orthoHeight = kView;
    cam.eye = {0, 0, -60};
    cam.target = {0, 0, 0};
    cam.farPlane = 200.0f;
    cam.Apply(true);

    const std::string shotDir = plat::CurrentDirectory();
    const std::vector<Placed> layout = Layout();
    std::vector<std::unique_ptr<Figure>> figures;
    for (const Placed& p : layout) {
        figures.push_back(std::make_unique<Figure>(g, p));
        ASSERT_TRUE(figures.back()->ok) << "character " << p.chara << " colour " << p.variant;
    }
    g.BeginFrame();
    g.Device()->Clear(gfx::kClearTarget | gfx::kClearZ | gfx::kClearStencil, kBackground, 1.0f, 0);
    for (auto& f : figures) f->model.Draw(&g);
    g.EndFrame();
    gfx::Surface* target = g.MainTarget().color.surface;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(g.Device()->ReadPixels(target, pixels));
    gfx::SaveScreenshot(g.Device(), target, (shotDir + "/fighter_sheet.png").c_str());

    std::vector<Mask> masks;
    for (const Placed& p : layout) masks.push_back(MaskAt(pixels, p));
    for (int i = 0; i < kFigures; ++i) {
        // A figure is a person-sized shape, not a speck or a slab.
        EXPECT_GT(masks[i].count, 900) << "character " << i;
        EXPECT_LT(masks[i].count, kMaskW * kMaskH / 2) << "character " << i;
    }
    double closest = 1.0;
    for (int i = 0; i < kFigures; ++i)
        for (int j = i + 1; j < kFigures; ++j) {
            const double d = Difference(masks[i], masks[j]);
            EXPECT_GT(d, 0.12) << "characters " << i << " and " << j;
            closest = std::min(closest, d);
        }
    RecordProperty("closest_silhouettes", std::to_string(closest));
    std::printf("closest silhouettes differ by %.3f of their pixels\n", closest);

    // Colour slots 0 and 1 of class 0: one shape, clearly other colours.
    const Mask& slot0 = masks[kFigures];
    const Mask& slot1 = masks[kFigures + 1];
    EXPECT_LT(Difference(slot0, slot1), 0.02) << "the colours keep the shape";
    int both = 0, changed = 0;
    for (size_t i = 0; i < slot0.on.size(); ++i) {
        if (!slot0.on[i] || !slot1.on[i]) continue;
        ++both;
        const uint32_t a = slot0.colour[i], b = slot1.colour[i];
        const int d = std::abs(Channel(a, 16) - Channel(b, 16)) + std::abs(Channel(a, 8) - Channel(b, 8)) +
                      std::abs(Channel(a, 0) - Channel(b, 0));
        changed += d > 60;
    }
    ASSERT_GT(both, 0);
    EXPECT_GT(changed, both * 2 / 5) << "pixels of another colour: " << changed << " of " << both;
}

}  // namespace fighter_sheet

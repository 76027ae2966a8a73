#include "tools/kit/WizardEffectArt.h"

#include <string>

#include "tools/kit/TypeFace.h"

namespace kit {

namespace {

struct Model {
    int32_t number;
    int32_t length;     // 0: endless
    float halfSize;
    uint32_t argb;
    int32_t members;
    float attack, body;  // sphere radii (0: none)
};

// Colours: star dust gold, trap father violet, mines red, slash white,
// big bang orange, summon circle cyan, blow pale blue, meteor deep orange,
// charge aura dark (the level adds its colour).
constexpr Model kModels[] = {
    {0, 90, 0.8f, 0xFFFFE060u, 3, 1.0f, 1.0f},  {1, 90, 0.8f, 0xFFFFE060u, 3, 1.0f, 1.0f},
    {2, 90, 0.8f, 0xFFFFE060u, 3, 1.0f, 1.0f},  {3, 90, 0.8f, 0xFFFFE060u, 3, 1.0f, 1.0f},
    {4, 90, 0.8f, 0xFFFFE060u, 3, 1.0f, 1.0f},  {5, 90, 0.8f, 0xFFFFE060u, 3, 1.0f, 1.0f},
    {6, 90, 0.8f, 0xFFFFE060u, 3, 1.0f, 1.0f},  {7, 90, 0.8f, 0xFFFFE060u, 3, 1.0f, 1.0f},
    {8, 120, 1.0f, 0xFFB060FFu, 2, 1.0f, 1.0f}, {9, 600, 1.5f, 0xFFFF4040u, 1, 6.0f, 1.5f},
    {10, 600, 1.5f, 0xFFFF4040u, 1, 6.0f, 1.5f}, {13, 40, 2.0f, 0xFFFFFFFFu, 1, 0, 0},
    {15, 120, 4.0f, 0xFFFF9020u, 1, 4.0f, 0},    {17, 120, 3.0f, 0xFF40E0FFu, 1, 0, 0},
    {26, 40, 2.5f, 0xFFA0C0FFu, 1, 0, 0},        {27, 200, 3.0f, 0xFFFF6020u, 2, 3.0f, 3.0f},
    {33, 0, 2.8f, 0xFF202020u, 1, 0, 0},
};

constexpr int32_t kCaption = 31;
constexpr uint32_t kCaptionW = 384, kCaptionH = 56;

Picture CaptionPicture() {
    Picture p(kCaptionW, kCaptionH, 0xE0281040u);
    p.FillRect(0, 0, int(kCaptionW), 3, 0xFFFFE060u);
    p.FillRect(0, int(kCaptionH) - 3, int(kCaptionW), 3, 0xFFFFE060u);
    p.DrawTextCentered(TypeFace(FontStyle::Bold, 34), "STAR SPELL", int(kCaptionW) / 2, int(kCaptionH) / 2,
                       0xFFFFF0C0u);
    return p;
}

const Model* FindModel(int32_t n) {
    for (const Model& m : kModels)
        if (m.number == n) return &m;
    return nullptr;
}

}  // namespace

EffectSetBuilder SampleWizardSet() {
    EffectSetBuilder b;
    for (int32_t i = 0; i <= 35; ++i) {
        const std::string key = std::to_string(i);
        const Model* m = FindModel(i);
        if (i == kCaption) {
            // The caption: his spell's name on a dark violet plate.
            const int32_t n = b.AddPlain2D(key.c_str(), 90, float(kCaptionW), float(kCaptionH));
            b.Source(n).texture = [](int32_t) { return CaptionPicture().ToDds(); };
            continue;
        }
        if (!m) {
            // The cut-in (21) and the fighter's other numbers.
            b.AddPlain2D(i == 21 ? key.c_str() : "", 20, 24.0f, 24.0f);
            continue;
        }
        const int32_t n = b.AddProjectile3D(key.c_str(), m->length, m->halfSize, m->attack, m->body);
        EffectModelDef& d = b.Entry(n).models[0];
        d.modelImage = b.AddModelImage(EffectSetBuilder::CubeImage(m->halfSize, m->argb));
        d.layer = 10;  // in front of the fighters
        // The star dust and the meteor stop when their second clip has run.
        if (i <= 7 || i == 27) d.motionFrames = {60.0f, 20.0f};
        for (int32_t k = 1; k < m->members; ++k) {
            EffectModelDef member = b.Entry(n).models[0];
            member.spheres[0].clear();
            member.spheres[1].clear();
            member.modelImage = b.AddModelImage(EffectSetBuilder::CubeImage(m->halfSize * 0.5f, m->argb));
            b.Entry(n).models.push_back(member);
        }
    }
    return b;
}

void AddWizardCommonEntries(EffectSetBuilder& b) {
    for (int32_t i = 42; i <= 49; ++i) {
        const std::string key = std::to_string(i);
        // A part of its own, named by its number; the proxy draws nothing.
        EffectEntry& e = b.Entry(i);
        e.part = -1;
        if (e.sprites.empty()) continue;
        e.sprites.resize(1);
        e.sprites[0].name = ActionKey{key.c_str()};
    }
    int32_t trap = -1, held = -1;
    for (int32_t i = 93; i <= 126; ++i) {
        if ((i - 93) % 7 == 6) continue;
        const bool isHeld = i >= 121;
        int32_t& first = isHeld ? held : trap;
        if (first >= 0) {
            b.SharePart(i, first);
            continue;
        }
        EffectEntry& e = b.Entry(i);
        e = EffectEntry{};
        e.kind = 1;
        e.part = -1;
        EffectModelDef& d = b.AddModel(i, isHeld ? "121" : "93");
        d.length = isHeld ? 60 : 300;
        d.endMode = EffectEndMode::Stop;
        CollisionKey k;
        k.radius = 2.0f;
        d.spheres[0].push_back({k});
        d.spheres[1].push_back({k});
        d.modelImage = b.AddModelImage(EffectSetBuilder::CubeImage(isHeld ? 2.0f : 3.0f,
                                                                   isHeld ? 0xFFFF60C0u : 0xFF60FF90u));
        b.Source(i) = EffectPartSource{};
        first = i;
    }
}

}  // namespace kit

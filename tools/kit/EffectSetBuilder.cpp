#include "tools/kit/EffectSetBuilder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "tools/kit/BannerArt.h"
#include "tools/kit/CharaEffectArt.h"
#include "tools/kit/CommonEffectArt.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/PooledEffectArt.h"
#include "tools/kit/StageWriter.h"
#include "tools/kit/StrikeEffectArt.h"
#include "tools/kit/WizardEffectArt.h"

namespace kit {

int32_t EffectSetBuilder::AddEntry(int32_t kind, uint32_t flags, int32_t facing) {
    EffectEntry e;
    e.kind = kind;
    e.flags = flags;
    e.facing = facing;
    set_->entries.push_back(std::move(e));
    return int32_t(set_->entries.size()) - 1;
}

EffectSpriteDef& EffectSetBuilder::AddSprite(int32_t entry, const char* key) {
    EffectEntry& e = Entry(entry);
    e.sprites.emplace_back();
    EffectSpriteDef& d = e.sprites.back();
    d.name = ActionKey{key};
    d.facing = e.facing;
    return d;
}

EffectModelDef& EffectSetBuilder::AddModel(int32_t entry, const char* key) {
    EffectEntry& e = Entry(entry);
    e.models.emplace_back();
    EffectModelDef& d = e.models.back();
    d.name = ActionKey{key};
    d.facing = e.facing;
    return d;
}

EffectStep EffectSetBuilder::Step(int32_t duration, float width, float height, uint32_t flags, int32_t loopTarget,
                                  int32_t repeat) {
    EffectStep s;
    s.duration = duration;
    s.width = width;
    s.height = height;
    s.pivotX = width / 2.0f;
    s.pivotY = height / 2.0f;
    s.flags = flags;
    s.loopTarget = loopTarget;
    s.repeat = repeat;
    return s;
}

int32_t EffectSetBuilder::AddPlain2D(const char* key, int32_t length, float width, float height, uint32_t flags) {
    const int32_t n = AddEntry(0, flags);
    EffectSpriteDef& d = AddSprite(n, key);
    d.length = length;
    d.steps.push_back(Step(length, width, height));
    return n;
}

int32_t EffectSetBuilder::AddPlain3D(const char* key, int32_t length, float halfSize, uint32_t defFlags, uint32_t argb) {
    const int32_t image = AddModelImage(CubeImage(halfSize, argb));
    const int32_t n = AddEntry(1);
    EffectModelDef& d = AddModel(n, key);
    d.length = length;
    d.flags = defFlags;
    d.modelImage = image;
    d.endMode = EffectEndMode::Stop;
    return n;
}

int32_t EffectSetBuilder::AddProjectile3D(const char* key, int32_t length, float halfSize, float attackRadius,
                                          float bodyRadius) {
    const int32_t n = AddPlain3D(key, length, halfSize);
    EffectModelDef& d = Entry(n).models[0];
    const float radii[2] = {attackRadius, bodyRadius};
    for (int i = 0; i < 2; ++i) {
        if (radii[i] <= 0.0f) continue;
        CollisionKey k;
        k.radius = radii[i];
        d.spheres[i].push_back({k});
    }
    return n;
}

int32_t EffectSetBuilder::AddExtraObject(INextTex* palette) {
    set_->extraObjects.push_back(palette);
    return int32_t(set_->extraObjects.size()) - 1;
}

int32_t EffectSetBuilder::AddMotionImage(Bytes nxa) {
    set_->motionImages.push_back(std::move(nxa));
    return int32_t(set_->motionImages.size()) - 1;
}

int32_t EffectSetBuilder::AddCollisionImage(Bytes acb) {
    set_->collisionImages.push_back(std::move(acb));
    return int32_t(set_->collisionImages.size()) - 1;
}

int32_t EffectSetBuilder::AddModelImage(Bytes nxb) {
    set_->modelImages.push_back(std::move(nxb));
    return int32_t(set_->modelImages.size()) - 1;
}

namespace {

// The kit's unit cube with its positions (the first three floats of each
// vertex) and bounds grown to the half size.
NxbModel SizedCube(float halfSize) {
    NxbModel m = CubeModel();
    const float k = 2.0f * halfSize;
    for (NxbPrimitive& p : m.meshes[0].primitives)
        for (size_t at = 0; at + 12 <= p.vertices.size(); at += p.stride) {
            float xyz[3];
            std::memcpy(xyz, &p.vertices[at], sizeof xyz);
            for (float& f : xyz) f *= k;
            std::memcpy(&p.vertices[at], xyz, sizeof xyz);
        }
    NxbBounds& b = m.meshes[0].bounds;
    b.radius *= k;
    for (int i = 0; i < 3; ++i) b.boxMin[size_t(i)] *= k, b.boxMax[size_t(i)] *= k;
    return m;
}

}  // namespace

Bytes EffectSetBuilder::CubeImage(float halfSize, uint32_t argb) {
    NxbModel m = SizedCube(halfSize);
    m.meshes[0].name = "effect_cube";
    DdsDesc desc;
    desc.width = desc.height = 4;
    const std::vector<uint32_t> texels(16, argb);
    m.textures = {WriteDds(desc, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4)};
    return WriteNxb(m);
}

EffectPartSource& EffectSetBuilder::Source(int32_t n) {
    if (sources_.size() < set_->entries.size()) sources_.resize(set_->entries.size());
    return sources_[size_t(n)];
}

const EffectPartSource* EffectSetBuilder::FindSource(int32_t n) const {
    return n >= 0 && size_t(n) < sources_.size() ? &sources_[size_t(n)] : nullptr;
}

void EffectSetBuilder::SharePart(int32_t n, int32_t from) {
    EffectEntry& src = Entry(from);
    if (src.part < 0) src.part = nextShared_++;
    EffectEntry& dst = Entry(n);
    dst.kind = src.kind;
    dst.part = src.part;
    dst.sprites = src.sprites;
    dst.models = src.models;
    if (const EffectPartSource* s = FindSource(from)) {
        const EffectPartSource copy = *s;
        Source(n) = copy;
    }
}

int32_t EffectSetBuilder::AddScript(Bytes kro) {
    scripts_.push_back(std::move(kro));
    return int32_t(scripts_.size()) - 1;
}

namespace {

// Spot colours of the sample sets' sprite parts.
constexpr uint32_t kSpots[9] = {0xFFFFF0A0u, 0xFFFFA040u, 0xFF80C0FFu, 0xFFFFFFFFu, 0xFFA0FFA0u,
                                0xFFFF6060u, 0xFFE0A0FFu, 0xFFFFE060u, 0xFF60E0E0u};
// Tints of the colour files "1p".."7p".
constexpr uint32_t kColourTints[7] = {0xFFFF4040u, 0xFF4060FFu, 0xFF40E040u, 0xFFFFE040u,
                                      0xFFE040E0u, 0xFF40E0E0u, 0xFFFFFFFFu};

std::function<Bytes(int32_t)> Spot(uint32_t w, uint32_t h, uint32_t argb) {
    return [=](int32_t) { return EffectSpotTexture(w, h, argb); };
}

// Entry n becomes a 2D entry of its own part with the given members and
// pictures (the first is texture 0).
void OwnSprites(EffectSetBuilder& b, int32_t n, std::vector<EffectSpriteDef> defs, std::vector<Picture> pictures,
                int32_t facing = 1) {
    EffectEntry& e = b.Entry(n);
    e.kind = 0;
    e.part = -1;
    e.facing = facing;
    e.models.clear();
    const ActionKey key = defs.empty() ? ActionKey{} : defs[0].name;
    for (EffectSpriteDef& d : defs) {
        d.facing = facing;
        d.name = key;
    }
    e.sprites = std::move(defs);
    EffectPartSource& src = b.Source(n);
    src = EffectPartSource{};
    if (pictures.empty()) return;
    const Bytes first = pictures[0].ToDds();
    src.texture = [first](int32_t) { return first; };
    for (size_t i = 1; i < pictures.size(); ++i) {
        const Bytes more = pictures[i].ToDds();
        src.moreTextures.push_back([more](int32_t) { return more; });
    }
}

EffectSpriteDef SpriteDef(int32_t length, int32_t fadeIn, int32_t fadeOut, int32_t blend, std::vector<EffectStep> steps,
                          int32_t positionMode = 0) {
    EffectSpriteDef d;
    d.length = length;
    d.fadeIn = fadeIn;
    d.fadeOut = fadeOut;
    d.blend = blend;
    d.positionMode = positionMode;
    d.steps = std::move(steps);
    return d;
}

EffectStep RectStep(int32_t duration, float u, float v, float w, float h) {
    EffectStep s = EffectSetBuilder::Step(duration, w, h);
    s.u = u;
    s.v = v;
    return s;
}

// The common entries whose classes draw or place something of their own.
void AddCommonEffectEntries(EffectSetBuilder& b) {
    using S = EffectSetBuilder;
    // 17: the fade, one white texel stretched over the screen.
    OwnSprites(b, 17, {SpriteDef(20, 0, 0, 0, {S::Step(6000, 1, 1)}, 1)}, {Picture(1, 1, 0xFFFFFFFFu)}, 2);
    // 20: the caption frame, nine pieces over one animation: steps 0..8 the
    // cells of the atlas, step 9 the layout (least inner size 64 x 24,
    // border 2 x 8).
    {
        const float cell[9][2] = {{16, 16}, {16, 0}, {0, 16}, {32, 16}, {16, 32}, {0, 32}, {32, 0}, {0, 0}, {32, 32}};
        std::vector<EffectStep> steps;
        for (const auto& c : cell) steps.push_back(RectStep(6000, c[0], c[1], 16, 16));
        steps.push_back(RectStep(6000, 8, 8, 64, 24));
        std::vector<EffectSpriteDef> pieces(9, SpriteDef(0, 0, 0, 0, steps, 1));
        OwnSprites(b, 20, std::move(pieces), {CaptionFramePicture()}, 2);
    }
    // 21: the crack proxy, never drawn; it lives while its crack does.
    OwnSprites(b, 21, {SpriteDef(240, 0, 0, 0, {S::Step(6000, 8, 8)})}, {});
    // 59..82: the cracks, variant 0 then variant 1, one picture each.
    for (int32_t variant = 0; variant < 2; ++variant) {
        const int32_t first = variant == 0 ? 59 : 71;
        OwnSprites(b, first, {SpriteDef(90, 0, 30, 0, {S::Step(6000, 96, 96)})}, {FloorCrackPicture(96, variant)});
        for (int32_t n = first + 1; n < first + 12; ++n) b.SharePart(n, first);
    }
    // 34..36: the hand-made sparks' textures; the ring's pair is the shape
    // and its palette.
    // They draw in front of the fighters (layer 10), at a tenth of the
    // sizes their parameters give: the sample fighters are about 20 units
    // tall.
    auto front = [](EffectSpriteDef d) {
        d.layer = 10;
        d.scaleX = d.scaleY = 0.1f;
        return d;
    };
    OwnSprites(b, 34, {front(SpriteDef(0, 0, 0, 1, {S::Step(6000, 32, 8)}))}, {SparkStreakPicture(32, 8)});
    OwnSprites(b, 35, {front(SpriteDef(0, 0, 0, 1, {S::Step(6000, 32, 32)}))}, {SparkFlashPicture(32)});
    OwnSprites(b, 36, {front(SpriteDef(0, 0, 0, 1, {S::Step(6000, 64, 64)}))},
               {SparkRingPicture(64), SparkPalettePicture()});
    // 84..91: the spark looks, hit kinds then guard kinds.
    struct Look {
        int32_t entry;
        uint32_t size;
        int rays;
        uint32_t argb;
        int32_t length;
    };
    static const Look kLooks[] = {
        {84, 48, 6, 0xFFFFF080u, 10},  {85, 56, 8, 0xFFFFB040u, 10}, {86, 64, 8, 0xFFFF8020u, 11},
        {87, 80, 10, 0xFFFF4020u, 12}, {88, 72, 12, 0xFFFFD060u, 12}, {89, 48, 4, 0xFF80FFFFu, 10},
        {90, 56, 6, 0xFF60A0FFu, 11},  {91, 72, 8, 0xFFA080FFu, 12},
    };
    for (const Look& l : kLooks) {
        EffectSpriteDef d = SpriteDef(l.length, 0, 4, 1, {S::Step(6000, float(l.size), float(l.size))});
        d.layer = 10;
        OwnSprites(b, l.entry, {d}, {SparkStarPicture(l.size, l.rays, l.argb)});
    }
}

// 92: the stages' fog layer, a band of mist across the sky on the screen,
// drawn while the stage lasts (one endless looping step).
void AddStageFogEntry(EffectSetBuilder& b) {
    EffectStep band = EffectSetBuilder::Step(6000, float(kFogWidth), float(kFogHeight), EffectStepFlag::Loop, 0, 0);
    // The pivot places the band's middle row 190 below the screen's top.
    band.pivotX = 0.0f;
    band.pivotY = kFogHeight / 2.0f - 190.0f;
    EffectSpriteDef fog = SpriteDef(0, 0, 0, 0, {band}, 1);
    OwnSprites(b, 92, {fog}, {StageFogPicture()});
}

// 134: the story scenes' glint, a gold four-pointed star placed on the
// screen, shown until the scene ends it (one endless looping step).
void AddStoryGlintEntry(EffectSetBuilder& b) {
    const int32_t n = b.AddEntry(0);
    EffectStep still = EffectSetBuilder::Step(6000, 96, 96, EffectStepFlag::Loop, 0, 0);
    EffectSpriteDef glint = SpriteDef(0, 10, 10, 0, {still}, 1);
    OwnSprites(b, n, {glint}, {SparkStarPicture(96, 4, 0xFFFFD040u)});
}

}  // namespace

EffectSetBuilder EffectSetBuilder::SampleFighter() {
    // Model effects are the class keys' 3D entries and the aura, level mark
    // and sword heat; they last for good. Sprites are short and share a few
    // parts; entry 2 is tinted by the fighter's colour.
    static const int32_t kModels[] = {1, 5, 11, 13, 18, 22, 24, 27, 28, 33};
    EffectSetBuilder b;
    int32_t firstSprite[7] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t firstModel = -1;
    for (int32_t i = 0; i <= 40; ++i) {
        if (i == 10 || i == 12) {
            // The sword waves: sprite projectiles of their keys.
            const int32_t n = b.AddPlain2D(i == 10 ? "10" : "12", 120, 24.0f, 12.0f);
            b.Entry(n).sprites[0].steps[0].duration = 60000;
            continue;
        }
        if (i == 11 || i == 13) {
            // The sluggers: model projectiles with an attack and a body sphere.
            const int32_t n = b.AddProjectile3D(i == 11 ? "11" : "13", 120, 1.0f, 1.0f, 1.2f);
            b.Entry(n).models[0].modelImage = b.AddModelImage(CubeImage(1.0f, 0xFFFFC060u));
            continue;
        }
        if (std::find(std::begin(kModels), std::end(kModels), i) != std::end(kModels)) {
            if (firstModel >= 0) {
                b.AddEntry(1);
                b.SharePart(i, firstModel);
                continue;
            }
            const int32_t n = b.AddEntry(1);
            EffectModelDef& d = b.AddModel(n, "");
            d.length = 0;
            d.endMode = EffectEndMode::Stop;
            d.modelImage = b.AddModelImage(CubeImage(2.0f, 0xFFFFC060u));
            d.bones.resize(1);
            firstModel = n;
            continue;
        }
        if (i == 2) {
            const int32_t n = b.AddPlain2D("", 24, 32.0f, 32.0f);
            b.Entry(n).flags |= EffectEntryFlag::UseColor;
            b.Source(n).texture = [](int32_t colour) {
                return EffectSpotTexture(32, 32, colour >= 0 && colour < 7 ? kColourTints[colour] : 0xFFFFFFFFu);
            };
            continue;
        }
        if (i == 6) {
            // The caption: one kit-drawn 200 x 40 step, placed on the screen.
            b.AddEntry(0);
            OwnSprites(b, 6, {SpriteDef(0, 0, 0, 0, {Step(6000, 200, 40)}, 1)},
                       {CaptionPicture(200, 40, "BRAVE HEART", 0xFFFFE070u)}, 2);
            continue;
        }
        const int32_t group = i % 7;
        if (firstSprite[group] >= 0) {
            b.AddEntry(0);
            b.SharePart(i, firstSprite[group]);
            continue;
        }
        const int32_t n = b.AddPlain2D("", 20 + group, 32.0f, 32.0f);
        b.Source(n).texture = Spot(32, 32, kSpots[group]);
        firstSprite[group] = n;
    }
    AddCutInEntries(b, 0);
    return b;
}

namespace {

// The hit flash (common entry 3): the kit cube of the half size, each face a
// soft radial glow (white at the heart, the colour toward the rim, alpha
// falling to nothing before the face's edge) drawn adding its light, so from
// any side it shows as a soft burst with no hard edge.
Bytes FlashCubeImage(float halfSize, uint32_t argb) {
    NxbModel m = SizedCube(halfSize);
    m.meshes[0].name = "effect_flash";
    m.materials[0].blend = 1;  // add
    m.textures = {SparkGlowPicture(32, argb).ToDds()};
    return WriteNxb(m);
}

}  // namespace

EffectSetBuilder EffectSetBuilder::SampleCommon() {
    // Entries 0..132, then the sample strike (133), the story's glint (134)
    // and the ship's lamp light (135): the common 3D keys are
    // the kit cube (one part for all) but for the darkness land (130, 131),
    // every other entry a one-step sprite sharing one of nine parts.
    auto is3D = [](int32_t i) {
        return i == 2 || i == 3 || i == 15 || i == 26 || i == 51 || (i >= 93 && i <= 126 && (i - 93) % 7 != 6);
    };
    EffectSetBuilder b;
    int32_t firstSprite[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t firstModel = -1;
    int32_t land = -1;
    for (int32_t i = 0; i <= 132; ++i) {
        if (i == 130 || i == 131) {
            // The darkness stage's land: one looping part of its own.
            if (land >= 0) {
                b.AddEntry(1);
                b.SharePart(i, land);
                continue;
            }
            land = b.AddEntry(1);
            EffectModelDef& d = b.AddModel(land);
            d.modelImage = b.AddModelImage(DarknessLand());
            d.flags = EffectDefFlag::ZEnable;
            d.endMode = EffectEndMode::Loop;
            continue;
        }
        if (i == 3) {
            // The hit flash at the point of contact.
            EffectModelDef& d = b.AddModel(b.AddEntry(1), "");
            d.length = 20;
            d.fadeOut = 8;
            d.endMode = EffectEndMode::Stop;
            d.modelImage = b.AddModelImage(FlashCubeImage(2.0f, 0xFF60C0FFu));
            continue;
        }
        if (is3D(i)) {
            if (firstModel >= 0) {
                b.AddEntry(1);
                b.SharePart(i, firstModel);
            } else {
                firstModel = b.AddPlain3D("", 30, 2.0f, 0, 0xFF80E0FFu);
            }
            continue;
        }
        if (i == 92) {
            // The stages' fog layer: its own part, below.
            b.AddEntry(0);
            continue;
        }
        const int32_t group = i % 9;
        if (firstSprite[group] >= 0) {
            b.AddEntry(0);
            b.SharePart(i, firstSprite[group]);
            continue;
        }
        const int32_t n = b.AddPlain2D("", 12 + group, 48.0f, 48.0f);
        b.Source(n).texture = Spot(48, 48, kSpots[group]);
        firstSprite[group] = n;
    }
    AddCommonEffectEntries(b);
    // The assassin's whip, on bones with its clips.
    SetWhipEntry(b, 51);
    b.Entry(51).models[0].length = 30;
    AddStageFogEntry(b);
    AddWizardCommonEntries(b);
    AddPooledCommonEntries(b);
    AddBannerEntries(b);
    AddStrikeEntry(b);
    AddStoryGlintEntry(b);
    AddShipLampEntry(b);
    return b;
}

std::shared_ptr<const EffectSetDesc> EffectSetBuilder::SampleFighterSet() { return SampleFighter().Build(); }
std::shared_ptr<const EffectSetDesc> EffectSetBuilder::SampleCommonSet() { return SampleCommon().Build(); }

}  // namespace kit

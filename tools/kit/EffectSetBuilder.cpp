#include "tools/kit/EffectSetBuilder.h"

#include <algorithm>
#include <iterator>

#include "tools/kit/BannerArt.h"
#include "tools/kit/EffectSetWriter.h"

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

int32_t EffectSetBuilder::AddPlain3D(const char* key, int32_t length, float halfSize, uint32_t defFlags) {
    const int32_t n = AddEntry(1);
    EffectModelDef& d = AddModel(n, key);
    d.length = length;
    d.flags = defFlags;
    d.cubeHalfSize = halfSize;
    d.endMode = EffectEndMode::Stop;
    return n;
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
            d.cubeHalfSize = 2.0f;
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

EffectSetBuilder EffectSetBuilder::SampleCommon() {
    // Entries 0..132: the common 3D keys are the kit cube (one part for
    // all), every other entry a one-step sprite sharing one of nine parts.
    auto is3D = [](int32_t i) {
        return i == 2 || i == 3 || i == 15 || i == 26 || i == 51 || (i >= 93 && i <= 126 && (i - 93) % 7 != 6) ||
               i == 130 || i == 131;
    };
    EffectSetBuilder b;
    int32_t firstSprite[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t firstModel = -1;
    for (int32_t i = 0; i <= 132; ++i) {
        if (is3D(i)) {
            if (firstModel >= 0) {
                b.AddEntry(1);
                b.SharePart(i, firstModel);
            } else {
                firstModel = b.AddPlain3D("", 30, 2.0f);
            }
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
    AddBannerEntries(b);
    return b;
}

std::shared_ptr<const EffectSetDesc> EffectSetBuilder::SampleFighterSet() { return SampleFighter().Build(); }
std::shared_ptr<const EffectSetDesc> EffectSetBuilder::SampleCommonSet() { return SampleCommon().Build(); }

}  // namespace kit

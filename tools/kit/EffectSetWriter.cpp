/*
 * Turns a builder's in-memory effect set into packed files in two passes. The first walks the
 * entries, writes a table row for each, hands out file part numbers and puts the first user of a
 * part on a base list or a colour list. The second writes those parts as blobs, the base list once
 * with colour -1, the colour list seven times with colours 0 to 6. Rows refer to models, motions
 * and collision sets by their position in packs filled alongside, so the order of the Add calls is
 * part of the result.
 */
#include "tools/kit/EffectSetWriter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "effects/EffectSetFile.h"
#include "tools/kit/AcbWriter.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"

namespace kit {

namespace {

using namespace EffectSetFile;

void PutI32(Bytes& out, int32_t v) { PutU32(out, uint32_t(v)); }

// The twelve words that open both sprite and model rows. The first differs by caller: a sprite row
// passes its member number, a model row the position of its model in the part's model pack.
void PutCommon(Bytes& out, int32_t first, const EffectDefinition& d) {
    PutI32(out, first);
    PutI32(out, d.layer);
    PutI32(out, d.positionMode);
    PutU32(out, d.flags);
    PutI32(out, d.blend);
    PutI32(out, d.length);
    PutI32(out, d.fadeIn);
    PutI32(out, d.fadeOut);
    PutI32(out, d.scriptNumber);
    PutI32(out, d.motion);
    PutI32(out, d.endMode);
    PutI32(out, d.param);
}

// Four words, which puts the count at byte 12; WriteAnime overwrites it there. Rows are appended
// straight after, so the count has to match what the caller adds.
Bytes TableHeader(uint32_t magic, uint32_t version, uint32_t count) {
    Bytes out;
    PutU32(out, magic);
    PutU32(out, version);
    PutU32(out, 16);
    PutU32(out, count);
    return out;
}

// Appends one twelve-word row a step after the header. The limits are tested before out is
// touched, so a failure leaves it as it was; error must not be null here.
bool WriteAnime(const EffectSpriteDef& d, Bytes* out, std::string* error) {
    const int32_t total = EffectAnimeTotalFrames(d.steps);
    if (d.steps.size() > 0xFFFF || total > 0xFFFF) {
        *error = "an animation has more steps or frames than its header holds";
        return false;
    }
    *out = TableHeader(kSafMagic, kSafVersion, 0);
    // Steps in the low half, total frames in the high half, hence the 0xFFFF limits above. 3 steps
    // of 40 frames together give 40 << 16 | 3 = 0x00280003.
    SetU32(*out, 12, uint32_t(d.steps.size()) | uint32_t(total) << 16);
    for (const EffectStep& s : d.steps) {
        PutI32(*out, s.texture);
        PutU32(*out, s.flags);
        PutI32(*out, s.duration);
        // The rectangle is stored in whole units: 12.7 becomes 12. Negative values are raised to 0
        // first, because converting a negative float to unsigned is undefined.
        for (float f : {s.u, s.v, s.width, s.height}) PutU32(*out, uint32_t(std::max(0.0f, f)));
        PutF32(*out, s.pivotX);
        PutF32(*out, s.pivotY);
        PutI32(*out, s.loopTarget);
        PutI32(*out, s.repeat);
        PutU32(*out, 0);
    }
    return true;
}

// A part without a texture source gets a white spot, so the texture pack still has its entry 0.
Bytes PartTexture(const EffectPartSource* src, int32_t colour) {
    if (src && src->texture) return src->texture(colour);
    return EffectSpotTexture(32, 32, 0xFFFFFFFFu);
}

bool WriteSpritePart(const EffectEntry& e, const EffectPartSource* src, int32_t colour, Bytes* out, std::string* error) {
    Bytes eso = TableHeader(kEsoMagic, kVersion, uint32_t(e.sprites.size()));
    BlobWriter animes;
    for (size_t m = 0; m < e.sprites.size(); ++m) {
        const EffectSpriteDef& d = e.sprites[m];
        PutCommon(eso, int32_t(m), d);
        PutI32(eso, d.userPair[0]);
        PutI32(eso, d.userPair[1]);
        PutF32(eso, d.roll);
        PutF32(eso, d.scaleX);
        PutF32(eso, d.scaleY);
        PutI32(eso, d.side);  // the first reserved word: the letterbox bar's side
        for (int i = 0; i < 2; ++i) PutU32(eso, 0);
        Bytes saf;
        if (!WriteAnime(d, &saf, error)) return false;
        // One animation a member, added in member order, so animation m belongs to row m.
        animes.Add(std::move(saf));
    }
    BlobWriter motions, textures;
    if (src)
        for (const Bytes& m : src->motions) motions.Add(m);
    // Has to come before the further textures: those are numbered from 1, after this one.
    textures.Add(PartTexture(src, colour));
    if (src)
        for (const auto& t : src->moreTextures) textures.Add(t(colour));
    *out = MakeBlob({eso, animes.Build(), motions.Build(), textures.Build()});
    return true;
}

bool WriteModelPart(const EffectSetDesc& desc, const EffectEntry& e, const EffectPartSource* src, int32_t colour,
                    Bytes* out, std::string* error) {
    // Builds the member rows, the motion records and their packs in one walk over the members.
    // Collision and motion images are shared between the records of the whole part, not only
    // within a member.
    Bytes emo = TableHeader(kEmoMagic, kVersion, uint32_t(e.models.size()));
    Bytes records;
    uint32_t recordCount = 0;
    const size_t keyframes = src ? src->motions.size() : 0;
    // The part's model files: each member's image once, in first-use order;
    // members naming none share the source's model (or the kit cube).
    std::vector<int32_t> images;
    BlobWriter models, skeletal, coll0, coll1, smf;
    int32_t collCount[2] = {0, 0};
    std::vector<std::pair<int32_t, int32_t>> collisionPacked[2];  // (collision image, pack entry)
    std::vector<int32_t> motionPacked;  // motion images in pack order
    int32_t fallback = -1;
    // Answers the position of an image in the model pack, adding it on first use. The images list
    // mirrors the pack, with -1 standing for the fallback model, so both must grow together.
    // Members naming images 4, -1 and 4 get files 0, 1 and 0.
    auto fileOf = [&](int32_t image) {
        if (image < 0) {
            if (fallback < 0) {
                fallback = int32_t(images.size());
                images.push_back(-1);
                models.Add(src && !src->model.empty() ? src->model : TexturedCube());
            }
            return fallback;
        }
        auto it = std::find(images.begin(), images.end(), image);
        if (it != images.end()) return int32_t(it - images.begin());
        images.push_back(image);
        models.Add(desc.modelImages[size_t(image)]);
        return int32_t(images.size()) - 1;
    };
    for (size_t m = 0; m < e.models.size(); ++m) {
        const EffectModelDef& d = e.models[m];
        // Must come before fileOf, which indexes the set's model images without a check of its
        // own.
        if (d.modelImage >= int32_t(desc.modelImages.size())) {
            *error = "a model definition names a model image the set does not have";
            return false;
        }
        PutCommon(emo, fileOf(d.modelImage), d);
        for (const float* g : {d.scale, d.rotation, d.offset})
            for (int i = 0; i < 3; ++i) PutF32(emo, g[i]);
        // The member's palette, one of the part's own.
        const size_t palettes = src ? src->palettes.size() : 0;
        // With two palettes, numbers 0 and 1 are kept and 2 is written as -1.
        PutI32(emo, d.extraObject >= 0 && size_t(d.extraObject) < palettes ? d.extraObject : -1);
        PutU32(emo, 0);
        PutU32(emo, 0);
        // Index i selects the same collision list in packs, collCount, collisionPacked and sets;
        // the two lists are numbered separately.
        BlobWriter* packs[2] = {&coll0, &coll1};
        if (!d.motionTable.empty()) {
            // The member's own records: their collision images, each packed
            // once a list, and their keyframe motions.
            for (const EffectModelMotion& r : d.motionTable) {
                int32_t sets[2] = {-1, -1};
                for (int i = 0; i < 2; ++i) {
                    const int32_t image = r.collisionImage[i];
                    // A negative image means no collision set in this slot, and the record keeps
                    // -1 there.
                    if (image < 0) continue;
                    if (size_t(image) >= desc.collisionImages.size()) {
                        *error = "a model motion record names a collision image the set does not have";
                        return false;
                    }
                    auto& packed = collisionPacked[i];
                    auto it = std::find_if(packed.begin(), packed.end(),
                                           [&](const auto& p) { return p.first == image; });
                    if (it == packed.end()) {
                        // The counter also covers sphere sets packed by other members, so the
                        // stored pack entry can differ from the position in this list.
                        packed.emplace_back(image, collCount[i]++);
                        packs[i]->Add(desc.collisionImages[size_t(image)]);
                        // Adding may have moved the vector's storage, so the iterator is taken
                        // afresh.
                        it = packed.end() - 1;
                    }
                    sets[i] = it->second;
                }
                int32_t motionFile = -1;
                if (r.motionFile >= 0) {
                    if (size_t(r.motionFile) >= desc.motionImages.size()) {
                        *error = "a model motion record names a motion image the set does not have";
                        return false;
                    }
                    auto it = std::find(motionPacked.begin(), motionPacked.end(), r.motionFile);
                    if (it == motionPacked.end()) {
                        motionPacked.push_back(r.motionFile);
                        skeletal.Add(desc.motionImages[size_t(r.motionFile)]);
                        it = motionPacked.end() - 1;
                    }
                    motionFile = int32_t(it - motionPacked.begin());
                }
                // Unlike a palette number out of range, this is an error. A negative index passes
                // and is written as it stands.
                if (r.keyframeIndex >= int32_t(keyframes)) {
                    *error = "a model motion record names a keyframe motion the part does not have";
                    return false;
                }
                // The record's order is skeletal motion, member, the two collision sets, keyframe
                // motion; three zero words fill it up to eight.
                for (int32_t w : {motionFile, int32_t(m), sets[0], sets[1], r.keyframeIndex}) PutI32(records, w);
                for (int i = 0; i < 3; ++i) PutU32(records, 0);
                ++recordCount;
            }
            // A member with its own records takes nothing from its sphere lists or clip lengths;
            // those serve only the default records below.
            continue;
        }
        // One record a member: its keyframe motion, when the part has one
        // for it, and its sphere sets.
        int32_t sets[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            if (d.spheres[i].empty()) continue;
            std::vector<AcbKey> keys;
            // The keys of all spheres go into one set; the name, "sphere0", "sphere1" and so on,
            // keeps them apart.
            for (size_t l = 0; l < d.spheres[i].size(); ++l)
                for (const CollisionKey& k : d.spheres[i][l])
                    keys.push_back({"sphere" + std::to_string(l), k.frame, k.radius, k.x, k.y, k.z});
            sets[i] = collCount[i]++;
            packs[i]->Add(WriteAcb(keys));
        }
        // A member with clips but no records of its own gets a skeletal
        // motion a clip, of the clip's length, so the files keep its clips.
        const size_t clips = std::max<size_t>(1, d.motionFrames.size());
        // Clip lengths 30 and 45 give two records with neighbouring skeletal motions and the same
        // sphere sets. Without clips the member still gets one record, with motion -1.
        for (size_t c = 0; c < clips; ++c) {
            int32_t motionFile = -1;
            if (!d.motionFrames.empty()) {
                // Clamped before rounding, so the conversion to unsigned cannot meet a negative or
                // oversized length.
                const float frames = std::clamp(d.motionFrames[c], 0.0f, 1.0e6f);
                motionFile = int32_t(skeletal.Count());
                // Without this placeholder, positions found in motionPacked would fall behind the
                // skeletal pack. The lookup above searches for numbers from 0 up, so it cannot
                // match -1.
                motionPacked.push_back(-1);  // keeps the pack's order for the members' own records
                skeletal.Add(WriteNxa("clip" + std::to_string(c), uint32_t(std::lround(frames)), {}));
            }
            for (int32_t w : {motionFile, int32_t(m), sets[0], sets[1], m < keyframes ? int32_t(m) : -1})
                PutI32(records, w);
            for (int i = 0; i < 3; ++i) PutU32(records, 0);
            ++recordCount;
        }
    }
    // The header needs the record count, which is known only now; that is why the records were
    // gathered apart.
    Bytes ema = TableHeader(kEmaMagic, 0, recordCount);
    ema.insert(ema.end(), records.begin(), records.end());
    // Without members nothing has called fileOf yet, so this puts the fallback model in the pack.
    if (e.models.empty()) fileOf(-1);
    if (src)
        for (const Bytes& k : src->motions) smf.Add(k);
    // Members are told apart by position, so an empty pack still takes its place.
    std::vector<Bytes> members = {emo, ema, models.Build(), skeletal.Build(), coll0.Build(), coll1.Build(), smf.Build()};
    // The palettes follow as an eighth member, only when the part has any.
    if (src && !src->palettes.empty()) {
        BlobWriter palettes;
        for (const auto& p : src->palettes) palettes.Add(p(colour));
        members.push_back(palettes.Build());
    }
    *out = MakeBlob(members);
    return true;
}

}  // namespace

Bytes EffectSpotTexture(uint32_t w, uint32_t h, uint32_t argb) {
    std::vector<uint32_t> px(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Pixel centres are mapped to -1..1 on both axes. In a 32 x 32 spot, x = 15 gives
            // -0.03125, and the corner pixel lies about 1.37 from the centre, which clamps to
            // alpha 0.
            const float dx = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f, dy = (float(y) + 0.5f) / float(h) * 2.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp(1.0f - r, 0.0f, 1.0f) * float(argb >> 24) / 255.0f;
            // The colour is kept even where alpha is 0; only the alpha byte varies.
            px[size_t(y) * w + x] = uint32_t(std::lround(a * 255.0f)) << 24 | (argb & 0xFFFFFFu);
        }
    }
    DdsDesc desc;
    desc.width = w;
    desc.height = h;
    return WriteDds(desc, reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4);
}

// Colour index 0 goes to "1p.bin" and 6 to "7p.bin". Writing stops at the first failure, and files
// written before it stay.
bool EffectSetFiles::WriteTo(const std::string& folder) const {
    if (!WriteFile(folder + "/base.bin", base) || !WriteFile(folder + "/script.bin", script)) return false;
    for (int v = 0; v < 7; ++v)
        if (!WriteFile(folder + "/" + std::to_string(v + 1) + "p.bin", colours[v])) return false;
    return true;
}

bool WriteEffectSet(const EffectSetBuilder& set, EffectSetFiles* out, std::string* error) {
    std::string scratch;
    // The part writers store through error without testing it, so a null from the caller is
    // replaced here.
    if (!error) error = &scratch;
    const EffectSetDesc& desc = set.Desc();
    Bytes efo = TableHeader(kEfoMagic, kVersion, uint32_t(desc.entries.size()));
    std::map<int32_t, int32_t> shared;  // builder part -> file part
    std::vector<int32_t> baseParts, colourParts;  // first users, in order
    int32_t next = 0;
    for (size_t n = 0; n < desc.entries.size(); ++n) {
        const EffectEntry& e = desc.entries[n];
        int32_t part = -1;
        if (e.PartCount() > 0) {
            // Entries with builder parts 5, -1 and 5 get file parts 0, 1 and 0: a negative part is
            // not shared. The first user's flags decide which list the part joins.
            auto it = e.part >= 0 ? shared.find(e.part) : shared.end();
            if (it != shared.end()) {
                part = it->second;
            } else {
                // One counter runs over both lists, so a part's number is not its position within
                // a single file.
                part = next++;
                if (e.part >= 0) shared[e.part] = part;
                ((e.flags & EffectEntryFlag::UseColor) ? colourParts : baseParts).push_back(int32_t(n));
            }
        }
        // The row carries the first member's name; an entry without members gets an empty key and
        // part -1.
        ActionKey name = e.PartCount() > 0 ? (e.kind == 1 ? e.models[0].name : e.sprites[0].name) : ActionKey{};
        PutBytes(efo, name.name, 8);
        PutI32(efo, e.kind);
        PutI32(efo, part);
        PutI32(efo, e.facing);
        PutU32(efo, e.flags);
        PutI32(efo, e.script);
        PutU32(efo, 0);
    }
    auto writeParts = [&](const std::vector<int32_t>& users, int32_t colour, BlobWriter& pack) {
        for (int32_t n : users) {
            const EffectEntry& e = desc.entries[size_t(n)];
            Bytes blob;
            const bool ok = e.kind == 1 ? WriteModelPart(desc, e, set.FindSource(n), colour, &blob, error)
                                        : WriteSpritePart(e, set.FindSource(n), colour, &blob, error);
            if (!ok) return false;
            pack.Add(std::move(blob));
        }
        return true;
    };
    BlobWriter base;
    // The entry table is member 0 of the base file, and the parts follow it.
    base.Add(std::move(efo));
    if (!writeParts(baseParts, -1, base)) return false;
    out->base = base.Build();
    // The same parts are written in the same order for each colour; the colour number reaches only
    // the texture and palette sources. If this fails, out already holds the base file.
    for (int32_t v = 0; v < 7; ++v) {
        BlobWriter colour;
        if (!writeParts(colourParts, v, colour)) return false;
        out->colours[v] = colour.Build();
    }
    out->script = MakeBlob(set.Scripts());
    return true;
}

}  // namespace kit

/*
 * Turns the packed files of one effect set into an EffectSetDesc. Read runs a Reader that loads
 * the scripts first and then walks the effect table; each new part is decoded as sprites or
 * models, and an effect that names an earlier part copies its definitions. Stores in the set hold
 * the textures, motions, scripts and image copies, while the definitions refer to them by pointer
 * or by set-wide number. A last pass gives each definition its name, facing and script. A
 * structural error ends the read with a message and no set.
 */
#include "effects/EffectSetFile.h"

#include <new>
#include <string>
#include <vector>

#include "actor/KDScript.h"
#include "engine/NextBlob.h"
#include "engine/NextBytes.h"
#include "engine/NextDds.h"
#include "engine/NextModelChunks.h"
#include "engine/NextBone.h"
#include "engine/NextModel.h"
#include "engine/NextMotion.h"
#include "engine/NextTex.h"

using NextBytes::ReadF32;
using NextBytes::ReadU16;
using NextBytes::ReadU32;

namespace EffectSetFile {

// Zero picks the first folder and every other number the second, so an added language lands in the
// second without a change here.
const char* DataRoot(int32_t language) { return language == 0 ? "data\\effect" : "data\\effect_eng"; }

// The character number is the index, so the order of the names must stay. The range check keeps a
// number outside 0 to 15 from reading past the table.
const char* Folder(int32_t chara) {
    static const char* const kFolders[16] = {"yusya", "hime",  "souryo", "wizard", "assassin", "gunner",
                                             "dancer", "captain", "ninja", "dwarf", "dnight", "necro",
                                             "odile", "hero",  "boss",   "common"};
    return chara >= 0 && chara < 16 ? kFolders[chara] : "";
}

namespace {

// For signed fields, where a negative number often means none: the bytes FF FF FF FF come out as
// -1.
int32_t I32(const uint8_t* p) { return int32_t(ReadU32(p)); }

// The parts of a model image: one a mesh of its header (1 for an image that
// is not a model, at most 256).
int32_t ImageParts(const std::vector<uint8_t>& image) {
    // Twelve bytes cover the tag and the mesh count at offset 8. The count comes straight from the
    // file, so it is bounded: 0 gives 1, 3 gives 3, and 5000 gives 256.
    if (image.size() < 12 || ReadU32(image.data()) != NextTag("NXB ")) return 1;
    const uint32_t n = ReadU32(image.data() + 8);
    return n == 0 ? 1 : int32_t(n > 256 ? 256 : n);
}

// The rest pose of a model image's skeleton: each bone's world matrix, its
// bind placement times its parents'. Empty for an image without a skeleton
// or with one that does not read.
std::vector<m3d::Mat4> ImageBones(const std::vector<uint8_t>& image) {
    using M = CNextAffModelManager;
    if (image.size() < M::kHeaderSize || ReadU32(image.data()) != NextTag("NXB ")) return {};
    const uint64_t n = ReadU32(image.data() + 8);
    // Dividing the room left by the entry size, instead of multiplying n, keeps a huge count from
    // overflowing the test. Past this check the mesh entries can be stepped over to reach the
    // chunks behind them.
    if (n == 0 || n > (image.size() - M::kHeaderSize) / M::kMeshEntrySize) return {};
    const size_t at = M::kHeaderSize + size_t(n) * M::kMeshEntrySize;
    NextChunkCursor meshes(image.data() + at, image.size() - at);
    NextChunk c;
    while (meshes.Next(&c)) {
        // Only a MESH chunk whose data opens with FORM is searched. The size test also keeps
        // c.size - 12 below from wrapping around.
        if (c.tag != NextTag("MESH") || c.size < 12 || ReadU32(c.data) != NextTag("FORM")) continue;
        NextChunkCursor form(c.data + 12, c.size - 12);
        NextChunk k;
        while (form.Next(&k)) {
            if (k.tag != NextTag("KNTC")) continue;
            CNextKineticData* data = new (std::nothrow) CNextKineticData;
            if (!data) return {};
            std::vector<m3d::Mat4> world;
            // The first KNTC chunk settles the result: if it does not read, world stays empty and
            // no later chunk is tried.
            if (data->ReadKntc(k.whole, k.wholeSize) == 0) {
                // Parents are checked free of cycles; a parent may follow its child.
                const uint32_t count = data->GetBoneCount();
                world.assign(count, m3d::Mat4::Identity());
                std::vector<uint8_t> done(count, 0);
                for (uint32_t i = 0; i < count; ++i) {
                    std::vector<uint32_t> chain;
                    // Climbs from bone i to a root or to a bone already placed; the next loop
                    // works back down, so a parent's matrix is ready before its child's. If bone 0
                    // has parent 2 and bone 2 is a root, the chain is 0, 2 and the matrices are
                    // made in the order 2, 0.
                    for (uint32_t b = i; !done[b];) {
                        chain.push_back(b);
                        const int32_t parent = data->GetBone(b)->parent;
                        if (parent < 0) break;
                        b = uint32_t(parent);
                    }
                    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                        const CNextBoneData* bone = data->GetBone(*it);
                        world[*it] = bone->parent < 0 ? bone->localBind : bone->localBind * world[size_t(bone->parent)];
                        done[*it] = 1;
                    }
                }
            }
            // Reached whether or not the chunk could be read, so both outcomes give up the
            // reference.
            data->Release();
            return world;
        }
    }
    return {};
}

// A table of fixed records after a 16-byte header {magic, version, offset,
// count}: the records, or false when they do not lie inside the image.
bool Records(const NextBlobEntry& e, size_t recordSize, const uint8_t** first, uint32_t* count) {
    if (!e || e.size < kTableHeaderSize) return false;
    // Both numbers are widened to 64 bits, and the offset is tested first so that e.size - at
    // cannot wrap. In a 116-byte table with offset 16 and records of 20 bytes, a count of 5 fits
    // and 6 fails.
    const uint64_t at = ReadU32(e.data + 8), n = ReadU32(e.data + 12);
    if (at > e.size || n > (e.size - at) / recordSize) return false;
    *first = e.data + at;
    *count = uint32_t(n);
    return true;
}

// An "ACB " set as sphere lists: the keys of one bone name form one list,
// the names in their first order. False for a set that does not fit its file.
bool ReadSpheres(const NextBlobEntry& e, std::vector<std::vector<CollisionKey>>& out) {
    constexpr size_t kHeader = 16, kKey = 20;
    if (!e || e.size < kHeader || ReadU32(e.data) != 0x20424341u || ReadU32(e.data + 4) != 1) return false;
    const uint64_t n = ReadU32(e.data + 8);
    if (n > (e.size - kHeader) / kKey) return false;
    // out must come in empty, because a list's number is its place in names, which starts empty.
    // After a failure out may hold the lists read so far.
    std::vector<std::string> names;
    // The names lie behind all the keys, one zero-ended string per key in the same order. Keys
    // named A, B, A give two lists: A with keys 0 and 2, B with key 1.
    size_t at = kHeader + size_t(n) * kKey;
    for (uint64_t i = 0; i < n; ++i) {
        size_t end = at;
        while (end < e.size && e.data[end] != 0) ++end;
        // Fails a name that has no zero byte before the end of the file, and also a file with
        // fewer names than keys.
        if (end >= e.size) return false;
        const std::string name(reinterpret_cast<const char*>(e.data + at), end - at);
        at = end + 1;
        size_t list = 0;
        while (list < names.size() && names[list] != name) ++list;
        if (list == names.size()) {
            names.push_back(name);
            out.emplace_back();
        }
        const uint8_t* k = e.data + kHeader + size_t(i) * kKey;
        CollisionKey key;
        key.frame = ReadU32(k);
        key.radius = ReadF32(k + 4);
        key.x = ReadF32(k + 8);
        key.y = ReadF32(k + 12);
        key.z = ReadF32(k + 16);
        out[list].push_back(key);
    }
    return true;
}

// The state of one read. The input images are only referred to, so they must outlive the Reader,
// and error must not be null because Fail writes through it untested.
struct Reader {
    const Images& in;
    INextTexManager* texManager;
    std::string* error;
    std::shared_ptr<EffectSetDesc> set;
    NextBlob::View base, colour;

    // The result is always false, so a failing step can record its reason and leave in one return
    // statement.
    bool Fail(std::string why) {
        *error = std::move(why);
        return false;
    }

    // Fills the common fields of both definitions from their first 48 bytes.
    static void ReadCommon(const uint8_t* d, EffectDefinition& def) {
        // The words at offsets 0 and 32 are left to the callers: the first is an animation number
        // for sprites and a model file number for models, the other is the script number.
        def.layer = I32(d + 4);
        def.positionMode = I32(d + 8);
        def.flags = ReadU32(d + 12);
        def.blend = I32(d + 16);
        def.length = I32(d + 20);
        def.fadeIn = I32(d + 24);
        def.fadeOut = I32(d + 28);
        def.motion = I32(d + 36);
        def.endMode = I32(d + 40);
        def.param = I32(d + 44);
    }

    // The pointer is borrowed from the set's store. A number out of range gives null, and so does
    // one whose pack entry was empty.
    IKDScript* Script(int32_t n) const {
        return n >= 0 && size_t(n) < set->scriptStore.size() ? set->scriptStore[size_t(n)].get() : nullptr;
    }

    bool ReadScripts() {
        // Scripts are optional: without them the store stays empty and Script answers null for
        // every number.
        if (!in.script || in.scriptSize == 0) return true;
        NextBlob::View scripts = NextBlob::GetData(in.script, in.scriptSize);
        if (!scripts) return Fail("script.bin is not a pack");
        // Both arrays get their full length at once. A script's number therefore stays its place
        // in the pack even when an earlier entry is empty, and no image vector is moved after its
        // script was made.
        set->scriptImages.resize(scripts.Count());
        set->scriptStore.resize(scripts.Count());
        for (uint32_t s = 0; s < scripts.Count(); ++s) {
            const NextBlobEntry e = scripts.Entry(s);
            if (!e || e.size == 0) continue;
            std::vector<uint8_t>& copy = set->scriptImages[s];
            copy.assign(e.data, e.data + e.size);
            set->scriptStore[s].reset(CKDScript::Create(copy.data(), copy.size()));
        }
        return true;
    }

    // A texture that does not parse or load leaves a null in list, so those behind it keep their
    // numbers. sizes gets two values per texture: texture 3 has its width at 6 and its height at
    // 7.
    bool ReadTextures(const NextBlob::View& pack, std::vector<INextTex*>* list, std::vector<int32_t>* sizes) {
        for (uint32_t t = 0; t < pack.Count(); ++t) {
            const NextBlobEntry e = pack.Entry(t);
            NextDds::Image img;
            // The size is taken from this parse and not from the loaded texture, so it is known
            // even without a texture manager.
            const bool ok = e && NextDds::Parse(e.data, e.size, &img, false);
            INextTex* tex = ok && texManager ? texManager->LoadFromMemory(e.data, e.size, nullptr, false) : nullptr;
            if (tex) set->textureStore.push_back(tex);
            list->push_back(tex);
            sizes->push_back(ok ? int32_t(img.width) : 0);
            sizes->push_back(ok ? int32_t(img.height) : 0);
        }
        return true;
    }

    // A motion that does not load becomes null and keeps its place. The pointers stay valid while
    // motionStore grows, because growing moves the unique_ptrs and not the motions they own.
    std::vector<const SmfMotion*> ReadMotions(const NextBlob::View& pack) {
        std::vector<const SmfMotion*> out;
        for (uint32_t m = 0; m < pack.Count(); ++m) {
            const NextBlobEntry e = pack.Entry(m);
            auto motion = std::make_unique<SmfMotion>();
            if (!e || !motion->Load(e.data, e.size)) {
                out.push_back(nullptr);
                continue;
            }
            out.push_back(motion.get());
            set->motionStore.push_back(std::move(motion));
        }
        return out;
    }

    // One "SAF " animation: its steps and header total, checked.
    bool ReadAnime(const NextBlobEntry& e, std::vector<EffectStep>* steps, int32_t* total, bool* present) {
        *present = false;
        if (!e || e.size < 4 || ReadU32(e.data) != kSafMagic) return true;  // not an animation: none
        if (e.size < kTableHeaderSize) return Fail("an animation header is cut short");
        // The step count here has only 16 bits and shares its word with the frame total, unlike
        // the tables Records reads, so the same bounds test is made separately.
        const uint64_t at = ReadU32(e.data + 8), n = ReadU16(e.data + 12);
        if (at > e.size || n > (e.size - at) / kStepSize) return Fail("an animation's steps run past its file");
        steps->resize(size_t(n));
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t* s = e.data + at + i * kStepSize;
            EffectStep& st = (*steps)[size_t(i)];
            st.texture = I32(s);
            st.flags = ReadU32(s + 4);
            st.duration = I32(s + 8);
            // These four are whole numbers in the file and are converted, while the two pivots are
            // already stored as floats.
            st.u = float(ReadU32(s + 12));
            st.v = float(ReadU32(s + 16));
            st.width = float(ReadU32(s + 20));
            st.height = float(ReadU32(s + 24));
            st.pivotX = ReadF32(s + 28);
            st.pivotY = ReadF32(s + 32);
            st.loopTarget = I32(s + 36);
            st.repeat = I32(s + 40);
            // The target counts only with the Loop flag; without it any value passes. With four
            // steps, targets 0 to 3 are accepted and 4 is refused.
            if ((st.flags & EffectStepFlag::Loop) && (st.loopTarget < 0 || uint64_t(st.loopTarget) >= n))
                return Fail("an animation step loops to a step it does not have");
            if (st.duration < 0 || st.repeat < 0) return Fail("an animation step has a negative duration or count");
        }
        *total = int32_t(ReadU16(e.data + 14));
        *present = true;
        return true;
    }

    // The members go by position: definitions, animations, motions, textures. Members past the
    // fourth are not read.
    bool ReadSpritePart(const NextBlob::View& part, EffectEntry& entry) {
        if (part.Count() < 4) return Fail("a sprite part has fewer than four members");
        const uint8_t* defs;
        uint32_t count;
        if (!Records(part.Entry(0), kSpriteDefSize, &defs, &count)) return Fail("a sprite table runs past its file");
        const NextBlob::View animes = part.BindEntry(1), motions = part.BindEntry(2), textures = part.BindEntry(3);
        if (!animes || !motions || !textures) return Fail("a sprite part member is not a pack");
        std::vector<INextTex*> texList;
        std::vector<int32_t> sizes;
        ReadTextures(textures, &texList, &sizes);
        const std::vector<const SmfMotion*> motionList = ReadMotions(motions);
        // Every animation is read (and checked) once, whether used or not.
        struct Anime {
            std::vector<EffectStep> steps;
            int32_t total = 0;
            bool present = false;
        };
        std::vector<Anime> animeList(animes.Count());
        for (uint32_t a = 0; a < animes.Count(); ++a)
            if (!ReadAnime(animes.Entry(a), &animeList[a].steps, &animeList[a].total, &animeList[a].present)) return false;
        entry.sprites.resize(count);
        for (uint32_t m = 0; m < count; ++m) {
            const uint8_t* d = defs + size_t(m) * kSpriteDefSize;
            EffectSpriteDef& def = entry.sprites[m];
            ReadCommon(d, def);
            const int32_t anime = I32(d);
            // A number that names no usable animation is not an error: the definition is left
            // without steps and with a total of 0 frames.
            if (anime >= 0 && uint32_t(anime) < animeList.size() && animeList[size_t(anime)].present) {
                def.steps = animeList[size_t(anime)].steps;
                def.animeFrames = animeList[size_t(anime)].total;
            } else {
                def.animeFrames = 0;
            }
            def.userPair[0] = I32(d + 48);
            def.userPair[1] = I32(d + 52);
            def.roll = ReadF32(d + 56);
            def.scaleX = ReadF32(d + 60);
            def.scaleY = ReadF32(d + 64);
            def.side = I32(d + 68);  // the first reserved word: the letterbox bar's side
            // Each definition gets the part's whole lists, so texture and motion numbers remain
            // the part's own and need no shift.
            def.textures = texList;
            def.textureSizes = sizes;
            def.motions = motionList;
            // Only the number is stored here; FinishEntries picks the script later, when the flags
            // of the entry are applied.
            def.scriptNumber = I32(d + 32);
        }
        return true;
    }

    // The order matters: motions, palettes and model images join the set first, then the
    // definitions are filled, and last come the motion records, which refer to both.
    bool ReadModelPart(const NextBlob::View& part, EffectEntry& entry) {
        if (part.Count() < 7) return Fail("a model part has fewer than seven members");
        const uint8_t* defs;
        uint32_t count;
        if (!Records(part.Entry(0), kModelDefSize, &defs, &count)) return Fail("a model table runs past its file");
        const NextBlobEntry ema = part.Entry(1);
        if (!ema || ema.size < 4 || (ReadU32(ema.data) != kEmaMagic && ReadU32(ema.data) != kEmaLoaded))
            return Fail("a model part's motion table is not \"EMA \"");
        const uint8_t* records;
        uint32_t recordCount;
        if (!Records(ema, kEmaRecordSize, &records, &recordCount)) return Fail("a model motion table runs past its file");
        const NextBlob::View models = part.BindEntry(2), skeletal = part.BindEntry(3), coll0 = part.BindEntry(4),
                             coll1 = part.BindEntry(5), keyframes = part.BindEntry(6);
        if (!models || !skeletal || !coll0 || !coll1 || !keyframes) return Fail("a model part member is not a pack");
        const std::vector<const SmfMotion*> keyList = ReadMotions(keyframes);
        // The part's skeletal motions, checked and kept as the set's motion
        // images; a motion's frame count from its header.
        const size_t firstMotion = set->motionImages.size();
        std::vector<float> motionLength(skeletal.Count(), 0.0f);
        for (uint32_t f = 0; f < skeletal.Count(); ++f) {
            const NextBlobEntry e = skeletal.Entry(f);
            std::vector<uint8_t> image(e.data, e.data + e.size);
            NextMotion check;
            // Stricter than ReadMotions, which leaves a null for a bad keyframe motion: one
            // unreadable skeletal motion fails the whole part.
            if (image.empty() || check.Load(image.data(), image.size(), true) != 0)
                return Fail("a model part's skeletal motion is not a valid \"NXA \" motion");
            motionLength[f] = float(check.GetLength());
            set->motionImages.push_back(std::move(image));
        }
        // An eighth member, when there, packs the part's palette textures:
        // the extra objects its definitions number.
        const size_t firstExtra = set->extraObjects.size();
        uint32_t extraCount = 0;
        if (part.Count() >= 8) {
            const NextBlob::View palettes = part.BindEntry(7);
            if (!palettes) return Fail("a model part's palette member is not a pack");
            std::vector<INextTex*> list;
            std::vector<int32_t> sizes;
            ReadTextures(palettes, &list, &sizes);
            for (INextTex* t : list) {
                // The list holds a reference of its own; the texture store
                // keeps the one the load gave.
                if (t) t->AddRef();
                // A palette that did not load is still added as null, so the ones behind it keep
                // their numbers.
                set->extraObjects.push_back(t);
            }
            extraCount = palettes.Count();
        }
        const size_t firstImage = set->modelImages.size();
        for (uint32_t f = 0; f < models.Count(); ++f) {
            const NextBlobEntry e = models.Entry(f);
            set->modelImages.emplace_back(e.data, e.data + e.size);
        }
        // Accepts -1 as none but refuses other negative numbers, so after this test a check for 0
        // or more is enough before indexing.
        auto inRange = [](int32_t n, uint32_t count) { return n == -1 || (n >= 0 && uint32_t(n) < count); };
        entry.models.resize(count);
        for (uint32_t m = 0; m < count; ++m) {
            const uint8_t* d = defs + size_t(m) * kModelDefSize;
            EffectModelDef& def = entry.models[m];
            const int32_t file = I32(d);
            // A model file is required: -1 fails here, unlike in the motion records below.
            if (file < 0 || uint32_t(file) >= models.Count()) return Fail("a model definition names a model file it does not have");
            def.modelImage = int32_t(firstImage) + file;
            // Part count and bones are worked out per definition, so two definitions naming one
            // file each get their own copy of the bones.
            def.partCount = ImageParts(set->modelImages[size_t(def.modelImage)]);
            def.bones = ImageBones(set->modelImages[size_t(def.modelImage)]);
            ReadCommon(d, def);
            for (int i = 0; i < 3; ++i) {
                def.scale[i] = ReadF32(d + 48 + 4 * i);
                def.rotation[i] = ReadF32(d + 60 + 4 * i);
                def.offset[i] = ReadF32(d + 72 + 4 * i);
            }
            // A number past the part's palettes (none in a part of seven
            // members) is no extra object.
            const int32_t extra = I32(d + 84);
            // With 4 extra objects held before this part and 2 palettes in it, number 1 becomes 5
            // and number 2 becomes -1.
            def.extraObject = extra >= 0 && uint32_t(extra) < extraCount ? int32_t(firstExtra) + extra : -1;
            def.scriptNumber = I32(d + 32);
        }
        // Each collision set of the part becomes one collision image of the
        // set, on its first use.
        std::vector<int32_t> imageOf[2] = {std::vector<int32_t>(coll0.Count(), -1),
                                           std::vector<int32_t>(coll1.Count(), -1)};
        // Members with a skeletal motion in some record play their records'
        // motions; the others keep no model motion.
        std::vector<std::vector<float>> motionFrames(count);
        std::vector<uint8_t> animated(count, 0);
        for (uint32_t r = 0; r < recordCount; ++r) {
            const uint8_t* rec = records + size_t(r) * kEmaRecordSize;
            // A record ties one definition to a skeletal motion, up to two collision sets and a
            // keyframe motion. The model number must name a definition; each of the others may be
            // -1.
            const int32_t motionFile = I32(rec), model = I32(rec + 4), c0 = I32(rec + 8), c1 = I32(rec + 12),
                          key = I32(rec + 16);
            if (model < 0 || uint32_t(model) >= count || !inRange(motionFile, skeletal.Count()) ||
                !inRange(c0, coll0.Count()) || !inRange(c1, coll1.Count()) || !inRange(key, keyframes.Count()))
                return Fail("a model motion record names a model, motion or collision set the part does not have");
            EffectModelDef& def = entry.models[size_t(model)];
            // keyframes, motionTable and motionFrames each grow by one per record, null or 0
            // included, so one index means the same record in all three.
            def.keyframes.push_back(key >= 0 ? keyList[size_t(key)] : nullptr);
            // Counts records, not different sets: three records that name the same set give 3.
            if (c0 >= 0) ++def.collisionCopies[0];
            if (c1 >= 0) ++def.collisionCopies[1];
            const int32_t sets[2] = {c0, c1};
            const NextBlob::View* packs[2] = {&coll0, &coll1};
            for (int i = 0; i < 2; ++i) {
                // The definition's own spheres come from the first non-empty set its records name;
                // later records do not replace them. The shared sphere data below is likewise made
                // once for each of the two slots.
                if (sets[i] >= 0 && def.spheres[i].empty() &&
                    !ReadSpheres(packs[i]->Entry(uint32_t(sets[i])), def.spheres[i]))
                    return Fail("a model part's collision set is not a valid \"ACB \" set");
                if (!def.sphereData[i] && !def.spheres[i].empty())
                    def.sphereData[i] = MakeSharedSphereData(def.spheres[i]);
            }
            EffectModelMotion motion;
            motion.motionFile = motionFile >= 0 ? int32_t(firstMotion) + motionFile : -1;
            motion.keyframeIndex = key;
            motion.keyframe = key >= 0 ? keyList[size_t(key)] : nullptr;
            for (int i = 0; i < 2; ++i) {
                if (sets[i] < 0) continue;
                // A negative number marks a set that has no image yet. It is a reference, so
                // storing the new number below lets later records that name the same set reuse the
                // image.
                int32_t& image = imageOf[i][size_t(sets[i])];
                if (image < 0) {
                    const NextBlobEntry e = packs[i]->Entry(uint32_t(sets[i]));
                    std::vector<std::vector<CollisionKey>> check;
                    // The set may have been passed over above when the definition already had
                    // spheres, so it is checked here before its bytes are kept. The parsed lists
                    // themselves are dropped.
                    if (!ReadSpheres(e, check)) return Fail("a model part's collision set is not a valid \"ACB \" set");
                    image = int32_t(set->collisionImages.size());
                    set->collisionImages.emplace_back(e.data, e.data + e.size);
                }
                motion.collisionImage[i] = image;
            }
            def.motionTable.push_back(motion);
            // Records naming a 30-frame motion and then none give 30 and 0. If no record of the
            // definition has a motion, its list is left out below.
            motionFrames[size_t(model)].push_back(motionFile >= 0 ? motionLength[size_t(motionFile)] : 0.0f);
            if (motionFile >= 0) animated[size_t(model)] = 1;
        }
        for (uint32_t m = 0; m < count; ++m)
            if (animated[m]) entry.models[m].motionFrames = std::move(motionFrames[m]);
        return true;
    }

    // Entry 0 of the base pack is the effect table and its parts follow from entry 1; in the
    // colour pack the parts start at entry 0.
    bool ReadEntries() {
        base = NextBlob::GetData(in.base, in.baseSize);
        if (!base || base.Count() < 1) return Fail("base.bin is not a pack");
        // A missing colour file is accepted here and becomes an error only when a new part asks
        // for it.
        if (in.colour) {
            colour = NextBlob::GetData(in.colour, in.colourSize);
            if (!colour) return Fail("the colour file is not a pack");
        }
        const NextBlobEntry efo = base.Entry(0);
        if (!efo || efo.size < kTableHeaderSize) return Fail("the effect table is cut short");
        const uint32_t magic = ReadU32(efo.data);
        if ((magic != kEfoMagic && magic != kEfoLoaded) || ReadU32(efo.data + 4) != kVersion)
            return Fail("the effect table is not \"EFO \" version 256");
        const uint8_t* rows;
        uint32_t count;
        if (!Records(efo, kEntrySize, &rows, &count)) return Fail("the effect table's entries run past its file");
        // Sized once before the loop, so the references entry and first stay valid throughout.
        set->entries.resize(count);
        // File part number -> (kind, index), in first-use order.
        std::vector<std::pair<int32_t, int32_t>> parts;
        int32_t made[2] = {0, 0};
        uint32_t baseTaken = 0, colourTaken = 0;
        for (uint32_t e = 0; e < count; ++e) {
            const uint8_t* row = rows + size_t(e) * kEntrySize;
            EffectEntry& entry = set->entries[e];
            entry.kind = I32(row + 8);
            const int32_t part = I32(row + 12);
            entry.facing = I32(row + 16);
            entry.flags = ReadU32(row + 20);
            entry.script = I32(row + 24);
            // An entry without a part keeps the fields of its row but gets no definitions, and its
            // kind is not checked.
            if (part < 0) continue;
            // Must come before the kind is used as an index into made, which has two places.
            if (entry.kind != 0 && entry.kind != 1)
                return Fail("effect " + std::to_string(e) + " names a part but is neither 2D nor 3D");
            if (size_t(part) < parts.size()) {
                if (parts[size_t(part)].first != entry.kind)
                    return Fail("effect " + std::to_string(e) + " shares a part of the other kind");
                // The copy is made before FinishEntries runs, so each sharing effect gets its own
                // name, facing and script. The sharer's UseColor flag is not consulted: the part
                // was already taken for its first user.
                const EffectEntry& first = set->entries[size_t(FirstUser(part))];
                entry.sprites = first.sprites;
                entry.models = first.models;
                entry.part = part;
                continue;
            }
            // A new part must carry the next free number, because its place in parts and
            // firstUser_ serves as its number. After parts 0 and 1, only 2 can be new.
            if (size_t(part) != parts.size())
                return Fail("effect " + std::to_string(e) + " names part " + std::to_string(part) + " out of first-use order");
            NextBlob::View blob;
            // Each pack is used up in order by its own counter. If parts 0 and 2 come from the
            // base pack and part 1 from the colour pack, they are base entries 1 and 2 and colour
            // entry 0.
            if (entry.flags & EffectEntryFlag::UseColor) {
                if (!in.colour) return Fail("effect " + std::to_string(e) + " takes its part from a colour file, and none is read");
                blob = colour.BindEntry(colourTaken++);
            } else {
                blob = base.BindEntry(1 + baseTaken++);
            }
            if (!blob) return Fail("the part of effect " + std::to_string(e) + " is missing or not a pack");
            parts.emplace_back(entry.kind, made[entry.kind]++);
            // Grows together with parts, so a number found in one is valid in the other.
            firstUser_.push_back(int32_t(e));
            entry.part = part;
            // The part readers do not know which effect they work for, so its number is put in
            // front of their message here.
            if (!(entry.kind == 0 ? ReadSpritePart(blob, entry) : ReadModelPart(blob, entry))) {
                *error = "effect " + std::to_string(e) + ": " + *error;
                return false;
            }
        }
        FinishEntries();
        return true;
    }

    // The part must already have been read; ReadEntries tests the number against parts before it
    // asks.
    int32_t FirstUser(int32_t part) const { return firstUser_[size_t(part)]; }

    // The class key is the entry's number; scripts by the instance rules.
    void FinishEntries() {
        for (size_t e = 0; e < set->entries.size(); ++e) {
            EffectEntry& entry = set->entries[e];
            const ActionKey key{std::to_string(e).c_str()};
            const bool useScr = (entry.flags & EffectEntryFlag::UseScr) != 0;
            for (EffectSpriteDef& d : entry.sprites) {
                d.name = key;
                d.facing = entry.facing;
                // NotScr wins over everything; otherwise UseScr takes the entry's number in place
                // of the definition's. A negative choice means no script.
                const int32_t chosen = (d.flags & EffectDefFlag::NotScr) ? -1 : useScr ? entry.script : d.scriptNumber;
                // A sprite's script is the entry's, whichever number chose it.
                d.script = chosen >= 0 ? Script(entry.script) : nullptr;
            }
            for (EffectModelDef& d : entry.models) {
                d.name = key;
                d.facing = entry.facing;
                // Here the chosen number itself is looked up. With entry.script 1, scriptNumber 3
                // and neither flag set, a model gets script 3, while a sprite gets script 1.
                const int32_t chosen = (d.flags & EffectDefFlag::NotScr) ? -1 : useScr ? entry.script : d.scriptNumber;
                d.script = Script(chosen);
            }
        }
    }

    std::vector<int32_t> firstUser_;
};

}  // namespace

std::shared_ptr<EffectSetDesc> Read(const Images& images, INextTexManager* textures, std::string* error) {
    std::string scratch;
    // The Reader needs somewhere to write its message, so a caller that passes null gets a local
    // string in its place.
    if (!error) error = &scratch;
    // A failed allocation is reported like a bad file, with a message and a null result. Other
    // exceptions pass through to the caller.
    try {
        // The braces fill the members in the order they are declared, so a field added to Reader
        // must be matched here.
        Reader r{images, textures, error, std::make_shared<EffectSetDesc>(), {}, {}, {}};
        // Scripts go first because FinishEntries, at the end of ReadEntries, takes its pointers
        // from the filled store. On failure the half-built set is let go along with the Reader.
        if (!r.ReadScripts() || !r.ReadEntries()) return nullptr;
        return r.set;
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
        return nullptr;
    }
}

}  // namespace EffectSetFile

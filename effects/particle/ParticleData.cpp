/*
 * Turns a packed particle file into linked records that effects can read, and supplies the counted
 * random rolls for their ranges. Build splits the pack into table, texture and UV animations; Load
 * checks the whole table before it decodes a record, then joins groups to their shared looks,
 * shapes and motions and to their child groups. The links are plain pointers into storage owned by
 * the table and the manager, so they last only until the next Clear, Build or Release. Animations
 * are linked last, once both the looks and the animation list exist.
 */
#include "effects/particle/ParticleData.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "actor/CharaTask.h"
#include "engine/NextBlob.h"
#include "engine/NextDebug.h"
#include "engine/NextTex.h"
#include "engine/NextUVAnime.h"

namespace particle {

uint32_t DrawInt() { return CountedRandomInt(); }
float DrawReal() { return CountedRandomReal(); }
// Takes one draw even when both ends are equal. A draw of 0.25 between 2 and 6 gives 3.
float RollFloat(float min, float max) { return min + DrawReal() * (max - min); }

uint32_t RollRange(const UIntRange& r) {
    const uint32_t draw = DrawInt();
    // Both ends are included: for 3 to 7 the span is 5, and a draw of 12 gives 3 + 12 % 5 = 5. The
    // full 32-bit range wraps the span to 0, which would divide by zero, so the draw itself is
    // then the answer.
    const uint32_t span = r.max - r.min + 1u;
    return span == 0 ? draw : r.min + draw % span;
}

int32_t ParticleLookData::BlendKind() const {
    const uint32_t field = static_cast<uint32_t>((flags & kLookBlendMask) >> kLookBlendShift);
    // Fields 1 to 6 map to kinds 0 to 5, while 0 and 7 share kind 6; a field of 3 gives kind 2.
    return field == 0 || field == 7 ? 6 : static_cast<int32_t>(field) - 1;
}

const char* TableErrorName(TableError e) {
    switch (e) {
    case TableError::kOk: return "ok";
    case TableError::kTooShort: return "too short";
    case TableError::kMagic: return "bad magic";
    case TableError::kVersion: return "bad version";
    case TableError::kCount: return "record count past the member";
    case TableError::kRequiredOffset: return "look, shape or motion offset outside the member";
    case TableError::kChildOffset: return "child offset is not a record";
    case TableError::kChildCycle: return "child records form a loop";
    case TableError::kRange: return "range with maximum below minimum";
    }
    return "?";
}

namespace {

// Little-endian reads at one place; callers have checked the bounds.
struct Reader {
    const uint8_t* p;
    uint32_t U32(uint32_t at) const {
        // Built byte by byte, so neither the alignment of the offset nor the byte order of the
        // machine matters. Each byte is widened before its shift, because a byte promoted to
        // signed int could overflow when shifted by 24.
        return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
    }
    uint64_t U64(uint32_t at) const { return uint64_t(U32(at)) | uint64_t(U32(at + 4)) << 32; }
    float F32(uint32_t at) const {
        const uint32_t u = U32(at);
        float f;
        // Copies the bit pattern; a pointer cast would break the aliasing rules.
        std::memcpy(&f, &u, 4);
        return f;
    }
    m3d::Vec2 V2(uint32_t at) const { return {F32(at), F32(at + 4)}; }
    m3d::Vec3 V3(uint32_t at) const { return {F32(at), F32(at + 4), F32(at + 8)}; }
    UIntRange Range(uint32_t at) const { return {U32(at), U32(at + 4)}; }
    FloatRange FRange(uint32_t at) const { return {F32(at), F32(at + 4)}; }
};

// Equal ends are allowed and mean a fixed value. Only integer ranges need this test: RollRange
// would wrap on a reversed one, while RollFloat interpolates in either direction.
bool Ordered(const UIntRange& r) { return r.max >= r.min; }

void DecodeLook(const Reader& r, uint32_t o, ParticleLookData& l) {
    l.offset = o;
    l.flags = r.U64(o);
    l.rotationPeriod = r.Range(o + 8);
    l.angle = r.FRange(o + 16);
    l.speed = r.FRange(o + 24);
    l.acceleration = r.FRange(o + 32);
    l.damping = r.F32(o + 40);
    l.colourPeriod = r.Range(o + 44);
    l.startColour = r.U32(o + 52);
    l.endColour = r.U32(o + 56);
    l.midColour = r.U32(o + 60);
    l.midColourPos = r.F32(o + 64);
    l.sizePeriod = r.Range(o + 68);
    l.startSize = {r.V2(o + 76), r.V2(o + 84)};
    l.endSize = {r.V2(o + 92), r.V2(o + 100)};
    l.midSize = {r.V2(o + 108), r.V2(o + 116)};
    l.midSizePos = r.F32(o + 124);
    // Read as signed, so a stored 0xFFFFFFFF becomes -1, which LinkAnimations treats as no
    // animation.
    l.uvAnimIndex = static_cast<int32_t>(r.U32(o + 128));
    for (int i = 0; i < 4; ++i) l.uv[i] = r.F32(o + 132 + 4 * i);
    // Offset 148 is the file's animation slot; the link lives in anim.
}

void DecodeShape(const Reader& r, uint32_t o, ParticleShapeData& s) {
    s.offset = o;
    s.flags = r.U64(o);
    s.radius = r.F32(o + 8);
    s.jitter = r.F32(o + 12);
    s.angleOffset = r.F32(o + 16);
    s.boxMin = r.V3(o + 20);
    s.boxMax = r.V3(o + 32);
    s.bounce = r.F32(o + 44);
}

void DecodeMotion(const Reader& r, uint32_t o, ParticleMotionData& m) {
    m.offset = o;
    m.flags = r.U64(o);
    // The vector and angle limits lie in the file with the maximum first.
    m.velocityMax = r.V3(o + 8);
    m.velocityMin = r.V3(o + 20);
    m.anglesMax = r.V2(o + 32);
    m.anglesMin = r.V2(o + 40);
    m.dirSpeed = r.FRange(o + 48);
    m.dirJitter = r.F32(o + 56);
    m.dirOffset = r.F32(o + 60);
    m.accelMax = r.V3(o + 64);
    m.accelMin = r.V3(o + 76);
    m.damping = r.F32(o + 88);
    m.radiusStart = r.V3(o + 92);
    m.radiusEnd = r.V3(o + 104);
    m.orbitSpeedStart = r.V3(o + 116);
    m.orbitSpeedEnd = r.V3(o + 128);
    m.orbitAngles = r.V3(o + 140);
}

// Decoded records by their table offset, made once each.
template <typename T>
T* Shared(std::map<uint32_t, T*>& byOffset, std::vector<std::unique_ptr<T>>& store, uint32_t offset, bool* made) {
    // When made comes back true, the caller must decode into the new record; otherwise it is
    // already filled. The store holds pointers to separate objects, so addresses handed out
    // earlier survive its growth.
    auto it = byOffset.find(offset);
    *made = it == byOffset.end();
    if (!*made) return it->second;
    store.push_back(std::make_unique<T>());
    byOffset[offset] = store.back().get();
    return store.back().get();
}

}  // namespace

// Ends the life of every record, so pointers taken from the table earlier must not be used after
// it.
void CParticleBaseData::Clear() {
    groups_.clear();
    looks_.clear();
    shapes_.clear();
    motions_.clear();
    loaded_ = false;
}

TableError CParticleBaseData::Load(const uint8_t* data, size_t size) {
    Clear();
    if (!data || size < kTableHeaderSize) return TableError::kTooShort;
    const Reader r{data};
    if (r.U32(0) != kTableMagic) return TableError::kMagic;
    if (r.U32(4) != kTableVersion) return TableError::kVersion;
    const uint32_t n = r.U32(8);
    // Worked out in 64 bits, as a large count times the record size would wrap in 32 bits and pass
    // the test.
    if (uint64_t(kTableHeaderSize) + uint64_t(kGroupRecordSize) * n > size) return TableError::kCount;

    const auto fits = [&](uint32_t offset, uint32_t bytes) {
        // The header is not a valid target, and the sum is 64-bit so that an offset near the top
        // of the range cannot wrap back into bounds.
        return offset >= kTableHeaderSize && uint64_t(offset) + bytes <= size;
    };
    const auto recordOf = [&](uint32_t offset, int64_t* j) {
        // A child is named by byte offset and has to hit the start of a group record: two record
        // sizes past the header is index 2, one byte further is refused.
        if (offset < kTableHeaderSize || (offset - kTableHeaderSize) % kGroupRecordSize != 0) return false;
        *j = (offset - kTableHeaderSize) / kGroupRecordSize;
        return *j < n;
    };

    // Every check before anything is kept, so a refused table stays empty.
    std::vector<int64_t> children(size_t(n) * 3, -1);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t o = kTableHeaderSize + kGroupRecordSize * i;
        // This has to come before the look's ranges are tested below, since those reads go through
        // the offset checked here.
        if (!fits(r.U32(o + 44), kLookRecordSize) || !fits(r.U32(o + 48), kShapeRecordSize) ||
            !fits(r.U32(o + 52), kMotionRecordSize))
            return TableError::kRequiredOffset;
        for (int k = 0; k < 3; ++k) {
            const uint32_t child = r.U32(o + 56 + 4 * k);
            // Offset 0 means no child and leaves the slot at -1.
            if (child != 0 && !recordOf(child, &children[size_t(i) * 3 + k])) return TableError::kChildOffset;
        }
        if (!Ordered(r.Range(o + 8)) || !Ordered(r.Range(o + 16)) || !Ordered(r.Range(o + 24)))
            return TableError::kRange;
        const uint32_t lo = r.U32(o + 44);
        if (!Ordered(r.Range(lo + 8)) || !Ordered(r.Range(lo + 44)) || !Ordered(r.Range(lo + 68)))
            return TableError::kRange;
    }
    // Child loops: a walk from each record that meets a record on its own
    // path has found one (0 unvisited, 1 on the path, 2 done).
    std::vector<uint8_t> state(n, 0);
    // An explicit stack, so a long chain of children does not deepen the call stack. Each entry
    // holds a record and the next of its three child slots to try.
    std::vector<std::pair<uint32_t, int>> stack;
    for (uint32_t root = 0; root < n; ++root) {
        if (state[root]) continue;
        stack.push_back({root, 0});
        state[root] = 1;
        while (!stack.empty()) {
            // These names refer into the stack and go stale at a push or pop, so they are fetched
            // anew on each round and not used after either.
            auto& [node, k] = stack.back();
            if (k == 3) {
                state[node] = 2;
                stack.pop_back();
                continue;
            }
            // The slot advances before the child is entered, so the walk resumes at the next one.
            // With 0 leading to 1 and 1 back to 0, record 0 is still on the path when met again,
            // and the table is refused.
            const int64_t c = children[size_t(node) * 3 + k++];
            if (c < 0) continue;
            if (state[c] == 1) return TableError::kChildCycle;
            // A finished child is skipped, so several parents may share one without it counting as
            // a loop.
            if (state[c] == 0) {
                state[c] = 1;
                stack.push_back({static_cast<uint32_t>(c), 0});
            }
        }
    }

    std::map<uint32_t, ParticleLookData*> looks;
    std::map<uint32_t, ParticleShapeData*> shapes;
    std::map<uint32_t, ParticleMotionData*> motions;
    groups_.reserve(n);
    // All groups are made before any is filled, because a child may have a higher index than its
    // parent.
    for (uint32_t i = 0; i < n; ++i) groups_.push_back(std::make_unique<ParticleGroupData>());
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t o = kTableHeaderSize + kGroupRecordSize * i;
        ParticleGroupData& g = *groups_[i];
        g.index = i;
        g.flags = r.U64(o);
        g.count = r.Range(o + 8);
        // Both ends are held to the same cap, which keeps the minimum from exceeding the maximum.
        if (g.count.max > kMaxParticlesPerGroup) g.count.max = kMaxParticlesPerGroup;
        if (g.count.min > kMaxParticlesPerGroup) g.count.min = kMaxParticlesPerGroup;
        g.life = r.Range(o + 16);
        g.delay = r.Range(o + 24);
        g.birthDelay = r.U32(o + 32);
        g.intervalPeriod = r.U32(o + 36);
        g.deathDelay = r.U32(o + 40);
        bool made = false;
        // Groups that name the same offset get the same object, so a change to one look shows in
        // all of them.
        ParticleLookData* look = Shared(looks, looks_, r.U32(o + 44), &made);
        if (made) DecodeLook(r, r.U32(o + 44), *look);
        ParticleShapeData* shape = Shared(shapes, shapes_, r.U32(o + 48), &made);
        if (made) DecodeShape(r, r.U32(o + 48), *shape);
        ParticleMotionData* motion = Shared(motions, motions_, r.U32(o + 52), &made);
        if (made) DecodeMotion(r, r.U32(o + 52), *motion);
        g.look = look;
        g.shape = shape;
        g.motion = motion;
        const ParticleGroupData** kids[3] = {&g.birth, &g.interval, &g.death};
        for (int k = 0; k < 3; ++k) {
            const int64_t c = children[size_t(i) * 3 + k];
            *kids[k] = c >= 0 ? groups_[static_cast<size_t>(c)].get() : nullptr;
        }
    }
    loaded_ = true;
    return TableError::kOk;
}

void CParticleBaseData::LinkAnimations(const std::vector<std::unique_ptr<CNextUVAnime>>& anims) {
    for (auto& look : looks_) {
        const int32_t k = look->uvAnimIndex;
        // The look only borrows the animation. An index outside the list gives null, and linking
        // has to be repeated whenever the list is rebuilt.
        look->anim = k >= 0 && static_cast<size_t>(k) < anims.size() ? anims[static_cast<size_t>(k)].get() : nullptr;
    }
}

CParticleResourceManager& CParticleResourceManager::Instance() {
    static CParticleResourceManager manager;
    return manager;
}

TableError CParticleResourceManager::Build(INextTexManager* textures) {
    // The table goes before the animations its looks point to.
    table_.Clear();
    anims_.clear();
    ReleaseTexture();
    if (textures && textures->Device()) {
        // The texture goes with its manager's device.
        textureDevice_ = textures->Device();
        gfx::AddDeviceReleaseHook([](gfx::Device* device) {
            CParticleResourceManager& m = Instance();
            // The comparison keeps the texture when some other device is released.
            if (device && m.textureDevice_ == device) m.ReleaseTexture();
        });
    }
    if (!buffer_.data || buffer_.size <= 0) return TableError::kTooShort;
    const NextBlob::View pack = NextBlob::Relocate(buffer_.data, static_cast<size_t>(buffer_.size));
    if (!pack || pack.Count() < 3) {
        NextDebug::Printf("particle pack: fewer than 3 members; no particles\n");
        return TableError::kTooShort;
    }
    const NextBlobEntry table = pack.Entry(0);
    const TableError verdict = table_.Load(table.data, table.size);
    // A refused table does not end the build: the texture and animations are still loaded, and the
    // caller learns of the refusal from the returned verdict.
    if (verdict != TableError::kOk)
        NextDebug::Printf("particle pack: table refused (%s)\n", TableErrorName(verdict));
    const NextBlobEntry image = pack.Entry(1);
    if (textures && image.size > 0) texture_ = textures->LoadFromMemory(image.data, image.size, nullptr, false);
    const NextBlob::View uv = pack.BindEntry(2);
    if (uv && uv.Count() > 0) {
        for (uint32_t i = 0; i < uv.Count(); ++i) {
            auto anim = std::make_unique<CNextUVAnime>();
            const NextBlobEntry text = uv.Entry(i);
            if (text.size > 0) anim->LoadText(reinterpret_cast<const char*>(text.data), text.size);
            // An empty entry still adds an animation, so that positions in the list keep matching
            // the looks' uvAnimIndex.
            anims_.push_back(std::move(anim));
        }
    }
    table_.LinkAnimations(anims_);
    return verdict;
}

TableError CParticleResourceManager::BuildFrom(const uint8_t* data, size_t size, INextTexManager* textures) {
    // The old buffer is freed before the copy, so data must not point into it.
    NextBuffer::Free(&buffer_);
    // The buffer keeps its size as a signed 32-bit number, hence the upper limit.
    if (data && size > 0 && size < 0x7FFFFFFF) {
        buffer_.data = static_cast<uint8_t*>(std::malloc(size));
        if (buffer_.data) {
            std::memcpy(buffer_.data, data, size);
            buffer_.size = static_cast<int32_t>(size);
        }
    }
    // Also reached without a copy, for example when malloc fails; Build then drops the old content
    // and answers kTooShort.
    return Build(textures);
}

void CParticleResourceManager::ReleaseTexture() {
    if (texture_) texture_->Release();
    // Cleared so that a second call, from the device hook or Release, does not give the reference
    // back twice.
    texture_ = nullptr;
    textureDevice_ = nullptr;
}

void CParticleResourceManager::Release() {
    ReleaseTexture();
    table_.Clear();
    anims_.clear();
    NextBuffer::Free(&buffer_);
}

}  // namespace particle

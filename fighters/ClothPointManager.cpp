/*
 * Turns cloth chains listed as entries into nodes linked by index, and packs those nodes into the
 * byte block the cloth simulator takes. Entries are added first; SetupModel then calls Setup,
 * which runs Build and Description in that order, because the description is read from nodes_.
 * Build leaves entries_ as it was and starts nodes_ afresh, so one list can be set up again on
 * another skeleton.
 */
#include "fighters/ClothPointManager.h"

#include <cstring>

#include "engine/Math3D.h"
#include "engine/NextBone.h"
#include "engine/NextCloth.h"
#include "engine/NextDebug.h"
#include "engine/NextModel.h"

namespace {

// The bone a point stands for: its own, or the bone its tip follows.
int32_t BoneOf(int32_t point) { return ClothPointManager::IsTip(point) ? point - ClothPointManager::kTip : point; }

// A tip passes when the bone it follows exists: with 40 bones, kTip + 39 passes and kTip + 40
// fails.
bool InSkeleton(const CNextKinetic& skeleton, int32_t point) {
    return point >= 0 && static_cast<uint32_t>(BoneOf(point)) < skeleton.GetBoneCount();
}

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Writes the float's bit pattern low byte first, whatever the host's byte order: 1.0 is 0x3F800000
// and becomes 00 00 80 3F.
void PutF32(uint8_t* p, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

void ClothPointManager::AddEntry(int32_t point, int32_t a, int32_t b, int32_t c, int32_t d) {
    entries_.push_back({point, {a, b, c, d}});
}

// AddChain(3, 10, 12, true) adds 10 with slots 3 and 11, 11 with 10 and 12, 12 with 11 and its
// tip, then the tip with 12 alone. A last below first adds nothing.
void ClothPointManager::AddChain(int32_t parent, int32_t first, int32_t last, bool withTip) {
    for (int32_t p = first; p <= last; ++p) {
        if (p == first) {
            AddEntry(p, parent, p + 1, kNone, kNone);
        } else if (p < last) {
            AddEntry(p, p - 1, p + 1, kNone, kNone);
        } else if (withTip) {
            AddEntry(p, p - 1, p + kTip, kNone, kNone);
            AddEntry(p + kTip, p, kNone, kNone, kNone);
        } else {
            AddEntry(p, p - 1, kNone, kNone, kNone);
        }
    }
}

// Tips are dealt with before GetBone, since their numbers from kTip up are not bone indices.
float ClothPointManager::RestLength(const CNextKinetic& skeleton, int32_t a, int32_t b) {
    if (IsTip(a) || IsTip(b)) return 1.0f;
    if (a == kNone || b == kNone) return 0.0f;
    const CNextBone* x = a >= 0 ? skeleton.GetBone(static_cast<uint32_t>(a)) : nullptr;
    const CNextBone* y = b >= 0 ? skeleton.GetBone(static_cast<uint32_t>(b)) : nullptr;
    return x && y ? m3d::Length(x->bindPos - y->bindPos) : 0.0f;
}

int32_t ClothPointManager::FindNode(int32_t point) const {
    if (point == kNone) return -1;
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].point == point) return static_cast<int32_t>(i);
    return -1;
}

void ClothPointManager::Build(const CNextKinetic& skeleton) {
    nodes_.clear();
    std::vector<const Entry*> kept;
    for (const Entry& e : entries_) {
        if (!InSkeleton(skeleton, e.point)) {
            NextDebug::Printf("cloth: point %d outside the skeleton (%u bones), skipped\n", e.point,
                              skeleton.GetBoneCount());
            continue;
        }
        nodes_.push_back({e.point, 0, {}});
        kept.push_back(&e);
    }
    // Links need a second pass, because one may point to a node further down the list; kept[i] is
    // the entry behind nodes_[i].
    for (size_t i = 0; i < kept.size(); ++i) {
        const Entry& e = *kept[i];
        Node& node = nodes_[i];
        for (int slot = 0; slot < 4; ++slot) {
            const int32_t other = e.slots[slot];
            const int32_t index = FindNode(other);
            if (index < 0) continue;
            // Links are packed without gaps and the kind still tells the slot: an entry with just
            // slot 1 filled gets one link, links[0], of kind 4.
            node.links[node.linkCount++] = {kLinkKinds[slot], index, RestLength(skeleton, e.point, other)};
        }
    }
}

std::vector<uint8_t> ClothPointManager::Description() const {
    // Zero-filled, so the leading word and the link places past linkCount stay 0. Three nodes give
    // 4 + 3 * 40 = 124 bytes.
    std::vector<uint8_t> out(4 + nodes_.size() * INextClothSim::kRecordSize, 0);
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const Node& n = nodes_[i];
        uint8_t* r = out.data() + 4 + i * INextClothSim::kRecordSize;
        PutU16(r, static_cast<uint32_t>(n.point));
        PutU16(r + 2, static_cast<uint32_t>(n.linkCount));
        for (int32_t k = 0; k < n.linkCount; ++k) {
            uint8_t* l = r + 4 + 8 * k;
            PutU16(l, static_cast<uint32_t>(n.links[k].kind));
            PutU16(l + 2, static_cast<uint32_t>(n.links[k].node));
            PutF32(l + 4, n.links[k].rest);
        }
    }
    return out;
}

int ClothPointManager::Setup(INextClothSim& cloth, const CNextKinetic& skeleton) {
    Build(skeleton);
    const std::vector<uint8_t> d = Description();
    return cloth.Setup(&skeleton, d.data(), d.size(), NodeCount());
}

void ClothPointManager::SetupModel(CNextAffModelManager* model, const float* tuning, const NextClothCapsule* pairs,
                                   size_t pairCount, const char* who) {
    INextClothSim* cloth = model ? model->Cloth() : nullptr;
    if (!cloth) return;
    const CNextKinetic& skeleton = model->Kinetic();
    Setup(*cloth, skeleton);
    if (tuning) cloth->SetTuning(tuning[0], tuning[1], tuning[2], tuning[3], tuning[4], tuning[5]);
    if (!pairs || pairCount == 0) return;
    std::vector<NextClothCapsule> kept;
    for (size_t i = 0; i < pairCount; ++i) {
        const NextClothCapsule& p = pairs[i];
        if (p.boneA >= skeleton.GetBoneCount() || p.boneB >= skeleton.GetBoneCount()) {
            NextDebug::Printf("%s: cloth pair %u-%u outside the skeleton, skipped\n", who, p.boneA, p.boneB);
            continue;
        }
        kept.push_back(p);
    }
    // Runs even when no pair was kept, with a count of 0, whereas a call without pairs returns
    // above and leaves the capsules alone.
    cloth->SetCapsules(kept.data(), static_cast<int32_t>(kept.size()));
}

void ClothPointManager::Clear() {
    entries_.clear();
    nodes_.clear();
}

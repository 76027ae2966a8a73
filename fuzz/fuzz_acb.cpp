// Feeds arbitrary bytes to the collision-set loader (binary and text forms)
// on a two-bone model, then looks up and tests whatever was accepted. The
// first byte picks whether the rest is taken as it is or laid (XOR) over a
// valid file made by the content kit, binary or text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actor/CollisionSet.h"
#include "engine/NextBone.h"
#include "tools/kit/AcbWriter.h"
#include "tools/kit/MotionWriter.h"

namespace {

volatile float g_sink;

CNextKinetic& Model() {
    static CNextKinetic* k = [] {
        auto* kinetic = new CNextKinetic;
        const kit::Bytes s = kit::BarSkeleton();
        kinetic->LoadSkeleton(s.data(), s.size());
        kinetic->BuildHierarchy();
        kinetic->Animate(0, m3d::Mat4{}, true);
        return kinetic;
    }();
    return *k;
}

const std::vector<kit::AcbKey>& BaseKeys() {
    static const std::vector<kit::AcbKey> keys = {
        {"root", 0, 1, 0, 0, 0}, {"tip", 0, 0, 1, 0, 0}, {"tip", 4, 2, 0, 1, 0}, {"tip", 9, 0, 0, 0, 0}};
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> buffer(data + 1, data + size);
    if (data[0] & 0x80) {
        std::vector<uint8_t> base;
        if (data[0] & 0x40) {
            const std::string text = kit::WriteAcbText(BaseKeys());
            base.assign(text.begin(), text.end());
        } else {
            base = kit::WriteAcb(BaseKeys());
        }
        for (size_t i = 0; i < buffer.size() && i < base.size(); ++i) base[i] ^= buffer[i];
        buffer = std::move(base);
    }
    CNextKinetic& model = Model();
    std::unique_ptr<CCollision> set(CCollision::Create(0, &model, 0));
    if (!set) return 0;
    set->Load(buffer.data(), buffer.size());
    set->Load(buffer.data(), buffer.size());  // a second load appends or replaces
    std::unique_ptr<CCollision> other(CCollision::Create(1, &model, 0));
    const kit::Bytes body = kit::WriteAcb(BaseKeys());
    other->Load(body.data(), body.size());
    for (float f : {-2.0f, 0.0f, 3.5f, 9.0f, 1e9f, NAN, INFINITY}) {
        g_sink = set->GetRadius(1, f) + set->GetMaxRadius(f);
        m3d::Vec3 o;
        set->GetOffsetAt(&o, 1, f);
        g_sink = o.x;
    }
    CollisionContact contact;
    g_sink = static_cast<float>(set->IsActive()) +
             static_cast<float>(set->Intersect(other.get(), &contact, true, false, false)) +
             static_cast<float>(other->Intersect(set.get(), &contact, false, true, true));
    CCollision shared;
    set->ShareWith(&shared);
    set.reset();
    g_sink = shared.GetRadius(0, 1.0f);
    return 0;
}

#include "actor/CollisionSet.h"
#include "actor/MotionEvent.h"
#include "actor/PlayerResource.h"

namespace {
template <class T>
const T* At(const std::vector<std::unique_ptr<T>>& v, int32_t motion) {
    if (motion < 0 || static_cast<size_t>(motion) >= v.size()) return nullptr;
    return v[static_cast<size_t>(motion)].get();
}
}  // namespace

const CCollision* PlayerModelRecord::AttackSet(int32_t motion) const { return At(attackSets, motion); }
const CCollision* PlayerModelRecord::BodySet(int32_t motion) const { return At(bodySets, motion); }
const CMotionEvent* PlayerModelRecord::Events(int32_t motion) const { return At(motionEvents, motion); }

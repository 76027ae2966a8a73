// The actor's hit-record operations: storing a hit, and the stun it gives.
#include "actor/AttackRecord.h"

// Copies the attack into the record together with two contact points and the other actor.
void CharaTask::StoreHitRecord(HitRecord& record, const AttackRecord& attack, const HitContact* contact,
                               CharaTask* other) {
    record.hit = attack;
    record.valid = 1;
    if (contact) {
        for (int i = 0; i < 3; ++i) {
            record.contactA[i] = contact->a[i];
            record.contactB[i] = contact->b[i];
        }
    } else {
        // Without a contact, the other actor's position stands in for both points; this actor's
        // own is used when there is no other or the attack carries OwnContactPoint.
        CharaTask* at = other && !(attack.flags & AttackFlag::OwnContactPoint) ? other : this;
        const float* p = at->GetPosition();
        for (int i = 0; i < 3; ++i) record.contactA[i] = record.contactB[i] = p[i];
    }
    record.other = other;
}

void CharaTask::SetStun(int32_t frames) {
    // Count and length start equal, and a new stun replaces what was left of an earlier one: 20
    // over a remaining 5 gives 20, not 25.
    stunCount = stunLength = frames;
    if (IsPlayer()) effects.QueryAny(frames);
}

void CharaTask::SetStunFromHit(const AttackRecord& record, bool a, bool b) {
    SetStun(StunFramesFromHit(record, a, b));
    stunFactor = record.stunFactor;
}

int32_t CharaTask::OnReceiveHit(const AttackRecord* record, const HitContact* contact, CharaTask* attacker) {
    if (!record) return 0;
    StoreHitRecord(receivedHit, *record, contact, attacker);
    for (int i = 0; i < 3; ++i) reactionVector[i] = record->reactionVector[i];
    reactionFactor = record->reactionFactor;
    return 0;
}

int32_t CharaTask::OnAttackLanded(const AttackRecord* record, const HitContact* contact, CharaTask*) {
    if (!record) return 0;
    // The null other leaves record.other empty and, without a contact, places both points at this
    // actor's own position.
    StoreHitRecord(landedHit, *record, contact, nullptr);
    return 0;
}

#include "fighters/Meteor.h"

#include <new>

#include "actor/EffectEvent.h"
#include "app/GameUtil.h"
#include "engine/NextDebug.h"
#include "fighters/Wizard.h"

Meteor* Meteor::Create(Wizard* owner, INextTaskManager* manager, uint32_t priority, int32_t startDelay,
                       int32_t period, int32_t count) {
    if (!owner) return nullptr;
    NextDebug::Printf("Meteor: a shower of %d pieces after %d frames\n", count + 1, startDelay);
    return new (std::nothrow) Meteor(owner, manager, priority, startDelay, period, count);
}

// A period below one frame drops a piece every frame.
Meteor::Meteor(Wizard* owner, INextTaskManager* manager, uint32_t priority, int32_t startDelay, int32_t period,
               int32_t count)
    : CharaTask(0, manager, nullptr, priority),
      owner_(owner),
      startDelay_(startDelay),
      period_(period < 1 ? 1 : period),
      count_(count) {
    if (owner_->opponent) opponentFacing_ = owner_->opponent->facing;
    if (owner_->meteor && owner_->meteor != this) owner_->EndMeteor();
    owner_->meteor = this;
}

Meteor::~Meteor() {
    if (owner_) owner_->ForgetMeteor(this);
}

void Meteor::OnDead() { delete this; }

void Meteor::AddWait(int32_t frames) {
    if (frames > 0) AddClamped(wait_, frames);
}

void Meteor::EndFromOwner() {
    owner_ = nullptr;
    SetAlive(false);
}

void Meteor::End() {
    if (owner_) owner_->ForgetMeteor(this);
    owner_ = nullptr;
    SetAlive(false);
}

void Meteor::Step() {
    if (!owner_ || !IsAlive()) return;
    if (owner_->GetHitStop() > 0 || owner_->GetFreeze() > 0) return;
    if (wait_ > 0) {
        --wait_;
        return;
    }
    if (frames_ < INT32_MAX) ++frames_;
    if (frames_ < startDelay_) return;
    if (tick_ % period_ == 0) {
        DropPiece();
        if (!owner_) return;
    }
    if (tick_ < INT32_MAX) ++tick_;
}

void Meteor::DropPiece() {
    PlayerTask* opp = owner_->opponent;
    EffectEvent e{};
    e.Reset();
    e.effectNo = kPiece;
    // The draws follow the battle generator's switch. Nothing in the game
    // sets it, so they take the shared generator; an online match seeds both
    // generators alike on both peers and clears both counters, so the peers
    // drop the same pieces with the switch either way.
    e.delay = static_cast<int32_t>(CountedSwitchedRandom() % 10u);
    const int32_t oppFacing = opp ? opp->facing : 0;
    const float ahead = static_cast<float>(CountedSwitchedRandom() % 15u + 85u);
    e.facing = oppFacing;
    e.priSub = kPiecePriority;
    e.side = owner_->side;
    e.drawFlag = 1;
    e.ownerList = &owner_->effects;
    e.owner = owner_;
    e.ownerTask = owner_;
    const float oppX = opp ? opp->position[0] : owner_->position[0];
    e.position[0] = oppX + ahead * (oppFacing != 0 ? 1.0f : -1.0f);
    e.position[1] = kPieceHeight;
    e.position[2] = 0.0f;
    owner_->CreateEffect(e);
    NextDebug::Printf("Meteor: piece %d falls from x %.1f\n", dropped_ + 1, e.position[0]);
    const bool last = dropped_ >= count_;
    if (dropped_ < INT32_MAX) ++dropped_;
    if (last) End();
}

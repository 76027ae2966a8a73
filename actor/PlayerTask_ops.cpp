// The fighter's versions of the actor operations: motion time and the
// skeleton, meshes, after-image tint, character states, ribbons and trails,
// script effects, and the per-frame model synchronisation.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/CollisionSet.h"
#include "actor/CollisionViewer.h"
#include "actor/FighterServices.h"
#include "actor/Heatup.h"
#include "actor/MotionEvent.h"
#include "actor/PlayerModel.h"
#include "actor/PlayerResource.h"
#include "actor/PlayerTask.h"
#include "actor/RibbonManager.h"
#include "app/Fade.h"
#include "app/GameServices.h"
#include "input/GameInputHistory.h"
#include "records/LevelInfo.h"
#include "engine/NextDebug.h"
#include "engine/NextMath.h"
#include "engine/NextModel.h"

namespace {
constexpr float kUnitLow = 0.9999f, kUnitHigh = 1.0001f;
constexpr float kHalfPi = 1.5707963267948966f;
// The largest int32, so no requested priority is above it and SetModelTint accepts the next
// request whatever its number.
constexpr int32_t kNoTint = 0x7fffffff;

bool IsUnitSpeed(float s) { return s > kUnitLow && s < kUnitHigh; }

int32_t Trunc(float v) { return NextMath::TruncToInt32(v); }

// A null array or a missing entry reads as 0, so a state may be sent with fewer values than its
// kind uses.
int32_t At(const int32_t* values, int32_t count, int i) { return values && i < count ? values[i] : 0; }
}  // namespace

// --- model record ------------------------------------------------------------------

const PlayerModelRecord* PlayerTask::GetModelRecord() const {
    // Null covers both a missing resource and an index outside the record table; the model and
    // collision getters below pass that null on.
    if (!resource || modelIndex < 0 || modelIndex >= PlayerResource::kRecords) return nullptr;
    return &resource->models[modelIndex];
}

// The pointer is borrowed: the record's smart pointer keeps ownership, so callers must not delete
// it.
CNextAffModelManager* PlayerTask::GetModelManager() {
    const PlayerModelRecord* r = GetModelRecord();
    return r ? r->model.get() : nullptr;
}

int32_t PlayerTask::GetMotionLength(int32_t n) {
    CNextAffModelManager* m = GetModelManager();
    CNextKineticData* data = m ? m->Kinetic().GetData() : nullptr;
    const NextMotion* motion = data && n >= 0 ? data->GetMotion(static_cast<size_t>(n)) : nullptr;
    // The unsigned length is capped before the cast, as a larger one would turn negative. A
    // missing model or motion gives 0.
    return motion ? static_cast<int32_t>(std::min<uint32_t>(motion->GetLength(), INT32_MAX)) : 0;
}

const CCollision* PlayerTask::GetAttackCollision() {
    const PlayerModelRecord* r = GetModelRecord();
    return r ? r->AttackSet(motionNo) : nullptr;
}

const CCollision* PlayerTask::GetBodyCollision() {
    const PlayerModelRecord* r = GetModelRecord();
    return r ? r->BodySet(motionNo) : nullptr;
}

// --- simple overrides -----------------------------------------------------------------

float PlayerTask::GetAttackPowerScale() {
    return GetLevelInfo().GetPowerFactor() * ParamF(CharaParam::AttackScale);
}

void PlayerTask::ShiftHeldOpponent(float dx) {
    if (!actionFlag.Test(FighterBit::Held) || !opponent || !opponent->actionFlag.Test(FighterBit::InThrow)) return;
    // PlaceAtAnchor rebuilds a locked fighter's position from lockedX, so a shift of the position
    // alone would be lost at the next placement.
    if (opponent->xLocked) opponent->lockedX += dx;
    else opponent->GetPosition()[0] += dx;
}

void PlayerTask::OnStunClear() {
    actionFlag.Clear(FighterBit::Stunned);
    if (opponent && model) model->RestorePriority();
}

void PlayerTask::HoldModelState() {
    if (model) model->BringToFront();
}

bool PlayerTask::IsBusy() {
    // Only a completely filled ignore word counts as busy; a word with some bits clear does not.
    return ignoreCommand.Get() == 0xFFFFFFFFu || stunCount > 0 || hitStop > 0 || freeze > 0;
}

void PlayerTask::CreateEffect(const EffectEvent& e) {
    if (resource && resource->effectFactory) resource->effectFactory->Create(e);
}

// True as soon as one button named in the mask is held. The bits do not follow the letters: C is
// 0x2 and B is 0x4, so mask 0x6 asks for either of these two.
bool PlayerTask::CheckButtonHeld(int32_t mask) {
    const CGameInput* r = PlayerInput();
    if (!r) return false;
    using Held = bool (*)(const CGameInput&, const IFighterInputView&);
    static constexpr struct {
        int32_t bit;
        Held held;
    } kButtons[] = {{0x1, IsButtonAHeld}, {0x2, IsButtonCHeld}, {0x4, IsButtonBHeld},
                    {0x8, IsButtonDHeld}, {0x10, IsGachiHeld},  {0x20, IsAppealHeld}};
    for (const auto& b : kButtons)
        if ((mask & b.bit) && b.held(*r, *this)) return true;
    return false;
}

// --- motion ---------------------------------------------------------------------------

void PlayerTask::SetMotion(int32_t motion, bool option) {
    // Stays 0 when the model or the motion is missing. motionNo still takes the requested number
    // below, so the collision lookups follow the request even when the skeleton kept its old
    // motion.
    int32_t length = 0;
    if (CNextAffModelManager* m = GetModelManager()) {
        CNextKineticData* data = m->Kinetic().GetData();
        if (data && motion >= 0 && static_cast<size_t>(motion) < data->GetMotionCount()) {
            m->Kinetic().SelectMotion(motion);
            length = GetMotionLength(motion);
        } else {
            NextDebug::Printf("PlayerTask: motion %d ignored (the skeleton has %zu)\n", motion,
                              data ? data->GetMotionCount() : size_t(0));
        }
    }
    // duration counts ticks and lastFrame counts motion frames. They start equal, which is why
    // frameStep starts at 1; SetMotionDuration later pulls them apart.
    duration = lastFrame = length;
    motionNo = motion;
    loop = option ? 1 : 0;
    motionEnded = 0;
    ticks = 0;
    frame = 0.0f;
    frameStep = 1.0f;
}

void PlayerTask::SetMotionStartFrame(int32_t startFrame, int32_t kind) {
    CNextAffModelManager* m = GetModelManager();
    if (!m) return;
    // Moves the skeleton's frame alone; the fighter's own frame and ticks keep their values.
    m->Kinetic().SetFrame(static_cast<float>(startFrame));
    m->Kinetic().blendKind = kind;
}

// Spreads the rest of the motion over n more ticks. With lastFrame 30 and both frame and ticks at
// 10, n = 40 gives duration 50 and frameStep 20 / 40 = 0.5, so frame 30 falls on tick 50 at unit
// speed. Zero or a negative n changes nothing, which also avoids the division by zero.
void PlayerTask::SetMotionDuration(int32_t n) {
    if (n <= 0) return;
    duration = ticks + n;
    frameStep = (static_cast<float>(lastFrame) - frame) / static_cast<float>(n);
}

// Turns an extension into the remaining tick count: duration 20, ticks 5 and n = 10 ask for 25
// more ticks, so duration becomes 30. The sum is made in 64 bits and clamped so that it cannot
// overflow. If nothing remains, SetMotionDuration ignores the call.
void PlayerTask::AddMotionDuration(int32_t n) {
    SetMotionDuration(static_cast<int32_t>(std::clamp<int64_t>(int64_t(duration) + n - ticks, INT32_MIN, INT32_MAX)));
}

void PlayerTask::SetMotionSpeed(float s) {
    speed = s;
    // At other speeds frame was the clock that counted. On return to unit speed ticks takes over,
    // so it is first brought level: frame 4.8 gives 4.
    if (IsUnitSpeed(s)) ticks = Trunc(frame);
}

// Asks the skeleton and not motionNo; the two differ after SetMotion was given a number the
// skeleton lacks. -1 means no model.
int32_t PlayerTask::GetMotionNo() {
    CNextAffModelManager* m = GetModelManager();
    return m ? m->Kinetic().GetMotionIndex() : -1;
}

int32_t PlayerTask::GetPrevMotionNo() {
    CNextAffModelManager* m = GetModelManager();
    return m ? m->Kinetic().GetPreviousMotionIndex() : -1;
}

float PlayerTask::GetMotionFrame() { return IsUnitSpeed(speed) ? static_cast<float>(ticks) : frame; }

float PlayerTask::GetMotionProgress() {
    // The share of ticks is used at every speed; a zero duration gives 0 instead of a division by
    // zero.
    return duration > 0 ? static_cast<float>(ticks) / static_cast<float>(duration) : 0.0f;
}

// t is measured in ticks, not in motion frames: with frameStep 0.5, t = 10 sets frame to 5 and
// ticks to 10.
void PlayerTask::SetMotionTime(float t) {
    frame = frameStep * t;
    ticks = Trunc(t);
}

// --- tint (the after-images) -------------------------------------------------------------

void PlayerTask::SetModelTint(int32_t a, int32_t b, int32_t c, float d, int32_t priority) {
    // A lower number wins; switching the tint off frees it for every priority.
    if (!model || tintPriority < priority) return;
    model->StartAfterImage(a, b, c, d);
    // With priority 5 in force, a request of 7 is refused while 5 or 3 replaces it. Switching off
    // has to pass the same test, so a weaker caller cannot remove a stronger tint.
    tintPriority = a != 0 ? priority : kNoTint;
}

// --- meshes ----------------------------------------------------------------------------

namespace {
// Calls fn(i) for mesh n, or for every mesh when n is negative; a number at
// or above the mesh count changes nothing.
template <class Fn>
void ForMeshes(int32_t n, int32_t count, const char* what, Fn&& fn) {
    if (n >= count) {
        NextDebug::Printf("PlayerTask: %s of mesh %d ignored (%d meshes)\n", what, n, count);
        return;
    }
    if (n >= 0) fn(n);
    else
        for (int32_t i = 0; i < count; ++i) fn(i);
}

void PutWord(std::vector<int32_t>& v, int32_t i, int32_t value) {
    // The mesh count may come from the engine model while these lists belong to PlayerModel, so an
    // index valid for one can lie outside the other; such a write is dropped.
    if (i >= 0 && static_cast<size_t>(i) < v.size()) v[static_cast<size_t>(i)] = value;
}

// Without an engine model the size of meshPass serves as the count, so mesh settings can still be
// recorded in PlayerModel.
int32_t MeshCountOf(CNextAffModelManager* m, PlayerModel* pm) {
    if (m) return m->MeshCount();
    return pm ? static_cast<int32_t>(pm->meshPass.size()) : 0;
}
}  // namespace

void PlayerTask::SetMeshDisplay(int32_t n, int32_t v) {
    CNextAffModelManager* m = GetModelManager();
    // The negative numbers differ here: -3 sets the word for the whole model and the heat-up's
    // visibility without touching the meshes, -2 restores the defaults, -1 sets all meshes to v.
    // Anything lower is ignored.
    if (n == -3) {
        if (model) model->displayWord = v;
        if (heatupTask) heatupTask->SetVisible(v);
        return;
    }
    const bool toDefault = n == -2;
    if (n < -2) return;
    ForMeshes(n < 0 ? -1 : n, MeshCountOf(m, model), "display", [&](int32_t i) {
        CNextAffMesh* mesh = m ? m->Mesh(i) : nullptr;
        // The default is read from the engine mesh, not from the model's meshDisplayDefault;
        // without a mesh it is 1, shown.
        const int32_t value = toDefault ? (mesh ? mesh->defaultDisplay : 1) : v;
        if (mesh) mesh->display = value;
        if (model) PutWord(model->meshDisplay, i, value);
    });
}

void PlayerTask::SetMeshDefaultDisplay(int32_t n, int32_t v) {
    CNextAffModelManager* m = GetModelManager();
    ForMeshes(n, MeshCountOf(m, model), "default display", [&](int32_t i) {
        if (CNextAffMesh* mesh = m ? m->Mesh(i) : nullptr) mesh->defaultDisplay = v;
        if (model) PutWord(model->meshDisplayDefault, i, v);
        // The pass default takes the same value, so this call also changes what SetMeshPass
        // restores for a number below -1.
        SetMeshPassDefault(i, v);
    });
}

void PlayerTask::SetMeshPointSample(int32_t n, int32_t v) {
    CNextAffModelManager* m = GetModelManager();
    ForMeshes(n, MeshCountOf(m, model), "point sample", [&](int32_t i) {
        if (CNextAffMesh* mesh = m ? m->Mesh(i) : nullptr) mesh->pointSample = v;
        if (model) PutWord(model->meshPointSample, i, v);
    });
}

void PlayerTask::SetMeshOption(int32_t n, int32_t v) {
    CNextAffModelManager* m = GetModelManager();
    ForMeshes(n, MeshCountOf(m, model), "option", [&](int32_t i) {
        if (CNextAffMesh* mesh = m ? m->Mesh(i) : nullptr) mesh->option = v;
        if (model) PutWord(model->meshOption, i, v);
    });
}

void PlayerTask::SetMeshPassDefault(int32_t n, int32_t v) {
    if (!model) return;
    // The bound here is the length of the default list itself, not the engine's mesh count.
    ForMeshes(n, static_cast<int32_t>(model->meshPassDefault.size()), "default pass",
              [&](int32_t i) { PutWord(model->meshPassDefault, i, v); });
}

void PlayerTask::SetMeshPass(int32_t n, int32_t v) {
    if (!model) return;
    const int32_t count = static_cast<int32_t>(model->meshPass.size());
    if (n < -1) {
        // Copying can change the list's length, so the old count is put back afterwards, with
        // zeros for added entries. MeshCountOf relies on that length when there is no engine
        // model.
        model->meshPass = model->meshPassDefault;
        model->meshPass.resize(static_cast<size_t>(count), 0);
        return;
    }
    ForMeshes(n, count, "pass", [&](int32_t i) { PutWord(model->meshPass, i, v); });
}

// --- character states -----------------------------------------------------------------

void PlayerTask::SetCharaStateValue(int32_t kind, int32_t count, const int32_t* values) {
    // The meaning of the four values depends on kind; those not supplied are 0.
    const int32_t a2 = At(values, count, 0), a3 = At(values, count, 1), a4 = At(values, count, 2),
                  a5 = At(values, count, 3);
    switch (kind) {
        case 4: PostCharaEvent13(a2, side); break;
        case 8:
            // Both bits are cleared first so that at most one of them is set afterwards. Values
            // {1, 0, 12} set 0x10000 with a count of 12, {1, 1, 12} set 0x20000, and a first value
            // of 0 leaves both clear with count 0.
            guardFlag.Clear(0x10000 | 0x20000);
            if (a2) {
                guardFlag.Set(a3 ? 0x20000 : 0x10000);
                guardStateCount = std::max(a4, 0);
            } else {
                guardStateCount = 0;
            }
            break;
        // Fits the rest of the current motion to the length of the hit reaction, counted from the
        // present tick.
        case 10: SetMotionDuration(hitReactionLength); break;
        // StartSuper reads three words without a count, so a shorter list is passed as null and
        // read as zeros.
        case 15: StartSuper(values && count >= 3 ? values : nullptr); break;
        case 16: EndSuper(); break;
        case 18:
            // side is used as an index into a pair, so another value must not reach the write.
            if (side == 0 || side == 1) GetBattleState().winPoseDone[side] = 1;
            break;
        case 19: FlashModel(a2, float(a3), float(a4), float(a5), 1.0f); break;
        case 20: jumpFlag.Put(0x100, a2 != 0); break;
        case 21: jumpFlag.Put(0x80, a2 != 0); break;
        case 22: airActionMark = a2; break;
        case 23:
            // Works once per arming and needs at least one hit; without a hit it stays armed for a
            // later call.
            if (repeatArmed && GetCombo().GetHits() >= 1) {
                repeatArmed = 0;
                repeatMarkedAction = prevActionKey;
            }
            break;
        case 27: drawOrderWord = a2 != 0; break;
        case 28: fixedVoiceChannel = a2 != 0; break;
        case 29:
            // Three voice banks: a larger number would name none.
            if (a2 >= 0) voiceChannel = std::min(a2, 2);
            break;
        case 30:
            if (opponent) voiceChannel = opponent->voiceChannel;
            break;
        case kStateIntroDone:
            if (side == 0 || side == 1) GetBattleState().introDone[side] = 1;
            break;
        default: break;
    }
}

void PlayerTask::StartSuper(const int32_t* v) {
    const int32_t a2 = v ? v[0] : 0, a3 = v ? v[1] : 0, a4 = v ? v[2] : 0;
    const float* p = GetPosition();
    // The offset is relative to the facing: at x 200 with an offset of 50, facing 0 puts the flash
    // at 150 and the other facing at 250.
    const float x = (facing == 0 ? -float(a3) : float(a3)) + p[0];
    SpawnStateFlash(a2, x, float(a4) + p[1]);
    bool keepFactor = false;
    if (opponent && opponent->actionFlag.Test(FighterBit::Reeling)) {
        // superCount is raised at the end of this method, so the first super sees 0 and gets 0.7,
        // and later ones get 0.5.
        comboDamageFactor = superCount <= 0 ? 0.7f : 0.5f;
        // This has to be read before SuperRunning is set below, or no super would ever count as
        // the first.
        if (!actionFlag.Test(FighterBit::SuperRunning)) {
            // The first super restarts the hit run that scales the damage.
            GetCombo().ClearRunHits();
            keepFactor = true;
        }
    }
    SetPushBack(0.0f, false);
    actionFlag.Set(FighterBit::SuperRunning);
    if (IFade* fade = GetBattleState().dimmingFade) fade->FadeOut();
    // The speed factor is left out for the super that has just restarted the hit run. A further
    // one with hits on the counter is scaled: 0.5 at an actionSpeed of 1.2 becomes 0.6.
    if (GetCombo().GetHits() >= 1 && !keepFactor) comboDamageFactor *= actionSpeed;
    ++superCount;
}

void PlayerTask::EndSuper() {
    // The fighter's own bit goes first, then the screen brightens only if neither fighter still
    // has a reason for the dimming: heat-up on this side, a super or heat-up on the other.
    actionFlag.Clear(FighterBit::SuperRunning);
    if (actionFlag.Test(FighterBit::HeatUp)) return;
    if (opponent && opponent->actionFlag.Test(FighterBit::SuperRunning | FighterBit::HeatUp)) return;
    if (IFade* fade = GetBattleState().dimmingFade) fade->FadeIn();
}

// --- bones ------------------------------------------------------------------------------

float* PlayerTask::GetBonePosition(int32_t bone, float out[3]) {
    CNextAffModelManager* m = GetModelManager();
    // A negative bone is refused before the cast, which would turn it into a huge index.
    const m3d::Mat4* w = m && bone >= 0 ? m->Kinetic().GetWorldMatrix(static_cast<uint32_t>(bone)) : nullptr;
    if (!w) {
        if (m) NextDebug::Printf("PlayerTask: bone %d ignored\n", bone);
        return CharaTask::GetBonePosition(bone, out);
    }
    // Row 3 of the world matrix holds the translation.
    for (int i = 0; i < 3; ++i) out[i] = w->m[3][i];
    return out;
}

float* PlayerTask::GetBoneMatrix(int32_t bone, float out[16]) {
    CNextAffModelManager* m = GetModelManager();
    const m3d::Mat4* w = m && bone >= 0 ? m->Kinetic().GetWorldMatrix(static_cast<uint32_t>(bone)) : nullptr;
    if (!w) {
        // Silent without a model, as the bone number is not at fault then; the base class answers
        // in both cases.
        if (m) NextDebug::Printf("PlayerTask: bone %d ignored\n", bone);
        return CharaTask::GetBoneMatrix(bone, out);
    }
    std::memcpy(out, w->Data(), 16 * sizeof(float));
    return out;
}

// --- ribbons and trails ----------------------------------------------------------------

// The block's words after its kind, for a trail (kind 1): id, trail kind,
// bone, tip bone, element delay, texture row, start, end, density; for a
// particle trail (kind 2): id, particle effect, bone, rotation flag, start
// delay, mirror (-1: the facing), start, end, density, distance along the
// bone, scale at the start and at the peak (0 is 1.0; the peak halfway).
bool PlayerTask::FillTrackDesc(const ScriptParams& p, TrackEffectDesc* d) {
    CNextAffModelManager* m = GetModelManager();
    if (!m) return false;
    const bool particle = p.I(0) == 2;
    const int32_t bones = static_cast<int32_t>(m->Kinetic().GetBoneCount());
    const auto validBone = [bones](int32_t b) { return b >= 0 && b < bones; };
    // The arguments of I, U and F are byte offsets, four for each word, so 4 is the word right
    // after the kind.
    d->id = p.I(4);
    d->kind = p.I(8);
    d->bone = p.I(12);
    d->delay = p.I(20);
    d->start = p.U(28);
    d->end = p.U(32);
    d->density = p.F(36);
    d->bones = &m->Kinetic();
    d->priority = kTrackPriorityLevel;
    if (particle) {
        d->rotation = p.I(16);
        // A negative mirror word follows the facing, giving 1 for facing 1 and 0 otherwise; any
        // other word is reduced to 0 or 1.
        d->mirror = p.I(24) < 0 ? (facing == 1 ? 1 : 0) : (p.I(24) != 0 ? 1 : 0);
        d->distance = p.F(40);
        d->scaleStart = p.F(44) > 0.0f ? p.F(44) : 1.0f;
        d->scalePeak = p.F(48) > 0.0f ? p.F(48) : 1.0f;
        d->peakFraction = 0.5f;
        d->emitAlways = 1;
        d->tickAlways = 1;
        // A particle trail takes one bone from the script. The second is set to 0 so that the
        // shared bone check below passes on any skeleton that has bones.
        d->secondBone = 0;
    } else {
        d->secondBone = p.I(16);
        d->textureRow = p.I(24);
    }
    // The descriptor is already filled at this point, so a caller must drop it when false comes
    // back.
    if (!validBone(d->bone) || !validBone(d->secondBone)) {
        NextDebug::Printf("PlayerTask: trail %d on bones %d, %d ignored\n", d->id, d->bone, d->secondBone);
        return false;
    }
    return true;
}

CTrackEffectGroup* PlayerTask::StartLightningTrail() {
    CNextAffModelManager* m = GetModelManager();
    if (!trackEffects || !m) return nullptr;
    // Fields not set here keep the descriptor's own initial values. The track starts on bone 0,
    // which is not checked against the skeleton.
    TrackEffectDesc d;
    d.id = kLightningTrailId;
    d.kind = 2;
    d.bone = 0;
    d.density = 8.0f;
    d.start = 0;
    d.end = 20;
    d.bones = &m->Kinetic();
    d.priority = kTrackPriorityLevel;
    return trackEffects->CreateTrack(d);
}

void PlayerTask::ZanzoStart(const ScriptParams& p) {
    CNextAffModelManager* m = GetModelManager();
    if (!model || !m) return;
    switch (p.I(0)) {
        case 0: {
            if (!spectrum) return;
            const int32_t index = p.I(4), boneA = p.I(8), boneB = p.I(12);
            const int32_t bones = static_cast<int32_t>(m->Kinetic().GetBoneCount());
            // The indices come from the script and are checked before the ribbon starts, so a bad
            // instruction is logged and leaves the running ribbons as they were.
            if (index < 0 || index >= spectrum->Count() || boneA < 0 || boneA >= bones || boneB < 0 ||
                boneB >= bones) {
                NextDebug::Printf("PlayerTask: ribbon %d on bones %d, %d ignored\n", index, boneA, boneB);
                return;
            }
            spectrum->Start(index, boneA, boneB, p.I(16), p.I(20), p.I(24), p.U(28), p.U(32));
            break;
        }
        case 1:
        case 2: {
            if (!trackEffects) return;
            TrackEffectDesc d;
            // FillTrackDesc reads the kind word again to choose the layout, so the block must be
            // passed whole.
            if (!FillTrackDesc(p, &d)) return;
            if (p.I(0) == 1) trackEffects->CreateTrack(d);
            else trackEffects->CreateParticleTrack(d);
            break;
        }
        default: break;
    }
}

void PlayerTask::ZanzoFlag(const ScriptParams& p) {
    // Commands 0, 1 and 4 hand n to the ribbons, 2, 3 and 6 to the track effects. Just 1, 4 and 6
    // use value.
    const int32_t n = p.I(4), value = p.I(8);
    switch (p.I(0)) {
        case 0:
            if (spectrum) spectrum->Stop(n);
            break;
        case 1:
            if (spectrum) spectrum->SetEnabled(n, value != 0);
            break;
        case 4:
            if (spectrum) spectrum->SetHold(n, value);
            break;
        case 2:
            if (trackEffects) trackEffects->Finish(n);
            break;
        case 3:
            if (trackEffects) trackEffects->FinishAndDetach(n);
            break;
        case 6:
            if (trackEffects) trackEffects->SetPriorityById(n, value);
            break;
        default: break;
    }
}

void PlayerTask::ZanzoOffset(const ScriptParams& p) {
    // The word at byte 4 is not read; the offset's three floats start at byte 8.
    if (trackEffects) trackEffects->SetOffset(p.I(0), p.F(8), p.F(12), p.F(16));
}

// --- script instructions --------------------------------------------------------------

int32_t PlayerTask::CmdNextActionRandSet(const ScriptParams& p) {
    // Returning 0 here skips the base class, so the random choice is not made at all during the
    // lock, in heat-up or against a boss.
    if (GetBattleState().randomActionLock || actionFlag.Test(FighterBit::HeatUp)) return 0;
    if (opponent && opponent->IsBoss()) return 0;
    return CharaTask::CmdNextActionRandSet(p);
}

int32_t PlayerTask::CmdEffect(const ScriptParams& p) {
    // The effect is not created here; the request waits for LateUpdate, which flushes the requests
    // once the model has been synchronised.
    FighterEffectRequest& r = AllocEffectRequest();
    r.placement = placementA;
    r.effectNo = p.I(0);
    r.common = p.I(4);
    return 0;
}

int32_t PlayerTask::SetBaseValueEx(const ScriptParams& p) {
    switch (p.I(0)) {
        case 100:
            if (heatupTask) heatupTask->AddBone(Trunc(p.F(4)), 1.0f);
            break;
        case 101: {
            // The script passes the index as a float, so it is truncated, 2.9 giving 2, and
            // checked before it is used on the array.
            const int32_t n = Trunc(p.F(4));
            if (n < 0 || n >= kNearRanges) {
                NextDebug::Printf("PlayerTask: near range %d ignored\n", n);
                break;
            }
            nearRanges[n] = p.F(8);
            break;
        }
        case 102:
            kind102Values[0] = p.F(4);
            kind102Values[1] = p.F(8);
            kind102Values[2] = p.F(12);
            break;
        default: break;
    }
    return 0;
}

// --- action change and events ---------------------------------------------------------

void PlayerTask::OnActionChanged(ActionKey) {
    hitLanded = hitLandedInAction = 0;
    scriptMarks[0] = scriptMarks[1] = 0;
    wasHit = 0;
    scriptMark3 = 0;
    // keepOnce lets neutralAction survive exactly one action change; the next change clears it
    // unless the mark was set again.
    if (keepOnce) keepOnce = 0;
    else neutralAction = 0;
    if (effects.Contains(26, -1, 0)) effects.FindAndNotify(26, -1, 0);
}

void PlayerTask::OnCharaEvent(const CharaEvent& e) {
    if (e.type != 16 || !pendingVoice) return;
    // Cleared before playing, so one pending voice is played for one event and later events of
    // this type find nothing.
    pendingVoice = 0;
    PlayVoiceVariant(GetVoiceId(pendingVoiceKind));
}

// --- per-frame model steps ------------------------------------------------------------

float PlayerTask::GetStunShake() {
    // Gives the sideways offset SyncModel adds to the drawn position. It is 0 during freeze,
    // although the stun count may still be positive then.
    if (stunCount <= 0 || freeze > 0) return 0.0f;
    constexpr uint32_t kShaking = FighterBit::InHitReaction | FighterBit::Stunned | FighterBit::ThrowPrepared |
                                  FighterBit::GuardHit | FighterBit::GuardStance;
    if (!actionFlag.Test(kShaking)) return 0.0f;
    // A stun without a length counts as just begun.
    const float r = stunLength > 0 ? std::clamp(float(stunCount) / float(stunLength), 0.0f, 1.0f) : 1.0f;
    float a = stunFactor;
    if (actionFlag.Test(FighterBit::GuardHit | FighterBit::GuardStance)) a *= 0.2f;
    // The size fades slowly at first and quickly at the end. For a stun of 20, count 20 gives r =
    // 1 and the full factor, count 10 gives sin(0.75 * pi/2), about 0.92, and count 2 gives about
    // 0.29.
    const float size = a * std::sin((1.0f - (r - 1.0f) * (r - 1.0f)) * kHalfPi);
    // The sign flips with each count, which makes the shake. Facing reverses it: an even count is
    // positive for facing 0 and negative for the other.
    const bool even = stunCount % 2 == 0;
    return (even == (facing == 0)) ? size : -size;
}

// Not a plain getter: each call moves a running blend one step on, so a second call in the same
// frame would make it finish early.
void PlayerTask::GetModelScale(float out[3]) {
    float t = 1.0f;
    if (scaleBlendLength > 0) {
        t = float(scaleBlendCount) / float(scaleBlendLength);
        // t is taken before the count rises. A length of 4 starting at count 0 gives 0, 0.25, 0.5,
        // 0.75 and 1 over five calls; the fifth clears both words, and from then on t stays 1, the
        // target scale.
        ++scaleBlendCount;
        if (scaleBlendCount > scaleBlendLength) scaleBlendCount = scaleBlendLength = 0;
    }
    // Eases out: half way, d is 0.25, so three quarters of the change is already done.
    const float d = (t - 1.0f) * (t - 1.0f);
    for (int i = 0; i < 3; ++i) out[i] = baseScale[i] + (targetScale[i] - baseScale[i]) * (1.0f - d);
}

void PlayerTask::PlaceAtAnchor() {
    float offset[3] = {0.0f, 0.0f, 0.0f};
    if (CNextAffModelManager* m = GetModelManager())
        if (NextMotion* motion = m->Kinetic().GetCurrentMotion()) {
            NextTransform t;
            // The motion's translation at the present frame is used as an offset from the anchor,
            // so a locked fighter still moves as its motion demands. Without a model or motion it
            // stands on the anchor itself.
            motion->Evaluate(frame, &t);
            offset[0] = t.translation.x;
            offset[1] = t.translation.y;
            offset[2] = t.translation.z;
        }
    // The motion's x is turned round for a nonzero facing, unless motionMirror is set, which swaps
    // the two cases. SyncModel mirrors the drawn model by the same rule, so path and picture
    // agree.
    if ((facing != 0) == (motionMirror == 0)) offset[0] = -offset[0];
    float* p = GetPosition();
    p[0] = lockedX + offset[0];
    p[1] = lockedY + offset[1];
    p[2] = lockedZ + offset[2];
}

// The face: the heat-up's own face while the fighter answers one, else the
// motion's face event in force at this frame; a key the face table knows
// becomes the model's face word, any other leaves the face as it was.
void PlayerTask::SyncFace() {
    if (!model || !model->record) return;
    int64_t key = 0;
    if (const void* heated = GetHeatUpMaterialOverride()) {
        const auto* c = static_cast<const uint8_t*>(heated);
        uint64_t k = 0;
        // Packs up to eight characters into the key, the first in the lowest byte: "ab" becomes
        // 0x6261. A name of eight characters needs no terminator, and longer ones are cut.
        for (int i = 0; i < 8 && c[i]; ++i) k |= uint64_t(c[i]) << (8 * i);
        key = static_cast<int64_t>(k);
    } else {
        const CMotionEvent* events = model->record->Events(motionNo);
        // A negative frame is refused before the cast to unsigned. With no event in force the
        // method leaves, and the last face stays.
        const MotionEventRecord* e =
            events && frame >= 0.0f ? events->FindAtFrame(0, static_cast<uint32_t>(frame)) : nullptr;
        if (!e) return;
        key = e->value1;
    }
    int32_t face = 0;
    if (model->record->FaceValue(key, &face)) model->stateWord = face;
}

// Copies the fighter's state into both models, PlayerModel and the engine's, then rebuilds the
// pose if something changed. It must run once a frame because GetModelScale advances its blend,
// and before LateUpdate clears forcedStep.
void PlayerTask::SyncModel() {
    float s[3];
    GetModelScale(s);
    const bool flipX = (facing == 1) == (motionMirror == 0);
    const float sx = flipX ? -s[0] : s[0];
    const float shake = GetStunShake();
    const float* p = GetPosition();
    // The shake goes into a copy, so the fighter's real position is not moved by it.
    const float pos[3] = {p[0] + shake, p[1], p[2]};
    CNextAffModelManager* m = GetModelManager();
    if (model) {
        model->scale[0] = sx;
        model->scale[1] = s[1];
        model->scale[2] = s[2];
        // A negative x scale reverses the winding of the triangles, so the culled side has to
        // change along with it.
        model->cullWord = flipX ? 1 : 2;
        model->yaw = rotation[1];
        std::memcpy(model->position, pos, sizeof pos);
    }
    SyncFace();
    if (!m) {
        // The facing is remembered even without an engine model, so that a model arriving later is
        // not compared with an outdated one.
        lastModelFacing = facing;
        return;
    }
    m->scale = m3d::Vec3(sx, s[1], s[2]);
    m->yaw = rotation[1];
    m->position = m3d::Vec3(pos[0], pos[1], pos[2]);
    // A stopped fighter keeps its pose unless it shakes, a step is forced or it has turned since
    // the last call. Without these exceptions the shake or the turn would not appear until the
    // stop ended.
    const bool still = IsFighterStopped() && std::fabs(shake) < 0.0001f && forcedStep == 0 && facing == lastModelFacing;
    if (!still) m->UpdatePose(nullptr, frame, nullptr, 0, attackSweep != 0, nullptr);
    // Recorded on still frames too, so the record advances even when the pose was not rebuilt.
    if (model) model->RecordPose();
    lastModelFacing = facing;
    // The cloth's nodes and capsules show only while the battle's switch asks for them.
    if (collisionView.viewer) collisionView.viewer->Refresh(m->Cloth(), m->Kinetic(), true);
}

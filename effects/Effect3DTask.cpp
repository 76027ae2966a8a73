/*
 * Runs an effect that shows a 3D model. InitFromInstance takes motion, timing and drawing settings
 * from the model's definition, and OnEvent then prepares views, masks and the scene binding,
 * leaving the model hidden. Afterwards SetPaused does the work of a frame: a running one applies
 * velocity, rebuilds the model and then advances time, while a held one only rebuilds. UpdateModel
 * combines task state, definition and keyframe results into the colour, world matrix and texture
 * scroll that the draw node uses. OnDead hides the model and frees the views, and the destructor
 * deletes the instance.
 */
#include "effects/Effect3DTask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/Application.h"
#include "app/TaskPriority.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextModel.h"
#include "engine/NextView.h"

// --- motion holder ------------------------------------------------------------------------

void EffectMotionHolder::Start(int32_t n, float frameCount, bool holdAtEnd) {
    motion = n;
    frame = 0.0f;
    frames = frameCount;
    speed = 1.0f;
    hold = holdAtEnd ? 1 : 0;
    ended = 0;
}

// A negative motion number means none is playing. A looping motion keeps its overshoot: with 30
// frames, 29.5 + 1 becomes 0.5. A held motion stays on its end frame, and a length of 0 takes that
// path too, since fmod by 0 gives NaN. The ended mark is set on the first wrap as well and stays
// until Start.
void EffectMotionHolder::Update() {
    if (motion < 0) return;
    frame += speed;
    if (frame < frames) return;
    ended = 1;
    if (hold || repeat || frames <= 0.0f) frame = frames;
    else frame = std::fmod(frame, frames);
}

// --- construction --------------------------------------------------------------------------

Effect3DTask::Effect3DTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : EffectTaskBase(manager, scene, taskPriority) {
    keyframe_.Reset();
    ResetModelState();
}

Effect3DTask::~Effect3DTask() {
    // A task-manager release deletes without OnDead: the views go here too.
    FreeFixedViews();
    // The views are freed first because FreeFixedViews reaches the model through instance_ to
    // clear its view pointer.
    if (instance_) instance_->Delete();
    instance_ = nullptr;
    ResetModelState();
}

// Only forgets the pointers and frees nothing, so the instance and the views must be released
// before this is called.
void Effect3DTask::ResetModelState() {
    instance_ = nullptr;
    instanceIndex_ = -1;
    positionMode_ = 0;
    endMode_ = EffectEndMode::Loop;
    fixedViews_[0] = fixedViews_[1] = nullptr;
    cull_ = 0;
    for (auto& v : vectors_) v[0] = v[1] = v[2] = 0.0f, v[3] = 1.0f;
}

void Effect3DTask::MakeScreenView(CNextView& v) {
    // The render space, never the window: one unit a pixel of 1280 x 768,
    // (0, 0) the middle, y up; the camera's viewport is kept.
    v.orthographic = 1;
    v.orthoWidth = float(kScreenWidth);
    v.orthoHeight = float(kScreenHeight);
    v.leftHanded = 1;
    // From z = -1000 with planes at 1 and 5000, the view covers z from -999 to 4000, so models
    // around z = 0 fit on both sides.
    v.eye = m3d::Vec3(0.0f, 0.0f, -1000.0f);
    v.target = m3d::Vec3(0.0f, 0.0f, 0.0f);
    v.up = m3d::Vec3(0.0f, 1.0f, 0.0f);
    v.nearPlane = 1.0f;
    v.farPlane = 5000.0f;
    v.Apply(true);
}

// The views were built in pool blocks, so they are destroyed by hand and given back, never
// deleted. The model's pointer is cleared first so that it does not refer to a returned block. A
// second call finds only null entries.
void Effect3DTask::FreeFixedViews() {
    if (instance_) instance_->Model().screenView = nullptr;
    for (CNextView*& v : fixedViews_) {
        if (v) {
            v->~CNextView();
            EffectPool::Give(v);
        }
        v = nullptr;
    }
}

// Returns 1 even for a missing or invalid instance; such a task only gets its start action here,
// and OnEvent stops it. Priority, length and fades that were set beforehand win over the
// definition: -1 marks an unset priority, a negative value an unset time.
int32_t Effect3DTask::InitFromInstance(EffectModelInstance* instance) {
    instance_ = instance;
    if (!instance_ || !instance_->IsValid()) {
        AttachScript(nullptr);
        SelectActionHandler(ActionKey{"Stand0"});
        return 1;
    }
    const EffectModelDef& d = *instance_->Def();
    if (priority_ == -1) priority_ = int32_t(TaskPriority(uint32_t(std::max(0, d.layer))));
    positionMode_ = d.positionMode;
    position[0] = position[1] = position[2] = 0.0f;
    const int32_t start = d.motion;
    if (start >= 0 && start < instance_->GetMotionCount())
        holder_.Start(start, instance_->GetMotionFrames(start),
                      d.endMode != EffectEndMode::Loop && d.endMode != EffectEndMode::LoopFrame);
    EffectModel& m = instance_->Model();
    std::memcpy(m.scale, d.scale, sizeof m.scale);
    if (const SmfMotion* k = instance_->GetKeyframeMotion(d.motion)) {
        keyframe_.Bind(k);
        keyframe_.Apply(0.0f);
    }
    // The definition's length is the whole life, whereas length_ is the part between the fades: 60
    // with fades of 10 and 15 leaves 35. Fin without a length uses the motion's frame count. If
    // neither gives a number, -1 means the effect has no timed end.
    if (length_ < 0) {
        int32_t b = 0;
        if (d.length >= 1) b = d.length;
        else if (d.endMode == EffectEndMode::Fin)
            b = instance_->GetMotionCount() > 0 ? int32_t(holder_.frames) : int32_t(keyframe_.GetFrameCount());
        if (b != 0) SetLength(std::max(0, b - d.fadeIn - d.fadeOut));
        else SetLength(-1);
    }
    if (fadeIn_ < 0) fadeIn_ = std::max(0, d.fadeIn);
    if (fadeOut_ < 0) fadeOut_ = std::max(0, d.fadeOut);
    m.depthCompare = (d.flags & EffectDefFlag::ZComp) ? 1 : 0;
    m.depthWrite = (d.flags & 0x4) ? 1 : 0;
    cull_ = (d.flags & EffectDefFlag::CulOn) ? 1 : 0;
    endMode_ = d.endMode;
    // Frame mode without a length lasts as long as its motion. This has to follow the length
    // choice above, which may already have set one.
    if (endMode_ == EffectEndMode::Frame && length_ < 0) SetLength(int32_t(holder_.frames));
    instanceIndex_ = 0;
    AttachScript(GetScript());
    scriptState.frameMark = 0.0f;
    // The start action is the script's as well as the handler's.
    SelectScriptAction(ActionKey{"Stand0"});
    SelectActionHandler(ActionKey{"Stand0"});
    // The init code runs last, when the script is attached and the start action is selected for
    // both script and handler.
    if (scriptState.script) RunScriptInit();
    return 1;
}

// --- overrides ------------------------------------------------------------------------------

int32_t Effect3DTask::GetExtraDelay() {
    return instance_ && instance_->IsValid() ? std::max(0, instance_->Def()->extraDelay) : 0;
}
bool Effect3DTask::IsNoShakeX() { return (DefFlags() & EffectDefFlag::NotShakeX) != 0; }
bool Effect3DTask::IsNoShakeY() { return (DefFlags() & EffectDefFlag::NotShakeY) != 0; }
bool Effect3DTask::HoldsBGOff() {
    return instance_ && instance_->Entry() && (instance_->Entry()->flags & EffectEntryFlag::BGOff);
}
IKDScript* Effect3DTask::GetScript() { return instance_ ? instance_->GetScript() : nullptr; }

// Needs the instance set by InitFromInstance. The model is kept hidden throughout, so it cannot be
// drawn half prepared.
void Effect3DTask::OnEvent(const EffectEvent& e) {
    if (!instance_ || !instance_->IsValid()) {
        Stop();
        return;
    }
    EffectModel& m = instance_->Model();
    if (positionMode_ == 1 && !fixedViews_[0]) {
        CNextGraphic* g = GetEffectGraphic();
        // The views come from the effect pool like the task, so a screen-mode
        // spawn takes nothing from the heap once the pool holds their blocks.
        for (CNextView*& v : fixedViews_) {
            void* block = EffectPool::Take(sizeof(CNextView));
            // If no block is left the view stays null, and UpdateModel falls back to the current
            // camera.
            if (!block) continue;
            v = g && g->Views() ? new (block) CNextView(g->Views()->Current()) : new (block) CNextView();
            MakeScreenView(*v);
        }
        m.screenView = fixedViews_[0];
    }
    m.shown = false;
    if (flag_ == -1) SetFlag(instance_->Entry() && (instance_->Entry()->flags & EffectEntryFlag::Always) ? 1 : 0);
    if (endMode_ == EffectEndMode::Stop || endMode_ == EffectEndMode::Fin) {
        // With repeat set, the motion holder stays on the last frame instead of wrapping.
        holder_.repeat = 1;
    } else if (endMode_ == EffectEndMode::Frame && length_ >= 0) {
        const int32_t total = GetTotalFrames();
        // Stretches the motion over the effect's whole life: 60 motion frames in a life of 120
        // play at speed 0.5.
        if (total > 0 && holder_.frames > 0.0f) holder_.speed = holder_.frames / float(total);
    }
    const uint32_t f = DefFlags();
    if (f & EffectDefFlag::MaskAll) {
        m.mask = 1;
        m.maskSide = 0;
    } else if ((f & (EffectDefFlag::MaskPlayer | EffectDefFlag::MaskEnemy)) && (side == 0 || side == 1)) {
        m.mask = 1;
        // Mask sides are 1 for side 0 and 2 for side 1. For an effect of side 0, MaskPlayer gives
        // 1 and MaskEnemy gives 2; with both flags set, MaskPlayer decides.
        m.maskSide = (f & EffectDefFlag::MaskPlayer) ? side + 1 : (1 - side) + 1;
    }
    BindModelScene(e);
    // A held update places the model without moving it or using up a frame. It may also mark the
    // model as shown, so it is hidden again below.
    SetPaused(1);
    m.shown = false;
    SyncDraw();
    OnStart();
}

void Effect3DTask::SyncDraw() {
    if (instance_) instance_->SyncDraw(GetScene(), uint32_t(std::max(0, priority_)));
}

// Called with 0 this runs a normal frame, otherwise a held one, in which the model is still
// updated but position, motion and age stand still.
void Effect3DTask::SetPaused(int32_t held) {
    if (!instance_) return;
    EffectModel& m = instance_->Model();
    if (held) {
        m.uvScrollOn = (DefFlags() & EffectDefFlag::NotUvStop) ? 1 : 0;
        UpdateModel();
        return;
    }
    // Velocity comes first so that the matrix uses the new position, and Advance comes last so
    // that the current motion frame is drawn before it moves on. The scroll switch reads the shown
    // state of the previous update, so a model does not scroll on the frame it appears.
    ApplyVelocity();
    m.uvScrollOn = m.shown ? 1 : 0;
    UpdateModel();
    Advance();
}

void Effect3DTask::Advance() {
    ++elapsed_;
    StepMotion();
    // A negative length never ends here. Otherwise a total of 38 frames stops the effect on the
    // 38th advance.
    if (length_ >= 0 && elapsed_ >= GetTotalFrames()) Stop();
}

void Effect3DTask::StepMotion() {
    if (instance_ && instance_->GetMotionCount() > 0) {
        holder_.Update();
        // The keyframes take their time from the motion holder, so its speed, looping and holding
        // apply to them too.
        if (keyframe_.IsBound()) keyframe_.Apply(std::min(holder_.frame, holder_.frames));
    }
}

bool Effect3DTask::FacingDiffers() {
    // A facing of 2 means that the model has no direction of its own and is never mirrored.
    const int32_t f = instance_ ? instance_->GetFacing() : 2;
    return f != 2 && f != facing;
}

void Effect3DTask::UpdateModel() {
    EffectModel& m = instance_->Model();
    // A hidden model skips all the steps below, so its palette and scroll stand still and its
    // world matrix keeps the last visible placement.
    if (!IsVisible()) {
        m.shown = false;
        SyncDraw();
        return;
    }
    m.shown = true;
    UpdateModelPalette();
    ApplyColor();
    UpdateModelScale();
    UpdateModelRotation();
    UpdateModelUv();
    UpdateModelPosition();
    // Factors apply from left to right: scale, rotation, billboard turn, then translation.
    // Translation must stay last, or the turns would swing the model around the world origin.
    m3d::Mat4 w = m3d::Scaling(m.scale[0], m.scale[1], m.scale[2]) *
                  m3d::RotationYawPitchRoll(m.rotation[1], m.rotation[0], m.rotation[2]);
    CNextGraphic* g = GetEffectGraphic();
    const uint32_t f = DefFlags();
    // A screen view takes precedence over the camera, so a screen-mode billboard faces its own
    // fixed view.
    const CNextView* camera = m.screenView ? m.screenView : g && g->Views() ? &g->Views()->Current() : nullptr;
    if ((f & EffectDefFlag::BB) && camera) {
        w = w * camera->billboard;
    } else if (f & EffectDefFlag::YBB) {
        float yaw = 0.0f;
        if (camera) {
            const m3d::Vec3 eye = camera->eye;
            yaw = GetScaledYawTo(eye.x, eye.z);
        }
        if (FacingDiffers()) yaw = -yaw;
        w = w * m3d::RotationY(yaw);
    }
    w = w * m3d::Translation(m.position[0], m.position[1], m.position[2]);
    m.world = w;
    std::memcpy(m.extra.Data(), matrix_, sizeof matrix_);
    m.frame = std::min(holder_.frame, holder_.frames);
    m.motion = holder_.motion;
    const EffectModelDef& d = *instance_->Def();
    if (m.uvScrollOn && (d.uvScroll[0] != 0.0f || d.uvScroll[1] != 0.0f)) {
        for (int i = 0; i < 2; ++i) {
            float& s = m.uvScroll[i];
            // Scroll speeds are in 1/256 of the texture per frame: 64 moves it by 0.25. One wrap a
            // frame is enough for speeds up to 256 either way. A keyed uv was written earlier in
            // this update, so it gets just one step added.
            s += d.uvScroll[i] / 256.0f;
            if (s > 1.0f) s -= 1.0f;
            if (s < 0.0f) s += 1.0f;
        }
    }
    SyncDraw();
}

// colour_[1] is the added colour and colour_[0] the tint. Keyframe colour is added to the former;
// its alpha scales the added alpha in saturated mode, otherwise it is added there and scales the
// tint's alpha.
void Effect3DTask::ApplyColor() {
    float a[4], b[4];
    std::memcpy(a, colour_[1], sizeof a);
    std::memcpy(b, colour_[0], sizeof b);
    const SmfMotionResult& k = keyframe_.result;
    const bool sat = (DefFlags() & EffectDefFlag::SatColor) != 0;
    if (k.hasColour) {
        for (int i = 0; i < 3; ++i) a[i] += k.colour[i];
        if (sat) {
            a[3] *= k.colour[3];
        } else {
            a[3] += k.colour[3];
            b[3] *= k.colour[3];
        }
    }
    if (sat) {
        b[0] = 1 - a[0], b[1] = 1 - a[1], b[2] = 1 - a[2];
        // Alpha must be changed last, as the other channels read it. With red 0.5 and alpha 0.75,
        // the tint's red is 0.5, the added red becomes 0.25 and the alpha 0.5.
        for (int i = 0; i < 4; ++i) a[i] = a[i] - (1 - a[3]);
    }
    EffectModel& m = instance_->Model();
    m.SetPartTint(b[0], b[1], b[2], b[3] * GetPausedFade(), -1);
    m.SetPartColor(a[0], a[1], a[2], a[3], -1);
}

void Effect3DTask::UpdateModelPosition() {
    const EffectModelDef& d = *instance_->Def();
    float off[3] = {userTriple_[0] + d.offset[0], userTriple_[1] + d.offset[1], userTriple_[2] + d.offset[2]};
    // Only the offset is mirrored, not the task's position: a user part of 3 and a definition part
    // of 2 become -5.
    if (FacingDiffers()) off[0] = -off[0];
    EffectModel& m = instance_->Model();
    if (positionMode_ == 1) {
        const float shakeX = IsNoShakeX() ? 0.0f : 0.0f, shakeY = IsNoShakeY() ? 0.0f : 0.0f;
        m.position[0] = shakeX + off[0];
        m.position[1] = shakeY + off[1];
        m.position[2] = off[2];
    } else {
        for (int i = 0; i < 3; ++i) m.position[i] = position[i] + off[i];
    }
}

void Effect3DTask::UpdateModelRotation() {
    const EffectModelDef& d = *instance_->Def();
    // Mirroring along x reverses yaw and roll but not pitch. Only the definition's angles are
    // turned: an own yaw of 0.2 with a defined 0.5 gives -0.3.
    const float s = FacingDiffers() ? -1.0f : 1.0f;
    EffectModel& m = instance_->Model();
    m.rotation[0] = rotation[0] + d.rotation[0];
    m.rotation[1] = rotation[1] + d.rotation[1] * s;
    m.rotation[2] = rotation[2] + d.rotation[2] * s;
}

void Effect3DTask::UpdateModelScale() {
    const EffectModelDef& d = *instance_->Def();
    EffectModel& m = instance_->Model();
    for (int i = 0; i < 3; ++i) m.scale[i] = scale_[i] * d.scale[i];
    if (FacingDiffers()) {
        // A negative x scale reverses the winding of the triangles, so the culled side has to
        // switch with it.
        m.scale[0] = -m.scale[0];
        if (cull_) m.cullSide = 1;
    } else if (cull_) {
        m.cullSide = 2;
    }
}

const CCollision* Effect3DTask::MotionCollision(int32_t list) const {
    if (!instance_ || instance_->GetMotionCount() <= 0 || holder_.motion < 0) return nullptr;
    return instance_->GetCollision(list, holder_.motion);
}

void Effect3DTask::UpdateModelPalette() {
    EffectModel& m = instance_->Model();
    if (keyframe_.HasPaletteTrack()) {
        float v = keyframe_.result.paletteValue;
        if (!std::isfinite(v)) v = 0.0f;
        // Keeps the fraction only: 1.25 becomes 0.25 and -0.25 becomes 0.75, while exactly 1 is
        // left alone.
        if (v > 1.0f || v < 0.0f) v -= std::floor(v);
        m.paletteValue = v;
        m.paletteRow = keyframe_.result.paletteIndex;
    } else if (m.palette) {
        m.StepPalette();
    }
}

void Effect3DTask::UpdateModelUv() {
    const SmfMotionResult& k = keyframe_.result;
    if (!keyframe_.IsBound() || !k.hasUv) return;
    EffectModel& m = instance_->Model();
    m.uvScroll[0] = k.u;
    m.uvScroll[1] = k.v;
}

void Effect3DTask::UpdateRunning() {
    // Type 1 children follow a bone with the full offset. Type 2 children follow the task's
    // position and use the x offset alone. Other types are left where they are. Facing 0 mirrors
    // the x offset.
    EffectListForEach(effects, [this](IEffect& child) {
        const EffectAttach* a = child.GetAttachment();
        if (!a) return;
        const float ox = facing == 0 ? -a->offset[0] : a->offset[0];
        if (a->type == 1) {
            float bone[3];
            GetBonePosition(a->bone, bone);
            child.SetPosition(bone[0] + ox, bone[1] + a->offset[1], bone[2] + a->offset[2]);
        } else if (a->type == 2) {
            child.SetPosition(position[0] + ox, position[1], position[2]);
        }
    });
}

void Effect3DTask::OnDead() {
    // The model is hidden and its draw node synced before the views it may use are freed. The
    // instance itself lives on until the destructor.
    if (instance_) {
        instance_->Model().shown = false;
        SyncDraw();
    }
    FreeFixedViews();
    EffectTaskBase::OnDead();
}

// --- CharaTask ---------------------------------------------------------------------------------

int32_t Effect3DTask::OnReceiveHit(const AttackRecord* record, const HitContact* contact, CharaTask* attacker) {
    if (record) StoreHitRecord(receivedHit, *record, contact, attacker);
    return 0;
}

int32_t Effect3DTask::OnAttackLanded(const AttackRecord* record, const HitContact* contact, CharaTask* defender) {
    if (!record) return 0;
    StoreHitRecord(landedHit, *record, contact, defender);
    actionFlag.Clear(0x20);
    if (defender && instance_) {
        // The name is a fixed field of eight characters, so the format limits the length instead
        // of relying on a terminator.
        const ActionKey name = instance_->GetName();
        NextDebug::Printf("Effect3DTask: effect %.8s of side %d landed a hit on side %d\n",
                          reinterpret_cast<const char*>(name.name), side, defender->side);
    }
    // The effect pauses on its hit as a fighter does on its own landed hit:
    // for the record's first stun value (a standing hit), never negative.
    // The pause reaches the linked and attached effects too; one made not
    // to take hit stop keeps running.
    SetHitStop(std::max<int32_t>(0, record->stunFrames[0]));
    CountHit();
    return 0;
}

// A number out of range keeps the current motion and end mode, but the keyframes are unbound all
// the same. They are unbound before the step so that the old track is not applied to the new
// motion. That step already advances the motion by one update.
void Effect3DTask::SetMotion(int32_t n, bool loop) {
    if (instance_ && n >= 0 && n < instance_->GetMotionCount()) {
        holder_.Start(n, instance_->GetMotionFrames(n), !loop);
        endMode_ = loop ? EffectEndMode::Loop : EffectEndMode::Stop;
    }
    keyframe_.Unbind();
    StepMotion();
}

void Effect3DTask::SetMotionDuration(int32_t d) {
    if (d <= 0) return;
    // Spreads the remaining frames over d updates: at frame 10 of 40, a d of 15 gives speed 2.
    holder_.speed = (holder_.frames - holder_.frame) / float(d);
}

float Effect3DTask::GetMotionFrame() { return std::min(holder_.frame, holder_.frames); }

float Effect3DTask::GetMotionProgress() {
    return holder_.frames > 0.0f ? GetMotionFrame() / holder_.frames : 0.0f;
}

// An invalid bone gives the origin. Otherwise the position is the translation row of the bone's
// world matrix, elements 12 to 14.
float* Effect3DTask::GetBonePosition(int32_t bone, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    if (!instance_ || bone < 0 || bone >= instance_->GetBoneCount()) return out;
    float m[16];
    GetBoneMatrix(bone, m);
    out[0] = m[12], out[1] = m[13], out[2] = m[14];
    return out;
}

float* Effect3DTask::GetBoneMatrix(int32_t bone, float out[16]) {
    m3d::Mat4 w = m3d::Mat4::Identity();
    if (instance_ && bone >= 0 && bone < instance_->GetBoneCount())
        w = instance_->GetBone(bone) * instance_->Model().world;
    std::memcpy(out, w.Data(), sizeof(float) * 16);
    return out;
}

void Effect3DTask::CreateEffect(const EffectEvent& e) {
    if (instance_ && instance_->GetFactory()) instance_->GetFactory()->CreateFromEvent(e, GetManager(), GetScene());
}

void Effect3DTask::SetMeshDisplay(int32_t n, int32_t v) {
    if (!instance_) return;
    EffectModel& m = instance_->Model();
    // From 0 up, n names one part, and an index without a part is ignored. -1 sets every part to
    // v, and -2 returns each one to its own default and ignores v.
    if (n >= 0) {
        if (EffectModelPart* p = m.Part(n)) p->display = v;
    } else if (n == -1) {
        for (int32_t i = 0; i < m.PartCount(); ++i) m.Part(i)->display = v;
    } else if (n == -2) {
        for (int32_t i = 0; i < m.PartCount(); ++i) m.Part(i)->display = m.Part(i)->defaultDisplay;
    } else if (n == -3) {
        for (int32_t i = 0; i < m.PartCount(); ++i) SetEnable(v);
    }
}

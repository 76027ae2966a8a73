/*
 * Runs the stage objects: each is an actor that drives one model through clips, action handlers
 * and a script. Setup takes over the model and script, and from then on Step runs the action
 * handler and the script, while LateUpdate moves the model, poses it and places its effects.
 * Broadcast events and script messages change the same state: the action, the visibility, the
 * ignore flags and the flag bits. The action table is shared by all objects and has to be sorted
 * by SortActionTable before the first handler lookup. The copy factory builds further objects from
 * its own model as the last step of its Setup.
 */
#include "battle/stage/BGCharaTask.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/KDScript.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "battle/stage/BGTask.h"
#include "engine/NextMath.h"
#include "engine/NextModel.h"
#include "engine/NextRandom.h"

namespace {

constexpr int32_t kDancer = 6;
constexpr uint32_t kObjectDrawLevel = 2;

// Starts in written order, which need not be key order. FindEntry searches it by bisection, so a
// lookup made before SortActionTable can miss a key that is present.
std::array<BGCharaTask::ShortActionTableEntry, BGCharaTask::kActionCount> g_actions = BGCharaTask::ActionTableInit();

// Binary search, so the table must be ascending by name. A null or empty table gives null, which
// is what an object without actions of its own passes in.
const BGCharaTask::ShortActionTableEntry* FindEntry(const BGCharaTask::ShortActionTableEntry* table, int32_t count,
                                                    ActionKey key) {
    if (!table || count <= 0) return nullptr;
    const auto* end = table + count;
    // lower_bound stops at the first name not less than key, which may be a different, larger name
    // or the end. Hence the equality test that follows.
    const auto* it = std::lower_bound(table, end, key, [](const BGCharaTask::ShortActionTableEntry& e, ActionKey k) {
        return e.name < k;
    });
    return it != end && it->name == key ? it : nullptr;
}

// Places the object's bone-attached effects on its model's bones.
class ObjectBonePlacer : public IEffectPlacer {
public:
    explicit ObjectBonePlacer(BGCharaTask& object) : object_(object) {}
    // Handles attachments of kind 1 and returns false for the rest. The offset is added along the
    // world axes, without turning it by the bone: a bone at (10, 0, 5) with offset (0, 2, 0) gives
    // (10, 2, 5). The matrix argument is left unwritten and rotate is cleared.
    bool Place(const EffectAttachment& a, float position[3], float[16], bool& rotate) override {
        rotate = false;
        if (a.kind != 1) return false;
        float bone[3];
        object_.GetBonePosition(a.bone, bone);
        for (int i = 0; i < 3; ++i) position[i] = bone[i] + a.offset[i];
        return true;
    }

private:
    BGCharaTask& object_;
};

// Keeps the draw counter in step with the generator: one count for each number taken.
uint32_t CountedDraw() {
    IncrementRandomDrawCounter();
    return RandomUInt32();
}

}  // namespace

// --- resource ---------------------------------------------------------------------------

BGCharaResource::~BGCharaResource() {
    // The script is reference counted, so it is deleted only when this was the last holder. This
    // body runs before the members are destroyed, so the image outlives the script made from it.
    if (script && --script->refCount <= 0) delete script;
    // Only a model marked as not shared belongs to this resource. A shared one is left alone.
    if (!modelShared) delete model;
}

// An empty or null image changes nothing. Otherwise the image is stored first and the script is
// created from the stored bytes, so they stay alive as long as this resource does. If no script
// results, scriptIndex becomes -1 even though an index was passed.
void BGCharaResource::TakeScript(StageScriptImage from, int32_t index) {
    if (!from || from->empty()) return;
    image = std::move(from);
    script = CKDScript::Create(image->data(), image->size());
    scriptIndex = script ? index : -1;
}

// --- construction and the action table ---------------------------------------------------

BGCharaTask::BGCharaTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CharaTask(0, manager, scene, priority) {
    ResetFields();
}

// The resource goes first: a model of its own leaves the draw list with it.
BGCharaTask::~BGCharaTask() {
    // Detach before the reset, because the resource may delete the script that the task still
    // points to.
    AttachScript(nullptr);
    resource_.reset();
}

void BGCharaTask::ResetFields() {
    resource_.reset();
    owner_ = nullptr;
    indexBase_ = 0;
    keepOnReset_ = 0;
    visible_ = 1;
    ignoreEvents_ = ignoreFighterDown_ = ignoreRoundResult_ = 0;
    drawPriority_ = 0;
    returnAction_ = "Stand0";
    ownBits_ = 0;
}

// The rows name virtual methods, so a call through a row reaches the override of the object's real
// class: "Down0" on a BGStandTask runs its own Down0_Update. Several keys can share a handler, as
// the eleven Stand rows do. The number of rows must match kActionCount; a row too few would
// compile and leave an entry with a null handler.
std::array<BGCharaTask::ShortActionTableEntry, BGCharaTask::kActionCount> BGCharaTask::ActionTableInit() {
    return {{
        {"Stand0", &BGCharaTask::Stand_Update},  {"Stand1", &BGCharaTask::Stand_Update},
        {"Stand2", &BGCharaTask::Stand_Update},  {"Stand3", &BGCharaTask::Stand_Update},
        {"Stand4", &BGCharaTask::Stand_Update},  {"Stand5", &BGCharaTask::Stand_Update},
        {"Stand6", &BGCharaTask::Stand_Update},  {"Stand7", &BGCharaTask::Stand_Update},
        {"Stand8", &BGCharaTask::Stand_Update},  {"Stand9", &BGCharaTask::Stand_Update},
        {"Stand10", &BGCharaTask::Stand_Update}, {"Walk0", &BGCharaTask::Walk_Update},
        {"Appear1", &BGCharaTask::Appear_Update}, {"Appear2", &BGCharaTask::Appear_Update},
        {"Appear3", &BGCharaTask::Appear_Update}, {"Down0", &BGCharaTask::Down0_Update},
        {"Down1", &BGCharaTask::Down1_Update},   {"Win0", &BGCharaTask::Win0_Update},
        {"Lose0", &BGCharaTask::Lose0_Update},   {"Win1", &BGCharaTask::Win1_Update},
        {"Lose1", &BGCharaTask::Lose1_Update},   {"Draw0", &BGCharaTask::Draw0_Update},
    }};
}

bool BGCharaTask::SortActionTable() {
    std::sort(g_actions.begin(), g_actions.end(),
              [](const ShortActionTableEntry& a, const ShortActionTableEntry& b) { return a.name < b.name; });
    return std::is_sorted(g_actions.begin(), g_actions.end(),
                          [](const ShortActionTableEntry& a, const ShortActionTableEntry& b) { return a.name < b.name; });
}

const BGCharaTask::ShortActionTableEntry* BGCharaTask::ActionTable() { return g_actions.data(); }

// The shared table is searched first, so a class's own table can add names but cannot replace a
// shared one. An own table must be sorted by name as well. An unknown key gives null.
CharaHandler BGCharaTask::GetActionHandler(ActionKey key) {
    const ShortActionTableEntry* e = FindEntry(g_actions.data(), kActionCount, key);
    if (!e) e = FindEntry(GetOwnActionTable(), GetOwnActionCount(), key);
    // The cast turns a member pointer of this class into one of the base class. It may only be
    // called on an object that really is a BGCharaTask, which holds here because the object looks
    // it up for itself.
    return e ? static_cast<CharaHandler>(e->handler) : nullptr;
}

// Drops each pointer into the stage while the object itself lives on. A shared model is forgotten,
// so GetModel returns null and the model operations do nothing; a model of its own stays.
void BGCharaTask::ForgetStage() {
    owner_ = nullptr;
    AttachScript(nullptr);
    if (resource_) {
        if (resource_->modelShared) resource_->ForgetModel();
        // The reference is given back here and the pointer cleared, so the resource's destructor
        // does not release the same script a second time.
        if (resource_->script && --resource_->script->refCount <= 0) delete resource_->script;
        resource_->script = nullptr;
    }
    clip_.SetModel(nullptr);
}

// --- set-up -----------------------------------------------------------------------------

void BGCharaTask::Setup(int32_t indexBase, BGTask* owner, BGCharaResource* resource) {
    // The order matters from here on: the resource must be in place before GetModel can return
    // anything, and the script must be attached before the test further down that chooses between
    // script and "Stand0".
    owner_ = owner;
    indexBase_ = indexBase;
    resource_.reset(resource);
    AttachScript(resource ? resource->script : nullptr);
    CNextAffModelManager* model = GetModel();
    const uint32_t flags = resource ? resource->record.flags : 0;
    // The record flag is a negative: ClipOff set gives 0, and clear gives 1.
    if (model) model->SetClipFlags((flags & StageObjectFlag::ClipOff) ? 0 : 1);
    clip_.SetModel(model);
    clip_.Play(0);
    if (model) {
        const CNextKineticData* skeleton = model->Kinetic().GetData();
        // A skeleton without meshes has no stored origin to start from.
        if (skeleton && skeleton->GetBoneCount() > 0 && model->MeshCount() > 0) model->position = model->Mesh(0)->offset;
        position[0] = model->position.x;
        position[1] = model->position.y;
        position[2] = model->position.z;
    }
    // The starting position is saved after the model's origin has been read, so ResetForBattle
    // returns the object to that origin. Saved rotation starts at zero and saved scale at one.
    std::memcpy(savedPosition, position, sizeof position);
    for (int i = 0; i < 3; ++i) {
        savedRotation[i] = 0.0f;
        scale[i] = savedScale[i] = 1.0f;
    }
    // Objects of one stage are ordered within the draw level by their index. ResolvePlacement
    // hands the same number to effects.
    drawPriority_ = static_cast<int32_t>(TaskPriority(kObjectDrawLevel)) + indexBase;
    if (model) {
        model->AddToScene(GetScene(), static_cast<uint32_t>(drawPriority_));
        for (int32_t i = 0; i < model->MeshCount(); ++i) {
            CNextAffMesh* mesh = model->Mesh(i);
            // A mesh is marked for fog only if the record asks for it, its w factor is at least 1,
            // and both the mesh and all its materials have blend kind 6. One material of another
            // kind clears the mark. A mesh without a material list is judged on its own values.
            bool fog = (flags & StageObjectFlag::Fog) && mesh->mulColor.w >= 1.0f && mesh->blendKind == 6;
            if (fog && mesh->materials)
                for (int32_t m = 0; m < mesh->materials->Count(); ++m)
                    fog = fog && mesh->materials->Get(m)->blendKind == 6;
            mesh->fogMark = fog ? 1 : 0;
        }
        if (flags & StageObjectFlag::ZComp) model->zWrite = 0;
        if (flags & StageObjectFlag::ZIgnore) model->zEnable = 0;
    }
    if (scriptState.script) {
        RunScriptInit();
        // The action the script's init leaves the object in becomes the one ResetForBattle goes
        // back to. Script message 4 can replace it later.
        returnAction_ = actionKey;
    } else {
        SelectActionHandler("Stand0");
    }
    // Comes last because an override may rely on the finished object: the copy factory reads its
    // owner, model and resource here.
    OnSetupDone();
}

// --- frame ------------------------------------------------------------------------------

void BGCharaTask::Step() {
    // Any of the three holds stops both the action handler and the script. LateUpdate makes the
    // same test, so motion and movement stop together with them.
    if (stunCount > 0 || GetHitStop() > 0 || GetFreeze() > 0) return;
    PreStep();
    // The handler runs before the script, so a signal it raises is already set when the script
    // runs in the same step.
    CallActionHandler();
    RunScript();
}

// While held, the clip, the transform and the enabled state stay as they are, but the pose and the
// effects are still refreshed. A change of visible_ during a hold therefore reaches the model on
// the first frame after it. A hidden object that is not held still advances and moves, but skips
// the pose.
void BGCharaTask::LateUpdate() {
    CNextAffModelManager* model = GetModel();
    const bool held = stunCount > 0 || GetHitStop() > 0 || GetFreeze() > 0;
    if (!held && model) {
        const CNextKineticData* skeleton = model->Kinetic().GetData();
        if (skeleton && skeleton->GetMotionCount() > 0) {
            clip_.Advance();
            clip_.Update();
        }
        ApplyPosition();
        ApplyRotation();
        ApplyScale();
        model->SetEnabled(visible_ != 0);
        if (!visible_) {
            UpdateAttachedEffects();
            return;
        }
    }
    // The clip's frame can run past the end, so it is limited to the end frame before posing.
    if (model) model->UpdatePose(nullptr, std::min(clip_.GetFrame(), clip_.GetEndFrame()), nullptr, 0, false,
                                 GetParentMatrix());
    UpdateAttachedEffects();
}

void BGCharaTask::ApplyPosition() {
    CNextAffModelManager* model = GetModel();
    // Velocity is in units per frame and is added once per unheld LateUpdate, and only for an
    // object that has a model.
    for (int i = 0; i < 3; ++i) position[i] += velocity[i];
    if (model) model->position = {position[0], position[1], position[2]};
}

void BGCharaTask::ApplyRotation() {
    if (CNextAffModelManager* model = GetModel()) {
        model->pitch = rotation[0];
        model->yaw = rotation[1];
        model->roll = rotation[2];
    }
}

void BGCharaTask::ApplyScale() {
    if (CNextAffModelManager* model = GetModel()) model->scale = {scale[0], scale[1], scale[2]};
}

// LateUpdate calls this after the pose when the object is shown, because the placer reads bone
// positions.
void BGCharaTask::UpdateAttachedEffects() {
    ObjectBonePlacer placer(*this);
    GetEffectServices().PlaceAttached(effects, placer);
}

void BGCharaTask::OnDead() {
    // The stage drops its pointer first, then the script's exit part runs while the resource still
    // exists. The object deletes itself, so nothing may touch it after this call.
    if (owner_) owner_->RemoveObject(this);
    RunScriptOut();
    delete this;
}

// --- events -----------------------------------------------------------------------------

void BGCharaTask::OnCharaEvent(const CharaEvent& e) {
    switch (e.type) {
        case CharaEventType::ScreenShake:
            if (!ignoreEvents_) OnScreenShake();
            break;
        case CharaEventType::RoundReset:
            if (!keepOnReset_ && e.I(0) == 0) ResetForBattle();
            break;
        case CharaEventType::RoundResult:
            if (!ignoreEvents_ && !ignoreRoundResult_) OnRoundResult(e);
            break;
        case CharaEventType::StageSwitch: SetVisible(e.I(0)); break;
        case CharaEventType::HardFall:
            if (!ignoreEvents_ && !ignoreFighterDown_) OnFighterDown(e);
            break;
        default: break;
    }
}

void BGCharaTask::EnterAction(ActionKey key) {
    if (scriptState.script)
        ChangeAction(key);
    else
        SelectActionHandler(key);
}

bool BGCharaTask::HasScriptAction(ActionKey key) const {
    return scriptState.script && scriptState.script->Has(key);
}

void BGCharaTask::ResetForBattle() {
    std::memcpy(position, savedPosition, sizeof position);
    std::memcpy(rotation, savedRotation, sizeof rotation);
    std::memcpy(scale, savedScale, sizeof scale);
    // The action is entered before the visibility and the bits are reset, so those two end at 1
    // and 0 whatever entering the action did to them.
    EnterAction(returnAction_);
    visible_ = 1;
    ownBits_ = 0;
}

void BGCharaTask::OnRoundResult(const CharaEvent&) {
    if (!scriptState.script) return;
    // An object already in "Win0" is not restarted. A script without that action leaves the object
    // as it is.
    if (actionKey != ActionKey{"Win0"} && HasScriptAction("Win0")) ChangeAction("Win0");
}

void BGCharaTask::OnFighterDown(const CharaEvent&) {
    if (!scriptState.script) return;
    // "Win0" outranks "Down0": a hard fall does not interrupt the win action, while a round result
    // can interrupt "Down0".
    if (actionKey != ActionKey{"Down0"} && actionKey != ActionKey{"Win0"} && HasScriptAction("Down0"))
        ChangeAction("Down0");
}

// --- script vocabulary ------------------------------------------------------------------

int32_t BGCharaTask::OnScriptMessage(const ScriptParams& p) {
    const int32_t kind = p.I(0);
    // Numbers arrive as floats and are cut toward zero, so 3.9 selects mesh or bit 3. The second
    // value is read in two ways: 0.5 counts as on for the clip, cloth and fog flags, but truncates
    // to 0 for the bit messages and clears the bit.
    const int32_t a = NextMath::SaturatingTrunc(p.F(4));
    const float b = p.F(8);
    switch (kind) {
        case 0: SetMeshClip(a, b != 0.0f); break;
        case 1: SetMeshCloth(a, b != 0.0f); break;
        case 2: SetCullMode(a, NextMath::SaturatingTrunc(b)); break;
        case 3: SetMeshFog(a, b != 0.0f); break;
        case 4: returnAction_ = actionKey; break;
        case 5: SetOwnBit(a, NextMath::SaturatingTrunc(b)); break;
        case 6: SetStageBit(a, NextMath::SaturatingTrunc(b)); break;
        default: break;
    }
    return 0;
}

int32_t BGCharaTask::EvalScriptCondition(const ScriptParams& p) {
    const int32_t parameter = NextMath::SaturatingTrunc(p.F(12));
    // Kinds without a case, 2 among them, evaluate as false.
    switch (p.U(4)) {
        case 0: return TestOwnBit(parameter) ? 1 : 0;
        case 1: return TestStageBit(parameter) ? 1 : 0;
        case 3: return IsDancerAppearing() ? 1 : 0;
        case 4: return IsGobDisplayed() ? 1 : 0;
        default: return 0;
    }
}

void BGCharaTask::SetCharaStateValue(int32_t kind, int32_t count, const int32_t* values) {
    if (count < 1 || !values) return;
    switch (kind) {
        // The script passes "react" and the field stores "ignore", so the value is inverted: 0
        // sets the ignore flag and anything else clears it.
        case 3: ignoreEvents_ = values[0] == 0 ? 1 : 0; break;
        case 25: ignoreFighterDown_ = values[0] == 0 ? 1 : 0; break;
        case 26: ignoreRoundResult_ = values[0] == 0 ? 1 : 0; break;
        default: break;
    }
}

void BGCharaTask::SetOwnBit(int32_t bit, int32_t on) {
    // The range test must come before the shift, since shifting a 32-bit value by a negative count
    // or by 32 and more is undefined. With ownBits_ at 5, setting bit 3 gives 13 and clearing it
    // gives 5 again.
    if (!IsStageBitNumber(bit)) return;
    if (on)
        ownBits_ |= 1u << bit;
    else
        ownBits_ &= ~(1u << bit);
}

// The single & binds tighter than &&, so this reads as valid number and bit set. A number outside
// the range tests as false without a shift.
bool BGCharaTask::TestOwnBit(int32_t bit) { return IsStageBitNumber(bit) && (ownBits_ >> bit) & 1u; }

// These bits live in the stage, so objects with the same owner see each other's changes. Without
// an owner, setting does nothing and testing gives false.
void BGCharaTask::SetStageBit(int32_t bit, int32_t on) {
    if (owner_) owner_->SetStageBit(bit, on);
}

bool BGCharaTask::TestStageBit(int32_t bit) { return owner_ && owner_->TestStageBit(bit); }

bool BGCharaTask::IsDancerAppearing() {
    PlayerManagerTask* players = GetBattleState().playerManager;
    if (!players) return false;
    for (int side = 0; side < 2; ++side) {
        const PlayerTask* f = players->GetFighter(side);
        if (f && f->kindNo == kDancer && f->actionKey == ActionKey{"Appear2"}) return true;
    }
    return false;
}

bool BGCharaTask::IsGobDisplayed() {
    // Story mode answers false before the stage is asked. In other modes an object without an
    // owner answers true.
    if (GameStateMode() == GameMode::Story) return false;
    return owner_ ? owner_->IsGobDisplayed() : true;
}

// --- meshes -----------------------------------------------------------------------------

void BGCharaTask::SetMeshClip(int32_t mesh, bool flag) {
    CNextAffModelManager* model = GetModel();
    if (!model) return;
    // A negative index addresses the model's own clip flag, and any other index the culling flag
    // of that one mesh.
    if (mesh < 0)
        model->SetClipFlags(flag ? 1 : 0);
    else if (CNextAffMesh* m = model->Mesh(mesh))
        m->culling = flag ? 1 : 0;
}

void BGCharaTask::SetMeshCloth(int32_t mesh, bool flag) {
    CNextAffModelManager* model = GetModel();
    if (!model || mesh < 0) return;
    if (CNextAffMesh* m = model->Mesh(mesh)) m->clothFlag = flag ? 1 : 0;
}

void BGCharaTask::SetCullMode(int32_t mesh, int32_t mode) {
    CNextAffModelManager* model = GetModel();
    // The cull mode is kept per model, so only a negative mesh index is accepted, with modes 0 to
    // 2. Other combinations are ignored.
    if (!model || mode < 0 || mode > 2 || mesh >= 0) return;
    model->cullMode = mode;
}

void BGCharaTask::SetMeshFog(int32_t mesh, bool flag) {
    CNextAffModelManager* model = GetModel();
    if (!model) return;
    // A negative index writes the mark on every mesh and so replaces the choice Setup made for
    // each of them.
    if (mesh < 0) {
        for (int32_t i = 0; i < model->MeshCount(); ++i) model->Mesh(i)->fogMark = flag ? 1 : 0;
    } else if (CNextAffMesh* m = model->Mesh(mesh)) {
        m->fogMark = flag ? 1 : 0;
    }
}

// Negative indexes are commands: -1 writes the value to all meshes, -2 restores each mesh's
// default, and -3 shows or hides the whole object. The last only sets visible_, which LateUpdate
// passes on to the model; it needs a model with at least one mesh. Lower numbers do nothing.
void BGCharaTask::SetMeshDisplay(int32_t index, int32_t value) {
    CNextAffModelManager* model = GetModel();
    if (!model) return;
    if (index >= 0) {
        if (CNextAffMesh* m = model->Mesh(index)) m->display = value;
    } else if (index == -1) {
        for (int32_t i = 0; i < model->MeshCount(); ++i) model->Mesh(i)->display = value;
    } else if (index == -2) {
        for (int32_t i = 0; i < model->MeshCount(); ++i) model->Mesh(i)->display = model->Mesh(i)->defaultDisplay;
    } else if (index == -3) {
        if (model->MeshCount() > 0) visible_ = value != 0 ? 1 : 0;
    }
}

namespace {
// The material'th material over the model's meshes, in mesh order.
CNextAffMaterial* NthMaterial(CNextAffModelManager* model, int32_t material) {
    if (!model || material < 0) return nullptr;
    for (int32_t i = 0; i < model->MeshCount(); ++i) {
        CNextAffMaterialManager* list = model->Materials(i);
        const int32_t n = list ? list->Count() : 0;
        if (material < n) return list->Get(material);
        material -= n;
    }
    return nullptr;
}
}  // namespace

// Every material has one scroll channel.
void BGCharaTask::SetUVScrollPos(int32_t material, int32_t channel, float u, float v) {
    CNextAffMaterial* m = channel == 0 ? NthMaterial(GetModel(), material) : nullptr;
    if (!m) return;
    m->scroll.u = u;
    m->scroll.v = v;
}

void BGCharaTask::SetUVScrollSpeed(int32_t material, int32_t channel, float u, float v) {
    CNextAffMaterial* m = channel == 0 ? NthMaterial(GetModel(), material) : nullptr;
    if (!m) return;
    m->scroll.uSpeed = u;
    m->scroll.vSpeed = v;
}

// --- motions and bones ------------------------------------------------------------------

void BGCharaTask::SetMotion(int32_t clip, bool loop) {
    clip_.SetRequest(clip, loop ? ModelClipPlayer::kLoopWrap : ModelClipPlayer::kLoopHold,
                     ModelClipPlayer::kHandOverNext, 0.0f, -1.0f, 1.0f, 1.0f);
    // The first update arms the switch, the second applies it.
    clip_.Update();
    clip_.Update();
}

void BGCharaTask::SetMotionStartFrame(int32_t frame, int32_t) {
    if (CNextAffModelManager* model = GetModel()) model->Kinetic().SetFrame(static_cast<float>(frame));
}

void BGCharaTask::SetMotionDuration(int32_t n) { clip_.FitStepToFrames(n); }

int32_t BGCharaTask::GetMotionNo() {
    CNextAffModelManager* model = GetModel();
    return model ? model->Kinetic().GetMotionIndex() : -1;
}

// The same limit LateUpdate uses for the pose, so callers read the frame that is shown and not one
// past the end.
float BGCharaTask::GetMotionFrame() { return std::min(clip_.GetFrame(), clip_.GetEndFrame()); }

float BGCharaTask::GetMotionProgress() {
    const float length = clip_.CurrentClipLength();
    // A clip of no length reports 0 instead of dividing by zero. Frame 15 of a clip 60 long gives
    // 0.25.
    return length > 0.0f ? GetMotionFrame() / length : 0.0f;
}

bool BGCharaTask::IsMotionEnd() { return clip_.IsEnded(); }

void BGCharaTask::SetMotionTime(float t) { clip_.SetFrame(t); }

float* BGCharaTask::GetBonePosition(int32_t bone, float out[3]) {
    CNextAffModelManager* model = GetModel();
    // A missing model, a negative bone or a bone without a matrix falls back to the base class's
    // answer.
    const m3d::Mat4* m = model && bone >= 0 ? model->Kinetic().GetWorldMatrix(uint32_t(bone)) : nullptr;
    if (!m) return CharaTask::GetBonePosition(bone, out);
    // The translation sits in the fourth row of the matrix. GetBoneMatrix copies row by row, so
    // the same three values land in out[12] to out[14].
    out[0] = m->m[3][0];
    out[1] = m->m[3][1];
    out[2] = m->m[3][2];
    return out;
}

float* BGCharaTask::GetBoneMatrix(int32_t bone, float out[16]) {
    CNextAffModelManager* model = GetModel();
    const m3d::Mat4* m = model && bone >= 0 ? model->Kinetic().GetWorldMatrix(uint32_t(bone)) : nullptr;
    if (!m) return CharaTask::GetBoneMatrix(bone, out);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = m->m[r][c];
    return out;
}

void BGCharaTask::ResolvePlacement(const EffectPlacement& block, EffectEvent& out) {
    CharaTask::ResolvePlacement(block, out);
    // Only a result with priority 2 takes on the object's transform and draw order; others stay as
    // the base class resolved them. Rotation adds up and scale multiplies: a block scale of 1.5 on
    // an object scaled 2 gives 3.
    if (out.priority != 2) return;
    for (int i = 0; i < 3; ++i) {
        out.rotation[i] += rotation[i];
        out.scale[i] *= scale[i];
    }
    out.priority = drawPriority_;
}

// --- the plain object and the copy placeholder ------------------------------------------

BGStandTask* BGStandTask::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) BGStandTask(manager, scene, priority);
}

void BGStandTask::Down0_Update() {
    if (firstFrameCountdown != 0) {
        scriptState.signal = 0;
        // The remainder is 0 to 5, so the wait is 0, 3, 6, 9, 12 or 15. A draw of 8 gives 2 and a
        // wait of 6: this call leaves 5, and the sixth call after it finds 0 and raises the
        // signal. A wait of 0 raises it at once. Afterwards the count runs below zero, so the
        // signal is not raised again until a new draw.
        countdown = static_cast<int32_t>(CountedDraw() % 6u) * 3;
    }
    if (countdown == 0) scriptState.signal = 1;
    --countdown;
}

BGCopyModelFactory* BGCopyModelFactory::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority,
                                               const StageCopyList* list) {
    return new (std::nothrow) BGCopyModelFactory(manager, scene, priority, list);
}

BGCopyModelFactory::BGCopyModelFactory(INextTaskManager* manager, CNextScene* scene, uint32_t priority,
                                       const StageCopyList* list)
    : BGCharaTask(manager, scene, priority), list_(list) {
    // Must follow the base constructor, whose ResetFields clears this flag. With it set, the round
    // reset event passes the placeholder by.
    keepOnReset_ = 1;
}

void BGCopyModelFactory::Hide() {
    if (CNextAffModelManager* model = GetModel()) model->SetEnabled(false);
    visible_ = 0;
}

void BGCopyModelFactory::ResetForBattle() {
    BGCharaTask::ResetForBattle();
    // The base reset makes the object visible, so hiding has to come after it.
    Hide();
}

// Each record becomes an object with a model manager of its own, filled from the placeholder's
// model. The placeholder is hidden first, so it stays out of sight even when nothing can be
// copied.
void BGCopyModelFactory::CreateCopies() {
    Hide();
    CNextAffModelManager* source = GetModel();
    BGTask* stage = owner_;
    if (!list_ || !stage || !source || !resource_) return;
    for (int32_t j = 0; j < list_->count; ++j) {
        StageCopyRecord copy;
        if (!list_->Record(j, &copy)) break;
        BGCharaTask* task = stage->CreateObjectTask(objectName_, GetPriority() + 1);
        // A copy that fails is skipped but its number is still used up, so the later copies keep
        // their index and draw order.
        if (!task) continue;
        auto* res = new (std::nothrow) BGCharaResource;
        auto* model = new (std::nothrow) CNextAffModelManager;
        if (!res || !model || source->CopyFrom(model) != 1) {
            delete res;
            delete model;
            // The resource and model are not yet joined, so both are freed here; deleting null is
            // harmless. The task came from the stage and is marked as not alive instead of being
            // deleted.
            task->SetAlive(false);
            continue;
        }
        res->model = model;
        // The copy owns its model, so its resource deletes it.
        res->modelShared = 0;
        res->record = resource_->record;
        // An index outside the stage's object scripts counts as the placeholder's own.
        StageScriptImage image = copy.script >= 0 ? stage->GetResource().ObjectScript(copy.script) : nullptr;
        if (image)
            res->TakeScript(image, copy.script);
        else
            res->TakeScript(resource_->image, resource_->scriptIndex);
        task->SetObjectName(objectName_);
        // Setup takes ownership of res. With an index base of 40, record 2 gets index 42.
        task->Setup(indexBase_ + j, stage, res);
        // Written after Setup, because Setup sets the position from the mesh origin and fills the
        // saved values itself. Both sets are overwritten, so the copy stands at its record's place
        // now and returns there on a reset.
        std::memcpy(task->position, copy.position, sizeof copy.position);
        std::memcpy(task->rotation, copy.rotation, sizeof copy.rotation);
        std::memcpy(task->scale, copy.scale, sizeof copy.scale);
        std::memcpy(task->savedPosition, copy.position, sizeof copy.position);
        std::memcpy(task->savedRotation, copy.rotation, sizeof copy.rotation);
        std::memcpy(task->savedScale, copy.scale, sizeof copy.scale);
        stage->AddObject(task);
    }
}

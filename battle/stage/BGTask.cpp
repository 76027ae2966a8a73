/*
 * Loads a stage, creates its objects and runs them each step. SetStagePath and RequestLoad start
 * the file read, and Initialise is called until the read is over; it then builds the resource,
 * runs the stage script's init and creates one task or bare model per object. Step moves the stage
 * itself before its child tasks. The resource owns the models the objects use, so tear-down lets
 * the objects go before it unloads. The clear colour found at the start is put back at the end.
 */
#include "battle/stage/BGTask.h"

#include <algorithm>

#include "actor/KDScript.h"
#include "app/Application.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextMath.h"
#include "engine/NextModel.h"
#include "engine/NextRandom.h"
#include "engine/NextShader.h"

namespace {

// Level for models that are put into the scene without a task of their own.
constexpr uint32_t kBareModelLevel = 2;

uint32_t CurrentClearColour() {
    CApplication* app = GetApplication();
    // Opaque black stands in when there is no application to ask.
    return app ? app->GetClearColor() : 0xFF000000u;
}

void PutClearColour(uint32_t argb) {
    if (CApplication* app = GetApplication()) app->SetClearColor(argb);
}

}  // namespace

// Channels are masked to their low eight bits, not clamped: 256 becomes 0 and -1 becomes 255. Red
// 16, green 32 and blue 48 give 0xFF102030.
uint32_t StageClearColour(int32_t red, int32_t green, int32_t blue) {
    return 0xFF000000u | (uint32_t(red) & 0xFF) << 16 | (uint32_t(green) & 0xFF) << 8 | (uint32_t(blue) & 0xFF);
}

// The fraction is dropped and the low eight bits are scaled to 0..1, so 127.9 gives 127/255, and
// 256 wraps to 0.
float StageFogChannel(float value) { return static_cast<float>(NextMath::SaturatingTrunc(value) & 0xFF) / 255.0f; }

BGTask::BGTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : BGCharaTask(manager, scene, priority) {
    children_ = CNextTaskManager::Create(scene, "BGTASKMN");
    // Saved now, so that a stage whose file failed still puts back what it found.
    savedClearColour_ = CurrentClearColour();
}

// The order matters. Placeholders run under the stage's own manager, not children_, so they may
// live on and must drop their link to the stage first. The child tasks go while the models still
// exist, and the script is detached before it is deleted.
BGTask::~BGTask() {
    ForgetPlaceholders();
    if (children_) children_->Release();
    children_ = nullptr;
    objects_.clear();
    AttachScript(nullptr);
    resource_.Unload();
    delete script_;
    script_ = nullptr;
    PutClearColour(savedClearColour_);
}

void BGTask::ForgetPlaceholders() {
    for (BGCharaTask* p : placeholders_) p->ForgetStage();
    placeholders_.clear();
}

void BGTask::SetStagePath(const std::string& path) {
    size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos) cut = path.find_last_of('/');
    if (cut == std::string::npos) {
        directory_.clear();
        baseName_ = path;
    } else {
        directory_ = path.substr(0, cut + 1);
        baseName_ = path.substr(cut + 1);
    }
}

bool BGTask::RequestLoad() {
    if (!loadRequested_) {
        loadRequested_ = true;
        // An empty name names no file: Build fails on the empty image.
        if (!baseName_.empty()) {
            // The three requests belong together in this order: the read must find the stage's
            // directory set, and later reads must not.
            NextFile::RequestSetDirectory(directory_.c_str());
            read_ = NextFile::RequestRead((baseName_ + ".bin").c_str(), &resource_.FileImage());
            NextFile::RequestResetDirectory();
        }
    }
    // Set as soon as the read is asked for; waiting for its end is left to Initialise.
    loaded_ = 1;
    return true;
}

// False means the read is still going on and the call must be repeated.
bool BGTask::Initialise() {
    if (initialised_) return true;
    if (read_ != 0 && NextFile::IsRequestBusy(read_)) return false;
    read_ = 0;
    if (!resource_.Build(GetGraphic())) {
        NextDebug::Printf("BGTask: stage \"%s\" did not build; the battle runs without it\n", baseName_.c_str());
        return true;
    }
    if (const StageScriptImage& image = resource_.StageScript()) {
        script_ = CKDScript::Create(image->data(), image->size());
        AttachScript(script_);
    }
    // Taken again because the colour may have changed since construction, and before the script's
    // init, which can set a new one through SetCharaStateValue.
    savedClearColour_ = CurrentClearColour();
    if (script_) RunScriptInit();
    CreateObjects();
    initialised_ = 1;
    return true;
}

void BGTask::CreateObjects() {
    const int32_t n = resource_.ModelCount();
    const bool hasObjectScripts = resource_.ObjectScriptCount() > 0;
    for (int32_t i = 0; i < n; ++i) {
        const StageObjectRecord* record = resource_.Record(i);
        CNextAffModelManager* model = resource_.Model(i);
        if (!record || !model) continue;
        // Objects stand ten priority steps apart: object 3 runs at the stage's priority plus 30.
        const uint32_t priority = GetPriority() + 10u * uint32_t(i);
        const StageCopyList* copies = resource_.CopyList(i);
        BGCharaTask* task = nullptr;
        // A list without records still takes this branch. The task is remembered so that the
        // destructor can tell it the stage is gone.
        if (copies) {
            task = BGCopyModelFactory::Create(GetManager(), GetScene(), priority, copies);
            if (task) placeholders_.push_back(task);
        } else {
            task = CreateObjectTask(record->name, priority);
        }
        // Without a task the model is drawn straight from the scene, and one with both bones and
        // meshes is placed at its first mesh's offset.
        if (!task) {
            model->AddToScene(GetScene(), TaskPriority(kBareModelLevel) + uint32_t(i));
            const CNextKineticData* skeleton = model->Kinetic().GetData();
            if (skeleton && skeleton->GetBoneCount() > 0 && model->MeshCount() > 0)
                model->position = model->Mesh(0)->offset;
            continue;
        }
        task->SetObjectName(record->name);
        AddObject(task);
        auto* res = new (std::nothrow) BGCharaResource;
        if (res) {
            res->model = model;
            // The model remains the property of resource_; the task only borrows it.
            res->modelShared = 1;
            res->record = *record;
            // An index outside the file's object scripts counts as none.
            if (hasObjectScripts && record->script >= 0)
                res->TakeScript(resource_.ObjectScript(record->script), record->script);
        }
        task->Setup(10 * i, this, res);
    }
}

BGCharaTask* BGTask::CreateObjectTask(ActionKey, uint32_t priority) {
    return BGStandTask::Create(children_, GetScene(), priority);
}

void BGTask::AddObject(BGCharaTask* object) {
    if (object) objects_.push_back(object);
}

// A copy placeholder is in both lists and has to leave both, or ForgetPlaceholders would later
// call an object that no longer exists.
void BGTask::RemoveObject(BGCharaTask* object) {
    auto it = std::find(objects_.begin(), objects_.end(), object);
    if (it != objects_.end()) objects_.erase(it);
    auto p = std::find(placeholders_.begin(), placeholders_.end(), object);
    if (p != placeholders_.end()) placeholders_.erase(p);
}

void BGTask::DrawRandomValues() {
    for (uint32_t& v : random_) {
        IncrementRandomDrawCounter();
        v = RandomUInt32();
    }
}

// The stage's action handler and script run first and the random values are drawn anew, so the
// children work with this step's state.
void BGTask::Step() {
    CallActionHandler();
    RunScript();
    DrawRandomValues();
    if (children_) children_->Run();
}

// The script's closing part needs the stage alive, so it runs before the delete. The destructor
// then restores the saved clear colour, whatever that part has set.
void BGTask::OnDead() {
    if (script_) RunScriptOut();
    delete this;
}

// --- script hooks -------------------------------------------------------------------------

void BGTask::SetCharaStateValue(int32_t kind, int32_t count, const int32_t* values) {
    if (kind != 6 || count < 3 || !values) return;
    PutClearColour(StageClearColour(values[0], values[1], values[2]));
}

void BGTask::SetCharaStateFloat(int32_t kind, int32_t count, const float* values) {
    // Three values are required for both kinds, although the fog range uses only the first two.
    if (count < 3 || !values) return;
    if (kind == 1) {
        NextShader::SetFogRange(values[0], values[1]);
    } else if (kind == 2) {
        const float colour[4] = {StageFogChannel(values[0]), StageFogChannel(values[1]), StageFogChannel(values[2]),
                                 1.0f};
        NextShader::SetFogColor(colour);
    }
}

void BGTask::SetStageBit(int32_t bit, int32_t on) {
    // Keeps the shift below within the bits of the word, since shifting by a negative or too large
    // number is undefined.
    if (!IsStageBitNumber(bit)) return;
    if (on)
        stageBits_ |= 1u << bit;
    else
        stageBits_ &= ~(1u << bit);
}

bool BGTask::TestStageBit(int32_t bit) { return IsStageBitNumber(bit) && (stageBits_ >> bit) & 1u; }

// Story mode hides it whatever the flag says.
bool BGTask::IsGobDisplayed() {
    if (GameStateMode() == GameMode::Story) return false;
    return gobDisplay != 0;
}

// Also clears all the stage bits, so nothing the last battle set there carries over.
void BGTask::ResetForBattle() {
    ChangeAction(returnAction_);
    stageBits_ = 0;
}

// The entrance gives way to "Stand0" once its script pass has ended.
void BGTask::Appear_Update() {
    if (scriptState.passEnded) ChangeAction("Stand0");
}

// Stage objects: a scripted actor bound to one model of the stage file. It
// plays model clips, runs its own action script, answers the battle's
// broadcast events (battle start, screen shake, round result, a fighter's
// hard fall, objects shown or hidden), shares 32 flag bits with its stage and
// carries bone-attached effects. BGStandTask is the plain object and
// BGCopyModelFactory the hidden placeholder that turns a copy list into
// objects sharing one model.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "actor/CharaTask.h"
#include "app/ModelClipPlayer.h"
#include "engine/Math3D.h"
#include "battle/stage/BGResource.h"

class BGTask;
class CKDScript;
class CNextAffModelManager;

// What one object runs on: its model, script and record.
class BGCharaResource {
public:
    BGCharaResource() = default;
    virtual ~BGCharaResource();
    BGCharaResource(const BGCharaResource&) = delete;
    BGCharaResource& operator=(const BGCharaResource&) = delete;

    // Binds a script to image (kept alive here); none when it is not a
    // compiled script.
    void TakeScript(StageScriptImage image, int32_t index);
    // Leaves the model to its owner.
    void ForgetModel() { model = nullptr; }

    CNextAffModelManager* model = nullptr;
    CKDScript* script = nullptr;
    StageScriptImage image;
    int32_t modelShared = 1;
    int32_t scriptIndex = -1;
    StageObjectRecord record;
};

class BGCharaTask : public CharaTask {
public:
    static constexpr int kActionCount = 22;
    using Handler = void (BGCharaTask::*)();
    struct ShortActionTableEntry {
        ActionKey name;
        Handler handler;
    };

    BGCharaTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~BGCharaTask() override;

    // The 22 rows of the BG action table in their written order (the table's
    // static initialisation).
    static std::array<ShortActionTableEntry, kActionCount> ActionTableInit();
    // Sorts the BG action table once (start-up); true when it is in order.
    static bool SortActionTable();
    static const ShortActionTableEntry* ActionTable();

    void ResetFields();
    void SetObjectName(ActionKey name) { objectName_ = name; }
    ActionKey GetObjectName() const { return objectName_; }

    // --- operations after CharaTask's ----------------------------------------
    virtual void Reserved() {}
    virtual const ShortActionTableEntry* GetOwnActionTable() { return nullptr; }
    virtual int32_t GetOwnActionCount() { return 0; }
    virtual void Stand_Update() {}
    virtual void Walk_Update() {}
    virtual void Appear_Update() {}
    virtual void Down0_Update() {}
    virtual void Down1_Update() {}
    virtual void Win0_Update() {}
    virtual void Lose0_Update() {}
    virtual void Win1_Update() {}
    virtual void Lose1_Update() {}
    virtual void Draw0_Update() {}
    virtual void ApplyPosition();
    virtual void ApplyRotation();
    virtual void ApplyScale();
    virtual void UpdateAttachedEffects();
    // Takes ownership of resource.
    virtual void Setup(int32_t indexBase, BGTask* owner, BGCharaResource* resource);
    virtual void OnSetupDone() {}
    virtual void PreStep() {}
    virtual const m3d::Mat4* GetParentMatrix() { return nullptr; }
    virtual void OnScreenShake() {}
    virtual void SetVisible(int32_t flag) { visible_ = flag != 0 ? 1 : 0; }
    virtual void StartAppear() {}
    virtual void ResetForBattle();
    virtual void OnRoundResult(const CharaEvent& e);
    virtual void OnFighterDown(const CharaEvent& e);
    virtual void SetMeshClip(int32_t mesh, bool flag);
    virtual void SetMeshCloth(int32_t mesh, bool flag);
    virtual void SetCullMode(int32_t mesh, int32_t mode);
    virtual void SetMeshFog(int32_t mesh, bool flag);
    virtual void SetOwnBit(int32_t bit, int32_t on);
    virtual bool TestOwnBit(int32_t bit);
    virtual void SetStageBit(int32_t bit, int32_t on);
    virtual bool TestStageBit(int32_t bit);
    virtual bool IsDancerAppearing();
    virtual bool IsGobDisplayed();

    // --- CharaTask and CNextTask operations ----------------------------------
    void OnDead() override;
    void Step() override;
    void LateUpdate() override;
    void ResolvePlacement(const EffectPlacement& block, EffectEvent& out) override;
    void SetMotion(int32_t clip, bool loop) override;
    void SetMotionStartFrame(int32_t frame, int32_t word) override;
    void SetMotionDuration(int32_t n) override;
    int32_t GetMotionNo() override;
    float GetMotionFrame() override;
    float GetMotionProgress() override;
    bool IsMotionEnd() override;
    void SetMotionTime(float t) override;
    void SetMeshDisplay(int32_t index, int32_t value) override;
    void SetUVScrollPos(int32_t material, int32_t channel, float u, float v) override;
    void SetUVScrollSpeed(int32_t material, int32_t channel, float u, float v) override;
    void SetCharaStateValue(int32_t kind, int32_t count, const int32_t* values) override;
    float* GetBonePosition(int32_t bone, float out[3]) override;
    float* GetBoneMatrix(int32_t bone, float out[16]) override;
    int32_t EvalScriptCondition(const ScriptParams& p) override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    CharaHandler GetActionHandler(ActionKey key) override;
    void OnCharaEvent(const CharaEvent& e) override;

    // --- state ---------------------------------------------------------------
    CNextAffModelManager* GetModel() const { return resource_ ? resource_->model : nullptr; }
    BGCharaResource* GetResource() const { return resource_.get(); }
    ModelClipPlayer& GetClipPlayer() { return clip_; }
    BGTask* GetOwnerStage() const { return owner_; }
    int32_t GetIndexBase() const { return indexBase_; }
    int32_t GetDrawPriority() const { return drawPriority_; }
    bool IsVisible() const { return visible_ != 0; }
    ActionKey GetReturnAction() const { return returnAction_; }
    uint32_t GetOwnBits() const { return ownBits_; }
    bool KeepsOnReset() const { return keepOnReset_ != 0; }
    int32_t IgnoresEvents() const { return ignoreEvents_; }
    // The stage went away first: forget what was its.
    void ForgetStage();

    float scale[3] = {1, 1, 1};
    float savedPosition[3] = {};
    float savedRotation[3] = {};
    float savedScale[3] = {1, 1, 1};

protected:
    // Changes action through the script when there is one, else selects the
    // handler.
    void EnterAction(ActionKey key);
    bool HasScriptAction(ActionKey key) const;

    ModelClipPlayer clip_;
    std::unique_ptr<BGCharaResource> resource_;
    int32_t indexBase_ = 0;
    BGTask* owner_ = nullptr;
    ActionKey objectName_;
    int32_t keepOnReset_ = 0;
    int32_t visible_ = 1;
    int32_t ignoreEvents_ = 0;
    int32_t ignoreFighterDown_ = 0;
    int32_t ignoreRoundResult_ = 0;
    int32_t drawPriority_ = 0;
    ActionKey returnAction_{"Stand0"};
    uint32_t ownBits_ = 0;
};

// The plain object: its "Down0" raises the script signal after a short,
// random multiple of 3 frames, which staggers a crowd.
class BGStandTask : public BGCharaTask {
public:
    static BGStandTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    using BGCharaTask::BGCharaTask;
    void Down0_Update() override;

    int32_t countdown = 0;
};

// The placeholder of a copy list: hidden, steps nothing, and makes one object
// per copy record once set up.
class BGCopyModelFactory : public BGCharaTask {
public:
    static BGCopyModelFactory* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority,
                                      const StageCopyList* list);
    BGCopyModelFactory(INextTaskManager* manager, CNextScene* scene, uint32_t priority, const StageCopyList* list);

    void Step() override {}
    void LateUpdate() override {}
    void OnSetupDone() override { CreateCopies(); }
    void SetVisible(int32_t) override {}
    void ResetForBattle() override;

    void CreateCopies();
    const StageCopyList* GetCopyList() const { return list_; }

private:
    void Hide();
    const StageCopyList* list_;
};

// A flag bit number is 0..31; others touch nothing.
inline bool IsStageBitNumber(int32_t bit) { return bit >= 0 && bit < 32; }

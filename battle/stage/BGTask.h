// The stage of a battle: one task that loads the stage file "data\bg\<name>.bin",
// owns its models, motions and scripts, runs one object task per object in a
// task manager of its own, runs the stage's own action script and lets it set
// the screen's clear colour and the fog. The stage classes (BGStages.h) differ
// only in which object task a name makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/stage/BGCharaTask.h"
#include "battle/stage/BGResource.h"

class CKDScript;

namespace StageKind {
enum : int32_t {
    Planet = 0,
    Town,
    Church,
    Oriental,
    Desert,
    Forest,
    Ship,
    Water,
    Dwarf,
    Darkness,
    Midtown,
    Sunset,
    Count
};
}

class BGTask : public BGCharaTask {
public:
    static constexpr uint32_t kPriority = 1000;
    static constexpr int kRandomValues = 4;

    // The stage task of a kind in manager and scene; null when it cannot be
    // made. A kind outside 0..11 makes a plain stage whose empty name names
    // no file.
    static BGTask* CreateStage(int32_t kind, INextTaskManager* manager, CNextScene* scene);
    // The stage name of a kind; "" outside 0..11.
    static const char* StageName(int32_t kind);

    BGTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~BGTask() override;

    // Splits the path at its last '\' (else '/') into directory and base name.
    void SetStagePath(const std::string& path);
    const std::string& GetDirectory() const { return directory_; }
    const std::string& GetBaseName() const { return baseName_; }

    bool RequestLoad() override;
    // Builds the stage from its file image; with a bad file the stage runs
    // on empty. Waits while the read is still on its way.
    bool Initialise() override;
    void Step() override;
    void Update() override {}
    void LateUpdate() override {}
    void OnDead() override;

    virtual void CreateObjects();
    // The object task for a name at a task priority (the plain object here).
    virtual BGCharaTask* CreateObjectTask(ActionKey name, uint32_t priority);

    // --- what the stage answers in its own way -------------------------------
    void SetStageBit(int32_t bit, int32_t on) override;
    bool TestStageBit(int32_t bit) override;
    void SetOwnBit(int32_t, int32_t) override {}
    bool TestOwnBit(int32_t) override { return false; }
    bool IsGobDisplayed() override;
    void ResetForBattle() override;
    void Appear_Update() override;
    void SetCharaStateValue(int32_t kind, int32_t count, const int32_t* values) override;
    void SetCharaStateFloat(int32_t kind, int32_t count, const float* values) override;
    void OnScreenShake() override {}
    void OnRoundResult(const CharaEvent&) override {}
    void OnFighterDown(const CharaEvent&) override {}
    void SetVisible(int32_t) override {}
    void SetMeshClip(int32_t, bool) override {}
    void SetMeshCloth(int32_t, bool) override {}
    void SetCullMode(int32_t, int32_t) override {}
    void SetMeshFog(int32_t, bool) override {}

    // --- objects ---------------------------------------------------------------
    void AddObject(BGCharaTask* object);
    // Removes the first entry equal to object.
    void RemoveObject(BGCharaTask* object);
    const std::vector<BGCharaTask*>& Objects() const { return objects_; }
    BGResource& GetResource() { return resource_; }
    INextTaskManager* GetChildManager() const { return children_; }
    CKDScript* GetStageScript() const { return script_; }

    uint32_t GetStageBits() const { return stageBits_; }
    const uint32_t* GetRandomValues() const { return random_; }
    int32_t gobDisplay = 1;

protected:
    void DrawRandomValues();
    void ForgetPlaceholders();

    INextTaskManager* children_ = nullptr;
    BGResource resource_;
    std::vector<BGCharaTask*> objects_;
    std::vector<BGCharaTask*> placeholders_;  // in the stage's own manager
    std::string directory_;
    std::string baseName_;
    CKDScript* script_ = nullptr;
    uint32_t random_[kRandomValues] = {};
    uint32_t savedClearColour_ = 0;
    uint32_t stageBits_ = 0;
    NextRequestHandle read_ = 0;
    bool loadRequested_ = false;
};

// The colour word of the stage script's clear colour (alpha 255).
uint32_t StageClearColour(int32_t red, int32_t green, int32_t blue);
// A fog colour channel from a script float: saturated (NaN 0), cut to 8 bits.
float StageFogChannel(float value);

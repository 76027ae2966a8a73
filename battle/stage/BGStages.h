// The stage classes, one per stage kind, and the object classes of the
// planet and the ship. A class differs from the plain stage only in which
// object task a name makes and, for the ship, in its battle-start reset.
#pragma once

#include "battle/stage/BGTask.h"

#define KD_PLAIN_STAGE(Name)                                                                              \
    class Name : public BGTask {                                                                          \
    public:                                                                                               \
        static BGTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);           \
        static int StaticInit() { return 0; }                                                             \
        using BGTask::BGTask;                                                                             \
    };

KD_PLAIN_STAGE(BGTown)
KD_PLAIN_STAGE(BGChurch)
KD_PLAIN_STAGE(BGOriental)
KD_PLAIN_STAGE(BGDesert)
KD_PLAIN_STAGE(BGForest)
KD_PLAIN_STAGE(BGWater)
KD_PLAIN_STAGE(BGDwarf)
KD_PLAIN_STAGE(BGDarkness)
KD_PLAIN_STAGE(BGSunset)
#undef KD_PLAIN_STAGE

class BGPlanet : public BGTask {
public:
    static BGTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static int StaticInit() { return 0; }
    using BGTask::BGTask;
    BGCharaTask* CreateObjectTask(ActionKey name, uint32_t priority) override;
};

class BGShip : public BGTask {
public:
    static BGTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    static int StaticInit() { return 0; }
    using BGTask::BGTask;
    BGCharaTask* CreateObjectTask(ActionKey name, uint32_t priority) override;
    // Back to "Stand0"; the stage's flag bits stay.
    void ResetForBattle() override;
};

// "planet": its fall reaction signals 50 frames into "Down0".
class PlanetTask : public BGCharaTask {
public:
    PlanetTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    void Down0_Update() override;
    void Stand_Update() override {}

    int32_t frames = 0;
};

// "pnusa": signals 0, 2, ... 10 frames into "Down0", at random.
class UsaTask : public BGCharaTask {
public:
    UsaTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    void Down0_Update() override;
    void Stand_Update() override {}

    int32_t countdown = 0;
};

class ShipCharaTask : public BGCharaTask {
public:
    using BGCharaTask::BGCharaTask;
};

// The ship's crowd ("MOA", "MOB", "MOC"): cheers or groans as the Captain
// wins or falls.
class ShipMobTask : public BGCharaTask {
public:
    using BGCharaTask::BGCharaTask;
    void OnRoundResult(const CharaEvent& e) override;
    void OnFighterDown(const CharaEvent& e) override;
    void OnScreenShake() override {}
};

// Registers the BG action table's sort and the stage classes' start-up hooks.
void RegisterStageModules();

// Helpers of the stage tests: scripts compiled in process, stage files made
// by the content kit, and a stage built from bytes on a task manager of its
// own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/CharaTask.h"
#include "app/Application.h"
#include "battle/stage/BGCharaTask.h"
#include "battle/stage/BGStages.h"
#include "battle/stage/BGTask.h"
#include "engine/NextRandom.h"
#include "engine/NextTask.h"
#include "scriptc/KrtParser.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"
#include "tools/kit/StageWriter.h"

namespace stagetest {

inline kit::Bytes Compile(const std::string& text) {
    kit::Bytes object;
    std::string messages;
    krt::Reporter rep;
    rep.compile = [&messages](const char* m) { messages += m; };
    rep.preprocess = rep.compile;
    EXPECT_TRUE(krt::CompileText(text, object, rep)) << messages << "\n" << text;
    return object;
}

// Clear colour (10, 20, 30), fog 100..900 in (255, 128, 0), then "Stand0".
inline const char* kStageScript = R"(
Initialize { _SetCharaState(6, 10, 20, 30, 0); _SetCharaStateF(1, 100, 900, 0, 0); _SetCharaStateF(2, 255, 128, 0, 0); NextActionSet("Stand0", 0); }
Action "Stand0" { loop { WaitCount(1000); } }
)";

// Answers a round result with "Win0" and a fall with "Down0", which goes
// back to "Stand0" once the object's signal came.
inline const char* kObjectScript = R"(
Initialize { NextActionSet("Stand0", 0); }
Action "Stand0" { in { _Motion(0, 0, 0, 1); } loop { WaitCount(1000); } }
Action "Stand10" { loop { WaitCount(1000); } }
Action "Win0" { loop { WaitCount(1000); } }
Action "Lose0" { loop { WaitCount(1000); } }
Action "Down0" { loop { _WaitSignal(0, 0, 0); NextActionSet("Stand0", 0); } }
Action "Down1" { loop { WaitCount(1000); } }
Action "Bits" { in { _SendMessage(5, 3, 1, 0, 0); _SendMessage(6, 4, 1, 0, 0); _SendMessage(5, 40, 1, 0, 0); } loop { WaitCount(1000); } }
Action "Deaf" { in { _SetCharaState(3, 0, 0, 0, 0); } loop { WaitCount(1000); } }
)";

// A land plane (no skeleton) and a bar with the bending motion.
inline kit::StageSpec TwoObjectStage() {
    kit::StageSpec s;
    s.objects.push_back({"land", -1, -1, 2, kit::LandPlane(), {}});
    s.objects.push_back({"bar", 0, -1, 0, kit::SkinnedBar(), {0}});
    s.motions.push_back(kit::BendMotion());
    s.stageScript = Compile(kStageScript);
    s.objectScripts.push_back(Compile(kObjectScript));
    return s;
}

// A stage of one kind built from bytes: its own task manager, the stage in
// it, built at once (no loader).
struct BuiltStage {
    INextTaskManager* manager = nullptr;
    BGTask* stage = nullptr;
    bool built = false;

    BuiltStage(int32_t kind, const kit::Bytes& file) {
        BGCharaTask::SortActionTable();
        manager = CNextTaskManager::Create(nullptr, "TEST");
        stage = BGTask::CreateStage(kind, manager, nullptr);
        if (!stage) return;
        stage->GetResource().SetFileImage(file.data(), file.size());
        stage->Initialise();
        built = stage->IsInitialised();
    }
    ~BuiltStage() {
        if (manager) manager->Release();
        ResetCharaEvents();
    }
    BuiltStage(const BuiltStage&) = delete;
    BuiltStage& operator=(const BuiltStage&) = delete;

    void Frame() { manager->Run(); }
    BGCharaTask* Object(size_t i) const { return i < stage->Objects().size() ? stage->Objects()[i] : nullptr; }
};

inline std::string Key(const ActionKey& k) {
    char text[9] = {};
    for (int i = 0; i < 8; ++i) text[i] = static_cast<char>(k.name[i]);
    return text;
}

}  // namespace stagetest

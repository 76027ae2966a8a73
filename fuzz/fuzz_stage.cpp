// Feeds arbitrary bytes to the stage file's Build, then runs what it accepts
// as a stage for a few frames (objects, copies, scripts, events). The first
// byte picks a stage of the content kit (two objects, a copy list, none) and
// whether the rest is taken as it is or laid (XOR) over that stage, so the
// checks past the pack's table are reached at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "actor/CharaEvent.h"
#include "battle/stage/BGStages.h"
#include "battle/stage/BGTask.h"
#include "engine/NextTask.h"
#include "scriptc/KrtParser.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"
#include "tools/kit/StageWriter.h"

namespace {

kit::Bytes Compile(const char* text) {
    kit::Bytes object;
    krt::Reporter rep;
    rep.compile = [](const char*) {};
    rep.preprocess = rep.compile;
    krt::CompileText(text, object, rep);
    return object;
}

std::vector<kit::Bytes> Seeds() {
    const kit::Bytes stage = Compile(
        "Initialize { _SetCharaState(6, 1, 2, 3, 0); NextActionSet(\"Stand0\", 0); }\n"
        "Action \"Stand0\" { loop { WaitCount(10); } }\n");
    const kit::Bytes object = Compile(
        "Initialize { NextActionSet(\"Stand0\", 0); }\n"
        "Action \"Stand0\" { in { _Motion(0, 0, 0, 1); } loop { WaitCount(5); } }\n"
        "Action \"Down0\" { loop { _WaitSignal(0, 0, 0); NextActionSet(\"Stand0\", 0); } }\n");
    kit::StageSpec two;
    two.objects.push_back({"land", -1, -1, 2, kit::LandPlane(), {}});
    two.objects.push_back({"bar", 0, -1, 0, kit::SkinnedBar(), {0}});
    two.motions = {kit::BendMotion()};
    two.stageScript = stage;
    two.objectScripts = {object};
    kit::StageSpec copies = two;
    copies.objects[1].copyList = 0;
    copies.copyLists = {{{{1, 0, 0}}, {{2, 0, 0}, {0, 1, 0}, {2, 2, 2}, 0}, {{3, 0, 0}}}};
    kit::StageSpec none;
    none.stageScript = stage;
    return {kit::WriteStage(two), kit::WriteStage(copies), kit::WriteStage(none)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const std::vector<kit::Bytes> seeds = Seeds();
    static const bool sorted = BGCharaTask::SortActionTable();
    (void)sorted;
    std::vector<uint8_t> buffer(data + 1, data + size);
    if (data[0] & 0x80) {
        std::vector<uint8_t> base = seeds[data[0] % seeds.size()];
        for (size_t i = 0; i < buffer.size() && i < base.size(); ++i) base[i] ^= buffer[i];
        buffer = std::move(base);
    }
    INextTaskManager* manager = CNextTaskManager::Create(nullptr, "FUZZ");
    if (!manager) return 0;
    const int32_t kind = (data[0] & 0x7F) % 13;  // 12: a plain stage
    if (BGTask* stage = BGTask::CreateStage(kind, manager, nullptr)) {
        stage->GetResource().SetFileImage(buffer.data(), buffer.size());
        stage->Initialise();
        for (int f = 0; f < 4; ++f) {
            if (f == 1) PostCharaEvent15(0);
            if (f == 2) PostCharaEvent7(0);
            FlushCharaEvents();
            manager->Run();
        }
    }
    manager->Release();
    ResetCharaEvents();
    return 0;
}

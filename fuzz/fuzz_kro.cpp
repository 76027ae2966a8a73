// Binds arbitrary bytes as a compiled action script and runs every section
// it holds on an actor for a few frames: a bad image gives no script, a
// good one never reads outside itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/CharaTask.h"
#include "actor/KDScript.h"
#include "engine/NextRandom.h"

namespace {

class FuzzActor : public CharaTask {
public:
    FuzzActor() : CharaTask(0, nullptr, nullptr, 0) {}
    float GetMotionFrame() override { return float(frames_); }
    float GetMotionProgress() override { return float(frames_ % 10) / 10.0f; }
    bool IsMotionEnd() override { return frames_ % 7 == 0; }
    void Tick() { ++frames_; }

private:
    int frames_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    CKDScript* script = CKDScript::Create(image.data(), image.size());
    if (!script) return 0;
    RandomSeed(1);
    SetRandomDrawCounter(0);
    ResetCharaEvents();
    const CKDScriptData& d = script->Data();
    if (d.initList + 8 > image.size()) std::abort();
    {
        FuzzActor target;
        FuzzActor actor;
        actor.AddLink(&target);
        actor.AttachScript(script);
        const uint32_t sections = d.count < 16 ? d.count : 16;
        for (uint32_t i = 0; i < sections; ++i) {
            ActionKey key = ActionKey::FromBytes(image.data() + d.table + i * kro::kSectionSize);
            actor.ChangeAction(key);
            for (int f = 0; f < 6; ++f) {
                actor.Tick();
                actor.RunScript();
                actor.CallActionHandler();
                actor.StepVertical();
                actor.StepHorizontal();
                TickAllCharaTasks();
                FlushCharaEvents();
            }
        }
        actor.ChangeAction("NotFound");
        actor.RunScript();
    }
    delete script;
    return 0;
}

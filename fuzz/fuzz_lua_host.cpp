// Random story scripts: the input is loaded as a chunk and run as the
// scene's entry for 60 frames under every script function, with a capped
// allocator and a small instruction budget. Errors end the entry; nothing
// may crash or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/NextTask.h"
#include "story/EventManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    using kdcs::event::EventManagerTask;
    static const bool limited = [] {
        kdcs::event::ScriptLimits limits;
        limits.memoryCap = 4u << 20;
        limits.instructionBudget = 200000;
        EventManagerTask::SetScriptLimits(limits);
        return true;
    }();
    (void)limited;
    CNextTaskManager* tasks = CNextTaskManager::Create(nullptr, "fuzz");
    EventManagerTask* manager = EventManagerTask::Create(0, tasks, nullptr);
    manager->Initialise();
    const std::string chunk(reinterpret_cast<const char*>(data), size);
    if (kdcs::event::IEventScript* s = manager->Script()) {
        s->Load(chunk.data(), chunk.size());
        const std::string entry = "function Main00A()\n" + chunk + "\nend";
        s->Load(entry.data(), entry.size());
    }
    for (int frame = 0; frame < 60; ++frame) tasks->Run();
    tasks->Release();
    return 0;
}

// Resident tasks that other parts make for the application: at start-up the
// application has them made under its task manager and its second draw list
// (the front end's storage task and loading indicator), and at shut-down it
// has them forgotten. A part installs the hooks before the application
// starts; without them the application runs without those tasks.
#pragma once

#include <cstdint>

class CNextScene;
class INextTaskManager;

struct ResidentTaskHooks {
    void (*make)(INextTaskManager* manager, CNextScene* drawList, int32_t renderWidth,
                 int32_t renderHeight) = nullptr;
    void (*forget)() = nullptr;
};
void SetResidentTaskHooks(const ResidentTaskHooks& hooks);
const ResidentTaskHooks& GetResidentTaskHooks();

/*
 * Provides the factory, which reports exhausted memory as null instead of throwing.
 */
#include "effects/EffectTemplateTask.h"

#include <new>

EffectTask* EffectTemplateTask::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) EffectTemplateTask(manager, scene, taskPriority);
}

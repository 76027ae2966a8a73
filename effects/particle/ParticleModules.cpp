// The particle resources' start-up entries: the pack is read with the other
// resident data, built once the loader is idle, and the effect made after it;
// at shut-down the effect goes first, the resources after it.
#include "app/Application.h"
#include "app/StartupList.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"

namespace {

int LoadParticleResources() {
    CParticleTask::PollResources();
    NextFile::WaitIdle();
    return CParticleTask::LoadResources();
}

int CreateParticleShader() {
    CNextGraphic* graphic = CParticleTask::Graphic();
    CParticleTask::CreateShader(graphic ? graphic->Device() : nullptr);
    return 0;
}

}  // namespace

void RegisterParticleModules() {
    StartupList& list = GetStartupList();
    list.Register({StartupPhase::ResidentData, 1200, "particle pack", LoadParticleResources,
                   CParticleTask::ReleaseResources});
    list.Register({StartupPhase::ResidentData, 1210, "particle effect", CreateParticleShader,
                   CParticleTask::ReleaseShader});
}

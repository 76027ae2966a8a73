// Entry of the game program.
#include <string>

#include "actor/ActorStartup.h"
#include "actor/FighterFx.h"
#include "actor/PlayerModel.h"
#include "app/AppInit.h"
#include "arcade/ArcadeScreens.h"
#include "app/CompiledArchives.h"
#include "battle/BattleModules.h"
#include "effects/particle/ParticleTask.h"
#include "effects/EffectModules.h"
#include "effects/trail/TrackEffect.h"
#include "battle/BattleStart.h"
#include "chara_effects/CharaEffectFactories.h"
#include "fighters/FighterModules.h"
#include "frontend/FrontendModules.h"
#include "online/OnlineModules.h"
#include "story/StoryEventSeq.h"
#include "story/StoryPauseMenu.h"
#include "engine/NextDebug.h"
#include "platform/headless.h"
#include "platform/os.h"

int main(int argc, char** argv) {
    // KD10_DEBUG=1 turns on the debug output; KD10_VERIFY_ARCHIVES=1 reads
    // every packed member once at start and fails when one does not come back
    // whole. The headless driving variables are read by the platform layer
    // (platform/headless.h).
    NextDebug::SetEnabled(plat::GetEnv("KD10_DEBUG") == "1");
    plat::InstallQuitSignals();
    plat::GetHeadlessDriver().LoadFromEnvironment();

    RegisterActorModules();
    RegisterFighterModules();
    RegisterFighterFxModules();
    RegisterFighterModelModules();
    RegisterBattleModules();
    RegisterParticleModules();
    RegisterEffectModules();
    RegisterCharaEffectModules();
    RegisterTrackEffectModules();
    RegisterFrontendModules();
    RegisterArcadeModules();
    RegisterOnlineModules();
    kdcs::RegisterStoryModules();
    kdcs::RegisterStoryPauseMenu();
    ApplyBattleEnvironment();

    EntryOptions options;
    options.archives = g_CompiledArchives;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) options.commandLine += ' ';
        options.commandLine += argv[i];
    }
    options.verifyArchives = plat::GetEnv("KD10_VERIFY_ARCHIVES") == "1";
    return GameEntry(options);
}

/*
 * Starts a chosen battle where the logos would come, and logs a hash of the battle's state each
 * frame. A text is parsed into a request, installing it keeps a copy and replaces the logos'
 * creator, and that replacement later fills the game state and makes the battle. The hash log
 * works apart from this, through a frame hook that is set only while its file is open.
 */
#include "battle/BattleStart.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <string>

#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "app/SequenceFactory.h"
#include "battle/BattleHash.h"
#include "battle/VSMain.h"
#include "engine/NextDebug.h"
#include "engine/NextRandom.h"
#include "platform/os.h"

namespace {

BattleStartRequest g_request;
SequenceCreator g_logos = nullptr;
std::FILE* g_hashFile = nullptr;
uint32_t g_hashFrame = 0;

// Modes 1 to 4 mark progress as active: mode 1 for side 0, mode 2 for side 1, modes 3 and 4 for
// both. Other modes leave it alone.
CNextSequence* MakeRequestedBattle(void* argument) {
    // Once: a later hand-over to the logos gets the logos.
    RegisterSequenceCreator(SequenceId::CorpLogo, g_logos);
    GameState& game = GetGameState();
    game.mode = g_request.mode;
    for (int s = 0; s < 2; ++s) game.selection[s] = SideSelection{s, s, g_request.character[s], s, 0};
    game.nextStage = g_request.stage;
    kdcs::GetKDCSInfo().SetPlayerSide(0);
    // An arcade battle plays the started side's route: its Start pauses
    // rather than joining.
    if (game.mode >= 1 && game.mode <= 4)
        for (int s = 0; s < 2; ++s)
            if (game.mode >= 3 || s == (game.mode == 2 ? 1 : 0)) game.progress[s].active = 1;
    // Seed and draw counter are set before the battle is created, so random draws made during its
    // creation repeat too.
    RandomSeed(g_request.seed);
    SetRandomDrawCounter(0);
    (void)argument;
    return VSMain::Create();
}

void WriteHash(const VSMain& battle) {
    if (!g_hashFile) return;
    std::fprintf(g_hashFile, "%u %016" PRIx64 "\n", g_hashFrame++, battlehash::HashBattle(&battle));
    // Flushed every frame, so the lines so far survive if the program stops abruptly.
    std::fflush(g_hashFile);
}

}  // namespace

bool ParseBattleStart(std::string_view text, BattleStartRequest* out) {
    std::istringstream in{std::string(text)};
    BattleStartRequest r;
    std::string rest;
    // The read into rest has to fail: "1 0 3 5" passes, "1 0 3 5 x" does not.
    if (!(in >> r.mode >> r.character[0] >> r.character[1] >> r.stage) || (in >> rest)) return false;
    if (r.mode < 1 || r.mode > 11 || r.stage < 0 || r.stage > 11) return false;
    for (int32_t c : r.character)
        if (c < 0 || c > 14) return false;
    if (out) *out = r;
    return true;
}

void InstallBattleStart(const BattleStartRequest& request) {
    g_request = request;
    // The current creator is saved before it is replaced, since MakeRequestedBattle puts it back.
    g_logos = GetSequenceCreator(SequenceId::CorpLogo);
    RegisterSequenceCreator(SequenceId::CorpLogo, MakeRequestedBattle);
}

bool SetBattleHashFile(const char* path) {
    if (g_hashFile) std::fclose(g_hashFile);
    g_hashFile = nullptr;
    g_hashFrame = 0;
    // The hook goes before the new file is opened, so a failed open leaves neither hook nor file.
    SetBattleFrameHook(nullptr);
    if (!path) return true;
    g_hashFile = std::fopen(path, "w");
    if (!g_hashFile) return false;
    SetBattleFrameHook(WriteHash);
    return true;
}

void ApplyBattleEnvironment() {
    const std::string battle = plat::GetEnv("KD10_BATTLE");
    if (!battle.empty()) {
        BattleStartRequest r;
        if (ParseBattleStart(battle, &r))
            InstallBattleStart(r);
        else
            NextDebug::Printf("kd10: KD10_BATTLE \"%s\" is not \"<mode> <chara0> <chara1> <stage>\"\n", battle.c_str());
    }
    const std::string hash = plat::GetEnv("KD10_BATTLE_HASH");
    if (!hash.empty() && !SetBattleHashFile(hash.c_str()))
        NextDebug::Printf("kd10: cannot write the battle hash to %s\n", hash.c_str());
}

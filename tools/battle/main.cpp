// kdbattle: the game's battle screen run headless, printing the battle's
// state hash every frame ("<frame> <hash>") and, on stderr, the id of the
// screen it hands over to.
//
//   kdbattle [--staging DIR] [--frames N] [--input FILE] [--window WxH]
//            [--seed N] [--mode M] [--chara A B | --chara A,B] [--stage S]
//            [--rounds R] [--life-refill 0|1] [--cpu] [--save DIR]
//            [--dummy idle|retreat|crouch|guard] [--final] [--trace]
//
// Without --mode it runs the attract demo (the title's sequence 5); with one,
// an ordinary battle of that game mode (sequence 11). --cpu gives both sides
// to the computer opponent (a versus match unless --mode names another). It
// stops at the hand-over or after N frames (default: 3000). --dummy makes
// player 1 (side 0) hold back (away from the other fighter, whichever side
// it is on), down, or both, or nothing, in place of --input.
//
// What the battle stores (rankings, records) goes to a folder of its own that
// is removed at the end, unless --save names the folder to keep it in.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <unistd.h>

#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "records/GameMode.h"
#include "records/SaveImage.h"
#include "battle/RoundManager.h"
#include "battle/VSMain.h"
#include "fighters/cpu/CpuThink.h"
#include "actor/PlayerResource.h"
#include "tools/battle/BattleHarness.h"

#ifndef KD_DUEL_STAGING
#define KD_DUEL_STAGING ""
#endif

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: kdbattle [--staging DIR] [--frames N] [--input FILE] [--window WxH] [--seed N] [--mode M] "
                 "[--chara A B | --chara A,B] [--stage S] [--rounds R] [--life-refill 0|1] [--cpu] [--save DIR] "
                 "[--dummy idle|retreat|crouch|guard] [--final] [--trace]\n");
    return 2;
}

int Int(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 0)); }

// A whole number, all of the text.
bool ParseInt(const char* text, int32_t* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 0);
    if (end == text || *end != '\0') return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// The folder the battle's stores go to when --save names none: made fresh
// under the system's temporary folder, removed at the end.
class ScratchSaveFolder {
public:
    ScratchSaveFolder() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "kdbattle-save-XXXXXX").string();
        if (ec) pattern = "/tmp/kdbattle-save-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchSaveFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchSaveFolder(const ScratchSaveFolder&) = delete;
    ScratchSaveFolder& operator=(const ScratchSaveFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// What the dummy player holds this frame: 0 nothing, 1 back, 2 down, 3 both.
uint32_t DummyMask(int kind) {
    const PlayerManagerTask* m = GetBattleState().playerManager;
    const PlayerTask* self = m ? m->GetFighter(0) : nullptr;
    const PlayerTask* other = m ? m->GetFighter(1) : nullptr;
    if (!self || !other || kind <= 0) return 0;
    uint32_t back = 0, down = 0;
    duel::ParseButtons(self->position[0] < other->position[0] ? "L" : "R", &back);
    duel::ParseButtons("D", &down);
    return (kind & 1 ? back : 0u) | (kind & 2 ? down : 0u);
}

}  // namespace

int main(int argc, char** argv) {
    duel::BattleConfig config;
    config.stagingDir = KD_DUEL_STAGING;
    uint32_t frames = 3000;
    std::string inputFile;
    bool finalOnly = false;
    bool trace = false;
    std::string saveFolder;
    int dummy = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--staging" && hasValue) {
            config.stagingDir = argv[++i];
        } else if (arg == "--frames" && hasValue) {
            frames = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--input" && hasValue) {
            inputFile = argv[++i];
        } else if (arg == "--window" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &config.windowWidth, &config.windowHeight) != 2) return Usage();
        } else if (arg == "--seed" && hasValue) {
            config.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--mode" && hasValue) {
            config.demo = false;
            config.mode = Int(argv[++i]);
        } else if (arg == "--chara" && hasValue && std::string(argv[i + 1]).find(',') != std::string::npos) {
            if (std::sscanf(argv[++i], "%d,%d", &config.character[0], &config.character[1]) != 2) return Usage();
        } else if (arg == "--chara" && i + 2 < argc) {
            if (!ParseInt(argv[i + 1], &config.character[0]) || !ParseInt(argv[i + 2], &config.character[1]))
                return Usage();
            i += 2;
        } else if (arg == "--stage" && hasValue) {
            config.stage = Int(argv[++i]);
        } else if (arg == "--rounds" && hasValue) {
            config.rounds = Int(argv[++i]);
        } else if (arg == "--life-refill" && hasValue) {
            config.trainingLifeRefill = Int(argv[++i]);
        } else if (arg == "--cpu") {
            config.cpu = true;
        } else if (arg == "--dummy" && hasValue) {
            const std::string kind = argv[++i];
            if (kind == "idle") dummy = 0;
            else if (kind == "retreat") dummy = 1;
            else if (kind == "crouch") dummy = 2;
            else if (kind == "guard") dummy = 3;
            else return Usage();
        } else if (arg == "--save" && hasValue) {
            saveFolder = argv[++i];
        } else if (arg == "--trace") {
            trace = true;
        } else if (arg == "--final") {
            finalOnly = true;
        } else {
            return Usage();
        }
    }
    if (config.cpu && config.demo) {
        config.demo = false;
        config.mode = GameMode::Versus;
    }
    if (!config.demo && (config.mode < 1 || config.mode > 11)) {
        std::fprintf(stderr, "kdbattle: --mode %d is no game mode (1 to 11)\n", config.mode);
        return Usage();
    }
    for (int side = 0; side < 2; ++side)
        if (config.character[side] < 0 || config.character[side] >= kCharacterCount) {
            std::fprintf(stderr, "kdbattle: character %d is none of 0 to %d\n", config.character[side],
                         kCharacterCount - 1);
            return Usage();
        }
    // Modes with no computer side: both fighters do only what --input says.
    const bool twoPlayers = config.mode == GameMode::Versus || config.mode == GameMode::ArcadeTwoPlayers;
    if (!config.demo && !config.cpu && twoPlayers && inputFile.empty() && dummy < 0)
        std::fprintf(stderr,
                     "kdbattle: mode %d is a match of two players, steered only by --input; without it both stand "
                     "(--cpu gives both sides to the computer)\n",
                     config.mode);

    ScratchSaveFolder scratch;
    if (saveFolder.empty() && scratch.Path().empty()) {
        std::fprintf(stderr, "kdbattle: no temporary folder for the battle's stores; name one with --save\n");
        return 1;
    }
    GetSaveStorage().SetFolder(saveFolder.empty() ? scratch.Path() : saveFolder);

    duel::InputScript script;
    if (!inputFile.empty()) {
        std::string error;
        if (!script.Load(inputFile, &error)) {
            std::fprintf(stderr, "kdbattle: %s\n", error.c_str());
            return 1;
        }
    }

    duel::BattleHarness harness(config);
    std::string error;
    if (!harness.Start(&error)) {
        std::fprintf(stderr, "kdbattle: %s\n", error.c_str());
        return 1;
    }
    harness.SetInput(&script);
    uint64_t hash = harness.Hash();
    uint32_t f = 0;
    for (; f < frames && harness.HandedOver() < 0; ++f) {
        if (dummy >= 0) script.Hold(harness.FrameNumber(), 0, DummyMask(dummy));
        hash = harness.Step();
        if (finalOnly) continue;
        std::printf("%u %016" PRIx64, f, hash);
        const VSMain* b = harness.Battle();
        if (trace && b) {
            const BattleState& s = GetBattleState();
            const RoundManager* r = b->GetRoundManager();
            std::printf("  [battle %d round %d timer %d wins %d-%d result %d", b->GetState(), r ? r->GetState() : -1,
                        s.timer, s.roundWins[0], s.roundWins[1], s.matchResult);
            if (const PlayerManagerTask* m = b->GetPlayerManager())
                for (int side = 0; side < 2; ++side)
                    if (const PlayerTask* p = m->GetFighter(side)) {
                        char name[9] = {};
                        for (int k = 0; k < 8; ++k) name[k] = static_cast<char>(p->actionKey.name[k]);
                        std::printf(" | %-8s x %7.2f life %d", name, p->position[0], p->life);
                        const auto* t = p->cpuControlled && p->resource
                                            ? dynamic_cast<const cpu::CpuThink*>(p->resource->think)
                                            : nullptr;
                        if (t) std::printf(" cpu %d node %d", t->action, t->runningNode);
                    }
            std::printf("]");
        }
        std::printf("\n");
    }
    if (finalOnly) std::printf("%u %016" PRIx64 "\n", f, hash);
    if (harness.HandedOver() >= 0) std::fprintf(stderr, "handed over to %d after %u frames\n", harness.HandedOver(), f);
    else std::fprintf(stderr, "no hand-over after %u frames\n", f);
    return 0;
}

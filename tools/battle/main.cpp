// kdbattle: the game's battle screen run headless, printing the battle's
// state hash every frame ("<frame> <hash>") and, on stderr, the id of the
// screen it hands over to.
//
//   kdbattle [--staging DIR] [--frames N] [--input FILE] [--window WxH]
//            [--seed N] [--mode M] [--chara A B] [--stage S] [--rounds R]
//            [--final] [--trace]
//
// Without --mode it runs the attract demo (the title's sequence 5); with one,
// an ordinary battle of that game mode (sequence 11). It stops at the
// hand-over or after N frames (default: 3000).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "battle/RoundManager.h"
#include "battle/VSMain.h"
#include "tools/battle/BattleHarness.h"

#ifndef KD_DUEL_STAGING
#define KD_DUEL_STAGING ""
#endif

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: kdbattle [--staging DIR] [--frames N] [--input FILE] [--window WxH] [--seed N] [--mode M] "
                 "[--chara A B] [--stage S] [--rounds R] [--life-refill 0|1] [--final] [--trace]\n");
    return 2;
}

int Int(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 0)); }

}  // namespace

int main(int argc, char** argv) {
    duel::BattleConfig config;
    config.stagingDir = KD_DUEL_STAGING;
    uint32_t frames = 3000;
    std::string inputFile;
    bool finalOnly = false;
    bool trace = false;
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
        } else if (arg == "--chara" && i + 2 < argc) {
            config.character[0] = Int(argv[++i]);
            config.character[1] = Int(argv[++i]);
        } else if (arg == "--stage" && hasValue) {
            config.stage = Int(argv[++i]);
        } else if (arg == "--rounds" && hasValue) {
            config.rounds = Int(argv[++i]);
        } else if (arg == "--life-refill" && hasValue) {
            config.trainingLifeRefill = Int(argv[++i]);
        } else if (arg == "--trace") {
            trace = true;
        } else if (arg == "--final") {
            finalOnly = true;
        } else {
            return Usage();
        }
    }
    if (!config.demo && (config.mode < 1 || config.mode > 11)) return Usage();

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

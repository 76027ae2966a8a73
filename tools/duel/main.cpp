// kdduel: runs a headless duel of the two sample fighters and prints the state
// hash of every frame ("<frame> <hash>").
//
//   kdduel [--staging DIR] [--frames N] [--input FILE] [--window WxH]
//          [--seed N] [--final] [--trace] [--cpu] [--chara A,B]
//
// --cpu puts both sides under the computer opponent (no device, no script);
// --chara picks the two characters (0..14). The last line then gives each
// side's landed hits, life and distance from its start place.
// Without --input both players follow the built-in sparring script; --final
// prints only the last frame's hash; --trace adds each fighter's action,
// position, facing, life and magic.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "actor/PlayerResource.h"
#include "actor/PlayerTask.h"
#include "fighters/cpu/CpuThink.h"
#include "tools/duel/DuelHarness.h"

#ifndef KD_DUEL_STAGING
#define KD_DUEL_STAGING ""
#endif

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: kdduel [--staging DIR] [--frames N] [--input FILE] [--window WxH] [--seed N] [--final] "
                 "[--trace] [--cpu] [--chara A,B]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    duel::DuelConfig config;
    config.stagingDir = KD_DUEL_STAGING;
    uint32_t frames = 600;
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
        } else if (arg == "--final") {
            finalOnly = true;
        } else if (arg == "--trace") {
            trace = true;
        } else if (arg == "--cpu") {
            config.cpu = true;
        } else if (arg == "--chara" && hasValue) {
            if (std::sscanf(argv[++i], "%d,%d", &config.character[0], &config.character[1]) != 2) return Usage();
            for (int32_t c : config.character)
                if (c < 0 || c > 14) return Usage();
        } else {
            return Usage();
        }
    }

    duel::InputScript script = duel::InputScript::Sparring(frames, 1);
    if (!inputFile.empty()) {
        std::ifstream in(inputFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "kdduel: cannot read %s\n", inputFile.c_str());
            return 1;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        if (!script.Parse(text, &error)) {
            std::fprintf(stderr, "kdduel: %s\n", error.c_str());
            return 1;
        }
    }

    duel::DuelHarness harness(config);
    std::string error;
    if (!harness.Start(&error)) {
        std::fprintf(stderr, "kdduel: %s\n", error.c_str());
        return 1;
    }
    harness.SetInput(config.cpu ? nullptr : &script);
    float start[2];
    for (int side = 0; side < 2; ++side) start[side] = harness.Fighter(side)->position[0];
    uint64_t hash = harness.Hash();
    for (uint32_t f = 0; f < frames; ++f) {
        hash = harness.Step();
        if (finalOnly) continue;
        std::printf("%u %016" PRIx64, f, hash);
        for (int side = 0; trace && side < 2; ++side) {
            const PlayerTask& p = *harness.Fighter(side);
            char name[9] = {};
            for (int k = 0; k < 8; ++k) name[k] = static_cast<char>(p.actionKey.name[k]);
            std::printf("  [%d %-8s x %8.3f y %7.3f f %d life %d magic %d]", side, name, p.position[0], p.position[1],
                        p.facing, p.life, p.magic);
            if (const auto* t = p.resource ? dynamic_cast<const cpu::CpuThink*>(p.resource->think) : nullptr)
                std::printf("  {cpu act %d node %d list %d frame %d/%d flags %x af %x}", t->action, t->runningNode,
                            t->currentList, t->frameCount, t->duration, t->flags, p.actionFlag.Get());
            if (const PlayerTask* c = p.companion) {
                char companion[9] = {};
                for (int k = 0; k < 8; ++k) companion[k] = static_cast<char>(c->actionKey.name[k]);
                std::printf("  (companion %-8s x %8.3f f %d)", companion, c->position[0], c->facing);
            }
        }
        std::printf("\n");
    }
    if (finalOnly) std::printf("%u %016" PRIx64 "\n", frames, hash);
    if (config.cpu) {
        std::printf("hits");
        for (int side = 0; side < 2; ++side) {
            const PlayerTask& p = *harness.Fighter(side);
            std::printf("  [%d landed %d life %d moved %.3f]", side, harness.HitsLanded(side), p.life,
                        std::fabs(p.position[0] - start[side]));
        }
        std::printf("\n");
    }
    return 0;
}

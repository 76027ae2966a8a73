// kdduel: runs a headless duel of the two sample fighters and prints the state
// hash of every frame ("<frame> <hash>").
//
//   kdduel [--staging DIR] [--frames N] [--input FILE] [--window WxH]
//          [--seed N] [--final] [--trace] [--cpu] [--chara A,B]
//   kdduel --roster [--staging DIR] [--frames N] [--classes LIST]
//          [--opponents LIST] [--runs N]
//
// --cpu puts both sides under the computer opponent (no device, no script);
// --chara picks the two characters (0..14). The last line then gives each
// side's landed hits, life and distance from its start place.
// Without --input both players follow the built-in sparring script; --final
// prints only the last frame's hash; --trace adds each fighter's action,
// position, facing, life and magic.
//
// --roster runs the roster soak (tools/duel/RosterSoak.h): every ordered
// pair of the classes (rows) and opponents (columns), comma-separated
// character numbers, all 15 by default, under computer control for N frames
// (3,000 by default) each. It prints a line per pair and a summary per run,
// then "<passed>/<pairs> pairs" and the table's hash; with --runs 2 (the
// default) the table runs twice and the exit status is 1 unless every run
// passes with the same hash.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "actor/PlayerResource.h"
#include "actor/PlayerTask.h"
#include "fighters/cpu/CpuThink.h"
#include "tools/duel/DuelHarness.h"
#include "tools/duel/RosterSoak.h"

#ifndef KD_DUEL_STAGING
#define KD_DUEL_STAGING ""
#endif

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: kdduel [--staging DIR] [--frames N] [--input FILE] [--window WxH] [--seed N] [--final] "
                 "[--trace] [--cpu] [--chara A,B]\n"
                 "       kdduel --roster [--staging DIR] [--frames N] [--classes LIST] [--opponents LIST] "
                 "[--runs N]\n");
    return 2;
}

// Comma-separated character numbers, each 0..14.
bool ParseCharaList(const char* text, std::vector<int32_t>* out) {
    out->clear();
    std::string item;
    for (const char* c = text;; ++c) {
        if (*c == ',' || *c == '\0') {
            char* end = nullptr;
            const long v = std::strtol(item.c_str(), &end, 10);
            if (item.empty() || *end != '\0' || v < 0 || v > 14) return false;
            out->push_back(static_cast<int32_t>(v));
            item.clear();
            if (*c == '\0') return true;
        } else {
            item += *c;
        }
    }
}

int RunRoster(const std::string& staging, uint32_t frames, const std::vector<int32_t>& rows,
              const std::vector<int32_t>& columns, int runs) {
    duel::RosterSoak soak(staging);
    uint64_t first = 0;
    size_t pairs = 0;
    int passedFirst = 0;
    bool ok = true;
    for (int run = 0; run < runs; ++run) {
        std::vector<duel::PairResult> results;
        int passed = 0;
        for (int32_t a : rows)
            for (int32_t b : columns) {
                duel::PairResult r = soak.Play(a, b, frames);
                passed += r.Passed() ? 1 : 0;
                std::printf("run %d pair %2d %2d seed %08x frames %u knock-outs %d life lost %d longest %u %s hash "
                            "%016" PRIx64 "%s%s\n",
                            run + 1, a, b, r.seed, r.frames, r.knockOuts, r.lifeLost, r.longestHeld,
                            r.longestHeldName.c_str(), r.hash, r.Passed() ? "" : "  FAIL ", r.fault.c_str());
                std::fflush(stdout);
                results.push_back(std::move(r));
            }
        const uint64_t hash = duel::RosterSoak::TableHash(results);
        std::printf("run %d: %d/%zu pairs, hash %016" PRIx64 "\n", run + 1, passed, results.size(), hash);
        ok = ok && passed == static_cast<int>(results.size());
        if (run == 0) {
            first = hash;
            pairs = results.size();
            passedFirst = passed;
        } else if (hash != first) {
            std::printf("run %d: the hash differs from run 1\n", run + 1);
            ok = false;
        }
    }
    std::printf("%d/%zu pairs\nhash %016" PRIx64 "%s\n", passedFirst, pairs, first,
                runs > 1 ? (ok ? " (the same on every run)" : " (runs differ or failed)") : "");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    duel::DuelConfig config;
    config.stagingDir = KD_DUEL_STAGING;
    uint32_t frames = 600;
    std::string inputFile;
    bool finalOnly = false;
    bool trace = false;
    bool roster = false;
    bool framesGiven = false;
    int runs = 2;
    std::vector<int32_t> rows, columns;
    for (int32_t c = 0; c < 15; ++c) rows.push_back(c);
    columns = rows;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--staging" && hasValue) {
            config.stagingDir = argv[++i];
        } else if (arg == "--frames" && hasValue) {
            frames = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
            framesGiven = true;
        } else if (arg == "--roster") {
            roster = true;
        } else if (arg == "--classes" && hasValue) {
            if (!ParseCharaList(argv[++i], &rows)) return Usage();
        } else if (arg == "--opponents" && hasValue) {
            if (!ParseCharaList(argv[++i], &columns)) return Usage();
        } else if (arg == "--runs" && hasValue) {
            runs = std::atoi(argv[++i]);
            if (runs < 1) return Usage();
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

    if (roster) return RunRoster(config.stagingDir, framesGiven ? frames : duel::RosterSoak::kFrames, rows, columns, runs);

    duel::InputScript script = duel::InputScript::Sparring(frames, 1);
    if (!inputFile.empty()) {
        std::string error;
        if (!script.Load(inputFile, &error)) {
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

// mkeffects: writes the sample effect sets, the common one, the sample
// fighter's and the other fighters' projectile sets, under both data roots
// of a staging folder, each with the compiled effect scripts its entries run
// (the folder that data/actions/effect compiles into).
//   mkeffects <staging data folder> [<compiled effect scripts folder>]
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/kit/CaptionArt.h"
#include "tools/kit/CharaEffectArt.h"
#include "tools/kit/EffectScripts.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/kit/PooledEffectArt.h"
#include "tools/kit/ProjectileSets.h"
#include "tools/kit/WizardEffectArt.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: mkeffects <staging data folder> [<compiled effect scripts folder>]\n");
        return 2;
    }
    std::vector<std::pair<std::string, kit::EffectSetBuilder>> sets;
    sets.emplace_back("common", kit::EffectSetBuilder::SampleCommon());
    sets.emplace_back("yusya", kit::EffectSetBuilder::SampleFighter());
    // The other fighters' sets carry their projectiles.
    for (int32_t chara : kit::ProjectileCharacters())
        sets.emplace_back(kit::ProjectileFolder(chara), kit::SampleProjectileSet(chara));
    // The pooled particle and ribbon effects' sets, and the Dancer's water.
    sets.emplace_back("dnight", kit::SampleDnightSet());
    sets.emplace_back("assassin", kit::SampleAssassinSet());
    sets.emplace_back("souryo", kit::SampleSouryoSet());
    sets.emplace_back("wizard", kit::SampleWizardSet());
    // The companions: Yusya's dragon and Hime's doves.
    sets.emplace_back("hime", kit::SampleHimeSet());
    for (auto& [folder, builder] : sets)
        if (folder == "yusya") {
            kit::SetDragonEntry(builder, 27);
            kit::AddYusyaModelEntries(builder);
        }
        else if (folder == "souryo") kit::AddSouryoModelEntries(builder);
        else if (folder == "assassin") kit::AddAssassinModelEntries(builder);
    for (auto& [folder, builder] : sets)
        if (folder == "dancer") kit::AddWaterEntry(builder, 4);
    // Every class's caption at its caption key (the Wizard's set draws his).
    const std::pair<const char*, int32_t> kClasses[] = {{"yusya", 0}, {"hime", 1},   {"souryo", 2},
                                                        {"assassin", 4}, {"dnight", 10}};
    for (auto& [folder, builder] : sets) {
        int32_t chara = -1;
        for (const auto& [name, c] : kClasses)
            if (folder == name) chara = c;
        for (int32_t c : kit::ProjectileCharacters())
            if (folder == kit::ProjectileFolder(c)) chara = c;
        if (chara >= 0) kit::AddCaptionEntry(builder, chara);
    }
    for (auto& [folder, builder] : sets) {
        kit::EffectSetFiles files;
        std::string error;
        if (argc == 3 && !kit::AttachEffectScripts(builder, folder, argv[2], &error)) {
            std::fprintf(stderr, "mkeffects: %s: %s\n", folder.c_str(), error.c_str());
            return 1;
        }
        if (!kit::WriteEffectSet(builder, &files, &error)) {
            std::fprintf(stderr, "mkeffects: %s: %s\n", folder.c_str(), error.c_str());
            return 1;
        }
        for (const char* root : {"effect", "effect_eng"}) {
            const std::string path = std::string(argv[1]) + "/" + root + "/" + folder;
            if (!files.WriteTo(path)) {
                std::fprintf(stderr, "mkeffects: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}

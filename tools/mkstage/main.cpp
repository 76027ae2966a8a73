// mkstage: writes the twelve sample stages, "<name>.bin" for each name of the
// stage kinds, from the compiled stage and object scripts.
//   mkstage <compiled scripts folder> <output folder>
// The scripts folder holds "<name>.kro" for each stage and "objects/prop.kro".
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/kit/MotionWriter.h"
#include "tools/kit/StageWriter.h"

namespace {

bool ReadFile(const std::string& path, kit::Bytes* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !out->empty();
}

constexpr uint32_t kFog = 2;

struct Look {
    uint32_t ground;
    uint32_t props[3];
    uint32_t pole;
};

// Ground and prop colours per stage kind, chosen to tell the stages apart;
// the bending poles in a muted tone of their stage, so that they stay
// scenery beside the fighters.
const Look kLooks[12] = {
    {0xFF302850u, {0xFFE0A040u, 0xFF80C0FFu, 0xFFFFFFFFu}, 0xFF706890u},  // planet
    {0xFF707060u, {0xFFB04030u, 0xFFD0C0A0u, 0xFF506070u}, 0xFF605848u},  // town
    {0xFF606068u, {0xFFC8C8D0u, 0xFF8090B0u, 0xFFB09060u}, 0xFF707078u},  // church
    {0xFF806040u, {0xFFC03020u, 0xFF303030u, 0xFFE0C080u}, 0xFF503020u},  // oriental
    {0xFFC8A060u, {0xFFA07040u, 0xFFE0C090u, 0xFF608030u}, 0xFF8A6A40u},  // desert
    {0xFF305828u, {0xFF206020u, 0xFF604020u, 0xFF80A040u}, 0xFF4A3420u},  // forest
    {0xFF805838u, {0xFFA08060u, 0xFFE0E0E0u, 0xFF402010u}, 0xFF6A4A30u},  // ship
    {0xFF2060A0u, {0xFF40A0C0u, 0xFFE0F0FFu, 0xFF206080u}, 0xFF305870u},  // water
    {0xFF504030u, {0xFF807060u, 0xFFD08020u, 0xFF403020u}, 0xFF5A4A38u},  // dwarf
    {0xFF100C18u, {0xFF24123Au, 0xFF1C0E2Cu, 0xFF200F34u}, 0xFF1E0F30u},  // darkness: nothing but the fighters stands out
    {0xFF404048u, {0xFF6080A0u, 0xFFC0C040u, 0xFF303038u}, 0xFF505860u},  // midtown
    {0xFF704830u, {0xFFE08040u, 0xFF603020u, 0xFFF0C080u}, 0xFF5A3828u},  // sunset
};

kit::StageSpec StageFor(int kind, const kit::Bytes& stageScript, const kit::Bytes& prop) {
    const Look& look = kLooks[kind];
    kit::StageSpec s;
    s.stageScript = stageScript;
    s.objectScripts = {prop};
    s.motions = {kit::BendMotion()};
    // The ground's top is y = 0; the props stand behind the fighters.
    s.objects.push_back({"ground", -1, -1, kFog, kit::StageBox({180, 1, 140}, {0, -1, 60}, look.ground), {}});
    s.objects.push_back({"propL", 0, -1, kFog, kit::StageBox({12, 14, 12}, {-70, 14, 90}, look.props[0]), {}});
    s.objects.push_back({"propR", 0, -1, kFog, kit::StageBox({10, 20, 10}, {75, 20, 110}, look.props[1]), {}});
    s.objects.push_back({"propF", 0, -1, kFog, kit::StageBox({30, 6, 8}, {0, 6, 160}, look.props[2]), {}});
    // Bending poles with the motion list, copied large behind the fighters.
    kit::StageObject pole{"pole", 0, -1, 0, kit::SkinnedBar(look.pole), {0}};
    std::vector<kit::StageCopy> poles = {{{-110, 0, 70}, {0, 0, 0}, {8, 8, 8}}, {{110, 0, 70}, {0, 0, 0}, {8, 8, 8}}};
    switch (kind) {
        case 0:  // the planet and its rabbits
            s.objects.push_back({"planet", 0, -1, 0, kit::StageBox({25, 25, 25}, {0, 60, 250}, 0xFFE0C080u), {}});
            s.objects.push_back({"pnusa", 0, 0, 0, kit::StageBox({2, 3, 2}, {0, 3, 0}, 0xFFFFFFFFu), {}});
            s.copyLists.push_back({{{-40, 0, 40}}, {{40, 0, 40}}});
            break;
        case 5:  // a row of trees
            s.objects.push_back({"tree", 0, 0, kFog, kit::StageBox({4, 18, 4}, {0, 18, 0}, 0xFF2C6A24u), {}});
            s.copyLists.push_back({});
            for (int i = 0; i < 5; ++i) s.copyLists[0].push_back({{-100.0f + 50.0f * i, 0, 130}});
            break;
        case 6:  // the ship's crowd: three sailors from one copy list
            pole.name = "MOA";
            poles = {{{-50, 0, 60}, {0, 0, 0}, {6, 6, 6}},
                     {{-30, 0, 70}, {0, 0, 0}, {6, 6, 6}},
                     {{50, 0, 60}, {0, 0, 0}, {6, 6, 6}}};
            break;
        default: break;
    }
    pole.copyList = static_cast<int32_t>(s.copyLists.size());
    s.copyLists.push_back(poles);
    s.objects.push_back(pole);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkstage <compiled scripts folder> <output folder>\n");
        return 2;
    }
    const std::string scripts = argv[1], out = argv[2];
    kit::Bytes prop;
    if (!ReadFile(scripts + "/objects/prop.kro", &prop)) {
        std::fprintf(stderr, "mkstage: cannot read %s/objects/prop.kro\n", scripts.c_str());
        return 1;
    }
    for (int kind = 0; kind < 12; ++kind) {
        const std::string name = kit::kStageNames[kind];
        kit::Bytes stageScript;
        if (!ReadFile(scripts + "/" + name + ".kro", &stageScript)) {
            std::fprintf(stderr, "mkstage: cannot read %s/%s.kro\n", scripts.c_str(), name.c_str());
            return 1;
        }
        if (!kit::WriteFile(out + "/" + name + ".bin", kit::WriteStage(StageFor(kind, stageScript, prop)))) {
            std::fprintf(stderr, "mkstage: cannot write %s/%s.bin\n", out.c_str(), name.c_str());
            return 1;
        }
    }
    return 0;
}

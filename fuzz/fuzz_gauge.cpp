// The battle gauges' packs on any bytes (res_gauge.bin and the nameplate
// pack): the gauge builds what binds, runs and draws its frames on the null
// device with whatever textures it got, and is built again on the next
// input. Byte 0 gives the two fighters, byte 1 the gauge pack's length in
// units of 8 bytes (the rest is the nameplate pack); when byte 0's top bit
// is set both packs are laid (XOR) over small packs made by the content kit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "records/GameOptions.h"
#include "battle/hud/Gauge.h"
#include "engine/NextGraphic.h"
#include "engine/NextScene.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"

namespace {

kit::Bytes KitPack(int members) {
    std::vector<kit::Bytes> files;
    for (int i = 0; i < members; ++i) {
        const kit::DdsDesc d{.format = gfx::Format::A8R8G8B8, .width = 4u << (i % 2), .height = 4, .levels = 1};
        std::vector<uint8_t> texels(kit::DdsDataSize(d), static_cast<uint8_t>(i * 17));
        files.push_back(kit::WriteDds(d, texels.data(), texels.size()));
    }
    return kit::MakeBlob(files);
}

struct Rig {
    CNextGraphic graphic;
    CNextSpriteManager* batch = nullptr;
    CNextSceneManager head;
    CNextTaskManager* tasks = nullptr;
    PlayerManagerTask* players = nullptr;
    PlayerTask fighter[2] = {PlayerTask(0, nullptr, nullptr, 0), PlayerTask(1, nullptr, nullptr, 0)};
    kit::Bytes gaugePack = KitPack(hud::kGaugeTextures);
    kit::Bytes platePack = KitPack(hud::kNameplateMembers);

    Rig() {
        NextGraphicInit init;
        init.renderWidth = init.clientWidth = 1280;
        init.renderHeight = init.clientHeight = 768;
        init.shadowSize = 64;
        if (!graphic.InitOnDevice(gfx::CreateNullDevice(1280, 768), init) ||
            !NextShader::InitSystem(graphic.Device(), true))
            std::abort();
        batch = CNextSpriteManager::Create(&graphic, 1024);
        tasks = CNextTaskManager::Create(&head, "gauge");
        players = PlayerManagerTask::Create(nullptr, nullptr, 0);
        if (!batch || !tasks || !players) std::abort();
        graphic.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, 1280, 768, 0.0f, 1.0f};
        hud::GetDevices() = {graphic.TexManager(), batch};
        GetGameOptions().rules.damageDisplay = 1;
        for (int s = 0; s < 2; ++s) {
            fighter[s].side = s;
            fighter[s].lifeMax = fighter[s].life = 1000;
            fighter[s].magicMax = 5000;
        }
    }
};

Rig& TheRig() {
    static Rig* rig = new Rig;
    return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Rig& rig = TheRig();
    // The null device's call record would grow across inputs.
    rig.graphic.Device()->ClearRecordedCalls();
    const size_t split = std::min<size_t>(2 + data[1] * 8u, size);
    std::vector<uint8_t> gauges(data + 2, data + split), plates(data + split, data + size);
    if (data[0] & 0x80) {
        for (auto [file, base] : {std::pair{&gauges, rig.gaugePack}, std::pair{&plates, rig.platePack}}) {
            for (size_t i = 0; i < file->size() && i < base.size(); ++i) base[i] ^= (*file)[i];
            *file = std::move(base);
        }
    }
    // Characters 0..14, and one past the roster.
    const int c0 = (data[0] & 0x0F), c1 = (data[0] >> 4) & 0x07;
    GetBattleState() = BattleState{};
    rig.players->SetPlayerEntry(0, 0, c0 == 15 ? 0 : c0, 0, 0);
    rig.players->SetPlayerEntry(1, 1, c1 * 2, 0, 0);
    GetBattleState().playerManager = rig.players;
    GetBattleState().roundsSetting = 1;

    Gauge* gauge = Gauge::Create(rig.tasks, &rig.head);
    if (!gauge) std::abort();
    GetBattleState().gauges = gauge;
    gauge->BuildFrom(gauges.empty() ? nullptr : gauges.data(), gauges.size(), plates.empty() ? nullptr : plates.data(),
                     plates.size());
    gauge->SetFighters(&rig.fighter[0], &rig.fighter[1]);
    gauge->FlashPortrait({1, 50, 1});
    for (int frame = 0; frame < 3; ++frame) {
        rig.fighter[0].life = 1000 - 300 * frame;
        rig.tasks->Run();
        rig.graphic.BeginFrame();
        rig.head.DrawAll(&rig.graphic);
        rig.graphic.EndFrame();
    }
    // Built again over what it holds, then gone with its companions.
    gauge->BuildFrom(gauges.data(), gauges.size(), nullptr, 0);
    rig.tasks->KillAll();
    rig.tasks->Run();
    GetBattleState() = BattleState{};
    return 0;
}

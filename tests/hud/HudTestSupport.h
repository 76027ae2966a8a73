// A HUD on a graphics device (headless GL or the null device) in the
// 1280 x 768 render space: the kit's two packs built into a Gauge, two plain
// fighters bound to it, and the task manager that runs it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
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
#include "platform/os.h"
#include "tools/kit/HudArt.h"

namespace hudtest {

// Window, client area, render size and viewport all take these two values, so the client and
// render sizes agree.
constexpr uint32_t kW = 1280, kH = 768;

// The constructor works in stages and returns at the first failure, leaving ok false and later
// pointers null. Check ok before Run or Draw, which do not test what they use. Battle state, HUD
// devices and options are global, so two rigs must not be alive at once.
struct Rig {
    NextWindow window;
    CNextGraphic graphic;
    CNextSpriteManager* batch = nullptr;
    CNextSceneManager head;
    CNextTaskManager* tasks = nullptr;
    PlayerManagerTask* players = nullptr;
    Gauge* gauge = nullptr;
    // The gauge is given pointers to these. As members they are destroyed after the destructor's
    // body, so they outlive the task manager released there.
    PlayerTask fighter[2] = {PlayerTask(0, nullptr, nullptr, 0), PlayerTask(1, nullptr, nullptr, 0)};
    bool ok = false;

    explicit Rig(bool gl, int character0 = 0, int character1 = 0) {
        NextGraphicInit init;
        init.renderWidth = init.clientWidth = kW;
        init.renderHeight = init.clientHeight = kH;
        init.shadowSize = 64;
        if (gl) {
            // SDL reads this variable when video starts, so it must be set before the window is
            // made. A value already in the environment is kept.
            if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
            if (!window.RegisterAndCreate(nullptr, kW, kH, false, "hud", "hud", 0)) return;
            init.window = &window;
            if (!graphic.Init(init)) return;
        } else if (!graphic.InitOnDevice(gfx::CreateNullDevice(kW, kH), init)) {
            return;
        }
        if (!NextShader::InitSystem(graphic.Device(), true)) return;
        batch = CNextSpriteManager::Create(&graphic, 1024);
        if (!batch) return;
        graphic.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
        hud::GetDevices() = {graphic.TexManager(), batch};
        // This wipes the whole battle state, so it must stay ahead of the lines below that fill in
        // the player manager, gauge and rounds.
        GetBattleState() = BattleState{};
        GetGameOptions().rules.damageDisplay = 1;
        tasks = CNextTaskManager::Create(&head, "hud");
        players = PlayerManagerTask::Create(nullptr, nullptr, 0);
        if (!tasks || !players) return;
        players->SetPlayerEntry(0, 0, character0, 0, 0);
        players->SetPlayerEntry(1, 1, character1, 0, 0);
        GetBattleState().playerManager = players;
        gauge = Gauge::Create(tasks, &head);
        if (!gauge) return;
        GetBattleState().gauges = gauge;
        // Both packs die when the constructor ends, so anything the gauge keeps from them has to
        // be its own copy.
        const kit::Bytes gauges = kit::HudGaugePack(), plates = kit::HudNameplatePack();
        gauge->BuildFrom(gauges.data(), gauges.size(), plates.data(), plates.size());
        for (int s = 0; s < 2; ++s) {
            PlayerTask& f = fighter[s];
            f.side = s;
            f.lifeMax = f.life = 1000;
            f.magicMax = 5000;
            f.magic = 0;
        }
        GetBattleState().roundsSetting = 1;  // two wins needed
        gauge->SetFighters(&fighter[0], &fighter[1]);
        // A test starts with the gauge hidden, and ok turns true only after this last step.
        gauge->Hide();
        ok = true;
    }
    ~Rig() {
        // A rig that stopped early gets here too, hence the null checks. The tasks go first, while
        // the players and devices they may use still exist, and the batch goes last, once the
        // global no longer points to it.
        if (tasks) tasks->Release();
        delete players;
        GetBattleState() = BattleState{};
        hud::GetDevices() = {};
        if (batch) batch->Release();
    }
    void Run(int frames = 1) {
        for (int i = 0; i < frames; ++i) tasks->Run();
    }
    // One frame drawn and read back (BGRA rows, top first); saved as png.
    std::vector<uint8_t> Draw(const std::string& png) {
        // Drawing does not advance the tasks, so call Run first for the state wanted.
        std::vector<uint8_t> pixels;
        graphic.BeginFrame();
        graphic.Device()->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
        head.DrawAll(&graphic);
        graphic.EndFrame();
        gfx::Surface* target = graphic.MainTarget().color.surface;
        // A failed read is recorded as a test failure but does not stop the function, so the
        // returned pixels may then be empty.
        EXPECT_TRUE(graphic.Device()->ReadPixels(target, pixels));
        gfx::SaveScreenshot(graphic.Device(), target, plat::CurrentDirectory() + "/" + png);
        return pixels;
    }
};

}  // namespace hudtest

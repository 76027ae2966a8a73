// Sprite batch costs on the software rasteriser: 2000 sprites into a
// render-size target per frame, with the draw calls each frame takes. The
// Time column is one whole frame, rendering included.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTex.h"
#include "platform/gfx.h"

namespace {

// Times a whole frame of sprite drawing and counts its draw calls. The benchmark makes an
// offscreen window and device, fills a fixed scene of textured sprites once, then redraws it each
// iteration through one batch manager. Draw calls come from the device's running counter, while a
// read back of a 1x1 probe keeps the rendering inside the timed loop. The shader system is set up
// before the first sprite and released after the batch and sprites are gone.
constexpr uint32_t kRenderW = 1280, kRenderH = 768;
constexpr int kSprites = 2000;
constexpr uint32_t kCapacity = 512;

void BM_Sprites2000(benchmark::State& state) {
    const int textures = static_cast<int>(state.range(0));
    // Must come before the window is created; a driver already chosen in the environment is kept.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    gfx::WindowDesc wd;
    wd.clientWidth = 64;
    wd.clientHeight = 64;
    std::string error;
    auto window = gfx::CreateWindow(wd, &error);
    auto dev = window ? gfx::CreateGlDevice(window.get(), &error) : nullptr;
    if (!dev || !NextShader::InitSystem(dev.get(), false)) {
        state.SkipWithError(("no GL device: " + error).c_str());
        return;
    }
    {
        gfx::Surface* target = dev->CreateRenderTarget(kRenderW, kRenderH, gfx::Format::A8R8G8B8, 0);
        gfx::Surface* probe = dev->CreateRenderTarget(1, 1, gfx::Format::A8R8G8B8, 0);
        INextTexManager* mgr = CNextTexManager::Create(dev.get());
        std::vector<INextTex*> tex;
        // One 4096-byte image serves every texture, so the textures differ in identity and not in
        // content.
        std::vector<uint8_t> px(32 * 32 * 4, 0xC0);
        for (int t = 0; t < textures; ++t) {
            tex.push_back(mgr->Create(32, 32, 1, gfx::Format::A8R8G8B8, 0, nullptr));
            dev->UploadLevel(tex.back()->GetTexture(), 0, px.data(), px.size());
        }
        CNextSpriteManager batch;
        batch.Init(dev.get(), kCapacity);
        std::vector<CNextSprite> sprites(kSprites);
        for (int i = 0; i < kSprites; ++i) {
            CNextSprite& s = sprites[static_cast<size_t>(i)];
            s.SetManager(&batch);
            // Runs of 100 sprites per texture.
            s.SetTexture(tex[static_cast<size_t>((i / 100) % textures)]);
            // A fixed scatter that repeats on each run: sprite 100 lands at 3700 % 1280 = 1140 and
            // 5300 % 768 = 692.
            s.SetPosition(static_cast<float>((i * 37) % kRenderW), static_cast<float>((i * 53) % kRenderH));
            s.SetRotation(static_cast<float>(i) * 0.01f);
            s.SetColor(0xC0FFFFFFu);
        }
        dev->SetRenderTarget(0, target);
        std::vector<uint8_t> read;
        uint32_t calls = 0;
        for (auto _ : state) {
            uint32_t before = dev->DrawCallCount();
            dev->Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
            batch.Begin(false, false);
            for (CNextSprite& s : sprites) s.Draw(nullptr);
            batch.End();
            // Taken before the probe copy, so the copy is not counted.
            calls = dev->DrawCallCount() - before;
            // Waits for the frame: the probe depends on the whole target.
            dev->StretchRect(target, nullptr, probe, nullptr, gfx::Filter::Linear);
            dev->ReadPixels(probe, read);
        }
        state.counters["sprites"] = kSprites;
        state.counters["draw_calls"] = calls;
        for (INextTex* t : tex) t->Release();
        mgr->Release();
        probe->Release();
        target->Release();
    }
    NextShader::ReleasePool();
}
// Wall time, because the default CPU time covers the calling thread and would miss work done on
// others.
BENCHMARK(BM_Sprites2000)->Arg(1)->Arg(4)->ArgName("textures")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Screen effects: microseconds per regeneration of 3,600 speed lines, the
// allocations of a frame while a banner, speed lines, damage numbers and a
// blur run (after their start), and the time of a frame of the echo, the
// radial blur and the ripple drawn at 1280 x 768 through the GL driver
// (each frame read back, so the driver has finished it; BM_Readback is that
// read alone).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "actor/CharaTask.h"
#include "actor/EffectEvent.h"
#include "battle/FightAnnouncements.h"
#include "bench/AllocationCounter.h"
#include "effects/DamageFont.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "effects/EffectSetFile.h"
#include "effects/SyutyuSen.h"
#include "effects/particle/ScreenEffects.h"
#include "engine/NextGraphic.h"
#include "engine/NextPostEffect.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextTask.h"
#include "engine/NextView.h"
#include "platform/gfx.h"
#include "tools/kit/BannerArt.h"
#include "tools/kit/EffectSetBuilder.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/kit/ScreenFxArt.h"

namespace {

// Fixture for the two benchmarks that measure updates alone: it creates no graphic device and
// draws nothing. Effects come from Spawn, which goes through the factory, and advance only when
// Frame is called.
struct Rig {
    CNextSceneManager scenes;
    // Members initialise in declaration order, so the manager and the scenes must stay above the
    // factory, whose creation takes both.
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "bench");
    EffectFactory* factory = EffectFactory::CreateByIndex(15, manager, &scenes);
    Rig() {
        InstallEffectServices();
        RegisterFightAnnouncements();
        RegisterSpeedLines();
        RegisterDamageNumbers();
        RegisterScreenEffects();
        kit::EffectSetBuilder b;
        // The bound is inclusive: 130 entries, so that 129, the highest number spawned here, has
        // one.
        for (int32_t i = 0; i <= 129; ++i) b.AddPlain2D("", 10, 8, 8);
        for (int32_t n : {4, 16, 22, 50, 129}) kit::AddBannerEntry(b, n);
        factory->Resource().Bind(b.Build());
    }
    ~Rig() {
        manager->Release();
        factory->Release();
        UninstallEffectServices();
    }
    // The default length is 134,217,727, far more frames than a benchmark runs, so an effect that
    // takes its length from the event does not end during the measurement.
    IEffect* Spawn(int32_t n, float p0 = 0.0f, int32_t length = 0x7FFFFFF) {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.timeSwitch = 0;  // endless, where the class leaves the length alone
        e.length = length;
        e.exParam[0] = p0;
        return factory->CreateFromEvent(e);
    }
    void Frame() {
        manager->Run();
        TickAllCharaTasks();
    }
};

void SpeedLineRegeneration(benchmark::State& state) {
    Rig rig;
    rig.Spawn(4, 10.0f);  // density 10: 3,600 lines
    // One untimed frame keeps the effect's first step out of the result. The timed frames then go
    // in pairs, and two consecutive frames hold exactly one odd one whatever the parity at the
    // start, so an iteration is one regeneration plus one frame without.
    rig.Frame();
    for (auto _ : state) {
        // Two frames: the odd one draws the lines anew.
        rig.Frame();
        rig.Frame();
    }
    state.SetLabel("per regeneration of 3600 lines");
}
BENCHMARK(SpeedLineRegeneration)->Unit(benchmark::kMicrosecond);

void ScreenEffectFrameAllocations(benchmark::State& state) {
    Rig rig;
    rig.Spawn(22);
    rig.Spawn(4, 1.0f);
    rig.Spawn(16, 12345.0f);
    rig.Spawn(129, 1.0f);  // the echo (its length by the event)
    // The effects' start allocates, so these frames run before the counting begins.
    for (int i = 0; i < 3; ++i) rig.Frame();
    uint64_t frames = 0, allocations = 0;
    for (auto _ : state) {
        const uint64_t before = g_allocations.load();
        rig.Frame();
        allocations += g_allocations.load() - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
}
// The count is fixed because the library would otherwise choose its own: with the three frames
// above, the measurement covers frames 4 to 23 of the effects' life, and a longer run would
// average in frames after a finite effect had ended.
BENCHMARK(ScreenEffectFrameAllocations)->Iterations(20);

// The GL rig: a 1280 x 768 render space, the post effect, the blur field
// and a factory over the kit's entries 50 and 129 with their textures.
struct GlRig {
    static constexpr uint32_t kW = 1280, kH = 768;
    NextWindow window;
    // Members are destroyed in reverse order after the destructor's body, so the window and the
    // graphic outlive everything released there.
    CNextGraphic g;
    CNextPostEffect post;
    CNextSceneManager head, section;
    std::shared_ptr<EffectSetDesc> set;
    CNextTaskManager* manager = nullptr;
    EffectFactory* factory = nullptr;
    std::vector<uint8_t> pixels;
    // Set only as the constructor's last step. Each early return leaves it false, and RunGl then
    // skips the benchmark.
    bool ok = false;

    GlRig() {
        // Must come before the window is created, as SDL reads the variable when its video starts.
        // A driver already chosen in the environment is kept.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        NextGraphicInit init;
        init.window = &window;
        init.clientWidth = init.renderWidth = kW;
        init.clientHeight = init.renderHeight = kH;
        init.shadowSize = 64;
        if (!window.RegisterAndCreate(nullptr, kW, kH, false, "screenfx", "screenfx", 0) || !g.Init(init)) return;
        // The two calls report differently: InitSystem returns true on success, InitShared returns
        // 0.
        if (!NextShader::InitSystem(g.Device(), true) || CNextPrimitive::InitShared(g.Device()) != 0) return;
        if (post.Init(&g, kW, kH) != 0) return;
        EffectBlur::SetPostEffect(&post);
        for (CNextView& view : g.Views()->views) {
            view.CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
            view.aspect = float(kW) / float(kH);
            view.eye = m3d::Vec3(0.0f, 0.0f, -80.0f);
            view.target = m3d::Vec3(0.0f, 0.0f, 0.0f);
            view.Apply(true);
        }
        InstallEffectServices();
        RegisterScreenEffects();
        const kit::Bytes field = kit::BlurFieldDds();
        if (!EffectBlur::LoadTexture(&g, field.data(), field.size())) return;
        kit::EffectSetBuilder b;
        for (int32_t i = 0; i <= 129; ++i) b.AddPlain2D("", 10, 8, 8);
        for (int32_t n : {50, 129}) kit::AddBannerEntry(b, n);
        // Rig binds the built description directly. Here it is written out as file images and read
        // back with the texture manager, which gives the entries their textures.
        kit::EffectSetFiles files;
        std::string error;
        if (!kit::WriteEffectSet(b, &files, &error)) return;
        EffectSetFile::Images in;
        in.base = files.base.data();
        in.baseSize = files.base.size();
        set = EffectSetFile::Read(in, g.TexManager(), &error);
        if (!set) return;
        // The factory's effects go to section, and Frame walks only head, so without this link
        // nothing would be updated or drawn.
        head.InsertByPriority(&section, 0);
        manager = CNextTaskManager::Create(nullptr, "screenfx");
        factory = EffectFactory::CreateByIndex(15, manager, &section);
        factory->Resource().Bind(set);
        ok = true;
    }
    ~GlRig() {
        // This also runs after an early return in the constructor, hence the null checks. The
        // static pointer to post is cleared before post is released, so EffectBlur never holds a
        // dead one.
        if (manager) manager->Release();
        if (factory) factory->Release();
        set.reset();
        EffectBlur::ReleaseTexture();
        EffectBlur::SetPostEffect(nullptr);
        ScreenFxShader::Release();
        UninstallEffectServices();
        post.Release();
    }
    // The frames after it only draw: the effect stays as three frames left it.
    void Spawn(int32_t n, int32_t subId, float p0, float p1, float p2) {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.timeSwitch = 1;
        // Effect 50 gets 16 frames, of which the three runs below use three. Frame never runs the
        // manager, so the effect cannot expire however many iterations follow.
        e.length = n == 50 ? 16 : 0x7FFFFFF;
        e.fadeOut = 0;
        e.priGroup = subId;
        e.exParam[0] = p0, e.exParam[1] = p1, e.exParam[2] = e.exParam[3] = p2;
        e.colour[0] = e.colour[1] = 0xC0FFFFFFu;
        factory->CreateFromEvent(e);
        for (int i = 0; i < 3; ++i) manager->Run();
    }
    void Frame() {
        g.BeginFrame();
        // Each frame starts from the same colour and depth, so an effect that reads the screen
        // does not build on its own earlier output.
        g.Device()->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF204060u, 1.0f, 0);
        head.UpdateAll(&g);
        head.DrawAll(&g);
        g.Device()->ReadPixels(g.MainTarget().color.surface, pixels);
        g.EndFrame();
    }
};

// A negative n spawns nothing and leaves clear, scene walk and read-back: the baseline to subtract
// from the other GL times.
void RunGl(benchmark::State& state, int32_t n, int32_t subId, float p0, float p1, float p2) {
    GlRig rig;
    if (!rig.ok) {
        state.SkipWithError("no headless GL device");
        return;
    }
    if (n >= 0) rig.Spawn(n, subId, p0, p1, p2);
    // Work done only at the first draw falls in this untimed frame.
    rig.Frame();
    for (auto _ : state) rig.Frame();
}

void BM_Readback(benchmark::State& state) { RunGl(state, -1, 0, 0, 0, 0); }
// For effect 129 the second number selects the kind: 0 the echo, 1 the radial blur. The last value
// fills both exParam[2] and exParam[3], so the echo gets 0.05, 0.05, 1, 1.
void BM_EchoBlurDraw(benchmark::State& state) { RunGl(state, 129, 0, 0.05f, 0.05f, 1.0f); }
void BM_RadialBlurDraw(benchmark::State& state) { RunGl(state, 129, 1, 0.01f, 0.01f, 1.0f); }
void BM_DefenceDraw(benchmark::State& state) { RunGl(state, 50, 0, 30.0f, 0.0f, 0.0f); }
BENCHMARK(BM_Readback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EchoBlurDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RadialBlurDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefenceDraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

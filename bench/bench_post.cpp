// The whole post chain at the game's render size on the software rasteriser:
// bloom (with the default vector, which adds nothing, and lit), the particle
// surface, heat haze, the outline and the screen-copy add, once per frame,
// over sources laid out as in a battle and over sources covering the frame.
// The Time column is one whole frame, rendering included; BM_FullScreenCopy
// is the same frame with only the screen-copy add, so the chain's cost reads
// as a number of full-screen copies.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextPostEffect.h"
#include "engine/NextShader.h"
#include "platform/os.h"
#include "tools/kit/ArchiveWriter.h"
#include "tools/kit/DistortionTextures.h"

namespace {

constexpr uint32_t kRenderW = 1280, kRenderH = 768;

// Serves the three distortion textures through the loader, as the game does.
class TextureArchive {
public:
    bool Start() {
        namespace fs = std::filesystem;
        dir_ = (fs::temp_directory_path() / ("kd10-bench-post-" + std::to_string(plat::NowMs()))).string();
        fs::create_directories(dir_);
        for (const kit::NamedFile& f : kit::DistortionTextureFiles())
            if (!writer_.Add("data/common/" + f.name, f.bytes)) return false;
        if (!writer_.Write(dir_)) return false;
        table_ = std::make_unique<kit::LoaderTable>(writer_);
        saved_ = plat::CurrentDirectory();
        if (!plat::SetCurrentDirectory(dir_)) return false;
        NextFile::SetArchiveTable(table_->Get());
        if (NextFile::Start(16) != 0) return false;
        NextFile::OpenArchives();
        started_ = true;
        return true;
    }
    ~TextureArchive() {
        if (started_) {
            NextFile::Shutdown();
            NextFile::SetArchiveTable(nullptr);
            plat::SetCurrentDirectory(saved_);
        }
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

private:
    std::string dir_, saved_;
    kit::ArchiveWriter writer_;
    std::unique_ptr<kit::LoaderTable> table_;
    bool started_ = false;
};

void Paint(CNextGraphic& g, CNextSurface* s, uint32_t argb) {
    if (!g.TargetStack().Begin(&g, s, nullptr, nullptr)) return;
    g.Device()->Clear(gfx::kClearTarget, argb, 1.0f, 0);
    g.TargetStack().End(&g);
}

// A rectangle of s in a colour (the clear keeps to the viewport).
void PaintRect(CNextGraphic& g, CNextSurface* s, uint32_t argb, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!g.TargetStack().Begin(&g, s, nullptr, nullptr)) return;
    g.Device()->SetViewport({x, y, w, h, 0, 1});
    g.Device()->Clear(gfx::kClearTarget, argb, 1.0f, 0);
    g.TargetStack().End(&g);
}

// The sources of the chain. whole: particles and fighters over the whole
// frame, the particles heating everything up; else as in a battle: the
// edge map at the far value the game clears it to but for two fighters
// (about a fifth of the frame), a burst of particles on a twenty-fifth of
// the particle surface and no fighter heated up.
void PaintSources(CNextGraphic& g, bool whole) {
    CNextSurface* particles = &g.QuarterTarget().color;
    CNextSurface* edgeMap = &g.FullTarget().color;
    if (whole) {
        Paint(g, particles, 0x40FFFFFFu);
        Paint(g, edgeMap, 0xFF808080u);
        return;
    }
    Paint(g, particles, 0);
    PaintRect(g, particles, 0x40FFFFFFu, 140, 90, 60, 40);
    Paint(g, edgeMap, 0xFFFF00FFu);
    PaintRect(g, edgeMap, 0xFF808080u, 300, 250, 200, 450);
    PaintRect(g, edgeMap, 0xFF606060u, 780, 250, 200, 450);
}

// chain: the whole post chain, else only the screen-copy add, one
// full-screen textured draw: the unit the chain's cost is counted in.
// litBloom: a bloom vector that adds the bright part, else the default one
// that adds nothing (the battle's unless its stage lights it). whole: see
// PaintSources.
void RunPost(benchmark::State& state, bool chain, bool litBloom = false, bool whole = false) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    TextureArchive archive;
    NextWindow window;
    CNextGraphic g;
    CNextPostEffect post;
    NextGraphicInit init;
    init.window = &window;
    init.clientWidth = kRenderW;
    init.clientHeight = kRenderH;
    init.renderWidth = kRenderW;
    init.renderHeight = kRenderH;
    init.shadowSize = 16;
    if (!archive.Start() || !window.RegisterAndCreate(nullptr, kRenderW, kRenderH, false, "post", "post", 0) ||
        !g.Init(init)) {
        state.SkipWithError("no GL device");
        return;
    }
    if (!NextShader::InitSystem(g.Device(), true)) {
        state.SkipWithError("no effect system");
        g.Release();
        return;
    }
    g.Views()->views[0].CurrentViewport() = {0, 0, static_cast<int32_t>(kRenderW), static_cast<int32_t>(kRenderH), 0, 1};
    post.Init(&g, kRenderW, kRenderH);
    if (litBloom) {
        const float lit[4] = {1.0f, 1.0f, 0.5f, 0.5f};
        post.SetBloomParam(lit);
    }
    if (!post.IsComplete()) {
        state.SkipWithError(("post effect incomplete, missing bits " + std::to_string(post.MissingParts())).c_str());
    } else {
        CNextSurface* particles = &g.QuarterTarget().color;
        PaintSources(g, whole);
        CNextSurface heatMask;
        heatMask.Create(CNextSurface::kTexture, &g, kRenderW / 4, kRenderH / 4, gfx::Format::A8R8G8B8, 0);
        Paint(g, &heatMask, 0);
        std::vector<uint8_t> read;
        gfx::Surface* probe = g.Device()->CreateRenderTarget(1, 1, gfx::Format::A8R8G8B8, 0);
        uint32_t calls = 0;
        float phase = 0;
        for (auto _ : state) {
            uint32_t before = g.Device()->DrawCallCount();
            g.BeginFrame();
            Paint(g, g.CurrentColor(), 0xFF404060u);
            if (chain) {
                post.DrawBloom(&g, g.CurrentColor());
                post.DrawParticleSurface(&g, g.CurrentColor(), particles);
                // In a battle a mask is drawn only while a fighter heats up.
                if (whole)
                    post.DrawHeatup(&g, particles, phase);
                else
                    post.DrawHeatup(&g, &heatMask, phase, false);
                post.DrawEdge(&g);
            }
            post.DrawScreenCopy(&g, 0, 0, 0, 0, 0x80FFFFFFu);
            // Waits for the frame: the probe depends on the whole target.
            g.Device()->StretchRect(g.CurrentColor()->surface, nullptr, probe, nullptr, gfx::Filter::Linear);
            g.Device()->ReadPixels(probe, read);
            g.EndFrame();
            calls = g.Device()->DrawCallCount() - before;
            phase += 1.0f / 60.0f;
        }
        state.counters["draw_calls"] = calls;
        probe->Release();
    }
    post.Release();
    NextShader::ReleasePool();
    g.Release();
}
// Arguments: a lit bloom; sources over the whole frame.
void BM_PostChain(benchmark::State& state) { RunPost(state, true, state.range(0) != 0, state.range(1) != 0); }
BENCHMARK(BM_PostChain)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullScreenCopy(benchmark::State& state) { RunPost(state, false); }
BENCHMARK(BM_FullScreenCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

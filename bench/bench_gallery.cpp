// The comic task's per-frame step with twelve tracks of 32 sprites each
// (microseconds per frame, and no allocation in the loop), and a gallery
// picture from the viewer's load request to shown (the loader's read, the
// texture made from the file and the item given it).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextTask.h"
#include "engine/NextTex.h"
#include "frontend/gallery/Gallery.h"
#include "frontend/gallery/KomaAnime.h"
#include "platform/os.h"
#include "tools/kit/GalleryArt.h"
#include "tools/kit/KomaPackWriter.h"
#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/TypeFace.h"

namespace {

// Track 0 runs a sequence that starts a sub-sequence on each other track;
// every panel places all 32 sprites and every sequence fades and moves them.
kit::Bytes TwelveTrackPack() {
    kit::KomaPack p;
    for (int s = 0; s < 32; ++s)
        p.sprites.push_back({(s == 0 ? "HEAD" : "S") + std::to_string(s), kit::Picture(4, 4, 0xFFFFFFFFu).ToDds()});
    kit::KomaPackPanel panel{"ALL", {}};
    for (int s = 0; s < 32; ++s) panel.elements.push_back({p.sprites[static_cast<size_t>(s)].name, float(s), 0, 1, 1, 1});
    p.panels = {panel};
    for (int t = 0; t < 12; ++t) {
        kit::KomaPackSequence q{"seq" + std::to_string(t), {{0, 2, "ALL"}}};
        for (int s = 0; s < 32; ++s) {
            q.commands.push_back({0, 3, p.sprites[static_cast<size_t>(s)].name, 0, 1, 30});
            q.commands.push_back({0, 4, p.sprites[static_cast<size_t>(s)].name, 0, 10, 30});
        }
        if (t == 0)
            for (int k = 1; k < 12; ++k) q.commands.push_back({0, uint32_t(5 + k), "seq" + std::to_string(k), 8, 8});
        q.commands.push_back({60, 1, "", 0});
        p.sequences.push_back(q);
    }
    return kit::WriteKomaPack(p);
}

void BM_KomaUpdateAnime12Tracks32Sprites(benchmark::State& state) {
    const kit::Bytes pack = TwelveTrackPack();
    kdcs::scn::CKomaAnimeTask task(nullptr, nullptr, 0);
    task.HoldPack(pack.data(), pack.size());
    task.Initialise();
    task.SetAnimeByIndex(0, 0);
    for (int i = 0; i < 3; ++i) task.UpdateAnime();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        task.UpdateAnime();
        benchmark::DoNotOptimize(task.GetTrackFrame(0));
    }
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
}
BENCHMARK(BM_KomaUpdateAnime12Tracks32Sprites)->Unit(benchmark::kMicrosecond);

// A gallery picture file in a folder of its own, read through the loader
// and made a texture on the null device, as the viewer does from confirm
// to shown.
void BM_GalleryPictureConfirmToShown(benchmark::State& state) {
    const std::string dir = (std::filesystem::temp_directory_path() / "kd_bench_gallery").string();
    const kit::Bytes dds = kit::ToDxt1Dds(kit::GalleryRowPicture(87));
    kit::WriteFile(dir + "/data/menu/cg_eng/etc_51.dds", dds);
    const std::string saved = plat::CurrentDirectory();
    plat::SetCurrentDirectory(dir);
    NextFile::SetArchiveTable(nullptr);
    NextFile::Start(16);
    CNextGraphic graphic;
    NextGraphicInit init;
    init.renderWidth = 1280, init.renderHeight = 768, init.shadowSize = 64;
    graphic.InitOnDevice(gfx::CreateNullDevice(64, 64), init);
    for (auto _ : state) {
        NextBuffer file;
        NextFile::RequestSetDirectory(kdcs::menu::GalleryFolder(2));
        NextFile::RequestRead("etc_51.dds", &file);
        NextFile::RequestResetDirectory();
        NextFile::WaitIdle();
        INextTex* texture = graphic.TexManager()->LoadFromMemory(file.data, static_cast<size_t>(file.size), "etc", false);
        NextBuffer::Free(&file);
        benchmark::DoNotOptimize(texture);
        if (texture) texture->Release();
    }
    graphic.Release();
    NextFile::Shutdown();
    plat::SetCurrentDirectory(saved);
}
BENCHMARK(BM_GalleryPictureConfirmToShown)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

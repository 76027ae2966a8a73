// Skeleton animation per frame: four models of 60 bones, each bone with a
// rotation and a translation track of 31 keys, copies of one skeleton.
// Counters: key-search tries per search (1 in steady playback) and bones
// animated per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/NextBone.h"
#include "tools/kit/MotionWriter.h"

namespace {

constexpr int kBones = 60;
constexpr int kModels = 4;

kit::Bytes ChainSkeleton() {
    std::vector<kit::KntcBone> bones(kBones);
    for (int i = 0; i < kBones; ++i) {
        bones[i].name = "b" + std::to_string(i);
        bones[i].parent = i - 1;
        if (i > 0) bones[i].localBind[13] = 0.5f;
    }
    std::array<int32_t, 16> palette{};
    palette[1] = kBones;
    return kit::WriteKntc(bones, 1, palette);
}

kit::Bytes WaveMotion() {
    std::vector<kit::NxaTrack> tracks(kBones);
    for (int i = 0; i < kBones; ++i) {
        tracks[i].bone = i;
        for (uint32_t f = 0; f <= 60; f += 2) {
            const float a = 0.05f * std::sin(0.1f * static_cast<float>(f + i));
            tracks[i].rotation.push_back({f, 0, 0, std::sin(a), std::cos(a)});
            tracks[i].translation.push_back({f, 0, 0.5f + 0.01f * a, 0});
        }
    }
    return kit::WriteNxa("wave", 60, tracks);
}

void BM_AnimateFourModels(benchmark::State& state) {
    kit::Bytes skeleton = ChainSkeleton();
    kit::Bytes motion = WaveMotion();
    std::vector<std::unique_ptr<CNextKinetic>> models;
    for (int m = 0; m < kModels; ++m) {
        auto k = std::make_unique<CNextKinetic>();
        if (m == 0) {
            k->LoadSkeleton(skeleton.data(), skeleton.size());
            k->BuildHierarchy();
            k->GetData()->AddMotion(motion.data(), motion.size(), true);
        } else {
            k->CloneFrom(*models[0]);
        }
        models.push_back(std::move(k));
    }
    // The copies share the motion and its cursors, so each model plays its
    // own copy of the image to keep its own cursors, as a model file would.
    std::vector<kit::Bytes> images(kModels, motion);
    for (int m = 1; m < kModels; ++m) models[m]->GetData()->AddMotion(images[m].data(), images[m].size(), false);
    for (int m = 0; m < kModels; ++m) models[m]->SelectMotion(m == 0 ? 0 : m);

    NextMotion* first = models[0]->GetCurrentMotion();
    float frame = 0.0f;
    uint64_t tries0 = 0, searches0 = 0;
    bool warm = false;
    for (auto _ : state) {
        for (auto& k : models) {
            k->Animate(frame, m3d::Mat4{}, true);
            k->UpdateSkinMatrices();
        }
        benchmark::DoNotOptimize(models[0]->GetSkinMatrix(kBones - 1)->m[3][0]);
        frame += 1.0f;
        if (frame >= 60.0f) frame = 0.0f;
        if (!warm) {  // count from the second frame: the first search starts cold
            tries0 = first->GetSearchTries();
            searches0 = first->GetSearches();
            warm = true;
        }
    }
    const double searches = static_cast<double>(first->GetSearches() - searches0);
    state.counters["tries_per_search"] = searches > 0 ? static_cast<double>(first->GetSearchTries() - tries0) / searches : 0.0;
    state.counters["bones_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBones * kModels, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnimateFourModels);

}  // namespace

BENCHMARK_MAIN();

// Models per frame. Animate: four models of a 60-bone skinned chain (one
// built from its file, three copies), each posed with its own motion: the
// skeleton animation, skin matrices and UV step of UpdatePose. Draw: the
// skinned bar, its copies, the textured cube and the land plane through
// the shared mesh effect on the software rasteriser (Mesa llvmpipe under
// the headless video driver); the Time column is one whole frame, read
// back. Counters give draw calls, triangles and palette uploads a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/NextGraphic.h"
#include "engine/NextMesh.h"
#include "engine/NextModel.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"

namespace {

// Generates a 60-bone chain model and a wave motion, loads them into a group of four models, and
// times that group in two ways. One benchmark only poses the models on a null device; the other
// poses, draws and reads back whole frames on a headless GL device beside a cube and a ground
// plane. Both build the group once, then pose it with a frame number that cycles from 0 to 59. The
// models are gone before the device they were built on is released.
constexpr int kBones = 60;
constexpr int kModels = 4;

// The bar's vertex layout on a chain of 60 bones, two rows of vertices a bone.
kit::Bytes ChainModel() {
    // Bone i hangs from bone i - 1, and bone 0 gets parent -1 as the root. Element 13 is the y
    // translation, so each bone sits 0.05 above its parent and the last one at 59 * 0.05 = 2.95.
    std::vector<kit::KntcBone> bones(kBones);
    for (int i = 0; i < kBones; ++i) {
        bones[i].name = "b" + std::to_string(i);
        bones[i].parent = i - 1;
        if (i > 0) bones[i].localBind[13] = 0.05f;
    }
    std::array<int32_t, 16> palette{};
    palette[1] = kBones;
    // The ready-made bar supplies everything but the skeleton and the first primitive's vertices,
    // indices and draws, so the bytes written below must follow the bar's vertex layout field by
    // field.
    kit::NxbModel m = kit::SkinnedBarModel();
    kit::NxbMesh& mesh = m.meshes[0];
    mesh.kntc = kit::WriteKntc(bones, 1, palette);
    kit::NxbPrimitive& p = mesh.primitives[0];
    p.vertices.clear();
    p.indices.clear();
    for (int b = 0; b < kBones; ++b)
        for (float x : {-0.1f, 0.1f}) {
            kit::PutF32(p.vertices, x);
            // The same height as the bone's summed bind offsets, so each pair of vertices lies
            // level with its own bone.
            kit::PutF32(p.vertices, 0.05f * static_cast<float>(b));
            kit::PutF32(p.vertices, 0.0f);
            kit::PutF32(p.vertices, 1.0f);
            // A vertex comes to 36 bytes: four floats, these four index bytes, three more floats
            // and a colour. Bone numbers end at 59, so they fit a byte.
            for (uint8_t i : {static_cast<uint8_t>(b), static_cast<uint8_t>(b), uint8_t{0}, uint8_t{0}})
                kit::PutU8(p.vertices, i);
            for (float n : {0.0f, 0.0f, -1.0f}) kit::PutF32(p.vertices, n);
            kit::PutU32(p.vertices, 0xFFFF0000u);
        }
    // The indices run 0 to 119 in the order the vertices were written, left then right for each
    // bone going up. The draw's count must match this length.
    for (uint16_t i = 0; i < 2 * kBones; ++i) p.indices.push_back(i);
    p.draws = {{5, 2 * kBones, 0}};
    return kit::WriteNxb(m);
}

// Each bone gets 31 rotation keys, on the even frames 0 to 60. The key is a quaternion about z
// with half angle a; adding the bone number shifts the phase along the chain. Bone 10 at frame 6
// has a = 0.05 * sin(1.6), about 0.05, a turn of about 0.1 radian.
kit::Bytes WaveMotion() {
    std::vector<kit::NxaTrack> tracks(kBones);
    for (int i = 0; i < kBones; ++i) {
        tracks[i].bone = i;
        for (uint32_t f = 0; f <= 60; f += 2) {
            const float a = 0.05f * std::sin(0.1f * static_cast<float>(f + i));
            tracks[i].rotation.push_back({f, 0, 0, std::sin(a), std::cos(a)});
        }
    }
    return kit::WriteNxa("wave", 60, tracks);
}

// The source model and three copies, each playing its own motion image.
struct Herd {
    std::vector<std::unique_ptr<CNextAffModelManager>> models;
    std::vector<kit::Bytes> motions;

    // Returns false at the first failure. The calls report success differently: CreateFromNxb and
    // AddMotion with 0, CopyFrom with 1. CopyFrom is called on the loaded model with the empty one
    // as its argument.
    bool Build(CNextGraphic* g, const kit::Bytes& file) {
        auto first = std::make_unique<CNextAffModelManager>();
        if (first->CreateFromNxb(g, 0, file.data(), file.size()) != 0) return false;
        models.push_back(std::move(first));
        for (int m = 1; m < kModels; ++m) {
            auto copy = std::make_unique<CNextAffModelManager>();
            if (models[0]->CopyFrom(copy.get()) != 1) return false;
            models.push_back(std::move(copy));
        }
        // All images are in place before the first address is handed out, and the vector is not
        // resized afterwards.
        motions.assign(kModels, WaveMotion());
        for (int m = 0; m < kModels; ++m) {
            // Every motion is added through the first model's data, yet model m selects number m
            // from its own Kinetic(). This relies on the copies sharing that data and on pass m
            // adding motion number m.
            if (models[0]->Kinetic().GetData()->AddMotion(motions[m].data(), motions[m].size(), false) != 0)
                return false;
            models[m]->Kinetic().SelectMotion(m);
            // The models stand at x = -1.5, -0.5, 0.5 and 1.5, centred on the origin.
            models[m]->position = {static_cast<float>(m) - 1.5f, -1.5f, 0.0f};
        }
        return true;
    }
    void Pose(float frame) {
        for (auto& m : models) m->UpdatePose(nullptr, frame, nullptr, 0, true, nullptr);
    }
};

void BM_AnimateFourModels(benchmark::State& state) {
    CNextGraphic g;
    NextGraphicInit init;
    init.renderWidth = init.renderHeight = 64;
    init.shadowSize = 16;
    // The null device needs no window, and nothing is drawn here, so the loop times posing alone.
    if (!g.InitOnDevice(gfx::CreateNullDevice(64, 64), init)) {
        state.SkipWithError("no null device");
        return;
    }
    Herd herd;
    if (!herd.Build(&g, ChainModel())) {
        state.SkipWithError("the chain model did not build");
        return;
    }
    float frame = 0.0f;
    for (auto _ : state) {
        herd.Pose(frame);
        // The last bone's matrix depends on every bone above it, so using it keeps the chain's
        // work from being optimised away.
        benchmark::DoNotOptimize(herd.models[0]->Kinetic().GetSkinMatrix(kBones - 1)->m[3][0]);
        // Frame 59 is followed by 0, so the motion's end frame is not posed. Odd frames fall
        // between two keys.
        frame = frame + 1.0f >= 60.0f ? 0.0f : frame + 1.0f;
    }
    // One iteration counts 60 * 4 = 240 bones.
    state.counters["bones_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBones * kModels, benchmark::Counter::kIsRate);
    herd.models.clear();
    g.Release();
}
BENCHMARK(BM_AnimateFourModels);

void BM_DrawModelsSoftware(benchmark::State& state) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    constexpr uint32_t kW = 640, kH = 384;
    NextWindow window;
    CNextGraphic g;
    NextGraphicInit init;
    init.window = &window;
    init.clientWidth = init.renderWidth = kW;
    init.clientHeight = init.renderHeight = kH;
    init.shadowSize = 64;
    // Each step needs the ones before it, and the shared mesh resources come last because they are
    // created on the finished device.
    if (!window.RegisterAndCreate(nullptr, kW, kH, false, "bench", "bench", 0) || !g.Init(init) ||
        !NextShader::InitSystem(g.Device(), false) || !CNextAffMesh::CreateShared(&g)) {
        state.SkipWithError("no headless GL device");
        return;
    }
    CNextView& v = g.Views()->views[0];
    v.eye = {0, 1, -6};
    v.target = {0, 0.5f, 0};
    v.aspect = static_cast<float>(kW) / kH;
    // Applied after eye, target and aspect are set; the aspect is 640 / 384, about 1.67.
    v.Apply(true);
    v.CurrentViewport() = gfx::Viewport{0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH), 0.0f, 1.0f};
    {
        Herd herd;
        CNextAffModelManager cube, land;
        herd.Build(&g, ChainModel());
        const kit::Bytes cubeFile = kit::TexturedCube(), landFile = kit::LandPlane();
        // A failure does not return from here: the else branch is passed over and control still
        // reaches the teardown after the block.
        if (herd.models.size() != kModels || cube.CreateFromNxb(&g, 0, cubeFile.data(), cubeFile.size()) != 0 ||
            land.CreateFromNxb(&g, 0, landFile.data(), landFile.size()) != 0) {
            state.SkipWithError("the models did not build");
        } else {
            land.position = {0, -1.6f, 0};
            // The ground never moves, so one pose before the loop serves every frame, while the
            // cube turns and is posed again each time.
            land.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
            std::vector<uint8_t> pixels;
            float frame = 0.0f;
            const uint32_t calls0 = g.Device()->DrawCallCount();
            // Copied by value to hold the counts from before the loop; the reference taken after
            // it is compared with this copy, so setup work stays out of the results.
            const NextMeshCounters c0 = CNextAffMesh::Counters();
            for (auto _ : state) {
                herd.Pose(frame);
                cube.yaw = frame * 0.05f;
                cube.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
                g.BeginFrame();
                g.Device()->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF203040u, 1.0f, 0);
                land.Draw(&g);
                cube.Draw(&g);
                for (auto& m : herd.models) m->Draw(&g);
                g.EndFrame();
                // Reading the pixels back makes the iteration wait until rendering is finished;
                // without it the time could cover little more than issuing the commands. The
                // vector is kept between frames so its storage can be reused.
                g.Device()->ReadPixels(g.MainTarget().color.surface, pixels);
                frame = frame + 1.0f >= 60.0f ? 0.0f : frame + 1.0f;
            }
            const double frames = static_cast<double>(state.iterations());
            const NextMeshCounters& c = CNextAffMesh::Counters();
            // The four chain models plus the cube and the ground make 6.
            state.counters["models_per_frame"] = kModels + 2;
            state.counters["draw_calls_per_frame"] = static_cast<double>(g.Device()->DrawCallCount() - calls0) / frames;
            state.counters["triangles_per_frame"] = static_cast<double>(c.primitives - c0.primitives) / frames;
            state.counters["palette_uploads_per_frame"] =
                static_cast<double>(c.paletteUploads - c0.paletteUploads) / frames;
            state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
        }
    }
    // By now the block has destroyed all the models, so the shared mesh resources can go, then the
    // shader pool, and the device last.
    CNextAffMesh::DestroyShared();
    NextShader::ReleasePool();
    g.Release();
}
BENCHMARK(BM_DrawModelsSoftware)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The hit pass over the actor chain: two fighters (seven-bone skeletons,
// three body spheres, one attack sphere) and 100 attacking actors of one
// side (a one-sphere projectile each). Counters: attackers tested per second
// and the sphere pairs examined per pass. The projectile pass runs 100
// kit-made projectiles (the summon's model entry with its two spheres)
// through their frames and the hit pass, counting the allocations a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "actor/CharaTask.h"
#include "bench/AllocationCounter.h"
#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/CharaProjectiles.h"
#include "effects/EffectFactory.h"
#include "effects/EffectModules.h"
#include "engine/NextTask.h"
#include "tools/kit/EffectSetBuilder.h"
#include "actor/CollisionSet.h"
#include "actor/HitDetect.h"
#include "engine/NextBone.h"
#include "tools/kit/AcbWriter.h"
#include "tools/kit/MotionWriter.h"

namespace {

constexpr int kProjectiles = 100;

kit::Bytes FighterSkeleton() {
    struct Def {
        const char* name;
        int32_t parent;
        float x, y;
    } defs[] = {{"root", -1, 0, 0}, {"hips", 0, 0, 5}, {"chest", 1, 0, 3}, {"head", 2, 0, 3},
                {"arm", 2, -2, 0},  {"hand", 4, -2, 0}, {"foot", 1, 0, -5}};
    std::vector<kit::KntcBone> bones;
    for (const Def& d : defs) {
        kit::KntcBone b;
        b.name = d.name;
        b.parent = d.parent;
        b.localBind[12] = d.x;
        b.localBind[13] = d.y;
        bones.push_back(b);
    }
    std::array<int32_t, 16> palette{};
    palette[1] = 7;
    return kit::WriteKntc(bones, 1, palette);
}

struct Model {
    Model(const kit::Bytes& skeleton, const std::vector<kit::AcbKey>& attackKeys,
          const std::vector<kit::AcbKey>& bodyKeys, float x, int32_t facing, float y = 0.0f) {
        kinetic.LoadSkeleton(skeleton.data(), skeleton.size());
        kinetic.BuildHierarchy();
        const m3d::Mat4 place = m3d::Scaling(facing == 1 ? -1.0f : 1.0f, 1, 1) * m3d::Translation(x, y, 0);
        kinetic.Animate(0, place, true);
        kinetic.Animate(0, place, true);
        attack.reset(CCollision::Create(0, &kinetic, 0));
        body.reset(CCollision::Create(1, &kinetic, 0));
        const kit::Bytes a = kit::WriteAcb(attackKeys), b = kit::WriteAcb(bodyKeys);
        attack->Load(a.data(), a.size());
        body->Load(b.data(), b.size());
    }
    CNextKinetic kinetic;
    std::unique_ptr<CCollision> attack, body;
};

class Actor : public CharaTask {
public:
    Actor(int32_t side_, Model* m, bool projectile_) : CharaTask(0, nullptr, nullptr, 0), model(m), projectile(projectile_) {
        side = side_;
        actionFlag.Set(ActionBit::AttackActive);
    }
    const CCollision* GetAttackCollision() override { return model->attack.get(); }
    const CCollision* GetBodyCollision() override { return model->body.get(); }
    bool IsPlayer() const override { return !projectile; }
    bool IsProjectile() const override { return projectile; }
    Model* model;
    bool projectile;
};

// projectileX: where the projectiles fly, at chest height; near the second
// fighter they hit it (the first of them only: one hit per defender a pass).
void RunPass(benchmark::State& state, float projectileX) {
    CharaChain::Reset();
    const kit::Bytes fighterSkeleton = FighterSkeleton();
    const kit::Bytes bar = kit::BarSkeleton();
    const std::vector<kit::AcbKey> hand = {{"hand", 0, 1.5f, 0, 0, 0}};
    const std::vector<kit::AcbKey> bodyKeys = {{"hips", 0, 2.5f, 0, 0, 0}, {"chest", 0, 2.5f, 0, 0, 0},
                                               {"head", 0, 1.5f, 0, 0, 0}};
    const std::vector<kit::AcbKey> ball = {{"tip", 0, 1.0f, 0, 0, 0}};
    std::vector<std::unique_ptr<Model>> models;
    std::vector<std::unique_ptr<Actor>> actors;
    models.emplace_back(new Model(fighterSkeleton, hand, bodyKeys, -10, 1));
    actors.emplace_back(new Actor(0, models.back().get(), false));
    models.emplace_back(new Model(fighterSkeleton, hand, bodyKeys, 10, 0));
    actors.emplace_back(new Actor(1, models.back().get(), false));
    for (int i = 0; i < kProjectiles; ++i) {
        models.emplace_back(new Model(bar, ball, ball, projectileX + 0.01f * static_cast<float>(i), 1, 7.0f));
        actors.emplace_back(new Actor(0, models.back().get(), true));
    }
    for (auto _ : state) {
        CheckAllHits(GetCharaChainHead());
        benchmark::ClobberMemory();
    }
    state.counters["attackers/s"] =
        benchmark::Counter(static_cast<double>(actors.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    int hits = 0;
    for (const auto& a : actors) hits += a->hitLanded;
    state.counters["hits"] = hits;
    actors.clear();
    CharaChain::Reset();
}

void BM_HitPassNoContact(benchmark::State& state) { RunPass(state, 40.0f); }
void BM_HitPassProjectilesOnTarget(benchmark::State& state) { RunPass(state, 9.0f); }

// 100 live summons of side 0 spread over the stage above the fighters'
// heads: each frame steps them (clamp, camera, floor and hit bookkeeping),
// runs their late updates and the hit pass; none hits, none ends.
void BM_HitPassKitProjectiles(benchmark::State& state) {
    CharaChain::Reset();
    RegisterCharaEffectModules();
    InstallEffectServices();
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "bench");
    const kit::Bytes fighterSkeleton = FighterSkeleton();
    const std::vector<kit::AcbKey> hand = {{"hand", 0, 1.5f, 0, 0, 0}};
    const std::vector<kit::AcbKey> bodyKeys = {{"hips", 0, 2.5f, 0, 0, 0}, {"chest", 0, 2.5f, 0, 0, 0},
                                               {"head", 0, 1.5f, 0, 0, 0}};
    std::vector<std::unique_ptr<Model>> models;
    std::vector<std::unique_ptr<Actor>> fighters;
    models.emplace_back(new Model(fighterSkeleton, hand, bodyKeys, -10, 1));
    fighters.emplace_back(new Actor(0, models.back().get(), false));
    models.emplace_back(new Model(fighterSkeleton, hand, bodyKeys, 10, 0));
    fighters.emplace_back(new Actor(1, models.back().get(), false));
    kit::EffectSetBuilder b;
    b.AddProjectile3D("0", 30, 1.0f, 1.0f, 1.0f);
    b.Entry(0).models[0].length = 0;  // endless
    EffectFactory* factory = EffectFactory::CreateByIndex(11, manager, nullptr);
    factory->Resource().Bind(b.Build());
    int live = 0;
    for (int i = 0; i < kProjectiles; ++i) {
        EffectEvent e;
        e.Reset();
        e.effectNo = 0;
        e.position[0] = -50.0f + float(i);
        e.position[1] = 40.0f;
        e.side = 0;
        e.priSub = 100;
        auto* shot = dynamic_cast<NecroSummon1Effect*>(factory->CreateFromEvent(e, manager, nullptr));
        if (!shot) continue;
        shot->actionFlag.Set(ActionBit::AttackActive);
        ++live;
    }
    // The first frames make what a projectile makes once (its sphere sets).
    for (int i = 0; i < 3; ++i) {
        manager->Run();
        TickAllCharaTasks();
        CheckAllHits(GetCharaChainHead());
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = g_allocations.load();
        manager->Run();
        TickAllCharaTasks();
        CheckAllHits(GetCharaChainHead());
        allocations += g_allocations.load() - before;
        benchmark::ClobberMemory();
    }
    state.counters["projectiles"] = live;
    state.counters["allocs/frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    manager->Release();
    factory->Release();
    UninstallEffectServices();
    fighters.clear();
    CharaChain::Reset();
}

BENCHMARK(BM_HitPassNoContact);
BENCHMARK(BM_HitPassProjectilesOnTarget);
BENCHMARK(BM_HitPassKitProjectiles);

}  // namespace
BENCHMARK_MAIN();

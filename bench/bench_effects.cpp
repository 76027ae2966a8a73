// Effect creation and the effect frame: microseconds per Spawn of a 1- and
// a 16-part entry, per frame of 1,000 live effects, and the allocations of
// that frame; microseconds per hit spark (its look and its small ring) and
// the allocations per frame of a run of hits and guards, spawns included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <set>
#include <string>

#include "actor/CharaTask.h"
#include "actor/EffectEvent.h"
#include "bench/AllocationCounter.h"
#include "effects/EffectScene.h"
#include "effects/EffectFactory.h"
#include "effects/EffectModules.h"
#include "engine/NextTask.h"
#include "effects/EffectSetFile.h"
#include "effects/common/HitSparks.h"
#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/CharaModelEffects.h"
#include "chara_effects/DnightEffects.h"
#include "chara_effects/WizardEffects.h"
#include "effects/pooled/SparkleDrops.h"
#include "tools/kit/AcbWriter.h"
#include "tools/kit/CharaEffectArt.h"
#include "tools/kit/EffectSetBuilder.h"
#include "tools/kit/EffectSetWriter.h"

namespace {

// The benchmarks pick entries by position, 0 to 5 in the order they are added here, so a new entry
// belongs at the end.
std::shared_ptr<const EffectSetDesc> BenchSet() {
    kit::EffectSetBuilder b;
    b.AddPlain2D("", 30, 16, 16);  // 0: one part
    const int32_t many = b.AddEntry(0);
    for (int i = 0; i < 16; ++i) {
        // The reference is fetched anew for each sprite and finished with before the next
        // AddSprite, which may move the stored sprites.
        EffectSpriteDef& d = b.AddSprite(many);
        d.length = 30;
        d.steps.push_back(kit::EffectSetBuilder::Step(30, 8, 8));
    }
    // 2: endless
    const int32_t endless = b.AddEntry(0);
    EffectSpriteDef& d = b.AddSprite(endless);
    d.motion = 0;
    // A single step of 5 that loops keeps the sprite going; the 1,000-effect benchmark also sets
    // timeSwitch to 0 in the event.
    d.steps.push_back(kit::EffectSetBuilder::Step(5, 8, 8, EffectStepFlag::Loop, 0, 0));
    b.AddPlain3D("", 30, 2.0f);  // 3: a plain 3D effect (its kit cube is drawn only with a graphic)
    const int32_t group = b.AddEntry(0);  // 4: three members
    for (int i = 0; i < 3; ++i) {
        EffectSpriteDef& m = b.AddSprite(group);
        m.length = 30;
        m.steps.push_back(kit::EffectSetBuilder::Step(30, 8, 8));
    }
    // 5: a 3D effect whose member has two motion records, each with an
    // attack and a body collision set.
    const int32_t hits = b.AddPlain3D("", 30, 2.0f);
    // Collision images are stored in the set and referred to by the index that AddCollisionImage
    // returns.
    const int32_t attack = b.AddCollisionImage(kit::WriteAcb({{"root", 0, 5.0f, 0, 1, 0}}));
    const int32_t body = b.AddCollisionImage(kit::WriteAcb({{"root", 0, 9.0f, 0, 0, 0}}));
    EffectModelMotion r;
    r.collisionImage[0] = attack, r.collisionImage[1] = body;
    // The same record is entered twice, so both motions use the same attack and body images.
    b.Entry(hits).models[0].motionTable = {r, r};
    return b.Build();
}

// The factory is created with the manager, so manager has to stay declared above it: members are
// initialised in the order of declaration, before the constructor's body installs the services and
// binds the set.
struct Rig {
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "bench");
    EffectFactory* factory = EffectFactory::CreateByIndex(15, manager, nullptr);
    Rig() {
        InstallEffectServices();
        factory->Resource().Bind(BenchSet());
    }
    // The manager is released first, with the effects that run under it; the factory holding their
    // set and the services follow.
    ~Rig() {
        manager->Release();
        factory->Release();
        UninstallEffectServices();
    }
    EffectEvent Event(int32_t n, bool endless = false) const {
        EffectEvent e;
        // Reset comes first, since it would overwrite fields set before it.
        e.Reset();
        e.effectNo = n;
        e.priSub = 100;
        if (endless) e.timeSwitch = 0;
        return e;
    }
};

// Times the spawn alone: the event is built once, and the clearing of old effects is kept off the
// clock.
void SpawnBench(benchmark::State& state, int32_t entry) {
    Rig rig;
    const EffectEvent e = rig.Event(entry);
    // A first round of spawns fills the effect pool; the measured ones reuse it.
    for (int i = 0; i < 256; ++i) rig.factory->CreateFromEvent(e);
    rig.manager->KillAll();
    // KillAll is followed by a Run here and in the loop, which gives the manager a pass over the
    // killed tasks before the next spawn.
    rig.manager->Run();
    const uint64_t before = g_allocations.load();
    int64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.factory->CreateFromEvent(e));
        // At most 256 measured effects are live at a time, as many as the first round put in the
        // pool. Without the clearing the pool would have to grow, and the spawns would be charged
        // for it.
        if (++n % 256 == 0) {
            state.PauseTiming();
            rig.manager->KillAll();
            rig.manager->Run();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    // Only the clock is paused during a clearing, not the allocation counter, so an allocation
    // made there would show here too.
    state.counters["allocations/spawn"] = double(g_allocations.load() - before) / double(state.iterations());
}

void BM_SpawnOnePart(benchmark::State& state) { SpawnBench(state, 0); }
void BM_SpawnSixteenParts(benchmark::State& state) { SpawnBench(state, 1); }
void BM_SpawnPlain3D(benchmark::State& state) { SpawnBench(state, 3); }
void BM_SpawnThreeMemberGroup(benchmark::State& state) { SpawnBench(state, 4); }
// Entry 5 differs from entry 3 by its motion table and collision sets, so the gap between the two
// results is what those cost.
void BM_SpawnPlain3DWithCollisions(benchmark::State& state) { SpawnBench(state, 5); }
BENCHMARK(BM_SpawnPlain3DWithCollisions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnOnePart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnPlain3D)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnThreeMemberGroup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnSixteenParts)->Unit(benchmark::kMicrosecond);

void BM_FrameOf1000LiveEffects(benchmark::State& state) {
    Rig rig;
    // Entry 2 with timeSwitch 0 does not run out, so the number of live effects stays at 1,000
    // through the measurement.
    for (int i = 0; i < 1000; ++i) rig.factory->CreateFromEvent(rig.Event(2, true));
    for (int i = 0; i < 10; ++i) rig.manager->Run();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        // A frame is the manager's run followed by the tick of the character tasks; the other
        // frame benchmarks on a manager keep the same order.
        rig.manager->Run();
        TickAllCharaTasks();
    }
    state.counters["allocations/frame"] = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_FrameOf1000LiveEffects)->Unit(benchmark::kMicrosecond);

// The sample common set as the game has it: written by the kit, read back.
std::shared_ptr<const EffectSetDesc> SampleCommonFromFiles() {
    kit::EffectSetFiles files;
    kit::WriteEffectSet(kit::EffectSetBuilder::SampleCommon(), &files, nullptr);
    // Images points into files without owning it, so files has to stay alive until Read returns.
    // The middle pair is left empty.
    EffectSetFile::Images in{files.base.data(), files.base.size(), nullptr, 0, files.script.data(), files.script.size()};
    return EffectSetFile::Read(in, nullptr, nullptr);
}

// The global common factory on the sample common set.
struct SparkRig {
    // Differs from Rig in its factory: the sparks are spawned through static functions that take
    // no factory, so the global one has to be loaded and bound before the first Hit.
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "bench sparks");
    SparkRig() {
        InstallEffectServices();
        CommonEffectFactory::LoadGlobal();
        CommonEffectFactory::Global()->Resource().Bind(SampleCommonFromFiles());
    }
    // Same order as in Rig: the manager with its live sparks, then the global factory, then the
    // services.
    ~SparkRig() {
        manager->Release();
        CommonEffectFactory::ReleaseGlobal();
        UninstallEffectServices();
    }
    static EffectEvent Event() {
        EffectEvent e;
        e.Reset();
        e.priSub = -1;
        e.position[0] = 640.0f, e.position[1] = 400.0f;
        return e;
    }
    // A hit of kind (guarded or not) as a fighter spawns it.
    void Hit(int32_t kind, bool guard) {
        EffectEvent e = Event();
        if (guard) GuardSpark::Spawn(kind, e, manager, nullptr);
        else HitSpark::Spawn(kind, e, manager, nullptr);
        // The small ring comes with guards and hits alike, so one Hit makes two spawn calls from
        // the same event and at the same position.
        HitSpark::SpawnSmall(e, manager, nullptr);
    }
    void Frame() {
        manager->Run();
        TickAllCharaTasks();
    }
};

void BM_SpawnHitSpark(benchmark::State& state) {
    SparkRig rig;
    int64_t n = 0;
    for (auto _ : state) {
        // Kinds 0 to 4 take turns, so the time per spark is an average over the five.
        rig.Hit(int32_t(n % 5), false);
        // Clears after 64 hits, off the clock, so that the live sparks do not pile up. No frames
        // run between the hits otherwise, and nothing would age them out.
        if (++n % 64 == 0) {
            state.PauseTiming();
            rig.manager->KillAll();
            rig.manager->Run();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpawnHitSpark)->Unit(benchmark::kMicrosecond);

// A hit every 6 frames, every third one guarded, the kinds in turn.
void BM_FrameOfHitsAndGuards(benchmark::State& state) {
    SparkRig rig;
    int64_t frame = 0, hits = 0;
    // The warm-up and the measured loop share this step and its counters, so the rhythm of hits
    // runs on unbroken from one to the other.
    auto step = [&] {
        if (frame % 6 == 0) {
            // Hits 2, 5, 8 and so on are guarded. With four kinds and every third hit guarded, the
            // pattern repeats after 12 hits, or 72 frames, and by then each kind has been guarded
            // once.
            rig.Hit(int32_t(hits % 4), hits % 3 == 2);
            ++hits;
        }
        rig.Frame();
        ++frame;
    };
    // 600 frames hold 100 hits, more than eight rounds of the pattern, so each pairing of kind and
    // guard has been spawned before the counter is read.
    for (int i = 0; i < 600; ++i) step();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) step();
    state.counters["allocations/frame"] = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_FrameOfHitsAndGuards)->Unit(benchmark::kMicrosecond);

// --- the pooled particle and ribbon effects ------------------------------------------------

// Entries keyed "37" (sparkles) and "52" (the whip's five-strip, 128-segment
// ribbon), both endless.
std::shared_ptr<const EffectSetDesc> PooledSet() {
    kit::EffectSetBuilder b;
    // The order of the keys fixes the entry numbers that the benchmarks pass to Spawn: \"37\"
    // becomes entry 0 and \"52\" entry 1.
    for (const char* key : {"37", "52"}) {
        const int32_t n = b.AddEntry(0);
        EffectSpriteDef& d = b.AddSprite(n, key);
        d.steps.push_back(kit::EffectSetBuilder::Step(5, 8, 8, EffectStepFlag::Loop, 0, 0));
    }
    return b.Build();
}

// Built and torn down like Rig, with PooledSet bound in place of BenchSet.
struct PooledRig {
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "bench pooled");
    EffectFactory* factory = EffectFactory::CreateByIndex(15, manager, nullptr);
    PooledRig() {
        InstallEffectServices();
        factory->Resource().Bind(PooledSet());
    }
    ~PooledRig() {
        manager->Release();
        factory->Release();
        UninstallEffectServices();
    }
    void Spawn(int32_t n, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            EffectEvent e;
            e.Reset();
            e.effectNo = n;
            // With timeSwitch at 0 the effects stay live for the whole run.
            e.timeSwitch = 0;
            // Neighbours move apart: even ones get -0.5 and odd ones 0.5, so four effects go two
            // each way.
            e.velocity[0] = i % 2 ? 0.5f : -0.5f;
            factory->CreateFromEvent(e);
        }
    }
    void Frame() {
        manager->Run();
        TickAllCharaTasks();
    }
};

// Four sparkle pools of 573 particles each, regenerating.
void BM_FrameOfSparklePools(benchmark::State& state) {
    PooledRig rig;
    rig.Spawn(0, 4);
    // 120 frames let the pools fill and begin to regenerate, so the loop measures their steady
    // state.
    for (int i = 0; i < 120; ++i) rig.Frame();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) rig.Frame();
    state.counters["allocations/frame"] = double(g_allocations.load() - before) / double(state.iterations());
    // A fixed figure, not read from the effects: a change of the pool's size or of the count
    // passed to Spawn has to be repeated here.
    state.counters["particles"] = 4 * 573;
}
BENCHMARK(BM_FrameOfSparklePools)->Unit(benchmark::kMicrosecond);

// Four five-strip ribbons of 128 segments, rebuilt every frame.
void BM_FrameOfFiveStripRibbons(benchmark::State& state) {
    PooledRig rig;
    rig.Spawn(1, 4);
    // The ribbons get 20 frames to build up before allocations are counted.
    for (int i = 0; i < 20; ++i) rig.Frame();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) rig.Frame();
    state.counters["allocations/frame"] = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_FrameOfFiveStripRibbons)->Unit(benchmark::kMicrosecond);

// The gathering fire's eight scenes at the defaults, their cycles endless.
void BM_FrameOfBackFireScenes(benchmark::State& state) {
    SpiralFireParams p;
    p.SetDefaults();
    // Set after SetDefaults, which would put the default back; the zero makes the cycles endless.
    p.words[28] = 0;
    // The scenes stand on the stack and are updated directly, without a manager or a factory, so
    // the result is the cost of the scenes alone.
    CollectSpiralFireScene scenes[8];
    const float at[3] = {0, 0, 0};
    for (CollectSpiralFireScene& s : scenes) s.Start(p, at, nullptr);
    // x stands at 120 after the warm-up and the measured loop goes on from there, so the scenes
    // see an even advance of 1 a frame with no jump.
    float x = 0.0f;
    for (int i = 0; i < 120; ++i, x += 1.0f)
        for (CollectSpiralFireScene& s : scenes) s.Update(x, nullptr, AnimeRun{}, 0, 0);
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        for (CollectSpiralFireScene& s : scenes) s.Update(x, nullptr, AnimeRun{}, 0, 0);
        x += 1.0f;
    }
    state.counters["allocations/frame"] = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_FrameOfBackFireScenes)->Unit(benchmark::kMicrosecond);

// A wizard's mine with its ten helpers (five flashes, five blinks that
// never finish) and a charged aura, stepping: no allocation a frame.
void BM_FrameOfWizardMineAndAura(benchmark::State& state) {
    // The modules have to be registered before the effects are spawned: the factory takes the
    // wizard's own classes from them, and the casts below fail without them.
    RegisterCharaEffectModules();
    InstallEffectServices();
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "bench wizard");
    EffectFactory* factory = EffectFactory::CreateByIndex(3, manager, nullptr);
    kit::EffectSetBuilder b;
    // Entries 0 to 33 are all added so that the mine lands on number 9 and the aura on 33, the
    // same as their keys; the others only fill the places between.
    for (int32_t i = 0; i <= 33; ++i) {
        const std::string key = std::to_string(i);
        if (i == 9) b.AddProjectile3D("9", 0, 1.5f, 6.0f, 1.5f);
        else if (i == 33) b.AddPlain3D("33", 0, 3.0f);
        else b.AddPlain2D("", 20, 8, 8);
    }
    factory->Resource().Bind(b.Build());
    auto event = [](int32_t n) {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.timeSwitch = 0;
        e.priSub = 100;
        return e;
    };
    // A cast gives null when the spawn failed or made some other class, so the check below covers
    // both cases.
    auto* mine = dynamic_cast<WiMineFieldEffect*>(factory->CreateFromEvent(event(9)));
    auto* aura = dynamic_cast<WizardChargeLevelEffect*>(factory->CreateFromEvent(event(33)));
    if (!mine || !aura) {
        state.SkipWithError("the wizard's classes are not bound");
        return;
    }
    // Five rounds of one flash and one blink give the mine its ten helpers.
    for (int i = 0; i < 5; ++i) {
        mine->AddFlash(0, i, 1000000);
        mine->AddBlink(20);
    }
    aura->OnCommand(0, 3.0f);
    // The comma joins both calls into the loop's body, so 60 whole frames run before the count.
    for (int i = 0; i < 60; ++i) manager->Run(), TickAllCharaTasks();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        manager->Run();
        TickAllCharaTasks();
    }
    state.counters["allocations/frame"] = double(g_allocations.load() - before) / double(state.iterations());
    // Read before the manager is released, as the mine is one of its tasks.
    state.counters["helpers"] = mine->RecordedHelpers();
    manager->Release();
    factory->Release();
    UninstallEffectServices();
}
BENCHMARK(BM_FrameOfWizardMineAndAura)->Unit(benchmark::kMicrosecond);

// Yusya's heat-up dragon steering after a target that sways, turning and
// breathing on command: no allocation a frame.
void BM_FrameWithTheHeatUpDragon(benchmark::State& state) {
    RegisterCharaEffectModules();
    InstallEffectServices();
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "bench dragon");
    EffectFactory* factory = EffectFactory::CreateByIndex(0, manager, nullptr);
    kit::EffectSetBuilder b;
    b.AddEntry(1);
    kit::SetDragonEntry(b, 0);
    // The name is set after SetDragonEntry has filled in the model it belongs to. The cast below
    // checks that the entry led to the dragon's class.
    b.Entry(0).models[0].name = ActionKey("27");
    factory->Resource().Bind(b.Build());
    // The event carries a bare pointer to this local, so the manager and its dragon are released
    // by hand at the end, before the owner goes out of scope.
    CharaTask owner(0, nullptr, nullptr, 0);
    EffectEvent e;
    e.Reset();
    e.effectNo = 0;
    e.priSub = 100;
    e.attachA = 1;
    e.offset2[0] = -5.0f, e.offset2[1] = 16.0f;
    e.owner = e.ownerTask = &owner;
    auto* dragon = dynamic_cast<YusyaHeatupDragonEffect*>(factory->CreateFromEvent(e));
    if (!dragon) {
        state.SkipWithError("the dragon is not bound");
        return;
    }
    int64_t frame = 0;
    auto step = [&] {
        // A triangle wave of 240 frames: x is -5 at frame 0, 5 at 60, 15 at 120 and 5 again at
        // 180, with no jump where it wraps.
        const float x = -5.0f + 20.0f * float(frame % 240 < 120 ? frame % 120 : 120 - frame % 120) / 120.0f;
        dragon->SetPosition(x, 16.0f, 0.0f);
        // Turns the owner round at frames 100, 300, 500 and so on, switching facing between 0 and
        // 1.
        if (frame % 200 == 100) owner.facing ^= 1;
        // The command goes out at frames 45, 135, 225 and so on, out of step with the turns, so
        // the two meet in changing combinations.
        if (frame % 90 == 45) {
            EffectMessage m;
            m.type = 7;
            dragon->SendMessage(m);
        }
        manager->Run();
        TickAllCharaTasks();
        ++frame;
    };
    // 400 frames take in a full sway, two turns and four commands, so the first use of each is
    // over before allocations are counted.
    for (int i = 0; i < 400; ++i) step();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) step();
    state.counters["allocations/frame"] = double(g_allocations.load() - before) / double(state.iterations());
    manager->Release();
    factory->Release();
    UninstallEffectServices();
}
BENCHMARK(BM_FrameWithTheHeatUpDragon)->Unit(benchmark::kMicrosecond);

// A 25-coin gold rush high in the air, a renewing feather spray and the
// heat-up dragon, all live: no allocation a frame while they play.
void BM_FrameWithARushASprayAndTheDragon(benchmark::State& state) {
    RegisterCharaEffectModules();
    InstallEffectServices();
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "bench rush");
    // An entry number counts within one factory's set, so the three characters need a factory
    // each. All three share the manager, and each is released by hand at the end.
    auto bind = [&](int32_t chara, kit::EffectSetBuilder& b) {
        EffectFactory* f = EffectFactory::CreateByIndex(chara, manager, nullptr);
        f->Resource().Bind(b.Build());
        return f;
    };
    kit::EffectSetBuilder rushSet;
    // Ten entries are added so that the keyed one stands at number 9, which is what event(9) asks
    // for.
    for (int i = 0; i <= 9; ++i) rushSet.AddPlain3D(i == 9 ? "9" : "", 0, 0.5f);
    kit::EffectSetBuilder spraySet;
    // Key and number differ here: the entry keyed \"3\" is the only one in its set, so event(0)
    // reaches it.
    spraySet.AddPlain2D("3", 0, 4.0f, 4.0f);
    kit::EffectSetBuilder dragonSet;
    dragonSet.AddEntry(1);
    kit::SetDragonEntry(dragonSet, 0);
    dragonSet.Entry(0).models[0].name = ActionKey("27");
    EffectFactory* ninja = bind(8, rushSet);
    EffectFactory* assassin = bind(4, spraySet);
    EffectFactory* yusya = bind(0, dragonSet);
    CharaTask owner(0, nullptr, nullptr, 0);
    auto event = [&](int32_t n) {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.priSub = 100;
        e.owner = e.ownerTask = &owner;
        return e;
    };
    EffectEvent rush = event(9);
    // The height keeps the coins in flight through the few frames that are measured.
    rush.position[1] = 40.0f;
    EffectEvent spray = event(0);
    spray.exParam[0] = 1.0f, spray.exParam[1] = 1.0f, spray.exParam[2] = 2.0f, spray.exParam[3] = 0.0f;
    EffectEvent dragon = event(0);
    dragon.attachA = 1;
    dragon.offset2[0] = -5.0f, dragon.offset2[1] = 16.0f;
    auto* coins = dynamic_cast<NinjaSpeGoldRushEffect*>(ninja->CreateFromEvent(rush));
    auto* feathers = dynamic_cast<FeatherSpreadEffect*>(assassin->CreateFromEvent(spray));
    auto* companion = dynamic_cast<YusyaHeatupDragonEffect*>(yusya->CreateFromEvent(dragon));
    if (!coins || !feathers || !companion) {
        state.SkipWithError("a class is not bound");
        return;
    }
    int64_t frame = 0;
    auto step = [&] {
        // The spray sways by 10 to either side, so its feathers start from a new place each frame.
        feathers->position[0] = 10.0f * std::sin(float(frame) * 0.05f);
        // x climbs by 0.25 a frame from -5 to 4.75 and starts over after 40 frames, far more than
        // the run uses.
        companion->SetPosition(-5.0f + float(frame % 40) * 0.25f, 16.0f, 0.0f);
        manager->Run();
        TickAllCharaTasks();
        ++frame;
    };
    // One step is all the warm-up there is, since a longer one would use up the coins' flight.
    step();
    // The coins leave their rush's reach within a few frames and are gone
    // some ten frames later: counted before the run.
    state.counters["coins"] = coins->AliveCoins();
    state.counters["feathers"] = feathers->GetSpreadScene()->LiveParticles();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) step();
    // Divided by the five fixed iterations, a single allocation would show as 0.2.
    state.counters["allocations/frame"] = double(g_allocations.load() - before) / double(state.iterations());
    manager->Release();
    ninja->Release();
    assassin->Release();
    yusya->Release();
    UninstallEffectServices();
}
// A fixed run, within the coins' flight.
BENCHMARK(BM_FrameWithARushASprayAndTheDragon)->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace

// Parts of a builder's set: shared numbers once, every other entry with
// members its own.
int32_t PartsOf(const kit::EffectSetBuilder& b) {
    // Entries naming the same shared part count once: parts 4, 4 and 7 and one entry with members
    // of its own make 3. An entry with neither adds nothing.
    std::set<int32_t> shared;
    int32_t own = 0;
    for (const EffectEntry& e : b.Desc().entries) {
        if (e.part >= 0) shared.insert(e.part);
        else if (e.PartCount() > 0) ++own;
    }
    return own + int32_t(shared.size());
}

// Building the common set from its files: 150 entries over 60 parts (the
// sample common set's 133 entries padded out, some shares undone), no
// textures made.
void BM_CommonSetBuild(benchmark::State& state) {
    kit::EffectSetBuilder b = kit::EffectSetBuilder::SampleCommon();
    // The start of 133 is the sample set's own entry count; if that changes, this has to follow
    // for the total to stay at 150.
    for (int32_t i = 133; i < 150; ++i) b.AddPlain2D("", 12, 48.0f, 48.0f);
    // Works back from the last entry, detaching one at a time from its shared part and counting
    // again, until there are 60 parts or no entries left. Detaching raises the count when others
    // still use the part and the entry has members of its own.
    for (int32_t i = b.Count() - 1; i >= 0 && PartsOf(b) < 60; --i) b.Entry(i).part = -1;
    state.counters["parts"] = PartsOf(b);
    kit::EffectSetFiles files;
    kit::WriteEffectSet(b, &files, nullptr);
    // The images point into files, which therefore has to outlive the loop. Writing the files
    // happens outside the timing.
    EffectSetFile::Images in{files.base.data(), files.base.size(), nullptr, 0, files.script.data(), files.script.size()};
    for (auto _ : state) {
        // The set goes out of scope with each iteration, so letting go of it is part of the
        // measured time.
        auto set = EffectSetFile::Read(in, nullptr, nullptr);
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK(BM_CommonSetBuild)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

// Particle packs from arbitrary bytes: either the bytes as a whole pack, or a
// small valid pack whose table the bytes overwrite (so the record checks, not
// the pack header, meet most inputs). Whatever loads is spawned record by
// record and run for a few frames.
#include <cstddef>
#include <cstdint>

#include "effects/particle/ParticleData.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextRandom.h"
#include "tools/kit/ParticlePackWriter.h"

namespace {

kit::Bytes Base() {
    kit::ParticlePackWriter w;
    kit::ParticleLook look;
    look.flags = 0x800 | 0x20000000 | 0x40;
    look.uvAnim = 0;
    w.AddLook(look);
    kit::ParticleShape shape;
    shape.flags = 0x2 | 0x40 | 0x80 | 0x40000000 | 0x7F00000 | 0x10000000;
    w.AddShape(shape);
    kit::ParticleMotion motion;
    motion.flags = 0x2 | 0x80000 | 0x4000 | 0x1000000;
    w.AddMotion(motion);
    kit::ParticleGroup g;
    g.flags = 0x8 | 0x10 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800;
    g.countMax = 8, g.countMin = 2;
    g.intervalPeriod = 3;
    g.birth = 1, g.interval = 1, g.death = 1;
    w.AddGroup(g);
    w.AddGroup(kit::ParticleGroup{});
    w.AddUVAnimation("a\n2,0,0,16,16\n1,16,0,16,16\n");
    return w.Build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const kit::Bytes base = Base();
    kit::Bytes pack;
    if (data[0] & 1) {
        pack.assign(data + 1, data + size);
    } else {
        // Member 0 starts at the pack's first aligned offset after its table.
        pack = base;
        const size_t table = 32;
        for (size_t i = 1; i < size && table + i - 1 < pack.size(); ++i) pack[table + i - 1] ^= data[i];
    }
    auto& resources = particle::CParticleResourceManager::Instance();
    resources.BuildFrom(pack.data(), pack.size(), nullptr);
    const uint32_t records = resources.Table().Count();
    if (records > 0) {
        RandomSeed(1);
        CParticleTask* task = CParticleTask::Create(nullptr, nullptr, 0);
        for (uint32_t i = 0; i < records && i < 8; ++i) {
            task->SpawnAtUnitScale(static_cast<int32_t>(i), {0, 1, 0}, {0.1f, 0.2f, 0.3f}, 0);
            for (int f = 0; f < 3; ++f) task->LateUpdate();
        }
        delete task;
    }
    resources.Release();
    return 0;
}

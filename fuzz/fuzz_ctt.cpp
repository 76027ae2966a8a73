// Feeds arbitrary bytes to the computer opponent's think-file check, then
// runs selection over every list it accepts, starts what it selects and runs
// a few frames, against two fighters set up once. The first byte picks
// whether the rest is taken as it is or laid (XOR) over the generic think
// file, so the node fields are reached at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "actor/CharaTask.h"
#include "actor/PlayerTask.h"
#include "input/GameInput.h"
#include "engine/NextRandom.h"
#include "fighters/cpu/CpuThink.h"
#include "tools/kit/ThinkWriter.h"

namespace {

const char* kSource = R"(
list 0
node weight=30 action=3 own=0x1 mindx=3 maxdx=400 aflags=0x10000
node weight=12 action=6 own=0x401 mindx=12 maxdx=400 param=3
node weight=50 action=11 own=0x1 maxdx=5 next=-1
node weight=25 action=1 own=0x1 opp=0x40 maxdx=14 aflags=0x10000
node weight=8 action=18 own=0x1 opp=0x40 maxdx=10
node weight=6 action=0 aflags=0x10000 wflags=0x2100005
node weight=10 action=15 own=0x1 maxdx=4 param=4
list 1
node weight=1 action=16 next=0
list 2
node weight=1 action=15 param=0
list 3
node weight=1 action=15 param=0
list 4
node weight=-1 action=12 opp=0x1 maxdx=5 param=0x1000 next=-1
node weight=10 action=11 maxdx=6 next=-2
node weight=4 action=7 next=-2
)";

struct World {
    std::unique_ptr<PlayerTask> a, b;
    kit::Bytes base;
    World() {
        CharaChain::Reset();
        GetGameInputs().Reset();
        a = std::make_unique<PlayerTask>(0, nullptr, nullptr, 0);
        b = std::make_unique<PlayerTask>(3, nullptr, nullptr, 0);
        Link(*a, *b, 0, -6.0f, 1);
        Link(*b, *a, 1, 6.0f, 0);
        kit::ThinkSource source;
        kit::ParseThinkSource(kSource, &source, nullptr);
        base = kit::WriteThinkFile(source);
    }
    static void Link(PlayerTask& f, PlayerTask& o, int32_t side, float x, int32_t facing) {
        f.side = side;
        f.links[0] = f.target = f.opponent = &o;
        f.position[0] = x;
        f.facing = facing;
        f.device = -1;
        f.cpuControlled = 1;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size == 0) return 0;
    kit::Bytes bytes;
    if (data[0] & 1) {
        bytes = world.base;
        for (size_t i = 1; i < size && i - 1 < bytes.size(); ++i) bytes[i - 1] ^= data[i];
    } else {
        bytes.assign(data + 1, data + size);
    }
    RandomSeed(data[0]);
    cpu::CpuThink t(0);
    t.BindImage(bytes.data(), bytes.size());
    t.Attach(world.a.get());
    const int32_t lists = static_cast<int32_t>(t.Image().lists.size());
    for (int32_t i = 0; i < lists && i < 64; ++i) {
        const int32_t start = t.ListStart(i);
        t.currentList = start;
        const int32_t n = t.SelectNode();
        if (n >= 0) {
            t.StartNode(n);
            for (int k = 0; k < 4 && t.action >= 0; ++k) t.RunAction();
        }
        t.EndAction(true);
    }
    t.Attach(world.a.get());
    for (int frame = 0; frame < 8; ++frame) {
        t.Update();
        t.Tick();
    }
    return 0;
}

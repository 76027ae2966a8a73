// DDS reader: any bytes must parse or fail cleanly, and a parsed image must
// load through the texture manager on the null device.
#include <cstddef>
#include <cstdint>

#include "engine/NextDds.h"
#include "engine/NextTex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NextDds::Image img;
    bool ok = NextDds::Parse(data, size, &img);
    if (ok) {
        for (const NextDds::Level& l : img.levels)
            if (l.offset + l.size > size) __builtin_trap();
        NextDds::Parse(data, size, &img, false);
    }
    // A device per input: the null device's call record would otherwise grow
    // across inputs and look like a leak to the fuzzer.
    std::unique_ptr<gfx::Device> device = gfx::CreateNullDevice(4, 4);
    INextTexManager* mgr = CNextTexManager::Create(device.get());
    INextTex* t = mgr->LoadFromMemory(data, size, "fuzz", false);
    if ((t != nullptr) != ok) __builtin_trap();
    mgr->Release();
    return 0;
}

// DDS reader: any bytes must parse or fail cleanly, and a parsed image must
// load through the texture manager on the null device. When the first byte's
// top bit is set, its low bits pick a small fixture of the content kit (one
// per header form other tools write, mip chains and a volume among them),
// byte 1 cuts the fixture short and the rest is laid (XOR) over it, so the
// layout conversions and their bounds are reached at once.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/NextDds.h"
#include "engine/NextTex.h"
#include "tools/kit/DdsWriter.h"

namespace {

kit::Bytes Fixture(uint8_t pick) {
    using F = gfx::Format;
    using kit::DdsForm;
    static const kit::DdsDesc kForms[] = {
        {.format = F::A8R8G8B8, .width = 4, .height = 4, .levels = 3},
        {.format = F::L8, .width = 4, .height = 2, .levels = 3, .form = DdsForm::Gimp},
        {.format = F::A8L8, .width = 2, .height = 2, .form = DdsForm::Gimp, .zeroMipCount = true},
        {.format = F::X8R8G8B8, .width = 3, .height = 3, .levels = 2, .form = DdsForm::R8G8B8},
        {.format = F::X8R8G8B8, .width = 2, .height = 2, .depth = 2, .levels = 2, .form = DdsForm::R8G8B8},
        {.format = F::A8R8G8B8, .width = 4, .height = 2, .levels = 3, .form = DdsForm::A8B8G8R8},
        {.format = F::A8R8G8B8,
         .width = 2,
         .height = 2,
         .form = DdsForm::A8B8G8R8,
         .zeroMipCount = true,
         .flatDepth = true},
        {.format = F::DXT1, .width = 8, .height = 8, .levels = 4},
    };
    const kit::DdsDesc& d = kForms[pick % (sizeof kForms / sizeof kForms[0])];
    std::vector<uint8_t> texels(kit::DdsDataSize(d));
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 37 + 11);
    return kit::WriteDds(d, texels.data(), texels.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> buffer(data, data + size);
    bool intact = false;
    if (size >= 1 && (data[0] & 0x80)) {
        kit::Bytes base = Fixture(data[0] & 0x7F);
        // Byte 1 cuts that many bytes off the end; the rest is laid over it.
        size_t cut = size >= 2 ? std::min<size_t>(data[1], base.size()) : 0;
        base.resize(base.size() - cut);
        for (size_t i = 2; i < size && i - 2 < base.size(); ++i) base[i - 2] ^= data[i];
        intact = cut == 0 && size <= 2;
        buffer = std::move(base);
    }
    NextDds::Image img;
    bool ok = NextDds::Parse(buffer.data(), buffer.size(), &img);
    if (intact && !ok) __builtin_trap();  // the kit's own files always load
    if (ok) {
        for (const NextDds::Level& l : img.levels)
            if (l.offset + l.size > buffer.size()) __builtin_trap();
        NextDds::Parse(buffer.data(), buffer.size(), &img, false);
    }
    // A device per input: the null device's call record would otherwise grow
    // across inputs and look like a leak to the fuzzer.
    std::unique_ptr<gfx::Device> device = gfx::CreateNullDevice(4, 4);
    INextTexManager* mgr = CNextTexManager::Create(device.get());
    INextTex* t = mgr->LoadFromMemory(buffer.data(), buffer.size(), "fuzz", false);
    if ((t != nullptr) != ok) __builtin_trap();
    mgr->Release();
    return 0;
}

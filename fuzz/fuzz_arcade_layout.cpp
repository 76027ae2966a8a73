// Arcade screen layouts from arbitrary bytes: the first byte picks the
// screen kind, the rest is parsed as its pack (whatever the shape), the
// layout is built into a screen on the null device, every effect is played
// and the items run for a few frames.
#include <cstddef>
#include <cstdint>

#include "arcade/MenuSequence.h"
#include "engine/NextTask.h"
#include "fuzz/NullGraphic.h"

namespace {

class FuzzScreen final : public CMenuSequence {
public:
    explicit FuzzScreen(int32_t kind) : CMenuSequence(kind) {}
    void Build(CMenuResourceManager* r) { BuildLayout(r); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            if (taskManager_) taskManager_->Run();
    }
};

const int32_t kKinds[] = {1, 2, 3, 4, 5, 6, 8};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const int32_t kind = kKinds[data[0] % 7];
    CMenuResourceManager::SetGraphic(FuzzNullGraphic());
    auto* resource = new CMenuResourceManager;
    resource->HoldBytes(kind, data + 1, size - 1);
    resource->Parse();
    {
        FuzzScreen screen(kind);
        screen.Build(resource);  // borrowed: the screen leaves it to its owner
        const uint32_t effects = resource->Data().Effects().Count();
        for (uint32_t e = 0; e < effects && e < 64; ++e) screen.PlayEffect(static_cast<int32_t>(e));
        for (int32_t i = 0; i < screen.ItemCount() && i < 64; ++i) screen.SetItemPicture(i, i);
        screen.Frames(8);
        screen.SetItemsVisible(false);
        screen.Frames(1);
    }
    delete resource;
    return 0;
}

// Menu layout packs from arbitrary bytes: the whole input as a layout pack
// (every list in one parse), and the input as each list alone, in place and
// copied; whatever loads is read back through every accessor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/NextGraphic.h"
#include "frontend/menu/MenuSpriteData.h"
#include "frontend/menu/MenuSpriteList.h"
#include "fuzz/NullGraphic.h"

namespace {

// Folds what the accessors return into one unsigned sum, which may wrap without harm, so that each
// read has a use.
uint32_t Walk(const CMenuSpriteData& d) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < d.Items().Count(); ++i) sum += d.Items().Item(i).type;
    const CMenuSpriteAnimList& a = d.Anims();
    // Counts come from the input, so the nested loops stop at 64 a level to bound the time.
    // PositionKey and ColorKey take no track, so they are asked for k even where k was counted on
    // another track.
    for (uint32_t i = 0; i < a.Count() && i < 64; ++i)
        for (int t = 0; t < menulist::kTracks; ++t)
            for (uint32_t k = 0; k < a.KeyCount(i, t) && k < 64; ++k)
                sum += a.PositionKey(i, k).frame + a.PairKey(i, t, k).mode + a.ColorKey(i, k).mode;
    const CMenuSpriteEffectList& e = d.Effects();
    for (uint32_t i = 0; i < e.Count() && i < 64; ++i)
        for (uint32_t j = 0; j < e.ItemCount(i) && j < 64; ++j)
            for (uint32_t s = 0; s < e.StepCount(i, j) && s < 64; ++s) sum += e.Step(i, j, s).animation;
    int32_t x, y, w, h;
    const int32_t n = static_cast<int32_t>(d.PictureCount() + d.Compose().Count());
    // Asks one index below and one past the end: with n = 3 it tries -1 to 3. The width is added
    // only on success, as it is otherwise unset.
    for (int32_t i = -1; i <= n && i < 256; ++i) sum += d.GetItemRect(i, &x, &y, &w, &h) ? static_cast<uint32_t>(w) : 0;
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The 1 MiB limit also keeps the size within int32_t for the cast below.
    if (size > (1u << 20)) return 0;
    {
        CMenuSpriteData layout;
        NextBuffer* b = layout.FileBuffer();
        // At least one byte is asked for, since malloc(0) may return null; the recorded size stays
        // 0.
        b->data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
        if (size) std::memcpy(b->data, data, size);
        b->size = static_cast<int32_t>(size);
        layout.Parse(FuzzNullGraphic());
        // The volatile store keeps the walk from being optimised away.
        volatile uint32_t sink = Walk(layout);
        (void)sink;
    }
    for (bool copy : {false, true}) {
        CMenuSpriteDataList items;
        CMenuSpriteAnimList anims;
        CMenuSpriteEffectList effects;
        CMenuSpriteComposeTexList compose;
        items.Load(data, size, copy);
        anims.Load(data, size, copy);
        effects.Load(data, size, copy);
        compose.Load(data, size, copy);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < items.Count(); ++i) sum += items.Item(i).visible;
        for (uint32_t i = 0; i < compose.Count(); ++i) sum += compose.Rect(i).width;
        // Item 0 is requested without checking ItemCount, so the accessors must cope with an
        // effect that has none.
        for (uint32_t i = 0; i < effects.Count() && i < 64; ++i) sum += effects.ItemTarget(i, 0) + effects.StepCount(i, 0);
        for (uint32_t i = 0; i < anims.Count() && i < 64; ++i) sum += anims.ColorKey(i, 0).frame;
        volatile uint32_t sink = sum;
        (void)sink;
    }
    return 0;
}

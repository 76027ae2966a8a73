/*
 * Serialises a menu layout into the lists of a pack, each built as its own byte buffer and handed
 * to MakeBlob. Lists of plain records are a header followed by raw struct copies. The animation
 * and effect lists instead hold tables of counts and offsets followed by the data, so their
 * writers compute each offset before the data exists. The loops that follow must therefore emit
 * the data in exactly the order in which the offsets were handed out.
 */
#include "tools/kit/MenuLayoutWriter.h"

#include "tools/kit/BlobWriter.h"

namespace kit {

namespace {

void PutHeader(Bytes& out, const char* magic, uint32_t version, size_t count) {
    PutTag(out, magic);
    PutU32(out, version);
    PutU32(out, static_cast<uint32_t>(count));
    PutU32(out, 0);
}

template <class T>
void PutRecord(Bytes& out, const T& record) {
    // Copies the struct's memory as it stands, so its field order and padding are the file format.
    // T must be trivially copyable.
    PutBytes(out, &record, sizeof record);
}

}  // namespace

MenuSpriteItem DefaultMenuItem() {
    MenuSpriteItem item{};
    item.visible = 1;
    item.blend = 0;
    item.alpha = 1.0f;
    item.scaleX = item.scaleY = 1.0f;
    item.parent = -1;
    item.picture = -1;
    return item;
}

Bytes WriteMenuItemList(const std::vector<MenuSpriteItem>& items) {
    Bytes out;
    PutHeader(out, "KWM ", 2, items.size());
    for (const MenuSpriteItem& item : items) PutRecord(out, item);
    return out;
}

Bytes WriteMenuAnimList(const std::vector<MenuLayoutAnim>& anims) {
    Bytes out;
    PutHeader(out, "ASM ", 1, anims.size());
    // Keys follow the entries, track by track.
    size_t keys = menulist::kHeaderSize + anims.size() * menulist::kAnimSize;
    for (const MenuLayoutAnim& a : anims) {
        const size_t counts[5] = {a.position.size(), a.pairs[0].size(), a.pairs[1].size(), a.pairs[2].size(),
                                  a.color.size()};
        // Each entry is eleven words: a zero, five counts and five offsets, 44 bytes that
        // kAnimSize has to match.
        PutU32(out, 0);
        for (size_t c : counts) PutU32(out, static_cast<uint32_t>(c));
        for (int t = 0; t < 5; ++t) {
            // An empty track gets offset 0 and leaves the running offset where it was.
            PutU32(out, counts[t] ? static_cast<uint32_t>(keys) : 0);
            keys += counts[t] * menulist::kKeySize[t];
        }
    }
    // Same track order as the counts: position, the three pair tracks, colour.
    for (const MenuLayoutAnim& a : anims) {
        for (const MenuAnimKey3& k : a.position) PutRecord(out, k);
        for (const auto& track : a.pairs)
            for (const MenuAnimKey2& k : track) PutRecord(out, k);
        for (const MenuAnimKey4& k : a.color) PutRecord(out, k);
    }
    return out;
}

Bytes WriteMenuEffectList(const std::vector<MenuLayoutEffect>& effects) {
    Bytes out;
    PutHeader(out, "ESM ", 1, effects.size());
    size_t items = menulist::kHeaderSize + effects.size() * menulist::kEffectSize;
    // Steps start after the items of all effects, so every item count has to be summed before the
    // first step offset is known.
    size_t steps = items;
    for (const MenuLayoutEffect& e : effects) steps += e.size() * menulist::kEffectItemSize;
    for (const MenuLayoutEffect& e : effects) {
        PutU32(out, static_cast<uint32_t>(e.size()));
        PutU32(out, e.empty() ? 0 : static_cast<uint32_t>(items));
        items += e.size() * menulist::kEffectItemSize;
    }
    // Items of all effects form one contiguous table, which lets an effect name its share by a
    // count and a first offset.
    for (const MenuLayoutEffect& e : effects)
        for (const MenuLayoutEffectItem& item : e) {
            PutU32(out, item.item);
            PutU32(out, static_cast<uint32_t>(item.steps.size()));
            PutU32(out, item.steps.empty() ? 0 : static_cast<uint32_t>(steps));
            steps += item.steps.size() * menulist::kStepSize;
        }
    for (const MenuLayoutEffect& e : effects)
        for (const MenuLayoutEffectItem& item : e)
            for (const MenuSpriteStep& s : item.steps) PutRecord(out, s);
    return out;
}

Bytes WriteMenuComposeList(const std::vector<MenuComposeRect>& rects) {
    Bytes out;
    PutHeader(out, "TCSM", 1, rects.size());
    for (const MenuComposeRect& r : rects) PutRecord(out, r);
    return out;
}

Bytes WriteMenuLayoutPack(const MenuLayout& layout) {
    // The order of the members is how they are told apart, and the pictures are a nested blob in
    // third place.
    return MakeBlob({WriteMenuItemList(layout.items), WriteMenuAnimList(layout.anims), MakeBlob(layout.pictures),
                     WriteMenuEffectList(layout.effects), WriteMenuComposeList(layout.compose)});
}

}  // namespace kit

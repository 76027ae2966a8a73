// One menu layout pack as a menu screen holds it: a five-member pack {item
// list, animation list, texture pack, effect list, compose list}, queued
// with the loader, parsed once the loader is idle, kept for the screen's
// lifetime. Picture sprites and compose rectangles share one numbering:
// the pictures of the texture pack first, then the compose entries in list
// order.
#pragma once

#include <cstdint>

#include "engine/NextFile.h"
#include "frontend/menu/MenuSpriteList.h"

class CNextGraphic;
class INextTex;
class INextTexArray;

class CMenuSpriteData {
public:
    static constexpr uint32_t kMembers = 5;

    CMenuSpriteData() = default;
    ~CMenuSpriteData();
    CMenuSpriteData(const CMenuSpriteData&) = delete;
    CMenuSpriteData& operator=(const CMenuSpriteData&) = delete;

    // Queues the read on the first call only; answers 1.
    int Load(const char* path);
    // 1 when parsed (at once on later calls), 0 when the file is missing,
    // is not a pack of exactly five members, or a list is bad.
    int Parse(CNextGraphic* graphic);
    void Release();

    // The picture of item sprite index: picture n for n below the picture
    // count, else the picture a compose entry is cut from; null when the
    // index or the compose entry's source lies outside.
    INextTex* GetItemSprite(int32_t index) const;
    // A picture gives (0, 0, its size); a compose entry its own rectangle.
    // False, with zeros, where GetItemSprite has no sprite.
    bool GetItemRect(int32_t index, int32_t* x, int32_t* y, int32_t* w, int32_t* h) const;
    uint32_t PictureCount() const;

    const CMenuSpriteDataList& Items() const { return items_; }
    const CMenuSpriteAnimList& Anims() const { return anims_; }
    const CMenuSpriteEffectList& Effects() const { return effects_; }
    const CMenuSpriteComposeTexList& Compose() const { return compose_; }
    INextTexArray* Textures() const { return textures_; }
    bool IsLoadRequested() const { return loadRequested_ != 0; }
    bool IsParsed() const { return parsed_ != 0; }
    NextBuffer* FileBuffer() { return &file_; }

private:
    NextBuffer file_;
    CMenuSpriteDataList items_;
    CMenuSpriteAnimList anims_;
    INextTexArray* textures_ = nullptr;
    CMenuSpriteEffectList effects_;
    CMenuSpriteComposeTexList compose_;
    int32_t loadRequested_ = 0;
    int32_t parsed_ = 0;
};

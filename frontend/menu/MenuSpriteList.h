// The four lists of a menu layout file: "KWM " sprite items, "ASM " key
// animations, "ESM " effects and "TCSM" compose rectangles. Each list is a
// 16-byte header {magic, version, count, reserved} followed by its entries;
// offsets inside a list count from the list's first byte. A load checks the
// header, every count against the member's size and every offset before the
// list is usable; a list that fails is left empty. Offsets stay offsets, and
// entries are read through accessors that copy them out of the bytes, so a
// list parsed in place never writes to the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MenuSpriteItem {
    uint32_t type;  // read by the front end (cursor kinds); the arcade ignores it
    uint32_t visible;
    uint32_t blend;
    float alpha;
    float x, y, z;
    float scaleX, scaleY;
    float offsetX, offsetY;
    uint32_t reserved44;
    float rotation;
    uint32_t reserved52;
    float rotationSpeed;
    uint32_t reserved60;
    uint32_t srcX, srcY, srcWidth, srcHeight;
    float scrollU, scrollV;
    int32_t parent;
    int32_t priority;
    uint32_t stencilRole;
    uint32_t stencilRef;
    float label[4];
    int32_t picture;  // -1: none
};
static_assert(sizeof(MenuSpriteItem) == 124);

struct MenuAnimKey3 {  // track 0: position
    uint32_t frame;
    float x, y, z;
    uint32_t mode;
};
static_assert(sizeof(MenuAnimKey3) == 20);
struct MenuAnimKey2 {  // tracks 1-3
    uint32_t frame;
    float a, b;
    uint32_t mode;
};
static_assert(sizeof(MenuAnimKey2) == 16);
struct MenuAnimKey4 {  // track 4: colour
    uint32_t frame;
    float r, g, b, a;
    uint32_t mode;
};
static_assert(sizeof(MenuAnimKey4) == 24);

struct MenuSpriteStep {
    uint32_t animation;
    int32_t delay;
    uint32_t hideWhileWaiting;
    float speed;
    uint32_t loop;
};
static_assert(sizeof(MenuSpriteStep) == 20);

struct MenuComposeRect {
    uint32_t picture;
    uint32_t x, y, width, height;
};
static_assert(sizeof(MenuComposeRect) == 20);

namespace menulist {

constexpr size_t kHeaderSize = 16;
constexpr size_t kItemSize = 124;
constexpr size_t kAnimSize = 44;
constexpr size_t kEffectSize = 8;
constexpr size_t kEffectItemSize = 12;
constexpr size_t kStepSize = 20;
constexpr size_t kComposeSize = 20;
constexpr int kTracks = 5;
constexpr size_t kKeySize[kTracks] = {20, 16, 16, 16, 24};
// The item list of this many entries grows by three copies when loaded with
// copy (one front-end layout relies on it).
constexpr uint32_t kExtendedFrom = 86;
constexpr uint32_t kExtendedTo = 89;

}  // namespace menulist

// What the four lists share: the bytes (owned, or the caller's), the count
// and the checks of the header.
class CMenuSpriteListBase {
public:
    CMenuSpriteListBase() = default;
    virtual ~CMenuSpriteListBase() = default;
    CMenuSpriteListBase(const CMenuSpriteListBase&) = delete;
    CMenuSpriteListBase& operator=(const CMenuSpriteListBase&) = delete;

    uint32_t Count() const { return count_; }
    bool IsLoaded() const { return data_ != nullptr; }
    bool OwnsCopy() const { return !copy_.empty(); }
    void Release();

protected:
    // Checks header and entry room; on success the list holds the bytes
    // (copied with extra bytes of room when copy is set).
    int LoadHeader(const void* data, size_t size, bool copy, const char magic[4], uint32_t version,
                   size_t entrySize, size_t extraRoom = 0);
    void Reset();
    template <class T>
    T Read(size_t offset) const;
    uint32_t Word(size_t offset) const { return Read<uint32_t>(offset); }
    // True when [offset, offset + count x size) lies inside the list.
    bool Spans(uint64_t offset, uint64_t count, uint64_t size) const;

    std::vector<uint8_t> copy_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    uint32_t count_ = 0;
};

class CMenuSpriteDataList : public CMenuSpriteListBase {
public:
    // 0, or -1 for a bad list. With copy, a list of 86 entries becomes 89.
    int Load(const void* data, size_t size, bool copy);
    // A zeroed item for an index out of range (check Count()).
    MenuSpriteItem Item(uint32_t index) const;

private:
    void Extend();
};

class CMenuSpriteAnimList : public CMenuSpriteListBase {
public:
    int Load(const void* data, size_t size, bool copy);
    uint32_t KeyCount(uint32_t anim, int track) const;
    // Zeroed keys out of range.
    MenuAnimKey3 PositionKey(uint32_t anim, uint32_t key) const;
    MenuAnimKey2 PairKey(uint32_t anim, int track, uint32_t key) const;  // tracks 1-3
    MenuAnimKey4 ColorKey(uint32_t anim, uint32_t key) const;

private:
    size_t KeyOffset(uint32_t anim, int track, uint32_t key) const;
};

class CMenuSpriteEffectList : public CMenuSpriteListBase {
public:
    int Load(const void* data, size_t size, bool copy);
    uint32_t ItemCount(uint32_t effect) const;
    // The sprite item an effect item drives; UINT32_MAX out of range.
    uint32_t ItemTarget(uint32_t effect, uint32_t item) const;
    uint32_t StepCount(uint32_t effect, uint32_t item) const;
    MenuSpriteStep Step(uint32_t effect, uint32_t item, uint32_t step) const;

private:
    size_t ItemOffset(uint32_t effect, uint32_t item) const;
};

class CMenuSpriteComposeTexList : public CMenuSpriteListBase {
public:
    int Load(const void* data, size_t size, bool copy);
    MenuComposeRect Rect(uint32_t index) const;
};

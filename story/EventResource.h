// Window files (".evt"): a pack of two members, the layout ("EVD ", version
// 0x100: patterns of sprites and elements placed on screen) and a pack of the
// textures. Every count, offset and index of the layout is checked once at
// load; the offsets stay offsets and are read through the accessors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class INextTex;
class INextTexManager;

namespace kdcs::event {

struct EvdSprite {
    int32_t texture = 0;
    int32_t blend = 0;  // 0..4
    float srcX = 0, srcY = 0, width = 0, height = 0;  // all four 0: the whole texture
    float pivotX = 0, pivotY = 0;
};

struct EvdElement {
    int32_t pattern = 0;
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0;
};

// One sprite of a pattern as an element's child takes it.
struct EvdSpriteFill {
    INextTex* texture = nullptr;
    int32_t blend = 0;
    float srcX = 0, srcY = 0, width = 0, height = 0;
    float pivotX = 0, pivotY = 0;  // width / 2 - pivot x, height / 2 - pivot y
};

namespace evd {
constexpr uint32_t kVersion = 0x100;
constexpr size_t kHeaderSize = 0x24;
constexpr size_t kSpriteSize = 32;
constexpr size_t kElementSize = 28;
}  // namespace evd

class EventResource {
public:
    EventResource() = default;
    EventResource(const EventResource&) = delete;
    EventResource& operator=(const EventResource&) = delete;
    ~EventResource() { Release(); }

    // Parses a whole window file. False (and nothing held) for a damaged
    // file. Textures are made through textures when it is not null.
    bool Load(INextTexManager* textures, const void* file, size_t size);
    void Release();

    bool IsLoaded() const { return !layout_.empty(); }
    // The held copy of the layout; its magic reads "evd " once validated.
    const std::vector<uint8_t>& Layout() const { return layout_; }
    uint32_t TextureCount() const { return textureCount_; }
    uint32_t PatternCount() const { return patternCount_; }
    uint32_t ElementCount() const { return elementCount_; }
    uint32_t SpriteCapacity() const { return spriteCapacity_; }
    INextTex* Texture(uint32_t i) const { return i < textures_.size() ? textures_[i] : nullptr; }

    // 0 for a pattern out of range.
    uint32_t PatternSize(uint32_t pattern) const;
    bool PatternSprite(uint32_t pattern, uint32_t k, EvdSprite* out) const;
    bool Element(uint32_t element, EvdElement* out) const;
    // The sprite as a child takes it: the whole texture for a zero rectangle.
    bool FillSprite(uint32_t pattern, uint32_t k, EvdSpriteFill* out) const;

private:
    bool Validate() const;
    uint32_t Word(size_t at) const;
    float Float(size_t at) const;
    bool Sprite(uint32_t index, EvdSprite* out) const;

    std::vector<uint8_t> layout_;
    std::vector<INextTex*> textures_;
    uint32_t textureCount_ = 0;
    uint32_t patternCount_ = 0;
    uint32_t elementCount_ = 0;
    uint32_t spriteCapacity_ = 0;
    uint32_t spriteOffset_ = 0;
    uint32_t elementOffset_ = 0;
};

}  // namespace kdcs::event

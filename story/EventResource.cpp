/*
 * Copies the layout out of a window file, checks it, and then answers questions about patterns,
 * sprites and elements by reading words straight from that copy. Load comes first; it runs
 * Validate before a texture is made, and a file refused after the copy goes through Release. The
 * public accessors lean on that check: they test their own arguments but follow the stored offsets
 * and indexes without testing them again. FillSprite joins both halves, the sprite record of the
 * layout and the texture loaded for it.
 */
#include "story/EventResource.h"

#include <cstring>

#include "engine/NextBlob.h"
#include "engine/NextTex.h"

namespace kdcs::event {

namespace {

// Puts the value together low byte first, so the result does not depend on the host's byte order
// and p needs no alignment.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Subtracts instead of adding because offset + bytes could wrap. With size 100, offset 90 and
// bytes 20, only 10 bytes are left, so the answer is false.
bool Fits(size_t size, uint64_t offset, uint64_t bytes) { return offset <= size && bytes <= size - offset; }

}  // namespace

uint32_t EventResource::Word(size_t at) const { return ReadU32(layout_.data() + at); }

float EventResource::Float(size_t at) const {
    const uint32_t w = Word(at);
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

bool EventResource::Load(INextTexManager* textures, const void* file, size_t size) {
    Release();
    NextBlob::View pack = NextBlob::GetData(file, size);
    if (!pack || pack.Count() < 2) return false;
    const NextBlobEntry layout = pack.Entry(0);
    // The 0x24 header bytes cover the last fixed word read below, the one at 0x20.
    if (layout.size < evd::kHeaderSize) return false;
    const bool fresh = std::memcmp(layout.data, "EVD ", 4) == 0;
    const bool marked = std::memcmp(layout.data, "evd ", 4) == 0;
    if (!fresh && !marked) return false;
    layout_.assign(layout.data, layout.data + layout.size);
    textureCount_ = Word(0x08);
    patternCount_ = Word(0x10);
    elementCount_ = Word(0x14);
    spriteCapacity_ = Word(0x18);
    spriteOffset_ = Word(0x1C);
    elementOffset_ = Word(0x20);
    NextBlob::View texturePack = pack.BindEntry(1);
    // A file that arrives already marked is checked just the same.
    if (Word(0x04) != evd::kVersion || !texturePack || texturePack.Count() != textureCount_ || !Validate()) {
        // layout_ is already filled and IsLoaded looks at nothing else, so a refused file has to
        // be dropped here.
        Release();
        return false;
    }
    std::memcpy(layout_.data(), "evd ", 4);
    // Without a manager the slots stay null, and Texture() then answers null for valid indexes
    // too.
    textures_.assign(textureCount_, nullptr);
    for (uint32_t i = 0; i < textureCount_ && textures != nullptr; ++i) {
        const NextBlobEntry image = texturePack.Entry(i);
        textures_[i] = textures->LoadFromMemory(image.data, image.size, nullptr, false);
    }
    return true;
}

bool EventResource::Validate() const {
    const size_t size = layout_.size();
    // The pattern offset table follows the header. The count is widened first: 0x40000000 patterns
    // times 4 would wrap to 0 in 32 bits and pass.
    if (!Fits(size, evd::kHeaderSize, uint64_t{patternCount_} * 4)) return false;
    if (!Fits(size, elementOffset_, uint64_t{elementCount_} * evd::kElementSize)) return false;
    if (spriteOffset_ > size) return false;
    for (uint32_t p = 0; p < patternCount_; ++p) {
        const uint32_t at = Word(evd::kHeaderSize + size_t{p} * 4);
        if (!Fits(size, at, 4)) return false;
        const uint32_t n = Word(at);
        if (n > spriteCapacity_ || !Fits(size, uint64_t{at} + 4, uint64_t{n} * 4)) return false;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t s = Word(at + 4 + size_t{k} * 4);
            // The header words read here give no sprite count, so each index a pattern uses is
            // checked by its record. Sprite 3 needs the 32 bytes from spriteOffset_ + 96.
            if (!Fits(size, spriteOffset_ + uint64_t{s} * evd::kSpriteSize, evd::kSpriteSize)) return false;
            const size_t entry = spriteOffset_ + size_t{s} * evd::kSpriteSize;
            // The words are unsigned, so a stored -1 reads as 4294967295 and is refused as well.
            if (Word(entry) >= textureCount_ || Word(entry + 4) > 4) return false;
        }
    }
    for (uint32_t e = 0; e < elementCount_; ++e)
        if (Word(elementOffset_ + size_t{e} * evd::kElementSize) >= patternCount_) return false;
    return true;
}

void EventResource::Release() {
    for (INextTex* t : textures_)
        if (t != nullptr) t->Release();
    textures_.clear();
    layout_.clear();
    textureCount_ = patternCount_ = elementCount_ = spriteCapacity_ = 0;
    spriteOffset_ = elementOffset_ = 0;
}

uint32_t EventResource::PatternSize(uint32_t pattern) const {
    if (!IsLoaded() || pattern >= patternCount_) return 0;
    // The inner read takes the pattern's offset from the table, the outer one the sprite count
    // stored at that offset.
    return Word(Word(evd::kHeaderSize + size_t{pattern} * 4));
}

// Tests no range: index has to come from a pattern list that Validate has walked.
bool EventResource::Sprite(uint32_t index, EvdSprite* out) const {
    const size_t at = spriteOffset_ + size_t{index} * evd::kSpriteSize;
    out->texture = static_cast<int32_t>(Word(at));
    out->blend = static_cast<int32_t>(Word(at + 4));
    out->srcX = Float(at + 8);
    out->srcY = Float(at + 12);
    out->width = Float(at + 16);
    out->height = Float(at + 20);
    out->pivotX = Float(at + 24);
    out->pivotY = Float(at + 28);
    return true;
}

bool EventResource::PatternSprite(uint32_t pattern, uint32_t k, EvdSprite* out) const {
    // Also covers an unloaded resource and a bad pattern, since PatternSize is 0 for both.
    if (k >= PatternSize(pattern)) return false;
    const uint32_t at = Word(evd::kHeaderSize + size_t{pattern} * 4);
    return Sprite(Word(at + 4 + size_t{k} * 4), out);
}

bool EventResource::Element(uint32_t element, EvdElement* out) const {
    if (!IsLoaded() || element >= elementCount_) return false;
    const size_t at = elementOffset_ + size_t{element} * evd::kElementSize;
    out->pattern = static_cast<int32_t>(Word(at));
    out->x = Float(at + 8);
    out->y = Float(at + 12);
    out->scaleX = Float(at + 16);
    out->scaleY = Float(at + 20);
    out->rotation = Float(at + 24);
    return true;
}

bool EventResource::FillSprite(uint32_t pattern, uint32_t k, EvdSpriteFill* out) const {
    EvdSprite s;
    if (!PatternSprite(pattern, k, &s)) return false;
    *out = EvdSpriteFill{};
    out->texture = Texture(static_cast<uint32_t>(s.texture));
    out->blend = s.blend;
    out->srcX = s.srcX, out->srcY = s.srcY, out->width = s.width, out->height = s.height;
    if (s.srcX == 0 && s.srcY == 0 && s.width == 0 && s.height == 0 && out->texture != nullptr) {
        uint32_t w = 0, h = 0;
        out->texture->GetInfo(&w, &h, nullptr);
        out->width = static_cast<float>(w);
        out->height = static_cast<float>(h);
    }
    // Worked out after the whole-texture case so that the real size counts: width 256 and pivot 20
    // give 108.
    out->pivotX = out->width / 2 - s.pivotX;
    out->pivotY = out->height / 2 - s.pivotY;
    return true;
}

}  // namespace kdcs::event

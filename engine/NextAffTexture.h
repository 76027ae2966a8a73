// Texture sets of model materials: four slots of textures that the model
// loader made. Copies of a model share the sets of their source, so a set is
// counted and frees its textures with its last user.
#pragma once

#include <cstdint>

class INextTex;

class INextAffTexture {
public:
    static constexpr int kSlots = 4;

    // Releases the four textures and returns to the empty state.
    virtual void Clear() = 0;
    virtual ~INextAffTexture() = default;
    // Takes a reference to each given texture (null allowed) for slots 0..3.
    virtual void SetTextures(INextTex* t0, INextTex* t1, INextTex* t2, INextTex* t3, int32_t prefix) = 0;
    // Null for a slot without a texture or beyond 3.
    virtual INextTex* GetTexture(int slot) = 0;

    // A material that takes the set adds a share; the release of the last
    // share clears and deletes the set. Returns the shares left.
    int32_t AddShare() { return ++shareCount; }
    int32_t ReleaseShare();

    int32_t shareCount = 1;
};

class CNextAffTexture final : public INextAffTexture {
public:
    // Share count 1, no textures; null when memory runs out.
    static CNextAffTexture* Create();

    void Clear() override;
    ~CNextAffTexture() override;
    void SetTextures(INextTex* t0, INextTex* t1, INextTex* t2, INextTex* t3, int32_t prefix) override;
    INextTex* GetTexture(int slot) override;
    int32_t Prefix() const { return prefix_; }

private:
    CNextAffTexture() = default;
    INextTex* textures_[kSlots] = {};
    int32_t prefix_ = 0;
};

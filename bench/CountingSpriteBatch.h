// A sprite batch that hands every call on to a real one and counts its
// flushes: the device draw calls made while the real batch runs a Draw or
// an End (a change of picture or blend, a full buffer, or the end of the
// batch) are exactly the batch's flushes.
#pragma once

#include <cstdint>

#include "engine/NextSprite.h"
#include "platform/gfx.h"

class CountingSpriteBatch final : public INextSpriteManager {
public:
    CountingSpriteBatch(INextSpriteManager* inner, gfx::Device* device) : inner_(inner), device_(device) {}
    int Init(gfx::Device* device, uint32_t capacity) override { return inner_->Init(device, capacity); }
    void Begin(bool antialiased, bool clamped) override { inner_->Begin(antialiased, clamped); }
    void Draw(INextTex* texture, const NextSpriteVertex* vertices, int32_t blend) override {
        const uint32_t before = device_->DrawCallCount();
        inner_->Draw(texture, vertices, blend);
        flushes_ += device_->DrawCallCount() - before;
    }
    void End() override {
        const uint32_t before = device_->DrawCallCount();
        inner_->End();
        flushes_ += device_->DrawCallCount() - before;
    }
    // The real batch belongs to its owner.
    void Release() override {}
    uint64_t Flushes() const { return flushes_; }

private:
    INextSpriteManager* inner_;
    gfx::Device* device_;
    uint64_t flushes_ = 0;
};

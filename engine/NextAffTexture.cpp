/*
 * Keeps a set's four texture references and its share count, so textures are released on Clear, on
 * replacement or with the last share.
 */
#include "engine/NextAffTexture.h"

#include <new>

#include "engine/NextTex.h"

int32_t INextAffTexture::ReleaseShare() {
    if (shareCount <= 1) {
        Clear();
        delete this;
        return 0;
    }
    return --shareCount;
}

CNextAffTexture* CNextAffTexture::Create() { return new (std::nothrow) CNextAffTexture; }

CNextAffTexture::~CNextAffTexture() { Clear(); }

void CNextAffTexture::Clear() {
    for (INextTex*& t : textures_) {
        if (t) t->Release();
        t = nullptr;
    }
    prefix_ = 0;
}

void CNextAffTexture::SetTextures(INextTex* t0, INextTex* t1, INextTex* t2, INextTex* t3, int32_t prefix) {
    prefix_ = prefix;
    INextTex* given[kSlots] = {t0, t1, t2, t3};
    for (int i = 0; i < kSlots; ++i) {
        // The new reference is taken before the old one is released, so refilling a slot with the
        // texture it already holds cannot free it in between.
        if (given[i]) given[i]->AddRef();
        // A set filled twice lets go of what it held.
        if (textures_[i]) textures_[i]->Release();
        textures_[i] = given[i];
    }
}

INextTex* CNextAffTexture::GetTexture(int slot) { return slot >= 0 && slot < kSlots ? textures_[slot] : nullptr; }

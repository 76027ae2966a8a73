/*
 * Turns keyed animation tracks into values, and draws menu pictures as textured quads through a
 * shared sprite batch. In the sprite, Draw sets any stencil state, DrawPictures splits a fade into
 * old and new picture, DrawWithRect cuts the rectangle for scroll or wipe, and Piece builds the
 * vertices. The fade weight travels from DrawWithRect to Piece in weight_, and the rectangle's
 * scroll and wipe move on only when its Update runs. Sprites expect the batch to be open already,
 * so the top marker has to be drawn before them and the end marker after. The cloud background
 * goes round the batch and draws straight on the device with a program that must have been created
 * first.
 */
#include "frontend/menu/MenuSprite.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"
#include "engine/ShaderLibrary.h"

// ---------------------------------------------------------------------------
// Animation evaluation
// ---------------------------------------------------------------------------

namespace {

constexpr float kPi = 3.14159265358979f;

// One key of any track as a frame and up to four values.
struct Key {
    float frame = 0;
    // Tracks with fewer than four values leave the rest at zero.
    float v[4] = {0, 0, 0, 0};
    uint32_t mode = 0;
    // The frame as stored, kept beside the float so that the test for frame zero and the length
    // are taken on whole numbers.
    uint32_t rawFrame = 0;
};

// How many entries of Key::v a track uses. It has to agree with what ReadKey fills and Store
// writes, since the blending loops run over this count.
int TrackValues(int track) { return track == 0 ? 3 : track == 4 ? 4 : 2; }

// Brings the three key layouts into one Key so that the evaluator needs a single path. k must be
// below KeyCount for the track; no check is made here.
Key ReadKey(const CMenuSpriteAnimList& list, uint32_t anim, int track, uint32_t k) {
    Key key;
    if (track == 0) {
        const MenuAnimKey3 p = list.PositionKey(anim, k);
        key.rawFrame = p.frame, key.mode = p.mode;
        key.v[0] = p.x, key.v[1] = p.y, key.v[2] = p.z;
    } else if (track == 4) {
        const MenuAnimKey4 c = list.ColorKey(anim, k);
        key.rawFrame = c.frame, key.mode = c.mode;
        key.v[0] = c.r, key.v[1] = c.g, key.v[2] = c.b, key.v[3] = c.a;
    } else {
        const MenuAnimKey2 p = list.PairKey(anim, track, k);
        key.rawFrame = p.frame, key.mode = p.mode;
        key.v[0] = p.a, key.v[1] = p.b;
    }
    key.frame = static_cast<float>(key.rawFrame);
    return key;
}

float CatmullRom(float p0, float p1, float p2, float p3, float f) {
    const float f2 = f * f, f3 = f2 * f;
    return 0.5f * (2.0f * p1 + (p2 - p0) * f + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * f2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * f3);
}

void Store(int track, const float* v, MenuAnimValues* out) {
    switch (track) {
    case 0: out->x = v[0], out->y = v[1], out->z = v[2]; break;
    case 1: out->scaleX = v[0], out->scaleY = v[1]; break;
    case 2: out->rotation = v[0], out->rotation2 = v[1]; break;
    case 3: out->spare0 = v[0], out->spare1 = v[1]; break;
    default: out->r = v[0], out->g = v[1], out->b = v[2], out->a = v[3]; break;
    }
}

// Finds the two keys around the wrapped time and blends them, with the later key's mode choosing
// the curve. It relies on keys being stored in rising frame order.
void EvaluateTrack(const CMenuSpriteAnimList& list, uint32_t anim, int track, float t, MenuAnimValues* out) {
    const uint32_t n = list.KeyCount(anim, track);
    if (n == 0) return;
    const int values = TrackValues(track);
    const Key last = ReadKey(list, anim, track, n - 1);
    // A time exactly on the last key shows that key instead of wrapping to the start: with a last
    // frame of 60, t = 60 gives the last key, 61 gives frame 1 and 120 gives frame 0. The test for
    // frame zero also keeps fmod from dividing by zero.
    if (n == 1 || t == last.frame || last.rawFrame == 0) {
        Store(track, last.v, out);
        return;
    }
    const float tp = std::fmod(t, last.frame);
    // Looks for the first key strictly after tp. As tp is below the last key's frame, the last key
    // at the latest ends the search.
    uint32_t i = 0;
    while (i < n && !(ReadKey(list, anim, track, i).frame > tp)) ++i;
    if (i >= n) {  // only a time that is not a number gets here
        Store(track, last.v, out);
        return;
    }
    // When the time lies before the first key, both ends of the segment are key 0, so the first
    // key is held.
    const uint32_t d = i == 0 ? 0 : i - 1;
    const Key kd = ReadKey(list, anim, track, d), ki = ReadKey(list, anim, track, i);
    // The frames are equal only in that held case, where the division would be by zero. Otherwise
    // keys at 10 and 30 with tp = 15 give f = 0.25.
    const float f = ki.frame == kd.frame ? 0.0f : (tp - kd.frame) / (ki.frame - kd.frame);
    float v[4] = {kd.v[0], kd.v[1], kd.v[2], kd.v[3]};
    if (ki.mode == 1) {
        // Rotation and the spare pair have no spline: in mode 1 they stay on the earlier key until
        // the next one is reached.
        if (track == 2 || track == 3) {
            Store(track, v, out);
            return;
        }
        // The outer neighbours differ at the two ends: before the first key the spline takes the
        // last key, after the last key it repeats that key. With four keys, the segment 0 to 1
        // uses key 3 as k0, and the segment 2 to 3 uses key 3 as k3.
        const Key k0 = ReadKey(list, anim, track, d == 0 ? n - 1 : d - 1);
        const Key k3 = ReadKey(list, anim, track, i + 1 >= n ? n - 1 : i + 1);
        for (int c = 0; c < values; ++c) v[c] = CatmullRom(k0.v[c], kd.v[c], ki.v[c], k3.v[c], f);
        Store(track, v, out);
        return;
    }
    const float w = MenuAnimWeight(ki.mode, f);
    for (int c = 0; c < values; ++c) v[c] = kd.v[c] + (ki.v[c] - kd.v[c]) * w;
    Store(track, v, out);
}

}  // namespace

// Modes 0 and 2 to 9 run from 0 at f = 0 to 1 at f = 1, so a segment meets its keys without a
// jump. At f = 0.5, mode 6 gives 0.25, mode 7 gives 0.75, mode 8 gives 0.125 and mode 9 gives
// 0.875. Mode 1 must be dealt with before the call, or it would fall to the default and hold.
float MenuAnimWeight(uint32_t mode, float f) {
    switch (mode) {
    case 0: return f;
    case 2: return (1.0f - std::cos(kPi * f)) * 0.5f;
    // Two sine quarters joined at 0.5, slow in the middle and fast at both ends, the reverse of
    // mode 2: f = 0.25 gives about 0.35 here and about 0.15 there.
    case 3: return f < 0.5f ? std::sin(kPi * f) * 0.5f : std::sin(kPi * (f - 1.0f)) * 0.5f + 1.0f;
    case 4: return std::sin(kPi * f * 0.5f);
    case 5: return std::sin(kPi * (f - 1.0f) * 0.5f) + 1.0f;
    case 6: return f * f;
    case 7: return 2.0f * f - f * f;
    case 8: return f * f * f;
    case 9: return 1.0f - (1.0f - f) * (1.0f - f) * (1.0f - f);
    default: return 0.0f;  // held: the earlier key
    }
}

// Tracks wrap separately: at time 70, a track ending at 60 is read at frame 10 and one ending at
// 40 at frame 30. A reused values struct keeps its old numbers for tracks without keys.
void MenuSpriteAnim::Evaluate(float time, MenuAnimValues* values) const {
    if (!IsValid() || !values) return;
    for (int track = 0; track < menulist::kTracks; ++track) EvaluateTrack(*list_, index_, track, time, values);
}

uint32_t MenuSpriteAnim::GetLength() const {
    if (!IsValid()) return 0;
    uint32_t length = 0;
    // Track 3 is left out, so spare keys running past the others do not lengthen the animation.
    // Position ending at 60 and colour at 90 give 90.
    for (int track : {0, 1, 2, 4}) {
        const uint32_t n = list_->KeyCount(index_, track);
        if (n > 0) length = std::max(length, ReadKey(*list_, index_, track, n - 1).rawFrame);
    }
    return length;
}

// ---------------------------------------------------------------------------
// The rectangle
// ---------------------------------------------------------------------------

void CMenuSpriteRect::SetFromKey(const MenuSpriteItem& item) {
    Set(item.srcX, item.srcY, item.srcWidth, item.srcHeight);
    SetOffset(item.offsetX, item.offsetY);
    scrollSpeedU = item.scrollU, scrollSpeedV = item.scrollV;
    // The scroll starts again from the rectangle's own origin.
    scrollU = scrollV = 0;
    // This can switch scrolling on but not off; with both speeds zero the flag keeps its value,
    // where SetScroll would clear it.
    if (item.scrollU != 0.0f || item.scrollV != 0.0f) scrolling = true;
}

// Progress is the hidden share of the picture: a forward wipe counts up from 0 and takes the
// picture away from its right edge, a reverse one counts down from length and brings it back.
// Length is in Update calls, softness a fraction of the width. The other direction bits are
// cleared because DrawWithRect follows a single direction.
void CMenuSpriteRect::StartWipeX(float length, float softness, bool reverse) {
    wipeFlags = (wipeFlags & ~(kWipeY | kWipeXFromLeft)) | kWipeRunning | kWipeXFromRight;
    softX = softness;
    wipeLength = length;
    if (reverse) wipeFlags |= kWipeReverse, wipeCounter = length;
    else wipeFlags &= ~kWipeReverse, wipeCounter = 0;
    wipeProgress = wipeLength > 0 ? wipeCounter / wipeLength : 1.0f;
}

// As StartWipeX, but the bottom edge moves up and softness is a fraction of the height.
void CMenuSpriteRect::StartWipeY(float length, float softness, bool reverse) {
    wipeFlags = (wipeFlags & ~(kWipeXFromRight | kWipeXFromLeft)) | kWipeRunning | kWipeY;
    softY = softness;
    wipeLength = length;
    if (reverse) wipeFlags |= kWipeReverse, wipeCounter = length;
    else wipeFlags &= ~kWipeReverse, wipeCounter = 0;
    wipeProgress = wipeLength > 0 ? wipeCounter / wipeLength : 1.0f;
}

// Null outputs are skipped; x and y receive the softness, not a position.
void CMenuSpriteRect::GetWipe(float* progress, float* x, float* y) const {
    if (progress) *progress = wipeProgress;
    if (x) *x = softX;
    if (y) *y = softY;
}

// Call once per frame, since speeds and wipe lengths are counted in calls.
void CMenuSpriteRect::Update() {
    if (wipeFlags & kWipeRunning) {
        if (wipeFlags & kWipeReverse) {
            wipeCounter -= 1.0f;
            // Only the running bit is dropped. The direction bit stays, so DrawWithRect keeps
            // applying the final progress.
            if (wipeCounter <= 0.0f) wipeCounter = 0.0f, wipeFlags &= ~kWipeRunning;
        } else {
            wipeCounter += 1.0f;
            // The test is strict, so a forward wipe of length 30 reaches full progress on call 30
            // and stops running on call 31; a reverse one stops on call 30.
            if (wipeCounter > wipeLength) wipeCounter = wipeLength, wipeFlags &= ~kWipeRunning;
        }
        // A wipe of no length is over at once.
        wipeProgress = wipeLength > 0.0f ? wipeCounter / wipeLength : ((wipeFlags & kWipeReverse) ? 0.0f : 1.0f);
    }
    // One correction per axis and frame is enough while the speed stays below the rectangle's
    // size. With a width of 256, 255 plus a speed of 2 becomes 257 and wraps to 1.
    if (scrolling) {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        scrollU += scrollSpeedU;
        if (scrollU < 0.0f) scrollU += w;
        else if (scrollU > w) scrollU -= w;
        scrollV += scrollSpeedV;
        if (scrollV < 0.0f) scrollV += h;
        else if (scrollV > h) scrollV -= h;
    }
}

// ---------------------------------------------------------------------------
// The sprite
// ---------------------------------------------------------------------------

int CMenuSprite::SetAnime(int32_t index, INextTex* texture) {
    // With an unchanged index the texture argument is ignored; ReplaceAnime swaps the texture
    // under the same index.
    if (index == picture_) return 0;
    prevPicture_ = picture_, prevTexture_ = texture_;
    // Copied by value because rect_ belongs to the caller and will be refilled for the new
    // picture. Call this before changing that rectangle, or the outgoing picture would fade with
    // the new texels.
    if (rect_) prevRect_.CopyFrom(*rect_);
    // Both textures are held as plain pointers without taking a reference, so the old one too must
    // outlive its fade.
    picture_ = index, texture_ = texture;
    return 1;
}

// Moves the texture and rectangle to the previous slot as SetAnime does, but leaves both picture
// indexes alone.
void CMenuSprite::ReplaceAnime(INextTex* texture) {
    prevTexture_ = texture_;
    if (rect_) prevRect_.CopyFrom(*rect_);
    texture_ = texture;
}

// Writer and masked share one reference value, so the later call of either setter decides it, even
// when it switches its bit off. If both bits are set, Draw acts as writer.
void CMenuSprite::SetStencilWriter(bool on, int32_t reference) {
    drawFlags_ = on ? (drawFlags_ | kStencilWriter) : (drawFlags_ & ~kStencilWriter);
    stencilRef_ = reference;
}

void CMenuSprite::SetStencilMasked(bool on, int32_t reference) {
    drawFlags_ = on ? (drawFlags_ | kStencilMasked) : (drawFlags_ & ~kStencilMasked);
    stencilRef_ = reference;
}

void CMenuSprite::Draw(CNextGraphic* graphic) {
    if (!(drawFlags_ & kShown) || !texture_ || !GetManager()) return;
    SetTexture(texture_);
    INextSpriteManager* batch = GetManager();
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    using gfx::RS;
    // Without a device the state changes are skipped, while the batch calls still run.
    auto state = [&](RS s, uint32_t v) {
        if (device) device->SetRenderState(s, v);
    };
    auto u = [](auto e) { return static_cast<uint32_t>(e); };
    if (drawFlags_ & (kStencilWriter | kStencilMasked)) {
        const bool writer = (drawFlags_ & kStencilWriter) != 0;
        // Sprites queued so far must be flushed before the stencil state changes, or they would be
        // drawn with it.
        batch->End();
        state(RS::ZWriteEnable, 0);
        state(RS::StencilEnable, 1);
        // A writer passes everywhere and stores its reference through all three operations, so the
        // depth test has no say in the mask. A masked sprite draws only where the stored value
        // equals its reference and changes nothing.
        state(RS::StencilFunc, u(writer ? gfx::Cmp::Always : gfx::Cmp::Equal));
        state(RS::StencilRef, static_cast<uint32_t>(stencilRef_));
        state(RS::StencilMask, 0xFFFFFFFFu);
        state(RS::StencilWriteMask, 0xFFFFFFFFu);
        const uint32_t op = u(writer ? gfx::StencilOp::Replace : gfx::StencilOp::Keep);
        state(RS::StencilFail, op);
        state(RS::StencilZFail, op);
        state(RS::StencilPass, op);
        // The batch's own technique leaves the alpha test alone.
        batch->Begin(true, false);
        if (writer) {
            // Rejecting alpha 0 before the stencil step makes the mask follow the picture's shape
            // and not its whole quad.
            state(RS::AlphaTestEnable, 1);
            state(RS::AlphaRef, 0);
            state(RS::AlphaFunc, u(gfx::Cmp::Greater));
        }
        DrawPictures(graphic);
        // Flushes the pieces while the stencil state still holds; the resets below would otherwise
        // reach them first.
        batch->End();
        if (writer) state(RS::AlphaTestEnable, 0);
        state(RS::StencilFail, u(gfx::StencilOp::Keep));
        state(RS::StencilZFail, u(gfx::StencilOp::Keep));
        state(RS::StencilPass, u(gfx::StencilOp::Keep));
        state(RS::StencilEnable, 0);
        // Later sprites expect an open batch, so it is opened again with the top marker's
        // arguments.
        batch->Begin(true, false);
        return;
    }
    DrawPictures(graphic);
}

void CMenuSprite::DrawPictures(CNextGraphic*) {
    // Its zero size makes DrawWithRect take the whole texture, which is how a sprite without a
    // rectangle is drawn.
    static CMenuSpriteRect whole;
    const CMenuSpriteRect& current = rect_ ? *rect_ : whole;
    if (fadeFlags_ && prevTexture_) {
        const float p = std::clamp(fadeProgress_, 0.0f, 1.0f);
        float wp, wc;
        // A dip fades the old picture out in the first half and the new one in during the second:
        // p = 0.25 gives weights 0.5 and 0, p = 0.75 gives 0 and 0.5. With any other flag the two
        // cross, so p = 0.25 gives 0.75 and 0.25.
        if (fadeFlags_ & kFadeDip) {
            wp = p <= 0.5f ? 1.0f - 2.0f * p : 0.0f;
            wc = p <= 0.5f ? 0.0f : 2.0f * p - 1.0f;
        } else {
            wp = 1.0f - p, wc = p;
        }
        const uint32_t soft = fadeFlags_ & kFadeSoftWipe;
        uint32_t saved[4];
        for (int c = 0; c < 4; ++c) saved[c] = GetColor(c);
        // In a soft wipe each picture is hidden by as much as it is faded. Crossing at p = 0.25
        // over 200 texels, the old one keeps 50 to 200 and the new one shows 0 to 50, so the edge
        // travels from left to right.
        DrawWithRect(prevTexture_, prevRect_, wp, soft ? uint32_t{CMenuSpriteRect::kWipeXFromLeft} : 0u, 1.0f - wp);
        DrawWithRect(texture_, current, wc, soft ? uint32_t{CMenuSpriteRect::kWipeXFromRight} : 0u, 1.0f - wc);
        for (int c = 0; c < 4; ++c) SetColor(saved[c], c);
        return;
    }
    DrawWithRect(texture_, current, 1.0f, 0, 0.0f);
}

void CMenuSprite::DrawWithRect(INextTex* texture, const CMenuSpriteRect& rect, float weight, uint32_t softWipe,
                               float softProgress) {
    if (!texture || weight <= 0.0f) return;
    // Piece reads this for its vertex alpha, so it must be set before the first piece.
    weight_ = weight;
    float L = static_cast<float>(rect.x), T = static_cast<float>(rect.y);
    float R = L + static_cast<float>(rect.width), B = T + static_cast<float>(rect.height);
    // If either size is zero, the rectangle's position is ignored too and the whole texture is
    // used.
    if (rect.width == 0 || rect.height == 0) {
        uint32_t w = 0, h = 0;
        texture->GetInfo(&w, &h, nullptr);
        L = T = 0, R = static_cast<float>(w), B = static_cast<float>(h);
    }
    const float W = R - L, H = B - T;
    const float solid[4] = {1, 1, 1, 1};
    // A wipe passed in by the fade takes the place of the rectangle's own and uses a soft band of
    // 0.2 of the width.
    uint32_t wipe = softWipe;
    float progress = softProgress, softX = 0.2f, softY = 0.0f;
    if (!wipe && (rect.wipeFlags & (CMenuSpriteRect::kWipeY | CMenuSpriteRect::kWipeXFromRight |
                                    CMenuSpriteRect::kWipeXFromLeft)) &&
        (rect.wipeFlags & CMenuSpriteRect::kWipeRunning || rect.wipeProgress > 0.0f)) {
        wipe = rect.wipeFlags;
        progress = rect.wipeProgress, softX = rect.softX, softY = rect.softY;
    }
    progress = std::clamp(progress, 0.0f, 1.0f);
    // Scrolling wins over the rectangle's own wipe but gives way to a soft fade wipe.
    if (!softWipe && rect.scrolling) {
        // Four pieces, cut at the scroll position and swapped, so the
        // picture shows shifted with wrap-around.
        const float x0 = L + 1.0f, x1 = std::max(x0, R - 1.0f);
        // The sides are trimmed by one texel, the top and bottom not. With L = 0, width 102 and
        // scrollU = 41 the cuts are 1, 41 and 101: the 60 texels from 41 on fill -50 to 10 around
        // the centre, and the first 40 fill 10 to 50.
        const float xs[3] = {x0, std::clamp(L + rect.scrollU, x0, x1), x1};
        const float ys[3] = {T, std::clamp(T + rect.scrollV, T, B), B};
        // Piece (a, b): texels [xs[a], xs[a+1]) shown at the other side.
        const float spanW = xs[2] - xs[0], spanH = ys[2] - ys[0];
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                const float u0 = xs[a], u1 = std::max(xs[a], xs[a + 1]);
                const float v0 = ys[b], v1 = std::max(ys[b], ys[b + 1]);
                // A cut lying on an edge leaves empty pieces; at scrollV = 0 just the lower row is
                // drawn.
                if (u1 - u0 <= 0.0f || v1 - v0 <= 0.0f) continue;
                // The right part of the texels goes to the left of the quad.
                const float left = a == 1 ? -spanW * 0.5f : -spanW * 0.5f + (xs[2] - xs[1]);
                const float top = b == 1 ? -spanH * 0.5f : -spanH * 0.5f + (ys[2] - ys[1]);
                Piece(texture, u0, v0, u1, v1, left + (u1 - u0) * 0.5f + rect.offsetX,
                      top + (v1 - v0) * 0.5f + rect.offsetY, solid);
            }
        return;
    }
    if (wipe & CMenuSpriteRect::kWipeY) {
        // With H = 100, progress 0.25 and softY 0.2, the visible part ends at 75, of which 0 to 55
        // is solid and 55 to 75 fades out.
        const float visibleB = B - H * progress;
        // The band is held to what is still visible, so it shrinks at the end of the wipe and does
        // not reach above the top.
        const float band = std::min(H * softY, visibleB - T);
        const float solidB = visibleB - band;
        // The displacement is the piece's centre minus the rectangle's, which keeps the remaining
        // texels where they were: a piece from 0 to 55 of 100 moves by 27.5 - 50 = -22.5.
        if (solidB > T) Piece(texture, L, T, R, solidB, rect.offsetX, (T + solidB) * 0.5f - (T + B) * 0.5f + rect.offsetY, solid);
        if (band > 0.0f) {
            // Corner order is top left, top right, bottom left, bottom right, so the lower edge is
            // transparent.
            const float a[4] = {1, 1, 0, 0};
            Piece(texture, L, solidB, R, visibleB, rect.offsetX, (solidB + visibleB) * 0.5f - (T + B) * 0.5f + rect.offsetY, a);
        }
        return;
    }
    if (wipe & (CMenuSpriteRect::kWipeXFromRight | CMenuSpriteRect::kWipeXFromLeft)) {
        const bool fromRight = (wipe & CMenuSpriteRect::kWipeXFromRight) != 0;
        // With W = 200, progress 0.25 and softX 0.2, a wipe from the right shows 0 to 150 and
        // fades over 110 to 150; one from the left shows 50 to 200 and fades over 50 to 90.
        const float vl = fromRight ? L : L + W * progress, vr = fromRight ? R - W * progress : R;
        const float band = std::min(W * softX, vr - vl);
        const float cx = (L + R) * 0.5f, cy = rect.offsetY;
        if (fromRight) {
            const float sr = vr - band;
            if (sr > vl) Piece(texture, vl, T, sr, B, (vl + sr) * 0.5f - cx + rect.offsetX, cy, solid);
            if (band > 0.0f) {
                const float a[4] = {1, 0, 1, 0};
                Piece(texture, sr, T, vr, B, (sr + vr) * 0.5f - cx + rect.offsetX, cy, a);
            }
        } else {
            const float sl = vl + band;
            if (band > 0.0f) {
                const float a[4] = {0, 1, 0, 1};
                Piece(texture, vl, T, sl, B, (vl + sl) * 0.5f - cx + rect.offsetX, cy, a);
            }
            if (vr > sl) Piece(texture, sl, T, vr, B, (sl + vr) * 0.5f - cx + rect.offsetX, cy, solid);
        }
        return;
    }
    Piece(texture, L, T, R, B, rect.offsetX, rect.offsetY, solid);
}

// Builds one quad around the sprite's position, one texel to a pixel at scale 1. The texture must
// not be null, and the manager is used unchecked because Draw has tested it.
void CMenuSprite::Piece(INextTex* texture, float u0, float v0, float u1, float v1, float dx, float dy,
                        const float alpha[4]) {
    uint32_t tw = 0, th = 0;
    texture->GetInfo(&tw, &th, nullptr);
    if (tw == 0 || th == 0) return;
    const float sx = GetScaleX(), sy = GetScaleY();
    const float l = sx * (u1 - u0) * 0.5f, m = sy * (v1 - v0) * 0.5f;
    // The displacement is scaled like the size, and both are rotated together about the sprite's
    // position, so neighbouring pieces stay joined.
    const float g = sx * dx, h = sy * dy;
    float px[4] = {g - l, g + l, g - l, g + l};
    float py[4] = {h - m, h - m, h + m, h + m};
    float left = u0 / static_cast<float>(tw), right = u1 / static_cast<float>(tw);
    float top = v0 / static_cast<float>(th), bottom = v1 / static_cast<float>(th);
    // A flip swaps texture coordinates inside the piece; the quad itself does not move.
    if (GetFlags() & kFlipHorizontal) std::swap(left, right);
    if (GetFlags() & kFlipVertical) std::swap(top, bottom);
    const float us[4] = {left, right, left, right};
    const float vs[4] = {top, top, bottom, bottom};
    // Goes straight into cos and sin and so is in radians, whereas MenuAnimValues::rotation is in
    // degrees.
    const float r = GetRotation();
    if (r != 0.0f) {
        const float c = std::cos(r), s = std::sin(r);
        for (int i = 0; i < 4; ++i) {
            const float rx = px[i] * c - py[i] * s, ry = px[i] * s + py[i] * c;
            px[i] = rx, py[i] = ry;
        }
    }
    NextSpriteVertex corners[4];
    for (int i = 0; i < 4; ++i) {
        // The half-pixel shift comes after scale and rotation, so it stays half a pixel whatever
        // they are.
        corners[i].SetPosition(px[i] + GetX() - 0.5f, py[i] + GetY() - 0.5f, GetZ(), 1.0f).SetUV(us[i], vs[i]);
        const uint32_t colour = GetColor(i);
        const float a = static_cast<float>(colour >> 24) * weight_ * alpha[i];
        // Clamping comes before the conversion, which would be undefined for a value out of range.
        // Alpha 255 at weight 0.5 gives 127.5 and rounds to 128.
        const uint32_t ab = a >= 255.0f ? 255u : a <= 0.0f ? 0u : static_cast<uint32_t>(a + 0.5f);
        corners[i].color = (colour & 0xFFFFFFu) | ab << 24;
        corners[i].addColor = GetAddColor(i);
    }
    // Two triangles sharing the diagonal from top right to bottom left, both wound the same way.
    static constexpr int kOrder[6] = {0, 1, 2, 3, 2, 1};
    NextSpriteVertex six[6];
    for (int i = 0; i < 6; ++i) six[i] = corners[kOrder[i]];
    GetManager()->Draw(texture, six, GetBlend());
}

// ---------------------------------------------------------------------------
// Markers
// ---------------------------------------------------------------------------

void CMenuSpriteTop::Draw(CNextGraphic*) {
    if (INextSpriteManager* batch = GetManager()) batch->Begin(true, false);
}

void CMenuSpriteEnd::Draw(CNextGraphic*) {
    if (INextSpriteManager* batch = GetManager()) batch->End();
}

// The batch must already be open when one is set, since it is closed here without a check.
void CMenuSpriteSquare::Draw(CNextGraphic* graphic) {
    // Closing the batch flushes what lies below and puts the plain alpha
    // blend back, which the square is drawn with.
    if (batch_) batch_->End();
    CNextSquare::Draw(graphic);
    if (batch_) batch_->Begin(true, false);
}

// ---------------------------------------------------------------------------
// Full-screen passes
// ---------------------------------------------------------------------------

namespace {

// The offsets mirror ScreenPassVertex: 16 bytes of position, 4 of colour, 8 of texture
// coordinates. Change both together.
const gfx::VertexElement kScreenPassDecl[] = {
    {0, 0, static_cast<uint8_t>(gfx::DeclType::Float4), 0, static_cast<uint8_t>(gfx::DeclUsage::Position), 0},
    {0, 16, static_cast<uint8_t>(gfx::DeclType::Color), 0, static_cast<uint8_t>(gfx::DeclUsage::Color), 0},
    {0, 20, static_cast<uint8_t>(gfx::DeclType::Float2), 0, static_cast<uint8_t>(gfx::DeclUsage::TexCoord), 0},
    gfx::kDeclEnd,
};

struct ScreenPassVertex {
    float x, y, z, w;
    uint32_t colour;
    float u, v;
};
// The struct's size is handed over as the vertex stride, so padding would shift the vertices after
// the first.
static_assert(sizeof(ScreenPassVertex) == 28);

}  // namespace

int MenuScreenProgram::Create(CNextGraphic* graphic, const NextEffectDesc& desc, const char* technique,
                              const char* what) {
    // Dropping the old program first lets Create be called again, and leaves Ready() false if the
    // new one fails. As the result does not tell, Ready() is the test for success.
    Release();
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    if (!device) return 1;
    auto shader = std::make_unique<NextShader>();
    if (shader->CreateFromMemory(desc) != 0) {
        NextDebug::Printf("%s: the program could not be made\n", what);
        return 1;
    }
    // The handle comes from this shader's effect. Moving the pointer below changes the owner and
    // not the object, so the handle stays usable.
    technique_ = shader->Effect()->GetTechniqueByName(technique);
    decl_ = device->CreateVertexDecl(kScreenPassDecl);
    shader_ = std::move(shader);
    return 1;
}

// The technique is a handle into the shader's effect and is cleared along with it. Calling this
// again does nothing more.
void MenuScreenProgram::Release() {
    if (decl_) decl_->Release();
    decl_ = nullptr;
    technique_ = nullptr;
    shader_.reset();
}

// The corners are in clip space, so the viewport decides what is covered. Select the technique and
// set the parameters beforehand; only pass 0 is drawn.
void MenuScreenProgram::DrawQuad(gfx::Device* device, float u, float v) {
    if (!device || !Ready()) return;
    const ScreenPassVertex quad[4] = {{-1, 1, 0, 1, 0xFFFFFFFFu, 0, 0},
                                      {1, 1, 0, 1, 0xFFFFFFFFu, u, 0},
                                      {-1, -1, 0, 1, 0xFFFFFFFFu, 0, v},
                                      {1, -1, 0, 1, 0xFFFFFFFFu, u, v}};
    device->SetVertexDecl(decl_);
    uint32_t passes = 0;
    shader_->Begin(&passes);
    // EndPass is matched to a BeginPass that succeeded, while End runs in either case to close
    // Begin.
    if (passes > 0 && shader_->BeginPass(0) == 0) {
        device->DrawPrimitiveUP(gfx::Primitive::TriangleStrip, 2, quad, sizeof quad[0]);
        shader_->EndPass();
    }
    shader_->End();
}

// ---------------------------------------------------------------------------
// Clouds
// ---------------------------------------------------------------------------

namespace {

// One program shared by all cloud sprites. Its vertex layout is a raw pointer without a destructor
// behind it, so it must be given back through Release.
MenuScreenProgram g_cloud;

const NextEffectDesc& CloudDesc() {
    using gfx::RS;
    // Built on the first call and kept. Samplers find their textures by parameter name, so the
    // strings in both lists must match.
    static const NextEffectDesc desc = [] {
        NextEffectDesc d;
        d.params = {
            {"TexWaveV", "SEMID_TEX_STAGE1", NextParamType::Texture, 1, false, {}},
            {"TexWaveH", "SEMID_TEX_STAGE2", NextParamType::Texture, 1, false, {}},
            {"TexCloud", "SEMID_TEX_STAGE3", NextParamType::Texture, 1, false, {}},
            {"g_Time", "SEMID_ARGV1", NextParamType::Float, 1, false, {0.0f}},
        };
        NextEffectPassDesc pass;
        pass.name = "P0";
        pass.vertexShader = glsl::cloud::kCloudVS;
        pass.fragmentShader = glsl::cloud::kCloudFS;
        // With blending off the pass overwrites the colour below it, and it neither tests nor
        // writes depth.
        pass.states = {{RS::ZEnable, 0}, {RS::ZWriteEnable, 0}, {RS::FogEnable, 0}, {RS::AlphaBlendEnable, 0},
                       {RS::AlphaTestEnable, 0}, {RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)}};
        pass.samplers = {{"WaveVSampler", "TexWaveV", 1}, {"WaveHSampler", "TexWaveH", 2},
                         {"CloudSampler", "TexCloud", 3}};
        d.techniques = {{"MenuCloud", {pass}}};
        return d;
    }();
    return desc;
}

}  // namespace

int CreateMenuCloudShader(CNextGraphic* graphic) { return g_cloud.Create(graphic, CloudDesc(), "MenuCloud", "menu clouds"); }

void ReleaseMenuCloudShader() { g_cloud.Release(); }

void CMenuSpriteCloud::Draw(CNextGraphic* graphic) {
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    if (!device || !g_cloud.Ready() || !waveV_ || !waveH_ || !cloud_) return;
    const uint32_t width = graphic->RenderWidth(), height = graphic->RenderHeight();
    // At most 720 rows, plus one on an odd height so that the rest splits evenly: 1080 gives 720
    // rows from row 180, 1081 gives 721 from row 180, and 600 is used whole.
    const uint32_t band = std::min<uint32_t>(height, 720u + (height & 1u));
    const gfx::Viewport saved = device->GetViewport();
    device->SetViewport({0, static_cast<int32_t>((height - band) / 2), static_cast<int32_t>(width),
                         static_cast<int32_t>(band), 0.0f, 1.0f});
    g_cloud.Select();
    NextShader& fx = g_cloud.Shader();
    fx.SetTexture(SEMID_TEX_STAGE1, waveV_->GetTexture());
    fx.SetTexture(SEMID_TEX_STAGE2, waveH_->GetTexture());
    fx.SetTexture(SEMID_TEX_STAGE3, cloud_->GetTexture());
    fx.SetFloat(SEMID_ARGV1, time_);
    // Time advances per draw and not by a clock, so a cloud that is not drawn stands still.
    time_ += 0.01f;
    // Subtracting, instead of setting zero, keeps the overshoot.
    if (time_ > 30000.0f) time_ -= 30000.0f;
    const float du = 1.0f + 0.5f / static_cast<float>(width), dv = 1.0f + 0.5f / static_cast<float>(band);
    g_cloud.DrawQuad(device, du, dv);
    // The band's viewport would otherwise clip whatever is drawn next.
    device->SetViewport(saved);
}

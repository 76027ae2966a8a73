// Sprites and the sprite batch: vertex building, batching by texture and
// blend kind on the null device, and the sprite effect drawn on GL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/NextSprite.h"
#include "engine/NextTex.h"
#include "tests/engine/test_gfx_util.h"

using gfx::RS;

namespace {

// Texture of w x h whose texel (x, y) is B = 0, G = y, R = x, A = 255 (or
// every texel one colour).
INextTex* MakeTexture(gfx::Device* dev, INextTexManager* mgr, uint32_t w, uint32_t h, const char* name,
                      const uint32_t* fill = nullptr) {
    INextTex* tex = mgr->Create(w, h, 1, gfx::Format::A8R8G8B8, 0, name);
    if (!tex) return nullptr;
    // Four bytes a texel, rows packed without padding.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Texel (10, 20) becomes 0xFF0A1400, so a colour read back tells which texel was
            // sampled. Coordinates stay distinct up to 256 texels a side, the largest used here.
            uint32_t c = fill ? *fill : 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8;
            std::memcpy(&px[(static_cast<size_t>(y) * w + x) * 4], &c, 4);
        }
    dev->UploadLevel(tex->GetTexture(), 0, px.data(), px.size());
    return tex;
}

// Runs sprites on a device that draws nothing but keeps a text record of its calls. The tests read
// that record to see how sprites were grouped and which states were in force.
class SpriteNullTest : public ::testing::Test {
protected:
    void SetUp() override {
        dev_ = gfx::CreateNullDevice(640, 480);
        // The shader system must stand before a batch is initialised. TearDown goes the other way:
        // batch, textures, manager, shader pool, and then the device when dev_ is destroyed with
        // the fixture.
        ASSERT_TRUE(NextShader::InitSystem(dev_.get(), false));
        mgr_ = CNextTexManager::Create(dev_.get());
        texA_ = MakeTexture(dev_.get(), mgr_, 256, 128, "a");
        texB_ = MakeTexture(dev_.get(), mgr_, 16, 16, "b");
    }
    void TearDown() override {
        if (batch_) batch_->Release();
        texA_->Release();
        texB_->Release();
        mgr_->Release();
        NextShader::ReleasePool();
    }
    // Call once per test at most: batch_ holds one batch, and TearDown releases the one it finds
    // there.
    CNextSpriteManager* MakeBatch(uint32_t capacity) {
        batch_ = new CNextSpriteManager;
        EXPECT_EQ(1, batch_->Init(dev_.get(), capacity));
        return batch_;
    }
    // The value of a render state in force at each draw call, from the record.
    std::vector<uint32_t> StateAtDraws(RS state) const {
        // Replays the record from the top, carrying the latest value along and storing it at each
        // draw. Starting from the default is right as long as the state still had its default when
        // recording began.
        std::vector<uint32_t> out;
        uint32_t value = gfx::DefaultRenderState(state);
        char prefix[32];
        // The trailing space ends the number, so state 1 does not match a line for state 19.
        std::snprintf(prefix, sizeof prefix, "SetRenderState %u ", static_cast<uint32_t>(state));
        for (const std::string& line : *dev_->RecordedCalls()) {
            if (line.rfind(prefix, 0) == 0) value = static_cast<uint32_t>(std::stoul(line.substr(std::strlen(prefix))));
            if (line.rfind("DrawPrimitiveUP", 0) == 0) out.push_back(value);
        }
        return out;
    }
    std::vector<std::string> Draws() const {
        std::vector<std::string> out;
        for (const std::string& line : *dev_->RecordedCalls())
            if (line.rfind("Draw", 0) == 0) out.push_back(line);
        // The full lines are returned, so a caller can check the triangle count in them and not
        // just the number of draws.
        return out;
    }

    std::unique_ptr<gfx::Device> dev_;
    INextTexManager* mgr_ = nullptr;
    INextTex* texA_ = nullptr;
    INextTex* texB_ = nullptr;
    CNextSpriteManager* batch_ = nullptr;
};

// Checks the path from source rectangle to vertices: texel coordinates are divided by the
// texture's size, and the rectangle's own size sets the sprite's extent on screen.
TEST_F(SpriteNullTest, SourceRectangleGivesItsTextureCoordinatesAndSize) {
    CNextSprite s;
    EXPECT_FALSE(s.IsEnabled()) << "a new sprite is hidden";
    EXPECT_EQ(CNextSprite::kWholeTexture, s.GetFlags());
    s.SetTexture(texA_);
    s.SetPosition(100, 50);
    s.SetSrcRect(10, 20, 30, 40);
    EXPECT_EQ(0u, s.GetFlags() & CNextSprite::kWholeTexture) << "a source rectangle clears the whole-texture flag";
    s.BuildVertices();
    const NextSpriteVertex* v = s.Vertices();
    // Order TL, TR, BL, BR, BL, TR.
    EXPECT_FLOAT_EQ(0.0390625f, v[0].u);
    // The near corner is divided plainly: 10 / 256 = 0.0390625 and 20 / 128 = 0.15625.
    EXPECT_FLOAT_EQ(0.15625f, v[0].v);
    // The far corner is drawn in by 0.0001, which keeps sampling off the next texel: 40 / 256 -
    // 0.0001 = 0.15615 and 60 / 128 - 0.0001 = 0.46865.
    EXPECT_NEAR(0.15615f, v[3].u, 1e-6);
    EXPECT_NEAR(0.46865f, v[3].v, 1e-6);
    EXPECT_FLOAT_EQ(v[3].u, v[1].u);
    EXPECT_FLOAT_EQ(v[0].v, v[1].v);
    EXPECT_FLOAT_EQ(v[0].u, v[2].u);
    EXPECT_FLOAT_EQ(v[3].v, v[2].v);
    // 30 by 40 pixels centred on the position, half a pixel up and left.
    EXPECT_FLOAT_EQ(100 - 15 - 0.5f, v[0].x);
    EXPECT_FLOAT_EQ(50 - 20 - 0.5f, v[0].y);
    EXPECT_FLOAT_EQ(100 + 15 - 0.5f, v[3].x);
    EXPECT_FLOAT_EQ(50 + 20 - 0.5f, v[3].y);
    EXPECT_FLOAT_EQ(1.0f, v[0].rhw);
    // The second triangle repeats two corners of the first: vertex 4 equals vertex 2 and vertex 5
    // equals vertex 1. If they differed, the quad would tear along its diagonal.
    for (int i : {4, 5}) {
        EXPECT_EQ(v[i == 4 ? 2 : 1].x, v[i].x) << "vertex " << i;
        EXPECT_EQ(v[i == 4 ? 2 : 1].y, v[i].y) << "vertex " << i;
    }
    uint32_t x, y, w, h;
    // The fractions are stored as given. Truncation happens in the integer getter, and the float
    // getter below still returns 3.99.
    s.SetSrcRectF(1.9f, 2.5f, 3.99f, 4.0f);
    s.GetSrcRect(&x, &y, &w, &h);
    EXPECT_EQ(1u, x) << "integer getters truncate";
    EXPECT_EQ(3u, w);
    NextSpriteRectF f;
    s.GetSrcRectF(&f);
    EXPECT_FLOAT_EQ(3.99f, f.width);

    // Whole texture: 0 to 0.9999 over the texture's size; flips swap.
    CNextSprite whole;
    whole.SetTexture(texA_);
    // SetFlags replaces the whole set, so the whole-texture flag has to be named again next to the
    // flip.
    whole.SetFlags(CNextSprite::kWholeTexture | CNextSprite::kFlipHorizontal);
    whole.BuildVertices();
    EXPECT_FLOAT_EQ(0.9999f, whole.Vertices()[0].u) << "horizontal flip swaps u";
    EXPECT_FLOAT_EQ(0.0f, whole.Vertices()[0].v);
    // A flip exchanges texture coordinates and leaves the corners where they are, so the width
    // stays positive.
    EXPECT_FLOAT_EQ(256.0f, whole.Vertices()[3].x - whole.Vertices()[0].x);
    EXPECT_FLOAT_EQ(128.0f, whole.Vertices()[3].y - whole.Vertices()[0].y);

    // Normalised coordinates stand as given; a texel rectangle leaves that mode.
    whole.SetFlags(CNextSprite::kFlipVertical);
    // The second and fourth values are the top and bottom coordinates. Nothing is taken off the
    // far edge here: the flip brings exactly 1.0 to the top vertex, not 0.9999.
    whole.SetSrcRectNormalized(0.25f, 0.5f, 0.75f, 1.0f);
    whole.BuildVertices();
    EXPECT_FLOAT_EQ(0.25f, whole.Vertices()[0].u);
    EXPECT_FLOAT_EQ(1.0f, whole.Vertices()[0].v) << "vertical flip swaps v";
    whole.SetSrcRectFrom({0, 0, 8, 8});
    EXPECT_FALSE(whole.IsNormalized());
}

TEST_F(SpriteNullTest, RotationTurnsAboutThePositionNotThePivot) {
    CNextSprite s;
    s.SetTexture(texB_);  // 16 x 16
    s.SetPosition(200, 100);
    s.SetCenter(20, 0);
    s.BuildVertices();
    // Vertices 0 and 3 are opposite corners, so their midpoint is the middle of the image. Adding
    // 0.5 undoes the half-pixel shift of the vertices.
    float cx = (s.Vertices()[0].x + s.Vertices()[3].x) / 2 + 0.5f;
    float cy = (s.Vertices()[0].y + s.Vertices()[3].y) / 2 + 0.5f;
    EXPECT_FLOAT_EQ(220.0f, cx) << "unrotated, the image centre sits at the pivot offset";
    EXPECT_FLOAT_EQ(100.0f, cy);
    s.SetRotation(m3d::kPi / 2);
    // Scale applies before the turn and reaches the pivot offset too: 20 becomes 40 before it is
    // rotated. The other order would stretch the turned image along the screen's x axis.
    s.SetScale(2, 1);
    s.BuildVertices();
    cx = (s.Vertices()[0].x + s.Vertices()[3].x) / 2 + 0.5f;
    cy = (s.Vertices()[0].y + s.Vertices()[3].y) / 2 + 0.5f;
    // The scaled offset (40, 0) turned by a quarter (screen y down) is (0, 40).
    EXPECT_NEAR(200.0f, cx, 1e-3);
    EXPECT_NEAR(140.0f, cy, 1e-3);
    // The 32 x 16 image now stands 16 wide and 32 high; top-left went to top-right.
    EXPECT_NEAR(200 + 8 - 0.5f, s.Vertices()[0].x, 1e-3);
    EXPECT_NEAR(140 - 16 - 0.5f, s.Vertices()[0].y, 1e-3);
}

TEST_F(SpriteNullTest, ColoursByCornerAndAlpha) {
    CNextSprite s;
    EXPECT_EQ(0xFFFFFFFFu, s.GetColor(0));
    EXPECT_EQ(0u, s.GetAddColor(3));
    // Corner -1 addresses all four corners. A later call for a single corner then replaces just
    // that one.
    s.SetColor(0xFF102030u, -1);
    s.SetColor(0x80, 0x11, 0x22, 0x33, 2);
    EXPECT_EQ(0x80112233u, s.GetColor(2));
    // 0.5 * 255 = 127.5 is truncated to 127, or 0x7F. The alpha bytes set before, 0xFF and 0x80,
    // are replaced alike, and the colour bytes stay.
    s.SetAlpha(0.5f, -1);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(c == 2 ? 0x7F112233u : 0x7F102030u, s.GetColor(c)) << "alpha 127 and colour kept, corner " << c;
    s.SetAddColor(0xFFFFFFFFu, 1);
    EXPECT_EQ(0xFFFFFFFFu, s.GetAddColor(1));
    EXPECT_EQ(0u, s.GetAddColor(0));
    EXPECT_EQ(0u, s.GetColor(4)) << "corner above 3";
    // Corner 7 would become 3 if the index were masked to two bits, so corner 3 is the one to look
    // at afterwards.
    s.SetColor(0x12345678u, 7);
    EXPECT_EQ(0x7F102030u, s.GetColor(3)) << "a corner above 3 changes nothing";
    // 2.0 * 255 = 510 does not fit in the alpha byte and would keep just its low bits if it were
    // not clamped first.
    s.SetAlpha(2.0f, 0);
    EXPECT_EQ(0xFFu, s.GetColor(0) >> 24) << "alpha above 1 is kept at 255";
}

TEST_F(SpriteNullTest, SpritesWithoutBatchOrTextureDrawNothingButBuild) {
    MakeBatch(8);
    // One sprite has a texture but no batch, the other a batch but no texture. Draw must build the
    // vertices in both cases, yet send nothing to the device.
    CNextSprite noBatch, noTexture;
    noBatch.SetTexture(texA_);
    noBatch.SetPosition(10, 10);
    noTexture.SetManager(batch_);
    noTexture.SetSrcRect(0, 0, 4, 6);
    noTexture.SetPosition(10, 10);
    uint32_t before = dev_->DrawCallCount();
    noBatch.Draw(nullptr);
    noTexture.Draw(nullptr);
    EXPECT_EQ(before, dev_->DrawCallCount());
    // The texture is 256 wide, so the left edge lies 128 to the left of x = 10.
    EXPECT_FLOAT_EQ(10 - 128 - 0.5f, noBatch.Vertices()[0].x) << "vertices built all the same";
    // With no texture to take a size from, the source rectangle alone gives the width of 4.
    EXPECT_FLOAT_EQ(4.0f, noTexture.Vertices()[3].x - noTexture.Vertices()[0].x);
    EXPECT_FLOAT_EQ(0.0f, noTexture.Vertices()[3].u) << "no texture: coordinates 0";
}

TEST_F(SpriteNullTest, RunsOfOneTextureAndBlendGoOutInOneCall) {
    // Room for four sprites, which is eight triangles. The last case draws ten sprites and so
    // needs calls of 8, 8 and 4.
    MakeBatch(4);
    CNextSprite s;
    s.SetManager(batch_);
    s.SetTexture(texA_);
    // A sprite is two triangles, and neighbours with the same texture and blend share a call.
    // Sprites a, b, a still need three calls: joining the two outer ones would change the drawing
    // order, on which blending depends.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int32_t>> sprites;  // texture (0 a, 1 b), blend
        std::vector<uint32_t> trianglesPerCall;
    } cases[] = {
        {"same texture and blend", {{0, 0}, {0, 0}}, {4}},
        {"a blend change splits", {{0, 0}, {0, 1}, {0, 1}}, {2, 4}},
        {"a texture change splits", {{0, 0}, {1, 0}, {0, 0}}, {2, 2, 2}},
        {"a full batch is flushed", {{0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}},
         {8, 8, 4}},
    };
    for (const Case& c : cases) {
        // The record is emptied for each case, so Draws sees the calls of that case alone.
        dev_->ClearRecordedCalls();
        batch_->Begin(false, false);
        EXPECT_TRUE(batch_->IsBegun());
        for (auto [tex, blend] : c.sprites) {
            s.SetTexture(tex ? texB_ : texA_);
            s.SetBlend(blend);
            // The same object is altered and drawn again before End. The batch must therefore take
            // over vertices, texture and blend at each Draw and cannot look them up in the sprite
            // later.
            s.Draw(nullptr);
        }
        batch_->End();
        // Read after End, because End sends out the last run that is still waiting.
        std::vector<std::string> draws = Draws();
        ASSERT_EQ(c.trianglesPerCall.size(), draws.size()) << c.what;
        for (size_t i = 0; i < draws.size(); ++i)
            EXPECT_EQ("DrawPrimitiveUP 4 " + std::to_string(c.trianglesPerCall[i]) + " 32", draws[i]) << c.what;
    }
    // A sprite outside Begin and End goes out alone.
    dev_->ClearRecordedCalls();
    s.Draw(nullptr);
    EXPECT_EQ(1u, Draws().size());
    EXPECT_FALSE(batch_->IsBegun());
}

TEST_F(SpriteNullTest, BlendKindsSetTheDeviceAndEndRestoresIt) {
    MakeBatch(16);
    using gfx::Blend;
    const uint32_t add = static_cast<uint32_t>(gfx::BlendOp::Add), rev = static_cast<uint32_t>(gfx::BlendOp::RevSubtract);
    // Each kind differs from the one before, so each sprite gets a draw of its own. Kind 0 after
    // kind 2 shows that the blend operation is turned back to adding, and kind 2 comes twice to
    // show that it is set again.
    struct Case {
        int32_t kind;
        Blend src, dst;
        uint32_t op;
    } cases[] = {
        {0, Blend::SrcAlpha, Blend::InvSrcAlpha, add}, {1, Blend::SrcAlpha, Blend::One, add},
        {2, Blend::SrcAlpha, Blend::One, rev},         {0, Blend::SrcAlpha, Blend::InvSrcAlpha, add},
        {3, Blend::Zero, Blend::SrcColor, add},        {2, Blend::SrcAlpha, Blend::One, rev},
        {4, Blend::One, Blend::Zero, add},
    };
    // No draw has touched the blend states yet, so the defaults that StateAtDraws starts from are
    // the true values at this point.
    dev_->ClearRecordedCalls();
    batch_->Begin(true, true);
    CNextSprite s;
    s.SetManager(batch_);
    s.SetTexture(texB_);
    for (const Case& c : cases) {
        s.SetBlend(c.kind);
        s.Draw(nullptr);
    }
    // An unknown kind changes no state but still splits the run.
    s.SetBlend(9);
    s.Draw(nullptr);
    batch_->End();
    auto src = StateAtDraws(RS::SrcBlend), dst = StateAtDraws(RS::DestBlend), op = StateAtDraws(RS::BlendOp);
    // Seven known kinds and the unknown one make eight draws. Fewer would mean that kind 9 had
    // joined the run before it.
    ASSERT_EQ(std::size(cases) + 1, src.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(static_cast<uint32_t>(cases[i].src), src[i]) << "draw " << i << " kind " << cases[i].kind;
        EXPECT_EQ(static_cast<uint32_t>(cases[i].dst), dst[i]) << "draw " << i;
        EXPECT_EQ(cases[i].op, op[i]) << "draw " << i << ": a normal sprite after a subtractive one adds";
    }
    EXPECT_EQ(static_cast<uint32_t>(Blend::One), src.back()) << "kind 9 keeps the opaque factors";
    // After End the device is back at normal alpha blending with the add operation, although the
    // last sprites were drawn with the opaque factors.
    EXPECT_EQ(static_cast<uint32_t>(Blend::SrcAlpha), dev_->GetRenderState(RS::SrcBlend));
    EXPECT_EQ(static_cast<uint32_t>(Blend::InvSrcAlpha), dev_->GetRenderState(RS::DestBlend));
    EXPECT_EQ(add, dev_->GetRenderState(RS::BlendOp));
    EXPECT_EQ(0xFFFFFFFFu, dev_->GetRenderState(RS::BlendFactor));
    // The batch also gives up its remembered kind, in step with the device states that were just
    // put back.
    EXPECT_EQ(kSpriteBlendNone, batch_->CurrentBlend());
    // The antialiased clamped technique samples linearly with clamping.
    EXPECT_EQ(static_cast<uint32_t>(gfx::Filter::Linear), dev_->GetSamplerState(0, gfx::SS::MinFilter));
    EXPECT_EQ(static_cast<uint32_t>(gfx::Address::Clamp), dev_->GetSamplerState(0, gfx::SS::AddressU));
    EXPECT_EQ(0u, dev_->GetRenderState(RS::ZEnable));
    EXPECT_EQ(1u, dev_->GetRenderState(RS::AlphaBlendEnable));
}

TEST(SpriteBatch, InitFailsWithoutDeviceOrRoomAndCreateNeedsAGraphic) {
    CNextSpriteManager batch;
    // Init reports failure as 0. The null device is tried before any shader system exists, so this
    // check cannot depend on one.
    EXPECT_EQ(0, batch.Init(nullptr, 8));
    auto dev = gfx::CreateNullDevice(64, 64);
    ASSERT_TRUE(NextShader::InitSystem(dev.get(), false));
    EXPECT_EQ(0, batch.Init(dev.get(), 0));
    // Both calls to Init failed, so the batch has no storage. Begin must leave it closed, or a
    // later Draw would have nowhere to put its vertices.
    batch.Begin(false, false);
    EXPECT_FALSE(batch.IsBegun()) << "nothing happens without a vertex array";
    EXPECT_EQ(nullptr, CNextSpriteManager::Create(nullptr, 8));
    NextShader::ReleasePool();
}

// ---------------------------------------------------------------------------
// On GL
// ---------------------------------------------------------------------------

class SpriteGlTest : public ::testing::Test {
protected:
    // Size of the render target, which differs from the 64 x 64 context. At needs kW to find a
    // pixel's row.
    static constexpr uint32_t kW = 128, kH = 96;
    // Draws into a separate render target, so the tests can read the pixels back whatever the size
    // of the context's own surface.
    void SetUp() override {
        ASSERT_TRUE(ctx_.Open(64, 64)) << ctx_.error;
        dev_ = ctx_.device.get();
        ASSERT_TRUE(NextShader::InitSystem(dev_, false));
        rt_ = dev_->CreateRenderTarget(kW, kH, gfx::Format::A8R8G8B8, 0);
        dev_->SetRenderTarget(0, rt_);
        mgr_ = CNextTexManager::Create(dev_);
        ASSERT_EQ(1, batch_.Init(dev_, 64));
    }
    void TearDown() override {
        // The textures go before their manager and the target before the shader pool. The context
        // is declared first among the members, so it and its device outlast this method and
        // batch_.
        for (INextTex* t : textures_) t->Release();
        // TearDown runs even if an assertion stopped SetUp half way, so these pointers may still
        // be null.
        if (mgr_) mgr_->Release();
        if (rt_) rt_->Release();
        NextShader::ReleasePool();
    }
    INextTex* Texture(uint32_t w, uint32_t h, const uint32_t* fill = nullptr) {
        INextTex* t = MakeTexture(dev_, mgr_, w, h, nullptr, fill);
        // Remembers the texture so that TearDown releases it. Tests use the returned pointer
        // without owning it.
        textures_.push_back(t);
        return t;
    }
    uint32_t At(uint32_t x, uint32_t y) {
        // The target is read back once, at the first call, and kept. All drawing must be finished
        // with End before that, since later drawing would not show up.
        if (px_.empty()) {
            EXPECT_TRUE(dev_->ReadPixels(rt_, px_));
        }
        return gfxtest::PixelAt(px_, kW, x, y);
    }
    gfxtest::GlContext ctx_;
    gfx::Device* dev_ = nullptr;
    gfx::Surface* rt_ = nullptr;
    INextTexManager* mgr_ = nullptr;
    std::vector<INextTex*> textures_;
    CNextSpriteManager batch_;
    std::vector<uint8_t> px_;
};

TEST_F(SpriteGlTest, SourceRectangleMapsTexelsOntoPixelsExactly) {
    // The texture pattern has no blue, so this background cannot be mistaken for a texel.
    dev_->Clear(gfx::kClearTarget, 0xFF0000FFu, 1.0f, 0);
    CNextSprite s;
    s.SetManager(&batch_);
    s.SetTexture(Texture(256, 128));
    s.SetSrcRect(10, 20, 30, 40);
    s.SetPosition(50, 40);  // covers pixels 35..64 by 20..59
    batch_.Begin(false, false);
    s.Draw(nullptr);
    batch_.End();
    // Four corner pixels and one in the middle. The texel is the pixel less 25 across and the same
    // number down, so pixel (64, 20) must show texel (39, 20), colour 0xFF271400. Equality is
    // asked for: any blending with a neighbour or a shift by one texel would alter the value.
    struct Case {
        uint32_t x, y, texelX, texelY;
    } cases[] = {{35, 20, 10, 20}, {64, 20, 39, 20}, {35, 59, 10, 59}, {64, 59, 39, 59}, {50, 40, 25, 40}};
    for (const Case& c : cases) {
        uint32_t want = 0xFF000000u | c.texelX << 16 | c.texelY << 8;
        EXPECT_EQ(want, At(c.x, c.y)) << "pixel " << c.x << "," << c.y << ": " << gfxtest::Hex(At(c.x, c.y));
    }
    // These four pixels touch the sprite's edges from outside, so a quad one pixel too large on
    // any side would cover one of them.
    EXPECT_EQ(0xFF0000FFu, At(34, 40)) << "left of the sprite";
    EXPECT_EQ(0xFF0000FFu, At(65, 40)) << "right of the sprite";
    EXPECT_EQ(0xFF0000FFu, At(50, 19)) << "above";
    EXPECT_EQ(0xFF0000FFu, At(50, 60)) << "below";
}

TEST_F(SpriteGlTest, AdditiveColourTintsTowardsItByItsAlphaAndKeepsTextureAlpha) {
    dev_->Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
    const uint32_t red = 0xFFC00000u, halfRed = 0x80C00000u;
    INextTex* solid = Texture(8, 8, &red);
    INextTex* seeThrough = Texture(8, 8, &halfRed);
    // Kind 4 writes the source colour without blending, so the first three rows show the effect's
    // own output. The fourth uses kind 0, which makes the alpha visible: white at alpha 128 over
    // black gives 128 in each channel.
    struct Case {
        INextTex* tex;
        uint32_t add;
        int32_t blend;
        uint32_t want;
        const char* what;
    } cases[] = {
        {solid, 0xFFFFFFFFu, 4, 0xFFFFFFFFu, "opaque white add: a white silhouette"},
        {solid, 0x80FFFFFFu, 4, 0, "alpha 128: about halfway to white"},
        {solid, 0x00FFFFFFu, 4, red, "additive alpha 0 changes nothing"},
        {seeThrough, 0xFFFFFFFFu, 0, 0xFF808080u, "silhouette keeps the texture's alpha over black"},
        {solid, 0, 1, 0, "additive blend over the previous"},  // want filled below
    };
    // Expected halfway: r = 192 + 0.502 x 63, g = b = 0.502 x 255.
    cases[1].want = 0xFF000000u | 224u << 16 | 128u << 8 | 128u;
    batch_.Begin(false, false);
    // The fifth row is left out here. Its sprites are drawn separately below with a grey texture,
    // and the row supplies just the expected colour and the message.
    for (size_t i = 0; i < 4; ++i) {
        CNextSprite s;
        s.SetManager(&batch_);
        s.SetTexture(cases[i].tex);
        s.SetAddColor(cases[i].add);
        s.SetBlend(cases[i].blend);
        // Sprites of 8 pixels at a spacing of 16 do not touch, so each case can be read at its own
        // centre.
        s.SetPosition(8 + 16 * static_cast<float>(i), 8);
        // The sprite is destroyed at the end of this pass, before End, so the batch must not keep
        // a pointer to it. The textures live on until TearDown.
        s.Draw(nullptr);
    }
    // Two additive sprites of grey on one spot sum.
    const uint32_t grey = 0xFF404040u;
    INextTex* g = Texture(8, 8, &grey);
    for (int k = 0; k < 2; ++k) {
        CNextSprite s;
        s.SetManager(&batch_);
        s.SetTexture(g);
        s.SetBlend(1);
        // x = 72 is 8 + 16 * 4, the place where the check loop looks for case 4.
        s.SetPosition(72, 8);
        s.Draw(nullptr);
    }
    batch_.End();
    // 0x40 + 0x40 = 0x80 in each channel over the black background.
    cases[4].want = 0xFF808080u;
    for (size_t i = 0; i < 5; ++i) {
        uint32_t got = At(8 + 16 * static_cast<uint32_t>(i), 8);
        EXPECT_TRUE(gfxtest::Near(cases[i].want, got)) << cases[i].what << ": want " << gfxtest::Hex(cases[i].want)
                                                        << " got " << gfxtest::Hex(got);
    }
}

}  // namespace

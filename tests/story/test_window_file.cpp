// Window files: what the kit writes reads back, marked files are accepted,
// and every damaged count, offset or index is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/NextBlob.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"
#include "story/EventResource.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/EvdWriter.h"

using kdcs::event::EventResource;
using kdcs::event::EvdElement;
using kdcs::event::EvdSpriteFill;

namespace {

// Built on the first call and shared from then on. The pointer is never deleted, so the object
// outlives the tests and no destructor runs for it at exit. Only the round trip needs it, because
// the other loads pass a null texture manager.
CNextGraphic& Graphic() {
    static CNextGraphic* g = [] {
        auto* graphic = new CNextGraphic;
        NextGraphicInit init;
        init.renderWidth = init.renderHeight = 64;
        init.shadowSize = 64;
        graphic->InitOnDevice(gfx::CreateNullDevice(64, 64), init);
        return graphic;
    }();
    return *g;
}

// Adds one texture, sprite, pattern and element to what SolidWindow makes. That leaves two
// textures, patterns and elements, so index 1 is the last valid one and 2 the first to be refused,
// which the tests below rely on.
kit::EvdSource TwoTextureSource() {
    kit::EvdSource s = kit::SolidWindow(16, 8, 0xFF204080u, 10.0f, 20.0f);
    kit::DdsDesc d;
    d.width = 4, d.height = 4;
    kit::Bytes texels(64, 0xFF);
    s.textures.push_back(kit::WriteDds(d, texels.data(), texels.size()));
    s.sprites.push_back(kit::EvdSpriteSource{1, 3, 1, 1, 2, 2, 0.5f, 0.25f});
    // Three entries over two sprites: a pattern may name a sprite more than once, so its length
    // can exceed the sprite count.
    s.patterns.push_back({1, 0, 1});
    kit::EvdElementSource e;
    e.pattern = 1, e.x = -3, e.y = 4, e.scaleX = 2, e.scaleY = 0.5f, e.rotation = 0.25f;
    s.elements.push_back(e);
    return s;
}

TEST(WindowFile, RoundTripAndWholeTextureForAZeroRectangle) {
    const kit::Bytes file = kit::WriteEvd(TwoTextureSource());
    EventResource r;
    ASSERT_TRUE(r.Load(Graphic().TexManager(), file.data(), file.size()));
    EXPECT_EQ(0, std::memcmp(r.Layout().data(), "evd ", 4)) << "validated copies are marked";
    EXPECT_EQ(2u, r.TextureCount());
    EXPECT_EQ(2u, r.PatternCount());
    EXPECT_EQ(2u, r.ElementCount());
    // The capacity is the longest pattern's length, not the sum: pattern 1 has 3 entries and
    // pattern 0 has at least one of its own.
    EXPECT_EQ(3u, r.SpriteCapacity());
    EXPECT_EQ(3u, r.PatternSize(1));
    EXPECT_EQ(0u, r.PatternSize(2));
    EvdSpriteFill whole;
    ASSERT_TRUE(r.FillSprite(0, 0, &whole));
    EXPECT_EQ(r.Texture(0), whole.texture);
    EXPECT_FLOAT_EQ(16.0f, whole.width);
    EXPECT_FLOAT_EQ(8.0f, whole.height);
    EXPECT_FLOAT_EQ(8.0f, whole.pivotX);
    EvdSpriteFill part;
    ASSERT_TRUE(r.FillSprite(1, 0, &part));
    EXPECT_EQ(r.Texture(1), part.texture);
    EXPECT_EQ(3, part.blend);
    EXPECT_FLOAT_EQ(2.0f, part.width);
    // The expected pivots equal half the size minus the pair given in the source: 2/2 - 0.5 = 0.5
    // here and 2/2 - 0.25 = 0.75 for y.
    EXPECT_FLOAT_EQ(0.5f, part.pivotX);
    EXPECT_FLOAT_EQ(0.75f, part.pivotY);
    EXPECT_FALSE(r.FillSprite(1, 3, &part));
    EvdElement e;
    ASSERT_TRUE(r.Element(1, &e));
    EXPECT_EQ(1, e.pattern);
    EXPECT_FLOAT_EQ(-3.0f, e.x);
    EXPECT_FLOAT_EQ(0.25f, e.rotation);
    EXPECT_FALSE(r.Element(2, &e));
}

TEST(WindowFile, AnAlreadyMarkedFileIsCheckedAndAccepted) {
    kit::EvdSource s = TwoTextureSource();
    kit::Bytes layout = kit::WriteEvdLayout(s);
    // Puts the mark that Load gives its own copy over the first four bytes and leaves the rest as
    // written.
    std::memcpy(layout.data(), "evd ", 4);
    const kit::Bytes file = kit::MakeBlob({layout, kit::MakeBlob(s.textures)});
    EventResource r;
    EXPECT_TRUE(r.Load(nullptr, file.data(), file.size()));
    EXPECT_EQ(2u, r.PatternCount());
}

TEST(WindowFile, DamagedFilesAreRefused) {
    const kit::EvdSource s = TwoTextureSource();
    const kit::Bytes good = kit::WriteEvdLayout(s);
    // Each offset is read from its two low bytes, little-endian, which is enough while the layout
    // stays below 64 KiB. These are taken from the undamaged layout, so the cases can aim at the
    // first pattern, sprite and element.
    const uint32_t patternAt = good[0x24] | good[0x25] << 8;
    const uint32_t spriteAt = good[0x1C] | good[0x1D] << 8;
    const uint32_t elementAt = good[0x20] | good[0x21] << 8;
    auto set = [](kit::Bytes& b, size_t at, uint32_t v) { kit::SetU32(b, at, v); };
    struct Case {
        const char* what;
        std::function<void(kit::Bytes&)> damage;
    };
    // Some values sit just past a limit, such as texture 2 of two; others would slip past a
    // careless 32-bit check. A pattern count of 0x40000000 times 4 bytes wraps to 0, and an
    // element table at size - 4 starts inside the layout but has room for only 4 bytes.
    const Case cases[] = {
        {"magic", [&](kit::Bytes& b) { b[0] = 'X'; }},
        {"version", [&](kit::Bytes& b) { set(b, 0x04, 0x101); }},
        {"texture count", [&](kit::Bytes& b) { set(b, 0x08, 3); }},
        {"pattern count", [&](kit::Bytes& b) { set(b, 0x10, 0x40000000); }},
        {"element count", [&](kit::Bytes& b) { set(b, 0x14, 1000); }},
        {"sprite capacity", [&](kit::Bytes& b) { set(b, 0x18, 1); }},
        {"sprite table", [&](kit::Bytes& b) { set(b, 0x1C, 0xFFFFFFF0u); }},
        {"element table", [&](kit::Bytes& b) { set(b, 0x20, static_cast<uint32_t>(b.size()) - 4); }},
        {"pattern offset", [&](kit::Bytes& b) { set(b, 0x24, 0x7FFFFFFF); }},
        {"pattern size", [&](kit::Bytes& b) { set(b, patternAt, 0xFFFFFFFFu); }},
        {"sprite index", [&](kit::Bytes& b) { set(b, patternAt + 4, 99); }},
        {"sprite texture", [&](kit::Bytes& b) { set(b, spriteAt, 2); }},
        {"blend kind", [&](kit::Bytes& b) { set(b, spriteAt + 4, 5); }},
        {"element pattern", [&](kit::Bytes& b) { set(b, elementAt, 2); }},
        {"truncated header", [&](kit::Bytes& b) { b.resize(0x20); }},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps damage from adding up, and the texture member stays intact,
        // so a refusal comes from that one change.
        kit::Bytes layout = good;
        c.damage(layout);
        const kit::Bytes file = kit::MakeBlob({layout, kit::MakeBlob(s.textures)});
        EventResource r;
        EXPECT_FALSE(r.Load(nullptr, file.data(), file.size())) << c.what;
        EXPECT_FALSE(r.IsLoaded()) << c.what;
        EXPECT_EQ(0u, r.PatternSize(0)) << c.what;
    }
    // A pack without its texture member, and no pack at all.
    const kit::Bytes lone = kit::MakeBlob({good});
    // The second load passes a layout that is valid in itself, but without the blob around it.
    EventResource r;
    EXPECT_FALSE(r.Load(nullptr, lone.data(), lone.size()));
    EXPECT_FALSE(r.Load(nullptr, good.data(), good.size()));
}

}  // namespace

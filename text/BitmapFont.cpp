/*
 * Loads glyph tables from a font image and turns UTF-16 text into textured quads. Load picks a
 * parser by version, and both fill the same code map and glyph array, which GlyphFor reads for
 * drawing and measuring alike. Draw walks the text, moving the cursor and queueing six vertices
 * per glyph; a full batch or the outermost EndDraw sends them to the device. All fonts share one
 * effect and vertex declaration, so InitTextSystem must have succeeded on the same device before
 * anything shows. Without it, layout and counters still advance but nothing is drawn.
 */
#include "text/BitmapFont.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/NextBytes.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "engine/ShaderLibrary.h"

using NextBytes::ReadF32;
using NextBytes::ReadU16;
using NextBytes::ReadU32;

namespace {

// ---------------------------------------------------------------------------
// The text system
// ---------------------------------------------------------------------------

const NextEffectDesc& TextEffectDesc() {
    using gfx::RS;
    // Built on the first call and kept. With depth testing and writing off, text blends by source
    // alpha over what is already there, so later draws land on top.
    static const NextEffectDesc desc = [] {
        NextEffectSamplerDesc sampler;
        sampler.uniform = "FontTexture";
        sampler.texture = "g_Texture";
        sampler.stage = 0;
        sampler.minFilter = sampler.magFilter = gfx::Filter::Linear;
        // Clamping keeps filtering at the texture's border from pulling in texels of the opposite
        // edge.
        sampler.addressU = sampler.addressV = gfx::Address::Clamp;
        std::vector<NextEffectStateDesc> states = {
            {RS::ZEnable, 0},          {RS::ZWriteEnable, 0},
            {RS::Lighting, 0},         {RS::FogEnable, 0},
            {RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)},
            {RS::AlphaBlendEnable, 1}, {RS::SrcBlend, static_cast<uint32_t>(gfx::Blend::SrcAlpha)},
            {RS::DestBlend, static_cast<uint32_t>(gfx::Blend::InvSrcAlpha)},
            {RS::AlphaTestEnable, 0},
        };
        NextEffectDesc d;
        // BeginDraw sets the font texture through this same semantic.
        d.params = {{"g_Texture", "SEMID_TEX_STAGE1", NextParamType::Texture, 1, false, {}}};
        d.techniques = {{"Tech0", {{"P0", glsl::font::kTextVS, glsl::font::kTextFS, states, {sampler}}}}};
        return d;
    }();
    return desc;
}

// The offsets follow TextVertex: 16 bytes of position, 4 of colour at 16, 8 of texture coordinates
// at 20, 28 in all. Change both together. PositionT marks positions as already transformed to the
// screen.
const gfx::VertexElement kTextDecl[] = {
    {0, 0, static_cast<uint8_t>(gfx::DeclType::Float4), 0, static_cast<uint8_t>(gfx::DeclUsage::PositionT), 0},
    {0, 16, static_cast<uint8_t>(gfx::DeclType::Color), 0, static_cast<uint8_t>(gfx::DeclUsage::Color), 0},
    {0, 20, static_cast<uint8_t>(gfx::DeclType::Float2), 0, static_cast<uint8_t>(gfx::DeclUsage::TexCoord), 0},
    gfx::kDeclEnd,
};

// One instance serves every font. The device is kept so that BeginDraw and EndDraw can refuse a
// graphic that belongs to another one.
struct TextSystem {
    std::unique_ptr<NextShader> effect;
    gfx::VertexDecl* decl = nullptr;
    gfx::Device* device = nullptr;
};
TextSystem* g_text = nullptr;

constexpr size_t kV4Header = 28;
// ReadGlyph uses the first 22 bytes of each record, but records are spaced 24 apart.
constexpr size_t kGlyphRecord = 24;

BitmapGlyph ReadGlyph(const uint8_t* p) {
    BitmapGlyph g;
    g.left = ReadF32(p);
    g.top = ReadF32(p + 4);
    g.right = ReadF32(p + 8);
    g.bottom = ReadF32(p + 12);
    // The cast restores the sign: 0xFFFE becomes -2, a glyph that starts left of the cursor.
    g.a = static_cast<int16_t>(ReadU16(p + 16));
    g.b = static_cast<int16_t>(ReadU16(p + 18));
    g.c = static_cast<int16_t>(ReadU16(p + 20));
    return g;
}

// Accepts a newline or the two characters backslash and n. Looking at p[1] stays within the text,
// since p[0] is then not the terminator.
bool IsBreak(const char16_t* p) { return *p == 10 || (p[0] == u'\\' && p[1] == u'n'); }
// Valid only where IsBreak holds; anything but a newline counts as the two-character form.
size_t BreakLength(const char16_t* p) { return *p == 10 ? 1 : 2; }
// Text shorter than the tag fails at its terminator, so nothing past it is read.
bool StartsWith(const char16_t* p, const char16_t* tag) {
    for (; *tag; ++p, ++tag)
        if (*p != *tag) return false;
    return true;
}

}  // namespace

int InitTextSystem(CNextGraphic* graphic) {
    if (g_text) return -1;
    if (!graphic || !graphic->Device()) return 0;
    auto* text = new (std::nothrow) TextSystem;
    if (!text) return 0;
    text->device = graphic->Device();
    text->effect = std::make_unique<NextShader>();
    if (text->effect->CreateFromMemory(TextEffectDesc()) != 0) {
        NextDebug::Printf("InitTextSystem: the text effect could not be made\n");
        delete text;
        return 0;
    }
    text->decl = text->device->CreateVertexDecl(kTextDecl);
    // Published last, so a failure above leaves the system absent and a later call can try again.
    g_text = text;
    return 1;
}

void ReleaseTextSystem() {
    if (!g_text) return;
    // A raw pointer, so it is released by hand; deleting the struct frees only the effect.
    if (g_text->decl) g_text->decl->Release();
    delete g_text;
    g_text = nullptr;
}

bool IsTextSystemReady() { return g_text != nullptr; }

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

int32_t BitmapFont::Load(INextTex* texture, const uint8_t* image, size_t size) {
    // A failed load therefore leaves the font empty instead of keeping the previous glyphs.
    Clear();
    if (!image || size < 4) return kFontE_FAIL;
    uint32_t version = ReadU32(image);
    int32_t r = version == 4 ? LoadV4(image, size) : version == 5 ? LoadV5(image, size) : kFontE_FAIL;
    // The parsers may have set sizes before they fail, so the partial state is wiped.
    if (r != 0) {
        Clear();
        return r;
    }
    texture_ = texture;
    loaded_ = true;
    return 0;
}

int32_t BitmapFont::LoadV4(const uint8_t* image, size_t size) {
    if (size < kV4Header) return kFontE_FAIL;
    uint32_t glyphSize = ReadU32(image + 4);
    uint32_t texW = ReadU32(image + 8);
    uint32_t texH = ReadU32(image + 12);
    uint16_t first = ReadU16(image + 20);
    uint16_t last = ReadU16(image + 22);
    // The texel corrections divide by the texture size.
    if (texW == 0 || texH == 0 || first > last) return kFontE_FAIL;
    // Both ends count: codes 32 to 126 give 95 glyphs.
    size_t count = static_cast<size_t>(last - first) + 1;
    // Dividing the bytes that remain, instead of multiplying the count, cannot overflow.
    if ((size - kV4Header) / kGlyphRecord < count) return kFontE_FAIL;
    lineHeight_ = static_cast<float>(glyphSize);
    // Quads are one unit taller than the line step: a stored size of 32 gives lines of 32 and
    // quads of 33.
    glyphSize_ = static_cast<float>(glyphSize) + 1.0f;
    codeCount_ = last;
    codeMap_.assign(static_cast<size_t>(last) + 1, 0);
    // With first = 32, code 65 maps to glyph 33. Codes below first keep the 0 they were filled
    // with and so draw glyph 0. The 32-bit counter lets last be 0xFFFF without wrapping.
    for (uint32_t c = first; c <= last; ++c) codeMap_[c] = static_cast<uint16_t>(c - first);
    // Scales coordinates by (size - 1) / size: for a 256-wide texture, a right edge of 1.0 becomes
    // 255/256, about 0.996.
    const float fu = static_cast<float>(texW - 1) / static_cast<float>(texW);
    const float fv = static_cast<float>(texH - 1) / static_cast<float>(texH);
    glyphs_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        BitmapGlyph g = ReadGlyph(image + kV4Header + i * kGlyphRecord);
        g.left *= fu;
        g.right *= fu;
        g.top *= fv;
        g.bottom *= fv;
        // Widens the quad by one, as glyphSize_ does for its height.
        g.b = static_cast<int16_t>(g.b + 1);
        glyphs_[i] = g;
    }
    return 0;
}

int32_t BitmapFont::LoadV5(const uint8_t* image, size_t size) {
    if (size < 22) return kFontE_FAIL;
    glyphSize_ = ReadF32(image + 4);
    extra0_ = ReadF32(image + 8);
    extra1_ = ReadF32(image + 12);
    lineHeight_ = ReadF32(image + 16);
    uint16_t last = ReadU16(image + 20);
    // The map holds last + 1 entries of 2 bytes after the 22-byte header: last = 255 ends it at
    // 534, where the 4-byte glyph count follows.
    size_t mapEnd = 22 + 2 * (static_cast<size_t>(last) + 1);
    if (size < mapEnd + 4) return kFontE_FAIL;
    uint32_t count = ReadU32(image + mapEnd);
    // The count comes from the file, so it is checked against the bytes left before the array is
    // sized by it.
    if ((size - mapEnd - 4) / kGlyphRecord < count) return kFontE_FAIL;
    codeCount_ = last;
    codeMap_.resize(static_cast<size_t>(last) + 1);
    // Entries are stored as they come; GlyphFor replaces those past the glyph array with 0.
    for (size_t c = 0; c <= last; ++c) codeMap_[c] = ReadU16(image + 22 + 2 * c);
    glyphs_.resize(count);
    for (uint32_t i = 0; i < count; ++i) glyphs_[i] = ReadGlyph(image + mapEnd + 4 + i * kGlyphRecord);
    return 0;
}

void BitmapFont::Clear() {
    codeMap_.clear();
    glyphs_.clear();
    codeCount_ = 0;
    // Line spacing is reset too, so SetLineSpacing has to follow Load. Scale, slant, depth and
    // cursor survive.
    glyphSize_ = lineHeight_ = lineSpacing_ = 0.0f;
    extra0_ = extra1_ = 0.0f;
    texture_ = nullptr;
    loaded_ = false;
}

const BitmapGlyph* BitmapFont::GlyphFor(uint32_t code) const {
    if (glyphs_.empty()) return nullptr;
    uint32_t index = code <= codeCount_ && code < codeMap_.size() ? codeMap_[code] : 0;
    if (index >= glyphs_.size()) index = 0;
    return &glyphs_[index];
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

int32_t BitmapFont::BeginDraw(CNextGraphic* graphic) {
    // Only the outermost call goes on; inner ones just raise the count, so several Draw calls
    // inside one pair share a batch.
    if (nesting_++ > 0) return 0;
    queued_ = 0;
    // Still returns 0 and leaves passBegun_ false, which makes Flush drop the vertices instead of
    // drawing them.
    if (!g_text || !graphic || graphic->Device() != g_text->device) return 0;
    NextShader* fx = g_text->effect.get();
    fx->SetTechnique(fx->TechniqueHandle(0));
    if (texture_ && texture_->GetTexture()) fx->SetTexture(SEMID_TEX_STAGE1, texture_->GetTexture());
    g_text->device->SetVertexDecl(g_text->decl);
    uint32_t passes = 0;
    fx->Begin(&passes);
    passBegun_ = passes > 0 && fx->BeginPass(0) == 0;
    return 0;
}

int32_t BitmapFont::EndDraw(CNextGraphic* graphic) {
    if (nesting_ <= 0) return kFontE_FAIL;
    if (--nesting_ > 0) return 0;
    // Must come before the pass is closed, while the effect is still bound.
    Flush(graphic);
    if (g_text && graphic && graphic->Device() == g_text->device) {
        // End answers every Begin, but EndPass is due only if the pass really started.
        if (passBegun_) g_text->effect->EndPass();
        g_text->effect->End();
    }
    passBegun_ = false;
    return 0;
}

void BitmapFont::Flush(CNextGraphic* graphic) {
    if (queued_ == 0) return;
    if (passBegun_ && graphic && graphic->Device()) {
        graphic->Device()->DrawPrimitiveUP(gfx::Primitive::TriangleList, queued_ / 3, batch_, sizeof(TextVertex));
    }
    // Counted and emptied even when nothing could be drawn, so the batch never stays full.
    drawnVertices_ += queued_;
    ++flushes_;
    queued_ = 0;
}

void BitmapFont::PutGlyph(CNextGraphic* graphic, float left, float top, const BitmapGlyph& g, float slant,
                          uint32_t color) {
    // Six vertices a glyph make 128 glyphs per batch; the 129th flushes first.
    if (queued_ + 6 > kBatchVertices) Flush(graphic);
    float w = g.b * scaleX_;
    float h = glyphSize_ * scaleY_;
    // Only the top corners move by the slant, so a positive value leans the glyph to the right.
    // Depth and colour are stored per vertex and may change between glyphs of one batch.
    TextVertex tl{left + slant, top, depth_, 1, color, g.left, g.top};
    TextVertex tr{left + slant + w, top, depth_, 1, color, g.right, g.top};
    TextVertex bl{left, top + h, depth_, 1, color, g.left, g.bottom};
    TextVertex br{left + w, top + h, depth_, 1, color, g.right, g.bottom};
    TextVertex* v = batch_ + queued_;
    // Two triangles sharing the diagonal from top right to bottom left.
    v[0] = tl, v[1] = tr, v[2] = bl;
    v[3] = bl, v[4] = tr, v[5] = br;
    queued_ += 6;
}

// Depending on the flags, x is the left edge, the right edge or the middle of the line, and right
// wins if both are set. The result is floored to a whole unit: x = 100 with a centred width of 31
// gives 84.5, so 84.
float BitmapFont::LineStartX(const char16_t* line, float x, uint32_t flags) const {
    if (!(flags & (kAlignRight | kAlignCenter))) return std::floor(x);
    float w = 0, h = 0;
    Measure(line, &w, &h, true);
    return (flags & kAlignRight) ? std::floor(x - w) : std::floor(x - w / 2);
}

void BitmapFont::Draw(CNextGraphic* graphic, float x, float y, uint32_t color, const char16_t* text, uint32_t flags) {
    if (!text) return;
    BeginDraw(graphic);
    cursorY_ = std::floor(y);
    if (flags & kCenterVertical) {
        float w = 0, h = 0;
        Measure(text, &w, &h, false);
        cursorY_ = std::floor(y - h / 2);
    }
    cursorX_ = LineStartX(text, x, flags);
    bool italic = false;
    // With a glyph size of 36 and scale 1, italic text starts 9 units further left, while its
    // slant below adds 36 / 2.5 = 14.4 to the top edge.
    const float italicShift = glyphSize_ * 0.25f * scaleX_;
    for (const char16_t* p = text; *p;) {
        // Tags are matched against the current state, so a second <i> inside italics, or a stray
        // </i>, is drawn as ordinary characters.
        if (!italic && StartsWith(p, u"<i>")) {
            italic = true;
            cursorX_ -= italicShift;
            p += 3;
        } else if (italic && StartsWith(p, u"</i>")) {
            italic = false;
            cursorX_ += italicShift;
            p += 4;
        } else if (IsBreak(p)) {
            p += BreakLength(p);
            cursorY_ += lineHeight_ + lineSpacing_;
            // Each line is aligned afresh from the caller's x, measured from the character after
            // the break.
            cursorX_ = LineStartX(p, x, flags);
        } else {
            // The pointer moves on before the null check, so a font without glyphs still reaches
            // the end of the text.
            const BitmapGlyph* g = GlyphFor(*p++);
            if (!g) continue;
            float slant = slant_ + (italic ? glyphSize_ / 2.5f : 0.0f);
            float left = cursorX_ + g->a * scaleX_;
            PutGlyph(graphic, left, cursorY_, *g, slant, color);
            // The advance runs from the glyph's left edge and does not use its width: at scale 1,
            // cursor 100 with a = 2 and c = 12 draws at 102 and moves on to 114.
            cursorX_ = left + g->c * scaleX_;
        }
    }
    // Text that ends inside italics gets the closing shift here.
    if (italic) cursorX_ += italicShift;
    EndDraw(graphic);
}

void BitmapFont::DrawAtCursor(CNextGraphic* graphic, uint32_t color, const char16_t* text, uint32_t flags) {
    // Draw leaves the cursor after the last glyph, so with no alignment flags successive calls
    // continue the same line.
    Draw(graphic, cursorX_, cursorY_, color, text, flags);
}

int32_t BitmapFont::Measure(const char16_t* text, float* width, float* height, bool firstLineOnly) const {
    if (!text || !width || !height) return kFontE_INVALIDARG;
    float best = 0, line = 0;
    int breaks = 0;
    for (const char16_t* p = text; *p; ++p) {
        // The break's own character counts at the start of the next line
        // (the backslash of the two-character form).
        const bool lineBreak = IsBreak(p);
        if (lineBreak) {
            if (firstLineOnly) break;
            if (line > best) best = line;
            line = 0;
            ++breaks;
        }
        const BitmapGlyph* g = GlyphFor(*p);
        // The same a + c that Draw advances by, with the scale applied once at the end.
        if (g) line += static_cast<float>(g->a + g->c);
        // Steps over the n of a two-character break; the loop itself steps over the backslash.
        if (lineBreak && *p == u'\\') ++p;
    }
    // The last line has no break after it, so it is compared here. Height is one glyph size plus a
    // line step per break: size 33, line height 32, no spacing and two breaks give 97 before
    // scaling.
    if (line > best) best = line;
    *width = best * scaleX_;
    *height = (glyphSize_ + breaks * (lineHeight_ + lineSpacing_)) * scaleY_;
    return 0;
}

float BitmapFont::MeasureWidth(const char16_t* text) const {
    float w = 0, h = 0;
    // Measures all lines, so the result is the widest one.
    Measure(text, &w, &h, false);
    return w;
}

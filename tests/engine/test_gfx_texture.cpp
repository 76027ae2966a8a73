// DDS images and the texture manager: every supported format through the
// content kit's writer, the loader and a read-back; malformed files; the
// manager's sharing rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/NextBytes.h"
#include "engine/NextDds.h"
#include "engine/NextDebug.h"
#include "engine/NextTex.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"

using gfx::Format;

namespace {

const Format kAllFormats[] = {Format::A8R8G8B8, Format::X8R8G8B8, Format::R5G6B5, Format::A1R5G5B5, Format::A4R4G4B4,
                              Format::L8,       Format::A8,       Format::A8L8,   Format::DXT1,     Format::DXT3,
                              Format::DXT5};

// Fills a payload of the size the description calls for with bytes made from the seed, then wraps
// it in a file. dataOut receives that payload alone, without the header and with the top level
// first, so a test can compare it with what the device reads back.
kit::Bytes MakeDds(const kit::DdsDesc& d, uint32_t seed, std::vector<uint8_t>* dataOut = nullptr) {
    auto data = kdtest::MakeBytes(kit::DdsDataSize(d), seed, false);
    if (dataOut) *dataOut = data;
    return kit::WriteDds(d, data.data(), data.size());
}

// One 4x4 level, which is 64 bytes of texels in the default format. It serves the tests where only
// sharing and counting matter; different seeds give images that differ.
kit::Bytes SmallDds(uint32_t seed = 1, Format f = Format::A8R8G8B8) {
    kit::DdsDesc d;
    d.format = f;
    d.width = 4;
    d.height = 4;
    return MakeDds(d, seed);
}

TEST(GfxDds, EveryFormatRoundTripsTexelExactOnGl) {
    gfxtest::GlContext ctx;
    ASSERT_TRUE(ctx.Open(64, 64)) << ctx.error;
    INextTexManager* mgr = CNextTexManager::Create(ctx.device.get());
    // The three levels are 16x8, 8x4 and 4x2. In A8R8G8B8 they take 512 + 128 + 32 = 672 bytes. In
    // DXT1, with 8 bytes for each 4x4 block, they take 64 + 16 + 8 = 88, because the 4x2 level
    // still fills a whole block.
    for (Format f : kAllFormats) {
        kit::DdsDesc d;
        d.format = f;
        d.width = 16;
        d.height = 8;
        d.levels = 3;
        std::vector<uint8_t> data;
        kit::Bytes file = MakeDds(d, static_cast<uint32_t>(f), &data);
        ASSERT_FALSE(file.empty()) << "format " << static_cast<uint32_t>(f);
        INextTex* t = mgr->LoadFromMemory(file.data(), file.size(), "t", false);
        ASSERT_NE(nullptr, t) << "format " << static_cast<uint32_t>(f);
        uint32_t w = 0, h = 0;
        Format got = Format::Unknown;
        t->GetInfo(&w, &h, &got);
        EXPECT_EQ(16u, w);
        EXPECT_EQ(8u, h);
        EXPECT_EQ(f, got);
        EXPECT_EQ(3u, t->GetTexture()->Desc().levels) << "images in memory keep every level";
        // Start of the current level within the payload. It advances by the size the device
        // returned, so a level of the wrong size also shifts the comparison of those after it.
        size_t at = 0;
        for (uint32_t l = 0; l < 3; ++l) {
            std::vector<uint8_t> back;
            ASSERT_TRUE(ctx.device->ReadLevel(t->GetTexture(), l, back));
            // Has to stop the test before std::equal, which would otherwise read past the end of
            // data if a level came back too large.
            ASSERT_LE(at + back.size(), data.size());
            EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + static_cast<long>(at)))
                << "format " << static_cast<uint32_t>(f) << " level " << l;
            at += back.size();
        }
        // Catches levels that came back too small: their bytes could all match and still leave
        // part of the payload uncompared.
        EXPECT_EQ(data.size(), at);
        EXPECT_EQ(0u, t->Release());
    }
    mgr->Release();
}

TEST(GfxDds, VolumeTextureLoadsAsVolumeWithItsLevels) {
    gfxtest::GlContext ctx;
    ASSERT_TRUE(ctx.Open(64, 64)) << ctx.error;
    // Depth halves along with width and height: level 0 is 8x4x4 texels, 512 bytes, and level 1 is
    // 4x2x2, 64 bytes. A loader that kept the depth at 4 would expect 128 bytes for the second
    // level.
    kit::DdsDesc d;
    d.format = Format::A8R8G8B8;
    d.width = 8;
    d.height = 4;
    d.depth = 4;
    d.levels = 2;
    std::vector<uint8_t> data;
    kit::Bytes file = MakeDds(d, 7, &data);
    ASSERT_TRUE(NextDds::IsVolume(file.data(), file.size()));
    INextTexManager* mgr = CNextTexManager::Create(ctx.device.get());
    INextTex* t = mgr->LoadFromMemory(file.data(), file.size(), "vol", false);
    ASSERT_NE(nullptr, t);
    const gfx::TextureDesc& td = t->GetTexture()->Desc();
    EXPECT_EQ(gfx::TextureType::Volume, td.type);
    EXPECT_EQ(4u, td.depth);
    std::vector<uint8_t> level0, level1;
    ASSERT_TRUE(ctx.device->ReadLevel(t->GetTexture(), 0, level0));
    ASSERT_TRUE(ctx.device->ReadLevel(t->GetTexture(), 1, level1));
    ASSERT_EQ(8u * 4 * 4 * 4, level0.size());
    ASSERT_EQ(4u * 2 * 2 * 4, level1.size());
    EXPECT_TRUE(std::equal(level0.begin(), level0.end(), data.begin()));
    EXPECT_TRUE(std::equal(level1.begin(), level1.end(), data.begin() + static_cast<long>(level0.size())));
    // The file path loads only the top level.
    kdtest::TempDir dir("dds");
    std::string path = dir.Write("vol.dds", file);
    INextTex* f = mgr->LoadFile(path.c_str(), false);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(gfx::TextureType::Volume, f->GetTexture()->Desc().type);
    EXPECT_EQ(1u, f->GetTexture()->Desc().levels);
    // Both entries are still held here; the manager's release disposes of them, and it has to come
    // before ctx destroys the device.
    mgr->Release();
}

// Draws a texture of one texel over a 4x1 target and reads a pixel back. This covers what a byte
// comparison of levels cannot: which channel each stored bit reaches in a shader, and what a
// channel the format lacks reads as.
TEST(GfxDds, SampledTexelsKeepTheirChannels) {
    gfxtest::GlContext ctx;
    ASSERT_TRUE(ctx.Open(64, 64)) << ctx.error;
    gfx::Device* dev = ctx.device.get();
    gfx::Surface* rt = dev->CreateRenderTarget(4, 1, Format::A8R8G8B8, 0);
    dev->SetRenderTarget(0, rt);
    std::string log;
    gfx::Program* prog = dev->CreateProgram(gfxtest::kTexVS, gfxtest::kTexFS, &log);
    ASSERT_NE(nullptr, prog) << log;
    gfx::VertexDecl* decl = dev->CreateVertexDecl(gfxtest::kTexDecl);
    dev->SetProgram(prog);
    int unit = 0;
    // The sampler is given unit 0, the same stage that SetToStage(0) and SetTexture(0, nullptr)
    // use below.
    dev->SetUniform(dev->GetUniformLocation(prog, "tex0"), gfx::UniformType::Sampler, &unit, 1);
    dev->SetVertexDecl(decl);
    INextTexManager* mgr = CNextTexManager::Create(dev);
    using kit::DdsForm;
    // Texels are listed in file order, low byte first. For A4R4G4B4 the bytes F0 80 form 0x80F0:
    // alpha 8, red 0, green F, blue 0. Each 4-bit value widens to a repeated digit, giving
    // 0x8800FF00. Formats without alpha sample as FF there, even X8R8G8B8 with a stored fourth
    // byte of 0, and A8 samples as black with its alpha.
    struct Case {
        Format f;
        DdsForm form;
        std::vector<uint8_t> texel;  // one texel, as stored
        uint32_t expected;           // sampled, as A R G B
    } cases[] = {
        {Format::A8R8G8B8, DdsForm::Own, {0x10, 0x20, 0x30, 0x40}, 0x40302010u},
        {Format::X8R8G8B8, DdsForm::Own, {0x10, 0x20, 0x30, 0x00}, 0xFF302010u},
        {Format::R5G6B5, DdsForm::Own, {0x1F, 0x00}, 0xFF0000FFu},
        {Format::A1R5G5B5, DdsForm::Own, {0x00, 0xFC}, 0xFFFF0000u},
        {Format::A4R4G4B4, DdsForm::Own, {0xF0, 0x80}, 0x8800FF00u},
        {Format::L8, DdsForm::Own, {0x55}, 0xFF555555u},
        {Format::A8, DdsForm::Own, {0x66}, 0x66000000u},
        {Format::A8L8, DdsForm::Own, {0x22, 0x99}, 0x99222222u},
        {Format::L8, DdsForm::Gimp, {0x55}, 0xFF555555u},
        {Format::A8L8, DdsForm::Gimp, {0x22, 0x99}, 0x99222222u},
        {Format::X8R8G8B8, DdsForm::R8G8B8, {0x10, 0x20, 0x30}, 0xFF302010u},
        {Format::A8R8G8B8, DdsForm::A8B8G8R8, {0x10, 0x20, 0x30, 0x40}, 0x40102030u},
    };
    for (const Case& c : cases) {
        kit::DdsDesc d;
        d.format = c.f;
        d.form = c.form;
        d.width = d.height = 1;
        kit::Bytes file = kit::WriteDds(d, c.texel.data(), c.texel.size());
        INextTex* t = mgr->LoadFromMemory(file.data(), file.size(), nullptr, false);
        ASSERT_NE(nullptr, t) << "format " << static_cast<uint32_t>(c.f) << " form " << static_cast<int>(c.form);
        t->SetToStage(0);
        // With the half-pixel shift, -0.5 to 3.5 by -0.5 to 0.5 covers exactly the four pixels of
        // the target. The texture has a single texel, so the exact texture coordinates do not
        // affect the result.
        gfxtest::TexVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {3.5f, -0.5f, 0, 1, 1, 0}, {-0.5f, 0.5f, 0, 1, 0, 1},
                                   {3.5f, 0.5f, 0, 1, 1, 1}};
        dev->DrawPrimitiveUP(gfx::Primitive::TriangleStrip, 2, v, sizeof v[0]);
        std::vector<uint8_t> px;
        ASSERT_TRUE(dev->ReadPixels(rt, px));
        uint32_t got = gfxtest::PixelAt(px, 4, 1, 0);
        // Alpha has to be compared too, which Near leaves out by default: it is the only channel
        // that carries data for A8. The tolerance of 1 allows for rounding when 4, 5 and 6-bit
        // channels are widened.
        EXPECT_TRUE(gfxtest::Near(c.expected, got, 1, true))
            << "format " << static_cast<uint32_t>(c.f) << " form " << static_cast<int>(c.form) << " expected "
            << gfxtest::Hex(c.expected) << " got "
            << gfxtest::Hex(got);
        // Unbinds the texture before its entry is released, so that stage 0 does not still refer
        // to it when the next case starts.
        dev->SetTexture(0, nullptr);
        t->Release();
    }
    // The program and the declaration are taken off the device before their references are
    // dropped.
    dev->SetProgram(nullptr);
    dev->SetVertexDecl(nullptr);
    decl->Release();
    prog->Release();
    rt->Release();
    mgr->Release();
}

// A texel of the file as the loaded texture holds it, told by the masks of
// the file's layout: 0xAARRGGBB for the 32-bit formats, the raw bytes (little
// endian) for the luminance ones.
uint32_t LoadedTexel(kit::DdsForm form, Format f, const uint8_t* p) {
    switch (form) {
    // The file holds blue, green, red and no alpha, so alpha is filled with FF: bytes 10 20 30
    // become 0xFF302010.
    case kit::DdsForm::R8G8B8: return 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
    case kit::DdsForm::A8B8G8R8: {
        // Red and blue trade places while alpha and green stay. Bytes 10 20 30 40 read as
        // 0x40302010; the mask keeps 0x40002000, 10 moves up and 30 moves down, giving 0x40102030.
        uint32_t v = NextBytes::ReadU32(p);
        return (v & 0xFF00FF00u) | (v & 0xFF) << 16 | (v >> 16 & 0xFF);
    }
    // Reached in this table by the Gimp forms, which differ from the own layout in the header and
    // not in the texels, so the stored bytes are expected unchanged.
    default: return f == Format::L8 ? p[0] : NextBytes::ReadU16(p);
    }
}

// One file layout to load. The text in what is printed with each failed check, since all cases run
// through the same loops.
struct LayoutCase {
    const char* what;
    kit::DdsDesc desc;
};

using kit::DdsForm;
// A depth left at 0 means a flat image. Width 5 gives R8G8B8 rows of 15 bytes, so a reader that
// pads rows to four bytes fails here. Its three levels are 5x3, 2x1 and 1x1, taking 45 + 6 + 3 =
// 54 bytes.
const LayoutCase kLayoutCases[] = {
    {"GIMP L8", {.format = Format::L8, .width = 8, .height = 4, .form = DdsForm::Gimp}},
    {"GIMP L8, every level", {.format = Format::L8, .width = 8, .height = 4, .levels = 4, .form = DdsForm::Gimp}},
    {"GIMP A8L8, mip count 0",
     {.format = Format::A8L8, .width = 8, .height = 4, .form = DdsForm::Gimp, .zeroMipCount = true}},
    {"GIMP A8L8, every level", {.format = Format::A8L8, .width = 8, .height = 4, .levels = 4, .form = DdsForm::Gimp}},
    {"R8G8B8 of odd width, depth flag",
     {.format = Format::X8R8G8B8, .width = 5, .height = 3, .form = DdsForm::R8G8B8, .flatDepth = true}},
    {"R8G8B8, every level",
     {.format = Format::X8R8G8B8, .width = 5, .height = 3, .levels = 3, .form = DdsForm::R8G8B8}},
    {"R8G8B8 volume",
     {.format = Format::X8R8G8B8, .width = 4, .height = 2, .depth = 2, .levels = 2, .form = DdsForm::R8G8B8}},
    {"A8B8G8R8, mip count 0 and depth flag",
     {.format = Format::A8R8G8B8,
      .width = 4,
      .height = 4,
      .form = DdsForm::A8B8G8R8,
      .zeroMipCount = true,
      .flatDepth = true}},
    {"A8B8G8R8, every level",
     {.format = Format::A8R8G8B8, .width = 8, .height = 8, .levels = 4, .form = DdsForm::A8B8G8R8}},
};

// Every level of a loaded texture against the file's texels read through
// the masks of the file's layout.
void ExpectLevelsMatch(const LayoutCase& lc, gfx::Device* dev, gfx::Texture* tex, const std::vector<uint8_t>& data) {
    const kit::DdsDesc& c = lc.desc;
    const char* what = lc.what;
    // File and texture sizes differ only for R8G8B8, which is stored in 3 bytes and loaded as the
    // 4-byte X8R8G8B8. The two sizes therefore step through data and back separately.
    const uint32_t fileBytes = c.form == kit::DdsForm::R8G8B8 ? 3 : gfx::FormatBytes(c.format);
    const uint32_t texBytes = gfx::FormatBytes(c.format);
    size_t at = 0;
    // Counts the levels of the texture, not of the description, so the same check serves a file
    // loaded with its top level alone. A failed ASSERT in here leaves only this helper; the
    // calling test carries on.
    for (uint32_t l = 0; l < tex->Desc().levels; ++l) {
        std::vector<uint8_t> back;
        ASSERT_TRUE(dev->ReadLevel(tex, l, back)) << what;
        // Each dimension halves per level but stops at 1, and a flat image counts as one slice.
        // Level 1 of the 4x2x2 volume has 2 * 1 * 1 = 2 texels.
        size_t texels = static_cast<size_t>(std::max(1u, c.width >> l)) * std::max(1u, c.height >> l) *
                        (c.depth ? std::max(1u, c.depth >> l) : 1);
        ASSERT_EQ(texels * texBytes, back.size()) << what << " level " << l;
        // Keeps the reads through data[at + i * fileBytes] within the payload for the whole level.
        ASSERT_LE(at + texels * fileBytes, data.size()) << what << " level " << l;
        for (size_t i = 0; i < texels; ++i) {
            // Texels follow each other without gaps between rows or slices. In the 5x3 R8G8B8 case
            // level 1 starts at byte 45, so its two texels are read from 45 and 48, and level 2
            // starts at 51.
            uint32_t want = LoadedTexel(c.form, c.format, &data[at + i * fileBytes]);
            uint32_t got = texBytes == 4 ? NextBytes::ReadU32(&back[i * 4])
                           : texBytes == 2 ? NextBytes::ReadU16(&back[i * 2])
                                           : back[i];
            ASSERT_EQ(want, got) << what << " level " << l << " texel " << i;
        }
        at += texels * fileBytes;
    }
}

TEST(GfxDds, OtherToolsLayoutsLoadTexelExactOnGl) {
    gfxtest::GlContext ctx;
    ASSERT_TRUE(ctx.Open(64, 64)) << ctx.error;
    INextTexManager* mgr = CNextTexManager::Create(ctx.device.get());
    kdtest::TempDir dir("ddsforms");
    uint32_t seed = 40;
    for (const LayoutCase& lc : kLayoutCases) {
        const kit::DdsDesc& c = lc.desc;
        const char* what = lc.what;
        std::vector<uint8_t> data;
        // The seed moves on with each case, so a texture left over from the case before would not
        // match.
        kit::Bytes file = MakeDds(c, ++seed, &data);
        ASSERT_FALSE(file.empty()) << what;
        INextTex* t = mgr->LoadFromMemory(file.data(), file.size(), nullptr, false);
        ASSERT_NE(nullptr, t) << what;
        uint32_t w = 0, h = 0;
        Format got = Format::Unknown;
        t->GetInfo(&w, &h, &got);
        EXPECT_EQ(c.width, w) << what;
        EXPECT_EQ(c.height, h) << what;
        EXPECT_EQ(c.format, got) << what;
        const gfx::TextureDesc& td = t->GetTexture()->Desc();
        // Also holds for the cases whose header states a mip count of 0: they must load with the
        // levels of the description, not with none.
        EXPECT_EQ(c.levels, td.levels) << what;
        EXPECT_EQ(c.depth ? gfx::TextureType::Volume : gfx::TextureType::Tex2D, td.type) << what;
        ExpectLevelsMatch(lc, ctx.device.get(), t->GetTexture(), data);
        EXPECT_EQ(0u, t->Release());

        // A file on disk loads its top level alone, converted the same way.
        INextTex* f = mgr->LoadFile(dir.Write("t.dds", file).c_str(), false);
        ASSERT_NE(nullptr, f) << what;
        EXPECT_EQ(1u, f->GetTexture()->Desc().levels) << what;
        // The top level comes first in the payload, so the same data serves here, and only its
        // start is compared.
        ExpectLevelsMatch(lc, ctx.device.get(), f->GetTexture(), data);
        EXPECT_EQ(0u, f->Release());
    }
    // Nothing may remain: each entry left the manager at its last release, whether it came from
    // memory or from disk.
    EXPECT_EQ(0u, mgr->Count());
    mgr->Release();
}

// Sizes must be checked against the layout in the file, not the format it is converted to. An
// R8G8B8 image has three bytes a texel on disk, and a check made with four would refuse whole
// files as well. Parsing needs no GL, so the null device is enough.
TEST(GfxDds, OtherToolsLayoutsCutShortAreRefused) {
    auto dev = gfx::CreateNullDevice(64, 64);
    INextTexManager* mgr = CNextTexManager::Create(dev.get());
    for (const LayoutCase& lc : kLayoutCases) {
        const char* what = lc.what;
        kit::Bytes file = MakeDds(lc.desc, 5);
        ASSERT_FALSE(file.empty()) << what;
        // The same image with one level, used only to work out where the top level ends. For the
        // 5x3 R8G8B8 case with three levels, the two cuts keep 53 and 44 bytes of texels. Where a
        // case has a single level, both cuts are the same.
        kit::DdsDesc top = lc.desc;
        top.levels = 1;
        // Cut in the last level, and inside the top level's last row.
        for (size_t keep : {file.size() - 1, NextDds::kHeaderSize + kit::DdsDataSize(top) - 1}) {
            kit::Bytes cut(file.begin(), file.begin() + static_cast<long>(keep));
            NextDds::Image img;
            // The parser is asked directly and again through the manager, so a refusal must come
            // from the parser and also reach the caller as null.
            EXPECT_FALSE(NextDds::Parse(cut.data(), cut.size(), &img)) << what << " cut to " << keep;
            EXPECT_EQ(nullptr, mgr->LoadFromMemory(cut.data(), cut.size(), nullptr, false)) << what;
        }
    }
    EXPECT_EQ(0u, mgr->Count());
    mgr->Release();
}

// Collects the debug output while Say is hooked. The hook is a plain function without a context
// argument, so the text has to go to a global, and the test clears it before use.
std::string g_said;
int Say(const char* text) {
    g_said += text;
    return 0;
}

// An image that gives no texture leaves its caller with nothing to draw and
// is said once in the log for its name, however often it is asked for.
TEST(GfxDds, AnImageThatCannotBeLoadedIsSaidOnceAndGivesNoTexture) {
    auto dev = gfx::CreateNullDevice(64, 64);
    INextTexManager* mgr = CNextTexManager::Create(dev.get());
    // The debug switch is shared by the whole process, so its state is kept and put back for the
    // tests that run later.
    const bool was = NextDebug::IsEnabled();
    NextDebug::SetEnabled(true);
    NextDebug::SetHook(&Say);
    g_said.clear();
    // Longer than a DDS header, so the image is refused for its content and not merely for being
    // short.
    const kit::Bytes junk(200, 0x5A);
    // Six attempts under one name, alternating between shared and unshared, must add up to one
    // line in the log.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nullptr, mgr->LoadFromMemory(junk.data(), junk.size(), "broken_texture_once.dds", false));
        EXPECT_EQ(nullptr, mgr->LoadFromMemory(junk.data(), junk.size(), "broken_texture_once.dds", true));
    }
    EXPECT_EQ(nullptr, mgr->LoadFromMemory(junk.data(), junk.size(), "broken_texture_twice.dds", false));
    // Hook and switch are restored before the first ASSERT, which would leave the test early and
    // otherwise leave Say installed.
    NextDebug::RestoreHook();
    NextDebug::SetEnabled(was);
    const std::string line = "NextTex: broken_texture_once.dds cannot be loaded; nothing is drawn with it\n";
    const size_t first = g_said.find(line);
    ASSERT_NE(std::string::npos, first) << g_said;
    // The search resumes one character after the first match; starting at first would find that
    // same line again.
    EXPECT_EQ(std::string::npos, g_said.find(line, first + 1)) << "said once\n" << g_said;
    EXPECT_NE(std::string::npos, g_said.find("broken_texture_twice.dds cannot be loaded")) << "each name its own line";
    EXPECT_EQ(0u, mgr->Count()) << "no entry left for a texture that is not there";
    mgr->Release();
}

TEST(GfxDds, PixelFormatsAreToldByMasksAndBitCount) {
    using NextDds::Layout;
    // The fields after what are the pixel format flags, the bit count and the four masks as they
    // stand in the header. L8 goes by its red mask: green and blue may be 0 or FF, while a red
    // mask of F0 gives Unknown. The 24-bit and 32-bit colour layouts need bit count and masks to
    // agree.
    struct Case {
        const char* what;
        uint32_t flags, bits, r, g, b, a;
        Format format;
        Layout layout;
    } cases[] = {
        {"L8, green and blue 0", NextDds::kPfLuminance, 8, 0xFF, 0, 0, 0, Format::L8, Layout::AsFormat},
        {"L8, green and blue 0xFF", NextDds::kPfLuminance, 8, 0xFF, 0xFF, 0xFF, 0, Format::L8, Layout::AsFormat},
        {"L8, green alone 0xFF", NextDds::kPfLuminance, 8, 0xFF, 0xFF, 0, 0, Format::L8, Layout::AsFormat},
        {"L8 of another red mask", NextDds::kPfLuminance, 8, 0xF0, 0xFF, 0xFF, 0, Format::Unknown, Layout::AsFormat},
        {"A8L8, all colour masks 0xFF", NextDds::kPfLuminance | NextDds::kPfAlphaPixels, 16, 0xFF, 0xFF, 0xFF, 0xFF00,
         Format::A8L8, Layout::AsFormat},
        {"A8L8 without its alpha mask", NextDds::kPfLuminance | NextDds::kPfAlphaPixels, 16, 0xFF, 0xFF, 0xFF, 0,
         Format::Unknown, Layout::AsFormat},
        {"R8G8B8", NextDds::kPfRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0, Format::X8R8G8B8, Layout::R8G8B8},
        {"24-bit, red in the low byte", NextDds::kPfRgb, 24, 0xFF, 0xFF00, 0xFF0000, 0, Format::Unknown,
         Layout::AsFormat},
        {"A8B8G8R8", NextDds::kPfRgb | NextDds::kPfAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u,
         Format::A8R8G8B8, Layout::A8B8G8R8},
        {"A8B8G8R8 of 24 bits", NextDds::kPfRgb | NextDds::kPfAlphaPixels, 24, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u,
         Format::Unknown, Layout::AsFormat},
        {"A8B8G8R8, green mask wrong", NextDds::kPfRgb | NextDds::kPfAlphaPixels, 32, 0xFF, 0xFF, 0xFF0000,
         0xFF000000u, Format::Unknown, Layout::AsFormat},
    };
    for (const Case& c : cases) {
        // Everything but the pixel format fields stays 0, so the answer cannot depend on the
        // magic, the sizes or the dimensions.
        kit::Bytes h(NextDds::kHeaderSize, 0);
        kit::SetU32(h, NextDds::kOffPfFlags, c.flags);
        kit::SetU32(h, NextDds::kOffBitCount, c.bits);
        kit::SetU32(h, NextDds::kOffRMask, c.r);
        kit::SetU32(h, NextDds::kOffGMask, c.g);
        kit::SetU32(h, NextDds::kOffBMask, c.b);
        kit::SetU32(h, NextDds::kOffAMask, c.a);
        // Starts at a value that every case except R8G8B8 rejects, so a call that leaves layout
        // unwritten shows up. Unknown formats must set it to AsFormat too.
        Layout layout = Layout::R8G8B8;
        EXPECT_EQ(c.format, NextDds::PixelFormatOf(h.data(), &layout)) << c.what;
        EXPECT_EQ(c.layout, layout) << c.what;
    }
}

TEST(GfxDds, MalformedFilesFailTheLoadAndLeaveNothing) {
    auto dev = gfx::CreateNullDevice(64, 64);
    INextTexManager* mgr = CNextTexManager::Create(dev.get());
    // Four levels is the full chain for 8x8: 8, 4, 2 and 1. That is why a mip count of 5 below
    // must be refused whatever data follows.
    kit::DdsDesc mip;
    mip.width = 8;
    mip.height = 8;
    mip.levels = 4;
    const kit::Bytes good = MakeDds(mip, 3);
    // Shows that the unchanged file loads, so each refusal below comes from the one change made to
    // it. This entry stays and is the single one counted at the end.
    ASSERT_NE(nullptr, mgr->LoadFromMemory(good.data(), good.size(), "good", false));
    // Returns a copy of the good file with one 32-bit field replaced; good itself stays as it was
    // for the next case.
    auto with = [&](size_t at, uint32_t v) {
        kit::Bytes b = good;
        kit::SetU32(b, at, v);
        return b;
    };
    struct Case {
        const char* what;
        kit::Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", kit::Bytes(good.begin(), good.begin() + 128)},
        {"last level cut by one byte", kit::Bytes(good.begin(), good.end() - 1)},
        {"short header", kit::Bytes(good.begin(), good.begin() + 100)},
        {"bad magic", with(0, 0x20534445u)},
        {"header size", with(NextDds::kOffSize, 120)},
        {"pixel format size", with(NextDds::kOffPfSize, 0)},
        {"zero width", with(NextDds::kOffWidth, 0)},
        {"huge width", with(NextDds::kOffWidth, 0x40000000u)},
        {"more levels than the size has", with(NextDds::kOffMipCount, 5)},
        {"levels beyond the data", with(NextDds::kOffMipCount, 4) /* fine */},
        {"unknown masks", with(NextDds::kOffRMask, 0x1234)},
        {"unknown fourcc", with(NextDds::kOffPfFlags, NextDds::kPfFourCC)},
        {"cube map", with(NextDds::kOffCaps2, NextDds::kCaps2Cubemap)},
        {"volume of depth 0",
         [&] {
             // Writing a field replaces all of it, so the depth flag is given together with the
             // others. The file is marked as a volume both here and in the caps, leaving the depth
             // of 0 as the reason to refuse it.
             kit::Bytes b = with(NextDds::kOffFlags, 0x1007 | NextDds::kFlagDepth | NextDds::kFlagMipCount);
             kit::SetU32(b, NextDds::kOffCaps2, NextDds::kCaps2Volume);
             kit::SetU32(b, NextDds::kOffDepth, 0);
             return b;
         }()},
        {"deep volume beyond the data",
         [&] {
             kit::Bytes b = with(NextDds::kOffFlags, 0x1007 | NextDds::kFlagDepth | NextDds::kFlagMipCount);
             kit::SetU32(b, NextDds::kOffCaps2, NextDds::kCaps2Volume);
             // The top level alone would need 8 * 8 * 2048 = 131072 texels, while the file still
             // carries only the flat 8x8 image and its smaller levels.
             kit::SetU32(b, NextDds::kOffDepth, 2048);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        NextDds::Image img;
        // For the empty case data() may be null with a size of 0, and the parser has to answer
        // false to that as well.
        bool parsed = NextDds::Parse(c.bytes.data(), c.bytes.size(), &img);
        // This case writes the mip count the file already has, so it must parse. It is picked out
        // by its text, which has to stay the same here and in the table.
        bool fine = std::strcmp(c.what, "levels beyond the data") == 0;
        EXPECT_EQ(fine, parsed) << c.what;
        if (!fine) {
            // A failed parse must not hand back a partly filled list of levels.
            EXPECT_TRUE(img.levels.empty()) << c.what;
            EXPECT_EQ(nullptr, mgr->LoadFromMemory(c.bytes.data(), c.bytes.size(), c.what, false)) << c.what;
        }
    }
    EXPECT_EQ(1u, mgr->Count()) << "failed loads leave no entry";
    mgr->Release();
}

// Gives each test a fresh manager on a null device, as sharing and reference counts need no GL.
// TearDown runs even after a failed ASSERT and releases the manager while dev_, on which it was
// created, still exists.
class TexManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dev_ = gfx::CreateNullDevice(64, 64);
        mgr_ = CNextTexManager::Create(dev_.get());
    }
    void TearDown() override { mgr_->Release(); }
    std::unique_ptr<gfx::Device> dev_;
    INextTexManager* mgr_ = nullptr;
};

TEST_F(TexManagerTest, ShareHandsOutTheSameEntryUntilItsLastRelease) {
    kit::Bytes img = SmallDds();
    INextTex* a = mgr_->LoadFromMemory(img.data(), img.size(), "face", true);
    INextTex* b = mgr_->LoadFromMemory(img.data(), img.size(), "face", true);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, b);
    // Each shared load adds a reference to the one entry, so a and b must both be released
    // although they are the same pointer.
    EXPECT_EQ(2u, static_cast<CNextTex*>(a)->RefCount());
    INextTex* c = mgr_->LoadFromMemory(img.data(), img.size(), "face", false);
    EXPECT_NE(a, c) << "without share a second copy is made";
    INextTex* found = mgr_->Find("face");
    EXPECT_EQ(c, found) << "the newest entry is found first";
    // Find adds a reference of its own. Without this release the next line would return 1 and c
    // would stay in the manager.
    found->Release();
    EXPECT_EQ(0u, c->Release());
    EXPECT_EQ(1u, a->Release());
    EXPECT_EQ(1u, mgr_->Count());
    EXPECT_EQ(0u, b->Release());
    EXPECT_EQ(0u, mgr_->Count());
    EXPECT_EQ(nullptr, mgr_->Find("face"));
    // A null name is a plain miss, not an error.
    EXPECT_EQ(nullptr, mgr_->Find(nullptr));
}

TEST_F(TexManagerTest, PlaceholderIsFilledInPlace) {
    INextTex* p = mgr_->CreatePlaceholder("late");
    ASSERT_TRUE(p->IsPlaceholder());
    EXPECT_EQ(nullptr, p->GetTexture());
    kit::Bytes img = SmallDds();
    INextTex* f = mgr_->LoadFromMemory(img.data(), img.size(), "late", true);
    EXPECT_EQ(p, f) << "pointers handed out before stay valid";
    EXPECT_FALSE(p->IsPlaceholder());
    EXPECT_NE(nullptr, p->GetTexture());
    // Filling a placeholder adds no reference, unlike a shared load of an entry that already has
    // its texture. One release by the holder of p is still enough.
    EXPECT_EQ(1u, static_cast<CNextTex*>(p)->RefCount());
    uint32_t w = 0;
    p->GetInfo(&w, nullptr, nullptr);
    EXPECT_EQ(4u, w);
    p->GetInfo(nullptr, nullptr, nullptr);  // all outs null: nothing happens
    // An entry made by name alone also starts without a loaded image, but it is not marked as
    // waiting for one.
    INextTex* named = mgr_->CreateNamed("plain");
    EXPECT_FALSE(named->IsPlaceholder());
    EXPECT_EQ(2u, mgr_->Count());
}

TEST_F(TexManagerTest, ArraysKeepTheirOwnMembersAndShareAsOneObject) {
    kit::Bytes a0 = SmallDds(1), a1 = SmallDds(2), a2 = SmallDds(3);
    // A plain entry with the array's name exists first: it must not stand in
    // for the members.
    INextTex* plain = mgr_->LoadFromMemory(a0.data(), a0.size(), "pack", false);
    kit::Bytes pack = kit::MakeBlob({a0, a1, a2});
    INextTexArray* arr = mgr_->LoadArray(pack.data(), pack.size(), "pack", true);
    ASSERT_NE(nullptr, arr);
    ASSERT_EQ(3u, arr->GetCount());
    // An index equal to the count is out of range and gives null.
    EXPECT_EQ(nullptr, arr->Get(3));
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NE(plain, arr->Get(i)) << "member " << i;
        for (uint32_t j = 0; j < i; ++j) EXPECT_NE(arr->Get(j), arr->Get(i));
    }
    // The first member carries the bookkeeping of the whole array: its flags mark it, it knows the
    // number of members, and its reference count is the one the array's Release changes.
    auto* first = static_cast<CNextTex*>(arr->Get(0));
    EXPECT_EQ(CNextTex::kArrayMember | CNextTex::kArrayFirst, first->Flags());
    EXPECT_EQ(3u, first->ArrayCount());
    INextTex* found = mgr_->Find("pack");
    // The members are newer than plain, and the newest entry is found first, so Find would return
    // one of them if it did not skip array members.
    EXPECT_EQ(plain, found) << "array members are never found by name";
    found->Release();

    // A different pack under a name already loaded. Sharing goes by name alone, so the array of
    // three comes back and these two images are not used.
    kit::Bytes other = kit::MakeBlob({a2, a1});
    INextTexArray* again = mgr_->LoadArray(other.data(), other.size(), "pack", true);
    EXPECT_EQ(arr, again) << "the second array is the first one again";
    EXPECT_EQ(2u, first->RefCount());
    EXPECT_EQ(1u, again->Release());
    // The last release drops all three members together, which leaves plain as the only entry.
    EXPECT_EQ(0u, arr->Release());
    EXPECT_EQ(1u, mgr_->Count());

    // Share on a name that exists only as array members makes a new entry.
    INextTexArray* solo = mgr_->LoadArray(pack.data(), pack.size(), "only", false);
    ASSERT_NE(nullptr, solo);
    INextTex* fresh = mgr_->LoadFromMemory(a0.data(), a0.size(), "only", true);
    EXPECT_NE(solo->Get(0), fresh);
    EXPECT_EQ(0u, fresh->Release());
    solo->Release();
    plain->Release();
    EXPECT_EQ(0u, mgr_->Count());
}

TEST_F(TexManagerTest, BadPacksGiveNullAndKeepNothing) {
    kit::Bytes good = SmallDds(), bad = good;
    // Cuts the last texel off the image. In the broken pack it follows a good one, so the member
    // already loaded has to be given up when the second fails.
    bad.resize(bad.size() - 4);
    kit::Bytes empty = kit::MakeBlob({});
    kit::Bytes broken = kit::MakeBlob({good, bad});
    kit::Bytes notAPack = {1, 2, 3};
    EXPECT_EQ(nullptr, mgr_->LoadArray(empty.data(), empty.size(), "e", false));
    EXPECT_EQ(nullptr, mgr_->LoadArray(broken.data(), broken.size(), "b", false));
    EXPECT_EQ(nullptr, mgr_->LoadArray(notAPack.data(), notAPack.size(), "n", false));
    EXPECT_EQ(nullptr, mgr_->LoadArray(nullptr, 0, "z", false));
    EXPECT_EQ(0u, mgr_->Count());
}

TEST_F(TexManagerTest, FilesCreatedTargetsAndExternalTextures) {
    kdtest::TempDir dir("tex");
    std::string path = dir.Write("a.dds", SmallDds());
    INextTex* f = mgr_->LoadFile(path.c_str(), true);
    ASSERT_NE(nullptr, f);
    EXPECT_STREQ(path.c_str(), f->GetName());
    // The path serves as the name, so a second shared load returns the same entry. Its references
    // are left for the manager's release.
    EXPECT_EQ(f, mgr_->LoadFile(path.c_str(), true));
    EXPECT_EQ(nullptr, mgr_->LoadFile(dir.File("missing.dds").c_str(), false));

    INextTex* rt = mgr_->Create(32, 16, 1, Format::A8R8G8B8, kNextTexUsageRenderTarget, "rt");
    ASSERT_NE(nullptr, rt);
    EXPECT_TRUE(rt->GetTexture()->Desc().renderTarget);
    // The name decides: the size of 8x8 and the missing render target usage are ignored in favour
    // of the 32x16 target already there.
    EXPECT_EQ(rt, mgr_->Create(8, 8, 1, Format::A8R8G8B8, 0, "rt")) << "a loaded name is handed out";

    gfx::TextureDesc d;
    d.width = 64;
    d.height = 32;
    d.format = Format::X8R8G8B8;
    gfx::Texture* movie = dev_->CreateTexture(d);
    INextTex* wrap = mgr_->CreateNamed("movie");
    // The entry reports the size of the texture it was given but takes no ownership, so the test's
    // own reference has to be released separately.
    wrap->SetTexture(movie);
    uint32_t w = 0, h = 0;
    wrap->GetInfo(&w, &h, nullptr);
    EXPECT_EQ(64u, w);
    EXPECT_EQ(32u, h);
    EXPECT_EQ(0u, wrap->Release());
    EXPECT_EQ(1u, movie->RefCount()) << "an external texture is not released by its entry";
    movie->Release();
    // The manager's release takes whatever is left (checked by the leak checker).
}

}  // namespace

// The application's own drawing steps on a real window under SDL's offscreen
// driver: the full-screen picture, the frame-rate text and the online
// no-start notice, read back from the targets they draw into.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/Application.h"
#include "text/CockpitFont.h"
#include "app/FullScreenPicture.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "board/Jvs.h"
#include "records/SaveImage.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "platform/gfx.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/FontWriter.h"


namespace {

// Red, green and blue all differ by more than the tolerance of 8, so swapped channels would fail
// the colour checks.
constexpr uint32_t kNoticeColor = 0xFF20C040u;

// Joins four bytes, blue first, into one 0xAARRGGBB value: 40 C0 20 FF becomes 0xFF20C040. Rows
// are taken as tightly packed, width * 4 bytes each, and the caller must keep x and y inside the
// picture.
uint32_t Pixel(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t x, uint32_t y) {
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return static_cast<uint32_t>(bgra[i]) | static_cast<uint32_t>(bgra[i + 1]) << 8 |
           static_cast<uint32_t>(bgra[i + 2]) << 16 | static_cast<uint32_t>(bgra[i + 3]) << 24;
}

// Compares blue, green and red only, since the shift stops before the alpha byte. The tolerance is
// inclusive: with 8, 0x40 matches 0x48 but not 0x49.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

std::string Hex(uint32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "%08X", v);
    return s;
}

// Pixels brighter than mid-grey in every channel within [x0, x1) x [y0, y1).
int LitPixels(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    int lit = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint32_t c = Pixel(bgra, width, x, y);
            if ((c & 0xFF) > 0x80 && ((c >> 8) & 0xFF) > 0x80 && ((c >> 16) & 0xFF) > 0x80) ++lit;
        }
    return lit;
}

// Fills every texel with one colour and sets only the size in the description. Four bytes are
// passed per texel, so 64 x 32 gives 8192 bytes.
kit::Bytes SolidDds(uint32_t w, uint32_t h, uint32_t argb) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
    kit::DdsDesc desc;
    desc.width = w;
    desc.height = h;
    return kit::WriteDds(desc, reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4);
}

// The cockpit fonts as the sample data has them.
bool BuildCockpitFonts(INextTexManager* textures) {
    std::vector<kit::CockpitFontMetrics> metrics;
    std::vector<kit::CockpitGlyphRecord> records;
    std::vector<kit::Bytes> atlases;
    // One pass per cockpit font keeps the three lists parallel: entry f in each belongs to the
    // same font. The texture is moved out last, after the metrics and record have been copied.
    for (int f = 0; f < kCockpitFontCount; ++f) {
        kit::CockpitFontImage font = kit::MakeCockpitFont(16, 16, 0);
        metrics.push_back(font.metrics);
        records.push_back(font.record);
        atlases.push_back(std::move(font.texture));
    }
    const kit::Bytes dat = kit::WriteCockpitFontDat(metrics), chars = kit::WriteCockpitCharPack(records),
                     tex = kit::MakeBlob(atlases);
    return GetCockpitFonts().Build(tex.data(), tex.size(), dat.data(), dat.size(), chars.data(), chars.size(),
                                   textures);
}

// Hands back whatever texture the test put in, including null, which stands for a picture without
// a texture.
struct FixedPicture : IFullScreenPicture {
    gfx::Texture* texture = nullptr;
    gfx::Texture* GetPictureTexture() override { return texture; }
};

// Begins unsynchronised but with remote input. The test changes both fields between draws to walk
// through the combinations.
struct FakeSession : INetGameSession {
    int synchronised = 0, remoteInput = 1;
    void Update() override {}
    int IsSynchronised() override { return synchronised; }
    int HasRemoteInput() override { return remoteInput; }
    void ExchangeInput(const CXDInput*, IJVS*) override {}
};

class AppDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The last argument 0 keeps a driver already chosen in the environment. Both variables
        // must be set before Init opens the window and sound.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        dir_ = new kdtest::TempDir("appdraw");
        // The notice is read from the disk beside the archives: the start
        // directory, taken when the loader starts.
        dir_->Write("data/nostart.dds", SolidDds(64, 32, kNoticeColor));
        // Remembered so that the tear-down can return here; the change of directory has to come
        // before NextFile::Start.
        home_ = plat::CurrentDirectory();
        plat::SetCurrentDirectory(dir_->Path());
        GetSaveStorage().SetFolder(dir_->Path() + "/save");
        NextFile::SetArchiveTable(nullptr);
        NextFile::SetRetryDelay(0);
        // A failed assertion leaves this function at once, so started_ stays false and SetUp
        // reports it.
        ASSERT_EQ(0, NextFile::Start(64));
        CreateArcadeDevices(0);
        AppInitParams params;
        params.clientWidth = 320;
        params.clientHeight = 192;
        // The chain stops at the first failure. The fonts come last because they need the texture
        // manager of the initialised graphics object.
        started_ = GetApplication()->Init(params) == 1 && GetApplication()->GameStart() &&
                   BuildCockpitFonts(GetApplication()->Graphic()->TexManager());
    }
    static void TearDownTestSuite() {
        // The application goes first, while the devices and the file loader it was started with
        // still exist. The working directory is changed back before dir_ is destroyed, so the
        // process is not left inside a folder that goes away.
        GetApplication()->Shutdown();
        GetApplication()->Release();
        DeleteArcadeDevices();
        NextFile::Shutdown();
        NextFile::SetRetryDelay(1000);
        GetSaveStorage().SetFolder(SaveStorage::kDefaultFolder);
        plat::SetCurrentDirectory(home_);
        delete dir_;
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << "window, devices, game start or the fonts failed";
        // The tests share one application, so the black background that the pixel checks rely on
        // is set again for each.
        App()->SetClearColor(0xFF000000u);
    }
    static CApplication* App() { return GetApplication(); }
    static gfx::Device* Device() { return App()->Graphic()->Device(); }

    // The render-size frame after one Draw.
    static std::vector<uint8_t> DrawFrame() {
        // Reads the main colour target rather than the window's back buffer, so coordinates are in
        // render size, 1280 wide, and not in the 320 x 192 client size.
        App()->Draw();
        std::vector<uint8_t> px;
        EXPECT_TRUE(Device()->ReadPixels(App()->Graphic()->MainTarget().color.surface, px));
        return px;
    }

    static inline kdtest::TempDir* dir_ = nullptr;
    static inline std::string home_;
    static inline bool started_ = false;
};

TEST_F(AppDraw, FullScreenPictureFillsTheTargetOverBlack) {
    // Four texels, one colour to each quarter of the screen.
    const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    gfx::TextureDesc desc;
    desc.width = desc.height = 2;
    desc.format = gfx::Format::A8R8G8B8;
    FixedPicture picture;
    picture.texture = Device()->CreateTexture(desc);
    ASSERT_NE(nullptr, picture.texture);
    ASSERT_TRUE(Device()->UploadLevel(picture.texture, 0, texels, sizeof texels));
    // Point sampling keeps each quarter one flat colour; a blending filter would mix neighbouring
    // texels and miss the tolerance. The sampler state belongs to the shared device, so the
    // defaults are put back at the end.
    Device()->SetSamplerState(0, gfx::SS::MinFilter, 1);  // point
    Device()->SetSamplerState(0, gfx::SS::MagFilter, 1);

    App()->SetFullScreenPicture(nullptr);
    EXPECT_EQ(nullptr, App()->GetFullScreenPicture()) << "a null picture is ignored";
    App()->SetFullScreenPicture(&picture);
    ASSERT_EQ(&picture, App()->GetFullScreenPicture());

    gfx::Surface* back = Device()->GetRenderTarget(0);
    ASSERT_NE(nullptr, back);
    const uint32_t w = back->Width(), h = back->Height();
    std::vector<uint8_t> px;
    App()->DrawFullScreenPicture();
    ASSERT_TRUE(Device()->ReadPixels(back, px));
    struct Probe {
        uint32_t x, y, expected;
    };
    // The corners prove that the picture reaches the outermost pixels, and the two inner probes
    // that each texel fills its quarter. On a 320 x 192 target the inner ones fall at (80, 48) and
    // (240, 144).
    for (const Probe& p : {Probe{0, 0, texels[0]}, Probe{w - 1, 0, texels[1]}, Probe{0, h - 1, texels[2]},
                           Probe{w - 1, h - 1, texels[3]}, Probe{w / 4, h / 4, texels[0]},
                           Probe{3 * w / 4, 3 * h / 4, texels[3]}}) {
        const uint32_t got = Pixel(px, w, p.x, p.y);
        EXPECT_TRUE(Near(p.expected, got, 8)) << p.x << "," << p.y << ": " << Hex(got);
    }

    // A picture without a texture leaves the cleared black.
    picture.texture->Release();
    // Cleared after the release so that the next draw gets null instead of a pointer to a released
    // texture.
    picture.texture = nullptr;
    App()->DrawFullScreenPicture();
    ASSERT_TRUE(Device()->ReadPixels(back, px));
    EXPECT_TRUE(Near(0xFF000000u, Pixel(px, w, w / 2, h / 2), 2)) << Hex(Pixel(px, w, w / 2, h / 2));

    App()->ClearFullScreenPicture();
    EXPECT_EQ(nullptr, App()->GetFullScreenPicture());
    // Cleared: nothing is drawn over what the back buffer holds.
    Device()->SetRenderTarget(0, back);
    // Grey rather than black, so that even a bare clear to black by the draw call would be
    // noticed.
    Device()->Clear(gfx::kClearTarget, 0xFF404040u, 1.0f, 0);
    App()->DrawFullScreenPicture();
    ASSERT_TRUE(Device()->ReadPixels(back, px));
    EXPECT_TRUE(Near(0xFF404040u, Pixel(px, w, w / 2, h / 2), 2)) << Hex(Pixel(px, w, w / 2, h / 2));
    // The surface stays in use for every read above, so it is released only here.
    back->Release();
    Device()->SetSamplerState(0, gfx::SS::MinFilter, gfx::DefaultSamplerState(gfx::SS::MinFilter));
    Device()->SetSamplerState(0, gfx::SS::MagFilter, gfx::DefaultSamplerState(gfx::SS::MagFilter));
}

TEST_F(AppDraw, FrameRateTextWhenTheOptionIsOneAndActive) {
    const uint32_t rw = App()->Graphic()->RenderWidth();
    ASSERT_EQ(1280u, rw);
    struct Case {
        int32_t option;
        bool active;
        bool shown;
    };
    // The options are global, so the value is put back after the loop for later tests.
    const int32_t saved = GetGameOptions().fpsDisplay;
    // Only option 1 in an active program shows the text; 0 and 2 hide it, and so does losing
    // focus.
    for (const Case& c : {Case{0, true, false}, Case{1, true, true}, Case{1, false, false}, Case{2, true, false}}) {
        GetGameOptions().fpsDisplay = c.option;
        App()->OnActivate(c.active ? 1 : 0);
        const std::vector<uint8_t> px = DrawFrame();
        // "FPS = 0" at its own width from x = width - 80 on the top row:
        // whole glyphs, unscaled, inside the screen.
        const int inside = LitPixels(px, rw, rw - 80, 0, rw, 16);
        const int edge = LitPixels(px, rw, rw - 6, 0, rw, 16);
        const int left = LitPixels(px, rw, 0, 0, rw - 80, 32);
        const int below = LitPixels(px, rw, rw - 96, 24, rw, 64);
        EXPECT_EQ(c.shown, inside > 60) << "option " << c.option << ", active " << c.active << ": " << inside;
        EXPECT_EQ(0, edge) << "option " << c.option << ": the text ends before the right edge";
        EXPECT_EQ(0, left) << "option " << c.option;
        EXPECT_EQ(0, below) << "option " << c.option;
        // A hidden text has no lit rows, so the height check below would fail on the starting
        // values.
        if (!c.shown) continue;
        // Whole glyphs at their own size: the lit rows span a capital's height.
        uint32_t top = 16, bottom = 0;
        // The first lit row replaces both starting values. Lit rows 2 to 10 would give 11 >= 11,
        // so nine rows is the least that passes.
        for (uint32_t y = 0; y < 16; ++y)
            if (LitPixels(px, rw, rw - 80, y, rw, y + 1)) top = std::min(top, y), bottom = std::max(bottom, y);
        EXPECT_GE(bottom + 1, top + 9) << "glyphs at full height, not shrunk";
    }
    GetGameOptions().fpsDisplay = saved;
    App()->OnActivate(1);
}

TEST_F(AppDraw, NoStartNoticeOnlyInOnlinePlayWithStartHeld) {
    const uint32_t rw = App()->Graphic()->RenderWidth(), rh = App()->Graphic()->RenderHeight();
    // The notice's top-left corner: (width / 2 - 32, height / 1.2).
    const uint32_t x = rw / 2 - 32, y = static_cast<uint32_t>(static_cast<float>(rh) / 1.2f);
    EXPECT_FALSE(App()->IsNoStartNoticeShown()) << "offline: the session holder answers not synchronised";

    // The pointer is kept so that the cases can change the answers after Hold. The test does not
    // delete the session itself and must not touch it after DestroyNetwork.
    auto* session = new FakeSession;
    App()->Session()->Hold(session);
    CGameInput& device8 = GetGameInputs().records[8];
    struct Case {
        int synchronised, remoteInput;
        bool start;
        bool shown;
    };
    // The notice needs all three conditions; each later case takes exactly one away.
    for (const Case& c : {Case{1, 1, true, true}, Case{1, 1, false, false}, Case{0, 1, true, false},
                          Case{1, 0, true, false}}) {
        session->synchronised = c.synchronised;
        session->remoteInput = c.remoteInput;
        // Set before both the query and the draw, so the two are judged on the same input.
        device8.SetRawHeld(c.start ? InputBit(InputBits::Start) : 0u);
        EXPECT_EQ(c.shown, App()->IsNoStartNoticeShown()) << c.synchronised << c.remoteInput << c.start;
        const std::vector<uint8_t> px = DrawFrame();
        // The notice is 64 x 32 and centred: at width 1280 it spans x 608 to 671. This probe is
        // its middle, the next lies just inside its corner, and x + 70 falls six pixels beyond its
        // last column.
        const uint32_t inside = Pixel(px, rw, x + 32, y + 16);
        const uint32_t corner = Pixel(px, rw, x + 1, y + 1);
        const uint32_t outside = Pixel(px, rw, x + 70, y + 16);
        const uint32_t expected = c.shown ? kNoticeColor : 0xFF000000u;
        EXPECT_TRUE(Near(expected, inside, 8)) << c.synchronised << c.remoteInput << c.start << ": " << Hex(inside);
        EXPECT_TRUE(Near(expected, corner, 8)) << Hex(corner);
        EXPECT_TRUE(Near(0xFF000000u, outside, 2)) << Hex(outside);
    }
    // Start held on another device does not count.
    session->synchronised = session->remoteInput = 1;
    // Released first, or device 8 would still bring up the notice and hide what device 9 does.
    device8.SetRawHeld(0);
    GetGameInputs().records[9].SetRawHeld(InputBit(InputBits::Start));
    EXPECT_FALSE(App()->IsNoStartNoticeShown());
    // The input records are global, so no key may stay held for later tests.
    GetGameInputs().records[9].SetRawHeld(0);
    App()->Session()->DestroyNetwork();
}

}  // namespace

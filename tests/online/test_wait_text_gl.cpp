// The two waiting texts of online play on a real window under SDL's
// offscreen driver: the connecting text in the middle of the render size,
// the session's waiting text right-aligned near the bottom right, read back
// from the frame they draw into.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/Application.h"
#include "text/CockpitFont.h"
#include "app/GameServices.h"
#include "board/Jvs.h"
#include "text/MessageData.h"
#include "records/SaveImage.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "online/SyncNetwork.h"
#include "platform/gfx.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/MessageWriter.h"

namespace {

// Pixels brighter than mid-grey in every channel within [x0, x1) x [y0, y1).
int LitPixels(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    int lit = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            // Rows are packed, four bytes a pixel: at width 1280, pixel (640, 384) starts at (384
            // * 1280 + 640) * 4 = 1968640. The fourth byte is not tested.
            const uint8_t* c = &bgra[(static_cast<size_t>(y) * width + x) * 4];
            if (c[0] > 0x80 && c[1] > 0x80 && c[2] > 0x80) ++lit;
        }
    return lit;
}

// Makes one generated font per cockpit font slot and packs them into the three buffers Build
// takes. Metrics, records and atlases are pushed in the same pass, so index f means the same font
// in each. The buffers are locals and end with this call.
bool BuildCockpitFonts(INextTexManager* textures) {
    std::vector<kit::CockpitFontMetrics> metrics;
    std::vector<kit::CockpitGlyphRecord> records;
    std::vector<kit::Bytes> atlases;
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

// The application is started once for the suite and shared by its tests, so what one test sets on
// it is still there for the next.
class WaitText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The last argument 0 keeps a driver already chosen in the environment. Both variables
        // must be set before Init starts the window.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        dir_ = new kdtest::TempDir("waittext");
        home_ = plat::CurrentDirectory();
        plat::SetCurrentDirectory(dir_->Path());
        GetSaveStorage().SetFolder(dir_->Path() + "/save");
        NextFile::SetArchiveTable(nullptr);
        NextFile::SetRetryDelay(0);
        ASSERT_EQ(0, NextFile::Start(64));
        CreateArcadeDevices(0);
        AppInitParams params;
        params.clientWidth = 320;
        params.clientHeight = 192;
        // The chain stops at the first failure, so the fonts are built only once the graphics
        // exist to give a texture manager.
        started_ = GetApplication()->Init(params) == 1 && GetApplication()->GameStart() &&
                   BuildCockpitFonts(GetApplication()->Graphic()->TexManager());
        // 266 entries make 264 and 265 the last two valid indexes; the rest stay empty. Build must
        // report the same 266 for the set-up to count as started.
        std::vector<std::string> texts(266, "");
        texts[264] = "CONNECTING";
        texts[265] = "WAITING FOR THE OTHER PLAYER";
        const kit::Bytes file = kit::WriteMessageTable(texts);
        kdcs::GetAsciiMessageData().SetMessageFile(file.data(), file.size());
        started_ = started_ && kdcs::GetAsciiMessageData().Build(nullptr) == texts.size();
    }
    static void TearDownTestSuite() {
        kdcs::GetAsciiMessageData().Clear();
        GetApplication()->Shutdown();
        GetApplication()->Release();
        DeleteArcadeDevices();
        NextFile::Shutdown();
        NextFile::SetRetryDelay(1000);
        GetSaveStorage().SetFolder(SaveStorage::kDefaultFolder);
        // Leave the temporary directory before deleting its object, as set-up made it the current
        // one.
        plat::SetCurrentDirectory(home_);
        delete dir_;
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << "window, devices, game start, fonts or messages failed";
        // Black never passes LitPixels, so a count over the whole frame measures the drawn text
        // alone.
        App()->SetClearColor(0xFF000000u);
    }
    static CApplication* App() { return GetApplication(); }
    // Ask for the text first, then call this: Draw renders the frame and the main target is read
    // back. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    static std::vector<uint8_t> DrawFrame() {
        App()->Draw();
        std::vector<uint8_t> px;
        EXPECT_TRUE(App()->Graphic()->Device()->ReadPixels(App()->Graphic()->MainTarget().color.surface, px));
        return px;
    }

    static inline kdtest::TempDir* dir_ = nullptr;
    static inline std::string home_;
    static inline bool started_ = false;
};

}  // namespace

TEST_F(WaitText, ConnectingTextSitsInTheMiddleOfTheRenderSize) {
    const uint32_t rw = App()->Graphic()->RenderWidth(), rh = App()->Graphic()->RenderHeight();
    // The boxes below are in render pixels, not those of the 320 x 192 window. The centre is (1280
    // / 2, 768 / 2) = (640, 384), and the box reaches 100 pixels to each side and 24 up and down.
    ASSERT_EQ(1280u, rw);
    ASSERT_EQ(768u, rh);
    ASSERT_EQ(1, App()->Session()->DrawConnectingText(App()->GetCockpitFont())) << "drawn without a session too";
    const std::vector<uint8_t> px = DrawFrame();
    const int middle = LitPixels(px, rw, 540, 360, 740, 408);
    EXPECT_GT(middle, 100) << "the letters around (640, 384)";
    // The halves meet at x = 640 without overlap, as the right bound is exclusive. Text that
    // merely started or ended at the centre would leave one of them dark.
    EXPECT_GT(LitPixels(px, rw, 540, 360, 640, 408), 30) << "left half of the text";
    EXPECT_GT(LitPixels(px, rw, 640, 360, 740, 408), 30) << "right half of the text";
    // The box lies inside the frame, so equal counts mean no lit pixel outside it.
    EXPECT_EQ(middle, LitPixels(px, rw, 0, 0, rw, rh)) << "nothing outside the text's box";
    EXPECT_EQ(0, App()->Session()->DrawConnectingText(nullptr));
}

TEST_F(WaitText, WaitingTextEndsAt1180NearTheBottomAfterFiveSeconds) {
    const uint32_t rw = App()->Graphic()->RenderWidth(), rh = App()->Graphic()->RenderHeight();
    kdcs::net::NetGameEnv env;
    // At 60 frames a second the five seconds are 5 * 60 = 300 frames: 299 is the last silent count
    // and 300 the first that draws.
    env.frameRate = 60;
    env.font = App()->GetCockpitFont();
    kdcs::CharaSelectNetwork session(env);
    session.DrawWaitProgress(env.font, 299);
    std::vector<uint8_t> px = DrawFrame();
    EXPECT_EQ(0, LitPixels(px, rw, 0, 0, rw, rh)) << "nothing before 5 seconds";
    session.DrawWaitProgress(env.font, 300);
    px = DrawFrame();
    const int text = LitPixels(px, rw, 700, 550, 1180, 606);
    EXPECT_GT(text, 150) << "letters left of x = 1180 around y = 578";
    // Checks the last 80 pixels before the edge, since a text placed too far left would still pass
    // the wide box above.
    EXPECT_GT(LitPixels(px, rw, 1100, 550, 1180, 606), 20) << "the text reaches its right edge";
    EXPECT_EQ(text, LitPixels(px, rw, 0, 0, rw, rh)) << "nothing right of 1180 or off the line";
}

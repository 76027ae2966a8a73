// The GL device the menu benchmarks draw on: an offscreen window, the sprite
// batch, the kit's window skin, cockpit fonts, message tables and message
// font, all at the fixed render size.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "text/BitmapFont.h"
#include "text/CockpitFont.h"
#include "text/MessageData.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "engine/NextTex.h"
#include "frontend/widgets/Window.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/MessageWriter.h"
#include "tools/kit/WindowSkinWriter.h"

// Prepares a device that can draw menu screens from generated fonts, skin and texts instead of
// game files. MenuBenchTexts supplies the strings, the MenuBenchDevice constructor turns them and
// the kit's images into the text, font and window state the widgets read, and Draw then renders
// one frame of a scene. Much of that state is reached through global functions and is emptied by
// the destructor, so keep one device alive at a time, and test ok before the first Draw.
constexpr uint32_t kMenuBenchW = 1280, kMenuBenchH = 768;

// What a benchmark's screen reads: its 8-bit labels and UTF-16 texts by
// number, and whether the cockpit fonts 2 and 6 on are the tall ones.
struct MenuBenchTexts {
    // The index is the message number, so the 400 entries Menu() assigns cover numbers 0 to 399.
    std::vector<std::string> labels;
    std::vector<std::u16string> texts;
    bool tallFonts = false;

    // Mode labels 160-179 and one help line everywhere.
    static MenuBenchTexts Menu() {
        MenuBenchTexts t;
        t.labels.assign(400, "");
        for (int id = 160; id < 180; ++id) t.labels[id] = "MODE " + std::to_string(id);
        t.texts.assign(400, u"Fight the computer across eight stages.");
        return t;
    }
};

struct MenuBenchDevice {
    NextWindow window;
    CNextGraphic graphic;
    CNextSpriteManager* batch = nullptr;
    INextTex* atlas = nullptr;
    // Members rather than constructor locals, so the bytes last as long as the device; the
    // destructor body clears the tables before these are destroyed.
    kit::Bytes ascii, unicode;  // the message tables read from these
    bool ok = false;

    // An early return leaves ok false but still completes the construction, so the destructor runs
    // in full afterwards.
    explicit MenuBenchDevice(const MenuBenchTexts& texts = MenuBenchTexts::Menu()) {
        // A driver already named in the environment is kept.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        NextGraphicInit init;
        init.window = &window;
        // A quarter of the render size each way (320 x 4 = 1280, 192 x 4 = 768), so both have the
        // same shape.
        init.clientWidth = 320, init.clientHeight = 192;
        init.renderWidth = kMenuBenchW, init.renderHeight = kMenuBenchH;
        init.shadowSize = 64;
        // The chain stops at the first failure, so graphic.Device() is used only after Init has
        // succeeded.
        if (!window.RegisterAndCreate(nullptr, 320, 192, false, "bench", "bench", 0) || !graphic.Init(init) ||
            !NextShader::InitSystem(graphic.Device(), false) || CNextPrimitive::InitShared(graphic.Device()) != 0 ||
            InitTextSystem(&graphic) != 1)
            return;
        batch = CNextSpriteManager::Create(&graphic, 1024);
        graphic.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, kMenuBenchW, kMenuBenchH, 0.0f, 1.0f};
        kit::Bytes skin = kit::WriteWindowSkin();
        kdcs::scn::BuildWindowSkin(&graphic, skin.data(), skin.size());
        kdcs::scn::SetWindowSpriteManager(batch);
        SetCockpitSpriteManager(batch);
        std::vector<kit::CockpitFontMetrics> metrics;
        std::vector<kit::CockpitGlyphRecord> records;
        std::vector<kit::Bytes> atlases;
        for (int f = 0; f < kCockpitFontCount; ++f) {
            // With tallFonts set, font 2 and fonts from 6 on get 32 instead of 16; fonts 0, 1 and
            // 3 to 5 stay as they are.
            const bool tall = texts.tallFonts && (f == 2 || f >= 6);
            kit::CockpitFontImage font = kit::MakeCockpitFont(16, tall ? 32 : 16, tall ? 16 : 0);
            metrics.push_back(font.metrics);
            records.push_back(font.record);
            atlases.push_back(std::move(font.texture));
        }
        const kit::Bytes dat = kit::WriteCockpitFontDat(metrics), chars = kit::WriteCockpitCharPack(records),
                         tex = kit::MakeBlob(atlases);
        if (!GetCockpitFonts().Build(tex.data(), tex.size(), dat.data(), dat.size(), chars.data(), chars.size(),
                                     graphic.TexManager()))
            return;
        ascii = kit::WriteMessageTable(texts.labels);
        kdcs::GetAsciiMessageData().SetMessageFile(ascii.data(), ascii.size());
        kdcs::GetAsciiMessageData().Build(nullptr);
        unicode = kit::WriteUnicodeMessageTable(texts.texts);
        kdcs::GetUnicodeMessageData().SetMessageFile(unicode.data(), unicode.size());
        kdcs::GetUnicodeMessageData().Relocate();
        const kit::MessageFontFiles font = kit::MakeMessageFont(16);
        atlas = graphic.TexManager()->LoadFromMemory(font.texture.data(), font.texture.size(), "font", false);
        kdcs::GetMessageFont().Load(atlas, font.glyphs.data(), font.glyphs.size());
        ok = batch != nullptr;
    }
    // The window skin and cockpit code lose their pointer to the batch before it is released, and
    // the message font is cleared before its atlas goes. After an early return atlas is still null
    // and batch may be, hence the two checks.
    ~MenuBenchDevice() {
        kdcs::ReleaseMessageTables();
        kdcs::GetAsciiMessageData().Clear();
        kdcs::GetMessageFont().Clear();
        if (atlas) atlas->Release();
        GetCockpitFonts().Release();
        SetCockpitSpriteManager(nullptr);
        kdcs::scn::SetWindowSpriteManager(nullptr);
        kdcs::scn::ReleaseWindowSkin();
        if (batch) batch->Release();
        ReleaseTextSystem();
        CNextPrimitive::ReleaseShared();
        graphic.Release();
        NextShader::ReleasePool();
    }
    void Draw(CNextScene& head) {
        graphic.BeginFrame();
        head.DrawAll(&graphic);
        graphic.EndFrame();
    }
};

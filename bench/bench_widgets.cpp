// The help bar with a 128-unit message on the GL device: frames while the
// message types in and while it runs as a ticker, with draw calls and font
// batches per frame (each character is its own draw node; consecutive ones
// share one batch of the message font). And the message box's word wrap of
// a 1024-unit text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "text/BitmapFont.h"
#include "text/MessageData.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "engine/NextTex.h"
#include "frontend/widgets/MessageBox.h"
#include "frontend/widgets/TextBox.h"
#include "frontend/widgets/Window.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/MessageWriter.h"
#include "tools/kit/WindowSkinWriter.h"

namespace {

// Two costs of message text are measured here: a text box updated and drawn on a real device, and
// the line breaking alone with no device at all. The first builds the whole chain the box draws
// through (window, graphic, shaders, primitives, text system, skin, message table, font), then
// each pass runs the task manager and draws the scene. Both load the font that GetMessageFont
// returns, so each has to load its own glyphs before use.
constexpr uint32_t kW = 1280, kH = 768;

// Repeats a 35-unit phrase until it is long enough, then cuts it: 128 units come from four copies
// (140), and the cut may fall inside a word.
std::u16string Message(size_t units) {
    std::u16string text;
    while (text.size() < units) text += u"Press the button to choose a mode. ";
    text.resize(units);
    return text;
}

void BM_HelpBar128(benchmark::State& state) {
    const bool ticker = state.range(0) == 1;
    // SDL reads this when its video starts, so it has to be set before the window is created; a
    // driver already chosen in the environment is kept.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    NextWindow window;
    CNextGraphic graphic;
    NextGraphicInit init;
    init.window = &window;
    init.clientWidth = 320, init.clientHeight = 192;
    init.renderWidth = kW, init.renderHeight = kH;
    init.shadowSize = 64;
    // The order matters, as each later step uses the graphic or its device, and || stops at the
    // first failure. Success is not reported alike: InitShared returns 0 for it, InitTextSystem 1.
    if (!window.RegisterAndCreate(nullptr, 320, 192, false, "bench", "bench", 0) || !graphic.Init(init) ||
        !NextShader::InitSystem(graphic.Device(), false) || CNextPrimitive::InitShared(graphic.Device()) != 0 ||
        InitTextSystem(&graphic) != 1) {
        state.SkipWithError("no GL device");
        return;
    }
    CNextSpriteManager* batch = CNextSpriteManager::Create(&graphic, 1024);
    kit::Bytes skin = kit::WriteWindowSkin();
    kdcs::scn::BuildWindowSkin(&graphic, skin.data(), skin.size());
    kdcs::scn::SetWindowSpriteManager(batch);
    // The view covers the full 1280 by 768 render space, not the 320 by 192 window.
    graphic.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
    std::vector<std::u16string> texts(25);
    // Slot 24 is the one SetMessage(24) asks for below, hence a table of 25.
    texts[24] = Message(128);
    texts[20] = u"Confirm", texts[21] = u"Back";
    const kit::Bytes table = kit::WriteUnicodeMessageTable(texts);
    kdcs::GetUnicodeMessageData().SetMessageFile(table.data(), table.size());
    kdcs::GetUnicodeMessageData().Relocate();
    const kit::MessageFontFiles font = kit::MakeMessageFont(16);
    INextTex* atlas = graphic.TexManager()->LoadFromMemory(font.texture.data(), font.texture.size(), "font", false);
    BitmapFont& messageFont = kdcs::GetMessageFont();
    messageFont.Load(atlas, font.glyphs.data(), font.glyphs.size());
    {
        // The inner scope ends the scene and its tasks before the skin, sprite manager and graphic
        // they draw with are released.
        CNextSceneManager head;
        CNextTaskManager* manager = CNextTaskManager::Create(&head, "bench");
        auto* box = kdcs::menu::ZQTextBoxTask::Create(manager, &head, 0, 100, false);
        box->SetDefaults();
        box->SetMessage(24);
        box->Open(4, 2, 1);
        // The ticker case is brought to its open state before timing starts; the limit of 400
        // steps keeps a box that never opens from hanging the run.
        if (ticker)
            for (int i = 0; i < 400 && !box->IsOpen(); ++i) manager->Run();
        uint64_t frames = 0, calls = 0, batches = 0;
        int frame = 0;
        for (auto _ : state) {
            // Typing: the 128 characters take about 85 frames at 1.5 a frame.
            if (!ticker && frame == 80) {
                // Starting over at frame 80, short of those 85, keeps the finished message out of
                // the typing figures.
                box->Open(4, 2, 1);
                frame = 0;
            }
            // Both counts are running totals, so each frame adds only its difference. The flushes
            // are those of the message font alone.
            const uint32_t callsBefore = graphic.Device()->DrawCallCount();
            const uint32_t flushesBefore = messageFont.FlushCount();
            manager->Run();
            graphic.BeginFrame();
            head.DrawAll(&graphic);
            graphic.EndFrame();
            calls += graphic.Device()->DrawCallCount() - callsBefore;
            batches += messageFont.FlushCount() - flushesBefore;
            ++frames, ++frame;
        }
        const auto per = [&](uint64_t n) { return frames ? static_cast<double>(n) / static_cast<double>(frames) : 0; };
        state.counters["draw_calls_per_frame"] = per(calls);
        state.counters["font_batches_per_frame"] = per(batches);
        manager->Release();
        head.Detach();
    }
    kdcs::ReleaseMessageTables();
    if (atlas) atlas->Release();
    // The widgets let go of the sprite manager before it is released below.
    kdcs::scn::SetWindowSpriteManager(nullptr);
    kdcs::scn::ReleaseWindowSkin();
    batch->Release();
    ReleaseTextSystem();
    CNextPrimitive::ReleaseShared();
    graphic.Release();
    NextShader::ReleasePool();
}
BENCHMARK(BM_HelpBar128)->Arg(0)->Arg(1)->ArgNames({"ticker"})->Unit(benchmark::kMillisecond);

void BM_UnicodeDispWrap1024(benchmark::State& state) {
    const kit::MessageFontFiles font = kit::MakeMessageFont(16);
    BitmapFont& messageFont = kdcs::GetMessageFont();
    // No texture is needed, since the text is laid out but never drawn.
    messageFont.Load(nullptr, font.glyphs.data(), font.glyphs.size());
    kdcs::scn::UnicodeDisp disp;
    disp.SetFont(&messageFont);
    // 1023 units and the terminator make 1024.
    const std::u16string text = Message(1023);
    for (auto _ : state) {
        disp.SetText(text.c_str(), 1090.0f, 1.0f);
        benchmark::DoNotOptimize(disp.Text()[0]);
    }
    // The next user of this font object must not find these glyphs.
    messageFont.Clear();
}
BENCHMARK(BM_UnicodeDispWrap1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

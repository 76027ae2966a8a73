// Story text from arbitrary bytes (UTF-16 units): the message scene's copy,
// measure and every reveal cut, drawn with and without the newest
// character apart; the telop's line split and roll.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontend/widgets/EventMessageFontScene.h"
#include "story/EventTasks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    std::vector<char16_t> text(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2) text[i / 2] = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    using kdcs::event::EventMessageFontScene;
    static EventMessageFontScene scene;
    scene.SetText(text.data());
    const EventMessageFontScene::Measure m = EventMessageFontScene::MeasureText(scene.Text());
    if (m.visible != scene.VisibleCount() || scene.Length() > EventMessageFontScene::kUnits) __builtin_trap();
    static char16_t main[EventMessageFontScene::kUnits + 8], newest[EventMessageFontScene::kUnits + 8];
    for (int32_t start : {0, m.pageBreak > 0 ? m.pageBreak - 1 : 0}) {
        scene.SetStart(start);
        for (int32_t r = -1; r <= m.visible + 1; ++r) {
            scene.SetRevealed(r);
            for (float alpha : {0.5f, 1.0f}) {
                scene.SetNewestAlpha(alpha);
                scene.Compose(main, newest);
            }
            EventMessageFontScene::RevealedText(scene.Text(), r, m.visible, main);
        }
    }
    static kdcs::event::EventTelopFontScene telop;
    telop.Setup(nullptr, 20);
    telop.SetText(text.data());
    for (int f = 0; f < 64 && !telop.Done(); ++f) telop.Update(40.0f);
    return 0;
}

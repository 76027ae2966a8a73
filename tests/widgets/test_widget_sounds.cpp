// The menu sounds as they come out of the mixer: the harness answers two
// message boxes and moves a list menu's cursor while an offline mixer plays
// the kit's common bank (entry n is a tone of 220 + 20 n Hz), and each of
// bank entries 1, 3 and 5 is found in the mix where it was played.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/NextSound.h"
#include "engine/NextSoundBank.h"
#include "frontend/widgets/EzMenu.h"
#include "frontend/widgets/MessageBox.h"
#include "platform/audio.h"
#include "tests/widgets/WidgetHarness.h"
#include "tools/mkbattle/BattleArt.h"

namespace {

constexpr int kRate = 44100;
constexpr int kPerFrame = kRate / 60;

CNextSoundBank* g_bank = nullptr;

// Power of one frequency in a mono block (the Goertzel filter), normalised.
double Tone(const std::vector<int16_t>& stereo, size_t first, size_t frames, double hz) {
    const double w = 2.0 * M_PI * hz / kRate, c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = first; i < first + frames && 2 * i < stereo.size(); ++i) {
        const double s = stereo[2 * i] / 32768.0 + c * s1 - s2;
        s2 = s1, s1 = s;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) / static_cast<double>(frames);
}

class Menu final : public kdcs::ezmenu::EzMenuTask {
public:
    using EzMenuTask::EzMenuTask;
    int32_t Run() override { return UpdateItems(), 1; }
    int32_t GetItemValue(int32_t) override { return 0; }
    const char* GetValueText(int32_t, int32_t, int32_t) override { return nullptr; }
    void SetItemValue(int32_t, int32_t) override {}
};

TEST(WidgetSounds, BackConfirmAndCursorEntriesAreInTheMix) {
    CNextSound sound;
    ASSERT_EQ(0, sound.InitOffline(kRate, 16, 2));
    CNextSoundBank bank;
    kit::Bytes pack = kit::CommonSoundBank();
    ASSERT_EQ(0, bank.Create(&sound, 2, pack.data(), pack.size(), 16));
    wtest::Harness h;
    g_bank = &bank;
    kdcs::scn::SetMenuSoundListener([](int32_t entry) { g_bank->Play(entry, false); });

    std::vector<int16_t> mix;
    std::vector<size_t> marks;  // the mix frame where each sound was asked for
    auto frame = [&](uint32_t held) {
        h.Frame(held);
        bank.Update();
        std::vector<int16_t> out(static_cast<size_t>(kPerFrame) * 2);
        ASSERT_TRUE(sound.Device()->Render(out.data(), kPerFrame));
        mix.insert(mix.end(), out.begin(), out.end());
    };
    auto rest = [&](int n) {
        for (int i = 0; i < n; ++i) frame(0);
    };
    auto answer = [&](int bit) {
        auto* box = kdcs::scn::MessageBoxA::Create(h.Manager(), &h.head, -2, 7);
        box->Show(u"Quit?", 0, 0, 640, 384);
        rest(10);
        marks.push_back(mix.size() / 2);
        frame(1u << bit);
        rest(20);
    };
    answer(5);  // back: entry 1
    answer(6);  // confirm: entry 3
    static const kdcs::ezmenu::EzMenuItem items[] = {{-1, 0, 0, 0, 0, 0, 0}, {-1, 1, 0, 0, 0, 0, 0}};
    auto* menu = new Menu(h.Manager(), &h.head, 10);
    menu->CreateWidgets(0);
    menu->SetItems(640, 300, 16, items, 2, -1, 0);
    menu->Start(0, 0);
    rest(10);
    marks.push_back(mix.size() / 2);
    frame(1u << 1);  // down: entry 5
    rest(20);
    kdcs::scn::SetMenuSoundListener(nullptr);

    const int entries[3] = {1, 3, 5};
    const size_t window = kRate / 20;  // 50 ms from the press
    for (int i = 0; i < 3; ++i) {
        const double want = Tone(mix, marks[i], window, kit::CommonSoundPitch(entries[i]));
        EXPECT_GT(want, 0.02) << "entry " << entries[i] << " sounds after its press";
        for (int other : entries) {
            if (other == entries[i]) continue;
            EXPECT_LT(Tone(mix, marks[i], window, kit::CommonSoundPitch(other)), want / 4)
                << "entry " << entries[i] << " and not " << other;
        }
        EXPECT_LT(Tone(mix, marks[i] - window, window, kit::CommonSoundPitch(entries[i])), want / 10)
            << "silent before the press";
    }
}

}  // namespace

// The join prompt and the message box driven the whole way from SDL: keys
// pushed into the event queue and virtual game controllers, read by the
// engine's input device into the game's menu records as the key
// configuration binds them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "input/GameInput.h"
#include "board/Jvs.h"
#include "platform/KeyCodes.h"
#include "engine/XDInput.h"
#include "frontend/widgets/ItemArrow.h"
#include "frontend/widgets/MessageBox.h"
#include "platform/Joystick.h"
#include "platform/input.h"
#include "tests/widgets/WidgetHarness.h"

namespace {

namespace key = plat::key;
using VJ = plat::VirtualJoystick;

constexpr int kStartButton = 6;  // the controller's Start

struct Devices {
    CXDInput input;
    CJVS_NULL board;
    bool ok = false;

    Devices() {
        if (input.Init(nullptr, CXDInput::kUseKeyboard | CXDInput::kUseControllers) != 0) return;
        // Pad 0 is the keyboard: Return is Start, X the back button (input bit 5).
        static const NextKeyMapEntry map[] = {{key::Return, 0x1000}, {key::X, 0x20}, {key::Z, 0x40}, {0, 0}};
        input.SetKeyMap(0, map, std::size(map));
        ok = true;
    }
    // The menu records read pads 0..3 with the default bindings, plus the
    // controllers' Start button as input bit 14.
    void Bind(uint32_t controllerStart) {
        for (int d = 0; d < 4; ++d) {
            CGameInput& r = GetGameInputs().Record(GameInputs::kMenuGroup, d);
            r.SetDefaultBindings();
            std::vector<InputBinding> list = r.Bindings();
            list.push_back({controllerStart, InputBits::Start});
            r.SetBindings(list.data(), static_cast<int32_t>(list.size()));
            r.deviceIndex = d;
        }
    }
    void Frame(wtest::Harness& h) {
        input.Update();
        GetGameInputs().UpdateAll(&input, &board);
        h.Manager()->Run();
    }
};

// The pad bit a controller's Start sets on its pad.
uint32_t StartBit(Devices& dev, VJ& pad, int index) {
    pad.SetButton(kStartButton, true);
    pad.Deliver();
    dev.input.Update();
    const uint32_t bit = dev.input.GetHeld(index);
    pad.SetButton(kStartButton, false);
    pad.Deliver();
    dev.input.Update();
    return bit;
}

TEST(WidgetsSdl, TwoControllersPressStartInOneFrameAndTheLowerJoins) {
    VJ first(VJ::Kind::GameController, 6, 15, 1), second(VJ::Kind::GameController, 6, 15, 1);
    if (!first.Ok() || !second.Ok()) GTEST_SKIP() << "no virtual joysticks";
    Devices dev;
    ASSERT_TRUE(dev.ok);
    ASSERT_EQ(2, dev.input.ControllerCount());
    // The controllers take pads 1 and 2 in their enumeration order.
    const int padOfFirst = first.Index() < second.Index() ? 1 : 2, padOfSecond = 3 - padOfFirst;
    const uint32_t start = StartBit(dev, first, padOfFirst);
    ASSERT_NE(0u, start);
    ASSERT_EQ(start, StartBit(dev, second, padOfSecond));
    wtest::Harness h;
    dev.Bind(start);
    auto* join = kdcs::scn::CSJoinController::Create(h.Manager(), &h.head, 0);
    join->Start(0);
    for (int i = 0; i < 20 && !join->Box()->IsOpen(); ++i) dev.Frame(h);
    ASSERT_TRUE(join->Box()->IsOpen());
    ASSERT_TRUE(plat::PushKeyEvent(key::Return, true));  // Start on the excluded keyboard
    dev.Frame(h);
    ASSERT_TRUE(plat::PushKeyEvent(key::Return, false));
    dev.Frame(h);
    EXPECT_EQ(0, join->HasJoined()) << "the player already in cannot join";
    first.SetButton(kStartButton, true);
    second.SetButton(kStartButton, true);
    first.Deliver();
    second.Deliver();
    dev.Frame(h);
    EXPECT_EQ(1, join->HasJoined());
    EXPECT_EQ(1, join->GetJoinedDevice()) << "pad 1 before pad 2";
    for (int i = 0; i < 60 && !join->IsFinished(); ++i) dev.Frame(h);
    EXPECT_EQ(1, join->IsFinished());
    first.SetButton(kStartButton, false);
    second.SetButton(kStartButton, false);
    first.Deliver();
    second.Deliver();
    dev.Frame(h);
}

TEST(WidgetsSdl, KeyboardAnswersTheMessageBoxAndCancelsTheJoin) {
    Devices dev;
    ASSERT_TRUE(dev.ok);
    wtest::Harness h;
    dev.Bind(0);
    auto* box = kdcs::scn::MessageBoxA::Create(h.Manager(), &h.head, -2, 7);
    box->Show(u"Overwrite?", 0, 0, 640, 384);
    for (int i = 0; i < 20 && box->GetState() != 2; ++i) dev.Frame(h);
    ASSERT_TRUE(plat::PushKeyEvent(key::Z, true));  // input bit 6: yes
    dev.Frame(h);
    ASSERT_TRUE(plat::PushKeyEvent(key::Z, false));
    int answer = 5;
    for (int i = 0; i < 30 && answer == 5; ++i) dev.Frame(h), answer = box->GetResult();
    EXPECT_EQ(1, answer);

    auto* join = kdcs::scn::CSJoinController::Create(h.Manager(), &h.head, 0);
    join->Start(0);
    for (int i = 0; i < 20 && !join->Box()->IsOpen(); ++i) dev.Frame(h);
    ASSERT_TRUE(plat::PushKeyEvent(key::X, true));  // input bit 5 on the player who is in
    dev.Frame(h);
    ASSERT_TRUE(plat::PushKeyEvent(key::X, false));
    for (int i = 0; i < 60 && !join->IsFinished(); ++i) dev.Frame(h);
    EXPECT_EQ(1, join->IsFinished());
    EXPECT_EQ(0, join->HasJoined());
}

}  // namespace

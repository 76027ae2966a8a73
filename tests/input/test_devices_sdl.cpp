// The input device on SDL with no hardware: key events put into the event
// queue as the system would, and virtual joysticks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/KeyCodes.h"
#include "engine/XDInput.h"
#include "platform/Joystick.h"
#include "platform/gfx.h"
#include "platform/input.h"
#include "tests/input/InputTestSupport.h"

namespace {

using inputtest::FramesText;
namespace key = plat::key;

// Drives CXDInput through SDL with made-up input: PushKeyEvent queues key events, VirtualJoystick
// plays a controller, and one Update call stands for one frame. A test creates its joysticks,
// calls Init, sets a key map where it needs keys, then makes changes and polls. Controllers appear
// from pad 1 upwards, while pad 0 gets input only from a key map. What is compared are the held,
// pressed, released and repeat masks of a pad.
constexpr uint32_t kAll = CXDInput::kUseKeyboard | CXDInput::kUseControllers;

TEST(SdlInput, PushedKeysDriveHeldPressedReleasedAndRepeat) {
    CXDInput input;
    ASSERT_EQ(0, input.Init(nullptr, kAll));
    // Maps key codes to pad bits. The count passed to SetKeyMap includes the closing {0, 0} entry.
    const NextKeyMapEntry map[] = {{key::Left, PadBit::Left}, {key::Right, PadBit::Right},
                                   {key::J, 0x80}, {key::NumpadEnter, 0x1000}, {0, 0}};
    input.SetKeyMap(1, map, std::size(map));

    std::vector<int> held, pressed, released, repeat, keyPressed;
    for (int f = 0; f < 50; ++f) {
        // Pushed before Update, so the change belongs to frame f itself: down on 2 and up on 45
        // give held frames 2 to 44.
        if (f == 2) { ASSERT_TRUE(plat::PushKeyEvent(key::J, true)); }
        if (f == 45) { ASSERT_TRUE(plat::PushKeyEvent(key::J, false)); }
        input.Update();
        if (input.IsHeld(1, 0x80)) held.push_back(f);
        if (input.IsPressed(1, 0x80)) pressed.push_back(f);
        if (input.IsReleased(1, 0x80)) released.push_back(f);
        if (input.IsRepeat(1, 0x80)) repeat.push_back(f);
        if (input.IsKeyPressed(key::J)) keyPressed.push_back(f);
    }
    EXPECT_EQ("2-44", FramesText(held));
    EXPECT_EQ("2", FramesText(pressed));
    EXPECT_EQ("45", FramesText(released));
    // The press frame, then 36 frames later (2 + 36 = 38), then every 6 (44). The next would be
    // 50, after the release.
    EXPECT_EQ("2 38 44", FramesText(repeat));
    EXPECT_EQ("2", FramesText(keyPressed));

    // An extended key and two opposite keys in one frame.
    ASSERT_TRUE(plat::PushKeyEvent(key::NumpadEnter, true));
    ASSERT_TRUE(plat::PushKeyEvent(key::Left, true));
    ASSERT_TRUE(plat::PushKeyEvent(key::Right, true));
    input.Update();
    // Left hides Right while both are down; the two do not cancel out.
    EXPECT_EQ(PadBit::Left | 0x1000u, input.GetHeld(1));
    EXPECT_EQ(0x80, input.KeyByte(key::NumpadEnter));
    EXPECT_EQ(0u, input.GetHeld(0)) << "pad 0 has no map";
    // Right has been down all along, so it shows as soon as Left lets go, without a new key event.
    ASSERT_TRUE(plat::PushKeyEvent(key::Left, false));
    input.Update();
    EXPECT_EQ(PadBit::Right | 0x1000u, input.GetHeld(1));
}

// A press and release between two polls, of a key, a joystick button and
// hat, and a game controller's button and d-pad: pressed (and held) in the
// next frame, released in the one after.
TEST(SdlInput, TapsWithinOneFrameShowForOneFrame) {
    using VJ = plat::VirtualJoystick;
    VJ stick(VJ::Kind::Joystick, 2, 4, 1, "Tap Stick");
    VJ pad(VJ::Kind::GameController, 6, 15, 1);
    ASSERT_TRUE(stick.Ok() && pad.Ok());
    CXDInput input;
    ASSERT_EQ(0, input.Init(nullptr, kAll));
    ASSERT_EQ(2, input.ControllerCount());
    const NextKeyMapEntry map[] = {{key::J, 0x80}, {0, 0}};
    input.SetKeyMap(0, map, std::size(map));
    // The order in which the two joysticks are listed is not assumed: the lower index becomes pad
    // 1. The pad numbers are 1 and 2 and add up to 3, so a stick on pad 2 leaves 3 - 2 = 1 for the
    // controller.
    const int stickPad = stick.Index() < pad.Index() ? 1 : 2, controllerPad = 3 - stickPad;

    struct Case {
        const char* what;
        int pad;
        uint32_t bits;
        std::function<void(bool)> set;
    };
    // Button index 1 gives bit 0x20, one place above the 0x10 of index 0. The joystick cases call
    // Deliver after each change, so that the press is passed on before the release overwrites it.
    const Case cases[] = {
        {"key J", 0, 0x80, [](bool down) { ASSERT_TRUE(plat::PushKeyEvent(key::J, down)); }},
        {"joystick button 2", stickPad, 0x20, [&](bool down) { ASSERT_TRUE(stick.SetButton(1, down)); stick.Deliver(); }},
        {"joystick hat left", stickPad, PadBit::Left,
         [&](bool down) { ASSERT_TRUE(stick.SetHat(0, down ? VJ::kHatLeft : 0)); stick.Deliver(); }},
        {"controller b", controllerPad, 0x20, [&](bool down) { ASSERT_TRUE(pad.SetButton(1, down)); pad.Deliver(); }},
        {"controller d-pad down", controllerPad, PadBit::Down,
         [&](bool down) { ASSERT_TRUE(pad.SetButton(12, down)); pad.Deliver(); }},
    };
    for (const Case& c : cases) {
        // A poll before the tap clears the way, so that press and release both fall between this
        // poll and the next.
        input.Update();
        c.set(true);
        c.set(false);
        std::vector<int> held, pressed, released;
        for (int f = 0; f < 4; ++f) {
            // By now the key or button is up again. A device that looked only at the current state
            // would miss the tap, so the press has to be kept for frame 0 and the release put off
            // to frame 1.
            input.Update();
            if (input.IsHeld(c.pad, c.bits)) held.push_back(f);
            if (input.IsPressed(c.pad, c.bits)) pressed.push_back(f);
            if (input.IsReleased(c.pad, c.bits)) released.push_back(f);
        }
        EXPECT_EQ("0", FramesText(held)) << c.what;
        EXPECT_EQ("0", FramesText(pressed)) << c.what;
        EXPECT_EQ("1", FramesText(released)) << c.what;
    }
    // A key still down after its tap frame stays held.
    ASSERT_TRUE(plat::PushKeyEvent(key::J, true));
    input.Update();
    // A second poll with no new event: keeping a tap for one frame must not cut a real hold short.
    input.Update();
    // The query returns the matching bits, not 1, hence the comparison with 0x80.
    EXPECT_EQ(0x80u, input.IsHeld(0, 0x80));
    ASSERT_TRUE(plat::PushKeyEvent(key::J, false));
    input.Update();
    EXPECT_EQ(0x80u, input.IsReleased(0, 0x80));
}

TEST(SdlInput, ScancodeTableRoundTrips) {
    int mapped = 0;
    for (uint32_t code = 1; code < 256; ++code) {
        const int sc = plat::ScancodeFromKeyCode(code);
        // 0 means that the key code has no scancode; such gaps are allowed.
        if (sc == 0) continue;
        ++mapped;
        // An exact way back also shows that no two key codes share a scancode.
        EXPECT_EQ(code, plat::KeyCodeFromScancode(sc)) << std::hex << code;
        EXPECT_FALSE(plat::KeyName(code).empty()) << std::hex << code;
    }
    // Keeps the loop from passing on an empty or mostly empty table, where it would skip nearly
    // every code.
    EXPECT_GE(mapped, 110);
    // Launcher defaults of both players all have a key.
    for (uint32_t code : {0x11u, 0x1Fu, 0x1Eu, 0x20u, 0x16u, 0x24u, 0x17u, 0x25u, 0x18u, 0x26u, 0x08u, 0x09u, 0x1Cu,
                          0x0Eu, 0xC8u, 0xD0u, 0xCBu, 0xCDu, 0x47u, 0x4Bu, 0x48u, 0x4Cu, 0x49u, 0x4Du, 0x4Fu, 0x50u,
                          0x9Cu, 0x4Au})
        EXPECT_NE(0, plat::ScancodeFromKeyCode(code)) << std::hex << code;
    // Code 0 and codes above 255 are refused, and scancodes outside the table map to 0 instead of
    // being used as an index.
    EXPECT_FALSE(plat::PushKeyEvent(0, true));
    EXPECT_FALSE(plat::PushKeyEvent(300, true));
    EXPECT_EQ(0u, plat::KeyCodeFromScancode(-1));
    EXPECT_EQ(0u, plat::KeyCodeFromScancode(100000));
}

TEST(SdlInput, VirtualJoystickButtonsHatAndAxes) {
    plat::VirtualJoystick pad(plat::VirtualJoystick::Kind::Joystick, 5, 12, 1, "Test Pad");
    ASSERT_TRUE(pad.Ok());
    CXDInput input;
    ASSERT_EQ(0, input.Init(nullptr, kAll));
    ASSERT_EQ(1, input.ControllerCount());
    EXPECT_EQ(3, input.ConnectionState(1));

    struct Frame {
        const char* what;
        int button, hat, axis;  // -1: leave
        int16_t value;
        uint32_t held;
    };
    using VJ = plat::VirtualJoystick;
    // Nothing is reset between rows, so their order matters: each mask holds what earlier rows
    // left down. Button index 9 adds 0x10 shifted left by 9, which is 0x2000. The "stick y up" row
    // centres the hat, so Down goes, while Left stays because axis 0 is still pushed. In the last
    // row the right stick adds Down next to the left stick's Up, and both show.
    const Frame frames[] = {
        {"button 1", 0, -1, -1, 0, 0x10},
        {"button 1 and 10", 9, -1, -1, 0, 0x2010},
        {"hat up-right", -1, VJ::kHatUp | VJ::kHatRight, -1, 0, 0x2010 | PadBit::Up | PadBit::Right},
        {"hat down, stick left", -1, VJ::kHatDown, 0, -32767, 0x2010 | PadBit::Down | PadBit::Left},
        {"stick y up", -1, 0, 1, -32767, 0x2010 | PadBit::Up | PadBit::Left},
        {"Z beyond +500", -1, -1, 2, 32767, 0x3010 | PadBit::Up | PadBit::Left},
        {"right stick down", -1, -1, 4, 32767, 0x3010 | PadBit::Up | PadBit::Down | PadBit::Left},
    };
    std::vector<int> pressedButton1;
    for (size_t f = 0; f < std::size(frames); ++f) {
        const Frame& fr = frames[f];
        if (fr.button >= 0) { ASSERT_TRUE(pad.SetButton(fr.button, true)); }
        if (fr.hat >= 0) { ASSERT_TRUE(pad.SetHat(0, static_cast<uint8_t>(fr.hat))); }
        if (fr.axis >= 0) { ASSERT_TRUE(pad.SetAxis(fr.axis, fr.value)); }
        input.Update();
        EXPECT_EQ(fr.held, input.GetHeld(1)) << fr.what;
        // Button 1 stays down through all rows, so its press may show in row 0 only.
        if (input.IsPressed(1, 0x10)) pressedButton1.push_back(static_cast<int>(f));
    }
    EXPECT_EQ("0", FramesText(pressedButton1));
    ASSERT_TRUE(pad.SetButton(0, false));
    input.Update();
    EXPECT_EQ(0x10u, input.IsReleased(1, 0x10));
    EXPECT_EQ(0u, input.IsHeld(1, 0x10));
}

TEST(SdlInput, GameControllerButtonsAndDpad) {
    plat::VirtualJoystick pad(plat::VirtualJoystick::Kind::GameController, 6, 15, 1);
    ASSERT_TRUE(pad.Ok());
    CXDInput input;
    ASSERT_EQ(0, input.Init(nullptr, kAll));
    ASSERT_EQ(1, input.ControllerCount());
    ASSERT_TRUE(pad.SetButton(0, true));   // a: button 1
    ASSERT_TRUE(pad.SetButton(11, true));  // d-pad up
    ASSERT_TRUE(pad.SetAxis(3, 32767));    // right stick y
    input.Update();
    // The d-pad and the right stick feed the same direction bits, and opposite vertical directions
    // are both kept.
    EXPECT_EQ(0x10u | PadBit::Up | PadBit::Down, input.GetHeld(1));
}

TEST(SdlInput, OnlyThreeControllersAndALostOneShowsNothing) {
    using VJ = plat::VirtualJoystick;
    std::vector<std::unique_ptr<VJ>> pads;
    for (int i = 0; i < 4; ++i) {
        pads.push_back(std::make_unique<VJ>(VJ::Kind::Joystick, 2, 4, 1));
        ASSERT_TRUE(pads.back()->Ok());
    }
    CXDInput input;
    ASSERT_EQ(0, input.Init(nullptr, kAll));
    // Four are attached, but the device takes three at most.
    EXPECT_EQ(3, input.ControllerCount());
    for (auto& p : pads) ASSERT_TRUE(p->SetButton(1, true));
    input.Update();
    for (int pad = 1; pad <= 3; ++pad) EXPECT_EQ(0x20u, input.GetHeld(pad)) << pad;

    pads[3].reset();  // never opened
    pads[1].reset();  // pad 2 goes away
    // Button 2 was still down on the lost controller. Its mask must drop to 0 instead of sticking,
    // and the other two must keep their pad numbers.
    input.Update();
    EXPECT_EQ(0u, input.GetHeld(2));
    EXPECT_EQ(0, input.ConnectionState(2));
    EXPECT_EQ(0x20u, input.GetHeld(1));
    EXPECT_EQ(0x20u, input.GetHeld(3));
    input.Update();
    // The state is 3 while a controller answers, 0 in the frame that finds it gone, 2 one frame
    // later, and 3 again once it is back.
    EXPECT_EQ(2, input.ConnectionState(2));

    // The same kind of controller plugged in again takes the pad back.
    pads[1] = std::make_unique<VJ>(VJ::Kind::Joystick, 2, 4, 1);
    ASSERT_TRUE(pads[1]->SetButton(0, true));
    input.Update();
    EXPECT_EQ(3, input.ConnectionState(2));
    // The update before this one reconnects the pad; the held button is checked only after this
    // further poll.
    input.Update();
    EXPECT_EQ(0x10u, input.GetHeld(2));
    EXPECT_EQ(3, input.ConnectionState(2));
}

TEST(SdlInput, KeysReachTheDeviceWithAWindowOpen) {
    std::string error;
    auto window = gfx::CreateWindow(gfx::WindowDesc{}, &error);
    // A machine without a display cannot open a window, so the test is skipped there and does not
    // fail.
    if (!window) GTEST_SKIP() << "no window: " << error;
    CXDInput input;
    ASSERT_EQ(0, input.Init(window->NativeHandle(), kAll));
    const NextKeyMapEntry map[] = {{key::Return, 0x1000}, {0, 0}};
    input.SetKeyMap(0, map, std::size(map));
    ASSERT_TRUE(plat::PushKeyEvent(key::Return, true));
    // Runs between the push and the poll on purpose: had the window taken the key event off the
    // queue, the device would see nothing.
    EXPECT_TRUE(window->PumpEvents()) << "the window takes only its quit request";
    input.Update();
    EXPECT_EQ(0x1000u, input.GetHeld(0));
    EXPECT_EQ(0x1000u, input.IsPressed(0, 0x1000));
}

}  // namespace

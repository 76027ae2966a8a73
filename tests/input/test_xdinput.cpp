// The engine input device over scripted devices: pads of bits, key maps,
// key repeat, controllers and connection states.
#include <gtest/gtest.h>

#include "platform/KeyCodes.h"
#include "engine/XDInput.h"
#include "tests/input/FakeInputBackend.h"
#include "tests/input/InputTestSupport.h"

namespace {

using inputtest::FakeDevices;
using inputtest::FramesText;
using inputtest::MakeInput;
namespace key = plat::key;

// Runs the engine input device over FakeDevices, whose keys, mouse and pads the tests set
// directly. Update reads the devices, turns keys into pad bits through each pad's key map and
// works out held, pressed, released and repeat, so a test sets the state first, calls Update and
// then asks. The first controller reports as pad 1, which is why d.pads[0] is checked with index
// 1. This shared map gives pads the four arrows and Z as 0x80, and ends at the entry without bits.
const NextKeyMapEntry kArrows[] = {{key::Up, PadBit::Up},     {key::Down, PadBit::Down},
                                   {key::Left, PadBit::Left}, {key::Right, PadBit::Right},
                                   {key::Z, 0x80},            {0, 0}};

TEST(XDInput, HeldPressedReleasedAndRepeatFrameByFrame) {
    FakeDevices d;
    auto input = MakeInput(d);
    input->SetKeyMap(0, kArrows, std::size(kArrows));
    std::vector<int> held, pressed, released, repeat, changed;
    for (int f = 0; f < 60; ++f) {
        // Z is down on frames 0 to 49, which makes frame 50 the release. After the repeat on 48
        // the next would be 54, so none follows.
        d.Key(key::Z, f < 50);
        input->Update();
        if (input->IsHeld(0, 0x80)) held.push_back(f);
        if (input->IsPressed(0, 0x80)) pressed.push_back(f);
        if (input->IsReleased(0, 0x80)) released.push_back(f);
        if (input->IsRepeat(0, 0x80)) repeat.push_back(f);
        // A change is reported on the press and release frames only; a repeat does not count as
        // one.
        if (input->HasChanged(0)) changed.push_back(f);
    }
    EXPECT_EQ("0-49", FramesText(held));
    EXPECT_EQ("0", FramesText(pressed));
    EXPECT_EQ("50", FramesText(released));
    EXPECT_EQ("0 36 42 48", FramesText(repeat)) << "first repeat 36 frames after the press, then every 6";
    EXPECT_EQ("0 50", FramesText(changed));

    // The release cleared the counters: a new press starts the delay again.
    repeat.clear();
    // Z was up for the last ten frames above, so frame 0 is a fresh press here. The repeat after
    // 36 would be 42, past the end of the loop.
    for (int f = 0; f < 40; ++f) {
        d.Key(key::Z, true);
        input->Update();
        if (input->IsRepeat(0, 0x80)) repeat.push_back(f);
    }
    EXPECT_EQ("0 36", FramesText(repeat));
}

TEST(XDInput, OppositeKeysResolveLeftAndUpControllersKeepBoth) {
    FakeDevices d;
    d.AddPad();
    auto input = MakeInput(d);
    input->SetKeyMap(0, kArrows, std::size(kArrows));
    d.Key(key::Left, true);
    d.Key(key::Right, true);
    d.Key(key::Up, true);
    d.Key(key::Down, true);
    // The controller gets its four directions from different parts: hat 18000 is down, negative y
    // up, positive x right and negative rx left. Unlike the keys, opposite directions from it are
    // not resolved.
    d.pads[0].pov = 18000;
    d.pads[0].y = -1000;
    d.pads[0].x = 1000;
    d.pads[0].rx = -1000;
    input->Update();
    EXPECT_EQ(PadBit::Left | PadBit::Up, input->GetHeld(0));
    EXPECT_EQ(PadBit::Up | PadBit::Down | PadBit::Left | PadBit::Right, input->GetHeld(1));
}

TEST(XDInput, ControllerAxesHatAndButtons) {
    struct Case {
        const char* what;
        plat::PadState state;
        uint32_t bits;
    };
    // Starts from a default PadState and changes only what the case is about. The default hat
    // cannot be 0, since 0 means up and the centred case expects no bits.
    auto pad = [](auto setup) {
        plat::PadState s;
        setup(s);
        return s;
    };
    // An axis counts only beyond 500, so 501 gives Down and 500 nothing. The right stick's x is
    // used only while its y is centred. Hat angles are hundredths of a degree clockwise from up,
    // and one such as 1000 gives no direction. Button 1 gives 0x10 and button 10 gives 0x10 << 9 =
    // 0x2000; a button is down only when bit 7 of its byte is set.
    const Case cases[] = {
        {"centred", pad([](plat::PadState&) {}), 0},
        {"stick down", pad([](plat::PadState& s) { s.y = 501; }), PadBit::Down},
        {"stick at 500 is nothing", pad([](plat::PadState& s) { s.y = 500; s.x = -500; }), 0},
        {"stick up-left", pad([](plat::PadState& s) { s.y = -600; s.x = -600; }), PadBit::Up | PadBit::Left},
        {"right stick down", pad([](plat::PadState& s) { s.ry = 900; }), PadBit::Down},
        {"right stick x only without y", pad([](plat::PadState& s) { s.ry = -900; s.rx = 900; }), PadBit::Up},
        {"right stick right", pad([](plat::PadState& s) { s.rx = 900; }), PadBit::Right},
        {"Z positive", pad([](plat::PadState& s) { s.z = 600; }), PadBit::ZPositive},
        {"Z negative", pad([](plat::PadState& s) { s.z = -600; }), PadBit::ZNegative},
        {"hat 0", pad([](plat::PadState& s) { s.pov = 0; }), PadBit::Up},
        {"hat 4500", pad([](plat::PadState& s) { s.pov = 4500; }), PadBit::Up | PadBit::Right},
        {"hat 13500", pad([](plat::PadState& s) { s.pov = 13500; }), PadBit::Down | PadBit::Right},
        {"hat 22500", pad([](plat::PadState& s) { s.pov = 22500; }), PadBit::Down | PadBit::Left},
        {"hat 27000", pad([](plat::PadState& s) { s.pov = 27000; }), PadBit::Left},
        {"hat 31500", pad([](plat::PadState& s) { s.pov = 31500; }), PadBit::Up | PadBit::Left},
        {"hat 1000 is no direction", pad([](plat::PadState& s) { s.pov = 1000; }), 0},
        {"button 1", pad([](plat::PadState& s) { s.buttons[0] = 0x80; }), 0x10},
        {"button 10", pad([](plat::PadState& s) { s.buttons[9] = 0x80; }), 0x2000},
        {"button 11 has no bit", pad([](plat::PadState& s) { s.buttons[10] = 0x80; }), 0},
        {"button byte without bit 7", pad([](plat::PadState& s) { s.buttons[2] = 0x7F; }), 0},
    };
    FakeDevices d;
    d.AddPad();
    auto input = MakeInput(d);
    // One device serves the whole table, because each Update builds the held bits anew from the
    // current state.
    for (const Case& c : cases) {
        d.pads[0] = c.state;
        input->Update();
        EXPECT_EQ(c.bits, input->GetHeld(1)) << c.what;
    }
}

TEST(XDInput, KeyMapsAreCopiedBoundedAndChecked) {
    FakeDevices d;
    auto input = MakeInput(d);
    // Codes 300 and 0xFFFFFFFF lie outside the 256 keys, so their bits 0x20 and 0x40 must stay
    // clear even though every key is down.
    std::vector<NextKeyMapEntry> map = {{key::A, 0x10}, {300, 0x20}, {0xFFFFFFFFu, 0x40}, {key::B, 0x80}};
    // No terminator: the map stops at its length.
    input->SetKeyMap(2, map.data(), map.size());
    // Length 1 ends this map after its first entry, so pad 3 gets 0x10 where pad 2 gets 0x10 |
    // 0x80 = 0x90.
    input->SetKeyMap(3, map.data(), 1);
    map.assign(4, NextKeyMapEntry{0, 0});  // the caller's copy is gone
    for (int k = 0; k < 256; ++k) d.Key(k, true);
    input->Update();
    EXPECT_EQ(0x90u, input->GetHeld(2)) << "codes of 256 and more are ignored";
    EXPECT_EQ(0x10u, input->GetHeld(3)) << "one map given to two pads";
    EXPECT_EQ(0u, input->GetHeld(0)) << "a pad without a map";

    // S is a real key, but its entry has no bits and so ends the map; B after it is never reached,
    // although it is down.
    const NextKeyMapEntry early[] = {{key::A, 0x10}, {key::S, 0}, {key::B, 0x80}};
    input->SetKeyMap(2, early, std::size(early));
    input->Update();
    EXPECT_EQ(0x10u, input->GetHeld(2)) << "the map ends at the first entry without bits";
    // A null map removes the pad's old one, whatever length is given with it.
    input->SetKeyMap(2, nullptr, 5);
    input->Update();
    EXPECT_FALSE(input->HasKeyMap(2));
    EXPECT_EQ(0u, input->GetHeld(2));
    input->SetKeyMap(9, early, 1);  // no such pad
}

TEST(XDInput, KeyPressedOnTheFirstFrameOnlyAndClearKeyboard) {
    FakeDevices d;
    auto input = MakeInput(d);
    std::vector<int> pressed;
    for (int f = 0; f < 4; ++f) {
        d.Key(key::Space, true);
        input->Update();
        if (input->IsKeyPressed(key::Space)) pressed.push_back(f);
    }
    EXPECT_EQ("0", FramesText(pressed));
    EXPECT_EQ(0x80, input->KeyByte(key::Space));
    // Clears the key bytes the device has stored, not the key itself: Space is still down in the
    // fake devices.
    input->ClearKeyboard();
    EXPECT_EQ(0, input->KeyByte(key::Space));
    // Codes beyond the key table answer as a key that is up.
    EXPECT_FALSE(input->IsKeyPressed(700));
    EXPECT_EQ(0, input->KeyByte(700));
}

TEST(XDInput, MouseFeedsTheFirstPadWithAMap) {
    FakeDevices d;
    d.mouse = true;
    auto input = MakeInput(d, CXDInput::kUseKeyboard | CXDInput::kUseMouse);
    // Pad 0 has no map, so pad 1 is the first that can take the mouse; pad 2 has the same map and
    // gets nothing.
    input->SetKeyMap(1, kArrows, std::size(kArrows));
    input->SetKeyMap(2, kArrows, std::size(kArrows));
    d.mouseState.buttons[0] = 0x80;
    d.mouseState.buttons[1] = 0x80;
    // A negative wheel movement gives WheelDown.
    d.mouseState.wheel = -120;
    input->Update();
    EXPECT_EQ(PadBit::MouseLeft | PadBit::MouseRight | PadBit::WheelDown, input->GetHeld(1));
    EXPECT_EQ(0u, input->GetHeld(2));
}

TEST(XDInput, InitResultsAndControllerLimit) {
    FakeDevices none;
    none.keyboard = false;
    CXDInput empty(std::make_unique<inputtest::FakeInputBackend>(&none));
    // Both kinds of device are asked for and neither is there, so Init fails with -2 and the
    // object stays uninitialised.
    EXPECT_EQ(-2, empty.Init(nullptr, CXDInput::kUseKeyboard | CXDInput::kUseControllers));
    EXPECT_FALSE(empty.IsInitialised());
    empty.Update();  // nothing happens before a successful Init

    FakeDevices four;
    for (int i = 0; i < 4; ++i) four.AddPad();
    // A button held on the fourth controller would show up in some pad's held bits if that
    // controller were read.
    four.pads[3].buttons[0] = 0x80;
    CXDInput input(std::make_unique<inputtest::FakeInputBackend>(&four));
    EXPECT_EQ(2, input.ConnectionState(0));
    EXPECT_EQ(0, input.Init(nullptr, CXDInput::kUseKeyboard | CXDInput::kUseControllers));
    // The second call returns success without applying its flags: the three controllers stay open
    // although 0 asks for none.
    EXPECT_EQ(0, input.Init(nullptr, 0)) << "already initialised";
    EXPECT_EQ(3, input.ControllerCount()) << "a fourth controller is not opened";
    for (int p = 0; p < CXDInput::kPads; ++p) EXPECT_EQ(3, input.ConnectionState(p)) << p;
    input.Update();
    for (int p = 0; p < CXDInput::kPads; ++p) EXPECT_EQ(0u, input.GetHeld(p)) << p;

    input.EnableControllers(false);
    four.pads[0].buttons[0] = 0x80;
    input.Update();
    EXPECT_EQ(0u, input.GetHeld(1)) << "controller polling switched off";
}

TEST(XDInput, ConnectionStatesFollowReads) {
    FakeDevices d;
    d.AddPad();
    auto input = MakeInput(d);
    // Held throughout, so a successful read shows 0x10 and a failed one shows 0.
    d.pads[0].buttons[0] = 0x80;
    // state before, read ok, re-acquire ok -> state after
    struct Step {
        int before;
        bool readOk, reacquireOk;
        int after;
    };
    // A good read takes states 3 and 1 to 3, and states 0 and 2 to 1, so a pad in state 0 needs
    // two good reads to get back to 3. A failed read takes 3 and 1 to 0, and 0 and 2 to 2. If
    // acquiring the device again works, state 0 goes straight to 3, but that frame still shows no
    // bits.
    const Step steps[] = {
        {3, true, false, 3}, {1, true, false, 3}, {0, true, false, 1}, {2, true, false, 1},
        {3, false, false, 0}, {1, false, false, 0}, {0, false, false, 2}, {2, false, false, 2},
        {0, false, true, 3},
    };
    for (const Step& s : steps) {
        // Forcing the state makes each row independent of the one before it.
        input->SetConnectionState(1, s.before);
        d.padOk[0] = s.readOk;
        d.reacquireOk[0] = s.reacquireOk;
        input->Update();
        EXPECT_EQ(s.after, input->ConnectionState(1)) << s.before << " " << s.readOk << " " << s.reacquireOk;
        EXPECT_EQ(s.readOk ? 0x10u : 0u, input->GetHeld(1)) << "a failed read shows no bits";
    }
}

}  // namespace

// Joysticks and game controllers (SDL virtual devices) through the platform
// layer and the launcher's device manager; the keyboard from Qt key events.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QtTest/QTest>

#include "platform/KeyCodes.h"
#include "common/PadCodes.h"
#include "launcher/InputDevices.h"
#include "platform/Joystick.h"
#include "tests/launcher/LauncherTestSupport.h"

using plat::VirtualJoystick;

namespace {

// Drives SDL virtual joysticks and Qt key events, and checks the results at two levels: the
// JoystickState filled by plat::Joystick::Poll, and the single int code the launcher's devices
// make of such input. A code of 0 means nothing is pressed. The device tests read codes through
// PollCode, which polls once and also checks that the event names the polled device and that the
// return value agrees with the code. Virtual devices are created before the manager's init() runs,
// because that call builds the list of joysticks.
int PollCode(DeviceHandle& device) {
    InputDeviceEvent e;
    const bool got = device.poll(e);
    EXPECT_EQ(&device, e.device);
    EXPECT_EQ(got, e.code != 0) << "poll reports exactly when the code is not 0";
    return e.code;
}

}  // namespace

TEST(Joystick, VirtualDevicesAreEnumeratedAndPolled) {
    plat::JoystickSystem system;
    ASSERT_TRUE(system.Ok());
    // The later check is relative to this count, so controllers already attached to the machine do
    // not upset it.
    const int before = system.Count();
    // The three numbers are axes, buttons and hats. Axis 2, button 15 and hat 0, used further
    // down, are the last of each on this stick.
    VirtualJoystick plain(VirtualJoystick::Kind::Joystick, 3, 16, 1, "Plain Stick");
    VirtualJoystick pad(VirtualJoystick::Kind::GameController, 6, 15, 1, "Test Pad");
    ASSERT_TRUE(plain.Ok());
    ASSERT_TRUE(pad.Ok());
    EXPECT_EQ(before + 2, system.Count());

    auto j = plat::Joystick::Open(plain.Index());
    auto g = plat::Joystick::Open(pad.Index());
    ASSERT_TRUE(j && g);
    EXPECT_FALSE(j->IsGameController());
    EXPECT_TRUE(g->IsGameController());
    EXPECT_EQ("Plain Stick", j->Name());
    EXPECT_NE(j->InstanceId(), g->InstanceId());

    plat::JoystickState s;
    ASSERT_TRUE(g->Poll(s));
    EXPECT_EQ(plat::kPovCentred, s.pov);
    EXPECT_EQ(0, s.z) << "triggers at rest";
    for (uint8_t b : s.buttons) EXPECT_EQ(0, b);

    // Game controller: buttons in the classic order, d-pad as the hat,
    // triggers on Z. The automatic mapping puts A on b0, LB on b9, the d-pad
    // on b11-b14 and the triggers on axes 4 and 5.
    pad.SetButton(0, true);   // A
    pad.SetButton(9, true);   // left shoulder
    pad.SetButton(11, true);  // d-pad up
    pad.SetAxis(4, 32767);    // left trigger
    ASSERT_TRUE(g->Poll(s));
    EXPECT_EQ(0x80, s.buttons[common::kControllerA]);
    EXPECT_EQ(0x80, s.buttons[common::kControllerLeftShoulder]);
    EXPECT_EQ(0u, s.pov);
    EXPECT_EQ(1000, s.z);
    // The left trigger goes back to the released end of its range first, so that the -1000 below
    // comes from the right trigger alone. Both triggers share Z with opposite signs.
    pad.SetAxis(4, -32768);
    pad.SetAxis(5, 32767);    // right trigger
    pad.SetButton(11, false);
    pad.SetButton(14, true);  // d-pad right
    ASSERT_TRUE(g->Poll(s));
    EXPECT_EQ(-1000, s.z);
    // The hat is an angle in hundredths of a degree, clockwise from up: right is 90 degrees or
    // 9000, and down with left is 225 degrees or 22500.
    EXPECT_EQ(9000u, s.pov);

    // Plain joystick: raw buttons, hat 0, axis 2 as Z.
    plain.SetButton(15, true);
    plain.SetHat(0, VirtualJoystick::kHatDown | VirtualJoystick::kHatLeft);
    // About 61 percent of the negative range, enough to pass -500, the limit beyond which codeOf
    // reports Z.
    plain.SetAxis(2, -20000);
    ASSERT_TRUE(j->Poll(s));
    EXPECT_EQ(0x80, s.buttons[15]);
    EXPECT_EQ(22500u, s.pov);
    EXPECT_LT(s.z, -500);
    plain.SetAxis(2, 1000);
    ASSERT_TRUE(j->Poll(s));
    EXPECT_EQ(0, s.z) << "inside the dead zone";
}

TEST(Joystick, CodesFollowHatThenZThenLowestButton) {
    auto state = [](uint32_t pov, int32_t z, std::initializer_list<int> buttons) {
        plat::JoystickState s;
        s.pov = pov;
        s.z = z;
        // Only the listed buttons are set, so a new JoystickState has to start with all the others
        // at 0.
        for (int b : buttons) s.buttons[b] = 0x80;
        return s;
    };
    // Codes 1 to 4 are the hat directions, and a button at index n gives n + 5, so index 11 gives
    // 16 and index 3 gives 8. Z uses 13 and 14, which lie inside the button range. Each row with
    // two inputs fixes which of them wins.
    struct Case { plat::JoystickState s; int code; const char* what; } cases[] = {
        {state(plat::kPovCentred, 0, {}), 0, "nothing"},
        {state(0, 0, {0}), 1, "hat up beats a button"},
        {state(18000, 0, {}), 2, "hat down"},
        {state(27000, 0, {}), 3, "hat left"},
        {state(9000, 900, {}), 4, "hat right beats Z"},
        {state(4500, 0, {0}), 5, "a diagonal is ignored: button 1"},
        {state(plat::kPovCentred, -600, {0}), 14, "Z below -500 beats a button"},
        {state(plat::kPovCentred, 600, {}), 13, "Z above +500"},
        {state(plat::kPovCentred, -400, {}), 0, "Z at -400 is nothing"},
        {state(plat::kPovCentred, 0, {11}), 16, "button 12"},
        {state(plat::kPovCentred, 0, {127, 3}), 8, "the lowest button"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, JoystickDevice::codeOf(c.s)) << c.what;

    // Button names count from 1, so the number is the code less 4: code 14 reads "Button 10",
    // although negative Z yields 14 too. Names stop there, while codeOf can return higher codes
    // such as 16.
    struct Name { int code; const char* name; } names[] = {
        {0, "Undefined"}, {1, "D-Pad Up"}, {2, "D-Pad Down"}, {3, "D-Pad Left"}, {4, "D-Pad Right"},
        {5, "Button 01"}, {14, "Button 10"}, {15, "Undefined"}, {16, "Undefined"}, {-1, "Undefined"},
    };
    for (const Name& n : names)
        EXPECT_EQ(QString::fromLatin1(n.name), JoystickDevice::nameOfCode(n.code)) << n.code;
}

TEST(InputDeviceManager, ListsVirtualPadsAndAlwaysHasAKeyboard) {
    launchertest::App();
    InputDeviceManager empty;
    // Unlike the enumeration test, this one needs a machine with no real controller attached.
    EXPECT_EQ(0, empty.init()) << "no controller attached";
    ASSERT_TRUE(empty.keyboard());
    EXPECT_TRUE(empty.joysticks().empty());
    EXPECT_EQ(nullptr, empty.joystick(0));

    VirtualJoystick pad(VirtualJoystick::Kind::GameController, 6, 15, 1, "Pad One");
    VirtualJoystick stick(VirtualJoystick::Kind::Joystick, 2, 12, 1, "Stick Two");
    InputDeviceManager manager;
    ASSERT_EQ(2, manager.init());
    JoystickDevice* first = manager.joystick(0);
    JoystickDevice* second = manager.joystick(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(0, first->index());
    EXPECT_EQ(1, second->index());
    EXPECT_EQ(QStringLiteral("Stick Two"), second->name());
    EXPECT_EQ(DeviceHandle::kJoystick, first->type());
    EXPECT_FALSE(first->isShareable());
    EXPECT_TRUE(manager.keyboard()->isShareable());
    EXPECT_TRUE(first->sameDevice(first));
    EXPECT_FALSE(first->sameDevice(second));
    EXPECT_FALSE(first->sameDevice(nullptr));
    EXPECT_FALSE(manager.keyboard()->sameDevice(empty.keyboard().get())) << "other manager";

    EXPECT_EQ(0, PollCode(*first));
    pad.SetButton(3, true);  // Y
    EXPECT_EQ(common::PadCodeOfButton(common::kControllerY), PollCode(*first));
    pad.SetButton(3, false);
    pad.SetAxis(5, 32767);   // right trigger
    // The right trigger pulls Z to its negative end, as in the platform test, so the code is the
    // negative one.
    EXPECT_EQ(common::kPadCodeZNegative, PollCode(*first));
    stick.SetHat(0, VirtualJoystick::kHatUp);
    // Hat and button are held together, so the next poll also checks that the hat's priority
    // survives the path through the manager.
    stick.SetButton(0, true);
    EXPECT_EQ(common::kPadCodeHatUp, PollCode(*second));

    // Re-initialising closes the old devices and keeps the keyboard.
    KeyboardDevice* keyboard = manager.keyboard().get();
    EXPECT_EQ(2, manager.init());
    // Compared by address: a keyboard pointer taken before a second init() must still be the
    // manager's keyboard.
    EXPECT_EQ(keyboard, manager.keyboard().get());
}

TEST(KeyboardDevice, ReportsTheLowestKeySkippingReturnAndWindowsKeys) {
    launchertest::App();
    InputDeviceManager manager;
    manager.init();
    KeyboardDevice& kb = *manager.keyboard();
    // The line edit only gives the key events a destination. Nothing here connects it to the
    // keyboard device, which has to notice the events by itself.
    QLineEdit target;
    target.show();

    EXPECT_EQ(0, PollCode(kb));
    QTest::keyPress(&target, Qt::Key_Return);
    EXPECT_EQ(0, PollCode(kb)) << "Return alone";
    QTest::keyPress(&target, Qt::Key_A);
    // Return is still down here, so it must be passed over without ending the search for a held
    // key.
    EXPECT_EQ(plat::key::A, PollCode(kb)) << "Return and A held";
    QTest::keyRelease(&target, Qt::Key_A);
    QTest::keyRelease(&target, Qt::Key_Return);
    EXPECT_EQ(0, PollCode(kb));

    kb.keyChanged(plat::key::LeftWin, true);
    kb.keyChanged(plat::key::RightWin, true);
    EXPECT_EQ(0, PollCode(kb)) << "Windows keys";
    kb.keyChanged(plat::key::LeftWin, false);
    kb.keyChanged(plat::key::RightWin, false);

    // A tap between two polls is still seen once.
    QTest::keyClick(&target, Qt::Key_W);
    // Press and release have both been handled by now, so looking at held keys alone would give 0.
    // The press is remembered until one poll reports it, and the second poll finds nothing.
    EXPECT_EQ(plat::key::W, PollCode(kb));
    EXPECT_EQ(0, PollCode(kb));

    // The keypad modifier decides between keys that share a Qt code: Key_8 is 0x48 on the keypad
    // but 0x09 in the main row. The Up arrow is 0xC8, which is the keypad 8 code plus 0x80.
    struct Case { Qt::Key key; Qt::KeyboardModifiers mods; int code; } cases[] = {
        {Qt::Key_Up, Qt::NoModifier, 0xC8}, {Qt::Key_8, Qt::KeypadModifier, 0x48},
        {Qt::Key_8, Qt::NoModifier, 0x09}, {Qt::Key_Enter, Qt::KeypadModifier, 0x9C},
        {Qt::Key_Minus, Qt::KeypadModifier, 0x4A}, {Qt::Key_Backspace, Qt::NoModifier, 0x0E},
        {Qt::Key_F12, Qt::NoModifier, 0x58}, {Qt::Key_Space, Qt::NoModifier, 0x39},
    };
    for (const Case& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(c.code, KeyboardDevice::scanCodeOf(e)) << "Qt key 0x" << std::hex << c.key;
    }
    EXPECT_EQ(QStringLiteral("Up"), kb.codeName(0xC8));
    EXPECT_EQ(QStringLiteral("Num 8"), kb.codeName(0x48));
}

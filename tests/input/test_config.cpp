// Pad assignment: the players' device and keys of the configuration turned
// into keyboard maps, record pads and bindings.
#include <gtest/gtest.h>

#include "records/ConfigRecord.h"
#include "input/GameInput.h"
#include "input/GameInputConfig.h"
#include "board/Jvs.h"
#include "platform/KeyCodes.h"
#include "common/PadCodes.h"
#include "tests/input/FakeInputBackend.h"

namespace {

using inputtest::FakeDevices;
using GameOptionsInput::ApplyKeyConfig;
using GameOptionsInput::ApplyPadConfig;
namespace key = plat::key;

// Checks that a stored configuration turns into working input, using fake devices. A Rig holds the
// devices, the CXDInput, the configuration and the records of one test. A test edits the
// configuration, calls Apply to set up maps and bindings, then sets keys or pad buttons and calls
// Frame, after which the raw masks of the records show what reached each player. The label test
// needs only a configuration and applies nothing.
constexpr uint32_t Bit(int32_t n) { return InputBit(n); }

struct Rig {
    explicit Rig(int controllers) {
        for (int i = 0; i < controllers; ++i) devices.AddPad();
        input = inputtest::MakeInput(devices);
        records.Reset();
    }
    // One frame: keys and pads read, then the records.
    void Frame() {
        // The device goes first, because the records take their masks from what this update has
        // read.
        input->Update();
        CJVS_NULL board;
        records.UpdateAll(input.get(), &board);
    }
    // Apply can change config itself: for a joystick that is not there, the stored device byte is
    // rewritten to the keyboard.
    void Apply() {
        ApplyPadConfig(config, *input);
        ApplyKeyConfig(config, records);
    }
    // Declared before input, so it is destroyed after it: the back end inside input keeps a
    // pointer to devices.
    FakeDevices devices;
    std::unique_ptr<CXDInput> input;
    ConfigRecord config;
    GameInputs records;
};

// n counts from 0. Joystick 0 is read back as player device 1, since 0 stands for the keyboard.
// The codes are overwritten with pad masks, so the player's key codes are gone afterwards.
void SetJoystick(ConfigRecord& c, int p, int n) {
    c.block.players[p].device = common::DeviceByteForJoystick(n);
    for (int a = 0; a < common::kActionCount; ++a)
        c.block.players[p].codes[a] = common::PadCodeToMask(common::kDefaultPadCodes[a]);
}

TEST(PadConfig, TwoKeyboardPlayers) {
    // Two pads are attached although both players use keys, so it is the configuration, not
    // missing hardware, that turns the controllers off.
    Rig s(2);
    s.Apply();
    EXPECT_TRUE(s.input->HasKeyMap(0));
    EXPECT_TRUE(s.input->HasKeyMap(1));
    EXPECT_FALSE(s.input->ControllersEnabled()) << "joysticks are not polled";
    for (int g = 0; g < GameInputs::kGroups; ++g) {
        EXPECT_EQ(0, s.records.Record(g, 0).deviceIndex) << g;
        EXPECT_EQ(1, s.records.Record(g, 1).deviceIndex) << g;
    }
    s.devices.Key(key::W, true);         // player 1 up
    s.devices.Key(key::Numpad4, true);   // player 2 B
    s.devices.Key(key::Subtract, true);  // player 2 Back
    // pads[0] is device pad 1, the number that player 2's keys use here too, so a polled joystick
    // would mix with that player's keys.
    s.devices.pads[0].buttons[0] = 0x80;
    s.Frame();
    EXPECT_EQ(Bit(InputBits::Up), s.records.Record(0, 0).raw.held);
    EXPECT_EQ(Bit(InputBits::B) | Bit(InputBits::Back), s.records.Record(0, 1).raw.held)
        << "the Back key presses only Back";
    EXPECT_EQ(Bit(InputBits::B) | Bit(InputBits::Back), s.records.Record(2, 1).raw.held) << "menu record 9";
    EXPECT_EQ(0u, s.input->GetHeld(2));
}

TEST(PadConfig, JoystickPlayerBesideAKeyboardPlayer) {
    Rig s(1);
    // Joystick 0 occupies device pad 1. Player 2's keys would normally go there, so they have to
    // move to pad 0.
    SetJoystick(s.config, 0, 0);
    s.Apply();
    EXPECT_FALSE(s.input->HasKeyMap(1)) << "no map on the joystick's pad";
    EXPECT_TRUE(s.input->HasKeyMap(0)) << "the keyboard player takes pad 0";
    EXPECT_TRUE(s.input->ControllersEnabled());
    EXPECT_EQ(1, s.config.PlayerDevice(0));
    for (int g = 0; g < GameInputs::kGroups; ++g) {
        EXPECT_EQ(1, s.records.Record(g, 0).deviceIndex) << g;
        EXPECT_EQ(0, s.records.Record(g, 1).deviceIndex) << g;
        EXPECT_EQ(14u, s.records.Record(g, 0).Bindings().size()) << g;
    }
    // Default pad codes: X is A, A is B (buttons 3 and 1), the hat is the stick.
    s.devices.pads[0].buttons[2] = 0x80;
    s.devices.pads[0].buttons[0] = 0x80;
    // A hat position is in hundredths of a degree clockwise from up: 27000 is 270 degrees, which
    // is left.
    s.devices.pads[0].pov = 27000;
    s.devices.pads[0].z = -900;  // right trigger: Appeal
    s.devices.Key(key::Up, true);  // player 2's up
    s.Frame();
    // The whole mask is compared, so player 2's Up key leaking into player 1's record would fail
    // here.
    EXPECT_EQ(Bit(InputBits::A) | Bit(InputBits::B) | Bit(InputBits::Left) | Bit(InputBits::Appeal),
              s.records.Record(0, 0).raw.held);
    EXPECT_EQ(Bit(InputBits::Up), s.records.Record(0, 1).raw.held);
}

TEST(PadConfig, MissingJoystickFallsBackToTheDefaultKeys) {
    Rig s(1);
    // The codes now hold pad masks, so the fallback has to bring back the default key codes as
    // well as change the device; otherwise the U key below would press nothing.
    SetJoystick(s.config, 0, 2);  // joystick 2 on a machine with one
    s.Apply();
    EXPECT_EQ(common::kDeviceKeyboard, s.config.PlayerDevice(0)) << "the stored device byte becomes 0";
    EXPECT_TRUE(s.input->HasKeyMap(0));
    EXPECT_FALSE(s.input->ControllersEnabled()) << "two keyboard players now";
    EXPECT_EQ(0, s.records.Record(0, 0).deviceIndex);
    s.devices.Key(key::U, true);  // player 1's default A key
    s.Frame();
    EXPECT_EQ(Bit(InputBits::A), s.records.Record(0, 0).raw.held);
    EXPECT_EQ("U", GameOptionsInput::InputBitLabel(s.config, 0, InputBits::A)) << "the prompts name the key that works";
    EXPECT_EQ(s.config.DefaultKeyboardCode(0, 1), s.config.KeyboardCode(0, 1)) << "and so does the key configuration";
}

TEST(PadConfig, JoystickNamedByAPlayerTwoWithTwoPads) {
    Rig s(2);
    SetJoystick(s.config, 1, 1);
    SetJoystick(s.config, 0, 0);
    s.Apply();
    EXPECT_FALSE(s.input->HasKeyMap(0));
    EXPECT_FALSE(s.input->HasKeyMap(1));
    EXPECT_EQ(1, s.records.Record(0, 0).deviceIndex);
    EXPECT_EQ(2, s.records.Record(0, 1).deviceIndex);
    // pads[1] is device pad 2 and belongs to player 2 alone, so player 1's record of the same
    // group has to stay empty.
    s.devices.pads[1].buttons[7] = 0x80;  // Start
    s.Frame();
    EXPECT_EQ(Bit(InputBits::Start), s.records.Record(1, 1).raw.held);
    EXPECT_EQ(0u, s.records.Record(1, 0).raw.held);
}

TEST(PadConfig, KeyCodesOutOfRangeAreIgnored) {
    Rig s(0);
    // 0x1000000 lies far past the 256-byte key table and must not index it. 0xFF would fit the
    // table but is not accepted as a key either.
    s.config.block.players[0].codes[common::kActionUp] = 0x1000000u;
    s.config.block.players[0].codes[common::kActionA] = 0xFFu;
    s.Apply();
    // With every key byte down, a binding to any table entry would show. D then proves that the
    // other bindings of this player still work.
    for (int k = 0; k < 256; ++k) s.devices.Key(k, true);
    s.Frame();
    EXPECT_EQ(0u, s.records.Record(0, 0).raw.held & Bit(InputBits::A));
    EXPECT_EQ(0u, s.records.Record(0, 0).raw.held & Bit(InputBits::Up));
    EXPECT_NE(0u, s.records.Record(0, 0).raw.held & Bit(InputBits::D));
}

}  // namespace

namespace {

// What a prompt names for an input bit: the player's key, or the pad's
// button when the player is on a joystick.
TEST(PadConfig, InputBitLabelsNameTheBoundKeyOrPadButton) {
    ConfigRecord config;
    struct Case {
        int player;
        int32_t bit;
        const char* label;
    };
    // Service, bit 30 and players other than 0 and 1 give an empty label.
    const Case kKeyboard[] = {
        {0, InputBits::B, "J"},        {0, InputBits::D, "K"},          {0, InputBits::Start, "Enter"},
        {0, InputBits::Back, "Backspace"}, {0, InputBits::Up, "W"},      {1, InputBits::B, "Num 4"},
        {1, InputBits::Start, "Num Enter"}, {1, InputBits::Left, "Left"}, {0, InputBits::Service, ""},
        {0, 30, ""},                   {2, InputBits::B, ""},           {-1, InputBits::B, ""},
    };
    for (const Case& c : kKeyboard)
        EXPECT_EQ(c.label, GameOptionsInput::InputBitLabel(config, c.player, c.bit)) << c.player << " bit " << c.bit;

    // Nothing is applied here: the label is looked up in the stored codes at the time of the call.
    config.block.players[0].codes[common::kActionB] = key::Space;  // a rebinding shows at once
    EXPECT_EQ("Space", GameOptionsInput::InputBitLabel(config, 0, InputBits::B));

    // Also replaces the Space binding with the default pad code, which is why B reads "Pad 1"
    // next. Labels count buttons from 1, so buttons[0] is "Pad 1".
    SetJoystick(config, 0, 0);
    EXPECT_EQ("Pad 1", GameOptionsInput::InputBitLabel(config, 0, InputBits::B)) << "A is button 1";
    EXPECT_EQ("Pad 3", GameOptionsInput::InputBitLabel(config, 0, InputBits::A)) << "X is button 3";
    // A direction has no button number on the pad, so the label is the direction's name.
    EXPECT_EQ("Up", GameOptionsInput::InputBitLabel(config, 0, InputBits::Up));
    EXPECT_EQ("Num 4", GameOptionsInput::InputBitLabel(config, 1, InputBits::B)) << "player 2 stays on keys";
}

}  // namespace

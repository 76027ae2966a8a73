// Game input records: masks, key repeat, bindings and board switches, the
// per-frame update of the twelve records, and the menu questions.
#include <gtest/gtest.h>

#include "input/GameInput.h"
#include "input/GameInputHistory.h"
#include "input/GameInputMenu.h"
#include "input/GameInputTimeline.h"
#include "board/Jvs.h"
#include "records/KeyMap.h"
#include "records/ModeInfo.h"
#include "platform/KeyCodes.h"
#include "tests/input/FakeInputBackend.h"
#include "tests/input/InputTestSupport.h"

namespace {

using inputtest::FakeDevices;
using inputtest::FramesText;

// Drives game input records one frame at a time and compares the masks and answers that come out
// with expected bits. Tests on a single record call ShiftMasks and then UpdateMasks, because
// pressed and released come from comparing the new held mask with the one just shifted away. Tests
// on the whole set feed switch bytes through TestBoard or keys through FakeDevices, then call
// UpdateAll or UpdateForNetplay. The Menu tests put masks on the process-wide menu records and ask
// the menu questions, so their fixture resets that shared state around each test.
constexpr uint32_t Bit(int32_t n) { return InputBit(n); }

// A board whose switch buffer the test fills.
class TestBoard : public CJVS_NULL {
public:
    // UpdateAll reads the switches only after a nonzero answer here, so clearing ready stands for
    // a board without fresh data.
    int32_t Poll() override { return ready ? 1 : 0; }
    // Both arguments are ignored and the board keeps ownership of the buffer, so a later Slot call
    // changes what the next update reads.
    const uint8_t* GetSwitchData(int32_t, int32_t) override { return buffer; }
    // A slot takes two bytes after kSwitchSlotOffset: slot 3 lands at offset + 6 and offset + 7.
    // The caller must keep both inside kSwitchBufferSize.
    void Slot(int slot, uint8_t b0, uint8_t b1) {
        buffer[IJVS::kSwitchSlotOffset + 2 * slot] = b0;
        buffer[IJVS::kSwitchSlotOffset + 2 * slot + 1] = b1;
    }
    bool ready = true;
    uint8_t buffer[IJVS::kSwitchBufferSize] = {};
};

// Holding C reports a repeat on the press frame, 20 frames later, and then every 5 frames. The
// release on frame 31 restarts the count, so frame 32 is a new press and the next repeat would be
// frame 52, past the end of the loop.
TEST(Records, KeyRepeatOnThePressFrameThen20And25) {
    CGameInput r;
    std::vector<int> repeats;
    for (int f = 0; f < 40; ++f) {
        r.ShiftMasks();
        r.UpdateMasks(f == 31 ? 0 : Bit(InputBits::C), false);
        if (r.IsRepeat(InputBits::C)) repeats.push_back(f);
    }
    EXPECT_EQ("0 20 25 30 32", FramesText(repeats)) << "a released frame restarts the delay";

    CGameInput plain;
    std::vector<int> noRepeat;
    for (int f = 0; f < 40; ++f) {
        plain.ShiftMasks();
        // True as the second argument turns the timed repeats off, which leaves only the press
        // frame.
        plain.UpdateMasks(Bit(InputBits::C), true);
        if (plain.IsRepeat(InputBits::C)) noRepeat.push_back(f);
    }
    EXPECT_EQ("0", FramesText(noRepeat));
}

// Pressed is what the new mask adds and released is what it drops. Going from A and Up to A and B
// gives pressed B and released Up; A is in both masks and so in neither result.
TEST(Records, MasksPressedReleased) {
    CGameInput r;
    r.ShiftMasks();
    r.UpdateMasks(Bit(InputBits::A) | Bit(InputBits::Up), false);
    // The shift has to come before the update. Without it the second frame would still be compared
    // with the empty mask from before the first, and A would count as pressed again.
    r.ShiftMasks();
    r.UpdateMasks(Bit(InputBits::A) | Bit(InputBits::B), false);
    EXPECT_EQ(Bit(InputBits::A) | Bit(InputBits::B), r.raw.held);
    EXPECT_EQ(Bit(InputBits::B), r.raw.pressed);
    EXPECT_EQ(Bit(InputBits::Up), r.raw.released);
    EXPECT_EQ(Bit(InputBits::A) | Bit(InputBits::Up), r.raw.previousHeld);
}

TEST(Records, FacingLeftTurnsLeftIntoForward) {
    CGameInput r;
    TimelineFighter left(0, 0);
    r.ShiftMasks();
    r.UpdateMasks(Bit(InputBits::Left) | Bit(InputBits::A), false);
    // Only the direction is turned; button A passes through unchanged, in pressed as well as in
    // held.
    r.MakeSideRelative(left);
    EXPECT_EQ(Bit(InputBits::Right) | Bit(InputBits::A), r.relative.pressed);
    EXPECT_EQ(Bit(InputBits::Right) | Bit(InputBits::A), r.relative.held);
    TimelineFighter right(1, 1);
    // The relative masks are derived from raw on each call. Had this call worked on the already
    // turned mask, it would have left Right in place of the raw Left.
    r.MakeSideRelative(right);
    EXPECT_EQ(r.raw.held, r.relative.held);
}

TEST(Records, BoardSwitchesAndOppositeDirections) {
    struct Case {
        uint8_t b0, b1;
        uint32_t mask;
    };
    // Each of the first rows sets one switch bit. Gachi answers to two bits of the second byte,
    // 0x80 and 0x04, and the two lowest bits of that byte give nothing. The last rows set opposite
    // directions together, for example 0x30 = 0x20 | 0x10.
    const Case cases[] = {
        {0x80, 0, Bit(InputBits::Start)},    {0x40, 0, Bit(InputBits::Service)},
        {0x20, 0, Bit(InputBits::Up)},       {0x10, 0, Bit(InputBits::Down)},
        {0x08, 0, Bit(InputBits::Left)},     {0x04, 0, Bit(InputBits::Right)},
        {0x02, 0, Bit(InputBits::A)},        {0x01, 0, Bit(InputBits::C)},
        {0, 0x80, Bit(InputBits::Gachi)},    {0, 0x40, Bit(InputBits::B)},
        {0, 0x20, Bit(InputBits::D)},        {0, 0x10, Bit(InputBits::Appeal)},
        {0, 0x08, Bit(InputBits::Throw)},    {0, 0x04, Bit(InputBits::Gachi)},
        {0, 0x03, 0},
        {0x30, 0, Bit(InputBits::Up)},       // up and down: up
        {0x0C, 0, Bit(InputBits::Left)},     // left and right: left
    };
    for (const Case& c : cases) {
        const uint8_t sw[2] = {c.b0, c.b1};
        // With no input device and no bindings, the two switch bytes are the only source of bits.
        EXPECT_EQ(c.mask, ReadInputBits(nullptr, sw, 0, nullptr, 0)) << std::hex << int(c.b0) << " " << int(c.b1);
    }
}

TEST(Records, BindingsReadTheirPad) {
    FakeDevices d;
    auto input = inputtest::MakeInput(d, CXDInput::kUseKeyboard);
    // Keys reach a record in two steps: this map turns a key into a pad bit, and the bindings turn
    // the pad bit into an input bit. J gives 0x80, which the default bindings read as A; Return
    // gives 0x1000, read as Start.
    const NextKeyMapEntry map[] = {{plat::key::A, 0x4}, {plat::key::D, 0x8}, {plat::key::J, 0x80},
                                   {plat::key::Return, 0x1000}, {0, 0}};
    input->SetKeyMap(1, map, std::size(map));
    d.Key(plat::key::J, true);
    d.Key(plat::key::Return, true);
    input->Update();
    const auto& def = CGameInput::kDefaultBindings;
    EXPECT_EQ(Bit(InputBits::A) | Bit(InputBits::Start), ReadInputBits(input.get(), nullptr, 1, def, 14));
    EXPECT_EQ(0u, ReadInputBits(input.get(), nullptr, 0, def, 14)) << "pad 0 has no map";

    d.Key(plat::key::A, true);
    d.Key(plat::key::D, true);
    input->Update();
    // J and Return are still down from the step above, so the mask 0xF keeps the four directions
    // and drops A and Start.
    EXPECT_EQ(Bit(InputBits::Left), ReadInputBits(input.get(), nullptr, 1, def, 14) & 0xF)
        << "left and right keys together give left";
}

TEST(Records, SetBindingsCopiesAndRejectsBadLists) {
    CGameInput r;
    InputBinding list[2] = {{0x1, InputBits::Start}, {0x2, InputBits::Back}};
    EXPECT_EQ(2, r.SetBindings(list, 2));
    list[0].inputBit = InputBits::A;
    EXPECT_EQ(InputBits::Start, r.Bindings()[0].inputBit) << "the record keeps its own copy";
    // A rejected list returns -1 and also empties the record, so the two bindings set earlier do
    // not survive the failed call.
    EXPECT_EQ(-1, r.SetBindings(list, -1));
    EXPECT_TRUE(r.Bindings().empty());
    EXPECT_EQ(-1, r.SetBindings(nullptr, 3));
    EXPECT_EQ(14, r.SetDefaultBindings());
}

// Switch slot n feeds record n of each enabled group, so one press on slot 0 shows up in group 0
// and group 2 alike.
TEST(Records, UpdateAllReadsEachSlotAndSkipsDisabledGroups) {
    GameInputs inputs;
    inputs.Reset();
    TestBoard board;
    board.Slot(0, 0x02, 0);     // slot 0: A
    board.Slot(3, 0x80, 0x40);  // slot 3: Start and B
    inputs.UpdateAll(nullptr, &board);
    EXPECT_EQ(Bit(InputBits::A), inputs.Record(0, 0).raw.pressed);
    EXPECT_EQ(Bit(InputBits::A), inputs.Record(2, 0).raw.held);
    EXPECT_EQ(Bit(InputBits::Start) | Bit(InputBits::B), inputs.Record(1, 3).raw.held);
    EXPECT_EQ(0u, inputs.Record(0, 1).raw.held);

    // A disabled group is neither shifted nor updated. Its record stays frozen on the first frame,
    // which is why A remains pressed there as well as held, while group 0 sees the release.
    inputs.groupDisabled[1] = 1;
    board.Slot(0, 0, 0);
    inputs.UpdateAll(nullptr, &board);
    EXPECT_EQ(0u, inputs.Record(0, 0).raw.held);
    EXPECT_EQ(Bit(InputBits::A), inputs.Record(0, 0).raw.released);
    EXPECT_EQ(Bit(InputBits::A), inputs.Record(1, 0).raw.held) << "disabled group keeps its masks";
    EXPECT_EQ(Bit(InputBits::A), inputs.Record(1, 0).raw.pressed);

    board.ready = false;
    // A is down in the buffer again, so a held mask of 0 can only mean that the switches were not
    // read.
    board.Slot(0, 0x02, 0);
    inputs.UpdateAll(nullptr, &board);
    EXPECT_EQ(0u, inputs.Record(0, 0).raw.held) << "a board that is not ready updates nothing";
    inputs.UpdateAll(nullptr, nullptr);
    EXPECT_EQ(0u, inputs.Record(0, 0).raw.held);

    CJVS_NULL null;
    board.ready = true;
    inputs.UpdateAll(nullptr, &null);
    EXPECT_EQ(0u, inputs.Record(0, 0).raw.held);
}

TEST(Records, NetplayUpdateHasNoRepeatAndInjectionSkipsDisabledGroups) {
    GameInputs inputs;
    inputs.Reset();
    TestBoard board;
    board.Slot(1, 0x01, 0);
    std::vector<int> repeats;
    // Thirty frames are long enough for UpdateAll to repeat at 20 and 25; the netplay update
    // reports the press frame alone.
    for (int f = 0; f < 30; ++f) {
        inputs.UpdateForNetplay(nullptr, &board);
        if (inputs.Record(0, 1).IsRepeat(InputBits::C)) repeats.push_back(f);
    }
    EXPECT_EQ("0", FramesText(repeats));

    inputs.groupDisabled[2] = 1;
    // Injection replaces the held mask instead of adding to it: C from the board is gone in groups
    // 0 and 1, while disabled group 2 still holds it.
    inputs.InjectPlayerInput(Bit(InputBits::D), 1);
    EXPECT_EQ(Bit(InputBits::D), inputs.Record(0, 1).raw.held);
    EXPECT_EQ(Bit(InputBits::D), inputs.Record(1, 1).raw.held);
    EXPECT_EQ(Bit(InputBits::C), inputs.Record(2, 1).raw.held);
    EXPECT_EQ(Bit(InputBits::D), inputs.Record(0, 1).raw.pressed) << "previous masks were not shifted";
    inputs.InjectPlayerInput(Bit(InputBits::D), 7);  // no such player: nothing
}

TEST(Records, ClearGivesANeutralHistory) {
    CGameInput r;
    r.raw.held = 5;
    r.newest = 7;
    r.tick = 9;
    r.holdCounter[2] = 4;
    // Set to a nonzero value so that the last check can tell a counter Clear leaves alone from one
    // it resets.
    r.repeatDelay[3] = 6;
    r.Clear();
    EXPECT_EQ(0u, r.raw.held);
    EXPECT_EQ(0, r.newest);
    EXPECT_EQ(0, r.tick);
    EXPECT_EQ(0, r.holdCounter[2]);
    EXPECT_EQ(DirectionCode::Neutral, r.HistoryAt(0).code);
    EXPECT_EQ(6, r.repeatDelay[3]) << "repeat counters are not part of the history block";
}

class Menu : public ::testing::Test {
protected:
    // The records and the active menu device outlive a test, so a mask left behind would answer
    // the next test's questions.
    void SetUp() override {
        GetGameInputs().Reset();
        for (CGameInput& r : GetGameInputs().records) r.Clear();
        kdcs::GetKDCSInfo().SetMenuDevice(0);
    }
    void TearDown() override { SetUp(); }
    // Advances one menu record by one frame; the others keep their masks. Calling it twice with
    // the same mask therefore makes a held button that is no longer pressed.
    static void Device(int n, uint32_t mask) {
        CGameInput& r = GetGameInputs().Record(GameInputs::kMenuGroup, n);
        r.ShiftMasks();
        r.UpdateMasks(mask, false);
    }
};

TEST_F(Menu, DevicesKindsAndLists) {
    Device(2, Bit(InputBits::D) | Bit(InputBits::Up));
    // On the first frame of a press kinds 0, 1 and 2 all answer true, so these checks do not tell
    // them apart.
    EXPECT_TRUE(IsMenuInput(2, InputBits::Up, 0));
    EXPECT_TRUE(IsMenuInput(2, InputBits::Up, 1));
    EXPECT_TRUE(IsMenuInput(2, InputBits::Up, 2));
    EXPECT_FALSE(IsMenuInput(2, InputBits::Up, 3)) << "unknown kind";
    EXPECT_FALSE(IsMenuInput(1, InputBits::Up, 0));
    EXPECT_TRUE(IsMenuDecidePressed(2));
    EXPECT_TRUE(IsMenuButtonDPressed(2));
    EXPECT_FALSE(IsMenuDecidePressed(0));
    EXPECT_TRUE(IsMenuDecidePressedAny()) << "device 5 asks all four";
    EXPECT_TRUE(IsMenuUpHeldAny());
    EXPECT_FALSE(IsMenuCancelPressedAny());
    // The active device is still 0, whose record is empty; pointing it at 2 makes the same
    // questions answer true without new input.
    EXPECT_FALSE(IsMenuDecidePressedActive());
    kdcs::GetKDCSInfo().SetMenuDevice(2);
    EXPECT_TRUE(IsMenuDecidePressedActive());
    EXPECT_TRUE(IsMenuUpRepeatActive());
    // Device 5 is left out because it is a valid number that asks the four menu records together;
    // 4 is the first number past them.
    for (int bad : {-1, 4, 6, 12, 1000}) {
        EXPECT_FALSE(IsMenuHeld(InputBits::Up, bad)) << bad;
        EXPECT_FALSE(IsMenuInput(bad, InputBits::Up, 0)) << bad;
        EXPECT_FALSE(GetMenuPressedButton(bad, nullptr)) << bad;
    }
    kdcs::GetKDCSInfo().SetMenuDevice(9);
    EXPECT_FALSE(IsMenuDecidePressedActive()) << "an active device out of range answers false";

    Device(2, Bit(InputBits::D) | Bit(InputBits::Up));
    EXPECT_FALSE(IsMenuDecidePressed(2)) << "pressed on its first frame only";
    EXPECT_TRUE(IsMenuDecideHeld(2));
    // A is up and D is down, so the answer has to come from the last entry of a list that carries
    // no end mark.
    const int32_t unended[] = {InputBits::A, InputBits::D};
    EXPECT_TRUE(IsMenuAnyHeld(2, unended));
}

// Keys every menu answers beside the bound ones: only on the active menu
// device's menu record, never on the fighters' records, and not in lock-step
// play.
TEST_F(Menu, EnterSpaceBackspaceAndArrowsReachTheActiveMenuRecordOnly) {
    struct Case {
        const char* what;
        uint32_t key;
        int32_t menuDevice;
        bool keys, arrows;
        uint32_t menu0, menu1;  // held on menu records 0 and 1
    };
    const Case kCases[] = {
        {"Enter confirms", plat::key::Return, 0, true, true, Bit(InputBits::B), 0},
        {"Space confirms", plat::key::Space, 0, true, true, Bit(InputBits::B), 0},
        {"Backspace goes back", plat::key::Back, 0, true, true, Bit(InputBits::D), 0},
        {"Up moves", plat::key::Up, 0, true, true, Bit(InputBits::Up), 0},
        {"Right moves", plat::key::Right, 0, true, true, Bit(InputBits::Right), 0},
        {"arrows stay off", plat::key::Down, 0, true, false, 0, 0},
        {"Enter still confirms", plat::key::Return, 0, true, false, Bit(InputBits::B), 0},
        {"all keys off", plat::key::Return, 0, false, true, 0, 0},
        {"second device", plat::key::Space, 1, true, true, 0, Bit(InputBits::B)},
        {"no such device", plat::key::Space, 7, true, true, 0, 0},
        {"an unlisted key", plat::key::Q, 0, true, true, 0, 0},
    };
    for (const Case& c : kCases) {
        FakeDevices d;
        auto input = inputtest::MakeInput(d, CXDInput::kUseKeyboard);
        GameInputs inputs;
        inputs.Reset();
        inputs.menuKeys = c.keys;
        inputs.menuArrows = c.arrows;
        kdcs::GetKDCSInfo().SetMenuDevice(c.menuDevice);
        // A ready board with no switch down: UpdateAll needs one to update the records, and with
        // no key map set the expected bits can come only from the menu keys.
        TestBoard board;
        d.Key(c.key, true);
        input->Update();
        inputs.UpdateAll(input.get(), &board);
        EXPECT_EQ(c.menu0, inputs.Record(GameInputs::kMenuGroup, 0).raw.held) << c.what;
        EXPECT_EQ(c.menu1, inputs.Record(GameInputs::kMenuGroup, 1).raw.held) << c.what;
        for (int g : {GameInputs::kPlayerGroup, GameInputs::kSecondGroup})
            for (int slot = 0; slot < 2; ++slot)
                EXPECT_EQ(0u, inputs.Record(g, slot).raw.held) << c.what << ": fighters' record " << g << "/" << slot;
        // The key is still down here, so the empty record comes from the netplay update leaving
        // the menu keys out.
        inputs.UpdateForNetplay(input.get(), &board);
        EXPECT_EQ(0u, inputs.Record(GameInputs::kMenuGroup, 0).raw.held) << c.what << ": lock-step play";
    }
    // Held arrows repeat like any bound direction.
    FakeDevices d;
    auto input = inputtest::MakeInput(d, CXDInput::kUseKeyboard);
    GameInputs inputs;
    // menuArrows is not set here; the repeats below show that it is on after Reset.
    inputs.Reset();
    kdcs::GetKDCSInfo().SetMenuDevice(0);
    TestBoard board;
    d.Key(plat::key::Down, true);
    std::vector<int> repeats;
    for (int f = 0; f < 30; ++f) {
        input->Update();
        inputs.UpdateAll(input.get(), &board);
        if (inputs.Record(GameInputs::kMenuGroup, 0).IsRepeat(InputBits::Down)) repeats.push_back(f);
    }
    EXPECT_EQ("0 20 25", FramesText(repeats));
}

TEST_F(Menu, PressedButtonIsTheLowestFrom4To16) {
    int32_t out = -1;
    EXPECT_FALSE(GetMenuPressedButton(1, &out));
    // A false answer leaves the caller's variable as it was.
    EXPECT_EQ(-1, out);
    // Up lies below the searched range and is passed over; of the two buttons left, B has the
    // lower number.
    Device(1, Bit(InputBits::Up) | Bit(InputBits::Start) | Bit(InputBits::B));
    EXPECT_TRUE(GetMenuPressedButton(1, &out));
    EXPECT_EQ(InputBits::B, out);
    Device(1, Bit(InputBits::Service));
    EXPECT_TRUE(GetMenuPressedButton(1, &out));
    EXPECT_EQ(InputBits::Service, out);
    kdcs::GetKDCSInfo().SetMenuDevice(1);
    // Service is still held from the frame before, so C is the only new press.
    Device(1, Bit(InputBits::Service) | Bit(InputBits::C));
    EXPECT_TRUE(GetMenuPressedButtonActive(&out));
    EXPECT_EQ(InputBits::C, out);
}

}  // namespace

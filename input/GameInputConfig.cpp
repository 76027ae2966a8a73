/*
 * Connects the stored device and key settings to the input engine in two passes, and names the
 * assigned controls for prompts. The first pass gives keyboard players a map from keys to pad bits
 * and rewrites the settings of a player whose joystick is absent. The second points the input
 * records at the pads and chooses their bindings. It takes the device byte as it stands, without
 * asking the device again, so the first pass must have run. The labels read the same settings and
 * follow the rewrite.
 */
#include "input/GameInputConfig.h"

#include "records/ConfigRecord.h"
#include "input/GameInput.h"
#include "platform/KeyCodes.h"
#include "common/SettingFile.h"
#include "engine/XDInput.h"

namespace GameOptionsInput {
namespace {

using common::Action;

// Pad bits of each action on a keyboard map. The Back key presses only its
// own bit, as a joystick's Back button does.
constexpr struct {
    Action action;
    uint32_t bits;
} kKeyboardMap[] = {
    {common::kActionUp, 0x1},        {common::kActionDown, 0x2},     {common::kActionLeft, 0x4},
    {common::kActionRight, 0x8},     {common::kActionC, 0x10},       {common::kActionD, 0x20},
    {common::kActionB, 0x40},        {common::kActionA, 0x80},       {common::kActionGachi, 0x800},
    {common::kActionHeatUp, 0x100},  {common::kActionAppeal, 0x200}, {common::kActionThrow, 0x400},
    {common::kActionStart, 0x1000},  {common::kActionBack, 0x2000},
};

// The input bit of each action, in the settings file's action order.
constexpr int32_t kActionBits[common::kActionCount] = {
    InputBits::Up,     InputBits::Down,   InputBits::Left,  InputBits::Right,  InputBits::A,
    InputBits::B,      InputBits::C,      InputBits::D,     InputBits::Gachi,  InputBits::Appeal,
    InputBits::Throw,  InputBits::HeatUp, InputBits::Start, InputBits::Back,
};

// Joystick n of the player's device byte when it names one a pad can hold.
int JoystickOf(const ConfigRecord& config, int p) {
    const int n = config.PlayerJoystick(p);
    // Callers read a negative result as a keyboard player, so a number past the last controller
    // also ends on the keyboard.
    return n >= 0 && n < CXDInput::kMaxControllers ? n : -1;
}

}  // namespace

void ApplyPadConfig(ConfigRecord& config, CXDInput& device) {
    int pad = 0;
    for (int p = 0; p < common::kSettingPlayerCount; ++p) {
        // Kept before the device byte is overwritten below; afterwards both kinds of player would
        // read as keyboard and the default keys could not be chosen.
        const bool namesJoystick = config.PlayerDevice(p) != common::kDeviceKeyboard;
        const int n = JoystickOf(config, p);
        // Joysticks count from 0: with one controller found, n = 0 stays on its joystick and n = 1
        // falls through to the keyboard.
        if (n >= 0 && device.ControllerCount() > n) continue;
        const bool useDefaults = namesJoystick;
        if (namesJoystick) {
            // Now a keyboard player: the keys he presses are the default ones,
            // and so are the ones the prompts and the key configuration show.
            config.block.players[p].device = common::kDeviceKeyboard;
            for (int a = 0; a < common::kActionCount; ++a)
                config.block.players[p].codes[a] = config.block.players[p].defaultKeys[a];
        }

        // One entry more than the table holds stays zero, and the size passed to SetKeyMap counts
        // it.
        NextKeyMapEntry map[std::size(kKeyboardMap) + 1] = {};
        for (size_t i = 0; i < std::size(kKeyboardMap); ++i) {
            const Action a = kKeyboardMap[i].action;
            map[i].key = useDefaults ? config.DefaultKeyboardCode(p, a) : config.KeyboardCode(p, a);
            map[i].bits = kKeyboardMap[i].bits;
        }
        device.SetKeyMap(pad, map, std::size(map));
        ++pad;
    }
    if (pad == common::kSettingPlayerCount) device.EnableControllers(false);
}

void ApplyKeyConfig(const ConfigRecord& config, GameInputs& records) {
    int keyboardPad = 0;
    for (int p = 0; p < common::kSettingPlayerCount; ++p) {
        const int n = JoystickOf(config, p);
        // Joystick 0 reads pad 1, which leaves pad 0 to a lone keyboard player. Keyboard pads are
        // numbered in the same player order as in ApplyPadConfig, so each player meets his own
        // map.
        const int pad = n >= 0 ? n + 1 : keyboardPad++;
        InputBinding bindings[common::kActionCount];
        if (n >= 0) {
            for (int a = 0; a < common::kActionCount; ++a)
                bindings[a] = InputBinding{config.block.players[p].codes[a], kActionBits[a]};
        }
        for (int group = 0; group < GameInputs::kGroups; ++group) {
            CGameInput& r = records.Record(group, p);
            r.deviceIndex = pad;
            if (n >= 0) r.SetBindings(bindings, common::kActionCount);
            else r.SetDefaultBindings();
        }
    }
}

std::string InputBitLabel(const ConfigRecord& config, int p, int32_t inputBit) {
    if (p < 0 || p >= common::kSettingPlayerCount) return {};
    int action = -1;
    // The position in kActionBits is the action number, so the table must keep the order of the
    // actions.
    for (int a = 0; a < common::kActionCount && action < 0; ++a)
        if (kActionBits[a] == inputBit) action = a;
    if (action < 0) return {};
    if (JoystickOf(config, p) < 0) return std::string(plat::KeyName(config.KeyboardCode(p, action)));
    const uint32_t code = config.block.players[p].codes[static_cast<size_t>(action)];
    static constexpr const char* kDirections[4] = {"Up", "Down", "Left", "Right"};
    // A direction is a single low bit: code 0x4 matches at d = 2 and gives Left.
    for (int d = 0; d < 4; ++d)
        if (code == (1u << d)) return kDirections[d];
    for (int n = 1; n <= 10; ++n)
        if (code == (PadBit::Button1 << (n - 1))) return "Pad " + std::to_string(n);
    return {};
}

}  // namespace GameOptionsInput

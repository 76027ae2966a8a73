// Player action maps and the launcher's configuration: defaults, the
// settings file round trips and the validity test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/PadCodes.h"
#include "common/SettingFile.h"
#include "launcher/GameConfig.h"
#include "platform/Joystick.h"
#include "platform/os.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/TestSupport.h"

using plat::VirtualJoystick;

namespace {

// Checks the player action maps and the launcher's configuration against a 252-byte settings
// record that the tests build and edit byte by byte. Most file tests start from GoldenDefaults,
// patch some bytes, load the result from a temporary folder and serialize it again to compare.
// Each player has a block of a device number, 14 action codes and 14 default keys, player 1 from
// 0x0C and player 2 from 0x80. Rig supplies the device manager that the configurations and maps
// take their devices from.
void SetLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened to unsigned before the shift, because a value of 0x80 or more
    // shifted by 24 would not fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Indexed by action number: entry 0 is Up, so 0x11 is player 1's Up key, which is shown as W.
const uint32_t kP1[14] = {0x11, 0x1F, 0x1E, 0x20, 0x16, 0x24, 0x17, 0x25, 0x18, 0x26, 0x08, 0x09, 0x1C, 0x0E};
const uint32_t kP2[14] = {0xC8, 0xD0, 0xCB, 0xCD, 0x47, 0x4B, 0x48, 0x4C, 0x49, 0x4D, 0x4F, 0x50, 0x9C, 0x4A};

std::vector<uint8_t> GoldenDefaults() {
    std::vector<uint8_t> b(252, 0);
    // Bytes 0 and 1 are the tag 0x102, low byte first. Byte 4 is the screen resolution, 7 the text
    // language and 8 the audio language.
    b[0] = 0x02; b[1] = 0x01; b[4] = 1; b[7] = 1; b[8] = 1; b[9] = 2;
    for (int a = 0; a < 14; ++a) {
        // The codes in use and the default keys start out equal. In player 1's block the last code
        // is at 0x0C + 4 + 52 = 0x44, right before the default keys at 0x48.
        SetLE32(b, 0x0C + 4 + 4 * a, kP1[a]);
        SetLE32(b, 0x0C + 0x3C + 4 * a, kP1[a]);
        SetLE32(b, 0x80 + 4 + 4 * a, kP2[a]);
        SetLE32(b, 0x80 + 0x3C + 4 * a, kP2[a]);
    }
    return b;
}

// Writes to the same out.cfg on each call, replacing the earlier file; the joystick test later
// loads it by that name. A failed write or read is reported, and the test goes on with the bytes
// it has.
std::vector<uint8_t> Serialized(GameConfig& config, const kdtest::TempDir& dir) {
    const std::string path = dir.File("out.cfg");
    EXPECT_TRUE(config.serialize(path.c_str()));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(plat::ReadWholeFile(path, bytes));
    return bytes;
}

// Devices attached for one test, plus a manager initialised over them.
struct Rig {
    // The joysticks must be attached before init looks for devices. Its result is kept in count so
    // that a test can check they were found.
    explicit Rig(int joysticks) {
        launchertest::App();
        for (int i = 0; i < joysticks; ++i)
            pads.push_back(std::make_unique<VirtualJoystick>(VirtualJoystick::Kind::GameController, 6, 15, 1));
        count = manager.init();
    }
    // Declared before the manager, so they are destroyed after it and the manager never outlives
    // the joysticks it was initialised over.
    std::vector<std::unique_ptr<VirtualJoystick>> pads;
    InputDeviceManager manager;
    int count = 0;
};

}  // namespace

TEST(GameConfig, DefaultsWriteTheGoldenRecord) {
    Rig rig(0);
    GameConfig config(&rig.manager);
    kdtest::TempDir dir("cfg");
    EXPECT_FALSE(config.load(dir.File("setting.cfg").c_str())) << "no file";
    // The failed load left the defaults in place, so saving still gives the complete default
    // record.
    EXPECT_EQ(GoldenDefaults(), Serialized(config, dir));
    EXPECT_EQ(GameConfig::kValid, config.validate());
    EXPECT_EQ(2, config.playerCount());
    EXPECT_EQ(QStringLiteral("W"), config.actionMap(0).actionCodeName(common::kActionUp));
    EXPECT_EQ(QStringLiteral("Num Enter"), config.actionMap(1).actionCodeName(common::kActionStart));
}

TEST(GameConfig, LoadReadsAsTheGameDoes) {
    Rig rig(0);
    kdtest::TempDir dir("cfg");
    std::vector<uint8_t> bytes = GoldenDefaults();
    bytes[4] = 9;     // resolution outside the list: the game's default
    bytes[7] = 6;     // Korean
    bytes[8] = 3;
    bytes[6] = 1;
    // These five bytes follow player 2's block, which ends at 0x80 + 4 + 2 * 56 = 0xF4.
    for (int i = 0; i < 5; ++i) bytes[0xF4 + i] = 1;
    SetLE32(bytes, 0x0C + 4, 0x2C);  // player 1 Up = Z

    GameConfig shortConfig(&rig.manager);
    // One byte short of the full record is enough for load to refuse the file.
    std::vector<uint8_t> shortBytes(bytes.begin(), bytes.begin() + 251);
    EXPECT_FALSE(shortConfig.load(dir.Write("short.cfg", shortBytes).c_str()));
    std::vector<uint8_t> gameDefaults = GoldenDefaults();
    // A file that exists but is refused differs from a missing one: byte 5 is saved as 1 instead
    // of 0.
    gameDefaults[5] = 1;
    EXPECT_EQ(gameDefaults, Serialized(shortConfig, dir)) << "a short file: what the game runs with";

    std::vector<uint8_t> wrongTag = bytes;
    wrongTag[0] = 0x01;  // tag 0x101
    GameConfig tagConfig(&rig.manager);
    EXPECT_FALSE(tagConfig.load(dir.Write("tag.cfg", wrongTag).c_str()));
    EXPECT_EQ(gameDefaults, Serialized(tagConfig, dir)) << "the game does not take another tag";

    std::vector<uint8_t> longer = bytes;
    // Bytes past the 252 of the record are ignored on loading and are not written back.
    longer.resize(300, 0xFF);
    GameConfig config(&rig.manager);
    ASSERT_TRUE(config.load(dir.Write("long.cfg", longer).c_str()));
    EXPECT_EQ(1, config.getScreenResolution());
    EXPECT_EQ(6, config.getTextLanguage());
    EXPECT_EQ(3, config.getAudioLanguage());
    EXPECT_TRUE(config.isFpsDisplayEnabled());
    EXPECT_TRUE(config.isCharactersUnlocked());
    std::vector<uint8_t> expected = bytes;
    // Resolution 9 was replaced by 1 on loading; the other patched bytes come back unchanged.
    expected[4] = 1;
    EXPECT_EQ(expected, Serialized(config, dir));

    // Slots take any byte; the file never gets one that names nothing.
    config.setScreenResolution(-1);
    // One above the highest text language loaded so far, 6. It is saved as 1, like the two other
    // values that name nothing.
    config.setTextLanguage(7);
    config.setAudioLanguage(200);
    std::vector<uint8_t> clamped = Serialized(config, dir);
    EXPECT_EQ(1, clamped[4]);
    EXPECT_EQ(1, clamped[7]);
    EXPECT_EQ(1, clamped[8]);
}

TEST(GameConfig, JoystickCodesRoundTripAsMasks) {
    Rig rig(2);
    ASSERT_EQ(2, rig.count);
    kdtest::TempDir dir("cfg");
    GameConfig config(&rig.manager);
    JoystickDevice* pad = rig.manager.joystick(1);
    PlayerActionMap& map = config.actionMap(1);
    map.setDevice(pad);
    // Code n is stored as the mask 1 << (n - 1), so 3 becomes 4 and 32 becomes 0x80000000. The
    // last two codes, 0 and 33, lie just outside that range and are stored as 0.
    const int codes[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 31, 32, 0, 33};
    for (int a = 0; a < 14; ++a) map.setEntry(a, {pad, codes[a]});
    const std::vector<uint8_t> bytes = Serialized(config, dir);
    EXPECT_EQ(3, bytes[0x80]) << "joystick 1";
    for (int a = 0; a < 12; ++a)
        EXPECT_EQ(1u << (codes[a] - 1), LE32(bytes, 0x80 + 4 + 4 * a)) << "action " << a;
    EXPECT_EQ(0u, LE32(bytes, 0x80 + 4 + 4 * 12)) << "code 0 has no bit";
    EXPECT_EQ(0u, LE32(bytes, 0x80 + 4 + 4 * 13)) << "code 33 has no bit";
    EXPECT_EQ(kP2[0], LE32(bytes, 0x80 + 0x3C)) << "default keys stay keyboard codes";

    // Shares the manager with the first configuration, so the loaded device can be compared by
    // pointer.
    GameConfig back(&rig.manager);
    ASSERT_TRUE(back.load(dir.File("out.cfg").c_str()));
    EXPECT_EQ(pad, back.actionMap(1).device());
    for (int a = 0; a < 12; ++a) EXPECT_EQ(codes[a], back.actionMap(1).entry(a)->code) << "action " << a;
    // Action 12 was saved as mask 0, which loads as code 0 and has no button name.
    EXPECT_EQ(QStringLiteral("Undefined"), back.actionMap(1).actionCodeName(12));

    // Mask 0 loads as 0, several bits as the lowest.
    std::vector<uint8_t> edited = bytes;
    SetLE32(edited, 0x80 + 4, 0);
    // Action 1 gets 0x0C, bits 2 and 3; the lower one, bit 2, gives code 3.
    SetLE32(edited, 0x80 + 8, 0x0C);
    ASSERT_TRUE(back.load(dir.Write("edited.cfg", edited).c_str()));
    EXPECT_EQ(0, back.actionMap(1).entry(0)->code);
    EXPECT_EQ(3, back.actionMap(1).entry(1)->code);
}

TEST(GameConfig, AbsentJoystickLeavesThePlayerAsItWas) {
    Rig rig(2);
    kdtest::TempDir dir("cfg");
    std::vector<uint8_t> bytes = GoldenDefaults();
    // Only two joysticks are attached, so this one cannot be found. The player's block is then
    // passed over as a whole: the changed Up code on the next line is not taken over either, and
    // saving gives the defaults again.
    bytes[0x0C] = 7;  // joystick 3
    SetLE32(bytes, 0x0C + 4, 0x10);
    bytes[0x80] = 0xFF;  // -1: no joystick either
    GameConfig config(&rig.manager);
    ASSERT_TRUE(config.load(dir.Write("s.cfg", bytes).c_str()));
    EXPECT_EQ(rig.manager.keyboard().get(), config.actionMap(0).device());
    EXPECT_EQ(rig.manager.keyboard().get(), config.actionMap(1).device());
    EXPECT_EQ(GoldenDefaults(), Serialized(config, dir));
}

TEST(GameConfig, ValidateNamesSharedDevicesAndDuplicates) {
    Rig rig(1);
    KeyboardDevice* kb = rig.manager.keyboard().get();
    JoystickDevice* pad = rig.manager.joystick(0);
    ASSERT_TRUE(pad);
    {
        GameConfig c(&rig.manager);
        c.actionMap(0).setDevice(pad);
        // Both players now also have the same default pad codes, so this shows that a shared
        // device is reported ahead of duplicate codes.
        c.actionMap(1).setDevice(pad);
        EXPECT_EQ(GameConfig::kSharedDevice, c.validate());
    }
    {
        GameConfig c(&rig.manager);
        c.actionMap(1).setEntry(common::kActionUp, {kb, 0x11});
        EXPECT_EQ(GameConfig::kDuplicateCodes, c.validate()) << "same key for both players' Up";
    }
    {
        GameConfig c(&rig.manager);
        // Between players only the same action is compared, so one key under two different actions
        // is accepted.
        c.actionMap(1).setEntry(common::kActionDown, {kb, 0x11});
        EXPECT_EQ(GameConfig::kValid, c.validate()) << "player 1 Up and player 2 Down share W";
    }
    {
        GameConfig c(&rig.manager);
        c.actionMap(0).setDevice(pad);
        // Code 1 is already on another action in the joystick's default table, so this one change
        // makes a duplicate within the player.
        c.actionMap(0).setEntry(common::kActionA, {pad, 1});
        EXPECT_EQ(GameConfig::kDuplicateCodes, c.validate()) << "one player, two actions, one button";
    }
}

TEST(PlayerActionMap, TablesPerJoystick) {
    // Two joysticks more than a map has tables for, so both sides of the limit of ten are covered.
    Rig rig(12);
    ASSERT_EQ(12, rig.count);
    PlayerActionMap map(rig.manager);
    EXPECT_EQ(rig.manager.keyboard().get(), map.device());
    for (int k = 0; k < 10; ++k) {
        const auto* table = map.joystickTable(rig.manager.joystick(k));
        ASSERT_TRUE(table) << "joystick " << k;
        for (int a = 0; a < 14; ++a) EXPECT_EQ(common::kDefaultPadCodes[a], (*table)[a].code);
    }
    JoystickDevice* eleventh = rig.manager.joystick(10);
    EXPECT_EQ(nullptr, map.joystickTable(eleventh));
    EXPECT_EQ(nullptr, map.joystickTable(rig.manager.joystick(11)));

    map.setDevice(eleventh);
    // Without a table the entry is dropped. The map then has no entries to compare, so it reports
    // no duplicate and counts as unique.
    map.setEntry(0, {eleventh, 5});
    EXPECT_EQ(nullptr, map.entry(0));
    EXPECT_EQ(QString(), map.actionCodeName(0));
    EXPECT_FALSE(map.isDuplicated(0));
    EXPECT_TRUE(map.hasUniqueCodes());

    map.setDevice(nullptr);
    EXPECT_EQ(eleventh, map.device()) << "none is ignored";

    JoystickDevice* first = rig.manager.joystick(0);
    map.setDevice(first);
    map.setEntry(4, {first, 20});
    // Each device has its own table, so going to the keyboard and back keeps code 20 on action 4.
    map.setDevice(rig.manager.keyboard().get());
    map.setDevice(first);
    EXPECT_EQ(20, map.entry(4)->code);
    EXPECT_EQ(QStringLiteral("Button 01"), map.actionCodeName(5));

    // Actions 4 and 5 now share code 20, and both are reported, not just the later one.
    map.setEntry(5, {first, 20});
    EXPECT_TRUE(map.isDuplicated(4));
    EXPECT_TRUE(map.isDuplicated(5));
    EXPECT_FALSE(map.isDuplicated(6));
    EXPECT_FALSE(map.hasUniqueCodes());
}

TEST(PlayerActionMap, ConflictsNeedTheSameDeviceAndAction) {
    Rig rig(1);
    KeyboardDevice* kb = rig.manager.keyboard().get();
    PlayerActionMap a(rig.manager), b(rig.manager);
    for (int i = 0; i < 14; ++i) {
        // The two maps use 0x10 to 0x1D and 0x30 to 0x3D, so they start with no key in common.
        a.setEntry(i, {kb, 0x10 + i});
        b.setEntry(i, {kb, 0x30 + i});
    }
    EXPECT_FALSE(a.conflictsWith(b));
    // 0x14 is action 4 in the first map but goes on action 3 here; the conflict appears only once
    // action 4 has it too.
    b.setEntry(3, {kb, 0x10 + 4});
    EXPECT_FALSE(a.conflictsWith(b)) << "same key, different action";
    b.setEntry(4, {kb, 0x10 + 4});
    EXPECT_TRUE(a.conflictsWith(b));
    EXPECT_TRUE(b.conflictsWith(a));

    b.setDevice(rig.manager.joystick(0));
    EXPECT_FALSE(a.conflictsWith(b)) << "keyboard and joystick never conflict";
    // The maps now use their joystick tables, which still hold the same default codes, so the
    // keyboard entries set above no longer matter.
    a.setDevice(rig.manager.joystick(0));
    EXPECT_TRUE(a.conflictsWith(b)) << "both on the joystick's default codes";
}

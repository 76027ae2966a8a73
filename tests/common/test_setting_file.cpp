// The settings-file codec shared by the game and the launcher.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/KeyCodes.h"
#include "common/PadCodes.h"
#include "common/SettingFile.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"

using namespace common;
using namespace plat;

namespace {

// Writes the lowest byte first whatever the byte order of the host: 0x01020304 becomes 04 03 02
// 01. The caller must leave four bytes of room at the offset.
void SetLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The default record, byte by byte, from the table of default keys.
std::vector<uint8_t> GoldenDefaults() {
    // Both tables are indexed by action, so their order is part of the file format: index 1 is
    // Down (0x1F for player 1) and index 12 is Start (0x9C for player 2).
    const uint32_t p1[14] = {0x11, 0x1F, 0x1E, 0x20, 0x16, 0x24, 0x17, 0x25, 0x18, 0x26, 0x08, 0x09, 0x1C, 0x0E};
    const uint32_t p2[14] = {0xC8, 0xD0, 0xCB, 0xCD, 0x47, 0x4B, 0x48, 0x4C, 0x49, 0x4D, 0x4F, 0x50, 0x9C, 0x4A};
    // Bytes not set below stay 0, among them both device bytes (0 is the keyboard), the
    // full-screen byte and the five debug bytes at 0xF4.
    std::vector<uint8_t> b(252, 0);
    b[0] = 0x02; b[1] = 0x01;
    b[4] = 1;    // 1280x720
    b[7] = 1;    // English
    b[8] = 1;    // audio English
    b[9] = 2;    // players
    for (int a = 0; a < 14; ++a) {
        // A player block is a device byte padded to 4, then 14 codes, then 14 default keys. 4 + 14
        // * 4 = 0x3C is where the defaults start, and 0x3C + 56 = 0x74 is the block size, so
        // player 2 starts at 0x0C + 0x74 = 0x80 and the debug bytes at 0x80 + 0x74 = 0xF4.
        SetLE32(b, 0x0C + 4 + 4 * a, p1[a]);
        SetLE32(b, 0x0C + 0x3C + 4 * a, p1[a]);
        SetLE32(b, 0x80 + 4 + 4 * a, p2[a]);
        SetLE32(b, 0x80 + 0x3C + 4 * a, p2[a]);
    }
    return b;
}

std::vector<uint8_t> ToVector(const SettingBytes& b) { return {b.begin(), b.end()}; }

}  // namespace

TEST(SettingFile, DefaultsEncodeToTheGoldenRecord) {
    // A round trip alone would pass if encoder and decoder shared a wrong offset. Comparing with
    // bytes placed by hand catches that.
    EXPECT_EQ(GoldenDefaults(), ToVector(EncodeSettingRecord(DefaultSettingRecord())));
}

TEST(SettingFile, EveryFieldLandsAtItsOffset) {
    SettingRecord r = DefaultSettingRecord();
    // The codec is expected to carry values through unchecked: this tag and a player count of 9
    // must survive the round trip below. Judging the tag is left to IsGameSettingFile, and
    // replacing bad values to ReadGameSettings.
    r.tag = 0xA1B2C3D4;
    r.resolution = 3; r.fullScreen = 1; r.showFps = 1; r.textLanguage = 6; r.audioLanguage = 4;
    r.playerCount = 9;
    r.players[1].device = 0x05;
    r.players[1].codes[13] = 0x80000000u;
    r.players[0].defaultKeys[0] = 0x01020304;
    r.p1Invincible = 1; r.p2Invincible = 2; r.allScenariosUnlocked = 3; r.galleryUnlocked = 4;
    r.allCharactersUnlocked = 5;
    const SettingBytes b = EncodeSettingRecord(r);
    EXPECT_EQ(0xD4, b[0]); EXPECT_EQ(0xA1, b[3]);
    EXPECT_EQ(3, b[4]); EXPECT_EQ(1, b[5]); EXPECT_EQ(1, b[6]); EXPECT_EQ(6, b[7]);
    EXPECT_EQ(4, b[8]); EXPECT_EQ(9, b[9]);
    EXPECT_EQ(0, b[10]); EXPECT_EQ(0, b[11]);
    EXPECT_EQ(5, b[0x80]);
    // The top byte of player 2's last code, at 0x80 + 4 + 52 + 3 = 0xBB. Only that byte of
    // 0x80000000 is not zero, so a wrong byte order would show here.
    EXPECT_EQ(0x80, b[0x80 + 4 + 4 * 13 + 3]);
    EXPECT_EQ(0x04, b[0x0C + 0x3C]); EXPECT_EQ(0x01, b[0x0C + 0x3C + 3]);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(i + 1, b[0xF4 + i]) << "debug byte " << i;
    // These three bytes pad the record from the last debug byte at 0xF8 up to its full 252 (0xFC)
    // bytes.
    EXPECT_EQ(0, b[0xF9]); EXPECT_EQ(0, b[0xFA]); EXPECT_EQ(0, b[0xFB]);

    SettingRecord back;
    ASSERT_TRUE(DecodeSettingRecord(b.data(), b.size(), back));
    EXPECT_EQ(r, back);
}

TEST(SettingFile, DecodeNeedsAtLeast252BytesAndReadsOnlyThose) {
    std::vector<uint8_t> bytes = GoldenDefaults();
    bytes[4] = 2;
    SettingRecord out;
    // 77 differs from the 2 stored in the bytes, so a decoder that wrote fields before checking
    // the length would be noticed.
    out.resolution = 77;
    EXPECT_FALSE(DecodeSettingRecord(bytes.data(), 251, out));
    EXPECT_EQ(77, out.resolution) << "a short record changes nothing";
    EXPECT_FALSE(DecodeSettingRecord(nullptr, 252, out));

    // The 0xEE tail stands for extra data after the record. Encoding the result again must give
    // exactly the first 252 bytes, with nothing taken from the tail.
    bytes.resize(300, 0xEE);
    ASSERT_TRUE(DecodeSettingRecord(bytes.data(), bytes.size(), out));
    EXPECT_EQ(2, out.resolution);
    EXPECT_EQ(0x1Fu, out.players[0].codes[kActionDown]);
    EXPECT_EQ(0x9Cu, out.players[1].defaultKeys[kActionStart]);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 252),
              ToVector(EncodeSettingRecord(out)));
}

TEST(SettingFile, GameAccepts252BytesOrMoreWithTheTag) {
    SettingRecord r = DefaultSettingRecord();
    EXPECT_TRUE(IsGameSettingFile(252, r));
    EXPECT_TRUE(IsGameSettingFile(300, r)) << "only the first 252 bytes count";
    EXPECT_FALSE(IsGameSettingFile(251, r));
    // One less than the expected 0x102: the tag must match exactly, even when the size is right.
    r.tag = 0x101;
    EXPECT_FALSE(IsGameSettingFile(252, r));
}

TEST(SettingFile, LoadAndSaveThroughFiles) {
    kdtest::TempDir dir("setting");
    const std::string path = dir.File("setting.cfg");
    SettingRecord r;
    EXPECT_EQ(SettingLoadResult::Missing, LoadSettingFile(path, r));
    EXPECT_EQ(SettingLoadResult::Missing, LoadSettingFile(dir.Path(), r)) << "a folder";

    dir.Write("short.cfg", std::vector<uint8_t>(251, 0));
    EXPECT_EQ(SettingLoadResult::TooShort, LoadSettingFile(dir.File("short.cfg"), r));
    // By now r has been through three failed loads, two Missing and one TooShort, and must still
    // equal a fresh record.
    EXPECT_EQ(SettingRecord{}, r) << "a failed load leaves the record untouched";

    std::vector<uint8_t> longer = GoldenDefaults();
    longer[7] = 6;
    longer.resize(300, 0x55);
    dir.Write("long.cfg", longer);
    uint64_t size = 0;
    EXPECT_EQ(SettingLoadResult::Loaded, LoadSettingFile(dir.File("long.cfg"), r, &size));
    // The reported size is that of the whole file, not the 252 bytes decoded, so IsGameSettingFile
    // can judge the file by its real length.
    EXPECT_EQ(300u, size);
    EXPECT_EQ(6, r.textLanguage);
    EXPECT_TRUE(IsGameSettingFile(size, r));

    r.textLanguage = 2;
    // Joystick 1 is stored as device byte 3, and button code 32 as mask 0x80000000, so the save
    // also has to carry the top bit of a code.
    r.players[0].device = DeviceByteForJoystick(1);
    r.players[0].codes[0] = PadCodeToMask(32);
    ASSERT_TRUE(SaveSettingFile(path, r));
    std::vector<uint8_t> written;
    ASSERT_TRUE(plat::ReadWholeFile(path, written));
    // r came from a 300-byte file, yet saving writes the bare record; the extra bytes are not
    // carried over.
    EXPECT_EQ(252u, written.size());
    SettingRecord back;
    EXPECT_EQ(SettingLoadResult::Loaded, LoadSettingFile(path, back, &size));
    EXPECT_EQ(r, back);
    EXPECT_TRUE(IsGameSettingFile(size, back));

    // Saving does not create missing parent folders; it reports failure.
    EXPECT_FALSE(SaveSettingFile(dir.File("no/such/folder/setting.cfg"), r));
}

TEST(PadCodes, MaskConversionsCoverTheStorableRangeOnly) {
    // Code n maps to bit n - 1, so 5 gives 0x10 and 13 gives 0x1000. Codes outside 1 to 32 have no
    // bit in a 32-bit mask and give 0, the value that also stands for no button.
    struct Case { int code; uint32_t mask; } cases[] = {
        {0, 0}, {1, 0x1}, {4, 0x8}, {5, 0x10}, {13, 0x1000}, {14, 0x2000}, {32, 0x80000000u},
        {33, 0}, {132, 0}, {-1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.mask, PadCodeToMask(c.code)) << "code " << c.code;
    EXPECT_EQ(0, PadMaskToCode(0));
    EXPECT_EQ(1, PadMaskToCode(1));
    EXPECT_EQ(32, PadMaskToCode(0x80000000u));
    // 0x0C has bits 2 and 3 set; the lower one, bit 2, gives code 3.
    EXPECT_EQ(3, PadMaskToCode(0x0C)) << "several bits: the lowest";
    for (int c = 1; c <= 32; ++c) EXPECT_EQ(c, PadMaskToCode(PadCodeToMask(c)));
}

TEST(SettingFile, DeviceByteNamesTheJoystickIndex) {
    EXPECT_EQ(1, DeviceByteForJoystick(0));
    EXPECT_EQ(7, DeviceByteForJoystick(3));
    // Index n is stored as 2n + 1. For 128 that is 257, which wraps to 1, the same byte as
    // joystick 0, so such an index cannot be read back.
    EXPECT_EQ(1, DeviceByteForJoystick(128)) << "kept to 8 bits";
    EXPECT_EQ(3, JoystickIndexOfDeviceByte(7));
    EXPECT_EQ(0, JoystickIndexOfDeviceByte(1));
    EXPECT_EQ(-1, JoystickIndexOfDeviceByte(0xFF));
    // The byte is read as signed and halved, rounding down: 0x81 is -127 and gives -64, and 0xFF
    // is -1 and stays -1. Division that rounds toward zero would give -63 and 0.
    EXPECT_EQ(-64, JoystickIndexOfDeviceByte(0x81));
}

TEST(KeyCodes, VirtualKeysNamesAndEvdev) {
    // The arrow keys and the number pad share their low seven bits: Up is 0xC8 and Num 8 is 0x48.
    // Bit 0x80 alone tells them apart, so it must not be lost. Virtual keys without a scan code
    // give 0.
    struct Case { uint32_t vk, scan; } cases[] = {
        {0x57, 0x11}, {0x53, 0x1F}, {0x41, 0x1E}, {0x44, 0x20}, {0x55, 0x16}, {0x4A, 0x24},
        {0x49, 0x17}, {0x4B, 0x25}, {0x4F, 0x18}, {0x4C, 0x26}, {0x37, 0x08}, {0x38, 0x09},
        {0x0D, 0x1C}, {0x08, 0x0E}, {0x26, 0xC8}, {0x28, 0xD0}, {0x25, 0xCB}, {0x27, 0xCD},
        {0x67, 0x47}, {0x64, 0x4B}, {0x68, 0x48}, {0x65, 0x4C}, {0x69, 0x49}, {0x66, 0x4D},
        {0x61, 0x4F}, {0x62, 0x50}, {0x6D, 0x4A}, {0x2D, 0xD2}, {0x2E, 0xD3}, {0x6F, 0xB5},
        {0x24, 0xC7}, {0x21, 0xC9}, {0xFF, 0}, {0x1000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.scan, VirtualKeyToScanCode(c.vk)) << std::hex << "vk 0x" << c.vk;

    EXPECT_EQ("Up", KeyName(0xC8));
    EXPECT_EQ("Num 8", KeyName(0x48));
    EXPECT_EQ("W", KeyName(key::W));
    EXPECT_EQ("Num Enter", KeyName(0x9C));
    EXPECT_EQ("", KeyName(0));
    EXPECT_EQ("", KeyName(255));
    // Far above the 256 codes: the name lookup must check its range and give an empty name.
    EXPECT_EQ("", KeyName(100000));

    int extended = 0;
    // Pins the size of the whole extended set, so adding or removing such a key also means
    // changing the 13.
    for (uint32_t c = 0; c < 256; ++c) extended += IsExtendedScanCode(c);
    EXPECT_EQ(13, extended);
    EXPECT_TRUE(IsExtendedScanCode(0xC8));
    EXPECT_FALSE(IsExtendedScanCode(0x48));

    EXPECT_EQ(key::W, EvdevToScanCode(17));
    // The two numberings agree for W (17 is 0x11) but not for Up (103 against 0xC8), so evdev
    // codes need a real mapping. Unknown codes give 0.
    EXPECT_EQ(key::Up, EvdevToScanCode(103));
    EXPECT_EQ(key::NumpadEnter, EvdevToScanCode(96));
    EXPECT_EQ(0u, EvdevToScanCode(0));
    EXPECT_EQ(0u, EvdevToScanCode(5000));
}

// The one reading both programs use: what the game runs with for each kind
// of file, and the line that tells the player.
TEST(SettingFile, ReadGameSettingsGivesWhatTheGameRunsWith) {
    kdtest::TempDir dir("gamesettings");
    std::vector<uint8_t> odd = GoldenDefaults();
    // Seven stored values are out of range or damaged in effect, but only three are reported:
    // resolution, language and key code. The flags 9, 3 and 5 are quietly read as 1, as the checks
    // after the loop show.
    odd[4] = 4, odd[5] = 9, odd[6] = 3, odd[7] = 7, odd[0xF8] = 5;
    odd[0x0C + 4] = 0xFF, odd[0x0C + 5] = 0x01;  // player 1 Up: 0x1FF, no key
    std::vector<uint8_t> tag = GoldenDefaults();
    tag[1] = 0x03;
    struct Case {
        const char* what;
        const char* file;  // null: none
        std::vector<uint8_t> bytes;
        SettingFileState state;
        const char* line;  // part of the only line, or null for none
    };
    const Case cases[] = {
        {"missing", nullptr, {}, SettingFileState::Missing, "not found; using full screen, 1280 x 720, English"},
        {"empty", "empty.cfg", {}, SettingFileState::WrongSize, "holds 0 bytes, too few for settings (252); using full screen"},
        {"tag", "tag.cfg", tag, SettingFileState::WrongTag, "(tag 0x302, not 0x102); using full screen"},
        {"odd", "odd.cfg", odd, SettingFileState::Taken, "names screen resolution 4, which does not exist"},
        {"valid", "valid.cfg", GoldenDefaults(), SettingFileState::Taken, nullptr},
    };
    for (const Case& c : cases) {
        // Nothing writes none.cfg, so the case with a null file name gets a path that does not
        // exist.
        const std::string path = c.file ? dir.Write(c.file, c.bytes) : dir.File("none.cfg");
        const GameSettings s = ReadGameSettings(path);
        EXPECT_EQ(c.state, s.state) << c.what;
        const std::vector<std::string> lines = DescribeSettingProblems(s, path);
        if (c.state == SettingFileState::Taken && c.line) {
            ASSERT_EQ(3u, lines.size()) << c.what << ": resolution, language and key code";
            EXPECT_NE(std::string::npos, lines[1].find("names text language 7, outside 0 to 6; using English"));
            EXPECT_NE(std::string::npos, lines[2].find("holds key codes that name no key (1 to 254): player 1 Up 511"))
                << lines[2];
        } else {
            // ASSERT leaves the test at once, which protects the reads of lines[0] below from an
            // empty list.
            ASSERT_EQ(c.line ? 1u : 0u, lines.size()) << c.what;
        }
        if (c.line) {
            EXPECT_NE(std::string::npos, lines[0].find(c.line)) << c.what << ": " << lines[0];
        }
        if (!s.Taken()) {
            // A file that is not taken yields the game's own defaults as a whole. They are not
            // DefaultSettingRecord: the messages above promise full screen, while the golden
            // record has 0 in that byte.
            EXPECT_EQ(GameDefaultSettings(), s.record) << c.what;
        }
    }
    const GameSettings s = ReadGameSettings(dir.File("odd.cfg"));
    EXPECT_EQ(1, s.record.resolution);
    EXPECT_EQ(1, s.record.fullScreen);
    EXPECT_EQ(1, s.record.showFps);
    EXPECT_EQ(1, s.record.textLanguage);
    EXPECT_EQ(1, s.record.allCharactersUnlocked);
    // Only the damaged code becomes 0; Down next to it keeps its stored key.
    EXPECT_EQ(0u, s.record.players[0].codes[kActionUp]) << "no key";
    EXPECT_EQ(0x1Fu, s.record.players[0].codes[kActionDown]);
    // LoadSettingFile reports a folder as Missing, but here it must be Unreadable, so the two
    // results are not interchangeable.
    EXPECT_EQ(SettingFileState::Unreadable, ReadGameSettings(dir.Path()).state) << "a folder";
}

// Bytes a launcher never writes in the player blocks: each kind is one line
// naming the file, the stored value and what the game does instead.
TEST(SettingFile, DamagedKeyCodesAndDeviceBytesAreToldWithWhatTheGameUses) {
    kdtest::TempDir dir("damagedkeys");
    const auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    constexpr size_t kP1 = 0x0C, kP2 = 0x80, kCodes = 4, kDefaults = 0x3C;
    std::vector<uint8_t> codes = GoldenDefaults();
    // Three bad codes spread over both players and both key tables must still make one line, with
    // the third marked as a default key. 255 is the first value above the valid range of 1 to 254.
    put32(codes, kP1 + kCodes + 4 * kActionStart, 0xFFFFFFFFu);
    put32(codes, kP2 + kCodes + 4 * kActionLeft, 255);
    put32(codes, kP2 + kDefaults + 4 * kActionBack, 4096);
    std::vector<uint8_t> many = GoldenDefaults();
    // Actions 0 to 5 get 1000 to 1005. The line names the first four, up to Right with 1003, and
    // sums up the others as "2 more".
    for (int a = 0; a < 6; ++a) put32(many, kP1 + kCodes + 4 * a, 1000 + a);
    std::vector<uint8_t> noJoystick = GoldenDefaults();
    noJoystick[kP1] = 0xFF;
    std::vector<uint8_t> even = GoldenDefaults();
    // Launchers store 2n + 1, so an even byte is never theirs. Halving 4 gives joystick 2, the
    // same as the proper byte 5.
    even[kP2] = 4;
    std::vector<uint8_t> joystickCodes = GoldenDefaults();
    joystickCodes[kP1] = 1;  // a joystick player's codes are button masks, not keys
    // As a key code this value would be far out of range. No line is expected, so the key check
    // has to look at the player's device byte first.
    put32(joystickCodes, kP1 + kCodes, 0x80000000u);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;  // part of the only line, or null for none
    };
    const Case cases[] = {
        {"key codes", codes,
         "holds key codes that name no key (1 to 254): player 1 Start 4294967295, player 2 Left 255, player 2 "
         "default Back 4096; those actions have no key"},
        {"many key codes", many, "player 1 Right 1003 and 2 more; those actions have no key"},
        {"device byte 0xFF", noJoystick,
         "gives player 1 the device byte 0xFF, which no launcher writes (0 the keyboard, 2n + 1 joystick n); it "
         "names no joystick, so player 1 plays on the keyboard with the default keys"},
        {"device byte 4", even, "gives player 2 the device byte 0x04, which no launcher writes (0 the keyboard, 2n + "
                                "1 joystick n); it is read as joystick 2"},
        {"a joystick player's masks", joystickCodes, nullptr},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file, so it must be read and checked before the next one
        // is written.
        const std::string path = dir.Write("setting.cfg", c.bytes);
        const GameSettings s = ReadGameSettings(path);
        ASSERT_TRUE(s.Taken()) << c.what << ": the file is still taken";
        const std::vector<std::string> lines = DescribeSettingProblems(s, path);
        ASSERT_EQ(c.line ? 1u : 0u, lines.size()) << c.what;
        if (!c.line) continue;
        EXPECT_EQ(0u, lines[0].find(path + " ")) << c.what << ": " << lines[0];
        EXPECT_NE(std::string::npos, lines[0].find(c.line)) << c.what << ": " << lines[0];
        // Reads the file again after loading and describing it: the replaced values live only in
        // the returned record and are not written back.
        EXPECT_EQ(c.bytes, [&] {
            std::vector<uint8_t> now;
            plat::ReadWholeFile(path, now);
            return now;
        }()) << c.what << ": the file is kept";
    }
    // What the game runs with: no key for a damaged code, the byte as stored.
    const GameSettings s = ReadGameSettings(dir.Write("setting.cfg", codes));
    EXPECT_EQ(0u, s.record.players[0].codes[kActionStart]);
    EXPECT_EQ(0u, s.record.players[1].defaultKeys[kActionBack]);
    // The message says player 1 plays on the keyboard, but the record still holds 0xFF. Code that
    // uses the device byte must handle that value itself.
    EXPECT_EQ(0xFFu, ReadGameSettings(dir.Write("setting.cfg", noJoystick)).record.players[0].device);
}

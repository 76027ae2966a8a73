/*
 * Feeds launcher settings files to ConfigRecord and checks what it takes over. A test starts from
 * the encoded bytes of one valid record, patches single offsets and loads the result from a
 * temporary file. Load answers 1 for a file it takes and -1 for one it rejects. Its effects reach
 * beyond the record: the language lands in the global KDCSInfo and the unlock bytes in the unlock
 * record, while the frame-rate flag waits for ApplyToOptions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RecordsFixture.h"
#include "records/ConfigRecord.h"
#include "records/GameOptions.h"
#include "records/LeBytes.h"

namespace {

// config is built anew for each test, but loads within one test share it, so a later load starts
// from whatever the earlier one left.
class ConfigTest : public RecordsFixture {
protected:
    // A valid 252-byte file: 1366x768, full screen, German, player 2 on joystick 1.
    std::vector<uint8_t> Valid() const {
        common::SettingRecord r = common::DefaultSettingRecord();
        r.resolution = 2;
        r.fullScreen = 1;
        r.textLanguage = 2;
        r.players[1].device = common::DeviceByteForJoystick(1);
        r.players[1].codes[common::kActionA] = 1u << 6;
        const common::SettingBytes b = common::EncodeSettingRecord(r);
        return {b.begin(), b.end()};
    }
    int LoadBytes(const std::vector<uint8_t>& bytes) { return config.Load(dir_.Write("setting.cfg", bytes)); }
    // The language is checked in the global KDCSInfo, which a rejected file must leave alone just
    // like the record itself.
    void ExpectDefaults(const char* what) const {
        EXPECT_EQ(0u, config.tag) << what;
        EXPECT_EQ(1, config.displayMode) << what;
        EXPECT_EQ(1, config.resolutionIndex) << what;
        EXPECT_EQ(ConfigRecord::DefaultBlock(), config.block) << what;
        EXPECT_EQ(1, kdcs::GetKDCSInfo().language) << what;
    }
    ConfigRecord config;
};

TEST_F(ConfigTest, DefaultsBeforeAnyFile) {
    ExpectDefaults("fresh record");
    EXPECT_EQ(1, config.drawEveryFrame);
    EXPECT_EQ(1, config.fullStretch);
    EXPECT_EQ(17u, config.KeyboardCode(0, common::kActionUp));
    EXPECT_EQ(0x08u, config.KeyboardCode(0, common::kActionThrow));
    EXPECT_EQ(0x9Cu, config.DefaultKeyboardCode(1, common::kActionStart));
    EXPECT_EQ(-1, config.Load(dir_.File("missing.cfg")));
    ExpectDefaults("missing file");
}

TEST_F(ConfigTest, ValidFileIsTaken) {
    ASSERT_EQ(1, LoadBytes(Valid()));
    EXPECT_EQ(0x102u, config.tag);
    EXPECT_EQ(1, config.displayMode);
    EXPECT_EQ(2, config.resolutionIndex);
    EXPECT_EQ(2, kdcs::GetKDCSInfo().language);
    EXPECT_EQ(-1, config.PlayerJoystick(0));
    EXPECT_EQ(1, config.PlayerJoystick(1));
    // Joystick index 1 reads back as device number 3, so the two numberings are not
    // interchangeable.
    EXPECT_EQ(3, config.PlayerDevice(1));
    EXPECT_EQ(1u << 6, config.block.players[1].codes[common::kActionA]);
    std::vector<uint8_t> longer = Valid();
    longer.resize(300, 0xCC);
    ConfigRecord other;
    EXPECT_EQ(1, other.Load(dir_.Write("long.cfg", longer))) << "only the first 252 bytes are read";
}

// The three files are loaded into the same record, so a rejection that had already stored part of
// its bytes would show up in the check after it.
TEST_F(ConfigTest, RejectedFilesLeaveTheDefaults) {
    std::vector<uint8_t> shortFile = Valid();
    shortFile.pop_back();
    std::vector<uint8_t> wrongTag = Valid();
    le::PutU32(wrongTag.data(), 0, 0x101);
    EXPECT_EQ(-1, LoadBytes(shortFile));
    ExpectDefaults("251 bytes");
    EXPECT_EQ(-1, LoadBytes(wrongTag));
    ExpectDefaults("tag 0x101");
    EXPECT_EQ(-1, LoadBytes({}));
    ExpectDefaults("empty file");
}

// A bad value does not reject the file: Load still answers 1 and only the value concerned falls
// back. The tag and the length are what decide acceptance.
TEST_F(ConfigTest, OddBytesAreTakenSafely) {
    std::vector<uint8_t> b = Valid();
    b[4] = 9;     // resolution
    b[5] = 7;     // display mode
    b[7] = 7;     // language
    b[0x0C] = 0xFF;  // player 1 device: names no joystick
    // The first player's block starts at 0x0C and its codes four bytes further on, so Up, the
    // first code, sits at byte 16.
    le::PutU32(b.data(), 0x0C + 4, 0x1234);  // player 1 Up: no scan code
    ASSERT_EQ(1, LoadBytes(b));
    EXPECT_EQ(1, config.resolutionIndex) << "resolution 9 takes the default";
    EXPECT_EQ(1, config.displayMode);
    EXPECT_EQ(1, kdcs::GetKDCSInfo().language) << "language 7 keeps English";
    EXPECT_EQ(-1, config.PlayerJoystick(0));
    EXPECT_EQ(0u, config.KeyboardCode(0, common::kActionUp));
    // Players are 0 and 1; an index past them reads as code 0.
    EXPECT_EQ(0u, config.KeyboardCode(2, 0));
    // 6 is accepted where 7 was refused, which pins the upper end of the language range.
    b[7] = 6;
    ASSERT_EQ(1, LoadBytes(b));
    EXPECT_EQ(6, kdcs::GetKDCSInfo().language) << "Korean is a game language";
}

TEST_F(ConfigTest, UnlockBytesActOnLoad) {
    std::vector<uint8_t> b = Valid();
    b[246] = 1;
    b[247] = 1;
    b[248] = 1;  // acts at game start, not here
    ASSERT_EQ(1, LoadBytes(b));
    EXPECT_EQ(99, GetUnlockRecord().bestLevel[0]);
    EXPECT_EQ(1, GetUnlockRecord().Secret(133));
    EXPECT_EQ(1, config.block.allCharactersUnlocked);
}

// The launcher's frame-rate flag reaches the options word the frame-rate
// text reads, over what the save held; with no file taken the save decides.
TEST_F(ConfigTest, FrameRateFlagReachesTheOptions) {
    // The option is set to the opposite of the file's flag before the first load, and the second
    // load turns it back, so both directions are seen to overwrite.
    std::vector<uint8_t> b = Valid();
    GetGameOptions().fpsDisplay = 0;
    b[6] = 1;
    ASSERT_EQ(1, LoadBytes(b));
    config.ApplyToOptions();
    EXPECT_EQ(1, GetGameOptions().fpsDisplay);
    b[6] = 0;
    ASSERT_EQ(1, LoadBytes(b));
    config.ApplyToOptions();
    EXPECT_EQ(0, GetGameOptions().fpsDisplay) << "off in the file is off";

    // A fresh record whose load failed must not push its own default over the saved option, so the
    // option is set to 1 first and has to survive ApplyToOptions.
    ConfigRecord none;
    GetGameOptions().fpsDisplay = 1;
    EXPECT_EQ(-1, none.Load(dir_.File("missing.cfg")));
    none.ApplyToOptions();
    EXPECT_EQ(1, GetGameOptions().fpsDisplay) << "the saved value stays";
    GetGameOptions().fpsDisplay = 0;
}

}  // namespace

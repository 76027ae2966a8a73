// The settings file "setting.cfg": the one record through which the launcher
// tells the game how to start. 252 bytes, little-endian, no header beyond the
// tag. Both programs read and write it through this codec only; the bytes are
// decoded field by field, never by copying a C++ object.
//
//   offset size  field
//   0x00   u32   format tag (kSettingTag)
//   0x04   u8    screen resolution index (0 853x480, 1 1280x720, 2 1366x768, 3 1920x1080)
//   0x05   u8    full screen (0 windowed, 1 full screen)
//   0x06   u8    frame-rate display
//   0x07   u8    text language (0 Japanese, 1 English, 2 German, 3 French,
//                4 Italian, 5 Spanish, 6 Korean)
//   0x08   u8    audio language (numbered like the text language)
//   0x09   u8    player count (always 2)
//   0x0A   2     padding
//   0x0C   116   player 1 block
//   0x80   116   player 2 block
//   0xF4   u8 x5 player 1 invincible, player 2 invincible, all scenarios,
//                gallery, all characters unlocked
//   0xF9   3     padding
//
// Player block (offsets relative to the block):
//   0x00   u8    device: 0 the keyboard, 2n+1 the joystick with enumeration index n
//   0x01   3     padding
//   0x04   14 x u32  code of each action for the block's device: a keyboard
//                    scan code (KeyCodes.h) for the keyboard, a pad mask with
//                    the single bit (code - 1) set for a joystick (PadCodes.h),
//                    0 for none
//   0x3C   14 x u32  the player's default keyboard scan codes (always keyboard codes)
//
// Padding is written as zero and ignored on reading.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

constexpr size_t kSettingFileSize = 252;
constexpr uint32_t kSettingTag = 0x102;
constexpr int kSettingPlayerCount = 2;
constexpr size_t kSettingPlayerBlockSize = 116;
constexpr size_t kSettingPlayerBlockOffset[kSettingPlayerCount] = {0x0C, 0x80};

// The action order of both code areas of a player block and of every action
// table of the launcher.
enum Action : int {
    kActionUp = 0,
    kActionDown,
    kActionLeft,
    kActionRight,
    kActionA,
    kActionB,
    kActionC,
    kActionD,
    kActionGachi,
    kActionAppeal,
    kActionThrow,
    kActionHeatUp,
    kActionStart,
    kActionBack,
    kActionCount  // 14
};

using ActionCodes = std::array<uint32_t, kActionCount>;

// Number of screen resolutions and their sizes, indexed by the stored byte.
constexpr int kResolutionCount = 4;
struct Resolution { int width, height; };
constexpr Resolution kResolutions[kResolutionCount] = {
    {853, 480}, {1280, 720}, {1366, 768}, {1920, 1080}};

// Languages of the game's message tables, all offered by the launcher.
constexpr int kGameLanguageCount = 7;

// Device byte of a player block.
constexpr uint8_t kDeviceKeyboard = 0;
// The byte for joystick n: 2n + 1 kept to 8 bits.
constexpr uint8_t DeviceByteForJoystick(int n) { return static_cast<uint8_t>(2 * n + 1); }
// Joystick index of a non-zero device byte, read as a signed byte and shifted
// right keeping the sign (so 0xFF gives -1, which names no joystick).
constexpr int JoystickIndexOfDeviceByte(uint8_t v) { return static_cast<int8_t>(v) >> 1; }

struct SettingPlayerBlock {
    uint8_t device = kDeviceKeyboard;
    ActionCodes codes{};        // codes of the block's device (see above)
    ActionCodes defaultKeys{};  // default keyboard scan codes

    bool operator==(const SettingPlayerBlock&) const = default;
};

// The decoded record. Bytes are kept as stored: nothing is range-checked here
// (the game and the launcher each decide what an odd value means).
struct SettingRecord {
    uint32_t tag = kSettingTag;
    uint8_t resolution = 1;
    uint8_t fullScreen = 0;
    uint8_t showFps = 0;
    uint8_t textLanguage = 1;
    uint8_t audioLanguage = 1;
    uint8_t playerCount = kSettingPlayerCount;
    std::array<SettingPlayerBlock, kSettingPlayerCount> players{};
    uint8_t p1Invincible = 0;
    uint8_t p2Invincible = 0;
    uint8_t allScenariosUnlocked = 0;
    uint8_t galleryUnlocked = 0;
    uint8_t allCharactersUnlocked = 0;

    bool operator==(const SettingRecord&) const = default;
};

// Default keyboard scan codes of each player (US layout values; the launcher
// may derive player 1's and most of player 2's from the active layout).
extern const ActionCodes kDefaultKeys[kSettingPlayerCount];

// The launcher's defaults: tag 0x102, 1280x720, windowed, no frame-rate
// display, English text and audio, two players on the keyboard with
// kDefaultKeys in both code areas, debug switches off.
SettingRecord DefaultSettingRecord();

using SettingBytes = std::array<uint8_t, kSettingFileSize>;

// Writes every field at its offset; padding is zero.
SettingBytes EncodeSettingRecord(const SettingRecord& record);

// Reads the first 252 bytes of data. False (out untouched) when fewer than
// 252 bytes are given; bytes beyond the 252nd are ignored. The tag, player
// count and ranges are not checked: see IsGameSettingFile.
bool DecodeSettingRecord(const uint8_t* data, size_t size, SettingRecord& out);

// The game's acceptance rule: the file holds 252 bytes or more (only the
// first 252 count) and the tag is 0x102.
bool IsGameSettingFile(size_t fileSize, const SettingRecord& record);

// Range checks for consumers that must not index a table with a stored byte.
constexpr bool IsValidResolution(uint8_t v) { return v < kResolutionCount; }
constexpr bool IsValidGameLanguage(uint8_t v) { return v < kGameLanguageCount; }

enum class SettingLoadResult {
    Loaded,      // 252 bytes or more were read; out holds the first 252
    Missing,     // the file could not be opened (absent, a folder, no access)
    TooShort,    // fewer than 252 bytes; out untouched
};

// Reads the file at path. fileSize (optional) receives the file's size, so
// that the game can apply IsGameSettingFile. out is changed only on Loaded.
SettingLoadResult LoadSettingFile(std::string_view path, SettingRecord& out,
                                  uint64_t* fileSize = nullptr);

// Writes the record through a temporary file, flushed and renamed over path,
// so a crash or a full disk never leaves a torn file. False on any failure
// (the old file, if any, is then unchanged).
bool SaveSettingFile(std::string_view path, const SettingRecord& record);

// What the game makes of a settings file. Both programs decode the file
// through ReadGameSettings, so the launcher shows what the game will use.
enum class SettingFileState {
    Taken,       // the game reads it (a stored byte may still be replaced, below)
    Missing,     // no such file
    Unreadable,  // there but not readable (no access, a folder)
    WrongSize,   // fewer than 252 bytes
    WrongTag,    // 252 bytes or more with a tag other than 0x102
};

struct GameSettings {
    SettingFileState state = SettingFileState::Missing;
    uint64_t fileSize = 0;     // WrongSize, Taken, WrongTag
    uint32_t storedTag = 0;    // WrongTag
    // The values the game runs with, every field in its range: the file's
    // when taken, else GameDefaultSettings().
    SettingRecord record;
    // Stored bytes of a taken file that name nothing, replaced in record.
    bool resolutionReplaced = false;
    uint8_t storedResolution = 0;
    bool languageReplaced = false;
    uint8_t storedLanguage = 0;
    // Keyboard codes past 254 (a keyboard player's codes, and every default
    // key): no key has them, so the action has none.
    struct DamagedCode {
        int player = 0;
        int action = 0;
        bool defaultKey = false;  // from the default keyboard codes
        uint32_t stored = 0;
    };
    std::vector<DamagedCode> damagedCodes;
    // Device bytes that no launcher writes (it writes 0 and 2n + 1): one
    // from 0x80 up names no joystick, so the player is on the keyboard with
    // the default keys; an even one is read as joystick byte / 2. The
    // record keeps the byte, which the input set-up reads this way.
    std::array<bool, kSettingPlayerCount> deviceDamaged{};

    bool Taken() const { return state == SettingFileState::Taken; }
};

// The game's run without a taken file: full screen, 1280x720, English, the
// default keys, no frame-rate display, debug switches off.
SettingRecord GameDefaultSettings();

// Reads path as the game does (Config::Load): a file not taken gives the
// game's defaults; a taken one has every byte brought into its range the way
// the game reads it (a resolution or language that names nothing takes the
// default, a flag is 0 or 1, a keyboard code outside 1..254 is no key).
GameSettings ReadGameSettings(std::string_view path);

// The English name of a text language 0..6 ("English"); "?" for others.
const char* LanguageName(uint8_t language);
// "full screen, 1280 x 720, English": the values a run uses.
std::string DescribeSettings(const SettingRecord& record);
// One line for each thing about the file a player can mend, naming path and
// what is used instead; none for a taken file whose bytes all hold.
std::vector<std::string> DescribeSettingProblems(const GameSettings& settings, std::string_view path);

}  // namespace common

/*
 * Converts the 252-byte settings record to a struct and back, decides what the game makes of a
 * stored file, and words its problems for a player. Reading runs from LoadSettingFile through
 * DecodeSettingRecord, which keeps bytes as stored, to ReadGameSettings, which accepts or refuses
 * the file and brings a taken one into range. That step also notes in GameSettings most of what it
 * replaced, and DescribeSettingProblems builds its lines from those notes. Saving is the shorter
 * path: encode, then replace the file.
 */
#include "common/SettingFile.h"

#include <cstdio>

#include "platform/FolderFiles.h"
#include "platform/KeyCodes.h"
#include "platform/os.h"

namespace common {

namespace key = plat::key;

namespace {

constexpr size_t kOffTag = 0x00;
constexpr size_t kOffResolution = 0x04;
constexpr size_t kOffFullScreen = 0x05;
constexpr size_t kOffShowFps = 0x06;
constexpr size_t kOffTextLanguage = 0x07;
constexpr size_t kOffAudioLanguage = 0x08;
constexpr size_t kOffPlayerCount = 0x09;
constexpr size_t kOffDebug = 0xF4;
// Relative to a player block. Fourteen codes of 4 bytes take 0x38, so the defaults start at 0x04 +
// 0x38 = 0x3C and end at 0x74, the block size of 116; one more action would move everything behind
// it.
constexpr size_t kBlockCodes = 0x04;
constexpr size_t kBlockDefaults = 0x3C;

// Lowest byte first, whatever the machine's own order: 0x102 is stored as 02 01 00 00. The caller
// must keep at + 4 within the array.
void PutU32(SettingBytes& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t GetU32(const uint8_t* p, size_t at) {
    return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
           static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}

}  // namespace

// Each row must follow the order of the Action enum, because codes are looked up by position.
const ActionCodes kDefaultKeys[kSettingPlayerCount] = {
    {key::W, key::S, key::A, key::D, key::U, key::J, key::I, key::K, key::O, key::L,
     key::Digit7, key::Digit8, key::Return, key::Back},
    {key::Up, key::Down, key::Left, key::Right, key::Numpad7, key::Numpad4, key::Numpad8,
     key::Numpad5, key::Numpad9, key::Numpad6, key::Numpad1, key::Numpad2, key::NumpadEnter,
     key::Subtract},
};

SettingRecord DefaultSettingRecord() {
    SettingRecord r;
    for (int p = 0; p < kSettingPlayerCount; ++p) {
        r.players[p].device = kDeviceKeyboard;
        r.players[p].codes = kDefaultKeys[p];
        r.players[p].defaultKeys = kDefaultKeys[p];
    }
    return r;
}

SettingBytes EncodeSettingRecord(const SettingRecord& r) {
    // Starting from zeros gives the padding its value, since no line below writes those bytes.
    SettingBytes b{};
    PutU32(b, kOffTag, r.tag);
    b[kOffResolution] = r.resolution;
    b[kOffFullScreen] = r.fullScreen;
    b[kOffShowFps] = r.showFps;
    b[kOffTextLanguage] = r.textLanguage;
    b[kOffAudioLanguage] = r.audioLanguage;
    b[kOffPlayerCount] = r.playerCount;
    for (int p = 0; p < kSettingPlayerCount; ++p) {
        const size_t base = kSettingPlayerBlockOffset[p];
        const SettingPlayerBlock& blk = r.players[p];
        b[base] = blk.device;
        for (int a = 0; a < kActionCount; ++a) {
            // For player 2's Left (action 2) the code lands at 0x80 + 0x04 + 8 = 0x8C and the
            // default key at 0x80 + 0x3C + 8 = 0xC4.
            PutU32(b, base + kBlockCodes + 4 * a, blk.codes[a]);
            PutU32(b, base + kBlockDefaults + 4 * a, blk.defaultKeys[a]);
        }
    }
    b[kOffDebug + 0] = r.p1Invincible;
    b[kOffDebug + 1] = r.p2Invincible;
    b[kOffDebug + 2] = r.allScenariosUnlocked;
    b[kOffDebug + 3] = r.galleryUnlocked;
    b[kOffDebug + 4] = r.allCharactersUnlocked;
    return b;
}

bool DecodeSettingRecord(const uint8_t* data, size_t size, SettingRecord& out) {
    // This one test covers the reads below, which use fixed offsets up to 0xF8 without further
    // checks.
    if (data == nullptr || size < kSettingFileSize) return false;
    SettingRecord r;
    r.tag = GetU32(data, kOffTag);
    r.resolution = data[kOffResolution];
    r.fullScreen = data[kOffFullScreen];
    r.showFps = data[kOffShowFps];
    r.textLanguage = data[kOffTextLanguage];
    r.audioLanguage = data[kOffAudioLanguage];
    r.playerCount = data[kOffPlayerCount];
    for (int p = 0; p < kSettingPlayerCount; ++p) {
        const size_t base = kSettingPlayerBlockOffset[p];
        SettingPlayerBlock& blk = r.players[p];
        blk.device = data[base];
        for (int a = 0; a < kActionCount; ++a) {
            blk.codes[a] = GetU32(data, base + kBlockCodes + 4 * a);
            blk.defaultKeys[a] = GetU32(data, base + kBlockDefaults + 4 * a);
        }
    }
    r.p1Invincible = data[kOffDebug + 0];
    r.p2Invincible = data[kOffDebug + 1];
    r.allScenariosUnlocked = data[kOffDebug + 2];
    r.galleryUnlocked = data[kOffDebug + 3];
    r.allCharactersUnlocked = data[kOffDebug + 4];
    out = r;
    return true;
}

// A successful decode proves only the length, so the tag has to be compared here before the record
// is used as settings.
bool IsGameSettingFile(size_t fileSize, const SettingRecord& record) {
    return fileSize >= kSettingFileSize && record.tag == kSettingTag;
}

SettingLoadResult LoadSettingFile(std::string_view path, SettingRecord& out, uint64_t* fileSize) {
    plat::File file;
    if (!file.Open(path, plat::File::Mode::ReadExisting)) return SettingLoadResult::Missing;
    const int64_t size = file.Size();
    if (size < 0) return SettingLoadResult::Missing;
    SettingBytes bytes{};
    // The buffer ends at 252 bytes, so a longer file is read only that far. The decoder is given
    // the count really read, not the size the file reports.
    const int64_t got = file.ReadAt(0, bytes.data(), bytes.size());
    if (got < 0) return SettingLoadResult::Missing;  // a folder opens but does not read
    // Set before decoding, so that a TooShort result still reports the size; the Missing returns
    // above leave it unchanged.
    if (fileSize) *fileSize = static_cast<uint64_t>(size);
    if (!DecodeSettingRecord(bytes.data(), static_cast<size_t>(got), out))
        return SettingLoadResult::TooShort;
    return SettingLoadResult::Loaded;
}

// Values go out as given, without a range check; ReadGameSettings applies the ranges when the file
// is read.
bool SaveSettingFile(std::string_view path, const SettingRecord& record) {
    const SettingBytes bytes = EncodeSettingRecord(record);
    return plat::WriteFileReplace(path, bytes.data(), bytes.size());
}

namespace {

uint8_t Flag(uint8_t v) { return v != 0 ? 1 : 0; }

// The names follow the Action enum. The array is sized by kActionCount, so an action added without
// a name would yield a null pointer, which the string building in DescribeSettingProblems cannot
// take.
const char* ActionName(int action) {
    static constexpr const char* kNames[kActionCount] = {"Up", "Down", "Left", "Right",  "A",       "B",     "C",
                                                         "D",  "GACHI", "Appeal", "Throw", "Heat Up", "Start", "Back"};
    return action >= 0 && action < kActionCount ? kNames[action] : "?";
}

// Gives 0 for a code that no key can have. A code of 0 comes back unchanged, so a caller comparing
// input and result sees "none" as intact and only codes above 254 as damaged.
uint32_t KeyOrNone(uint32_t code) { return code >= 1 && code <= 0xFE ? code : 0; }

// A taken file's bytes as the game reads them.
void BringIntoRange(GameSettings& s) {
    SettingRecord& r = s.record;
    // The stored byte is saved before it is overwritten, as the message needs it later. Index 1 is
    // 1280 x 720.
    if (!IsValidResolution(r.resolution)) {
        s.resolutionReplaced = true;
        s.storedResolution = r.resolution;
        r.resolution = 1;
    }
    if (!IsValidGameLanguage(r.textLanguage)) {
        s.languageReplaced = true;
        s.storedLanguage = r.textLanguage;
        r.textLanguage = 1;
    }
    // Replaced without a note, so unlike the text language this leaves no line for the player.
    if (!IsValidGameLanguage(r.audioLanguage)) r.audioLanguage = 1;
    r.fullScreen = Flag(r.fullScreen);
    r.showFps = Flag(r.showFps);
    r.playerCount = kSettingPlayerCount;
    for (int p = 0; p < kSettingPlayerCount; ++p) {
        SettingPlayerBlock& blk = r.players[p];
        const auto check = [&](uint32_t& code, int action, bool defaultKey) {
            if (KeyOrNone(code) == code) return;
            s.damagedCodes.push_back({p, action, defaultKey, code});
            code = 0;
        };
        // A joystick block holds pad masks, not key codes, and is left out: the left shoulder
        // button is code 9, mask 0x100, which the key check would wrongly clear. The default keys
        // are keyboard codes on either device and are checked regardless.
        if (blk.device == kDeviceKeyboard)
            for (int a = 0; a < kActionCount; ++a) check(blk.codes[a], a, false);
        for (int a = 0; a < kActionCount; ++a) check(blk.defaultKeys[a], a, true);
        // Flags an even non-zero byte or one from 0x80 up: 0x04 is even, 0xFF is odd but gives
        // index -1. The byte itself stays in the record.
        s.deviceDamaged[p] = blk.device != kDeviceKeyboard && (blk.device >= 0x80 || blk.device % 2 == 0);
    }
    for (uint8_t* v : {&r.p1Invincible, &r.p2Invincible, &r.allScenariosUnlocked, &r.galleryUnlocked,
                       &r.allCharactersUnlocked})
        *v = Flag(*v);
}

}  // namespace

// Differs from the launcher's defaults only in starting full screen.
SettingRecord GameDefaultSettings() {
    SettingRecord r = DefaultSettingRecord();
    r.fullScreen = 1;
    return r;
}

GameSettings ReadGameSettings(std::string_view path) {
    GameSettings s;
    // The defaults go in first, so each early return below hands back a usable record. The file is
    // decoded into a separate one and copied over only once it is taken.
    s.record = GameDefaultSettings();
    SettingRecord read;
    uint64_t size = 0;
    switch (LoadSettingFile(path, read, &size)) {
    case SettingLoadResult::Missing: {
        // Something is there that cannot be read: a file without access, a folder.
        std::vector<std::string> names;
        // LoadSettingFile reports Missing for a failed open, size query or read alike, so a second
        // look at the path tells an absent file from one that is there but unreadable.
        const bool there = plat::FileExists(path) || plat::ListFolderFiles(path, names);
        s.state = there ? SettingFileState::Unreadable : SettingFileState::Missing;
        return s;
    }
    case SettingLoadResult::TooShort:
        s.state = SettingFileState::WrongSize;
        s.fileSize = size;
        return s;
    case SettingLoadResult::Loaded:
        break;
    }
    s.fileSize = size;
    if (!IsGameSettingFile(static_cast<size_t>(size), read)) {
        s.state = SettingFileState::WrongTag;
        s.storedTag = read.tag;
        return s;
    }
    s.state = SettingFileState::Taken;
    s.record = read;
    // Must follow the copy, since it corrects s.record in place.
    BringIntoRange(s);
    return s;
}

const char* LanguageName(uint8_t language) {
    static constexpr const char* kNames[kGameLanguageCount] = {"Japanese", "English", "German", "French",
                                                              "Italian",  "Spanish", "Korean"};
    return IsValidGameLanguage(language) ? kNames[language] : "?";
}

std::string DescribeSettings(const SettingRecord& r) {
    // A record straight from the decoder may hold any byte, so one beyond the table falls back to
    // index 1 rather than reading past its end.
    const Resolution size = kResolutions[IsValidResolution(r.resolution) ? r.resolution : 1];
    return std::string(r.fullScreen ? "full screen, " : "windowed, ") + std::to_string(size.width) + " x " +
           std::to_string(size.height) + ", " + LanguageName(r.textLanguage);
}

std::vector<std::string> DescribeSettingProblems(const GameSettings& s, std::string_view path) {
    const std::string file(path);
    // For a file that was not taken, s.record holds the game's defaults, so this names what the
    // run really uses.
    const std::string instead = "; using " + DescribeSettings(s.record);
    // Room for "0x", eight hex digits and the terminator, 11 characters in all.
    char tag[16];
    switch (s.state) {
    case SettingFileState::Missing:
        return {file + " not found" + instead + " (the launcher writes it)"};
    case SettingFileState::Unreadable:
        return {file + " cannot be read" + instead};
    case SettingFileState::WrongSize:
        return {file + " holds " + std::to_string(s.fileSize) + " bytes, too few for settings (252)" + instead};
    case SettingFileState::WrongTag:
        std::snprintf(tag, sizeof tag, "0x%X", s.storedTag);
        return {file + " is not a settings file (tag " + tag + ", not 0x102)" + instead};
    case SettingFileState::Taken:
        break;
    }
    std::vector<std::string> lines;
    // The size in the text is fixed and must stay in step with the index that BringIntoRange puts
    // in.
    if (s.resolutionReplaced)
        lines.push_back(file + " names screen resolution " + std::to_string(s.storedResolution) +
                        ", which does not exist; using 1280 x 720");
    if (s.languageReplaced)
        lines.push_back(file + " names text language " + std::to_string(s.storedLanguage) +
                        ", outside 0 to 6; using English (1)");
    if (!s.damagedCodes.empty()) {
        // Only the first four are spelled out, to keep the line readable in a badly damaged file:
        // six damaged codes give four names and "and 2 more".
        constexpr size_t kNamed = 4;
        std::string named;
        for (size_t i = 0; i < s.damagedCodes.size() && i < kNamed; ++i) {
            const GameSettings::DamagedCode& c = s.damagedCodes[i];
            named += std::string(i ? ", " : "") + "player " + std::to_string(c.player + 1) + " " +
                     (c.defaultKey ? "default " : "") + ActionName(c.action) + " " + std::to_string(c.stored);
        }
        if (s.damagedCodes.size() > kNamed) named += " and " + std::to_string(s.damagedCodes.size() - kNamed) + " more";
        lines.push_back(file + " holds key codes that name no key (1 to 254): " + named +
                        "; those actions have no key");
    }
    for (int p = 0; p < kSettingPlayerCount; ++p) {
        if (!s.deviceDamaged[p]) continue;
        // Still the stored byte, because BringIntoRange flags a device without replacing it.
        const uint8_t v = s.record.players[p].device;
        char stored[8];
        std::snprintf(stored, sizeof stored, "0x%02X", v);
        const std::string player = "player " + std::to_string(p + 1);
        std::string line = file + " gives " + player + " the device byte " + stored +
                           ", which no launcher writes (0 the keyboard, 2n + 1 joystick n); ";
        // Bytes from 0x80 up turn negative when read as signed, so they name no joystick; 0x04
        // gives 4 >> 1 = joystick 2.
        if (JoystickIndexOfDeviceByte(v) < 0)
            line += "it names no joystick, so " + player + " plays on the keyboard with the default keys";
        else
            line += "it is read as joystick " + std::to_string(JoystickIndexOfDeviceByte(v)) +
                    ", and without that joystick as the keyboard with the default keys";
        lines.push_back(line);
    }
    return lines;
}

}  // namespace common

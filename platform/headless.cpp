// Headless driver: the input script, the screenshot frames and the frame limit.
#include "platform/headless.h"

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <charconv>
#include <memory>

#include "platform/Joystick.h"
#include "platform/app_events.h"
#include "platform/input.h"
#include "platform/os.h"

namespace plat {
namespace {

// The controller of KD10_PAD_UNPLUG while it is plugged in.
std::unique_ptr<VirtualJoystick> g_pad;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Accepts decimal or 0x-prefixed hex and demands that the whole text is used up, so signs, inner
// blanks and trailing characters fail. A failed call can still have changed out: "12x" stores 12
// before the length check returns false, while an overflowing number leaves out alone.
bool ParseUnsigned(std::string_view s, uint32_t& out) {
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return ec == std::errc() && end == s.data() + s.size();
}

// Set-1 scan codes of the letter and digit rows.
constexpr char kLetterRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
// Code of the first letter in kLetterRows; the index is added to it. The zero bytes fill the codes
// between the rows, so A at index 14 gives 0x1E and Z at index 28 gives 0x2C.
constexpr uint32_t kLetterBase = 0x10;

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Cuts one statement off the front of text and splits it into words. The returned parts are views
// into the caller's buffer, which must outlive them. A blank or comment-only statement gives count
// 0.
ScriptWords NextScriptLine(std::string_view& text) {
    // The cut comes before the comment is stripped, so a semicolon also ends a comment: "# note; 5
    // Esc tap" still yields the tap.
    const size_t cut = text.find_first_of("\n;");
    std::string_view line = text.substr(0, cut);
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = Trim(line);
    ScriptWords words;
    // Counting stops at 4, which merely signals too many words; the fourth word is not stored.
    while (!line.empty() && words.count < 4) {
        size_t sp = 0;
        while (sp < line.size() && !std::isspace(static_cast<unsigned char>(line[sp]))) ++sp;
        if (words.count < 3) words.parts[words.count] = line.substr(0, sp);
        ++words.count;
        line = Trim(line.substr(sp));
    }
    return words;
}

// Returns 0 for an unknown name, which callers treat as an error, so 0 can never be a valid key
// code.
uint32_t ScriptKeyCode(std::string_view name) {
    name = Trim(name);
    uint32_t code = 0;
    // Two or more characters starting with a digit are a raw code, a lone digit is the key of that
    // name: "10" is code 10, but "1" is 0x02.
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) && name.size() > 1) {
        return ParseUnsigned(name, code) && code > 0 && code < 256 ? code : 0;
    }
    struct Named {
        const char* name;
        uint32_t code;
    };
    static const Named kNames[] = {{"Esc", 0x01},   {"Escape", 0x01}, {"Enter", 0x1C}, {"Return", 0x1C},
                                   {"Space", 0x39}, {"Up", 0xC8},     {"Down", 0xD0},  {"Left", 0xCB},
                                   {"Right", 0xCD}, {"Tab", 0x0F},    {"Back", 0x0E}};
    for (const Named& n : kNames)
        if (EqualsNoCase(name, n.name)) return n.code;
    if (name.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (c >= '1' && c <= '9') return 0x02 + static_cast<uint32_t>(c - '1');
        if (c == '0') return 0x0B;
        for (uint32_t i = 0; i < sizeof(kLetterRows) - 1; ++i)
            if (kLetterRows[i] == c) return kLetterBase + i;
    }
    return 0;
}

// All or nothing: the first bad statement empties out and returns false. On success the events are
// ordered by frame, as PushEventsFor needs. The number in the error counts statements, so
// semicolons advance it as well as newlines.
bool ParseInputScript(std::string_view text, std::vector<ScriptedKey>& out, std::string* error) {
    out.clear();
    size_t lineNo = 0;
    while (!text.empty()) {
        const ScriptWords words = NextScriptLine(text);
        ++lineNo;
        if (words.count == 0) continue;
        const std::string_view* parts = words.parts;
        const int count = words.count;
        // "<frame> test ..." lines drive the scripted board's test switch.
        if (count == 3 && EqualsNoCase(parts[1], "test")) continue;
        uint32_t frame = 0;
        const uint32_t code = count == 3 ? ScriptKeyCode(parts[1]) : 0;
        const bool tap = count == 3 && EqualsNoCase(parts[2], "tap");
        const bool down = count == 3 && EqualsNoCase(parts[2], "down");
        const bool up = count == 3 && EqualsNoCase(parts[2], "up");
        // A tap releases its key one frame later, so the last 32-bit frame is refused; frame + 1
        // would wrap to 0 and sort the release before the press.
        if (count != 3 || !ParseUnsigned(parts[0], frame) || code == 0 || !(tap || down || up) ||
            (tap && frame == UINT32_MAX)) {
            if (error) *error = "line " + std::to_string(lineNo) + ": bad event";
            out.clear();
            return false;
        }
        out.push_back({frame, code, !up});
        if (tap) out.push_back({frame + 1, code, false});
    }
    // Stability keeps script order within a frame. With "5 A tap; 6 A down" the release at frame 6
    // stays ahead of the new press, and the key ends up held.
    std::stable_sort(out.begin(), out.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
    return true;
}

// Empty text is a valid, empty list, and one trailing comma is accepted, but an empty entry as in
// "10,,20" clears the list and fails. The result is sorted because WantsScreenshot and WantsDraw
// search it by bisection.
bool ParseFrameList(std::string_view text, std::vector<uint32_t>& out) {
    out.clear();
    while (!text.empty()) {
        size_t cut = text.find(',');
        uint32_t frame = 0;
        if (!ParseUnsigned(Trim(text.substr(0, cut)), frame)) {
            out.clear();
            return false;
        }
        out.push_back(frame);
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    }
    std::sort(out.begin(), out.end());
    return true;
}

// Sets the driver up from the KD10_ variables. A bad value is reported and loading goes on with
// the rest. Running it again starts over: the old pad is dropped and the script position returns
// to 0.
void HeadlessDriver::LoadFromEnvironment() {
    startMs_ = NowMs();
    const std::string rate = GetEnv("KD10_FRAME_LIMIT");
    uint32_t fps = 60;
    if (!rate.empty() && !ParseUnsigned(Trim(rate), fps)) {
        DebugOutput("kd10: KD10_FRAME_LIMIT is no frame rate\n");
        // Restores the default, since a text like "30x" fails but has already written 30 into fps.
        fps = 60;
    }
    frameLimit_ = fps;
    sleepPacing_ = GetEnv("KD10_SLEEP_PACING") == "1";
    // When pacing is off, only the sleeping clock is taken out again; any other active clock stays
    // in place.
    if (sleepPacing_)
        SetActiveClock(&SleepingSystemClock());
    else if (&ActiveClock() == &SleepingSystemClock())
        SetActiveClock(nullptr);
    const std::string limit = GetEnv("KD10_QUIT_AFTER_FRAMES");
    uint32_t frames = 0;
    // -1 stands for no limit, which keeps it distinct from a count of 0.
    quitAfter_ = !limit.empty() && ParseUnsigned(Trim(limit), frames) ? static_cast<long>(frames) : -1;
    if (!limit.empty() && quitAfter_ < 0) DebugOutput("kd10: KD10_QUIT_AFTER_FRAMES is no frame count\n");

    const std::string unplug = GetEnv("KD10_PAD_UNPLUG");
    uint32_t unplugFrame = 0;
    padUnplug_ = -1;
    g_pad.reset();
    if (!unplug.empty() && ParseUnsigned(Trim(unplug), unplugFrame)) {
        g_pad = std::make_unique<VirtualJoystick>(VirtualJoystick::Kind::Joystick, 2, 4, 1, "kd10 test pad");
        // The unplug frame is set only once the pad works; otherwise it stays -1 and PushEventsFor
        // never acts on it.
        if (g_pad->Ok()) padUnplug_ = static_cast<long>(unplugFrame);
        else DebugOutput("kd10: no software controller for KD10_PAD_UNPLUG\n");
    } else if (!unplug.empty()) {
        DebugOutput("kd10: KD10_PAD_UNPLUG is no frame number\n");
    }

    // Inline events come first and the file's text is appended after a semicolon, so both parse as
    // one script. One bad statement in either discards both, and statement numbers in errors run
    // on from the inline part.
    std::string script = GetEnv("KD10_INPUT");
    const std::string scriptPath = GetEnv("KD10_INPUT_SCRIPT");
    if (!scriptPath.empty()) {
        std::vector<uint8_t> bytes;
        if (ReadWholeFile(scriptPath, bytes))
            script.append(";").append(bytes.begin(), bytes.end());
        else
            DebugOutput(("kd10: input script not readable: " + scriptPath + "\n").c_str());
    }
    std::string error;
    if (!ParseInputScript(script, keys_, &error)) DebugOutput(("kd10: input script " + error + "\n").c_str());
    next_ = 0;

    const std::string shots = GetEnv("KD10_SCREENSHOT_FRAMES");
    if (!ParseFrameList(shots, shots_)) DebugOutput("kd10: KD10_SCREENSHOT_FRAMES is no frame list\n");
    shotDir_ = GetEnv("KD10_SCREENSHOT_DIR", ".");
    // An empty directory would make ScreenshotPath start at the file system root.
    if (shotDir_.empty()) shotDir_ = ".";
    drawShotsOnly_ = GetEnv("KD10_DRAW_SHOTS_ONLY") == "1";
    const std::string lead = GetEnv("KD10_DRAW_LEAD");
    // Exactly one digit is accepted, without trimming, so " 2" and "10" are both refused and leave
    // the lead at 0.
    const bool leadValid = lead.size() == 1 && lead[0] >= '0' && lead[0] <= '8';
    drawLead_ = leadValid ? uint32_t(lead[0] - '0') : 0;
    if (!lead.empty() && !leadValid) DebugOutput("kd10: KD10_DRAW_LEAD is no count from 0 to 8\n");
    waitLoads_ = GetEnv("KD10_WAIT_LOADS") == "1";
    const std::string frameLog = GetEnv("KD10_FRAME_LOG");
    uint32_t every = 0;
    if (!frameLog.empty() && !ParseUnsigned(Trim(frameLog), every)) DebugOutput("kd10: KD10_FRAME_LOG is no frame count\n");
    SetFrameLog(every);
    const std::string seed = GetEnv("KD10_SEED");
    seed_ = -1;
    if (!seed.empty()) {
        char* end = nullptr;
        // Base 0 also reads a leading 0 as octal, so "010" is 8 here, while ParseUnsigned would
        // read 10.
        const unsigned long long v = std::strtoull(seed.c_str(), &end, 0);
        // strtoull accepts a minus sign and wraps the value, so the sign is refused separately.
        // The 64-bit seed_ leaves -1 free to mean no seed, even next to 0xFFFFFFFF.
        if (end && *end == '\0' && v <= 0xFFFFFFFFull && seed[0] != '-')
            seed_ = static_cast<int64_t>(v);
        else
            DebugOutput("kd10: KD10_SEED is no 32-bit number\n");
    }
}

// Replaces both the frames and the directory, so a later LoadFromEnvironment overwrites them
// again. Sorting keeps the order that the searches rely on.
void HeadlessDriver::SetScreenshots(std::vector<uint32_t> frames, std::string dir) {
    std::sort(frames.begin(), frames.end());
    shots_ = std::move(frames);
    shotDir_ = dir.empty() ? "." : std::move(dir);
}

// Call it with frame numbers that don't go down, since next_ only moves forward. Events of skipped
// frames are dropped rather than sent late, and a repeated call for the same frame pushes nothing
// more and returns 0.
int HeadlessDriver::PushEventsFor(uint32_t frame) {
    if (padUnplug_ >= 0 && frame == static_cast<uint64_t>(padUnplug_)) g_pad.reset();
    // Once a frame: a frame that waits (a pause, a lost focus) comes here again.
    if (frameLogEvery_ && frame % frameLogEvery_ == 0 && frame != frameLogged_) {
        frameLogged_ = frame;
        DebugOutput(("kd10: frame " + std::to_string(frame) + " at " + std::to_string(ElapsedMs()) + " ms\n").c_str());
    }
    while (next_ < keys_.size() && keys_[next_].frame < frame) ++next_;  // frames already gone
    int pushed = 0;
    // An event that PushKeyEvent turns down is still used up; it is just left out of the returned
    // count.
    for (; next_ < keys_.size() && keys_[next_].frame == frame; ++next_)
        if (PushKeyEvent(keys_[next_].code, keys_[next_].down)) ++pushed;
    return pushed;
}

bool HeadlessDriver::WantsScreenshot(uint32_t frame) const {
    return std::binary_search(shots_.begin(), shots_.end(), frame);
}

// With drawShotsOnly_ set, draws frame 0, each shot frame and the drawLead_ frames before it. For
// a shot at 100 and a lead of 2, frames 98 to 100 are drawn and 97 is not.
bool HeadlessDriver::WantsDraw(uint32_t frame) const {
    if (!drawShotsOnly_ || frame == 0) return true;
    // The first shot at or after this frame decides.
    const auto next = std::lower_bound(shots_.begin(), shots_.end(), frame);
    // lower_bound gives a shot no earlier than frame, so the unsigned difference can't wrap.
    return next != shots_.end() && *next - frame <= drawLead_;
}

std::string HeadlessDriver::ScreenshotPath(uint32_t frame) const {
    return shotDir_ + "/frame_" + std::to_string(frame) + ".png";
}

// Counts from the latest LoadFromEnvironment, which sets startMs_.
uint32_t HeadlessDriver::ElapsedMs() const { return NowMs() - startMs_; }

bool HeadlessDriver::ForcesActive() const { return IsOffscreenVideo(); }

// One shared driver, built on the first call and kept until the program ends.
HeadlessDriver& GetHeadlessDriver() {
    static HeadlessDriver driver;
    return driver;
}

}  // namespace plat

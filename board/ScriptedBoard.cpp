/*
 * Turns the test lines of an input script into a list of switch changes and replays them by frame.
 * Load parses the lines and SetChanges sorts them; Poll then moves next_ past the changes that are
 * due, and IsTestSwitchOn reports the last one applied. Environment variables supply the script
 * and choose this board.
 */
#include "board/ScriptedBoard.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/headless.h"
#include "platform/os.h"

namespace {

GameFrameCounter g_gameFrames = nullptr;

bool ParseFrame(std::string_view s, uint32_t* out) {
    // Nine digits at most keep the value at 999999999 or below, which fits in 32 bits.
    if (s.empty() || s.size() > 9) return false;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    *out = v;
    return true;
}

}  // namespace

void CJVS_Scripted::Load(std::string_view script) {
    std::vector<Change> changes;
    while (!script.empty()) {
        const plat::ScriptWords words = plat::NextScriptLine(script);
        const std::string_view* parts = words.parts;
        uint32_t frame = 0;
        if (words.count != 3 || !plat::EqualsNoCase(parts[1], "test") || !ParseFrame(parts[0], &frame)) continue;
        if (plat::EqualsNoCase(parts[2], "down")) {
            changes.push_back({frame, true});
        } else if (plat::EqualsNoCase(parts[2], "up")) {
            changes.push_back({frame, false});
        } else if (plat::EqualsNoCase(parts[2], "tap")) {
            changes.push_back({frame, true});
            // A tap lasts one frame: "10 test tap" switches on at 10 and off at 11.
            changes.push_back({frame + 1, false});
        }
    }
    SetChanges(std::move(changes));
}

void CJVS_Scripted::SetChanges(std::vector<Change> changes) {
    // The stable sort keeps script order within a frame, so the last change written for a frame
    // wins.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.frame < b.frame; });
    changes_ = std::move(changes);
    next_ = 0;
}

int32_t CJVS_Scripted::Poll() {
    // The game polls more than once a frame: the frame is the one the
    // headless driver feeds its keys for.
    ++polled_;
    // polled_ was raised just above, so the first poll counts as frame 0.
    const uint32_t frame = useAppFrames_ && g_gameFrames ? g_gameFrames() : polled_ - 1;
    // If frames are skipped, all overdue changes are applied at once and only the last shows; a
    // tap lying wholly between two polls goes unseen.
    for (; next_ < changes_.size() && changes_[next_].frame <= frame; ++next_) on_ = changes_[next_].on;
    return 1;
}

void SetGameFrameCounter(GameFrameCounter counter) { g_gameFrames = counter; }

bool WantsScriptedBoard() { return plat::GetEnv("KD10_BOARD") == "scripted"; }

CJVS_Scripted* CreateScriptedBoardFromEnvironment() {
    auto* board = new (std::nothrow) CJVS_Scripted;
    if (!board) return nullptr;
    std::string script = plat::GetEnv("KD10_INPUT");
    const std::string path = plat::GetEnv("KD10_INPUT_SCRIPT");
    std::vector<uint8_t> bytes;
    // The separator keeps the last line of KD10_INPUT from running into the file's first line.
    if (!path.empty() && plat::ReadWholeFile(path, bytes)) script.append(";").append(bytes.begin(), bytes.end());
    board->Load(script);
    return board;
}

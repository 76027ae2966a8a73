// A board for headless runs whose test switch follows a script: lines
// "<frame> test down|up|tap" of the headless driver's input script (the key
// lines are the driver's). Chosen by KD10_BOARD=scripted; otherwise the
// board stays the null board.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "board/Jvs.h"

class CJVS_Scripted : public CJVS_NULL {
public:
    struct Change {
        uint32_t frame = 0;
        bool on = false;
    };

    // Takes the test lines of a script ('\n' or ';' separated); other lines
    // are left to the driver. A test line that does not parse is skipped.
    void Load(std::string_view script);
    void SetChanges(std::vector<Change> changes);
    const std::vector<Change>& Changes() const { return changes_; }

    // The changes up to the current frame take effect: the game's frame
    // (SetGameFrameCounter), or (without a counter, or after UseOwnFrames)
    // the number of polls before this one.
    int32_t Poll() override;
    int32_t IsTestSwitchOn() override { return on_ ? 1 : 0; }
    const char* GetVersion() override { return "JVS Interface SCRIPTED Version"; }
    uint32_t PolledFrames() const { return polled_; }
    void UseOwnFrames() { useAppFrames_ = false; }

private:
    std::vector<Change> changes_;
    size_t next_ = 0;
    uint32_t polled_ = 0;
    bool on_ = false;
    bool useAppFrames_ = true;
};

// The game's frame number for scripted boards that follow the game's frames;
// the application installs its update count. Null: boards count their polls.
using GameFrameCounter = uint32_t (*)();
void SetGameFrameCounter(GameFrameCounter counter);

// The scripted board with the test lines of KD10_INPUT and
// KD10_INPUT_SCRIPT; null when allocation fails.
CJVS_Scripted* CreateScriptedBoardFromEnvironment();
// KD10_BOARD names the scripted board.
bool WantsScriptedBoard();

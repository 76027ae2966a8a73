// Scripted input for one record: a timeline of per-frame masks written as
// text, run through the fighter's input steps, with the predicates that fire
// on each frame. Used by the inputline tool and by the tests.
//
// Text: whitespace-separated steps "<stick><buttons>[x<frames>]". The stick
// is a numpad digit in the stick's own directions (6 right, 4 left, 5
// neutral); buttons are letters: A B C D, G GACHI, P Appeal, T Throw,
// H Heat Up, S Start, K Back. "2x3 3x4 6Ax2" holds down three frames,
// down-right four, then right with A two.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/FighterInputView.h"
#include "input/GameInput.h"
#include "records/KeyMap.h"

// A fighter that stands still: its facing, its target's side and its layout
// are whatever the caller sets.
class TimelineFighter : public IFighterInputView {
public:
    TimelineFighter(int32_t facing, int32_t targetSide, bool followFacing = false);

    int32_t Facing() const override { return facing; }
    int32_t TargetSide() const override { return targetSide; }
    bool CommandsFollowFacing() const override { return followFacing; }
    const KeyMap& InputKeyMap() const override { return keyMap; }
    int32_t InputSide() const override { return inputSide; }
    void SetInputSide(int32_t side) override { inputSide = side; }

    int32_t facing;
    int32_t targetSide;
    bool followFacing;
    KeyMap keyMap;
    int32_t inputSide = 1;
};

// The raw mask of one step's text ("6A"); false for text that is no step.
bool ParseTimelineStep(std::string_view step, uint32_t* mask, int* frames);
// Every frame's mask; false with the reason in *error for bad text.
bool ParseTimeline(std::string_view text, std::vector<uint32_t>* masks, std::string* error);

struct TimelineFrame {
    int frame;
    uint32_t mask;
    std::vector<std::string> fired;
};

// One frame of the game's input step for a player record: previous masks
// shifted, the new mask with key repeat, then the fighter steps (the macro
// keys when macroKeys is set).
void StepRecord(CGameInput& record, TimelineFighter& fighter, uint32_t mask, bool macroKeys);
// Names of the predicates true after the step: the commands ("236", ...,
// "[2]8", "[4]6"), "66" and "44" double taps, "rot=N", "AB" "AC" "BD"
// together, "mashB=N" "mashD=N", "+A" pressed and "-A" released for each
// button slot, and "rep:" with the raw repeat bits.
std::vector<std::string> FiredPredicates(const CGameInput& record, const TimelineFighter& fighter);

std::vector<TimelineFrame> RunTimeline(const std::vector<uint32_t>& masks, TimelineFighter& fighter,
                                       bool macroKeys = true);
// The same with each frame's buttons held as keys of the engine's keyboard,
// read through a keyboard map on pad 0 and the records' per-frame update (a
// null board); "dev:" lists the device's own repeat bits as step text.
std::vector<TimelineFrame> RunTimelineThroughDevice(const std::vector<uint32_t>& masks, TimelineFighter& fighter,
                                                    bool macroKeys = true);
// Frames (from 0) at which the named predicate fired.
std::vector<int> FramesWhere(const std::vector<TimelineFrame>& run, std::string_view name);
// "frame stick+buttons: fired..." per line.
std::string FormatTimeline(const std::vector<TimelineFrame>& run);
// A mask as step text ("6A").
std::string MaskText(uint32_t mask);

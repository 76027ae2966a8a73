// The bonus lines of a round won by a human player in arcade-like play:
// shown for three seconds, then their total goes to the winner's score.
#pragma once

#include <cstdint>
#include <string>

#include "engine/NextTask.h"

class CockpitFont;
class PlayerTask;

class IRoundScoreDisp {
public:
    virtual ~IRoundScoreDisp() = default;
};

class RoundScore final : public CNextTask, public IRoundScoreDisp {
public:
    static constexpr int kItems = 5;
    static constexpr int32_t kShowFrames = 180;
    static constexpr int32_t kFirstLabel = 319;

    // Null when memory runs out. The done flag is the caller's: the display
    // sets it once it has added the score, and ends itself as soon as it
    // finds the flag set (a skipped display never adds the score).
    static RoundScore* Create(INextTaskManager* manager, CNextScene* scene, PlayerTask* winner, int32_t* done);
    ~RoundScore() override;

    // Items 0 time, 1 life, 2 perfect, 3 combo, 4 total; 0 for a null
    // fighter or another item. Each rounded down to a multiple of 100.
    static int32_t GetScoreItem(const PlayerTask* fighter, int item);
    static int32_t GetTotal(const PlayerTask* fighter);
    // The text of item's line ("" when its value is 0): the label
    // (message 319 + item, "" when missing) and the value.
    static std::string FormatLine(const PlayerTask* fighter, int item, int32_t language);

    // The owner lets go: the display forgets the done flag and ends.
    void Abandon();
    // Where the owner keeps its link; cleared when the display goes.
    void SetOwnerLink(RoundScore** link) { link_ = link; }

    void Step() override {}
    void LateUpdate() override;
    void OnDead() override;

private:
    RoundScore(INextTaskManager* manager, CNextScene* scene, PlayerTask* winner, int32_t* done);

    CockpitFont* text_ = nullptr;
    PlayerTask* winner_ = nullptr;
    int32_t* done_ = nullptr;
    RoundScore** link_ = nullptr;
    int32_t state_ = 0;
    int32_t counter_ = 0;
};

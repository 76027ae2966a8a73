// The character select: one or two players choose fighter and colour on a
// grid of 13 cells for every mode that starts a battle, with the stage and
// music select on the same screen in the versus and training modes, the
// quit dialogue back to the main menu, a time limit in the arcade modes and
// the story completion line in story mode.
#pragma once

#include <cstdint>

#include "text/CockpitFont.h"
#include "arcade/MenuSequence.h"
#include "engine/NextTask.h"
#include "frontend/widgets/KeyCaps.h"

namespace kdcs {
namespace menu {
class CSBgSelectTask;
}
namespace scn {
class MessageBoxA;
}
}  // namespace kdcs

// The grid: cell contents and neighbours.
struct CharaSelectCell {
    int32_t character;
    int32_t up, right, down, left;
};
constexpr int32_t kCharaSelectCells = 13;
constexpr int32_t kRandomCharacter = 15;
const CharaSelectCell& GetCharaSelectCell(int32_t cell);
// The cell of a character (14 as 10); -1 for 8, 11 and anything else off the grid.
int32_t CharaSelectCellOf(int32_t character);
bool IsCharaSelectable(int32_t character);
// Characters with a story completion to show: not 8, 11, 14, 15.
bool HasStoryCompletion(int32_t character);
// The name picture of a character 0..14 (52 for the random cell).
int32_t CharaSelectNamePicture(int32_t character);
// A fresh permutation of 0..14 from the game generator (the draw counter
// advanced before each draw) and its first selectable character.
int32_t ResolveRandomCharacter(int32_t order[15]);
// The colour a side gets: outside modes 1, 2, 8, 10 and 11, when the other side
// has decided the same character with the same colour, 1 for 0 and 0 else.
int32_t CharaSelectColour(int32_t mode, int32_t asked, bool otherDecided, int32_t otherCharacter,
                          int32_t otherColour, int32_t character);
// The completion line of story mode: " 50%" style.
void FormatCompletion(char* out, size_t size, float completion);

// A layout item of the screen: its entry carries the x offsets for the case
// that side 0 or side 1 chooses alone.
class CChaSelSpriteTask final : public CMenuSpriteTask {
public:
    using CMenuSpriteTask::CMenuSpriteTask;
    float OneSideOffset(int side) const { return GetEntry().label[side == 1 ? 1 : 0]; }
    // A picture of the pack with its draw offset; a change of picture fades
    // over length frames by the fade kind (0: at once). The same picture
    // again changes nothing, so a running fade goes on.
    bool ShowPicture(CMenuSpriteData* data, int32_t picture, uint32_t fade, int32_t length, float dx, float dy);

private:
    const CMenuSpriteData* shownData_ = nullptr;
    int32_t shownPicture_ = -1;
};

// One side's choice.
struct CCSData : CMenuData {
    int32_t decided = 0;
    int32_t side = 0;
    int32_t cursor = 0;
    int32_t previous = 0;
    int32_t chosen = 0;
    int32_t colour = 0;
    int32_t order[15] = {};
    int32_t randomPosition = -1;
    int32_t changed = 0;
    CockpitFont* completion = nullptr;
    int32_t completionShown = 0;
    int32_t completionSide = 0;
    int32_t pulse = 1;
};

class CMenuCharaSelect final : public CMenuSequence {
public:
    static CNextSequence* Create();
    CMenuCharaSelect();
    ~CMenuCharaSelect() override;

    void Run() override;
    void Init() override;
    void WaitLoad() override;
    void Main() override;
    void Leave() override;

    const CCSData& Side(int s) const { return data_[s & 1]; }
    int32_t TimeCounter() const { return timeCounter_; }
    int32_t ShownSeconds() const { return shownSeconds_; }
    int32_t ChosenStage() const { return chosenStage_; }
    int32_t StageChooser() const { return stageChooser_; }
    kdcs::menu::CSBgSelectTask* StageSelect() const { return stageSelect_; }
    kdcs::scn::MessageBoxA* QuitBox() const { return box_; }
    int32_t NextSequence() const { return next_; }
    int32_t DisconnectState() const { return disconnectState_; }
    // The keys of a choosing side: its decide key and, where the screen
    // can be left, its back key, under its large picture.
    const kdcs::scn::KeyCapGuideRow& Guide(int side) const { return guides_[side & 1]; }
    // The screen built its items as CChaSelSpriteTask.
    CMenuSpriteTask* MakeItem(INextTaskManager* manager, CNextScene* scene, uint32_t priority) override;

private:
    void Opening();
    void ChallengerJoined();
    void AllDecided();
    void StageSelectStep();
    void LeavePreparation();
    void DisconnectStep();
    void StartOnline();
    bool CheckQuit();
    void DrawCompletion(int side);
    void ReadSide(int side, int device);
    bool Decide(int side, int colour, int device);
    void UpdateLargePictures(bool built);
    void ShowLargePicture(int32_t item, bool common, int32_t picture, bool built, float dx, float dy);
    void PlaceCursor(int side);
    void Highlight(int cell);
    void Release(int cell, int side, bool decisionOnly);
    void ShowSideCursor(int side, bool shown);
    void ShowSideItems(int side, bool shown);
    void OneSideLayout(int side);
    void ResetItemOffsets();
    float LayoutOffset(const CMenuSpriteTask* item) const;
    void UpdateTimeLimit();
    void ShowDigits(int32_t r);
    bool MustChoose(int side) const;
    bool AllChosen() const;
    bool TryChallenger();
    int32_t StartingSide() const;
    int32_t ChoosingDevice(int side) const;
    void UpdateGuides();

    int32_t timeCounter_ = 0;
    int32_t timeReset_ = 0;
    CCSData data_[2];
    int32_t introCountdown_ = 80;
    int32_t challengerCountdown_ = 0;
    int32_t decideHold_ = 0;
    int32_t leaveCountdown_ = 0;
    int32_t pickBoth_ = 0;
    int32_t opponentDelay_ = 0;
    int32_t chosenStage_ = -1;
    int32_t leaveEffect_ = 0, leaveEffectFrames_ = 0;
    int32_t stageChooser_ = 0;
    CNextTaskInitHelper loading_;
    kdcs::menu::CSBgSelectTask* stageSelect_ = nullptr;
    kdcs::scn::MessageBoxA* box_ = nullptr;
    int32_t quitting_ = 0;
    int32_t quitDialogue_ = 0;
    int32_t boxBusy_ = 0;
    CockpitFont* connecting_ = nullptr;
    int32_t disconnectState_ = 0;
    int32_t disconnectChanged_ = 0;
    bool lostShown_ = false;
    bool online_ = false;
    int32_t shownSeconds_ = 30;
    int32_t repeatDelay_ = 0;
    int32_t next_ = -1;
    bool finished_ = false;
    bool leavePrepared_ = false;
    int32_t oneSide_ = -1;
    kdcs::scn::KeyCapGuideRow guides_[2];
    int32_t guideDevice_[2] = {-2, -2};
    bool guideBack_[2] = {};
    bool guideWanted_[2] = {};
};

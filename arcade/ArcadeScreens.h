// The screens between the battles of an arcade run: character and stage
// introductions, intermission, win comment, continue, game over, new
// challenger, and the notice shown after the boot.
#pragma once

#include <cstdint>

#include "arcade/MenuSequence.h"
#include "arcade/MenuSpiral.h"
#include "engine/NextSprite.h"
#include "frontend/widgets/KeyCaps.h"

class CNextTaskInitHelper;
class INextTex;

// Pictures of the shared intermission pack, by character 0..14 (character 0's
// outside); with a pack that has them, each fighter's own, none shared.
int32_t GetCharaLayoutAnime(int32_t character);
int32_t GetCharaLayoutAnime2(int32_t character);
// The name title over side 0's or side 1's name.
int32_t GetCharaTitlePicture(int32_t character, int32_t side);
void GetCharaLayoutOffset(int32_t character, float* x, float* y);
// The letter picture of a character of a name: a-z either case, else the fallback.
int32_t InterMissionLetterPicture(char c);
// The row of stage pictures of the stage introduction: {item 14, 20, 21,
// 22, 23, 19} and the map point; stage 0's row outside 0..11.
struct StageIntroRow {
    int32_t pictures[6];
    float mapX, mapY;
};
const StageIntroRow& GetStageIntroRow(int32_t stage);
// Win quote of winner w against loser l: 15 w + l, or one of w's two
// general quotes when neither is character 14 and the first draw is below
// 1/6 (the second draw picks which).
int32_t ChooseWinQuote(int32_t winner, int32_t loser, float firstDraw, uint32_t secondDraw);
// Continue digit pictures, 0..9; -1 outside.
int32_t ContinueDigitPicture(int32_t digit);
// The swirl's radius at frame k of digit d; never below the final radius.
float ContinueSwirlRadius(int32_t k, int32_t digit);

class CMenuCharaIntro final : public CMenuSequence {
public:
    static CNextSequence* Create();
    CMenuCharaIntro() : CMenuSequence(ArcadeMenuKind::CharaIntro) {}
    void Init() override;
    void OnMainEnter() override;
    void UpdateInput() override;
    void UpdateTimer() override;
    void Leave() override;
};

class CMenuStageIntro final : public CMenuSequence {
public:
    static CNextSequence* Create();
    CMenuStageIntro() : CMenuSequence(ArcadeMenuKind::StageIntro) {}
    void Init() override;
    void OnMainEnter() override;
    void UpdateInput() override;
    void UpdateScreen() override;
    void UpdateTimer() override;
    void Leave() override;
    int32_t Stage() const { return stage_; }

private:
    int32_t stage_ = 0;
    bool fixed_ = false;
};

class CMenuInterMission final : public CMenuSequence {
public:
    static CNextSequence* Create(void* loading);
    explicit CMenuInterMission(CNextTaskInitHelper* loading)
        : CMenuSequence(ArcadeMenuKind::InterMission), loading_(loading) {}
    ~CMenuInterMission() override;
    void Init() override;
    void Main() override;
    void OnMainEnter() override;
    void UpdateInput() override;
    void UpdateScreen() override;
    void UpdateSound() override;
    void UpdateTimer() override;
    void Leave() override;
    bool IsNextLoaded();
    uint32_t Duration() const { return duration_; }
    // Spells text into items first..last (see the layout's letter rows).
    void SpellName(const char* text, int32_t first, int32_t last, float dx, float dy);
    void SpellCharacter(int32_t character, int32_t side, int32_t first, int32_t last);

private:
    void MainFinalBattle();
    CNextTaskInitHelper* loading_;
    uint32_t duration_ = 280;
    bool entered_ = false;
};

class CMenuWinComment final : public CMenuSequence {
public:
    static CNextSequence* Create();
    CMenuWinComment() : CMenuSequence(ArcadeMenuKind::WinComment) {}
    void Init() override;
    void Main() override;
    void OnMainEnter() override;
    void UpdateInput() override;
    void UpdateScreen() override;
    void UpdateLate() override;
    void UpdateSound() override;
    void UpdateTimer() override;
    void Leave() override;
    int32_t Quote() const { return quote_; }
    bool PlayerLost() const { return lost_; }

private:
    bool lost_ = false;
    int32_t quote_ = -1;
    int32_t winner_ = 0;
};

class CMenuContinue final : public CMenuSequence {
public:
    static CNextSequence* Create();
    CMenuContinue() : CMenuSequence(ArcadeMenuKind::Continue) {}
    void Init() override;
    void OnMainEnter() override;
    void UpdateInput() override;
    void UpdateSound() override;
    void UpdateTimer() override;
    void UpdateLate() override;
    void Leave() override;
    int32_t ShownDigit() const { return digit_; }
    // The cap of the key that continues, beside the prompt.
    const kdcs::scn::KeyCapSprites& StartCap() const { return startCap_; }

private:
    void ShowDigit(int32_t d);
    void Swirl(int32_t d);
    void FollowPrompt();
    kdcs::scn::KeyCapSprites startCap_;
    int32_t side_ = 0;
    int32_t displayStart_ = 0;
    int32_t leave_ = 0;
    int32_t digit_ = -1;
    int32_t swirlFrames_ = 0;
    float swirlAngle_ = 0.0f;
    int32_t swirlDigit_ = -1;
};

class CMenuGameOver final : public CMenuSequence {
public:
    static CNextSequence* Create();
    CMenuGameOver() : CMenuSequence(ArcadeMenuKind::GameOver) {}
    void Init() override;
    void Main() override;
    void OnMainEnter() override;
    void UpdateInput() override;
    void UpdateScreen() override;
    void UpdateSound() override;
    void UpdateTimer() override;
    void Leave() override;
};

class CMenuNewChallenger final : public CMenuSequence {
public:
    static CNextSequence* Create();
    CMenuNewChallenger() : CMenuSequence(ArcadeMenuKind::NewChallenger) {}
    ~CMenuNewChallenger() override;
    void Init() override;
    void OnLayoutBuilt() override;
    void OnMainEnter() override;
    void UpdateInput() override;
    void UpdateScreen() override;
    void UpdateSound() override;
    void UpdateTimer() override;
    void Leave() override;
    float SpiralAmount() const { return spiral_; }
    CMenuSpriteEndSpiral& EndSpiral() { return endSpiral_; }

private:
    float spiral_ = 0.0f;
    CMenuSpriteTopSpiral topSpiral_;
    CMenuSpriteEndSpiral endSpiral_;
};

// The notice after the boot: one picture faded in, about two seconds, faded out.
class CNoticeSequence final : public CNextSequence {
public:
    static CNextSequence* Create();
    ~CNoticeSequence() override;
    void Run() override;
    float Timer() const { return timer_; }
    INextTex* Texture() const { return texture_; }

private:
    CNextSprite sprite_;
    INextTex* texture_ = nullptr;
    NextBuffer file_;
    float timer_ = 0.0f;
    NextRequestHandle last_ = 0;
};

// Sequences 1, 6, 8, 9, 10, 12, 15, 16, 17 and 19, the test menu, the shared pack's start-up
// entry and KD10_START_SEQUENCE.
void RegisterArcadeModules();

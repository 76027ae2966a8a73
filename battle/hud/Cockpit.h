// The arcade overlay that stays on screen across every screen: per side an
// upper text line (join prompt, score, continue count-down, ranking place and
// initials entry, game over) and a lower one (credits), and side 0's prompt on
// the attract, title and ranking screens. The continue
// count-down, the ranking name entry and the game-over pause run here; the
// screens steer it by modes and read its flags.
#pragma once

#include <cstdint>
#include <memory>

#include "app/GameServices.h"
#include "engine/NextTask.h"

class CCockpitManager;
class CockpitFont;
class CNextScene;
class PlayerProgress;

enum CockpitMode : int32_t {
    kCockpitAttract = 1,
    kCockpitInPlay = 2,
    kCockpitScore = 3,
    kCockpitContinue = 4,
    kCockpitNameEntry = 5,
    kCockpitGameOver = 6,
    kCockpitJoinCountDown = 7,
    kCockpitRanking = 8,
    kCockpitTitle = 9,
};

namespace NameEntry {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.1234567890$#";
constexpr int kAlphabetSize = 39;
constexpr int kFinishCell = 37;  // "$"
constexpr int kDeleteCell = 38;  // "#"
constexpr char kDefaultInitials[] = "KDT";
// A banned or empty entry becomes the default initials; the result is
// three characters, padded with blanks. name holds at least 4 bytes.
void FilterInitials(char* name);
}  // namespace NameEntry

// message with its first "%d" replaced by value; everything else, other
// conversions included, is copied as written. A null message gives "".
void FormatWithNumber(const char* message, int value, char* out, int size);

// The key cap after a start prompt's words: the key that presses Start on
// the device of the player who would press it. The cap kit sits in the
// menus' widgets, above the HUD, so they install a maker; without one (or
// without a picture for the key) a prompt is its words alone.
class ICockpitKeyCap {
public:
    virtual ~ICockpitKeyCap() = default;
    // Into the list the text lines draw in, at their priority.
    virtual void Insert(CNextScene* list, uint32_t priority) = 0;
    // The key of the input bit on the device; answers the cap's width at
    // scale 1 (64 high), 0 when there is nothing to show.
    virtual int32_t SetKey(int32_t bit, int32_t device) = 0;
    // The cap's centre and scale.
    virtual void Place(float x, float y, float scale) = 0;
    virtual void Show(bool shown) = 0;
};
using CockpitKeyCapMaker = ICockpitKeyCap* (*)();
void SetCockpitKeyCapMaker(CockpitKeyCapMaker maker);

struct CCountDownData {
    int32_t side = 0;
    int32_t value = 9;
    int32_t frames = 0;
    void Reset() { value = 9, frames = 0; }
    // False once the count has run out.
    bool Tick();
    void SpeedUp();
};

struct CNameEntryData {
    int32_t side = 0;
    char name[4] = {};
    int32_t elapsed = 0;
    int32_t cursor = 0;
    int32_t length = 0;
    int32_t finished = 0;
    void Reset();
    // One frame of input from the side's device.
    void Update(uint32_t pressed);
    // True while the entry runs; ends it after 3660 frames.
    bool Tick();
    void Append(char c);
    void Finish();
};

class CCockpitTask final : public CNextTask, public ICockpitTask {
public:
    static constexpr int32_t kCreditHold = 210;
    CCockpitTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority, int side);
    ~CCockpitTask() override;

    void Step() override;
    void SetMode(int mode) override;
    void SetEndFlag() override { changed_ = 1; }

    int32_t GetMode() const { return state_; }
    bool IsCountDownMode() const override { return state_ == kCockpitContinue || state_ == kCockpitJoinCountDown; }
    bool IsScoreMode() const override { return state_ == kCockpitScore; }
    bool IsNameEntryMode() const override { return state_ == kCockpitNameEntry; }
    bool IsOutsideEndModes() const override { return state_ < kCockpitContinue || state_ > kCockpitJoinCountDown; }
    int32_t GetCountDownValue() const override { return countDown_.value; }
    int32_t& ContinueWord() override { return continueWord_; }
    int32_t& BattleNumber() override { return battleNumber_; }
    int32_t GetWaitMessageFlag() const override { return waitMessage_; }
    bool IsCountDownStarted() const { return started_ != 0; }
    const CNameEntryData& GetNameEntry() const { return entry_; }
    int32_t IsBusy() const { return busy_; }

    void Reset();
    void SetOwner(CCockpitManager* owner, CCockpitTask* other) { owner_ = owner, other_ = other; }
    void SetVisible(int upper, int lower);
    void SetWaitMessage(int flag) { waitMessage_ = flag; }
    void ClearBusy() { busy_ = 0; }
    void SetInfoNumber(int32_t value) { info_ = value; }
    int32_t GetInfoNumber() const { return info_; }
    void SetPromptAtFoot() { promptAtFoot_ = 1; }
    const CockpitFont* GetUpperLine() const { return upper_; }
    const CockpitFont* GetLowerLine() const { return lower_; }
    // The texts drawn this frame.
    const char* GetUpperText() const { return upperText_; }
    const char* GetCentreText() const { return centreText_; }
    const char* GetLowerText() const { return lowerText_; }
    // The Start key shown after this frame's prompt: the device whose key
    // it is (-1: no prompt this frame) and the cap's place.
    int32_t GetPromptCapDevice() const { return capDevice_; }
    float GetPromptCapX() const { return capX_; }
    float GetPromptCapY() const { return capY_; }
    // The device that presses Start for this side: its player's, or for a
    // side nobody plays the one that would join on it.
    int32_t PromptDevice() const;

    // The frame counter both sides share; side 0's Step advances it.
    static uint32_t GetFrameCounter();
    static void SetFrameCounter(uint32_t frame);

private:
    void DrawUpperLine();
    void DrawLowerLine();
    // capAt: where in the line the Start key's cap goes (-1: none).
    void BuildModeText(char* out, int size, int* capAt) const;
    void BuildGameModeText(char* out, int size) const;
    void BuildCreditText(char* out, int size) const;
    void DrawCentre(const char* text, int y, bool cap = false);
    // text centred on x at y; with capAt >= 0 the Start key of the device
    // stands at that place in it, the whole centred.
    void DrawWithCap(const char* text, int capAt, int32_t device, int x, int y);
    ICockpitKeyCap* Cap();
    void ChangeMode(int mode) { ChangeState(mode); }
    void UpdateBusy();
    void UpdateAttract(bool first);
    void UpdateTitle(bool first);
    void UpdateRanking(bool first);
    void UpdateContinue(bool first);
    void UpdateJoinCountDown(bool first);
    void UpdateNameEntry(bool first);
    void UpdateGameOver(bool first);
    void StartCountDown();
    int Query(int slot) const;
    // The credit manager's answers for this side, by slot.
    int GetCredits() const { return Query(ICreditManager::kCredits); }
    bool HasCoins() const { return Query(ICreditManager::kHasCoins) != 0; }
    bool HasCoinActivity() const { return Query(ICreditManager::kCoinActivity) != 0; }
    bool IsCoinPending() const { return Query(ICreditManager::kCoinPending) != 0; }
    bool CanStart() const { return Query(ICreditManager::kCanPlay) != 0; }
    bool CanContinue() const { return Query(ICreditManager::kCanContinue) != 0; }
    int GetCoinsToStart() const { return Query(ICreditManager::kCoinsToStart); }
    int GetCoinsToContinue() const { return Query(ICreditManager::kCoinsToContinue); }
    void UseContinue();
    // This side's places in the score and streak tables (0: none).
    int GetScorePlace() const;
    int GetStreakPlace() const;

    int32_t waitMessage_ = 0;
    int32_t side_ = 0;
    int32_t player_ = 1;
    int32_t changed_ = 0;
    int32_t gameOverCounter_ = 0;
    int32_t creditCounter_ = kCreditHold + 1;
    int32_t nameCounter_ = 0;
    int32_t nameDone_ = 0;
    CockpitFont* upper_ = nullptr;
    CockpitFont* lower_ = nullptr;
    CCountDownData countDown_;
    CNameEntryData entry_;
    int32_t busy_ = 0;
    int32_t info_ = 0;
    int32_t started_ = 0;
    int32_t continueWord_ = 0;
    int32_t battleNumber_ = 0;
    int32_t promptAtFoot_ = 0;
    CCockpitManager* owner_ = nullptr;
    CCockpitTask* other_ = nullptr;
    CNextScene* scene_ = nullptr;
    std::unique_ptr<ICockpitKeyCap> cap_;
    bool capTried_ = false;
    int32_t capDevice_ = -1;
    float capX_ = 0.0f, capY_ = 0.0f;
    char upperText_[128] = {};
    char centreText_[128] = {};
    char lowerText_[128] = {};
};

class CCockpitManager final : public CNextTask, public ICockpitManager {
public:
    // Null when memory runs out.
    static CCockpitManager* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~CCockpitManager() override;

    void Step() override {}
    ICockpitTask* GetTask(int side) override { return side == 0 || side == 1 ? tasks_[side] : nullptr; }
    CCockpitTask* GetCockpitTask(int side) const { return side == 0 || side == 1 ? tasks_[side] : nullptr; }
    void ResetTasks() override;
    void SetVisible(int upper, int lower) override;
    void SetWaitMessage(int flag) override;
    int IsAnyBusy() override;
    void ClearBusy() override;
    void SetMode(int mode) override;
    void SetInfoNumber(int32_t value) override;
    void SetPromptAtFoot() override;
    // A task being deleted by its task manager.
    void Forget(CCockpitTask* task);

private:
    CCockpitManager(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    CCockpitTask* tasks_[2] = {};
};

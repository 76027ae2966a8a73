// The combo counter: each fighter's hit and damage tallies of the running
// combo and its best combo, and the large hit count on the attacker's side
// while a combo of two or more hits runs, with a praise label when the combo
// ends. The counter is a task that reconciles its display once a frame in
// its late pass; each shown number is a short-lived CountTask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "app/GameServices.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"

class CNextScene;
class INextSpriteManager;
class INextTex;
class INextTexManager;

class CComboCounter;

// Cells of the shared texture "combocount.dds".
namespace combo {
constexpr int kDigitCells = 10;  // cells 0-9: digits
constexpr int kHitLabelCell = 10;
constexpr int kFirstPraiseCell = 11;  // 11-16: fewer than 5 hits, 5-9, ... 25 or more
constexpr int kCellCount = 17;
// Null rectangle (all 0) for a cell outside 0..16.
NextSpriteRect Cell(int cell);
// The praise cell for a combo of count hits.
int PraiseCell(int32_t count);
// byte(v): 255 at 1 or more, 0 at 0 or less, else v x 255 + 0.5 truncated.
uint8_t AlphaByte(float v);
}  // namespace combo

// One shown hit count: appears, holds, and once told the combo finished
// shows its praise and fades out; then ends itself.
class CountTask final : public CNextTask {
public:
    enum Sprite { kHundreds, kTens, kOnes, kHitLabel, kPraise, kSprites };
    enum State : int32_t { kStateSetup, kStateAppear, kStateHold, kStatePraise, kStateFadeOut, kStateEnd };
    static constexpr int32_t kMaxCount = 999;
    static constexpr int32_t kAppearFrames = 10;
    static constexpr int32_t kPraiseFrames = 60;
    static constexpr int32_t kFadeFrames = 10;

    // Ends any task of the same name ("cmbtsk" and the side digit) in the
    // manager first, so one display shows per side. Null when memory runs out.
    static CountTask* Create(int32_t side, int32_t count, INextTaskManager* manager, CNextScene* scene,
                             uint32_t priority, CComboCounter* owner = nullptr);
    ~CountTask() override;

    void Step() override;
    // An ended display detaches its sprites and deletes itself.
    void OnDead() override;

    // Displays come from a small pool of slots (a battle shows at most a
    // few at once), so a combo starting mid-battle allocates nothing; the
    // heap serves only when every slot is taken.
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
    static int32_t PooledCount();

    void SetFinish() { finish_ = 1; }
    bool IsFinishing() const { return finish_ != 0; }
    int32_t GetSide() const { return side_; }
    int32_t GetCount() const { return count_; }
    const CNextSprite& GetSprite(int index) const { return sprites_[index]; }

private:
    friend class CComboCounter;
    CountTask(const char* name, int32_t side, int32_t count, INextTaskManager* manager, CNextScene* scene,
              uint32_t priority, CComboCounter* owner);

    void Setup();
    void Appear();
    void Praise();
    void FadeOut();
    void PlaceDigits(float onesX, float alpha, float scale);

    CNextSprite sprites_[kSprites];
    int32_t side_ = 0;
    int32_t count_ = 0;
    int32_t finish_ = 0;
    int32_t frame_ = 0;
    CComboCounter* owner_ = nullptr;  // told when this display goes away
};

class CComboCounter final : public CNextTask, public IComboCounter {
public:
    // Side 0 or 1 (any other side gives null, as does a failed allocation).
    // The counter is reset on creation and belongs to the task manager, which
    // deletes it with its other tasks.
    static CComboCounter* Create(int32_t side, INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~CComboCounter() override;

    // The shared texture: "combocount.dds" from "data/common", read through
    // the loader and waited for. The form without arguments uses the
    // application's texture manager and sprite batch. A missing file leaves
    // no texture, and the displays draw without one.
    static void LoadTexture();
    static void LoadTexture(INextTexManager* textures, INextSpriteManager* batch);
    static void FreeTexture();
    static INextTex* GetTexture();
    static INextSpriteManager* GetSpriteBatch();

    void Step() override {}
    void LateUpdate() override;

    void AddHit(uint32_t attackFlags, int32_t damage) override;
    void EndCombo() override;
    bool IsEnded() const override { return ended_ != 0; }
    void Reset() override;
    int32_t GetMaxCombo() const override { return bestCombo_; }
    int32_t GetDamage() const override { return damage_; }
    int32_t GetHits() const override { return comboHits_; }
    int32_t GetRunHits() const override { return runHits_; }
    void ClearRunHits() override { runHits_ = 0; }
    int32_t GetPlainHits() const override { return plainHits_; }
    int32_t GetThroughGuardHits() const override { return throughGuardHits_; }
    int32_t GetSpecialHits() const override { return specialHits_; }
    void IncrementTally() override { ++tally_; }
    void ResetTally() override { tally_ = 0; }
    int32_t GetTally() const override { return tally_; }

    int32_t GetSide() const { return side_; }
    int32_t GetShownCount() const { return shownCount_; }
    CountTask* GetDisplayTask() const { return display_; }

private:
    friend class CountTask;
    CComboCounter(int32_t side, INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    void ClearHits();
    // Ends the display at once (no exit animation) and forgets it.
    void KillDisplay();
    void ForgetDisplay();

    int32_t side_ = 0;
    int32_t plainHits_ = 0;
    int32_t throughGuardHits_ = 0;
    int32_t specialHits_ = 0;
    int32_t runHits_ = 0;
    int32_t comboHits_ = 0;
    int32_t tally_ = 0;
    int32_t bestCombo_ = 0;
    int32_t ended_ = 0;
    CountTask* display_ = nullptr;
    int32_t shownCount_ = 0;
    int32_t damage_ = 0;
};

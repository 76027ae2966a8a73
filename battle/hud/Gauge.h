// The battle HUD of a versus fight: per side a life bar with a red damage
// trail, the life number and level, a magic bar with its level digit, the
// portrait and name plate and a frame that turns to caution and danger art
// as life runs low; between them the round timer, under the frames the round
// wins. One task, Gauge, owns the textures and the per-side parts; its
// companions (two WinMark tasks, one GameTimer) and the short pops
// (MPNumDisp, WinMarkLight) are tasks of the same manager. Every sprite draws
// on the battle scene at level 21 plus its order, in the 1280 x 768 render
// space.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/BattleServices.h"
#include "engine/NextFile.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"

class INextSpriteManager;
class INextTex;
class INextTexManager;
class PlayerTask;

namespace hud {

constexpr uint32_t kHudLevel = 21;
constexpr int kGaugeTextures = 12;
constexpr int kNameplateMembers = 24;
// A pack with the fighters' own rows: after the 24, a portrait each for the
// fighters that share an earlier fighter's row (8, 11, 14), then their plates.
constexpr int kOwnNameplateMembers = 30;
constexpr int kCharacters = 15;
constexpr float kRenderWidth = 1280.0f;

// The draw priority of a HUD sprite of that order.
uint32_t DrawPriority(uint32_t order);
// 255 at 1 or more, 0 at 0 or less, else v x 255 + 0.5 truncated.
uint8_t Byte(float v);

struct LifeBand {
    int index;
    uint32_t color;
    float scrollStep;
};
// The first band whose threshold lies above the ratio; band 4 when none does.
LifeBand FindLifeBand(float ratio);
// The colour of a magic level; false (and no colour) from level 10 up.
bool MagicLevelColor(int32_t level, uint32_t* color);
// life / maximum life: 1 without a fighter, 0 for a maximum of 0 or less.
float LifeRatio(const PlayerTask* fighter);

// Sub-file of the name-plate pack of a character's portrait and plate;
// false for a character outside 0..14.
bool GetNameplateIndices(int32_t character, int* portrait, int* plate);
// The same in a pack of `members` sub-files: with the own rows there, the
// fighters that share a row take their own, so every fighter's plate and
// portrait are his; a smaller pack gives the shared rows above.
bool GetOwnNameplateIndices(int32_t character, uint32_t members, int* portrait, int* plate);

// The sprite batch and texture manager the HUD draws through; the
// application's by default (tests set their own).
struct Devices {
    INextTexManager* textures = nullptr;
    INextSpriteManager* batch = nullptr;
};
Devices& GetDevices();
void UseApplicationDevices();

}  // namespace hud

class OneGauge {
public:
    PlayerTask* GetFighter() const { return fighter_; }

protected:
    PlayerTask* fighter_ = nullptr;
    CNextScene* scene_ = nullptr;
    INextTaskManager* manager_ = nullptr;
};

class HPGauge : public OneGauge {
public:
    enum Sprite { kTrail, kBar, kSprites };
    static bool IsDangerLevel(float ratio) { return IGauge::IsDangerLevel(ratio); }

    void Setup(PlayerTask* fighter, int side, INextTex* texture, INextTaskManager* manager, CNextScene* scene);
    void Update(int side, float top);
    void UpdateTrail(int side);
    // trail, shown and target take the fighter's life ratio.
    void ResetLife();
    void SetVisible(bool on);

    CNextSprite& GetSprite(int i) { return sprites_[i]; }
    float trail = 0, shown = 0, previous = 0, scroll = 0, speed = 0.01f, target = 0;

private:
    CNextSprite sprites_[kSprites];
};

class MPGauge : public OneGauge {
public:
    enum Sprite { kDigit, kPulse, kBar, kOverlay, kSprites };

    void Setup(PlayerTask* fighter, INextTex* digits, INextTex* bar, INextTex* overlay, INextTaskManager* manager,
               CNextScene* scene);
    void Update(int side, float bottom, bool hudHidden);
    void UpdateLevelNumber(int side, int32_t level, float bottom, bool hudHidden);
    void SetVisible(bool on);
    // The bar, the level digit and the pulse take the level's colour; from
    // level 10 up they keep theirs.
    void SetLevelColor(int32_t level);

    CNextSprite& GetSprite(int i) { return sprites_[i]; }
    float scroll1 = 0, speed1 = 0.02f, scroll2 = 0, speed2 = -0.015f;
    int32_t lastLevel = 0;
    uint32_t counter = 0;

private:
    INextTex* digits_ = nullptr;
    CNextSprite sprites_[kSprites];
};

class HPDisp : public OneGauge {
public:
    static constexpr int kSprites = 15;
    enum Sprite { kLabel = 0, kLabel2 = 1, kLevelLabel = 2, kLevelTens = 3, kLevelOnes = 4, kFirstDigit = 5 };

    void Setup(PlayerTask* fighter, INextTex* texture, CNextScene* scene);
    void Update(int side, float top);
    void Layout(int side, float top);
    void Refresh(int side, float top);
    void SetVisible(bool on);

    CNextSprite& GetSprite(int i) { return sprites_[i]; }
    int32_t last = 0, number = 0, flash = 0, changing = 0;

private:
    void DrawNumber(float x, float y);
    void DrawLevel(float x, float y);
    CNextSprite sprites_[kSprites];
};

class WinMark final : public CNextTask {
public:
    static constexpr int kMarks = 5;
    WinMark(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : CNextTask(manager, scene, priority, nullptr) {}
    ~WinMark() override;

    void Setup(int side, PlayerTask* fighter, INextTex* marks, INextTex* light);
    void Step() override;
    void UpdateMark(int i);
    void AnimateMark(int i, int kind);
    // The centre of mark i.
    void MarkPosition(int i, float* x, float* y) const;

    const CNextSprite& GetSprite(int i) const { return sprites_[i]; }
    int32_t GetKind(int i) const { return kinds_[i]; }
    int32_t GetWinsShown() const { return winsShown_; }

private:
    CNextSprite sprites_[kMarks];
    int32_t kinds_[kMarks] = {};
    int32_t frames_[kMarks] = {};
    int32_t rests_[kMarks] = {};
    int32_t side_ = 0;
    int32_t winsShown_ = 0;
    int32_t active_ = 0;
    PlayerTask* fighter_ = nullptr;
    INextTex* marks_ = nullptr;
    INextTex* light_ = nullptr;
};

class WinMarkLight final : public CNextTask {
public:
    static WinMarkLight* Create(INextTaskManager* manager, CNextScene* scene, INextTex* light, float x, float y);
    ~WinMarkLight() override;
    void Step() override;
    void OnDead() override;
    const CNextSprite& GetSprite() const { return sprite_; }

private:
    WinMarkLight(INextTaskManager* manager, CNextScene* scene, INextTex* light, float x, float y);
    CNextSprite sprite_;
    INextTex* light_ = nullptr;
    int32_t n_ = 0;
};

class GameTimer final : public CNextTask {
public:
    enum Sprite { kTens, kOnes, kSign, kSprites };
    GameTimer(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : CNextTask(manager, scene, priority, nullptr) {}
    ~GameTimer() override;

    void Setup(INextTex* texture);
    void Step() override;
    const CNextSprite& GetSprite(int i) const { return sprites_[i]; }

private:
    CNextSprite sprites_[kSprites];
    INextTex* texture_ = nullptr;
};

class MPNumDisp final : public CNextTask {
public:
    static MPNumDisp* Create(INextTaskManager* manager, CNextScene* scene, INextTex* digits, int32_t level, float x,
                             float y);
    ~MPNumDisp() override;
    void Step() override;
    void OnDead() override;
    const CNextSprite& GetSprite() const { return sprite_; }
    int32_t GetLevel() const { return level_; }

private:
    MPNumDisp(INextTaskManager* manager, CNextScene* scene, INextTex* digits, int32_t level, float x, float y);
    CNextSprite sprite_;
    INextTex* digits_ = nullptr;
    int32_t level_ = 0;
    int32_t n_ = 0;
};

class Gauge final : public IGauge {
public:
    static constexpr int kFrameSprites = 18;
    static constexpr uint32_t kCompanionPriority = 0x0FFFFFFFu;
    enum Slot { kPortrait0, kPortrait1, kPlate0, kPlate1, kPortraitSlots };

    // Null when memory runs out.
    static Gauge* Create(INextTaskManager* manager, CNextScene* scene);
    ~Gauge() override;

    bool RequestLoad() override;
    bool Initialise() override;
    // What Initialise does with the two packs once they are read: a pack
    // that does not bind gives no textures of its own.
    void BuildFrom(const uint8_t* gaugePack, size_t gaugeSize, const uint8_t* platePack, size_t plateSize);

    void Step() override;
    void LateUpdate() override;
    void SetFighters(PlayerTask* side0, PlayerTask* side1) override;
    void Show() override;
    void Hide() override;
    void FlashPortrait(const PortraitFlash& flash) override;
    void ResetLife() override;

    void UpdateDangerFrames(float ratio, int side);

    INextTex* GetTexture(int i) const { return i >= 0 && i < hud::kGaugeTextures ? textures_[i] : nullptr; }
    INextTex* GetPortraitTexture(int slot) const { return portraits_[slot]; }
    CNextSprite& GetFrameSprite(int i) { return frames_[i]; }
    HPGauge& GetHP(int side) { return hp_[side]; }
    MPGauge& GetMP(int side) { return mp_[side]; }
    HPDisp& GetDisp(int side) { return disp_[side]; }
    WinMark* GetWinMark(int side) const { return winMarks_[side]; }
    GameTimer* GetTimer() const { return timer_; }
    int32_t GetFlashCounter(int side) const { return flashCounter_[side]; }

private:
    Gauge(INextTaskManager* manager, CNextScene* scene);
    void SetupFrameSprites();
    void PlaceFrameSprites();
    void FlashPortraits();
    void ReleaseTextures();
    bool IsBoss(int side) const;

    HPGauge hp_[2];
    MPGauge mp_[2];
    HPDisp disp_[2];
    PlayerTask* fighters_[2] = {};
    WinMark* winMarks_[2] = {};
    GameTimer* timer_ = nullptr;
    int32_t characters_[2] = {};
    CNextSprite frames_[kFrameSprites];
    int32_t flashCounter_[2] = {};
    float flashColor_[2][4] = {};
    NextBuffer files_[2];
    INextTex* textures_[hud::kGaugeTextures] = {};
    INextTex* portraits_[kPortraitSlots] = {};
    bool bound_ = false;
};

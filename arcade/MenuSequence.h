// The base of every screen of an arcade run: the screen's layout pack (or
// the shared intermission pack), one sprite task per layout entry, the batch
// markers, a message scene, a fade task, the music of the screen's kind, a
// frame counter and the skip and challenger checks, and the hand-over to the
// next screen by number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/NextSequence.h"
#include "engine/NextTask.h"
#include "frontend/menu/MenuFramework.h"
#include "frontend/menu/MenuSprite.h"
#include "frontend/menu/MenuSpriteData.h"
#include "frontend/menu/MessageScene.h"

class CNextGraphic;

namespace ArcadeMenuKind {
enum : int32_t {
    CharaSelect = 0,
    CharaIntro = 1,
    StageIntro = 2,
    InterMission = 3,
    WinComment = 4,
    Continue = 5,
    GameOver = 6,
    Ranking = 7,
    NewChallenger = 8,
    Cockpit = 9,
    Ending = 10,
    Count = 11,
};
}

struct ArcadeKindInfo {
    const char* file;
    int32_t track;  // -1: the screen starts no music
    int32_t argument;
    // What the screen addresses by number: the pack must have exactly this.
    uint32_t items, pictures, animations, effects;
};
// Null outside 0..10.
const ArcadeKindInfo* GetArcadeKindInfo(int32_t kind);
// The folder of a kind's layout: the language's (0..6) for the screens
// whose pictures carry words, "data/menu/menu_eng" for the others.
const char* ArcadeLayoutFolder(int32_t kind, int32_t language);
// A picture file drawn with words, in a language 0..6: English keeps the
// path, the others add "_<lang>" before its extension
// ("data/menu/notice/notice_ger.dds").
std::string ArcadeLanguageFile(const char* englishPath, int32_t language);

// The screen fits the 1280-wide render space of a layout drawn 40 pixels
// wider.
constexpr float kArcadeLayoutOffsetX = -40.0f;
constexpr float kArcadeScreenWidth = 1280.0f;
constexpr float kArcadeScreenHeight = 768.0f;

class CMenuData {
public:
    virtual ~CMenuData() = default;
};

class CMenuResourceManager {
public:
    virtual ~CMenuResourceManager();

    // Queues the read of the kind's layout; 1.
    int Load(int32_t kind);
    // 1 when the pack was read and has the kind's shape; 0 otherwise (what
    // was read stays usable). One debug line says why.
    int Parse(CNextGraphic* graphic = nullptr);
    // 0 when the parsed lists have the kind's shape, -1 otherwise.
    int CheckShape() const;
    void Release();
    // False (texture null, rectangle zero) for a number the pack lacks.
    bool GetImage(int32_t n, INextTex** texture, int32_t rect[4]) const;

    int32_t Kind() const { return kind_; }
    // The read queued by Load has completed (or none was queued).
    bool IsReadDone() const { return !NextFile::IsRequestBusy(lastRequest_); }
    CMenuSpriteData& Data() { return data_; }
    const CMenuSpriteData& Data() const { return data_; }
    // The graphic the pictures are made on; the application's when not set.
    static void SetGraphic(CNextGraphic* graphic);
    static CNextGraphic* GetGraphic();
    // Tests: a pack already in memory, parsed as the kind's.
    void HoldBytes(int32_t kind, const uint8_t* bytes, size_t size);

private:
    int32_t kind_ = -1;
    CMenuSpriteData data_;
    int32_t released_ = 0;
    int32_t parseLogged_ = 0;
    NextRequestHandle lastRequest_{};
};

// The shared intermission pack, held from game start to shut-down.
int RequestCommonMenuResource();
int SetupCommonMenuResource();
void ReleaseCommonMenuResource();
CMenuResourceManager* GetCommonMenuResource();

// One layout item of an arcade screen.
class CMenuSpriteTask : public kdcs::menu::MenuTaskBase {
public:
    using MenuTaskBase::MenuTaskBase;

    // The entry, moved by the screen's layout offset.
    void SetupArcade(CMenuSpriteData* data, const MenuSpriteItem& entry);
    // Links to items[entry parent] when that index is 1 or more; the offset
    // becomes relative to the parent's world position. A parent whose chain
    // leads back here is refused.
    void LinkArcadeParent(const std::vector<CMenuSpriteTask*>& items);
    void SetInheritScale(bool on) { inheritScale_ = on ? 1 : 0; }
    // The layout position again (plus the layout offset), no extra offset.
    void ResetPosition();
    void Move(float dx, float dy);
    void SetPosition(float x, float y);
    // World position of the item's anchor before this frame's animation.
    float WorldX() const;
    float WorldY() const;
    // Held still: neither the steps nor the animation advance.
    void SetPause(bool on) { paused_ = on; }
    bool IsPaused() const { return paused_; }
    // Draws the picture of another layout (the shared pack's).
    bool SetPictureFrom(CMenuSpriteData* data, int32_t picture);
    // Off keeps the sprite out of the scene's drawing whatever its steps and
    // animations do, until it is switched on again.
    void SetDrawEnabled(bool on) {
        drawOff_ = !on;
        sprite_.SetEnabled(on);
    }
    // Draws a whole texture made elsewhere (an ending picture); null leaves
    // the item without a picture (nothing drawn) and answers false.
    bool ReplacePicture(INextTex* texture);
    // The running animation's frames per frame, until the next step starts.
    void SetAnimationSpeed(float speed) { speed_ = speed; }
    bool IsAnimating() const { return (flags_ & kdcs::menu::kItemAnimating) != 0; }
    void LateUpdate() override;

private:
    bool paused_ = false;
    bool drawOff_ = false;
};

// The screen's schedule of the global fade.
class CMenuFadeInOutTask final : public CNextTask {
public:
    static CMenuFadeInOutTask* Create(INextTaskManager* manager, uint32_t priority);
    ~CMenuFadeInOutTask() override;
    void Step() override;
    void OnDead() override { delete this; }

    void FadeIn(uint32_t frames, uint32_t rgb, int32_t delay) { Set(1, frames, 0, rgb, delay); }
    void FadeOut(uint32_t frames, uint32_t rgb, int32_t delay) { Set(2, 0, frames, rgb, delay); }
    void FadeInOut(uint32_t in, uint32_t out, uint32_t rgb, int32_t delay) { Set(3, in, out, rgb, delay); }
    void FadeOutIn(uint32_t out, uint32_t in, uint32_t rgb, int32_t delay) { Set(4, in, out, rgb, delay); }
    static void RestoreDefaultFadeTime();
    int32_t GetFadeState() const { return state_; }

private:
    explicit CMenuFadeInOutTask(INextTaskManager* manager, uint32_t priority);
    void Set(int32_t state, uint32_t in, uint32_t out, uint32_t rgb, int32_t delay);
    void Start();

    int32_t state_ = 0;
    int32_t delay_ = -1;
    uint32_t inFrames_ = 0, outFrames_ = 0;
    uint32_t colour_ = 0;
};

class CMenuSequence : public CNextSequence {
public:
    explicit CMenuSequence(int32_t kind);
    ~CMenuSequence() override;

    void Run() override;

    virtual void Init();
    virtual void Leave() { Finish(); }
    virtual void WaitLoad();
    virtual void OnLayoutBuilt() {}
    // The task of one layout item; a screen may use its own item kind.
    virtual CMenuSpriteTask* MakeItem(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    virtual void Main() { MainStep(); }
    virtual void OnMainEnter() {}
    virtual void UpdateInput() {}
    virtual void UpdateScreen() {}
    virtual void UpdateLate() {}
    virtual void UpdateSound() {}
    virtual void UpdateTimer() {}

    void MainStep();
    void BuildLayout(CMenuResourceManager* resource);
    void GoToSequence(int32_t id, void* argument = nullptr);
    void Finish();
    bool CheckSkip(int side);
    bool CheckSkipByMode();
    bool CheckNewChallenger();
    bool ExitAfter(uint32_t frames);
    bool ExitAfterNoChallenger(uint32_t frames);
    static void StopOtherBGM(int32_t kind);
    void StartKindBGM();
    static void PlaySE(int32_t n, bool loop = false);
    static void PlayLeaveSE() { PlaySE(12, false); }
    void SetItemsVisible(bool visible);
    void SetItemPicture(int32_t item, int32_t picture);
    void SetItemPictureCommon(int32_t item, int32_t picture);
    void PlayItemAnime(int32_t item, int32_t animation, int32_t loop = 0, int32_t delay = 0, int32_t hide = 0);
    int32_t PlayEffect(int32_t effect);
    void SetItemParticle(int32_t particle, int32_t item, int32_t delay, int32_t priority, float dx, float dy);
    static void SpawnParticleAt(int32_t particle, float x, float y, int32_t first, int32_t second);
    static void SpawnParticleAtCentre(int32_t particle, int32_t first, int32_t second) {
        SpawnParticleAt(particle, kArcadeScreenWidth / 2, kArcadeScreenHeight / 2, first, second);
    }
    // Common effect 37 at a screen point: a sparkle drifting down.
    void SpawnSparkle(float x, float y);
    // A sparkle at the inner end of each of two bars sliding in from the
    // sides (each 800 wide), while that end is on its own half of the screen.
    void SparkleAtBarEnds(int32_t leftBar, int32_t rightBar);

    // The batch the items draw in; the application's when not set.
    static void SetSpriteManager(INextSpriteManager* batch);
    CNextSceneManager& Section() { return section_; }
    // Null out of range: a screen addressing an item its layout lacks does nothing.
    CMenuSpriteTask* Item(int32_t index) const;
    int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }
    uint32_t Frame() const { return frame_; }
    int32_t Kind() const { return kind_; }
    CMenuResourceManager* Resource() const { return resource_; }
    CMenuFadeInOutTask* FadeTask() const { return fade_; }
    CMessageScene& MessageScene() { return messages_; }
    bool IsSkipped() const { return skip_ != 0; }
    bool HasChallenger() const { return challenger_ != 0; }

protected:
    // The screen's own draws of the cosmetic sparkles: never the game generator.
    float NextRandom();
    void SetupCameraAndParticles();

    uint32_t frame_ = 0;
    int32_t kind_;
    CMessageScene messages_;
    CMenuResourceManager* resource_ = nullptr;
    bool borrowed_ = false;
    CMenuSpriteTop top_;
    CMenuSpriteEnd end10000_;
    CMenuSpriteEnd end1000_;
    CMenuSpriteTop top2000_;
    std::vector<CMenuSpriteTask*> items_;
    CMenuFadeInOutTask* fade_ = nullptr;
    int32_t challenger_ = 0;
    int32_t newcomer_ = 0;
    int32_t skip_ = 0;
    uint32_t random_ = 0x2545F491u;
};

// The layout-driven menu screens: one manager task per screen that loads a
// layout pack, makes one item task per layout entry (its sprite, key
// animations, fades, particle spawn and label), brackets the items with the
// sprite batch markers and drives the help line at the bottom; the screen's
// own rules live in a subclass. MenuInfo holds the cursor, the item values
// and the stack of nested item groups.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/NextTask.h"
#include "frontend/menu/MenuSprite.h"
#include "frontend/menu/MenuSpriteData.h"

class CockpitFont;
class CNextScene;

namespace kdcs {
namespace menu {

class ZQTextBoxTask;

class MenuTaskBase;

// The per-screen item values.
class MenuInfo {
public:
    static constexpr int32_t kMaxItems = 30;

    virtual ~MenuInfo() = default;
    virtual void GetValue(void* record, int32_t* value, int32_t* minimum, int32_t* maximum) = 0;
    // Key: an item index (or a value index on the option screen).
    virtual int32_t IsEnabled(int32_t key) = 0;
    virtual void SetValue(void* record, int32_t value) = 0;
    virtual void Load() = 0;
    virtual void ResetGroup() = 0;

    // The value moved by delta, wrapping around minimum..maximum; an empty
    // range (maximum below minimum) changes nothing.
    void StepWrap(void* record, int32_t delta);
    // The value moved by delta, held inside minimum..maximum.
    void StepClamp(void* record, int32_t delta);
    void EnterGroup(int32_t group);
    void ApplyPending();
    void LeaveGroup();
    // The item's index, or -1 once 30 are stored.
    int32_t AddItem(MenuTaskBase* item);
    void ClearItems() { count = 0; }

    int32_t cursor = 0;
    std::vector<int32_t> cursorStack;
    int32_t group = 0;
    std::vector<int32_t> groupStack;
    int32_t pendingChange = 0;
    int32_t pendingGroup = 0;
    int32_t pendingCursor = 0;
    MenuTaskBase* items[kMaxItems] = {};
    void* records[kMaxItems] = {};
    int32_t count = 0;
    int32_t exitRequested = 0;
};

// A value record of the plain kind: what GetValue and SetValue of a
// screen without its own records read and write.
struct MenuValue {
    int32_t value = 0, minimum = 0, maximum = 0;
};

// The item flags word.
enum MenuItemFlags : uint32_t {
    kItemActive = 0x001,
    kItemAnimating = 0x002,
    kItemPositionTrack = 0x010,
    kItemColorTrack = 0x020,
    kItemRotationTrack = 0x040,
    kItemScaleTrack = 0x080,
    kItemLooping = 0x100,
};

class MenuManagerTaskBase;

class MenuTaskBase : public CNextTask {
public:
    static constexpr float kDegrees = 0.017453292f;

    MenuTaskBase(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~MenuTaskBase() override;

    void OnDead() override;
    void Step() override;
    void LateUpdate() override;  // the advance and the label

    virtual void UpdateItem() {}
    virtual void LateUpdateItem() {}
    virtual void SetMenuInfo(MenuInfo*) {}
    virtual void Kill() { SetAlive(false); }

    void Setup(CMenuSpriteData* data, const MenuSpriteItem& entry);
    // Links the entry's parent among items; an index out of range, or one
    // whose chain leads back to this item, makes no link.
    void LinkParent(const std::vector<MenuTaskBase*>& items);
    void ClearSteps() { steps_.clear(), nextStep_ = 0, currentStep_ = -1; }
    void AddStep(const MenuSpriteStep& step) { steps_.push_back(step); }
    void StartStep(int32_t k);
    // Plays an animation of the layout at once; an index outside the list is
    // skipped.
    void StartAnimation(uint32_t index, bool loop, float speed);
    void SetLabel(const char* text, uint32_t argb, float scale, float x, float y, float z, int32_t priority,
                  int32_t font, int32_t flag);
    void SetEntryLabelFields(const float* a, const float* b, const float* c, const float* d);
    // Gives the item layout sprite index; false (nothing changed) when the
    // layout has no such sprite.
    bool SetSprite(int32_t index, bool fade, int32_t length);
    void SetParticle(int32_t kind, int32_t countdown, int32_t argument, float dx, float dy);
    void MoveX(float dx);
    void SetEntryScale(float x, float y) { entryScaleX_ = x, entryScaleY_ = y; }

    uint32_t GetItemFlags() const { return flags_; }
    void SetActive(bool on) { flags_ = on ? (flags_ | kItemActive) : (flags_ & ~kItemActive); }
    bool IsActive() const { return (flags_ & kItemActive) != 0; }
    void SetVisible(bool on) { visible_ = on ? 1 : 0; }
    bool IsVisible() const { return visible_ != 0; }
    // Hidden because an ancestor it follows is not shown.
    bool IsHiddenByParent() const;
    MenuTaskBase* GetParent() const { return parent_; }
    const MenuSpriteItem& GetEntry() const { return entry_; }
    MenuSpriteItem& Entry() { return entry_; }
    CMenuSprite& Sprite() { return sprite_; }
    const CMenuSprite& Sprite() const { return sprite_; }
    CMenuSpriteRect& Rect() { return rect_; }
    const CMenuSpriteRect& GetRect() const { return rect_; }
    bool HasAnimation() const { return anim_.IsValid(); }
    uint32_t AnimationIndex() const { return anim_.Index(); }
    float AnimationTime() const { return animTime_; }
    int32_t GetCurrentStep() const { return currentStep_; }
    int32_t GetNextStep() const { return nextStep_; }
    int32_t GetStepWait() const { return wait_; }
    size_t StepCount() const { return steps_.size(); }
    uint32_t GetDrawPriority() const { return drawPriority_; }
    void SetDrawPriority(uint32_t priority);
    float GetPositionX() const { return sprite_.GetX(); }
    float GetPositionY() const { return sprite_.GetY(); }
    // Entry scale x own scale (x parent's under inherit-scale, x animated).
    float EffectiveScaleX() const;
    float EffectiveScaleY() const;
    const MenuAnimValues& AnimValues() const { return out_; }
    CockpitFont* GetLabelScene() const { return label_; }
    const char* GetLabelText() const { return labelText_; }
    void SetOwner(MenuManagerTaskBase* owner) { owner_ = owner; }
    MenuManagerTaskBase* GetOwner() const { return owner_; }

    // Subclass words; the third is the value record MenuInfo keeps.
    intptr_t words[2] = {0, 0};
    void* valueRecord = nullptr;

protected:
    void Advance();
    void DrawLabel();
    static uint32_t ColorByte(float v);

    MenuManagerTaskBase* owner_ = nullptr;
    MenuTaskBase* parent_ = nullptr;
    int32_t inheritVisible_ = 0, inheritScale_ = 0;
    CMenuSpriteData* data_ = nullptr;
    MenuSpriteItem entry_{};
    uint32_t flags_ = 0;
    CMenuSpriteRect rect_;
    int32_t visible_ = 1;
    CMenuSprite sprite_;
    uint32_t drawPriority_ = 0;
    float frame_ = 0, speed_ = 1.0f, animTime_ = 0;
    MenuAnimValues out_;
    MenuSpriteAnim anim_;
    int32_t wait_ = 0;
    std::vector<MenuSpriteStep> steps_;
    int32_t nextStep_ = 0, currentStep_ = -1;
    uint32_t fadeFlags_ = 0;
    int32_t fadeActive_ = 0;
    float fadeLength_ = 1.0f, fadeCounter_ = 0;
    float baseX_ = 0, baseY_ = 0, baseZ_ = 0, posX_ = 0, posY_ = 0, depth_ = 0;
    float scaleX_ = 1, scaleY_ = 1, rotation_ = 0, rotationSpeed_ = 0;
    float r_ = 1, g_ = 1, b_ = 1, a_ = 1;

public:
    float extraX = 0, extraY = 0, extraZ = 0;

protected:
    float entryScaleX_ = 1, entryScaleY_ = 1;
    int32_t particleCountdown_ = -1, particleKind_ = 0, particleArgument_ = -1;
    float particleX_ = 0, particleY_ = 0;
    CockpitFont* label_ = nullptr;
    char labelText_[128] = {};
    float labelR_ = 1, labelG_ = 1, labelB_ = 1, labelA_ = 1;
    float labelX_ = 0, labelY_ = 0, labelZ_ = 0, labelScale_ = 1;
    int32_t labelAlign_ = 0, labelFlag_ = 1;
    int32_t inputCounter_ = 0, inputChanged_ = 1;
};

// Command numbers of MenuManagerTaskBase::Command.
struct MenuCommand {
    int32_t number = 0;
    int32_t size = 8;  // 12 when an answer is wanted
    int32_t answer = 0;
};

class MenuManagerTaskBase : public CNextTask {
public:
    MenuManagerTaskBase(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~MenuManagerTaskBase() override;

    void OnDead() override;
    void Step() override;
    void LateUpdate() override;
    bool RequestLoad() override;
    bool Initialise() override;

    virtual MenuTaskBase* CreateItemTask(const MenuSpriteItem& entry);
    virtual void RequestExtraFiles() {}
    virtual int32_t BuildExtra() { return 1; }
    virtual MenuInfo* GetMenuInfo() = 0;
    virtual void OnInitialised() {}
    virtual void ReleaseScreen() {}
    virtual void UpdateMenu() {}
    virtual void LateUpdateMenu() {}
    virtual int32_t GetResult() { return 0; }
    virtual void Command(MenuCommand* command) { (void)command; }
    // Whether the screen has what reads its input: its layout, parsed.
    virtual bool HasInput() const { return data_ && data_->IsParsed(); }

    void SetLayoutFile(const char* path) { path_ = path ? path : ""; }
    // A layout already in memory (copied): RequestLoad then queues no read.
    void HoldLayout(const uint8_t* bytes, size_t size);
    // The graphic and batch the screen builds with; the application's when
    // not set.
    void SetGraphic(CNextGraphic* graphic) { graphic_ = graphic; }
    void SetSpriteManager(INextSpriteManager* batch) { batch_ = batch; }
    CNextGraphic* Graphic() const;
    INextSpriteManager* Batch() const;
    const std::string& GetLayoutFile() const { return path_; }

    void SetHelp(int32_t message, int32_t guide, int32_t hide);
    void ClearHelp();
    void ShowHelp(int32_t message, int32_t guide);
    void PlayItemAnimation(int32_t item, int32_t animation, int32_t loop, int32_t wait, int32_t hidden);
    // The effect's length in frames; 0 for an effect the layout lacks.
    int32_t PlayEffect(int32_t effect);
    void SetItemSprite(int32_t item, int32_t sprite, int32_t fade, int32_t length);
    void SetItemParticle(int32_t kind, int32_t item, int32_t countdown, int32_t argument, float dx, float dy);
    void SetItemsVisible(bool visible);

    MenuTaskBase* Item(int32_t index) const;
    int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }
    CMenuSpriteData* Layout() const { return data_.get(); }
    bool IsFinished() const { return finished_ != 0; }
    void SetFinished() { finished_ = 1; }
    ZQTextBoxTask* HelpBox() const { return help_; }
    int32_t HelpWanted() const { return helpWanted_; }
    int32_t HelpMessage() const { return helpMessage_; }
    int32_t HelpGuide() const { return helpGuide_; }
    int32_t GetInputCounter() const { return inputCounter_; }
    void CountInput() { ++inputCounter_; }

protected:
    std::unique_ptr<CMenuSpriteData> data_;
    CMenuSpriteTop top_;
    CMenuSpriteEnd end_;
    std::vector<MenuTaskBase*> items_;
    std::string path_;
    int32_t finished_ = 0;
    int32_t inputCounter_ = 0, inputChanged_ = 1;
    ZQTextBoxTask* help_ = nullptr;
    int32_t helpMessage_ = -1, helpGuide_ = -1, helpHide_ = 0, helpWanted_ = 0;
    CNextGraphic* graphic_ = nullptr;
    INextSpriteManager* batch_ = nullptr;

private:
    void DriveHelp();
};

// The particle task as the screens use it.
class MenuParticles {
public:
    // Deletes every particle of the particle task; nothing without one.
    void Clear();
    // A particle effect at a screen point of the current view (render
    // space): argument is its draw priority, further its start delay.
    void SpawnAtScreen(int32_t kind, float x, float y, int32_t argument, int32_t further);
};
MenuParticles& GetMenuParticles();

// The front end's camera and light: a field of view of pi/4 over the view's
// aspect, the eye at (0, 12.89, -64.44) with angles 0, the first light at
// (0, 83, -67) looking at (0, 0, 14) with its colours cleared. withFog (the
// menu screens) adds linear white fog from 0 to 3000 with the device's fog
// switched on and saves the light settings. A null graphic does nothing.
void SetMenuView(CNextGraphic* graphic, bool withFog);

// The main menu layout's start-up shift, in place: with exactly 89 entries,
// entries 6 to 9 move up by the whole part of entry 6's y below entry 5,
// and entries of type 8 or 9 by 40 more. Other counts are left alone.
void ApplyMainMenuLayoutShift(std::vector<MenuSpriteItem>& entries);

// Screens by kind (0 main menu, 1 options, 2 gallery, 3 story ending,
// 4 matching, 5 and 6 results, 7 arcade ending, 8 auto-save).
constexpr int32_t kMenuKinds = 9;
using MenuManagerMaker = MenuManagerTaskBase* (*)(INextTaskManager*, CNextScene*, uint32_t priority);
// A part installs the maker of a screen kind it builds; false for a kind
// outside 0..8.
bool RegisterMenuManagerKind(int32_t kind, MenuManagerMaker maker);
const char* MenuKindLayoutFile(int32_t kind);
// Where a kind's layout pack is read for a game language (0..6).
std::string MenuKindLayoutPath(int32_t kind, int32_t language);
// The screen of the kind with its layout path set; null for a kind that is
// not built, an unknown kind or a failed allocation.
MenuManagerTaskBase* CreateMenuManager(int32_t kind, INextTaskManager* manager, CNextScene* scene,
                                       uint32_t priority);

}  // namespace menu
}  // namespace kdcs

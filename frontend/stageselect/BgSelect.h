// The stage and music select shown over the character select: a backdrop
// opening over the screen, a seven-slot carousel of the thirteen stage
// pictures that spins in and stops on the first stage, eased slides left
// and right, a clipped music line under it, a countdown, the decision and
// the closing. The owner asks for the decision and closes the task.
#pragma once

#include <cstdint>

#include "text/CockpitFont.h"
#include "engine/NextFile.h"
#include "engine/NextPrimitive.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "frontend/menu/MenuSpriteList.h"
#include "frontend/widgets/KeyCaps.h"

class INextTex;

namespace kdcs {
namespace scn {
class IWindow;
}
namespace menu {

// A cockpit font whose lines are cut at a clip rectangle: each draw pushes
// a viewport of the rectangle (keeping the current depth range) on the
// current view and pops it after.
class CockpitFontExBGM final : public CockpitFont {
public:
    explicit CockpitFontExBGM(int font) : CockpitFont(font) {}
    void SetClip(int32_t x, int32_t y, int32_t width, int32_t height) { clip_[0] = x, clip_[1] = y, clip_[2] = width, clip_[3] = height; }
    const int32_t* Clip() const { return clip_; }
    void Draw(CNextGraphic* graphic) override;

private:
    int32_t clip_[4] = {0, 0, 1280, 768};
    float minZ_ = 0.0f, maxZ_ = 1.0f;
};

class CSBgSelectTask final : public CNextTask {
public:
    static constexpr int32_t kStages = 13;
    static constexpr int32_t kSlots = 7;
    static constexpr int32_t kMusicChoices = 15;
    static constexpr float kSpacing = 383.33334f;
    static constexpr const char* kFile = "bg_select.bin";
    // The pack of the language (0..6): kFile for English, the stage names
    // drawn in the language's words in "bg_select_<code>.bin" for the others.
    static const char* FileOf(int32_t language);

    // The stage rows in carousel order: compose entry (counted from 1), stage.
    struct StageRow {
        int32_t picture;
        int32_t stage;
    };
    static const StageRow kStageTable[kStages];
    // Music choices: -1 (none), then tracks.
    static const int32_t kMusicTable[kMusicChoices];

    static CSBgSelectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~CSBgSelectTask() override;

    bool RequestLoad() override;
    bool Initialise() override;
    void Step() override;
    void OnDead() override;

    void SetCentre(int32_t x, int32_t y) { centreX_ = x, centreY_ = y; }
    // The device of the player who chooses (-1: the menus'): the guides
    // under the pictures show its keys; none for a player on another
    // machine.
    static constexpr int32_t kRemoteChooser = -2;
    void SetChooserDevice(int32_t device) { chooser_ = device; }
    void Open(int32_t countdownEnabled, int32_t seconds);
    bool IsOpening() const { return opening_ != 0; }
    bool IsOpen() const { return visible_ != 0; }
    bool IsBusy() const { return opening_ || deciding_ || closing_; }
    bool IsDecided() const { return deciding_ != 0 || state_ == 5; }
    bool IsScrolling() const { return scrolling_ != 0; }
    bool IsTimeUp() const { return timeUp_ != 0; }
    void ScrollLeft();
    void ScrollRight();
    void NextBgm();
    void PrevBgm();
    // 0 when the choice is none; else 1 with the track.
    int32_t GetSelectedBgm(int32_t* track) const;
    int32_t Decide();
    void Close();

    // Build from a pack already in memory (the loader's buffer is not used).
    bool BuildFrom(const uint8_t* bytes, size_t size);
    int32_t State() const { return state_; }
    int32_t SelectedIndex() const { return selected_; }
    int32_t MusicChoice() const { return musicChoice_; }
    int32_t ScrollRequest() const { return scroll_; }
    int32_t CountdownFrames() const { return countdown_; }
    // The digits shown: units and tens picture entries (-1 hidden), flash digit.
    int32_t UnitsEntry() const { return unitsEntry_; }
    int32_t TensEntry() const { return tensEntry_; }
    bool FlashShown() const { return flashShown_; }
    int32_t TickCount() const { return ticks_; }
    const CockpitFontExBGM* MusicFont() const { return musicFont_; }
    bool IsBuilt() const { return texture_ != nullptr; }
    // Which keys slide the pictures, change the music and decide, while the
    // select takes them.
    const scn::KeyCapGuideRow& Guides() const { return guides_; }

private:
    CSBgSelectTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    void PlaceSlots();
    void SlotsAround(int32_t index, bool show);
    float SlotAlpha(float x) const;
    void SetEntry(CNextSprite& sprite, int32_t entry);
    void UpdateCountdown();
    void DrawTitle();
    void DrawMusic();
    void OpenMusic();
    void UpdateGuides();
    int32_t StageOfSlot(int32_t slot) const { return ((selected_ - 3 + slot) % kStages + kStages) % kStages; }

    // The carousel's sprites draw in the window batch between these marks.
    struct BatchMark final : CNextScene {
        explicit BatchMark(bool e) : CNextScene(0), end(e) {}
        void Draw(CNextGraphic*) override;
        bool end;
    };
    BatchMark begin_{false}, end_{true};
    CNextScene* scene_ = nullptr;
    int32_t centreX_ = 640, centreY_ = 384;
    float slotX_[kSlots] = {}, slotY_[kSlots] = {}, slotScale_[kSlots] = {};
    float startX_[kSlots] = {};
    uint32_t base_ = 0;
    int32_t selected_ = 8;
    int32_t counter_ = 0;
    int32_t countdownSeconds_ = 0;
    int32_t countdown_ = 0;
    int32_t lastSecond_ = -1;
    int32_t flashCounter_ = 0;
    int32_t visible_ = 0, opening_ = 0, scrolling_ = 0, deciding_ = 0, closing_ = 0;
    int32_t countdownEnabled_ = 0, countdownRunning_ = 0, timeUp_ = 0;
    int32_t spinSteps_ = 0;
    CNextSprite stages_[kStages];
    CNextSprite frame_;
    CNextSprite units_, tens_, flash_;
    int32_t unitsEntry_ = -1, tensEntry_ = -1;
    bool flashShown_ = false;
    int32_t ticks_ = 0;
    CNextSquare backdrop_;
    int32_t scroll_ = 0;
    NextBuffer file_;
    NextRequestHandle request_ = 0;
    INextTex* texture_ = nullptr;
    CMenuSpriteComposeTexList compose_;
    CockpitFont* title_ = nullptr;
    CockpitEffect titleLetters_[128] = {};
    int32_t letterDelay_[128] = {};
    int32_t letterCounter_[128] = {};
    int32_t titleShown_ = 0, titleEffect_ = 0;
    int32_t musicShown_ = 0, musicChoice_ = 0;
    CockpitFontExBGM* musicFont_ = nullptr;
    scn::IWindow* musicWindow_ = nullptr;
    // Opaque under the whole window, its frame's inner band included, while
    // it stands open: the select's grid does not show between frame and ground.
    CNextSquare musicGround_;
    int32_t widest_ = 0;
    int32_t slideFrames_ = 0, slideDirection_ = 0;
    CockpitEffect musicLetters_[128] = {};
    CNextSquare highlight_;
    int32_t pulse_ = 0;
    scn::KeyCapGuideRow guides_;
    int32_t chooser_ = -1, guideDevice_ = -2;
};

}  // namespace menu
}  // namespace kdcs

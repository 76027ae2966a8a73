// The operator TEST MODE: a text-only screen on input device 0 and the
// board's test switch, with a main menu and pages for the screen patterns,
// the input test, the sound test, the coin and rule settings, the factory
// and high-score resets and the exit. Settings are edited in working copies
// and reach the options only when the operator saves them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/GameOptions.h"
#include "app/MenuCursorStack.h"
#include "engine/NextPrimitive.h"
#include "engine/NextSequence.h"

class CockpitFont;

// Auto-repeat of held input bits: a bit counts on the frame it is pressed
// and, while it stays held, again on the 34th frame of holding and every
// fourth frame after.
class TestModeRepeat {
public:
    static constexpr int kBits = 17;
    // held: the bits held this frame (bit n = input bit n).
    void Update(uint32_t held);
    bool Fired(int bit) const { return bit >= 0 && bit < kBits && fired_[static_cast<size_t>(bit)]; }

private:
    std::array<int32_t, kBits> hold_{};
    std::array<bool, kBits> fired_{};
};

class CConfigMenuSequence final : public CNextSequence {
public:
    enum Page : int32_t {
        kSetup = 1, kWait = 2, kMain = 3, kScreen = 4, kInput = 5, kSound = 6, kSystem = 7, kGame = 8,
        kFactory = 9, kHighScore = 10, kSavePrompt = 11, kScreen2 = 12, kExit = 13,
    };
    static constexpr float kWidth = 1280.0f, kHeight = 768.0f;
    static constexpr int kGridColumns = 19, kGridRows = 11, kPatchRows = 7, kPatchColumns = 15;
    static constexpr float kCornerLength = 32.0f, kLineWidth = 2.0f;

    static CNextSequence* Create();
    ~CConfigMenuSequence() override;
    void Run() override;

    int32_t CurrentPage() const { return page_; }
    int32_t Cursor() const { return cursors_.GetCursor(); }
    const std::string& Title() const { return lines_[0]; }
    const std::string& Description() const { return lines_[1]; }
    const SystemConfig& WorkingSystem() const { return system_; }
    const GameRules& WorkingRules() const { return rules_; }
    // The item names the current list page draws, in order.
    std::vector<std::string> ShownItems() const;
    // The value text of item n of the current list page.
    std::string ValueText(int32_t n) const;
    bool GridShown() const { return gridShown_; }
    bool PatchesShown() const { return patchesShown_; }
    // The colour of patch (row, column), as built.
    static uint32_t PatchColor(int row, int column);

    // Tests: the input bits held this frame in place of input device 0's.
    void SetHeldForTest(const uint32_t* held) { heldForTest_ = held; }

private:
    struct Item {
        const char* name;
        const char* description;
    };

    uint32_t ReadHeld() const;
    bool Decide() const;
    bool TestOrService() const;
    void GoToPage(int32_t n);
    void GoBack();
    void SetHelpList(bool onReturn);
    void Record(uint32_t kind);

    void PageSetup();
    void PageWait();
    void PageMain();
    void PageScreen(bool second);
    void PageInput();
    void PageSound();
    void PageSystem();
    void PageGame();
    void PageChoice(int32_t page);
    void PageExit();

    // Lists: the visible item indexes of the page, the moves and the draw.
    std::vector<int32_t> VisibleItems() const;
    void MoveCursor(int step);
    void DrawList();
    void DrawLine(const std::string& text, float x, float y, uint32_t colour, bool centred);
    void DrawTextLines();
    void ChangeSound(int32_t item, int step);
    void ChangeSystem(int32_t item, int step);
    void ChangeGame(int32_t item, int step);
    bool IsDefaultValue(int32_t item) const;
    void ApplySound(const SoundConfig& s);
    void StopAllSound();
    void SaveFrom(int32_t page);

    void BuildPatterns();
    void ShowGrid(bool on);
    void ShowPatches(bool on);

    int32_t page_ = kSetup;
    int32_t previous_ = 0;
    bool firstFrame_ = true;
    std::vector<int32_t> pageStack_;
    MenuCursorStack cursors_;
    int32_t mainFrames_ = 0;
    std::array<std::string, 4> lines_;
    TestModeRepeat repeat_;
    uint32_t heldNow_ = 0, heldBefore_ = 0;
    bool boardBefore_ = true;
    const uint32_t* heldForTest_ = nullptr;

    SoundConfig sound_{};
    SystemConfig system_{};
    GameRules rules_{};
    int32_t seNumber_ = 0, bgmNumber_ = 0;
    int32_t seTimer_ = -1, bgmTimer_ = -1;
    int32_t entryState_[2] = {};
    int32_t choice_ = 1;  // 0 YES, 1 NO
    int32_t promptFrom_ = 0;

    bool pictures_ = false;
    CockpitFont* text_ = nullptr;
    float lineHeight_ = 24.0f;
    CNextSquare grid_[kGridColumns + kGridRows];
    CNextSquare corners_[8];
    CNextSquare patches_[kPatchRows * kPatchColumns];
    bool gridShown_ = false, patchesShown_ = false;
    bool built_ = false;
    uint32_t savedClear_ = 0xFF000000u;
};

// Installs the creator the application calls when the board reports its test switch.
void RegisterTestMenu();

// One player's key-configuration column: the preset chooser, the eight
// action keys with the icon and name of the button bound to each, the
// restore row and the exit row. A rebinding under preset 0 first copies it
// into preset 1 and selects that, so preset 0 keeps the built-in layout; a
// button another key uses is swapped. A column with no device shows a
// notice until someone presses Start on a free device.
#pragma once

#include <cstdint>

#include "engine/NextSprite.h"
#include "frontend/options/PauseMenu.h"
#include "frontend/widgets/ButtonMessage.h"
#include "frontend/widgets/WidgetKit.h"

namespace kdcs {
namespace pause {

class DisableKeyConfig final : public scn::CSButtonMessageTask {
public:
    static DisableKeyConfig* Create(INextTaskManager* manager, CNextScene* scene, int32_t widgetPriority,
                                    int32_t player);
    void Setup() override;
    void OnDead() override;
    int32_t Player() const { return player_; }

private:
    DisableKeyConfig(INextTaskManager* manager, CNextScene* scene, int32_t widgetPriority, int32_t player)
        : CSButtonMessageTask(manager, scene, 1, widgetPriority), player_(player) {}
    static const int32_t kMessages[1], kIcons[1];
    scn::ButtonPromptRow row_{1, kMessages, kIcons};
    int32_t player_ = 0;
};

constexpr int32_t kKeyConfigRows = 12;
extern const PauseMenuItem kKeyConfigTable[kKeyConfigRows];

class CKeyConfig final : public CSPauseMenu {
public:
    // The value column: far enough right of the labels for letters drawn at
    // the lists' scale.
    static constexpr int32_t kIconOffset = 330;

    // Null when memory runs out.
    static CKeyConfig* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority, int32_t player);
    ~CKeyConfig() override;
    void OnDead() override;

    void Open(int32_t device) override;
    void Build() override;
    bool Run() override;
    bool IsWindowClosing() override;
    void OnOpened() override;
    int32_t GetItemValue(int32_t id) override;
    bool IsItemEnabled(int32_t id) override;
    const char* GetValueText(int32_t id, int32_t value) override;
    void OnItem(int32_t id, int32_t value) override;
    bool IsSilentItem(int32_t id, int32_t) override { return id >= 2 && id <= 10; }
    float LabelScale(int32_t row) override;

    // The built-in layout back in both presets of the player, preset 0
    // selected, and the column on the device.
    void ResetToDefaults(int32_t device);
    void HandleInput();
    void DrawIcons();
    void DrawTitle();

    int32_t Player() const { return player_; }
    int32_t ShownPreset() const { return preset_; }
    DisableKeyConfig* Notice() const { return notice_; }
    bool IconsShown() const { return iconsShown_ != 0; }
    const CNextSprite& Icon(int32_t k) const { return icons_[k & 7]; }
    // The 8-bit message naming an input bit, -1 for a bit without a name.
    static int32_t KeyTextMessage(int32_t bit);

private:
    CKeyConfig(INextTaskManager* manager, CNextScene* scene, uint32_t priority, int32_t player)
        : CSPauseMenu(manager, scene, priority), player_(player) {}
    // Places the caps' column between the labels and the key names, from
    // the language's widest name.
    void FitColumns();

    int32_t player_ = 0;
    CNextSprite icons_[8];
    scn::SpriteBatchMark iconBegin_{false}, iconEnd_{true};
    int32_t iconsShown_ = 0;
    int32_t iconOffset_ = kIconOffset;
    int32_t labelRoom_ = kIconOffset;
    DisableKeyConfig* notice_ = nullptr;
    int32_t preset_ = 0;
};

}  // namespace pause
}  // namespace kdcs

// The ending staff rolls: the story roll (screen kind 3) scrolls credit
// lines of headings, roles and names over animated layout items; the arcade
// roll (kind 7) plays layout animations only. Both show an ending picture
// as their first item and are driven from outside through Command: start
// (3 silent, 6 with music), ask whether finished (4), stop (5). Neither
// ever sets the finished flag: the owner decides when they go.
#pragma once

#include <cstdint>
#include <vector>

#include "text/MessageData.h"
#include "engine/NextFile.h"
#include "frontend/menu/MenuFramework.h"

class CockpitFont;
class INextTex;

namespace kdcs {

class ZQUnicodeFont;

// The two ending-picture selectors the story events keep: the ending
// character (0..13) and the picture variant (0 ending, 1 story).
struct StoryEndingSelectors {
    int32_t character = 0;
    int32_t variant = 0;
};
StoryEndingSelectors& GetStoryEndingSelectors();

namespace menu {

// 1 at start. While 0 when a roll sets up its items, the picture item is
// hidden (the gallery plays the rolls without their pictures).
int32_t& EndingPictureFlag();

constexpr int32_t kEndingCharacters = 14;
// The ending picture file in "data/menu/ending_eng/" of a character and
// variant; null when either is out of range.
const char* EndingPictureFile(int32_t character, int32_t variant);

struct StaffRollEntry {
    int16_t heading;  // 8-bit message, -1 none
    int16_t role;     // 8-bit message
    int16_t first;    // ending-table messages
    int16_t second;
    int16_t third;
    int32_t centred;
    int32_t tight;
};
constexpr int32_t kStaffRollEntries = 182;
const StaffRollEntry* GetStaffRollTable();
// The first 8-bit message of the headings and roles, and how many there are.
constexpr int32_t kStaffRollFirstLabel = 357;
int32_t StaffRollLabelCount();
// How many ending-table names the table uses (0 to this minus 1).
int32_t StaffRollNameCount();

// The speed ramp: held bit 6 multiplies by 1.1 up to 20, else by 0.9 down
// to the floor.
float RampRollSpeed(float speed, bool held, float floor);

// What both rolls share: the picture, the start/stop commands and the
// effect waits.
class EndingManagerBase : public MenuManagerTaskBase {
public:
    EndingManagerBase(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~EndingManagerBase() override;

    MenuTaskBase* CreateItemTask(const MenuSpriteItem& entry) override;
    void RequestExtraFiles() override;
    int32_t BuildExtra() override;
    MenuInfo* GetMenuInfo() override { return nullptr; }
    void Command(MenuCommand* command) override;
    void UpdateMenu() override;

    bool IsReady() const { return ready_ != 0; }
    bool IsStarted() const { return started_ != 0; }
    bool HasFinished() const { return rollFinished_ != 0; }
    bool HasPicture() const { return picture_ != nullptr; }
    int32_t SkipLast() const { return skipLast_; }
    // The picture the selectors name, decided when the files are requested.
    const char* PictureFile() const { return pictureFile_; }
    // The input device whose bit 6 speeds the roll; the active menu
    // device when not set.
    void SetSpeedDevice(int32_t device) { device_ = device; }
    // A picture already in memory (copied): RequestExtraFiles then reads none.
    void HoldPicture(const uint8_t* bytes, size_t size);

protected:
    virtual void RunRoll() = 0;
    virtual int32_t FinishingState() const = 0;
    // Starts effect n's wait on entering the state; true once it is over.
    bool WaitEffect(int32_t effect, bool entering, float drop);
    void SetItemSpeeds(float speed);
    bool SpeedHeld() const;
    void SetUpItems();
    void StopMusicIfPlaying();

    float countdown_ = 0;
    NextBuffer pictureBuffer_;
    INextTex* picture_ = nullptr;
    int32_t started_ = 0;
    int32_t rollFinished_ = 0;
    int32_t skipLast_ = 0;
    int32_t music_ = 0;
    int32_t ready_ = 0;
    int32_t device_ = -1;
    const char* pictureFile_ = nullptr;
    int32_t pictureHeld_ = 0;
};

class StoryEndingManagerTask final : public EndingManagerBase {
public:
    static MenuManagerTaskBase* Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    StoryEndingManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~StoryEndingManagerTask() override;

    void RequestExtraFiles() override;
    int32_t BuildExtra() override;

    // The name table and its font already in memory (copied): no reads.
    void HoldMessages(const std::vector<uint8_t>& table, const std::vector<uint8_t>& fontTexture,
                      const std::vector<uint8_t>& fontGlyphs);
    // Another staff table (tests); the project's own when null.
    void SetTable(const StaffRollEntry* table, int32_t count) { table_ = table, tableCount_ = count; }
    float Speed() const { return speed_; }
    float RollY() const { return rollY_; }
    CUnicodeMessageData& Messages() { return messages_; }
    ZQUnicodeFont* NameText() const { return names_; }
    CockpitFont* HeadingText() const { return heading_; }
    CockpitFont* RoleText() const { return role_; }

protected:
    void RunRoll() override;
    int32_t FinishingState() const override { return 7; }

private:
    void TextRoll(bool entering);
    bool Visible(int32_t y) const;

    CUnicodeMessageData messages_;
    ZQUnicodeFont* names_ = nullptr;
    CockpitFont* heading_ = nullptr;
    CockpitFont* role_ = nullptr;
    float centreX_ = 0, rollY_ = 0, speed_ = 1.5f;
    const StaffRollEntry* table_ = nullptr;
    int32_t tableCount_ = 0;
    int32_t messagesHeld_ = 0;
};

class ArcadeEndingManagerTask final : public EndingManagerBase {
public:
    static MenuManagerTaskBase* Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    using EndingManagerBase::EndingManagerBase;
    int32_t RollFrames() const { return rollFrames_; }

protected:
    void RunRoll() override;
    int32_t FinishingState() const override { return 5; }

private:
    int32_t rollFrames_ = 0;
};

}  // namespace menu
}  // namespace kdcs

// The gallery (screen kind 2): three categories (pictures, movie and staff
// rolls, leave), the 89-thumbnail grid with its scroll, locked and new
// marks and the opened percentage, the picture viewer with zoom and pan,
// the opening movie and the two staff rolls, which the gallery drives
// through the ending screens it is handed with Command 7.
#pragma once

#include <cstdint>

#include "engine/NextFile.h"
#include "engine/NextMovie.h"
#include "engine/NextPrimitive.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "frontend/menu/MenuFramework.h"
#include "frontend/widgets/ButtonMessage.h"

class CockpitFont;
class INextTex;
class SpriteBeginEndManager;

namespace kdcs {
namespace menu {

constexpr int32_t kGalleryPictures = 89;
constexpr int32_t kGalleryLines = 15;
constexpr int32_t kGalleryColumns = 6;
constexpr int32_t kGalleryFirstThumbnail = 8;

struct GalleryPicture {
    const char* file;
    int32_t x, y, w, h;
    int32_t folder;  // 0 ending pictures, 1 story pictures, 2 illustrations
    int32_t entry;
};
// The row's picture; rows outside 0..88 give row 0's.
const GalleryPicture& GalleryPictureRow(int32_t row);
const char* GalleryFolder(int32_t folder);

struct GalleryRecord {
    int32_t item;
    int32_t label;  // 8-bit message, -1 none
    int32_t valueLabel;
    int32_t type;
    int32_t kind;
    int32_t parameter;
    int32_t help;  // UTF-16 message
    int32_t locked;
};
// Group 0 the categories, 1 the thumbnails, 2 the extras; each list ends
// with a record whose item is negative.
GalleryRecord* GalleryGroup(int32_t group);
int32_t GalleryGroupLength(int32_t group);
// The group a category shows: 0 -> 1, 1 -> 2, 2 -> 0.
int32_t GalleryCategoryGroup(int32_t category);
// The opening movie of the language (Korean and above 5 the English one).
const char* GalleryMovieFile(int32_t language);

// The grid: a row's line and column, the row at a line and column, and
// the moves (no wrap; up and down keep the column or take the line's last).
int32_t GalleryLineOf(int32_t row);
int32_t GalleryColumnOf(int32_t row);
int32_t GalleryLineLength(int32_t line);
int32_t GalleryRowAt(int32_t line, int32_t column);
int32_t GalleryMove(int32_t row, int32_t dLine, int32_t dColumn);
// The percentage text for opened entries ("% 3d%%" of the truncated share).
void GalleryPercentText(float percent, char* out, size_t size);
// The next or previous opened entry with wrap-around; the row itself when
// it is the only one.
int32_t GalleryStepOpened(int32_t row, int32_t step);
// The viewer's zoom step and pan (c is 4 while fast is held, else 1).
float GalleryZoomStep(float zoom, bool in, bool out, float c);
float GalleryPanStep(float c, float zoom);

// Command 7: the two ending screens the gallery plays its rolls on.
struct GalleryEndingsCommand : MenuCommand {
    GalleryEndingsCommand(MenuManagerTaskBase* s, MenuManagerTaskBase* a) : MenuCommand{7, 16, 0}, story(s), arcade(a) {}
    MenuManagerTaskBase* story;
    MenuManagerTaskBase* arcade;
};

class GalleryMenuInfo final : public MenuInfo {
public:
    void GetValue(void*, int32_t* value, int32_t* minimum, int32_t* maximum) override {
        if (value) *value = 0;
        if (minimum) *minimum = 0;
        if (maximum) *maximum = 1;
    }
    int32_t IsEnabled(int32_t) override { return 1; }
    void SetValue(void*, int32_t) override {}
    void Load() override { mode = 0; }
    void ResetGroup() override {}

    int32_t mode = 0;  // 0 categories, 1 inside one, 2 viewing
    int32_t previousMode = 0;
    int32_t selected = 0;
    int32_t groupId = 1;
    int32_t sourceLock = 0;
    int32_t viewState = 0;  // 0 idle, 1 load requested, 2 loading, 3 shown
    int32_t scrolling = 0;
    float scrollX = 0, scrollY = 0;
    float stepX = 0, stepY = 0;
    // The extras page does not scroll: its frame moves to the chosen item.
    float extrasFrameX = 0, extrasStep = 0;
    int32_t nextPicture = 0;
    int32_t inputEnabled = 0;
    int32_t moviePlaying = 0;
    int32_t movieNumber = 0;
    int32_t cursorRefresh = 0;
    int32_t category = 0;  // the category under the cursor
    int32_t scrollFrames = 0;
};

class GalleryManagerTask;

class GalleryMenuItemTask final : public MenuTaskBase {
public:
    GalleryMenuItemTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~GalleryMenuItemTask() override;
    void SetMenuInfo(MenuInfo* info) override { info_ = static_cast<GalleryMenuInfo*>(info); }
    void UpdateItem() override;
    void LateUpdateItem() override;

    int32_t group = -1;
    int32_t position = -1;
    GalleryRecord* record = nullptr;
    // Whether the "new" mark was drawn this frame.
    bool ShowsNew() const { return newShown_; }

private:
    GalleryMenuInfo* info_ = nullptr;
    CockpitFont* text_ = nullptr;
    int32_t blink_ = 0;
    bool newShown_ = false;
};

class GalleryCursorTask final : public MenuTaskBase {
public:
    using MenuTaskBase::MenuTaskBase;
    void SetMenuInfo(MenuInfo* info) override;
    void UpdateItem() override;
    // The pulsing square under the category cursor.
    const CMenuSpriteSquare& Square() const { return square_; }

private:
    void Categories(int32_t device);
    void InsideCategory(int32_t device);
    void Viewing(int32_t device);
    void StartScroll(int32_t from, int32_t to);
    void Attach();
    void StepSquare();

    GalleryMenuInfo* info_ = nullptr;
    int32_t rested_ = 0;
    CMenuSpriteSquare square_;
    int32_t pulse_ = 0;
};

// The viewer's prompt bar: previous, next, zoom in, zoom out, toggle, back.
class GalleryCGButtonTask final : public scn::CSButtonMessageTask {
public:
    static GalleryCGButtonTask* Create(INextTaskManager* manager, CNextScene* scene, int32_t widgetPriority);
    using scn::CSButtonMessageTask::CSButtonMessageTask;
    void Setup() override;
    void OnDead() override;
    void Open() { ChangeState(1); }
    void Close() { ChangeState(4); }

private:
    int32_t messages_[6] = {326, 325, 328, 329, 327, 317};
    int32_t icons_[6] = {10, 11, 7, 4, 14, 5};
    scn::ButtonPromptRow rows_[6];
};

// The input buttons of the viewer (also the prompt icons).
struct GalleryKeys {
    static constexpr int32_t kPrevious = 10, kNext = 11, kZoomIn = 7, kZoomOut = 4, kFast = 8, kToggle = 14,
                             kBack = 5;
};

class GalleryViewTask final : public MenuTaskBase {
public:
    GalleryViewTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~GalleryViewTask() override;
    void SetMenuInfo(MenuInfo* info) override;
    void UpdateItem() override;

    float Zoom() const { return zoom_; }
    float PanX() const { return panX_; }
    float PanY() const { return panY_; }
    int32_t ViewRow() const { return row_; }
    GalleryCGButtonTask* Bar() const { return bar_; }

private:
    void Shown(int32_t device);

    GalleryMenuInfo* info_ = nullptr;
    GalleryCGButtonTask* bar_ = nullptr;
    int32_t viewStep_ = 1;
    NextBuffer file_;
    INextTex* texture_ = nullptr;
    int32_t row_ = 0;
    int32_t pictureIndex_ = 0;
    float zoom_ = 1, panX_ = 0, panY_ = 0;
    bool zooming_ = false;
};

class GalleryMovieViewerTask final : public CNextTask {
public:
    GalleryMovieViewerTask(INextTaskManager* manager, CNextScene* scene, GalleryMenuInfo* info);
    ~GalleryMovieViewerTask() override;
    void OnDead() override { delete this; }
    void Step() override;
    // Set when the movie could not be opened: the gallery gives it up.
    bool Failed() const { return failed_ != 0; }
    const CNextSprite& Sprite() const { return sprite_; }

private:
    GalleryMenuInfo* info_;
    CNextMovie movie_;
    CNextSprite sprite_;
    SpriteBeginEndManager* begin_ = nullptr;
    SpriteBeginEndManager* end_ = nullptr;
    uint32_t resetRequest_ = 0;
    int32_t failed_ = 0;
    int32_t shownLogged_ = 0;
};

class GalleryCreditViewerTask final : public CNextTask {
public:
    GalleryCreditViewerTask(INextTaskManager* manager, CNextScene* scene);
    ~GalleryCreditViewerTask() override;
    void OnDead() override { delete this; }
    void Step() override;
    void SetManagers(MenuManagerTaskBase* story, MenuManagerTaskBase* arcade) { story_ = story, arcade_ = arcade; }
    // 0 the story roll, 1 the arcade roll.
    void SetCreditKind(int32_t kind);
    void StopCredits();
    bool IsDone() const { return state_ == 2; }
    int32_t LastAnswer() const { return answer_; }

private:
    MenuManagerTaskBase* Current() const { return kind_ == 0 ? story_ : arcade_; }
    MenuManagerTaskBase* story_ = nullptr;
    MenuManagerTaskBase* arcade_ = nullptr;
    int32_t kind_ = 0;
    int32_t answer_ = 0;
};

class GalleryManagerTask final : public MenuManagerTaskBase {
public:
    static MenuManagerTaskBase* Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    GalleryManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~GalleryManagerTask() override;

    MenuTaskBase* CreateItemTask(const MenuSpriteItem& entry) override;
    MenuInfo* GetMenuInfo() override { return &info_; }
    void OnInitialised() override;
    void UpdateMenu() override;
    void LateUpdateMenu() override;
    void Command(MenuCommand* command) override;

    GalleryMenuInfo& Info() { return info_; }
    CockpitFont* PercentText() const { return percent_; }
    const char* PercentString() const { return percentText_; }
    GalleryCreditViewerTask* CreditViewer() const { return credits_; }
    GalleryMovieViewerTask* MovieViewer() const { return movie_; }
    GalleryViewTask* Viewer() const;
    int32_t HelpShown() const { return helpMessage_; }
    const GalleryRecord* CurrentRecord() const;

private:
    void RefreshPage();
    void RefreshPicturePage();
    void RefreshExtrasPage();
    void StepGlint();
    void EnterGroupItems(bool on);
    void Sparkle(int32_t item);

    int32_t wait_ = 0;
    GalleryMenuInfo info_;
    int32_t helpOn_ = 0;
    CockpitFont* percent_ = nullptr;
    GalleryMovieViewerTask* movie_ = nullptr;
    GalleryCreditViewerTask* credits_ = nullptr;
    MenuManagerTaskBase* storyEnding_ = nullptr;
    MenuManagerTaskBase* arcadeEnding_ = nullptr;
    int32_t glintStep_ = 0, glintCounter_ = 0;
    int32_t lastMode_ = 0;
    int32_t movieCreated_ = 0;
    char percentText_[16] = {};
};

}  // namespace menu
}  // namespace kdcs

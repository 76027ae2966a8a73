/*
 * Runs the gallery screen: a category list, a scrolling grid of unlockable pictures, a row of
 * three extras (a movie and two staff rolls), and the viewers they open. The cursor task reads the
 * input and writes category, selection, scroll and mode into a shared info; mode 0 is the category
 * list, 1 the inside of a category, 2 a viewer. The manager's state machine watches that info,
 * runs the fades and starts the picture viewer, the movie task or the credit task. Picture loading
 * is a handshake on viewState: 0 idle, 1 asked for by the manager, 2 being read, 3 shown. Unlocks
 * are loaded when the screen is initialised and stored again when it is destroyed.
 */
#include "frontend/gallery/Gallery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/Application.h"
#include "text/CockpitFont.h"
#include "app/Fade.h"
#include "input/GameInputMenu.h"
#include "records/GameOptions.h"
#include "app/TaskPriority.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "frontend/widgets/NowLoading.h"
#include "frontend/title/Opening.h"
#include "frontend/title/TitleScreens.h"
#include "records/UnlockRecord.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextPass.h"
#include "engine/NextTex.h"
#include "frontend/RenderSpace.h"
#include "frontend/gallery/EndingRoll.h"
#include "frontend/widgets/TextBox.h"
#include "frontend/widgets/WidgetKit.h"

namespace kdcs {
namespace menu {

namespace {

constexpr int32_t kGalleryMusic = 29;
constexpr int32_t kLockedSprite = 95;
constexpr int32_t kLockedHelp = 27;
constexpr int32_t kNewLabel = 129;
constexpr int32_t kCursorItem = 2, kFrameItem = 102, kBackdropItem = 97, kPictureItem = 98, kGridItem = 103;
constexpr int32_t kPanelItem = 1, kSidePanelItem = 6;
// One grid cell in screen units. A selected column or line moves the whole grid by this much the
// other way, and the frame on the extras page glides by the same column step.
constexpr float kColumnStep = 185.0f, kLineStep = 121.0f;
constexpr float kSquareWidth = 350.0f, kSquareHeight = 20.0f;
// Half the category cursor bar, which is centred on the category.
constexpr float kCursorHalfWidth = 150.0f;
constexpr int32_t kScrollFrames = 5;
// How far beyond the screen edges a thumbnail's position may lie before its item is switched off.
constexpr float kMarginOut = 200.0f;
constexpr uint32_t kParticleKind = 132;

struct Step {
    int32_t sprite, frames;
};
// The cursor bar's sprite sequence with the frames each sprite stays: 210 frames of rest, then
// five sprites of 4 frames, so the glint returns every 230 frames.
constexpr Step kGlint[] = {{97, 210}, {98, 4}, {99, 4}, {100, 4}, {101, 4}, {102, 4}};

const char* const kEndingWords[12] = {"yusya", "hero",    "hime",   "assassin", "souryo", "wizard",
                                      "dancer", "captain", "gunner", "dwarf",   "dnight", "odile"};
// Listed by hand because the numbers have gaps (00 to 02, 04 to 10) and cannot be built from the
// row.
const char* const kStoryCg[12] = {"cg_00.dds", "cg_02.dds", "cg_03.dds", "cg_04.dds", "cg_10.dds", "cg_11.dds",
                                  "cg_12.dds", "cg_13.dds", "cg_14.dds", "cg_15.dds", "cg_16.dds", "cg_17.dds"};

// The picture rows and the strings they point into. Each row holds the c_str of its own name here,
// so the names must not change or move once the constructor has run.
struct PictureTable {
    std::string names[kGalleryPictures];
    GalleryPicture rows[kGalleryPictures];
    PictureTable() {
        // Rows 0 to 11 are ending pictures, 12 to 23 the story variants of the same words, 24 to
        // 35 story scenes, and the rest are numbered from zero again: row 36 is etc_00.dds, row 50
        // is etc_14.dds. The folder number set beside each name must match the order in
        // GalleryFolder.
        for (int32_t r = 0; r < kGalleryPictures; ++r) {
            int32_t folder = 2;
            if (r < 12) names[r] = std::string("ending_") + kEndingWords[r] + ".dds", folder = 0;
            else if (r < 24) names[r] = std::string("story_") + kEndingWords[r - 12] + ".dds", folder = 0;
            else if (r < 36) names[r] = kStoryCg[r - 24], folder = 1;
            else {
                char name[16];
                std::snprintf(name, sizeof name, "etc_%02d.dds", r - 36);
                names[r] = name;
            }
            // Pictures fill the render area except rows 87 and 88, which have heights of their
            // own. The last value is the entry used to look up the opened and new flags, here
            // equal to the row.
            rows[r] = {names[r].c_str(), 0, 0, kRenderWidth, r == 87 ? 748 : r == 88 ? 720 : kRenderHeight, folder, r};
        }
    }
};

// Built on the first call and kept for the rest of the run, so the file name pointers handed out
// stay valid.
const PictureTable& Pictures() {
    static const PictureTable table;
    return table;
}

// The item records of the three groups: 0 the categories, 1 the pictures, 2 the extras. Each list
// has room for one record more than there are pictures, so even the full picture list is followed
// by an end record with item -1.
struct Groups {
    GalleryRecord lists[3][kGalleryPictures + 1];
    int32_t lengths[3] = {};
    Groups() {
        const GalleryRecord end{-1, -1, 0, 0, 0, 0, -1, 0};
        for (auto& list : lists) std::fill(std::begin(list), std::end(list), end);
        for (int32_t k = 0; k < 3; ++k) lists[0][k] = {3 + k, 125 + k, 0, 4, 1 + k, -1, 24 + k, 0};
        lengths[0] = 3;
        for (int32_t r = 0; r < kGalleryPictures; ++r) {
            // The help messages lie in three separate runs: row 27 gives 55, row 28 gives 57 (56
            // is skipped), row 86 gives 115 and row 87 starts again at 346.
            const int32_t help = r < 28 ? 28 + r : r < 87 ? 57 + (r - 28) : 346 + (r - 87);
            lists[1][r] = {kGalleryFirstThumbnail + r, -1, 0, 0, 3, -1, help, 0};
        }
        lengths[1] = kGalleryPictures;
        // What each extra opens, from left to right: 0 the movie, 2 the arcade roll, 1 the story
        // roll. The manager's state 2 chooses the viewer by this value and not by the position, so
        // the order can change here alone.
        const int32_t parameters[3] = {0, 2, 1};
        for (int32_t k = 0; k < 3; ++k) lists[2][k] = {99 + k, -1, 0, 0, 3, parameters[k], 117 + k, 0};
        lengths[2] = 3;
    }
};

// One table shared by all users and writable: the manager sets the locked flags of the picture
// records in it each time the screen is initialised.
Groups& GroupTable() {
    static Groups groups;
    return groups;
}

int32_t Device() { return GetKDCSInfo().menuDevice; }
bool Confirm(int32_t device) { return IsMenuPressed(6, device); }
bool Back(int32_t device) { return IsMenuPressed(5, device); }
// The help bar's guides name the keys above by their caps: confirm and
// back, or back alone on a locked picture.
constexpr int32_t kGuideConfirm = 0, kGuideBack = 1;
constexpr int32_t kGuideConfirmBack = 4, kGuideBackOnly = 1;

// Gives 0 for 0, so a centred picture gets no extra shift in the viewer.
float Sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------
// Tables and the grid
// ---------------------------------------------------------------------------

const GalleryPicture& GalleryPictureRow(int32_t row) {
    // A row out of range gives row 0, so callers can use the reference without a check.
    return Pictures().rows[row >= 0 && row < kGalleryPictures ? row : 0];
}

const char* GalleryFolder(int32_t folder) {
    static const char* const kFolders[3] = {"data/menu/ending_eng/", "data/story/cg_eng/", "data/menu/cg_eng/"};
    return kFolders[folder >= 0 && folder < 3 ? folder : 2];
}

// Null for a group out of range, with a matching length of 0 below, so a loop bounded by the
// length never touches the null list.
GalleryRecord* GalleryGroup(int32_t group) { return group >= 0 && group < 3 ? GroupTable().lists[group] : nullptr; }
int32_t GalleryGroupLength(int32_t group) { return group >= 0 && group < 3 ? GroupTable().lengths[group] : 0; }
int32_t GalleryCategoryGroup(int32_t category) {
    // Category 0 opens the pictures and 1 the extras. Category 2 is the way out: it maps to group
    // 0, for which RefreshPage draws nothing.
    static const int32_t kMap[3] = {1, 2, 0};
    return category >= 0 && category < 3 ? kMap[category] : 0;
}

const char* GalleryMovieFile(int32_t language) { return OpeningMovieFor(language); }

int32_t GalleryLineOf(int32_t row) { return row / kGalleryColumns; }
int32_t GalleryColumnOf(int32_t row) { return row % kGalleryColumns; }
// The last line may be shorter than the others; a line outside the grid has length 0, which
// callers use as the test for whether the line exists.
int32_t GalleryLineLength(int32_t line) {
    if (line < 0 || line >= kGalleryLines) return 0;
    return std::min(kGalleryColumns, kGalleryPictures - line * kGalleryColumns);
}
// The column is clamped into the line, so a valid line always gives an existing row; a line
// outside the grid gives -1.
int32_t GalleryRowAt(int32_t line, int32_t column) {
    const int32_t length = GalleryLineLength(line);
    if (length == 0) return -1;
    return line * kGalleryColumns + std::clamp(column, 0, length - 1);
}

// Moves stop at the edges and do not wrap. The row passed in must be a valid one, since its line
// and column are taken from it directly.
int32_t GalleryMove(int32_t row, int32_t dLine, int32_t dColumn) {
    int32_t line = GalleryLineOf(row), column = GalleryColumnOf(row);
    if (dLine != 0 && GalleryLineLength(line + dLine) > 0) {
        line += dLine;
        // Going down into a short last line lands on its last picture when the old column does not
        // exist there.
        column = std::min(column, GalleryLineLength(line) - 1);
    }
    if (dColumn != 0) column = std::clamp(column + dColumn, 0, GalleryLineLength(line) - 1);
    return GalleryRowAt(line, column);
}

// The opened share's place: centred under the category column.
constexpr int32_t kPercentX = 165, kPercentY = 510;

// The share is cut, not rounded, so 99.9 shows as 99 and 100 appears only when everything is
// opened. The format pads to three places: 7 gives two blanks before the digit.
void GalleryPercentText(float percent, char* out, size_t size) {
    std::snprintf(out, size, "% 3d%%", static_cast<int>(percent));
}

// Looks for the next opened picture in the direction of step (1 or -1), wrapping round the ends.
// The last try is the starting row itself, so with a single opened picture the answer is that
// picture again.
int32_t GalleryStepOpened(int32_t row, int32_t step) {
    const gallery::KDCSGalleryInfo& g = gallery::GetGalleryInfo();
    for (int32_t k = 1; k <= kGalleryPictures; ++k) {
        // The remainder of a negative number is negative in C++, hence the second addition: from
        // row 0 with step -1 the first remainder is -1, which becomes the last row.
        const int32_t r = ((row + step * k) % kGalleryPictures + kGalleryPictures) % kGalleryPictures;
        if (g.IsOpened(GalleryPictureRow(r).entry)) return r;
    }
    return row;
}

// Zoom grows or shrinks by 2 percent a frame, or 8 percent with the fast key (c is 4), and stays
// within 0.75 and 1.25. From 1.0 with the fast key it goes 1.08, 1.1664 and then stops at 1.25,
// because the next product would be about 1.26.
float GalleryZoomStep(float zoom, bool in, bool out, float c) {
    if (in) zoom = std::min(zoom * (1.0f + 0.02f * c), 1.25f);
    if (out) zoom = std::max(zoom * (1.0f - 0.02f * c), 0.75f);
    return zoom;
}

// Panning slows as the picture grows: at normal speed a step is 4 units at zoom 1 but 3.2 at zoom
// 1.25.
float GalleryPanStep(float c, float zoom) { return 4.0f * c / zoom; }

// ---------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------

GalleryMenuItemTask::GalleryMenuItemTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : MenuTaskBase(manager, scene, priority) {}

// The text is drawn through the scene's list, so it is taken out of the list before it is deleted.
GalleryMenuItemTask::~GalleryMenuItemTask() {
    if (text_) {
        text_->Detach();
        delete text_;
    }
}

// Only category items write a label. The current category is white with its own font; the others
// are grey, and fainter still with a lower alpha once the cursor has gone inside a category.
void GalleryMenuItemTask::UpdateItem() {
    if (!record || !info_) return;
    if (group == 0) {
        const bool current = info_->category == position;
        uint32_t colour = 0xFFFFFFFFu;
        if (!current) colour = info_->mode == 0 ? 0xFFB3B3B3u : 0x60A0A0A0u;
        // A zero or negative label scale in the layout entry counts as 1.
        const float scale = GetEntry().label[0] > 0.0f ? GetEntry().label[0] : 1.0f;
        labelAlign_ = 1;  // centred on the category box
        // A label's letters hang one line below its anchor (half a line for
        // the anchor, the face's blank rows above the letters): raised by
        // half a line they stand on the plate's middle, and the taller
        // Korean and Japanese glyphs stay inside its rules.
        const int32_t font = current ? 2 : 6;
        const int32_t rows = static_cast<int32_t>(GetCockpitFonts().Face(font).cellHeight) - CockpitTopTrim(font);
        const float raise = rows > 0 ? static_cast<float>(rows) * scale / 2.0f : 0.0f;
        SetLabel(AsciiOrEmpty(GetAsciiMessage(record->label)), colour, scale, 0, -raise, 0,
                 static_cast<int32_t>(GetDrawPriority() + 2), font, 1);
    }
}

// Draws the blinking new mark over a thumbnail. The text is cleared first on every frame, so the
// mark vanishes by itself once the item is inactive, hidden by scrolling, or its picture has been
// opened.
void GalleryMenuItemTask::LateUpdateItem() {
    newShown_ = false;
    if (text_) text_->ClearText();
    if (group != 1 || !IsActive() || !gallery::GetGalleryInfo().IsNew(GalleryPictureRow(position).entry)) return;
    // Made only when the first mark is needed, so thumbnails that were never new hold no text
    // object. If it cannot be made, the next frame tries again.
    if (!text_) {
        text_ = CockpitFont::Create(0, 4);
        if (!text_) return;
        text_->SetEnabled(true);
        if (CNextScene* scene = GetScene()) scene->InsertByPriority(text_, GetDrawPriority() + 1);
    }
    const float cx = GetPositionX() + static_cast<float>(GetRect().width) / 2.0f;
    const float cy = GetPositionY() + static_cast<float>(GetRect().height) / 2.0f;
    // The counter advances once per drawn frame and the colour changes every three: frames 0 to 2
    // take the first colour, 3 to 5 the second.
    const uint32_t colour = (blink_ / 3) % 2 == 0 ? 0xFFFFFF00u : 0xFF7C4513u;
    text_->DrawTextRight(AsciiOrEmpty(GetAsciiMessage(kNewLabel)), static_cast<int32_t>(cx),
                         static_cast<int32_t>(cy) - text_->GetLineHeight(-1), colour);
    ++blink_;
    newShown_ = true;
}

// ---------------------------------------------------------------------------
// The cursor
// ---------------------------------------------------------------------------

void GalleryCursorTask::Attach() {
    // Items 3 to 5 are the three categories. The cursor becomes a child of the current one at
    // offset zero, so it follows that item's place and visibility but not its scale; if the item
    // is missing the old parent stays.
    MenuManagerTaskBase* owner = GetOwner();
    MenuTaskBase* category = owner ? owner->Item(3 + info_->category) : nullptr;
    if (!category) return;
    parent_ = category;
    inheritVisible_ = 1, inheritScale_ = 0;
    baseX_ = baseY_ = 0;
}

void GalleryCursorTask::SetMenuInfo(MenuInfo* info) {
    // The info must be a GalleryMenuInfo, as the cast is not checked. The manager shares the same
    // object with the other items.
    info_ = static_cast<GalleryMenuInfo*>(info);
    square_.SetRectXYWH(0, 0, kSquareWidth, kSquareHeight);
    square_.SetEnabled(false);
    const uint32_t p = GetDrawPriority();
    // One step below the cursor's own priority; the test keeps an unsigned priority of 0 from
    // wrapping to a huge value.
    if (CNextScene* scene = GetScene()) scene->InsertByPriority(&square_, p > 0 ? p - 1 : 0);
}

// White, clear but for the lower corner, whose alpha swings with the pulse.
void GalleryCursorTask::StepSquare() {
    // The pulse runs up to 255 and back down to 0 at 510. The level follows it from 127/255 (about
    // half) at 0 to 254/255 at 255, so the corner never fades out fully. At 4 a frame one swing
    // lasts about 128 frames.
    const int32_t t = pulse_;
    const float level = static_cast<float>((t < 256 ? t : 510 - t) / 2 + 127) / 255.0f;
    // The colour goes first because it carries an alpha of zero; setting it after the corner's
    // alpha would clear the corner again.
    square_.SetColor(0x00FFFFFFu);
    square_.SetAlpha(level * a_, 2);
    // From the bar's left end, where the square's bright corner lies.
    const float left = GetPositionX() - kCursorHalfWidth;
    square_.SetRectXYWH(left, GetPositionY() - 3.0f - kSquareHeight / 2.0f, kSquareWidth, kSquareHeight);
    pulse_ = (pulse_ + 4) % 511;
    const bool shown = IsActive() && IsVisible() && !IsHiddenByParent();
    // The square belongs to choosing a category, so it goes as soon as the cursor enters one or
    // the screen starts to close.
    square_.SetEnabled(shown && info_->mode == 0 && !info_->exitRequested);
    // Drawn between the items below it and the bar above, in the batch's order.
    square_.SetManager(Sprite().GetManager());
}

// Sets up a glide of five frames that UpdateItem carries out. Input is off until it ends, so the
// selection cannot change under a running scroll.
void GalleryCursorTask::StartScroll(int32_t from, int32_t to) {
    (void)from;
    if (info_->groupId == 2) {
        // The extras all fit on the page: only the frame glides.
        info_->extrasStep = (kColumnStep * static_cast<float>(to) - info_->extrasFrameX) / kScrollFrames;
        info_->stepX = info_->stepY = 0;
        info_->scrollFrames = kScrollFrames;
        info_->scrolling = 1;
        info_->inputEnabled = 0;
        return;
    }
    const float tx = -kColumnStep * static_cast<float>(GalleryColumnOf(to));
    const float ty = -kLineStep * static_cast<float>(GalleryLineOf(to));
    info_->stepX = (tx - info_->scrollX) / static_cast<float>(kScrollFrames);
    info_->stepY = (ty - info_->scrollY) / static_cast<float>(kScrollFrames);
    info_->scrollFrames = kScrollFrames;
    info_->scrolling = 1;
    info_->inputEnabled = 0;
}

// Handles the category list: moving wraps round the three entries, back leaves the gallery, and
// confirm enters the category or, on the third, leaves as well.
void GalleryCursorTask::Categories(int32_t device) {
    int32_t moved = 0;
    // Adding 2 modulo 3 is one step up without going negative: 0 becomes 2.
    if (IsMenuUpRepeat(device)) info_->category = (info_->category + 2) % 3, moved = 1;
    else if (IsMenuDownRepeat(device)) info_->category = (info_->category + 1) % 3, moved = 1;
    if (moved) {
        scn::PlayMenuSound(scn::kSoundCursor);
        info_->groupId = GalleryCategoryGroup(info_->category);
        // The selection belongs to the group just left, so it starts over; the next UpdateItem in
        // mode 0 derives the scroll from it.
        info_->selected = 0;
        rested_ = 0;
    }
    // The manager raises cursorRefresh when the list opens or regains the cursor. The picture page
    // keeps its thumbnails hidden until the flag is cleared here, after the cursor has its parent.
    if (moved || info_->cursorRefresh) {
        Attach();
        info_->cursorRefresh = 0;
    }
    if (Back(device)) {
        info_->LeaveGroup();
        info_->exitRequested = 1;
        scn::PlayMenuSound(scn::kSoundBack);
        return;
    }
    // rested_ is zero on the frame of a move, so a confirm pressed together with a direction does
    // not enter the category just reached.
    if (Confirm(device) && rested_ > 0) {
        if (info_->category == 2) {
            info_->LeaveGroup();
            info_->exitRequested = 1;
        } else {
            info_->mode = 1;
        }
        scn::PlayMenuSound(scn::kSoundConfirm);
    }
    ++rested_;
}

// Handles the cursor inside the pictures or the extras. Setting mode 2 is the only request for a
// viewer; the manager finds out which one from the group and the selected record.
void GalleryCursorTask::InsideCategory(int32_t device) {
    if (Back(device)) {
        info_->mode = 0;
        scn::PlayMenuSound(scn::kSoundBack);
        return;
    }
    const bool pictures = info_->groupId == 1;
    if (Confirm(device)) {
        if (!pictures) {
            info_->mode = 2;
            scn::PlayMenuSound(scn::kSoundConfirm);
        } else if (gallery::GetGalleryInfo().IsOpened(GalleryPictureRow(info_->selected).entry)) {
            // Opening a picture ends its new mark. A locked picture only gives the back sound and
            // the mode stays as it is.
            gallery::GetGalleryInfo().SetNew(GalleryPictureRow(info_->selected).entry, false);
            info_->mode = 2;
            scn::PlayMenuSound(scn::kSoundConfirm);
        } else {
            scn::PlayMenuSound(scn::kSoundBack);
        }
        return;
    }
    const int32_t from = info_->selected;
    int32_t to = from;
    if (pictures) {
        // Vertical and horizontal are tested apart, so a diagonal press moves both ways within one
        // frame and the scroll goes straight to the final cell.
        if (IsMenuUpRepeat(device)) to = GalleryMove(to, -1, 0);
        else if (IsMenuDownRepeat(device)) to = GalleryMove(to, 1, 0);
        if (IsMenuLeftRepeat(device)) to = GalleryMove(to, 0, -1);
        else if (IsMenuRightRepeat(device)) to = GalleryMove(to, 0, 1);
    } else {
        if (IsMenuLeftRepeat(device)) to = std::max(0, to - 1);
        else if (IsMenuRightRepeat(device)) to = std::min(GalleryGroupLength(2) - 1, to + 1);
    }
    // At an edge nothing moved, so there is no sound and no scroll that would block the input for
    // five frames.
    if (to == from) return;
    info_->selected = to;
    scn::PlayMenuSound(scn::kSoundCursor);
    StartScroll(from, to);
}

// For the movie and the rolls only back is read; the manager sees the mode change and stops them.
// For pictures the input waits until viewState is 3, so a picture still loading can be neither
// changed nor closed.
void GalleryCursorTask::Viewing(int32_t device) {
    if (info_->groupId != 1) {
        if (Back(device)) {
            info_->mode = 1;
            scn::PlayMenuSound(scn::kSoundBack);
        }
        return;
    }
    if (info_->viewState != 3) return;
    int32_t step = 0;
    if (IsMenuPressed(GalleryKeys::kNext, device)) step = 1;
    else if (IsMenuPressed(GalleryKeys::kPrevious, device)) step = -1;
    if (step != 0) {
        const int32_t to = GalleryStepOpened(info_->selected, step);
        // The manager's state 6 takes this flag, fades out and loads the row now selected. The
        // flag is raised even when no other picture is opened, and then the same one is loaded
        // again.
        info_->nextPicture = 1;
        info_->selected = to;
        gallery::GetGalleryInfo().SetNew(GalleryPictureRow(to).entry, false);
        scn::PlayMenuSound(scn::kSoundConfirm);
        return;
    }
    if (Back(device)) {
        info_->mode = 1;
        // Next and previous change the selection without scrolling the grid, so the scroll is set
        // here at once to have the right cell under the frame when the page returns.
        info_->scrollX = -kColumnStep * static_cast<float>(GalleryColumnOf(info_->selected));
        info_->scrollY = -kLineStep * static_cast<float>(GalleryLineOf(info_->selected));
        scn::PlayMenuSound(scn::kSoundBack);
    }
}

void GalleryCursorTask::UpdateItem() {
    if (!info_) return;
    StepSquare();
    // A running scroll takes the whole update and no input is read until it is over.
    if (info_->scrollFrames > 0) {
        info_->scrollX += info_->stepX, info_->scrollY += info_->stepY;
        info_->extrasFrameX += info_->extrasStep;
        // The last frame puts the exact target in place of the sum of five fractional steps, so
        // rounding errors cannot build up over many moves.
        if (--info_->scrollFrames == 0) {
            if (info_->groupId == 2) {
                info_->extrasFrameX = kColumnStep * static_cast<float>(info_->selected);
            } else {
                info_->scrollX = -kColumnStep * static_cast<float>(GalleryColumnOf(info_->selected));
                info_->scrollY = -kLineStep * static_cast<float>(GalleryLineOf(info_->selected));
            }
            info_->stepX = info_->stepY = info_->extrasStep = 0;
            info_->scrolling = 0;
            info_->inputEnabled = 1;
        }
        return;
    }
    if (!info_->inputEnabled) return;
    const int32_t device = Device();
    switch (info_->mode) {
    case 0: {
        // In the category list the scroll is held to the selection without a glide, which puts the
        // grid back at its start after a change of category.
        if (info_->groupId == 1) {
            info_->scrollX = -kColumnStep * static_cast<float>(GalleryColumnOf(info_->selected));
            info_->scrollY = -kLineStep * static_cast<float>(GalleryLineOf(info_->selected));
        }
        info_->extrasFrameX = info_->groupId == 2 ? kColumnStep * static_cast<float>(info_->selected) : 0.0f;
        Categories(device);
        break;
    }
    case 1: InsideCategory(device); break;
    default: Viewing(device); break;
    }
}

// ---------------------------------------------------------------------------
// The picture viewer
// ---------------------------------------------------------------------------

GalleryCGButtonTask* GalleryCGButtonTask::Create(INextTaskManager* manager, CNextScene* scene, int32_t widgetPriority) {
    auto* bar = new (std::nothrow) GalleryCGButtonTask(manager, scene, 1, widgetPriority);
    if (bar) bar->Setup();
    return bar;
}

void GalleryCGButtonTask::Setup() {
    // The rows keep pointers to this object's own messages and icons, so these must live as long
    // as the window does.
    for (int32_t k = 0; k < 6; ++k) rows_[k] = {1, &messages_[k], &icons_[k]};
    CreateWindow(8);
    Layout(260, kRenderHeight - 220, 20, rows_, 6);
}

void GalleryCGButtonTask::OnDead() {
    ReleaseWindow();
    // The task frees itself here, after its window; nothing may touch it once this has run.
    delete this;
}

GalleryViewTask::GalleryViewTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : MenuTaskBase(manager, scene, priority) {}

// Gives up a file that was read but not yet turned into a texture, and the viewer's reference to
// the current texture.
GalleryViewTask::~GalleryViewTask() {
    NextBuffer::Free(&file_);
    if (texture_) texture_->Release();
}

void GalleryViewTask::SetMenuInfo(MenuInfo* info) {
    info_ = static_cast<GalleryMenuInfo*>(info);
    // The button bar is made once, however often the info is set. Creating it may fail, which is
    // why every later use checks for null.
    if (!bar_) bar_ = GalleryCGButtonTask::Create(GetManager(), GetScene(), static_cast<int32_t>(TaskPriority(21)));
}

// Zoom, pan and the button bar of a shown picture. Keys are ignored while a fade runs, including
// the fade to the next picture.
void GalleryViewTask::Shown(int32_t device) {
    if (!IsFadeEnd()) return;
    if (IsMenuPressed(GalleryKeys::kToggle, device) && bar_) {
        if (bar_->IsOpen()) bar_->Close();
        else bar_->Open();
    }
    const float c = IsMenuHeld(GalleryKeys::kFast, device) ? 4.0f : 1.0f;
    const bool in = IsMenuHeld(GalleryKeys::kZoomIn, device), out = IsMenuHeld(GalleryKeys::kZoomOut, device);
    zoom_ = GalleryZoomStep(zoom_, in, out, c);
    // The zoom is logged once, when the keys are let go, and not on every frame while they are
    // held.
    if (zooming_ && !in && !out)
        NextDebug::Printf("kd10: frame %u: gallery zoom %.2f\n", GetApplication() ? GetApplication()->GetUpdateCount() : 0u,
                          static_cast<double>(zoom_));
    zooming_ = in || out;
    SetEntryScale(zoom_, zoom_);
    const float step = GalleryPanStep(c, zoom_);
    if (IsMenuHeld(0, device)) panY_ += step;
    if (IsMenuHeld(1, device)) panY_ -= step;
    if (IsMenuHeld(2, device)) panX_ += step;
    if (IsMenuHeld(3, device)) panX_ -= step;
    const float hw = static_cast<float>(kRenderWidth) / 2.0f, hh = static_cast<float>(kRenderHeight) / 2.0f;
    // Before the zoom's share is added, the picture's centre may move half a screen from the
    // middle in each direction.
    panX_ = std::clamp(panX_, -hw, hw);
    panY_ = std::clamp(panY_, -hh, hh);
    const GalleryPicture& p = GalleryPictureRow(row_);
    const float w = static_cast<float>(p.w), h = static_cast<float>(p.h);
    // The zoom's extra half width is added in proportion to the pan, so the edges of an enlarged
    // picture can still be reached. A picture 1000 wide at zoom 1.25 overhangs by 125 on each
    // side; with the pan at half its range, 62.5 is added. Below zoom 1 the term turns negative
    // and shortens the way.
    extraX = panX_ + (zoom_ * w - w) / 2.0f * Sign(panX_) * std::fabs(panX_ / hw);
    extraY = panY_ + (zoom_ * h - h) / 2.0f * Sign(panY_) * std::fabs(panY_ / hh);
}

// The viewer's half of the viewState handshake: step 1 waits for a request, step 2 waits for the
// file, and any other step shows the picture until the manager takes viewState away from 3.
void GalleryViewTask::UpdateItem() {
    if (!info_) return;
    switch (viewStep_) {
    case 1:
        if (stateChanged_ || (bar_ && bar_->IsOpen())) {
            if (bar_ && bar_->IsOpen()) bar_->Close();
            stateChanged_ = 0;
        }
        if (info_->viewState != 1) break;
        // The buffer is emptied first because the read below is given the same buffer as its
        // target.
        NextBuffer::Free(&file_);
        // With sourceLock set, the row chosen earlier stays and the cursor's selection is ignored.
        if (!info_->sourceLock) row_ = info_->selected;
        {
            const GalleryPicture& p = GalleryPictureRow(row_);
            // The folder is set for this one read and reset straight after, so later requests do
            // not look in the gallery's folders.
            NextFile::RequestSetDirectory(GalleryFolder(p.folder));
            NextFile::RequestRead(p.file, &file_);
            NextFile::RequestResetDirectory();
        }
        if (scn::INowLoading* loading = scn::GetNowLoading()) loading->Start();
        // Each picture starts at its natural size in the middle, whatever was done to the one
        // before.
        zoom_ = 1, panX_ = panY_ = 0;
        SetEntryScale(1, 1);
        extraX = extraY = 0;
        info_->viewState = 2;
        viewStep_ = 2;
        break;
    case 2: {
        // This waits for all file work and not just this picture, then takes whatever the buffer
        // holds.
        if (NextFile::IsBusy()) break;
        if (scn::INowLoading* loading = scn::GetNowLoading()) loading->Finish();
        CNextGraphic* graphic = GetOwner() ? GetOwner()->Graphic() : nullptr;
        INextTex* texture = nullptr;
        if (graphic && graphic->TexManager() && file_.data && file_.size > 0)
            texture = graphic->TexManager()->LoadFromMemory(file_.data, static_cast<size_t>(file_.size),
                                                            GalleryPictureRow(row_).file, false);
        // The bytes are no longer needed once the texture has been made or has failed.
        NextBuffer::Free(&file_);
        if (!texture) NextDebug::Printf("gallery: picture %s could not be shown\n", GalleryPictureRow(row_).file);
        const GalleryPicture& p = GalleryPictureRow(row_);
        // Each picture gets an animation number of its own, counted up from 1000.
        sprite_.SetAnime(1000 + pictureIndex_++, texture);
        sprite_.ReplaceAnime(texture);  // the old texture goes below
        rect_.Set(static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y), static_cast<uint32_t>(p.w),
                  static_cast<uint32_t>(p.h));
        // The old texture is released only after the sprite has the new one, so the sprite is
        // never left with a texture already given back.
        if (texture_) texture_->Release();
        texture_ = texture;
        // Set even when no texture could be made. The manager leaves its loading state only on 3,
        // so a bad file gives an empty picture that can be closed and not an endless wait.
        info_->viewState = 3;
        NextDebug::Printf("kd10: frame %u: gallery picture %d (%s) shown at %d x %d\n",
                          GetApplication() ? GetApplication()->GetUpdateCount() : 0u, row_, p.file, p.w, p.h);
        if (bar_) bar_->Open();
        viewStep_ = 3;
        break;
    }
    default:
        // The manager resets viewState when it closes the picture or goes to another; from here
        // step 1 picks up the next request.
        if (info_->viewState != 3) {
            viewStep_ = 1;
            if (bar_ && bar_->IsOpen()) bar_->Close();
            break;
        }
        Shown(Device());
        break;
    }
}

// ---------------------------------------------------------------------------
// The movie and the credits
// ---------------------------------------------------------------------------

GalleryMovieViewerTask::GalleryMovieViewerTask(INextTaskManager* manager, CNextScene* scene, GalleryMenuInfo* info)
    : CNextTask(manager, scene, 1, "GalMovie"), info_(info) {}

// Clears moviePlaying through the info, so the info must outlive this task. The current movie
// pointer is dropped before the movie, a member of this task, is closed.
GalleryMovieViewerTask::~GalleryMovieViewerTask() {
    if (info_) info_->moviePlaying = 0;
    CNextMovie::SetCurrent(nullptr);
    movie_.Close();
    sprite_.Detach();
    // The batch markers belong to the draw list.
}

// State 0 prepares and opens the movie, 2 plays it, 3 stops it and 4 keeps it closed until the
// gallery removes the task. The gallery follows it only through moviePlaying and the failed flag.
void GalleryMovieViewerTask::Step() {
    CApplication* app = GetApplication();
    switch (state_) {
    case 0: {
        // The reset is asked for once and waited for over the next steps before the movie is
        // opened.
        if (!resetRequest_) resetRequest_ = NextFile::RequestResetDirectory();
        if (NextFile::IsRequestBusy(resetRequest_)) break;
        CNextScene* scene = GetScene();
        INextSpriteManager* batch = app ? app->GetSpriteManager() : nullptr;
        const uint32_t p = TaskPriority(17);
        // The sprite needs a batch of its own around it: the begin marker at p, the sprite at p +
        // 1 and the end marker at p + 2. Testing begin_ keeps them from being inserted twice.
        if (scene && batch && !begin_) {
            begin_ = SpriteBeginEndManager::Create(scene, batch, p, true);
            end_ = SpriteBeginEndManager::CreateEnd(scene, batch, p + 2);
            sprite_.SetManager(batch);
            scene->InsertByPriority(&sprite_, p + 1);
        }
        // The movie is opened by a full path, so the start folder is put in front by hand; without
        // one the name is used as it is.
        const char* start = NextFile::GetStartDir();
        const std::string path = std::string(start ? start : "") + GalleryMovieFile(GetKDCSInfo().language);
        CNextGraphic* graphic = app ? app->Graphic() : nullptr;
        const GameOptions& options = GetGameOptions();
        if (!graphic || !movie_.Open(graphic->Device(), graphic->TexManager(), this, path.c_str(),
                                     Opening::MovieVolume(options), Opening::MovieBalance(options))) {
            // Retrying would leave the gallery waiting where nothing reads
            // input: the gallery gives the movie up.
            NextDebug::Printf("gallery: the movie %s cannot be played\n", path.c_str());
            failed_ = 1;
            ChangeState(4);
            break;
        }
        movie_.Play();
        CNextMovie::SetCurrent(&movie_);
        ChangeState(2);
        break;
    }
    case 2: {
        // This is the signal the gallery's state 4 waits for before it fades in and stops its
        // music.
        if (info_) info_->moviePlaying = 1;
        const bool playing = movie_.Update();
        MovieTexture& m = movie_.GetMovieTexture();
        // Not playing counts as the end only once a texture exists; before the first picture it
        // just means the movie has not begun to show. Clearing the flag makes the gallery leave
        // its state 7.
        if (!playing && m.GetTexture()) {
            if (info_) info_->moviePlaying = 0;
            NextDebug::Printf("kd10: frame %u: the gallery movie is over\n",
                              GetApplication() ? GetApplication()->GetUpdateCount() : 0u);
            ChangeState(3);
            break;
        }
        const uint32_t vw = m.GetVideoWidth(), vh = m.GetVideoHeight();
        sprite_.SetTexture(movie_.GetTextureEntry());
        // The size may still be zero at the start, so the scale is not computed until it is known.
        // Width and height are fitted apart: a video half as wide as the render area is scaled by
        // 2 across, whatever its height needs.
        if (vw > 0 && vh > 0) {
            sprite_.SetSrcRect(0, 0, static_cast<int32_t>(vw), static_cast<int32_t>(vh));
            sprite_.SetScale(static_cast<float>(kRenderWidth) / static_cast<float>(vw),
                             static_cast<float>(kRenderHeight) / static_cast<float>(vh));
        }
        sprite_.SetPosition(static_cast<float>(kRenderWidth) / 2, static_cast<float>(kRenderHeight) / 2);
        // Hidden until there is a picture to draw.
        sprite_.SetEnabled(m.GetTexture() != nullptr);
        if (m.GetTexture() && !shownLogged_) {
            shownLogged_ = 1;
            NextDebug::Printf("kd10: frame %u: gallery movie %s shown at %u x %u\n",
                              GetApplication() ? GetApplication()->GetUpdateCount() : 0u,
                              GalleryMovieFile(GetKDCSInfo().language), vw, vh);
        }
        break;
    }
    case 3:
        sprite_.SetEnabled(false);
        movie_.Stop();
        CNextMovie::SetCurrent(nullptr);
        ChangeState(4);
        break;
    default:
        movie_.Close();
        sprite_.Detach();
        break;
    }
}

GalleryCreditViewerTask::GalleryCreditViewerTask(INextTaskManager* manager, CNextScene* scene)
    : CNextTask(manager, scene, 0, "GalCred") {
    // State 2 means idle or done, so a new viewer does nothing until SetCreditKind puts it in
    // state 0.
    ChangeState(2);
}

// The flag is shared by every roll; it is left at 1 so that rolls played elsewhere show their
// picture item.
GalleryCreditViewerTask::~GalleryCreditViewerTask() { EndingPictureFlag() = 1; }

// Kind 1 is the arcade roll and every other value the story roll. The old answer is cleared so
// that the end of an earlier roll is not taken for the end of this one.
void GalleryCreditViewerTask::SetCreditKind(int32_t kind) {
    kind_ = kind == 1 ? 1 : 0;
    answer_ = 0;
    ChangeState(0);
}

// Sends the stop command if there is a roll and goes to the done state. The gallery calls it both
// when the player backs out and when the roll has ended.
void GalleryCreditViewerTask::StopCredits() {
    if (MenuManagerTaskBase* m = Current()) {
        MenuCommand stop{5, 8, 0};
        m->Command(&stop);
    }
    EndingPictureFlag() = 1;
    ChangeState(2);
}

// Starts the roll with music in state 0, then asks it every step in state 1 whether it has
// finished. The asking is needed because a roll does not end itself.
void GalleryCreditViewerTask::Step() {
    MenuManagerTaskBase* m = Current();
    switch (state_) {
    case 0: {
        // Without a roll the viewer is done at once with an answer of 0, and the gallery returns
        // to its page.
        if (!m) {
            ChangeState(2);
            break;
        }
        MenuCommand start{6, 12, 1};
        m->Command(&start);
        ChangeState(1);
        break;
    }
    case 1: {
        // The roll writes its reply into the command; with no roll the 0 given here remains and
        // the state ends through the null test below.
        MenuCommand ask{4, 12, 0};
        if (m) m->Command(&ask);
        answer_ = ask.answer;
        if (ask.answer)
            NextDebug::Printf("kd10: frame %u: the %s staff roll is over\n",
                              GetApplication() ? GetApplication()->GetUpdateCount() : 0u, kind_ == 0 ? "story" : "arcade");
        if (!m || ask.answer) ChangeState(2);
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------

MenuManagerTaskBase* GalleryManagerTask::Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) GalleryManagerTask(manager, scene, priority);
}

GalleryManagerTask::GalleryManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : MenuManagerTaskBase(manager, scene, priority) {}

// The percent text is inserted in the scene by hand, so it is detached and deleted by hand too.
// The unlocks are written last, with the new marks the player has cleared.
GalleryManagerTask::~GalleryManagerTask() {
    EndingPictureFlag() = 1;
    if (percent_) {
        percent_->Detach();
        delete percent_;
    }
    gallery::GetGalleryInfo().StoreUnlocks();
}

// The layout's type number picks the class: 2 is the cursor, 98 the picture viewer, and everything
// else a plain gallery item.
MenuTaskBase* GalleryManagerTask::CreateItemTask(const MenuSpriteItem& entry) {
    if (entry.type == 2) return new (std::nothrow) GalleryCursorTask(GetManager(), GetScene(), 2000);
    if (entry.type == 98) return new (std::nothrow) GalleryViewTask(GetManager(), GetScene(), 4000);
    return new (std::nothrow) GalleryMenuItemTask(GetManager(), GetScene(), 3000);
}

GalleryViewTask* GalleryManagerTask::Viewer() const { return dynamic_cast<GalleryViewTask*>(Item(kPictureItem)); }

// Null when the selection lies outside the current group, which callers must test.
const GalleryRecord* GalleryManagerTask::CurrentRecord() const {
    const GalleryRecord* list = GalleryGroup(info_.groupId);
    const int32_t n = GalleryGroupLength(info_.groupId);
    return list && info_.selected >= 0 && info_.selected < n ? &list[info_.selected] : nullptr;
}

void GalleryManagerTask::Command(MenuCommand* command) {
    // Number and size are both checked before the cast below, which relies on the command really
    // being a GalleryEndingsCommand.
    if (!command || command->number != 7 || command->size != 16) return;
    const auto* endings = static_cast<const GalleryEndingsCommand*>(command);
    // The command may come before the credit viewer exists. The rolls are kept here and
    // OnInitialised hands them over when it makes the viewer.
    storyEnding_ = endings->story, arcadeEnding_ = endings->arcade;
    if (credits_) credits_->SetManagers(storyEnding_, arcadeEnding_);
}

void GalleryManagerTask::OnInitialised() {
    gallery::KDCSGalleryInfo& g = gallery::GetGalleryInfo();
    // The unlocks must be loaded before anything below, as the locked flags, the sprites and the
    // opened share are all taken from them.
    g.LoadUnlocks();
    for (int32_t group = 0; group < 3; ++group) {
        GalleryRecord* list = GalleryGroup(group);
        for (int32_t k = 0; k < GalleryGroupLength(group); ++k)
            if (auto* item = dynamic_cast<GalleryMenuItemTask*>(Item(list[k].item))) {
                // Ties each item to its record. An item without a record draws no label, and the
                // position is what LateUpdateItem uses as the picture row.
                item->group = group, item->position = k, item->record = &list[k];
            }
    }
    GalleryRecord* pictures = GalleryGroup(1);
    for (int32_t r = 0; r < kGalleryPictures; ++r) {
        const bool open = g.IsOpened(GalleryPictureRow(r).entry);
        // Written on every start because the record table outlives the screen and may still hold
        // the flags of an earlier visit.
        pictures[r].locked = open ? 0 : 1;
        if (!open) SetItemSprite(pictures[r].item, kLockedSprite, 0, 0);
    }
    // The viewer's backdrop and picture and the grid's frame show only when
    // their page asks for them.
    for (int32_t i : {kBackdropItem, kPictureItem, kFrameItem})
        if (MenuTaskBase* item = Item(i)) item->SetActive(false);
    for (int32_t i : {0, kPanelItem, kSidePanelItem, kGridItem})
        if (MenuTaskBase* item = Item(i)) item->SetActive(true);
    glintStep_ = glintCounter_ = 0;
    credits_ = new (std::nothrow) GalleryCreditViewerTask(GetManager(), GetScene());
    if (credits_) credits_->SetManagers(storyEnding_, arcadeEnding_);
    const float percent = g.GetOpenedPercent();
    if (IAchievement* achievements = GetKDCSInfo().achievements)
        achievements->UnlockByPercent(percent, GetKDCSInfo().menuDevice);
    if (help_) {
        help_->SetGuideButtons(kGuideConfirm, 1 << 1);  // input bit 6
        help_->SetGuideButtons(kGuideBack, 1 << 0);     // input bit 5
    }
    percent_ = CockpitFont::Create(0, 8);
    if (percent_ && GetScene()) {
        percent_->SetEnabled(true);
        GetScene()->InsertByPriority(percent_, TaskPriority(21));
    }
    PlayEffect(0);
    FadeIn();
    ChangeState(0);
}

// Switches the pictures and extras together; the category items of group 0 are handled apart by
// the states.
void GalleryManagerTask::EnterGroupItems(bool on) {
    for (int32_t group = 1; group < 3; ++group) {
        const GalleryRecord* list = GalleryGroup(group);
        for (int32_t k = 0; k < GalleryGroupLength(group); ++k)
            if (MenuTaskBase* item = Item(list[k].item)) item->SetActive(on);
    }
}

// There is one sparkle at a time: the old particles go first, even when the item is missing and no
// new one appears.
void GalleryManagerTask::Sparkle(int32_t item) {
    GetMenuParticles().Clear();
    if (const MenuTaskBase* t = Item(item))
        GetMenuParticles().SpawnAtScreen(kParticleKind, t->GetPositionX(), t->GetPositionY(), 40000, 0);
}

// Places every thumbnail by the scroll and switches off those far outside the screen. It also
// redraws the opened share, which LateUpdateMenu clears each frame.
void GalleryManagerTask::RefreshPicturePage() {
    // The countdown passes 4 once in each scroll, on its first moving frame, so the effect plays
    // once per move.
    if (info_.scrollFrames == kScrollFrames - 1) PlayEffect(0);
    const GalleryRecord* list = GalleryGroup(1);
    for (int32_t r = 0; r < kGalleryPictures; ++r) {
        MenuTaskBase* item = Item(list[r].item);
        if (!item) continue;
        item->SetActive(false);
        // Thumbnails stay hidden until the cursor has attached itself to its category and cleared
        // the flag.
        if (info_.cursorRefresh) continue;
        item->extraX = info_.scrollX, item->extraY = info_.scrollY;
        // An item laid out at x 300 with a scroll of -370 stands at -70 and stays on; with -555 it
        // stands at -255, beyond the margin, and is off.
        const float x = item->GetEntry().x + info_.scrollX, y = item->GetEntry().y + info_.scrollY;
        const bool near = x > -kMarginOut && x < static_cast<float>(kRenderWidth) + kMarginOut && y > -kMarginOut &&
                          y < static_cast<float>(kRenderHeight) + kMarginOut;
        item->SetActive(near);
    }
    const GalleryRecord* extras = GalleryGroup(2);
    for (int32_t k = 0; k < GalleryGroupLength(2); ++k)
        if (MenuTaskBase* item = Item(extras[k].item)) item->SetActive(false);
    if (MenuTaskBase* frame = Item(kFrameItem)) {
        frame->extraX = frame->extraY = 0;
        // The frame disappears while the grid moves and returns when the chosen picture has come
        // to rest beneath it.
        frame->SetActive(info_.mode == 1 && info_.scrollFrames == 0);
    }
    if (MenuTaskBase* cursor = Item(kCursorItem)) cursor->SetActive(info_.mode == 0);
    GalleryPercentText(gallery::GetGalleryInfo().GetOpenedPercent(), percentText_, sizeof percentText_);
    // Under the category list, where no thumbnail reaches.
    if (percent_) percent_->DrawTextCenteredScaled(percentText_, kPercentX, kPercentY, 0xFFFFFFFFu, 2.0f, 2.0f);
}

void GalleryManagerTask::RefreshExtrasPage() {
    // The extras take the grid's place: no thumbnail stays behind them.
    const GalleryRecord* pictures = GalleryGroup(1);
    for (int32_t r = 0; r < kGalleryPictures; ++r)
        if (MenuTaskBase* item = Item(pictures[r].item)) item->SetActive(false);
    const GalleryRecord* list = GalleryGroup(2);
    for (int32_t k = 0; k < GalleryGroupLength(2); ++k)
        if (MenuTaskBase* item = Item(list[k].item)) {
            item->extraX = item->extraY = 0;
            item->SetActive(true);
        }
    if (MenuTaskBase* frame = Item(kFrameItem)) {
        // On this page the items stand still and the frame moves: extra 2 puts it 370 to the right
        // of its layout place.
        frame->extraX = info_.extrasFrameX, frame->extraY = 0;
        frame->SetActive(info_.mode == 1);
    }
    if (MenuTaskBase* cursor = Item(kCursorItem)) cursor->SetActive(info_.mode == 0);
}

void GalleryManagerTask::RefreshPage() {
    if (info_.groupId == 1) RefreshPicturePage();
    else if (info_.groupId == 2) RefreshExtrasPage();
}

// Shows the current glint sprite for its number of frames and then goes on to the next, wrapping
// at the end of the table.
void GalleryManagerTask::StepGlint() {
    if (glintCounter_ >= kGlint[glintStep_].frames) {
        glintStep_ = (glintStep_ + 1) % static_cast<int32_t>(std::size(kGlint));
        glintCounter_ = 0;
    }
    SetItemSprite(kCursorItem, kGlint[glintStep_].sprite, 0, 0);
    ++glintCounter_;
}

// The screen's states: 0 and 1 open it, 2 is the page, 3 loads a picture and 6 shows it, 4 and 7
// do the same for the movie, 5 and 8 for a staff roll. States 9, 10 and 11 lead back from picture,
// movie and roll to 2; 12 and 13 close the screen.
void GalleryManagerTask::UpdateMenu() {
    // Read once before the switch, since a case may change the state further down.
    const bool entering = stateChanged_ != 0;
    switch (state_) {
    case 0:
        // The stored category comes first, as the group is derived from it.
        info_.Load();
        info_.ClearItems();
        info_.groupId = GalleryCategoryGroup(info_.category);
        info_.selected = 0;
        helpOn_ = 1;
        if (GetCurrentBGM() != kGalleryMusic) PlayBGM(kGalleryMusic, true);
        ChangeState(1);
        break;
    case 1:
        if (entering) {
            for (int32_t k = 0; k < 3; ++k)
                if (MenuTaskBase* item = Item(3 + k)) item->SetActive(true);
            info_.inputEnabled = 0;
            info_.cursorRefresh = 1;
            wait_ = PlayEffect(2);
        }
        // The wait counts down the frames PlayEffect reported: a value of 3 holds this state for
        // three updates and the fourth goes on. Zero or less passes at once.
        if (wait_-- > 0) break;
        info_.inputEnabled = 1;
        {
            int32_t sound = 0;
            const int32_t percent = static_cast<int32_t>(gallery::GetGalleryInfo().GetOpenedPercent());
            // Checked once per visit, after the opening effect, and silent unless the record gives
            // a sound number above 0.
            if (GetUnlockRecord().CheckRankUp(percent, &sound) && sound > 0) scn::PlayMenuSound(sound);
        }
        ChangeState(2);
        break;
    case 2:
        if (entering) {
            EnterGroupItems(false);
            for (int32_t k = 0; k < 3; ++k)
                if (MenuTaskBase* item = Item(3 + k)) item->SetActive(true);
            RefreshPage();
        }
        // Nothing is decided during a fade, so the page cannot be left while it is still
        // appearing.
        if (!IsFadeEnd()) break;
        info_.inputEnabled = info_.scrollFrames == 0 ? 1 : 0;
        helpOn_ = 1;
        // Leaving is tested before the mode, so an exit request is not held up by a mode change on
        // the same frame.
        if (info_.exitRequested) {
            ChangeState(12);
            break;
        }
        // The cursor only writes the mode; comparing it with the last one seen turns each change
        // into a single reaction here.
        if (info_.mode != lastMode_) {
            const int32_t was = lastMode_;
            lastMode_ = info_.mode;
            (void)was;
            if (info_.mode == 2) {
                GetMenuParticles().Clear();
                FadeOut();
                info_.inputEnabled = 0;
                const GalleryRecord* r = CurrentRecord();
                if (info_.groupId == 1) ChangeState(3);
                else if (r && r->parameter == 0) ChangeState(4);
                else if (r && (r->parameter == 1 || r->parameter == 2)) ChangeState(5);
                else lastMode_ = info_.mode = 1;  // no viewer for it
            } else {
                if (GetCurrentBGM() != kGalleryMusic) PlayBGM(kGalleryMusic, true);
                if (info_.mode == 1) {
                    PlayEffect(0);
                    if (MenuTaskBase* grid = Item(kGridItem)) grid->SetActive(false);
                    Sparkle(kFrameItem);
                } else {
                    PlayItemAnimation(kCursorItem, 2, 1, 0, 0);
                    // The grid's frame belongs to the list with the pictures or extras beside it,
                    // so it is off for the third category, which has no page.
                    if (MenuTaskBase* grid = Item(kGridItem)) grid->SetActive(info_.category != 2);
                    info_.cursorRefresh = 1;
                    Sparkle(kCursorItem);
                }
            }
        }
        break;
    case 3:
        // The page is taken away only after the fade out has ended, so its items are not seen to
        // vanish.
        if (!IsFadeEnd()) break;
        helpOn_ = 0;
        EnterGroupItems(false);
        for (int32_t k = 0; k < 3; ++k)
            if (MenuTaskBase* item = Item(3 + k)) item->SetActive(false);
        if (MenuTaskBase* c = Item(kCursorItem)) c->SetActive(false);
        if (MenuTaskBase* f = Item(kFrameItem)) f->SetActive(false);
        // The request is made only from idle. This state runs again each frame until the viewer
        // answers with 3, and must not restart a load already going on.
        if (info_.viewState == 0) info_.viewState = 1;
        if (info_.viewState == 3) ChangeState(6);
        break;
    case 4:
        if (!IsFadeEnd()) break;
        helpOn_ = 0;
        // This state also runs over many frames while the movie opens, and the flag keeps it from
        // making a second viewer.
        if (!movieCreated_) {
            EnterGroupItems(false);
            info_.movieNumber = info_.selected;
            movie_ = new (std::nothrow) GalleryMovieViewerTask(GetManager(), GetScene(), &info_);
            movieCreated_ = 1;
        }
        // Covers both a viewer that could not be made and a movie that could not be opened. State
        // 10 then puts the mode back to 1, since no key press has done so.
        if (!movie_ || movie_->Failed()) {
            // No movie for this language: back to the extras page.
            scn::PlayMenuSound(scn::kSoundBack);
            ChangeState(10);
            break;
        }
        // The fade in waits for the movie to run, and the gallery's music plays on until then.
        if (info_.moviePlaying) {
            FadeIn();
            StopBGM();
            if (MenuTaskBase* b = Item(kBackdropItem)) b->SetActive(true);
            ChangeState(7);
        }
        break;
    case 5:
        if (!IsFadeEnd()) break;
        helpOn_ = 0;
        // helpOn_ was cleared just above, and that makes LateUpdateMenu close the help bar. The
        // roll waits here until the bar is gone.
        if (help_ && !help_->IsClosed()) break;
        EnterGroupItems(false);
        FadeIn();
        // The side panel goes with the title: the roll runs over the whole screen.
        for (int32_t i : {kPanelItem, kFrameItem, kSidePanelItem})
            if (MenuTaskBase* item = Item(i)) item->SetActive(false);
        for (int32_t k = 0; k < 3; ++k)
            if (MenuTaskBase* item = Item(3 + k)) item->SetActive(false);
        if (MenuTaskBase* c = Item(kCursorItem)) c->SetActive(false);
        if (credits_) {
            const GalleryRecord* r = CurrentRecord();
            // Parameter 2 is the arcade roll, passed on as kind 1; parameter 1 is the story roll,
            // passed on as kind 0.
            credits_->SetCreditKind(r && r->parameter == 2 ? 1 : 0);
        }
        StopBGM();
        ChangeState(8);
        break;
    case 6:
        if (entering) {
            for (int32_t i : {kBackdropItem, kPictureItem})
                if (MenuTaskBase* item = Item(i)) item->SetActive(true);
            FadeIn();
        }
        if (!IsFadeEnd()) break;
        info_.inputEnabled = 1;
        // Back has changed the mode, so the picture closes through state 9. Setting viewState to 0
        // also makes the viewer close its button bar.
        if (info_.mode != 2) {
            FadeOut();
            info_.inputEnabled = 0;
            info_.viewState = 0;
            ChangeState(9);
        } else if (info_.nextPicture) {
            FadeOut();
            info_.inputEnabled = 0;
            info_.viewState = 0;
            // Cleared before going back to loading, otherwise the next picture would be left as
            // soon as it was shown.
            info_.nextPicture = 0;
            ChangeState(3);
        }
        break;
    case 7:
        if (!IsFadeEnd()) break;
        info_.inputEnabled = 1;
        // Two ways out: the player pressed back, which changes the mode, or the movie ended and
        // cleared moviePlaying.
        if (info_.mode != 2 || !info_.moviePlaying) {
            info_.inputEnabled = 0;
            ChangeState(10);
        }
        break;
    case 8:
        if (!IsFadeEnd()) break;
        info_.inputEnabled = 1;
        // A roll that reports its end still has to be told to stop. Being done without an answer
        // means there was no roll to play.
        if (credits_ && credits_->IsDone() && credits_->LastAnswer()) credits_->StopCredits();
        if (info_.mode != 2 || (credits_ && credits_->IsDone())) {
            FadeIn();
            info_.inputEnabled = 0;
            ChangeState(11);
        }
        break;
    case 9:
        if (!IsFadeEnd()) break;
        for (int32_t i : {kPictureItem, kBackdropItem})
            if (MenuTaskBase* item = Item(i)) item->SetActive(false);
        info_.viewState = 0;
        // Marks the mode as already seen, so state 2 does not treat the return as a fresh entry
        // and repeat its effect.
        lastMode_ = info_.mode;
        RefreshPage();
        FadeIn();
        ChangeState(2);
        break;
    case 10:
        // The task is only marked for removal, so the pointer is dropped at once and the flag
        // cleared for the next movie.
        if (movie_) movie_->SetAlive(false);
        movie_ = nullptr, movieCreated_ = 0;
        info_.moviePlaying = 0;
        SetFadeColor(0xFF000000u);
        if (CApplication* app = GetApplication()) app->SetClearColor(0xFF000000u);
        // After a movie that ended by itself the mode is still 2; setting both values keeps state
        // 2 from opening the viewer again.
        lastMode_ = info_.mode = 1;
        if (MenuTaskBase* b = Item(kBackdropItem)) b->SetActive(false);
        RefreshPage();
        FadeIn();
        ChangeState(2);
        break;
    case 11:
        // Brings back the panels state 5 hid. The category items and the page itself return when
        // state 2 is entered.
        for (int32_t i : {kPanelItem, kSidePanelItem})
            if (MenuTaskBase* item = Item(i)) item->SetActive(true);
        if (credits_) credits_->StopCredits();
        lastMode_ = info_.mode = 1;
        ChangeState(2);
        break;
    case 12:
        if (entering) {
            // No input while the closing effect runs, with the same countdown as on opening.
            info_.inputEnabled = 0;
            wait_ = PlayEffect(1);
            ClearHelp();
        }
        if (wait_-- > 0) break;
        info_.inputEnabled = 1;
        EnterGroupItems(false);
        ChangeState(13);
        break;
    case 13:
        if (entering) FadeOut();
        if (!IsFadeEnd()) break;
        // This state repeats until the owner removes the screen, but the music is stopped and the
        // end logged only the first time.
        if (!finished_) {
            StopBGM();
            NextDebug::Printf("kd10: frame %u: the gallery is done\n",
                              GetApplication() ? GetApplication()->GetUpdateCount() : 0u);
        }
        finished_ = 1;
        break;
    default: break;
    }
    // Runs in every state, so the glint keeps its rhythm behind fades and viewers.
    StepGlint();
}

void GalleryManagerTask::LateUpdateMenu() {
    if (percent_) percent_->ClearText();
    // Runs after the text was cleared, so the share is drawn afresh on the page and is absent in
    // all other states.
    if (state_ == 2) RefreshPage();
    // While a viewer is open the help bar is first asked to close and its text is cleared once it
    // has closed; state 5 depends on this.
    if (!helpOn_) {
        if (help_ && help_->IsClosed()) ClearHelp();
        else if (HelpWanted()) SetHelp(HelpMessage(), -1, 1);
        return;
    }
    int32_t message = -1, guide = kGuideConfirmBack;
    if (info_.mode == 0) {
        message = GalleryGroup(0)[info_.category].help;
    } else if (const GalleryRecord* r = CurrentRecord()) {
        // Only pictures can be locked. A locked one shows the common locked message, with the
        // guide for back alone because confirm does nothing there.
        const bool locked = info_.groupId == 1 && r->locked;
        message = locked ? kLockedHelp : r->help;
        if (locked) guide = kGuideBackOnly;
    }
    // Sent only when the message or the guide differs from what is shown, not on every frame.
    if (message >= 0 && (message != HelpMessage() || guide != HelpGuide())) SetHelp(message, guide, 0);
}

}  // namespace menu
}  // namespace kdcs

/*
 * Shows the ranking tables one after another as timed pages. UpdateTimer is the driver: when the
 * countdown runs out it moves to the next page, has SetupPage fill the shared menu items from the
 * records, and takes the new countdown from the page's effect. kPageInfo says which items a page
 * uses, so the table and the visibility code must agree. The match-up page is the exception, as
 * UpdateScreen draws its numbers anew each frame into a separate text grid. The show ends on the
 * empty last page or when the cockpit becomes busy, and Leave chooses the next sequence
 * accordingly.
 */
#include "arcade/ranking/MenuRanking.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "text/CockpitFont.h"
#include "text/MessageData.h"
#include "app/Fade.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "app/SequenceFactory.h"
#include "frontend/title/TitleScreens.h"
#include "battle/hud/Cockpit.h"

namespace {

// What each page shows: rows, their picture and text items, the label's
// offset from the text item, the effect played and the title.
struct PageInfo {
    int32_t rows;
    // -1 here or in firstText means that the page has no such items.
    int32_t firstPicture;
    int32_t firstText;
    float labelX;
    int32_t effect;
    int32_t title;  // -1: the title items stay as they are
};
// On page 1 pictures and texts start at the same item, 167, so one item carries both. Page 4 has
// pictures only, since its numbers go into the grid. Page 5 has no rows and serves as the end
// mark.
const PageInfo kPageInfo[CMenuRanking::kPages] = {
    {20, 43, 3, -220.0f, 6, 0},   {12, 167, 167, 100.0f, 5, 2}, {12, 43, 3, -200.0f, 3, 3},
    {20, 43, 3, -220.0f, 4, 4},   {12, 320, -1, 0.0f, 1, -1},   {0, -1, -1, 0.0f, 0, -1},
};

// Picture numbers of the title letters, from left to right. Their lengths are repeated by hand in
// TitleLetters and have to be changed there as well.
constexpr int32_t kTitleLetters0[] = {40, 54, 52, 46, 49};
constexpr int32_t kTitleLetters1[] = {37, 59, 43, 47};
constexpr int32_t kTitleLetters2[] = {39, 55, 53, 38, 48, 58, 51};
constexpr int32_t kTitleLetters3[] = {41, 42, 56, 44, 60, 45, 57, 50};
constexpr int32_t kTitleLetters4[] = {15, 21, 14, 20, 16, 22, 23, 19, 18, 17};
// The match-up page's heading, in the title's place: the 8-bit text the
// option screen's ranking viewer gives that table.
constexpr int32_t kMatchupHeading = 290, kScreenMiddle = 640, kHeadingY = 44;
constexpr float kHeadingScale = 3.0f;

constexpr float kLabelScale = 1.2f;
constexpr int32_t kLabelFont = 1;
constexpr int32_t kGridLines = 210;
// The largest number that fits the five digits of the survival row.
constexpr uint32_t kSurvivalCap = 99999u;

// The item groups the pages draw rows into: a page hides the groups of the
// others, so no row of an earlier page stays behind its own.
struct ItemRange {
    int32_t first, count;
};
// Must cover the row items of every page in kPageInfo. An item left out here would not be hidden
// when the page changes.
constexpr ItemRange kRowGroups[] = {{3, 20}, {43, 20}, {167, 12}, {320, 12}, {CMenuRanking::kGridRowItem, 12}};

// Tells whether an item belongs to a page's rows. Page 2 has 12 rows, so of the groups it shares
// with pages 0 and 3 it keeps items 3 to 14 and 43 to 54, and the other eight of each are hidden.
// The page must be a valid index.
bool InPage(int32_t item, int32_t page) {
    const PageInfo& p = kPageInfo[page];
    if (p.firstPicture >= 0 && item >= p.firstPicture && item < p.firstPicture + p.rows) return true;
    if (p.firstText >= 0 && item >= p.firstText && item < p.firstText + p.rows) return true;
    return page == 4 && item >= CMenuRanking::kGridRowItem && item < CMenuRanking::kGridRowItem + 12;
}

// A stored name need not end in a terminator: copied with one, then filtered.
void TerminatedInitials(const char* name, size_t size, char out[16]) {
    // Stops at 15 characters, so the terminator still fits into the 16 bytes. A field of three
    // letters without a terminator gives n = 3, and nothing after it is read.
    size_t n = 0;
    while (n < size && n < 15 && name[n]) ++n;
    std::memcpy(out, name, n);
    out[n] = 0;
    NameEntry::FilterInitials(out);
}

ICockpitManager* Cockpit() { return GetGameState().cockpit; }

// The survival rows' unit, in the game's language: singular for one win.
const char* WinsWord(uint32_t count) {
    // The singular is asked for only when the count is 1. If that text is missing or empty the
    // general word is used, and if that is missing too the English one. Zero takes the plural.
    const char* one = count == 1 ? GetAsciiMessage(902) : nullptr;
    if (one && *one) return one;
    const char* word = GetAsciiMessage(434);
    return word && *word ? word : count == 1 ? "WIN" : "WINS";
}

}  // namespace

// The pictures lie in two runs: characters 0 to 10 map to 3 to 13, and 11 to 14 map to 27 to 30.
// Any other number gives -1.
int32_t CMenuRanking::CharaPicture(int32_t character) {
    if (character < 0 || character > 14) return -1;
    return character < 11 ? 3 + character : 27 + (character - 11);
}

CNextSequence* CMenuRanking::Create() { return new (std::nothrow) CMenuRanking; }

CMenuRanking::~CMenuRanking() {
    if (grid_) {
        // The grid was put into the section's scene but is owned here, so it is taken out before
        // it is deleted.
        grid_->Detach();
        delete grid_;
        grid_ = nullptr;
    }
}

void CMenuRanking::FormatScoreRow(const char* name, size_t nameSize, uint32_t score, char* out, size_t size) {
    char initials[16];
    TerminatedInitials(name, nameSize, initials);
    // Fixed widths keep the columns aligned from row to row: ABC with 12345 becomes " ABC:
    // 12345    ". The score is capped before it is printed.
    std::snprintf(out, size, "%4s: %8u    ", initials, std::min(score, kScoreCap));
}

void CMenuRanking::FormatUsageRow(uint32_t uses, uint32_t total, char* out, size_t size) {
    // Without any recorded use the share is 0 rather than a division by zero. 30 uses out of 200
    // print as 15%.
    const double share = total != 0 ? static_cast<double>(uses) / total * 100.0 : 0.0;
    std::snprintf(out, size, " :%3.0f%%      ", share);
}

const int32_t* CMenuRanking::TitleLetters(int32_t title, int32_t* count) {
    static const struct {
        const int32_t* letters;
        int32_t count;
    } kTitles[5] = {{kTitleLetters0, 5}, {kTitleLetters1, 4}, {kTitleLetters2, 7}, {kTitleLetters3, 8},
                    {kTitleLetters4, 10}};
    // A title of -1 is a normal request for no title: null and a count of 0.
    if (title < 0 || title >= 5) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = kTitles[title].count;
    return kTitles[title].letters;
}

// Lists the characters in ranking order and returns how many were found, at most 12. Entries past
// that number are not written, so the caller must not read them.
int32_t CMenuRanking::SurvivalRows(int32_t characters[12]) {
    const RankingTables& tables = kdcs::sr::GetSrInfo().rankings;
    int32_t rows = 0;
    for (int index = 0; index < RankingTables::kTables && rows < 12; ++index) {
        int number = -1;
        if (!tables.GetSortedTable(index, &number)) continue;
        // Without these three, the numbers 0 to 14 leave exactly the 12 characters the page has
        // rows for.
        if (number == 8 || number == 11 || number == 14) continue;
        characters[rows++] = number;
    }
    return rows;
}

void CMenuRanking::Init() {
    GetFrontScreenServices().SetSoundMute(GetGameOptions().system.attractSound == 0);
    if (first_) {
        first_ = false;
        // Checked only on the first Init. If the cockpit is already busy the ranking is not shown
        // at all: the title is queued behind this sequence, which ends without setting up its
        // menu.
        if (ICockpitManager* c = Cockpit(); c && c->IsAnyBusy()) {
            if (CNextSequence* next = CreateSequence(SequenceId::Title)) InsertAfter(next);
            ChangeState(7);
            RequestSequenceEnd(this);
            return;
        }
    }
    CMenuSequence::Init();
    if (ICockpitManager* c = Cockpit()) {
        c->SetMode(1);
        c->SetMode(8);
        // The pages' rows fill the middle, where the title has its prompt.
        c->SetPromptAtFoot();
    }
    ChangeState(1);
}

void CMenuRanking::OnMainEnter() {
    page_ = 0;
    countdown_ = 0;
    const CMenuSpriteTask* labelEntry = Item(kLabelEntry);
    // Without the entry the labels go just under the top of the item range.
    labelPriority_ = labelEntry ? static_cast<int32_t>(labelEntry->GetDrawPriority()) - 1 : 999;
    // Must come before UpdateTimer, which sets up the first page right away.
    data_.Build();
    SetItemsVisible(true);
    // With countdown_ at 0 this call does not turn the page but sets up page 0 and starts its
    // effect. grid_ is still null at this point, which SetupPage allows for.
    UpdateTimer();
    grid_ = CockpitFont::Create(kLabelFont, kGridLines);
    if (grid_) {
        section_.InsertByPriority(grid_, static_cast<uint32_t>(labelPriority_));
        // Only the match-up page shows the grid; SetupPage switches it on there.
        grid_->SetEnabled(false);
    }
}

void CMenuRanking::Main() {
    // Once set, skip_ stays set: UpdateTimer uses it to leave the show early and Leave uses it to
    // choose the title.
    if (ICockpitManager* c = Cockpit(); c && c->IsAnyBusy()) skip_ = 1;
    MainStep();
}

int32_t CMenuRanking::EffectOfPage(int32_t page) const { return kPageInfo[std::clamp(page, 0, kPages - 1)].effect; }

void CMenuRanking::UpdateTimer() {
    // The page turns only when a running countdown reaches 0, and the new page is set up in the
    // same call. The limit keeps page_ on the last page.
    if (countdown_ > 0 && --countdown_ == 0) page_ = std::min(page_ + 1, kPages - 1);
    if (countdown_ == 0) {
        SetupPage(page_);
        // A page whose effect has no length still stays one frame.
        countdown_ = std::max(PlayEffect(EffectOfPage(page_)), 1);
        if (page_ <= 3) {
            DrawTitle(kPageInfo[page_].title);
        } else if (page_ == 4) {
            // The last page's title would name the time attack: the grid
            // draws its own heading instead.
            DrawTitle(-1);
            // Leaves before the frame count and the skip test, so on this one frame a skip is not
            // acted on; the next call does it.
            return;
        } else {
            // The empty last page ends the show.
            ChangeState(6);
            DrawTitle(-1);
        }
    }
    ++frame_;
    // Tested after the page work, so a skip can interrupt any page without waiting for its
    // countdown.
    if (skip_) ChangeState(6);
}

void CMenuRanking::SetRow(int32_t pictureItem, int32_t textItem, int32_t character, const char* text, float dx) {
    // A negative character leaves the picture as it is, and a null text does the same for the
    // label.
    if (character >= 0) SetItemPicture(pictureItem, CharaPicture(character));
    if (CMenuSpriteTask* t = Item(textItem); t && text)
        t->SetLabel(text, 0xFFFFFFFFu, kLabelScale, dx, 0.0f, 0.0f, labelPriority_, kLabelFont, 1);
}

// Fills the items of one page. Visibility is set for all row groups first, because pages 2 and 4
// then hide single rows again, and the other order would bring those back.
void CMenuRanking::SetupPage(int32_t page) {
    if (page < 0 || page >= kPages) return;
    const PageInfo& info = kPageInfo[page];
    for (const ItemRange& g : kRowGroups)
        for (int32_t i = g.first; i < g.first + g.count; ++i)
            if (CMenuSpriteTask* t = Item(i)) t->SetVisible(InPage(i, page));
    char text[96];
    switch (page) {
    case 0:
        for (int32_t r = 0; r < info.rows; ++r) {
            const RankingRow* row = GetScoreRankingEntry(r);
            if (!row) continue;
            FormatScoreRow(row->name, sizeof row->name, row->score, text, sizeof text);
            SetRow(info.firstPicture + r, info.firstText + r, row->character, text, info.labelX);
        }
        break;
    case 1:
        // The usage page and the match-up page read the same data_ in different orders, so each
        // sorts it just before reading.
        data_.SortByUsage();
        for (int32_t r = 0; r < info.rows; ++r) {
            const int32_t* row = data_.GetRow(r);
            if (!row) continue;
            FormatUsageRow(static_cast<uint32_t>(row[CRankingData::kUses]), data_.TotalUses(), text, sizeof text);
            SetRow(info.firstPicture + r, info.firstText + r, row[CRankingData::kCharacter], text, info.labelX);
        }
        break;
    case 2: {
        int32_t characters[12];
        const int32_t rows = SurvivalRows(characters);
        const RankingTables& tables = kdcs::sr::GetSrInfo().rankings;
        for (int32_t r = 0; r < info.rows; ++r) {
            // Rows without a table are hidden one by one, as the loop above has already made all
            // 12 visible.
            if (r >= rows) {
                if (CMenuSpriteTask* t = Item(info.firstPicture + r)) t->SetVisible(false);
                if (CMenuSpriteTask* t = Item(info.firstText + r)) t->SetVisible(false);
                continue;
            }
            const RankingEntry* table = tables.Table(characters[r]);
            char initials[16];
            TerminatedInitials(table->name, sizeof table->name, initials);
            // The capped number is also the one given to WinsWord, so word and number agree.
            const uint32_t wins = std::min(table->score, kSurvivalCap);
            std::snprintf(text, sizeof text, "%4s: %5u %s", initials, wins, WinsWord(wins));
            SetRow(info.firstPicture + r, info.firstText + r, characters[r], text, info.labelX);
        }
        break;
    }
    case 3: {
        const RecordTable& records = kdcs::ta::GetTAInfo().records;
        for (int32_t r = 0; r < info.rows; ++r) {
            int32_t character = -1, minutes = 0, seconds = 0, hundredths = 0;
            // A rank without an entry is passed over before its name is read.
            if (!records.GetEntry(r, &character, &minutes, &seconds, &hundredths)) continue;
            char name[16];
            TerminatedInitials(records.entries[r].name, sizeof records.entries[r].name, name);
            // The label font's minute and second marks.
            std::snprintf(text, sizeof text, "%4s:   %d|%02d}%02d", name, minutes, seconds, hundredths);
            SetRow(info.firstPicture + r, info.firstText + r, character, text, info.labelX);
        }
        break;
    }
    case 4:
        data_.SortByMatchupTotal();
        for (int32_t r = 0; r < info.rows; ++r) {
            // A negative character means that the row is empty, so its picture is hidden instead
            // of set.
            const int32_t c = data_.GetRowChara(r);
            if (c >= 0) SetItemPicture(info.firstPicture + r, CharaPicture(c));
            else if (CMenuSpriteTask* t = Item(info.firstPicture + r)) t->SetVisible(false);
        }
        if (grid_) grid_->SetEnabled(true);
        break;
    default: break;
    }
    // Items 2 and 154 take turns: the first for pages 0, 2 and 3, the second for page 1. Both are
    // off on the match-up page and on the last one.
    const bool plain = page == 0 || page == 2 || page == 3;
    if (CMenuSpriteTask* t = Item(2)) t->SetVisible(plain);
    if (CMenuSpriteTask* t = Item(154)) t->SetVisible(page == 1);
    if (page != 4 && grid_) grid_->SetEnabled(false);
}

// Lays out the title letters around the middle in two passes, since the start of the first letter
// depends on the width of all. A title of -1 has a count of 0, which hides every title item.
void CMenuRanking::DrawTitle(int32_t title) {
    int32_t count = 0;
    const int32_t* letters = TitleLetters(title, &count);
    float widths[kTitleItems] = {};
    float total = 0.0f;
    for (int32_t k = 0; k < count && k < kTitleItems; ++k) {
        INextTex* texture = nullptr;
        int32_t rect[4] = {};
        if (resource_) resource_->GetImage(letters[k], &texture, rect);
        widths[k] = static_cast<float>(rect[2]);
        total += widths[k];
    }
    // Widths of 40 and 60 give a total of 100, so left starts at -50 and the letters are centred
    // at -30 and 20.
    float left = -total / 2.0f;
    for (int32_t k = 0; k < kTitleItems; ++k) {
        CMenuSpriteTask* t = Item(kTitleFirstItem + k);
        if (!t) continue;
        if (k >= count) {
            t->SetVisible(false);
            continue;
        }
        // Picture 18 is moved 5 pixels to the right. left does not include this, so the letters
        // after it keep their places.
        const float x = left + widths[k] / 2.0f + (letters[k] == 18 ? 5.0f : 0.0f);
        left += widths[k];
        t->SetVisible(true);
        // The items are used again for each title, so the position goes back to its start before
        // the new offset is applied.
        t->ResetPosition();
        t->Move(x, 0.0f);
        SetItemPicture(kTitleFirstItem + k, letters[k]);
    }
}

// Draws the match-up table anew on each call. The text is cleared before the page test, so nothing
// of the grid is left after its page.
void CMenuRanking::UpdateScreen() {
    if (!grid_) return;
    grid_->ClearText();
    if (page_ != 4) return;
    const CMenuSpriteTask* alphaItem = Item(1);
    const float alpha =
        alphaItem && (alphaItem->GetItemFlags() & kdcs::menu::kItemColorTrack) ? alphaItem->AnimValues().a : 1.0f;
    // The grid takes its alpha from item 1 when that has a colour track, and so fades along with
    // it. An alpha of 0.5 becomes 128, giving 0x80FFFFFF.
    const uint32_t colour = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f) << 24 | 0xFFFFFFu;
    const int32_t half = grid_->GetLineHeight(-1) / 2;
    if (const char* heading = GetAsciiMessage(kMatchupHeading); heading && *heading)
        grid_->DrawTextCenteredScaled(heading, kScreenMiddle, kHeadingY, (colour & 0xFF000000u) | 0xFFD860u,
                                      kHeadingScale, kHeadingScale);
    // The table is square, so this is the number of columns as well as of rows.
    const int32_t rows = std::min(data_.Count(), 12);
    char cell[16];
    for (int32_t r = 0; r < rows; ++r) {
        const CMenuSpriteTask* t = Item(kGridRowItem + r);
        if (!t || !t->IsVisible() || t->IsHiddenByParent()) continue;
        // The position is read from the item each time, so the numbers follow a row while it
        // moves. Half a line height is taken off to centre the text on it.
        const int32_t x = static_cast<int32_t>(t->GetPositionX()), y = static_cast<int32_t>(t->GetPositionY()) - half;
        int32_t sum = 0;
        for (int32_t col = 0; col < rows; ++col) {
            // A character has no rating against itself: the cell shows a dash and adds nothing to
            // the sum.
            if (col == r) {
                std::snprintf(cell, sizeof cell, "-");
            } else {
                const int32_t rating = data_.GetMatchup(r, col);
                sum += rating;
                std::snprintf(cell, sizeof cell, "%1d", rating);
            }
            // Columns are 70 pixels apart, with the first centred at x + 20 and the twelfth at x +
            // 790. The sum is right-aligned at x + 930, clear of the last column.
            grid_->DrawTextCenteredScaled(cell, x + 20 + 70 * col, y, colour, kLabelScale, kLabelScale);
        }
        std::snprintf(cell, sizeof cell, "%3d", sum);
        grid_->DrawTextRightScaled(cell, x + 930, y, colour, kLabelScale, kLabelScale);
    }
}

void CMenuRanking::Leave() {
    // The fade and the sound are started once; later calls only keep the tasks running until the
    // fade has ended.
    if (stateChanged_) {
        SetFadeColor(0xFF000000u);
        FadeOut();
        PlayLeaveSE();
    }
    if (taskManager_) taskManager_->Run();
    if (!IsFadeEnd()) return;
    // The music is stopped only after the screen is dark.
    StopBGM();
    // A show cut short by the cockpit goes to the title, while one that ran to its end goes on to
    // the logo.
    GoToSequence(skip_ ? SequenceId::Title : SequenceId::CorpLogo);
}

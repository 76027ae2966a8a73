/*
 * Shows six ranking pages in a framed window, as text lines that scroll up and down and pages that
 * turn left and right. BuildPage formats a page into lines_ and sets the sizes, limits and arrow
 * positions that Draw, Input and the window then use. Step runs the states: 2 waits for the window
 * to open, 3 browses, 4 turns the page, 5 glides by a line, 6 closes and 7 rests until Open is
 * called. scroll_ counts whole lines from 0 down to -scrollLimit_, while offset_ is the pixel
 * position that follows it.
 */
#include "frontend/options/RankingView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "text/CockpitFont.h"
#include "input/GameInputMenu.h"
#include "records/RankingInfo.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "battle/hud/Cockpit.h"
#include "engine/NextScene.h"
#include "frontend/RenderSpace.h"
#include "frontend/options/OptionMenu.h"
#include "frontend/widgets/ItemArrow.h"
#include "frontend/widgets/Window.h"

namespace kdcs::menu {

namespace {

constexpr float kHalfPi = 1.5707963f;
// Neighbouring entries stand side by side on page 3: 0 on the left and 13 on the right, then 1 and
// 2 below them.
constexpr int32_t kSurvivalOrder[12] = {0, 13, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12};

// The last number is the scroll limit, the lines that do not fit in the visible ones. Page 3
// stacks six blocks of seven lines in each column, 42 with a blank last one, so 41 less 10 visible
// gives 31. Page 5 fits whole and does not scroll. A change to a page's line count needs a new
// limit here.
const RankingPageInfo kPages[kRankingPages] = {
    {285, 400, 2.0f, 8, 12}, {286, 400, 2.0f, 8, 12}, {287, 400, 2.0f, 8, 4},
    {288, 400, 1.5f, 10, 31}, {289, 400, 2.0f, 8, 12}, {290, 440, 1.5f, 8, 0},
};

// Languages 0 and 1 print the place without padding, use the literal win words on page 1 and put
// the title arrows 65 pixels out instead of 25.
bool WideLanguage() {
    const int32_t l = GetKDCSInfo().language;
    return l == 0 || l == 1;
}

// The word after a win count, singular for one win: the language's words
// from the message file, or the English ones where the line keeps its own
// (literal).
constexpr int32_t kRankWinsWord = 434, kRankOneWinWord = 902;
const char* RankingWinsWord(uint32_t count, bool literal) {
    if (literal) return count == 1 ? "WIN" : "WINS";
    // One win tries the singular message, then the plural message, and only then the English word.
    const char* one = count == 1 ? GetAsciiMessage(kRankOneWinWord) : nullptr;
    if (one && *one) return one;
    const char* wins = GetAsciiMessage(kRankWinsWord);
    return wins && *wins ? wins : count == 1 ? "WIN" : "WINS";
}
// The count and its word, the word padded to the plural's length so that
// the centred lines keep their columns.
void FormatWins(uint32_t count, bool literal, char* out, size_t size) {
    // Any count other than 1 yields the plural, so 2 serves to measure it. With the literal words,
    // both 1 and 12 fill ten characters: five for the number, a space and four for the word.
    const int plural = static_cast<int>(std::strlen(RankingWinsWord(2, literal)));
    std::snprintf(out, size, "%5u %-*s", count, plural, RankingWinsWord(count, literal));
}

// A stored name is 8 (or 16) bytes that need not end in a terminator.
void CopyName(const char* name, size_t size, char* out, size_t outSize) {
    size_t n = 0;
    while (n < size && n + 1 < outSize && name[n]) ++n;
    std::memcpy(out, name, n);
    out[n] = 0;
}

}  // namespace

const RankingPageInfo& GetRankingPageInfo(int32_t page) { return kPages[std::clamp(page, 0, kRankingPages - 1)]; }

void FormatPlace(int32_t place, char* out, int32_t size) {
    // The first three places have a message each; from the fourth on they share one that takes the
    // number.
    const int32_t message = place == 1 ? 278 : place == 2 ? 279 : place == 3 ? 280 : 281;
    FormatWithNumber(GetAsciiMessage(message), place, out, size);
}

const char* PlaceMark(const char* place) {
    // A place text that already ends in a mark gets a space instead of a second one. Both results
    // are one character long, so the columns after them do not shift.
    const size_t n = place ? std::strlen(place) : 0;
    return n > 0 && (place[n - 1] == '.' || place[n - 1] == ':') ? " " : ":";
}

OptionRankingTask::OptionRankingTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CNextTask(manager, scene, priority, "OptRank") {}

OptionRankingTask* OptionRankingTask::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority,
                                             int32_t drawPriority) {
    // A failed allocation returns null. A missing font or window does not stop the creation, which
    // is why the other methods test both pointers.
    auto* view = new (std::nothrow) OptionRankingTask(manager, scene, taskPriority);
    if (!view) return nullptr;
    const auto p = static_cast<uint32_t>(drawPriority);
    view->text_ = CockpitFont::Create(0, 256);
    // Every letter one (narrowed) cell wide, so the padded columns of the
    // lines line up.
    if (view->text_) {
        view->text_->SetProportional(false);
        view->text_->SetSpacing(-6);
    }
    // Above the window's ground, which sits at the draw priority itself.
    if (view->text_ && scene) scene->InsertByPriority(view->text_, p + 5);
    view->window_ = scn::ZQWindow::Create(manager, scene, drawPriority, 1, 0);
    const scn::WindowSkin& skin = scn::GetWindowSkin();
    if (scene) scene->InsertByPriority(&view->begin_, p + 10);
    for (CNextSprite& arrow : view->arrows_) {
        arrow.SetManager(scn::GetWindowSpriteManager());
        if (skin.valid) {
            // The source rectangle is drawn in by one pixel on each side of the skin's entry.
            const MenuComposeRect r = skin.compose.Rect(scn::ZQItemArrow::kSkinEntry - 1);
            arrow.SetTexture(skin.texture);
            arrow.SetSrcRect(static_cast<int32_t>(r.x) + 1, static_cast<int32_t>(r.y) + 1,
                             static_cast<int32_t>(r.width) - 2, static_cast<int32_t>(r.height) - 2);
        }
        if (scene) scene->InsertByPriority(&arrow, p + 10);
        arrow.SetEnabled(false);
    }
    if (scene) scene->InsertByPriority(&view->end_, p + 10);
    view->begin_.SetEnabled(true);
    view->end_.SetEnabled(true);
    // One arrow picture serves four directions: 0 and 1 are turned a quarter either way for up and
    // down, and 2 is mirrored by its negative width for left.
    view->arrows_[0].SetScale(0.6f, 0.6f);
    view->arrows_[1].SetScale(0.6f, 0.6f);
    view->arrows_[2].SetScale(-0.6f, 0.6f);
    view->arrows_[3].SetScale(0.6f, 0.6f);
    view->arrows_[0].SetRotation(-kHalfPi);
    view->arrows_[1].SetRotation(kHalfPi);
    // The table is built from the log only here. Open formats the pages again but does not read
    // the log again, so uses logged later do not show in this view.
    view->data_.Build();
    view->Prepare(0);
    view->ChangeState(0);
    return view;
}

OptionRankingTask::~OptionRankingTask() {
    // The view owns the font and deletes it. The arrows and the two markers are members, so they
    // are taken out of the scene before their memory goes.
    if (text_) {
        text_->Detach();
        delete text_;
    }
    for (CNextSprite& arrow : arrows_) arrow.Detach();
    begin_.Detach();
    end_.Detach();
}

void OptionRankingTask::OnDead() {
    // The window is released here and not in the destructor. The view then deletes itself, so
    // nothing may use it after this call.
    if (window_) window_->Release();
    delete this;
}

void OptionRankingTask::Prepare(int32_t page) {
    page_ = page;
    scroll_ = 0;
    scrollStep_ = 1;
    // BuildPage comes first because the window takes its width and height from it.
    BuildPage(page);
    if (window_) {
        window_->SetContentRect(cx_, cy_, width_, height_);
        window_->SetTitle(GetRankingPageInfo(page).title);
        window_->SetTitleVisible(true);
    }
}

void OptionRankingTask::AddLine(int32_t tag, const char* text) {
    // Lines beyond the table's size are dropped, and a text too long for its line is cut by
    // snprintf. A null text becomes a blank line.
    if (lineCount_ >= kLines) return;
    lines_[lineCount_].tag = tag;
    std::snprintf(lines_[lineCount_].text, kLineChars, "%s", text ? text : "");
    ++lineCount_;
}

void OptionRankingTask::BuildPage(int32_t page) {
    page = std::clamp(page, 0, kRankingPages - 1);
    for (Line& line : lines_) line = Line{};
    lineCount_ = 0;
    offset_ = 0.0f;
    scroll_ = 0;
    const RankingPageInfo& info = GetRankingPageInfo(page);
    const bool wide = WideLanguage();
    char place[64], buffer[kLineChars];
    switch (page) {
    case 0:
    case 1:
        for (int32_t n = 0; n < kRankingRows; ++n) {
            const RankingRow* row = page == 0 ? GetScoreRankingEntry(n) : GetWinsRankingEntry(n);
            if (!row) {
                // A missing entry still takes a line, so the line count and the scroll limit stay
                // in step.
                AddLine(-1, "");
                continue;
            }
            FormatPlace(n + 1, place, sizeof place);
            char initials[20];
            CopyName(row->name, sizeof row->name, initials, sizeof initials);
            // The filter runs on the copy, which has a terminator that the stored name may lack.
            NameEntry::FilterInitials(initials);
            const char* name = GetCharaNameText(row->character);
            if (page == 0) {
                // The cap keeps the score within its eight-character column; the streak below is
                // capped for its five characters in the same way.
                const uint32_t score = std::min<uint32_t>(row->score, 99999999u);
                std::snprintf(buffer, sizeof buffer, wide ? "%s%s %-16s %4s:   %8u" : "%5s%s %-16s %4s:   %8u", place,
                              PlaceMark(place), name, initials, score);
            } else {
                char wins[48];
                FormatWins(std::min<uint32_t>(row->streak, 99999u), wide, wins, sizeof wins);
                std::snprintf(buffer, sizeof buffer, wide ? "%s%s %-16s %4s: %s" : "%5s%s %-16s %4s: %s", place,
                              PlaceMark(place), name, initials, wins);
            }
            AddLine(row->character, buffer);
        }
        break;
    case 2:
        // Pages 2 and 5 sort the same table differently, so each sorts it again before reading
        // rows.
        data_.SortByUsage();
        for (int32_t n = 0; n < data_.Count(); ++n) {
            const int32_t* row = data_.GetRow(n);
            FormatPlace(n + 1, place, sizeof place);
            // The share is a percentage of all uses: 30 of 120 prints 25%. With no uses at all it
            // is 0, which avoids a division by zero.
            const double share =
                data_.TotalUses() != 0 ? static_cast<double>(row[CRankingData::kUses]) / data_.TotalUses() * 100.0 : 0.0;
            std::snprintf(buffer, sizeof buffer, "%s%s %-16s :%3.0f%%", place, PlaceMark(place),
                          GetCharaNameText(row[0]), share);
            AddLine(row[0], buffer);
        }
        break;
    case 3: {
        const RankingTables& tables = sr::GetSrInfo().rankings;
        for (int32_t c : kSurvivalOrder) {
            // Each character must add exactly seven lines, the name, the places and a blank one,
            // because Draw finds the block and column by dividing the line index by 7.
            AddLine(c, GetCharaNameText(c));
            const RankingEntry* table = tables.Table(c);
            for (int32_t k = 0; k < RankingTables::kPlaces; ++k) {
                FormatPlace(k + 1, place, sizeof place);
                char name[16] = {};
                uint32_t score = 0;
                // Without a table the places are still listed, with an empty name and no wins.
                if (table) {
                    CopyName(table[k].name, sizeof table[k].name, name, sizeof name);
                    score = std::min<uint32_t>(table[k].score, 99999u);
                }
                char wins[48];
                FormatWins(score, false, wins, sizeof wins);
                std::snprintf(buffer, sizeof buffer, "%s  %4s: %s", place, name, wins);
                AddLine(c, buffer);
            }
            AddLine(c, "");
        }
        break;
    }
    case 4: {
        const RecordTable& records = ta::GetTAInfo().records;
        for (int32_t n = 0; n < RecordTable::kEntries; ++n) {
            int32_t character = -1, minutes = 0, seconds = 0, hundredths = 0;
            records.GetEntry(n, &character, &minutes, &seconds, &hundredths);
            FormatPlace(n + 1, place, sizeof place);
            char name[16];
            CopyName(records.entries[n].name, sizeof records.entries[n].name, name, sizeof name);
            // The time prints as minutes, seconds and hundredths, the last two padded with zeros:
            // 3, 5 and 7 give 3'05"07.
            std::snprintf(buffer, sizeof buffer, "%s%s %-16s %4s:  %2d'%02d\"%02d", place, PlaceMark(place),
                          GetCharaNameText(character), name, minutes, seconds, hundredths);
            AddLine(character, buffer);
        }
        break;
    }
    default: {
        data_.SortByMatchupTotal();
        // The columns are the rows' characters in the same order: a letter
        // heads each column and stands before its row's name.
        std::string heading(16, ' ');
        for (int32_t b = 0; b < data_.Count(); ++b) heading += std::string(1, static_cast<char>('A' + b)) + " ";
        heading += "   ";  // over the sums: as long as a row, as each line is centred
        AddLine(-1, heading.c_str());
        for (int32_t a = 0; a < data_.Count(); ++a) {
            std::string cells;
            int32_t sum = 0;
            for (int32_t b = 0; b < data_.Count(); ++b) {
                if (a == b) {
                    cells += "- ";
                    continue;
                }
                const int32_t rating = data_.GetMatchup(a, b);
                char cell[16];
                std::snprintf(cell, sizeof cell, "%1d ", rating);
                cells += cell;
                // The row's own column is skipped, while the total used for sorting counts it as
                // 5. The printed sum is therefore 5 lower in each row, and the order still agrees.
                sum += rating;
            }
            char name[32];
            std::snprintf(name, sizeof name, "%c %s", static_cast<char>('A' + a), GetCharaNameText(data_.GetRowChara(a)));
            // The name takes 15 characters and a space, each cell two and the sum three, which
            // matches the heading's 16, two per column and three.
            std::snprintf(buffer, sizeof buffer, "%-15.15s %s%3d", name, cells.c_str(), sum);
            AddLine(data_.GetRowChara(a), buffer);
        }
        break;
    }
    }
    // The longest line in cells as it draws (a wide character takes two).
    const int32_t cell = text_ ? std::max(1, text_->MeasureText(" ", 1.0f)) : 1;
    int32_t longest = 0;
    for (int32_t i = 0; i < lineCount_; ++i)
        longest = std::max(longest, text_ ? text_->MeasureText(lines_[i].text, 1.0f) : 0);
    const int32_t charWidth = text_ ? text_->GetCharWidth() : 0;
    const int32_t lineHeight = text_ ? text_->GetLineHeight(-1) : 0;
    // The pixel width is rounded up to whole cells: 205 pixels in cells of 10 make 21.
    const int32_t l = std::min<int32_t>((longest + cell - 1) / cell, kLineChars);
    switch (page) {
    case 2: case 4: width_ = l * charWidth + 140; break;
    // Two columns stand side by side, so the line width counts twice.
    case 3: width_ = l * charWidth * 2 + 100; break;
    default: width_ = l * charWidth + 40; break;
    }
    height_ = info.height;
    lineStep_ = static_cast<int32_t>(static_cast<float>(lineHeight) * info.stepLines);
    visible_ = info.visible;
    scrollLimit_ = info.scrollLimit;
    // The title is set before its width is read, since the left and right arrows are placed just
    // outside it.
    const int32_t title = window_ ? (window_->SetTitle(info.title), window_->GetTitleWidth()) : 0;
    const int32_t m = WideLanguage() ? 65 : 25;
    restX_[0] = restX_[1] = static_cast<float>(cx_);
    restY_[0] = static_cast<float>(cy_ - height_ / 2);
    restY_[1] = static_cast<float>(cy_ + height_ / 2);
    restX_[2] = static_cast<float>(cx_ - title / 2 - m);
    restX_[3] = static_cast<float>(cx_ + title / 2 + m);
    restY_[2] = restY_[3] = static_cast<float>(cy_ - height_ / 2 - 65);
    // The arrows stay off until the next Draw, so they do not hang over a window that is closing
    // or opening.
    HideArrows(true);
}

void OptionRankingTask::HideArrows(bool all) {
    for (int32_t k = all ? 0 : 2; k < 4; ++k) arrows_[k].SetEnabled(false);
}

void OptionRankingTask::Open() {
    // Each opening starts again on the first page, unscrolled, whatever page was left.
    Prepare(0);
    if (window_) window_->Open();
    ChangeState(2);
}

int32_t OptionRankingTask::EdgeAlpha(int32_t y) const {
    const int32_t bottom = (visible_ - 1) * lineStep_ + kTop;
    const int32_t d = y < kTop ? kTop - y : y > bottom ? y - bottom : 0;
    // A font that failed to load gives no line step: no fade, nothing to
    // divide by.
    if (lineStep_ <= 0) return d == 0 ? 255 : 0;
    if (d >= lineStep_) return 0;
    // A line fades over one line step beyond the visible band. With a step of 24 the alpha drops
    // by 10 a pixel, so 12 pixels out leaves 135 and 24 pixels out gives 0.
    return 255 - (255 / lineStep_) * d;
}

void OptionRankingTask::Draw() {
    if (!text_) return;
    text_->ClearText();
    const int32_t count = std::max(1, lineCount_);
    const int32_t base = static_cast<int32_t>(std::trunc(offset_));
    for (int32_t i = 0; i < lineCount_; ++i) {
        int32_t x = kRenderWidth / 2, y = 0, alpha = 255;
        uint32_t blue = 0;
        if (page_ == 3) {
            const int32_t block = i / 7;
            x += block % 2 == 0 ? -width_ / 4 : width_ / 4;
            y = base + kTop + ((block / 2) * 7 + i % 7) * lineStep_;
            alpha = EdgeAlpha(y);
            blue = static_cast<uint32_t>(std::clamp((255 / count) * block * 7, 0, 255));
        } else if (page_ == 5) {
            y = base + 170 + i * lineStep_;
            // Blue rises down the list and turns the lines from yellow towards white. The division
            // is in integers: with 20 lines the step is 12 and the last line gets 228.
            blue = static_cast<uint32_t>(std::clamp((255 / count) * i, 0, 255));
        } else {
            y = base + kTop + i * lineStep_;
            alpha = EdgeAlpha(y);
            blue = static_cast<uint32_t>(std::clamp((255 / count) * i, 0, 255));
        }
        // Blank lines are not drawn but have already kept their place in the spacing.
        if (alpha <= 0 || !lines_[i].text[0]) continue;
        const uint32_t colour = static_cast<uint32_t>(alpha) << 24 | 0x00FFFF00u | blue;
        text_->DrawTextCentered(lines_[i].text, x, y, colour);
    }
    // The up arrow shows once the list has been scrolled and the down arrow while lines remain
    // below; the page arrows always show, since pages wrap.
    const bool shown[4] = {scroll_ < 0, scroll_ > -scrollLimit_, true, true};
    // The arrows drift outwards from 0 to 9 pixels, one every four draws, then jump back to rest.
    const float t = static_cast<float>(bob_ / 4);
    const float dx[4] = {0, 0, -t, t}, dy[4] = {-t, t, 0, 0};
    for (int32_t k = 0; k < 4; ++k) {
        arrows_[k].SetEnabled(shown[k] && arrows_[k].GetTexture() != nullptr);
        arrows_[k].SetPosition(restX_[k] + dx[k], restY_[k] + dy[k]);
    }
    bob_ = (bob_ + 1) % 40;
}

void OptionRankingTask::Input() {
    if (IsMenuDecidePressedActive()) {
        scn::PlayMenuSound(scn::kSoundBack);
        if (window_) window_->Close();
        ChangeState(6);
    }
    int32_t page = page_;
    if (IsMenuLeftRepeatActive()) {
        scn::PlayMenuSound(scn::kSoundCursor);
        // Adding the page count before taking the remainder keeps the result from going negative:
        // from page 0 it gives 5.
        page = (page_ + kRankingPages - 1) % kRankingPages;
    } else if (IsMenuRightRepeatActive()) {
        scn::PlayMenuSound(scn::kSoundCursor);
        page = (page_ + 1) % kRankingPages;
    }
    if (page != page_) {
        page_ = page;
        BuildPage(page);
        // A close started above in the same call must not be replaced by a page turn; the scroll
        // below has the same test.
        if (state_ != 6) {
            ChangeState(4);
            turnFrame_ = 0;
        }
        return;
    }
    const int32_t old = scroll_;
    if (IsMenuUpRepeatActive() && scroll_ < 0) {
        direction_ = 1;
        // A new scroll can begin during a glide. The offset first jumps to the line that glide was
        // heading for, so the next one starts from a whole line.
        offset_ = static_cast<float>(old * lineStep_);
        scroll_ = std::min(0, scroll_ + scrollStep_);
    } else if (IsMenuDownRepeatActive() && scroll_ > -scrollLimit_) {
        direction_ = -1;
        offset_ = static_cast<float>(old * lineStep_);
        scroll_ = std::max(-scrollLimit_, scroll_ - scrollStep_);
    }
    if (scroll_ != old) {
        scn::PlayMenuSound(scn::kSoundCursor);
        glide_ = 0;
        if (state_ != 6) ChangeState(5);
    }
}

void OptionRankingTask::Step() {
    switch (state_) {
    case 0: ChangeState(7); break;
    case 2:
        if (!window_ || window_->state == scn::kWindowOpen) ChangeState(3);
        break;
    case 3:
        // Draw comes before Input because a page turn replaces the lines and hides the arrows;
        // drawing afterwards would show the new page in the old window.
        Draw();
        Input();
        break;
    case 4:
        // Only the first frame of a turn starts the closing; Input sets the counter back to 0 for
        // each turn.
        if (turnFrame_++ == 0) {
            if (window_) window_->Close();
            HideArrows(false);
            if (text_) text_->ClearText();
        }
        // The new title and size are applied once the old window has closed, and state 2 then
        // waits for it to open again. Without a window the turn passes straight through.
        if (!window_ || window_->state == scn::kWindowClosed) {
            if (window_) {
                window_->SetTitle(GetRankingPageInfo(page_).title);
                window_->SetContentRect(cx_, cy_, width_, height_);
                window_->Open();
            }
            ChangeState(2);
        }
        break;
    case 5:
        Draw();
        if (glide_ < 5) {
            // Five steps of a fifth make up the move: with a line step of 24 each adds 4.8 pixels,
            // downwards for direction 1 and upwards for -1.
            offset_ += static_cast<float>(direction_ * lineStep_ * scrollStep_) / 5.0f;
            ++glide_;
        }
        if (glide_ >= 5) {
            // The glide ends exactly on a whole line, whatever the float steps
            // added up to.
            offset_ = static_cast<float>(scroll_ * lineStep_);
            ChangeState(3);
        }
        // Input runs after the glide's own state change, so a scroll, page turn or close that
        // starts on the last frame is the state that stays.
        Input();
        break;
    case 6:
        // Nothing is drawn in this state, so the text and arrows left from the last Draw have to
        // be removed while the window closes.
        HideArrows(true);
        if (text_) text_->ClearText();
        if (!window_ || window_->state == scn::kWindowClosed) ChangeState(7);
        break;
    default: break;
    }
}

}  // namespace kdcs::menu

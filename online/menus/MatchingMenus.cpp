// The online menus: the match settings and the lobby list of a filtered
// search.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "input/GameInputMenu.h"
#include "text/MessageData.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "text/CockpitFont.h"
#include "engine/NextDebug.h"
#include "engine/NextRandom.h"
#include "frontend/RenderSpace.h"
#include "online/menus/MatchingMenu.h"

namespace kdcs::ezmenu {

namespace {

constexpr int32_t kCentreX = kRenderWidth / 2, kCentreY = kRenderHeight / 2;
using K = EzMenuItem;

// ---------------------------------------------------------------- settings

// The host's lobby settings and the custom search's filter: a column of
// settings between the row that goes on and the row back, read from a table
// per page. The values are the context's, written back as the page closes.
struct SettingRow {
    // Carries the row's id, which need not equal its place in the table: the timer has id 2 but
    // stands above the rounds with id 1. Row() translates between the two.
    EzMenuItem item;
    int32_t help;                          // the help text while the cursor is on the row
    int32_t MatchingMenuContext::*field;  // null: an action row
    MatchSetting setting;
    bool agreed;  // a ranked match agrees on it: only a player match sets it
};

// Everything that differs between the two pages. count must match the length of rows, and goId and
// backId must be ids of action rows, since OnItem tests for a field first.
struct SettingsTable {
    const char* name;
    int32_t dy, title;
    const SettingRow* rows;
    int32_t count;
    int32_t goId, backId;
    MatchingMenuTask* (*next)(INextTaskManager*, CNextScene*, uint32_t);
    bool resetOnBackKey;  // back (D) also gives up the search started
};

using MC = MatchingMenuContext;
// The last number of a kRange row equals the entry count of its label table, one past the highest
// value: the timer has 1 and 5 for the values 1 to 4. Changing a label table means changing this
// bound as well.
constexpr SettingRow kHostRows[] = {
    {{214, 0, K::kAction, 0, 0, 0, 0}, 253, nullptr, MatchSetting::kRounds, false},
    {{209, 2, K::kRange, 1, 1, 1, 5}, 246, &MC::timer, MatchSetting::kTimer, true},
    {{210, 1, K::kRange, 1, 1, 1, 6}, 247, &MC::rounds, MatchSetting::kRounds, true},
    {{219, 3, K::kRange, 1, 1, 1, 3}, 248, &MC::voiceChat, MatchSetting::kVoiceChat, false},
    {{222, 5, K::kRange, 1, 1, 0, 2}, 254, &MC::hostType, MatchSetting::kHostType, true},
    {{203, 6, K::kAction, 0, 0, 0, 0}, 250, nullptr, MatchSetting::kRounds, false},
};
// The filter's values start at 0, "any".
constexpr SettingRow kFilterRows[] = {
    {{211, 0, K::kAction, 0, 0, 0, 0}, 245, nullptr, MatchSetting::kRounds, false},
    {{209, 2, K::kRange, 1, 1, 0, 5}, 246, &MC::timer, MatchSetting::kTimer, true},
    {{210, 1, K::kRange, 1, 1, 0, 6}, 247, &MC::rounds, MatchSetting::kRounds, true},
    {{219, 3, K::kRange, 1, 1, 0, 3}, 248, &MC::voiceChat, MatchSetting::kVoiceChat, false},
    {{226, 6, K::kRange, 1, 1, 0, 2}, 343, &MC::sameLanguage, MatchSetting::kSameLanguage, true},
    {{203, 5, K::kAction, 0, 0, 0, 0}, 250, nullptr, MatchSetting::kRounds, false},
};
// The back row has id 6 here but 5 on the filter page, where 6 is the language setting; goId and
// backId keep the shared code free of such numbers.
constexpr SettingsTable kHostSettings{"MatchingHostModeMenu", -40, 202, kHostRows, 6, 0, 6,
                                      CreateMatchingWaitPlayerMenu, false};
constexpr SettingsTable kFilterSettings{"MatchingCustomModeMenu", -30, 201, kFilterRows, 6, 0, 5,
                                        CreateMatchingSearchPlayerMenu, true};

// Edits a copy of the settings in values_, one entry per table row, and writes it to the context
// when the page goes on or closes. OnItem and the back button only choose the next menu and set
// state 1; the following Run then closes the page.
class SettingsMenu final : public MatchingMenuTask {
public:
    // The table is held by reference, so it must outlive the menu, as the two constants above do.
    SettingsMenu(INextTaskManager* m, CNextScene* s, uint32_t p, const SettingsTable& table)
        : MatchingMenuTask(m, s, p, table.name), table_(table) {}
    // Reads the starting values through context_, so SetContext must come before Init.
    void Init() override {
        MatchingMenuTask::Init();
        items_.clear();
        values_.clear();
        for (int32_t r = 0; r < table_.count; ++r) {
            items_.push_back(table_.rows[r].item);
            // Action rows get a 0 as a placeholder, so that values_ and the table share one index.
            values_.push_back(table_.rows[r].field ? context_->*table_.rows[r].field : 0);
        }
        CreateWidgets(1);
        SetItems(kCentreX, kCentreY + table_.dy, 30, items_.data(), table_.count, table_.title, 0);
        MakeButtons(MatchingButtonTask::kSetting);
    }
    void OnOpened() override {
        ShowButtons();
        SetHelp(table_.rows[0].help);
    }
    int32_t Run() override {
        // State 1 means a successor has been chosen. The write-back happens however the page
        // closes, so changes are also kept when the player goes back.
        if (state_ != 0) {
            CloseButtons();
            WriteBack();
            return 0;
        }
        const int32_t decided = UpdateItems();
        // The clamp keeps the lookup inside the table whatever the cursor reports.
        SetHelp(table_.rows[std::clamp(Cursor(), 0, table_.count - 1)].help);
        // A choice made in UpdateItems may already have set state 1 and a successor; the tests
        // keep a back press in the same frame from replacing it.
        if (state_ == 0 && !decided && BackPressed()) {
            PlayCancelSE();
            if (table_.resetOnBackKey) Net()->ResetMatching();
            Back(CreateMatchingModeMenu(manager_, scene_, priority_));
            SetState(1);
        }
        return 1;
    }
    int32_t GetItemValue(int32_t id) override {
        const int32_t r = Row(id);
        return r >= 0 ? values_[static_cast<size_t>(r)] : 0;
    }
    // In a ranked match the agreed rows are locked: the host can still change voice chat, but not
    // timer, rounds or host type. Without a context they are locked too, while an unknown id
    // counts as enabled.
    bool IsItemEnabled(int32_t id) override {
        if (context_ && context_->playerMatch) return true;
        const int32_t r = Row(id);
        return r < 0 || !table_.rows[r].agreed;
    }
    // Null for action rows, which have no value to show.
    const char* GetValueText(int32_t id, int32_t value, int32_t) override {
        const int32_t r = Row(id);
        return r >= 0 && table_.rows[r].field ? MatchSettingText(table_.rows[r].setting, value) : nullptr;
    }
    void OnItem(int32_t id, int32_t value) override {
        const int32_t r = Row(id);
        // A row with a field only stores its new value; the page stays open. Action rows fall
        // through to the id tests.
        if (r >= 0 && table_.rows[r].field) {
            values_[static_cast<size_t>(r)] = value;
        } else if (id == table_.goId) {
            // Written before the successor is made, so the context is already up to date when that
            // menu starts to read it.
            WriteBack();
            Forward(table_.next(manager_, scene_, priority_));
            SetState(1);
        } else if (id == table_.backId) {
            Back(CreateMatchingModeMenu(manager_, scene_, priority_));
            SetState(1);
        }
    }

private:
    // Returns -1 for an id outside the page, which callers must test before indexing.
    int32_t Row(int32_t id) const {
        for (int32_t r = 0; r < table_.count; ++r)
            if (table_.rows[r].item.id == id) return r;
        return -1;
    }
    void WriteBack() {
        for (int32_t r = 0; r < table_.count; ++r)
            if (table_.rows[r].field) context_->*table_.rows[r].field = values_[static_cast<size_t>(r)];
    }
    const SettingsTable& table_;
    std::vector<EzMenuItem> items_;
    std::vector<int32_t> values_;
};

// The lobby list of a filtered player-match search: up to five rows shown.
class PlayerSelectMenu final : public MatchingMenuTask {
public:
    using MatchingMenuTask::MatchingMenuTask;
    // Takes its own copy of the lobby list once, so the order and the number of lobbies stay fixed
    // while the menu is open; only the pings are read anew.
    void Init() override {
        MatchingMenuTask::Init();
        CreateWidgets(1);
        lobbies_.clear();
        Net()->GetLobbyList(&lobbies_);
        n_ = static_cast<int32_t>(lobbies_.size());
        // At most five lobby rows exist; longer lists move through them by scroll_.
        shown_ = std::min(n_, 5);
        // Item 0 is the heading, so lobby rows have the ids 1 to shown_, and id - 1 + scroll_ is
        // the index in lobbies_.
        items_.assign(1, EzMenuItem{230, 0, K::kDisplay, 3, 3, 0, 0});
        for (int32_t r = 0; r < shown_; ++r) items_.push_back(EzMenuItem{-1, r + 1, K::kAction, 3, 3, 0, 0});
        rows_.assign(static_cast<size_t>(n_ + 1), std::u16string());
        RefreshRows();
        if (Info().cursor.count[Info().cursor.depth] != 0) Info().cursor.cursor[Info().cursor.depth] = 0;
        SetItems(kCentreX, kCentreY - 30, 30, items_.data(), static_cast<int32_t>(items_.size()), 253, 0);
        // Run moves the cursor itself, because at the edge rows a key has to scroll the list
        // instead of moving the cursor.
        SetInputLocked(true);
        MakeButtons(MatchingButtonTask::kHostList);
        // Row 0, the heading, is used only when the list is empty.
        row_ = n_ > 0 ? 1 : 0;
    }
    void OnOpened() override {
        ShowButtons();
        SetHelp(252);
    }
    int32_t Run() override {
        // State 2 is set once a successor is chosen; the menu then closes on the next frame.
        if (state_ != 0) {
            CloseButtons();
            return 0;
        }
        cursor_.SetCursor(row_);
        UpdateItems();
        // Repeated each frame, since a ping can change while the list is open and each row shows
        // another lobby after a scroll.
        RefreshRows();
        if (IsMenuUpRepeat(device_) && n_ > 0) {
            // On the first lobby row, up scrolls the list and leaves the cursor in place; at
            // scroll 0 it does nothing.
            if (row_ <= 1) {
                if (scroll_ > 0) --scroll_, PlayCursorSE();
            } else {
                --row_, PlayCursorSE();
            }
        } else if (IsMenuDownRepeat(device_) && n_ > 0) {
            if (row_ < shown_) {
                ++row_, PlayCursorSE();
            } else if (scroll_ < n_ - 5) {
                ++scroll_, PlayCursorSE();
            }
        }
        if (DecidePressed() && n_ > 0) {
            PlayDecideSE();
            // Counts from 1: row 5 at scroll 3 is lobby 8, stored under index 7.
            const int32_t lobby = row_ + scroll_;
            StoreLobby(lobbies_[static_cast<size_t>(lobby - 1)], lobby - 1);
            Info().hostFlag = 0;
            if (context_->playerMatch)
                Forward(CreateMatchingConfirmPlayerMenu(manager_, scene_, priority_, 2));
            else
                Forward(CreateMatchingConfirmRankMatchMenu(manager_, scene_, priority_, 2));
            SetState(2);
        } else if (BackPressed()) {
            PlayCancelSE();
            Net()->ResetMatching();
            // Two levels, because the filter page goes forward to the search menu, not straight to
            // this list.
            Back(CreateMatchingCustomModeMenu(manager_, scene_, priority_), 2);
            SetState(2);
        }
        return 1;
    }
    // Column 1 is the language and column 2 the ping, under headings from messages 226 and 227.
    // The texts point into this menu's own members, so they last only as long as those are
    // unchanged.
    const char* GetValueText(int32_t id, int32_t, int32_t column) override {
        if (id == 0) return column == 1 ? GetAsciiMessage(226) : column == 2 ? GetAsciiMessage(227) : nullptr;
        const int32_t lobby = id - 1 + scroll_;
        if (lobby < 0 || lobby >= n_) return nullptr;
        if (column == 1) return lobbies_[static_cast<size_t>(lobby)].language;
        // pings_ is indexed by the visible row, not by the lobby, because it holds only the five
        // rows shown.
        if (column == 2) return pings_[static_cast<size_t>(std::min(id - 1, 4))];
        return nullptr;
    }
    // Only column 0 of a lobby row, the host's name, is drawn from Unicode text; the other columns
    // go through GetValueText.
    bool UsesUnicodeValue(int32_t id, int32_t column, int32_t* leftAligned) override {
        if (id == 0 || column != 0) return false;
        *leftAligned = 1;
        return true;
    }
    const char16_t* GetValueTextW(int32_t id, int32_t, int32_t, float* scale) override {
        *scale = 1.0f;
        const int32_t lobby = id - 1 + scroll_;
        return lobby >= 0 && lobby < n_ ? lobbies_[static_cast<size_t>(lobby)].name : u"";
    }
    int32_t Scroll() const { return scroll_; }
    int32_t Row() const { return row_; }

private:
    // Asks by list index, so a row's ping belongs to the lobby scrolled into it. A ping of 42
    // becomes "42ms" padded to five digits; a negative one, not measured yet, shows "-".
    void RefreshRows() {
        for (int32_t r = 0; r < shown_; ++r) {
            const int ping = Net()->GetLobbyPing(r + scroll_);
            if (ping >= 0)
                std::snprintf(pings_[r], sizeof pings_[r], "%5dms", ping);
            else
                std::snprintf(pings_[r], sizeof pings_[r], "-");
        }
    }
    std::vector<SteamLobbySettings> lobbies_;
    std::vector<EzMenuItem> items_;
    std::vector<std::u16string> rows_;
    char pings_[5][16] = {};
    int32_t n_ = 0, shown_ = 0, scroll_ = 0, row_ = 0;
};

// Gives null when memory runs out.
template <class T, class... A>
MatchingMenuTask* Make(A&&... a) {
    return new (std::nothrow) T(std::forward<A>(a)...);
}

}  // namespace

// With pings 80, -1, 30, 50, 120 the order is 30, 50, 80, 120, 201, so the draw takes index 2, 3
// or 0. With only 80, -1, 30 it is index 2 without a draw. An empty list also gives 0, so the
// caller has to test for that itself.
int32_t RankedLobbyPick(const std::vector<int32_t>& pings) {
    if (pings.empty()) return 0;
    std::vector<std::pair<int32_t, int32_t>> order;
    for (int32_t i = 0; i < static_cast<int32_t>(pings.size()); ++i)
        order.emplace_back(pings[static_cast<size_t>(i)] < 0 ? 201 : pings[static_cast<size_t>(i)], i);
    // Equal pings keep their list order.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Returns before the generator is touched, so a short list uses up no draw. From here on there
    // are at least five entries, which keeps the remainder by 3 in range.
    if (order.size() < 5) return order.front().second;
    IncrementRandomDrawCounter();
    return order[RandomUInt32() % 3].second;
}

MatchingMenuTask* CreateMatchingHostModeMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<SettingsMenu>(m, s, p, kHostSettings);
}
MatchingMenuTask* CreateMatchingCustomModeMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<SettingsMenu>(m, s, p, kFilterSettings);
}
MatchingMenuTask* CreateMatchingPlayerSelectMenu(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<PlayerSelectMenu>(m, s, p, "MatchingPlayerSelectMenu");
}

}  // namespace kdcs::ezmenu

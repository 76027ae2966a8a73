/*
 * Works out the bonus items of a won round and shows them as centred text until their total is
 * paid to the winner. GetScoreItem gives one item's value, FormatLine turns it into text, and
 * LateUpdate runs the timed display over both. The done flag is shared with the owner: set from
 * outside, it ends the display without paying, and otherwise LateUpdate sets it itself as it pays.
 */
#include "battle/RoundScore.h"

#include <cstdio>
#include <new>

#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "text/CockpitFont.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "app/GameServices.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"

namespace {

constexpr int32_t kRenderWidth = 1280;
constexpr int32_t kRenderHeight = 768;
constexpr uint32_t kTextLevel = 21;

// Integer division drops the remainder: 12345 becomes 12300. Taking 64 bits keeps the callers'
// products from overflowing before the rounding.
int32_t Hundreds(int64_t v) { return static_cast<int32_t>(v / 100 * 100); }

float Ratio(const PlayerTask& f) {
    return f.lifeMax > 0 ? static_cast<float>(f.life) / static_cast<float>(f.lifeMax) : 0.0f;
}

}  // namespace

RoundScore* RoundScore::Create(INextTaskManager* manager, CNextScene* scene, PlayerTask* winner, int32_t* done) {
    return new (std::nothrow) RoundScore(manager, scene, winner, done);
}

RoundScore::RoundScore(INextTaskManager* manager, CNextScene* scene, PlayerTask* winner, int32_t* done)
    : CNextTask(manager, scene, 0, "RoundScore"), winner_(winner), done_(done) {
    text_ = CockpitFont::Create(0, 16);
    if (text_ && scene) scene->InsertByPriority(text_, TaskPriority(kTextLevel));
}

RoundScore::~RoundScore() {
    // Cleared only while it still points here, so a link the owner has since set to another
    // display is left alone.
    if (link_ && *link_ == this) *link_ = nullptr;
    delete text_;
}

void RoundScore::Abandon() {
    // With the flag forgotten, LateUpdate returns before it can pay the score.
    done_ = nullptr;
    if (link_ && *link_ == this) *link_ = nullptr;
    link_ = nullptr;
    SetAlive(false);
}

void RoundScore::OnDead() { delete this; }

int32_t RoundScore::GetScoreItem(const PlayerTask* f, int item) {
    if (!f || item < 0 || item >= kItems) return 0;
    switch (item) {
        case 0: {
            const int32_t timer = GetBattleState().timer;
            if (GetGameOptions().rules.timerSpeed == BattleState::kTimerSpeedOff || timer < 2) return 0;
            // A timer of 45 gives 22500.
            return Hundreds(int64_t{500} * timer);
        }
        // A third of the life left gives 16666 and so 16600; full life gives 50000 here and 100000
        // more from item 2.
        case 1: return Hundreds(static_cast<int64_t>(Ratio(*f) * 50000.0f));
        case 2: return f->lifeMax > 0 && f->life >= f->lifeMax ? 100000 : 0;
        case 3: return Hundreds(int64_t{1500} * f->GetCombo().GetMaxCombo());
        default: return GetTotal(f);
    }
}

int32_t RoundScore::GetTotal(const PlayerTask* f) {
    int32_t total = 0;
    // Stops before the last item, which is this total itself; including it would recurse without
    // end.
    for (int i = 0; i < kItems - 1; ++i) total += GetScoreItem(f, i);
    return total;
}

std::string RoundScore::FormatLine(const PlayerTask* f, int item, int32_t language) {
    const int32_t value = GetScoreItem(f, item);
    if (value <= 0) return {};
    const char* label = GetAsciiMessage(kFirstLabel + item);
    if (!label) label = "";
    // Labels other than the Japanese and English ones fill 16 characters.
    std::string padded = label;
    if (language != 0 && language != 1)
        for (size_t c = CockpitCharCount(label); c < 16; ++c) padded += ' ';
    char line[128];
    std::snprintf(line, sizeof line, "%s%8d", padded.c_str(), value);
    return line;
}

void RoundScore::LateUpdate() {
    if (text_) text_->ClearText();
    if (!done_) return;
    if (*done_) {
        // Skipped: the owner added the score.
        SetAlive(false);
        return;
    }
    switch (state_) {
        case 0:
            counter_ = 0;
            state_ = 1;
            break;
        case 1: {
            ++counter_;
            int32_t y = kRenderHeight / 2 - 150;
            const int32_t language = kdcs::GetKDCSInfo().language;
            for (int item = 0; item < kItems; ++item) {
                const std::string line = FormatLine(winner_, item, language);
                // A zero item leaves y unchanged, so the lines below close up.
                if (line.empty()) continue;
                if (text_) text_->DrawTextCentered(line.c_str(), kRenderWidth / 2, y, 0xFFFFFFFFu);
                y += 40;
            }
            if (counter_ >= kShowFrames) state_ = 2;
            break;
        }
        // Draws nothing, so one blank frame passes before the score is added.
        case 2: state_ = 3; break;
        default:
            *done_ = 1;
            // The total is worked out afresh here, so life, timer and combo must still be those
            // shown.
            if (winner_) GameStateAddScore(winner_->side, static_cast<uint32_t>(GetTotal(winner_)));
            SetAlive(false);
            break;
    }
}

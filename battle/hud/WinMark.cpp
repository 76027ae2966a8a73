// The round-win marks under the frames, their light flash, and the round
// timer between the two sides.
#include <algorithm>
#include <new>

#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "text/CockpitFont.h"
#include "battle/hud/Gauge.h"
#include "engine/NextScene.h"
#include "engine/NextTex.h"

namespace {

// Draws the round wins and the round clock from the battle state, which is read again on each step
// and not changed here. WinMark compares the wins with the count it last showed, fixes the look of
// a new mark at that moment and starts a WinMarkLight over it, which plays once and deletes
// itself. Setup has to come before Step, since it supplies the textures and binds the sprites.
// Each task holds its own texture references and gives them back in its destructor.
constexpr int32_t kRestFrames = 120;
// Column 6 of the fourth row, past the five cells that row animates.
constexpr NextSpriteRect kEmptyCell{336, 168, 56, 56};
struct MarkRow {
    int32_t y, cells;
};
// Indexed by the kind of win that Step picks: the row's top edge and its number of 56 px cells.
constexpr MarkRow kMarkRows[4] = {{0, 9}, {56, 6}, {112, 6}, {168, 5}};

void Bind(CNextSprite& s, INextTex* texture, CNextScene* scene, uint32_t order) {
    s.Detach();
    s.SetManager(hud::GetDevices().batch);
    s.SetTexture(texture);
    if (scene) scene->InsertByPriority(&s, hud::DrawPriority(order));
}

void Hold(INextTex* t) {
    if (t) t->AddRef();
}
// Clears the pointer as well, so a second Drop does nothing.
void Drop(INextTex*& t) {
    if (t) t->Release();
    t = nullptr;
}

float Top() { return static_cast<float>(GetHudTop()); }

}  // namespace

// ---------------------------------------------------------------------------
// WinMark
// ---------------------------------------------------------------------------

WinMark::~WinMark() {
    for (CNextSprite& s : sprites_) s.Detach();
    Drop(marks_);
    Drop(light_);
}

void WinMark::Setup(int side, PlayerTask* fighter, INextTex* marks, INextTex* light) {
    Drop(marks_);
    Drop(light_);
    Hold(marks_ = marks);
    Hold(light_ = light);
    // Any side but 1 becomes 0, because side_ indexes roundWins.
    side_ = side == 1 ? 1 : 0;
    fighter_ = fighter;
    winsShown_ = 0;
    for (int i = 0; i < kMarks; ++i) {
        Bind(sprites_[i], marks, scene_, 268);
        sprites_[i].SetEnabled(false);
        kinds_[i] = frames_[i] = rests_[i] = 0;
    }
    active_ = 1;
}

void WinMark::MarkPosition(int i, float* x, float* y) const {
    // Marks run outwards from the middle: on side 0 from x 500 for mark 0 to 340 for mark 4, on
    // side 1 from 780 to 940.
    const float offset = -140.0f - 40.0f * static_cast<float>(i);
    *x = side_ == 0 ? hud::kRenderWidth / 2 + offset : hud::kRenderWidth / 2 - offset;
    *y = Top() + 50.0f;
}

void WinMark::Step() {
    if (!active_) return;
    const BattleState& b = GetBattleState();
    const int32_t needed = std::clamp(b.GetWinsNeeded(), 0, kMarks);
    const int32_t wins = b.roundWins[side_];
    if (b.resultShown && wins != winsShown_) {
        // Only as many marks as the rounds to win, and never past the five
        // cells: a battle without a round limit (training) keeps counting wins.
        const int32_t i = winsShown_;
        if (i >= 0 && i < needed) {
            const bool fullLife = fighter_ && fighter_->life == fighter_->lifeMax;
            // The order decides: a win with the timer at 0 is kind 3 even at full life, and full
            // life beats the finish kind.
            kinds_[i] = b.timer == 0 ? 3 : (fullLife ? 0 : (b.finishKind ? 2 : 1));
            frames_[i] = 0;
            // A full rest count makes the new mark play its animation at once.
            rests_[i] = kRestFrames;
            if (!b.HasNoRoundLimit()) {
                float x = 0, y = 0;
                MarkPosition(i, &x, &y);
                WinMarkLight::Create(manager_, scene_, light_, x, y);
            }
        }
        // Set even when no mark was filled, so wins beyond the last mark do not enter this branch
        // on every step.
        winsShown_ = wins;
    }
    for (int i = 0; i < needed; ++i) UpdateMark(i);
    for (int i = needed; i < kMarks; ++i) sprites_[i].SetEnabled(false);
    // Comes last because UpdateMark switches its sprite on.
    if (b.hudHidden)
        for (CNextSprite& s : sprites_) s.SetEnabled(false);
}

void WinMark::UpdateMark(int i) {
    float x = 0, y = 0;
    MarkPosition(i, &x, &y);
    CNextSprite& s = sprites_[i];
    s.SetPosition(x, y);
    s.SetEnabled(true);
    if (i < winsShown_) {
        AnimateMark(i, kinds_[i]);
    } else {
        s.SetSrcRectFrom(kEmptyCell);
        frames_[i] = 0;
    }
}

// Plays the row once at four steps a cell, then holds the first cell for 120 steps and repeats.
// Kind 0 has nine cells and so plays for 36 steps; at frame 13 it shows cell 3, at x 168.
void WinMark::AnimateMark(int i, int kind) {
    const MarkRow& row = kMarkRows[std::clamp(kind, 0, 3)];
    CNextSprite& s = sprites_[i];
    if (rests_[i] < kRestFrames) {
        frames_[i] = 0;
        ++rests_[i];
        s.SetSrcRect(0, row.y, 56, 56);
        return;
    }
    s.SetSrcRect(56 * ((frames_[i] / 4) % row.cells), row.y, 56, 56);
    if (++frames_[i] >= row.cells * 4) rests_[i] = 0;
}

// ---------------------------------------------------------------------------
// WinMarkLight
// ---------------------------------------------------------------------------

WinMarkLight* WinMarkLight::Create(INextTaskManager* manager, CNextScene* scene, INextTex* light, float x, float y) {
    return new (std::nothrow) WinMarkLight(manager, scene, light, x, y);
}

WinMarkLight::WinMarkLight(INextTaskManager* manager, CNextScene* scene, INextTex* light, float x, float y)
    : CNextTask(manager, scene, 0, nullptr), light_(light) {
    Hold(light_);
    Bind(sprite_, light, scene, 269);
    sprite_.SetPosition(x - 2.0f, y - 2.0f);
    sprite_.SetBlend(kSpriteBlendAdd);
    sprite_.SetScale(2.0f, 2.0f);
    sprite_.SetSrcRect(0, 0, 64, 64);
    // Stays hidden until the first Step has chosen a cell.
    sprite_.SetEnabled(false);
}

WinMarkLight::~WinMarkLight() {
    sprite_.Detach();
    Drop(light_);
}

void WinMarkLight::Step() {
    // Counting comes first, so cells 1 to 29 are shown, eight to a row: cell 13 is at (320, 64).
    // On step 30 the sprite is hidden and the task ends.
    ++n_;
    sprite_.SetEnabled(true);
    const int cell = n_ % 30;
    sprite_.SetSrcRect(64 * (cell % 8), 64 * (cell / 8), 64, 64);
    if (n_ >= 30) {
        SetAlive(false);
        sprite_.SetEnabled(false);
    }
}

void WinMarkLight::OnDead() {
    sprite_.Detach();
    delete this;
}

// ---------------------------------------------------------------------------
// GameTimer
// ---------------------------------------------------------------------------

GameTimer::~GameTimer() {
    for (CNextSprite& s : sprites_) s.Detach();
    Drop(texture_);
}

void GameTimer::Setup(INextTex* texture) {
    Drop(texture_);
    Hold(texture_ = texture);
    for (int i = 0; i < kSprites; ++i) {
        Bind(sprites_[i], texture, scene_, 512 + static_cast<uint32_t>(i));
        sprites_[i].SetEnabled(false);
    }
    // The sign is placed once, here, while the digits are placed on each step.
    sprites_[kSign].SetPosition(hud::kRenderWidth / 2, Top() + 10.0f);
    sprites_[kSign].SetSrcRect(128, 48, 64, 48);
}

void GameTimer::Step() {
    const BattleState& b = GetBattleState();
    CNextSprite& tens = sprites_[kTens];
    CNextSprite& ones = sprites_[kOnes];
    if (b.IsTimerOff()) {
        tens.SetEnabled(false);
        ones.SetEnabled(false);
        sprites_[kSign].SetEnabled(!b.hudHidden);
        return;
    }
    sprites_[kSign].SetEnabled(false);
    // The display runs one below the timer: 100 shows 99, and both 1 and 0 show 0.
    const int32_t v = std::clamp(b.timer - 1, 0, 99);
    const int32_t t = v / 10, o = v % 10;
    const float y = Top() + 16.0f;
    const float mid = hud::kRenderWidth / 2;
    // A single digit is centred; the hidden tens sprite needs no position.
    if (t > 0) {
        tens.SetPosition(mid - 14.0f, y);
        ones.SetPosition(mid + 14.0f, y);
    } else {
        ones.SetPosition(mid, y);
    }
    // Six cells a row put 9 at (96, 48), just before the sign's cell at (128, 48).
    tens.SetSrcRect(32 * (t % 6), 48 * (t / 6), 32, 48);
    ones.SetSrcRect(32 * (o % 6), 48 * (o / 6), 32, 48);
    ones.SetEnabled(!b.hudHidden);
    tens.SetEnabled(!b.hudHidden && t > 0);
}

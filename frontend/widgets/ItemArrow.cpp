/*
 * Draws a pair of mirrored arrows that repeatedly drift apart and fade, and runs the prompt that
 * waits for another device to press Start. The arrows read their owner's public fields anew at
 * each Step while shown, so a new place or scale needs no call. The prompt is a small state
 * machine: Start sets state 1, which shows the full-screen square, 2 polls the devices, 5 begins
 * closing the box and bar, and 6 waits for both before it sets finished_. Cancel jumps to 5, so a
 * join and a cancel share the same way out.
 */
#include "frontend/widgets/ItemArrow.h"

#include <new>

#include "input/GameInputMenu.h"
#include "records/ModeInfo.h"
#include "frontend/RenderSpace.h"
#include "frontend/widgets/ButtonMessage.h"
#include "frontend/widgets/MessageBox.h"
#include "frontend/widgets/Window.h"

namespace kdcs {
namespace scn {

namespace {
constexpr float kHalfPi = 1.57079633f;
constexpr int32_t kStartBit = 14;
constexpr int32_t kStartRow = 2;
JoinState g_join;
}  // namespace

// -- arrows -----------------------------------------------------------------

ZQItemArrow::~ZQItemArrow() {
    for (auto& s : sprites_) s.Detach();
    begin_.Detach();
    end_.Detach();
}

ZQItemArrow* ZQItemArrow::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority,
                                 int32_t drawPriority) {
    auto* arrow = new (std::nothrow) ZQItemArrow(manager, taskPriority);
    if (!arrow) return nullptr;
    const WindowSkin& skin = GetWindowSkin();
    for (auto& s : arrow->sprites_) {
        s.SetManager(GetWindowSpriteManager());
        if (skin.valid) {
            const MenuComposeRect r = skin.compose.Rect(kSkinEntry - 1);
            s.SetTexture(skin.texture);
            // Two texels inside the piece: past its one-texel border, and one more, so that filtering
            // never blends the border in when the arrows stand between pixels or are scaled (it showed
            // as a thin coloured line along the arrow's flat edge).
            s.SetSrcRect(static_cast<int32_t>(r.x) + 2, static_cast<int32_t>(r.y) + 2, static_cast<int32_t>(r.width) - 4,
                         static_cast<int32_t>(r.height) - 4);
        }
        s.SetEnabled(false);
    }
    // A negative x scale mirrors the one skin piece, so both arrows come from the same picture.
    arrow->sprites_[0].SetScale(-arrow->scale, arrow->scale);
    arrow->sprites_[1].SetScale(arrow->scale, arrow->scale);
    const auto p = static_cast<uint32_t>(drawPriority);
    if (scene) {
        scene->InsertByPriority(&arrow->begin_, p);
        for (auto& s : arrow->sprites_) scene->InsertByPriority(&s, p);
        scene->InsertByPriority(&arrow->end_, p);
    }
    arrow->begin_.SetEnabled(true);
    arrow->end_.SetEnabled(true);
    arrow->SetFlags(arrow->GetFlags() | kFlagPauseExempt);
    return arrow;
}

void ZQItemArrow::Show() {
    // A call while shown changes nothing, so an owner may call it each frame without restarting
    // the bounce.
    if (shown_) return;
    counter_ = 0;
    shown_ = 1;
}

void ZQItemArrow::Hide() {
    if (!shown_) return;
    for (auto& s : sprites_) s.SetEnabled(false);
    shown_ = 0;
}

void ZQItemArrow::Step() {
    if (!shown_) return;
    // Without a valid skin no texture was set, and both arrows stay off whatever mask says. The
    // first sprite speaks for both, as they are given the same texture.
    const bool textured = sprites_[0].GetTexture() != nullptr;
    sprites_[0].SetEnabled(textured && (mask & 1));
    sprites_[1].SetEnabled(textured && (mask & 2));
    // A round takes 31 frames, counter_ 0 to 30. At 15, t is 0.5 and d is 0.25, so the arrows
    // stand int(3.75) = 3 pixels out at alpha 0.25; at 30 they are 5 out and invisible, then jump
    // back.
    if (++counter_ > kPeriod) counter_ = 0;
    const float t = 1.0f - static_cast<float>(counter_) / static_cast<float>(kPeriod);
    const float d = t * t;
    const auto offset = static_cast<int32_t>((1.0f - d) * 5.0f);
    const float half = static_cast<float>(spread) / 2.0f;
    if (!vertical) {
        sprites_[0].SetScale(-scale, scale);
        sprites_[1].SetScale(scale, scale);
        sprites_[0].SetRotation(0.0f);
        sprites_[1].SetRotation(0.0f);
        sprites_[0].SetPosition(static_cast<float>(x) - half - static_cast<float>(offset), static_cast<float>(y));
        sprites_[1].SetPosition(static_cast<float>(x) + half + static_cast<float>(offset), static_cast<float>(y));
    } else {
        sprites_[0].SetScale(scale, scale);
        sprites_[1].SetScale(scale, scale);
        sprites_[0].SetRotation(-kHalfPi);
        sprites_[1].SetRotation(kHalfPi);
        sprites_[0].SetPosition(static_cast<float>(x), static_cast<float>(y) - half - static_cast<float>(offset));
        sprites_[1].SetPosition(static_cast<float>(x), static_cast<float>(y) + half + static_cast<float>(offset));
    }
    for (auto& s : sprites_) s.SetAlpha(d);
}

// -- the join prompt ----------------------------------------------------------

CSJoinController::~CSJoinController() { square_.Detach(); }

CSJoinController* CSJoinController::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    auto* join = new (std::nothrow) CSJoinController(manager, scene, priority);
    if (!join) return nullptr;
    join->square_.SetRectXYWH(0, 0, static_cast<float>(kRenderWidth), static_cast<float>(kRenderHeight));
    join->square_.SetColor(0x90000000u);
    if (scene) scene->InsertByPriority(&join->square_, kPriority);
    join->square_.SetEnabled(false);
    join->box_ = MessageBoxA::Create(manager, scene, kPriority, 7);
    join->bar_ = CancelJoin::Create(manager, scene, kPriority);
    join->SetFlags(join->GetFlags() | kFlagPauseExempt);
    return join;
}

// The box and bar are marked dead rather than deleted, and this must come before the delete, after
// which the pointers to them are gone.
void CSJoinController::OnDead() {
    if (box_) static_cast<MessageBoxA*>(box_)->SetAlive(false);
    if (bar_) bar_->SetAlive(false);
    delete this;
}

void CSJoinController::Start(int32_t device) {
    if (box_) {
        box_->ShowMessage(kMessage, kStartRow, GetKDCSInfo().menuDevice, kRenderWidth / 2, kRenderHeight / 2);
        // Step reads the devices itself, so the box must not take input.
        box_->SetInputLocked(true);
    }
    if (bar_) bar_->ChangeState(1);
    excluded_ = device;
    active_ = 1;
    joined_ = found_ = finished_ = 0;
    ChangeState(1);
}

void CSJoinController::Cancel() {
    // Ignored when no prompt runs, so a late call cannot restart the closing states.
    if (active_) ChangeState(5);
}

void CSJoinController::Step() {
    if (IsMenuDecidePressed(excluded_)) {
        joined_ = 0;
        Cancel();
    }
    switch (state_) {
        case 1:
            square_.SetEnabled(true);
            ChangeState(2);
            break;
        case 2:
            // The lowest-numbered device wins when two press in one frame, since found_ ends the
            // loop. The excluded device is passed over; 4, the default, excludes none.
            for (int32_t d = 0; d < 4 && !found_; ++d) {
                if (d == excluded_ || !IsMenuPressed(kStartBit, d)) continue;
                joined_ = 1;
                joinedDevice_ = d;
                found_ = 1;
            }
            if (found_) ChangeState(5);
            break;
        case 5:
            // A result of 0 is taken as closed, here and in state 6, so a box that is already gone
            // is not closed twice.
            if (box_ && box_->GetResult() != 0) box_->Close();
            if (bar_ && bar_->IsOpen()) bar_->ChangeState(4);
            square_.SetEnabled(false);
            ChangeState(6);
            break;
        case 6:
            // Both close with their animations before the owner hears of it.
            if ((!box_ || box_->GetResult() == 0) && (!bar_ || bar_->GetState() == 0)) {
                active_ = 0;
                finished_ = 1;
                ChangeState(0);
            }
            break;
        default: break;
    }
}

// -- join state -------------------------------------------------------------

JoinState& GetJoinState() { return g_join; }
void ResetJoinState() { g_join = JoinState{}; }
// 8 gives flag 1 and value 2, and 5 gives flag 0 and value 5. From 12 on the values repeat with
// the flag still 1, so 12 reads the same as 6.
void SetJoinState(int32_t value) {
    g_join.flag = value > 5 ? 1 : 0;
    g_join.value = value % 6;
}

}  // namespace scn
}  // namespace kdcs

/*
 * Holds the place of a screen for a limited time. Run counts frames and, at the limit or on button
 * 1, creates the follower and inserts it after itself; the Run after that requests the end. If
 * ShowNotice gave a name, Run first draws the notice, making the font on the first draw.
 */
#include "frontend/title/UCSeq.h"

#include <cctype>
#include <cstdio>
#include <new>

#include "app/Application.h"
#include "text/CockpitFont.h"
#include "app/Fade.h"
#include "app/SequenceFactory.h"
#include "engine/NextGraphic.h"
#include "engine/XDInput.h"

UCSeq* UCSeq::Create(const char* name, int32_t follower) { return new (std::nothrow) UCSeq(name, follower); }

UCSeq::UCSeq(const char* name, int32_t follower) : name_(name ? name : ""), follower_(follower) {
    if (name_.size() > kNameLimit) name_.resize(kNameLimit);
}

UCSeq::~UCSeq() {
    // The section is shown only once the text exists, so without text there is nothing to hide.
    if (!text_) return;
    delete text_;
    HideSequenceSection(this);
}

void UCSeq::ShowNotice(const std::string& screen) {
    notice_ = screen;
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char& c : notice_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void UCSeq::DrawNotice() {
    CApplication* app = GetApplication();
    if (!text_) {
        text_ = CockpitFont::Create(0, 4);
        if (!text_) return;
        ShowSequenceSection(this);
        section_.InsertByPriority(text_, 0xFFFFFFFEu);
        // The screen before may have faded to black or left a white field.
        app->SetClearColor(0xFF000000u);
        SetFadeColor(0xFF000000u);
        FadeIn();
    }
    const CNextGraphic* graphic = app->Graphic();
    const int32_t cx = graphic ? static_cast<int32_t>(graphic->RenderWidth() / 2) : 640;
    const int32_t cy = graphic ? static_cast<int32_t>(graphic->RenderHeight() / 2) : 384;
    char countdown[96];
    // Rounds up: frame 0 gives 419 / 60 = 6, and frames 300 to 359 give 1, so 0 is not shown.
    const int32_t seconds = (kFrames - frames_ + 59) / 60;
    std::snprintf(countdown, sizeof countdown, "Back to the title in %d s (button 1: at once)", static_cast<int>(seconds));
    text_->DrawTextCenteredScaled(notice_.c_str(), cx, cy - 96, 0xFFFFFFFFu, 3.0f, 3.0f);
    text_->DrawTextCenteredScaled("This screen is not built yet.", cx, cy + 8, 0xFFD0D8E8u, 2.0f, 2.0f);
    text_->DrawTextCenteredScaled(countdown, cx, cy + 64, 0xFFD0D8E8u, 2.0f, 2.0f);
}

void UCSeq::Run() {
    if (!notice_.empty() && !done_) DrawNotice();
    if (done_) {
        RequestSequenceEnd(this);
        return;
    }
    if (frames_ < kFrames) ++frames_;
    // The countdown texts go to the debug-text hooks, which draw nothing.
    const CXDInput* input = GetApplication()->Input();
    const bool pressed = input && input->IsPressed(0, PadBit::Button1);
    if (pressed || frames_ >= kFrames) {
        // If no follower can be created, the placeholder still ends.
        if (follower_ != SequenceId::NoFollower) {
            if (CNextSequence* next = CreateSequence(follower_)) InsertAfter(next);
        }
        done_ = 1;
    }
}

/*
 * Runs the entry of a short name as a state machine that advances once a frame. Step wipes and
 * redraws the text first and then handles the current state, so what Input and DrawDecision add
 * lands on top of that frame's letters. Begin allocates the buffer, Input and Confirm edit it,
 * Finish closes it and has CheckName replace a name that won't do, and a closing animation leads
 * to kFinished, after which the owner calls GetName. The buffer is sized from maxLength_ in Begin,
 * so the maximum length has to be set before the entry starts and left alone afterwards.
 */
#include "frontend/results/NameEntry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/Application.h"
#include "text/CockpitFont.h"
#include "input/GameInput.h"
#include "input/GameInputMenu.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "engine/NextScene.h"
#include "engine/NextSoundBank.h"
#include "frontend/TextUtil.h"
#include "frontend/widgets/WidgetKit.h"

namespace kdcs::result {

namespace {

constexpr int32_t kCursorSound = 5;
constexpr int32_t kDecideSound = 9;
constexpr int32_t kDecisionFrames = 20;
constexpr int32_t kDecisionEnd = 50;
constexpr int32_t kDotShift = 8;
constexpr int32_t kFirstPlaceMessage = 278;  // 278 1st, 279 2nd, 280 3rd, 281 the rest
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kLetterMessage = 511, kConfirmMessage = 20, kMarksMessage = 512;
// The help bar's cap size, with words a size up.
constexpr float kGuideCapScale = 44.0f / 64.0f, kGuideWordScale = 1.5f;

void PlaySound(int32_t number) { scn::PlayMenuSound(number); }

// The test of c matters because strchr also finds the terminator, which would give an index one
// past the last character. A character outside the set falls back to 0, the 'A'.
int32_t IndexOf(char c) {
    const char* at = std::strchr(NameEntryTask::kCharacterSet, c);
    return c && at ? static_cast<int32_t>(at - NameEntryTask::kCharacterSet) : 0;
}

CockpitFont* MakeFont(CNextScene* scene, int32_t font, int32_t lines) {
    CockpitFont* f = CockpitFont::Create(font, lines);
    if (!f) return nullptr;
    f->SetEnabled(true);
    if (scene) scene->InsertByPriority(f, TaskPriority(21));
    return f;
}

}  // namespace

NameEntryTask::NameEntryTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CNextTask(manager, scene, priority, "NameEnt") {}

NameEntryTask* NameEntryTask::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority, int32_t font) {
    auto* task = new (std::nothrow) NameEntryTask(manager, scene, priority);
    if (!task) return nullptr;
    task->text_ = MakeFont(scene, font, 128);
    task->placeText_ = MakeFont(scene, font, 64);
    // Either font may be the one that failed; the destructor skips a null pointer, so deleting the
    // task releases whichever was made.
    if (!task->text_ || !task->placeText_) {
        delete task;
        return nullptr;
    }
    // Over the fonts, in the window batch of its own caps.
    task->guide_.Insert(scene, TaskPriority(21) + 1);
    return task;
}

NameEntryTask::~NameEntryTask() {
    for (CockpitFont* f : {text_, placeText_}) {
        if (!f) continue;
        f->Detach();
        delete f;
    }
}

void NameEntryTask::AddRefusedWord(const char* text) {
    if (!text) return;
    // The word is cut before the search for duplicates, so two long words that agree in their
    // first kWordLimit characters count as one.
    std::string word(text, strnlen(text, kWordLimit));
    if (std::find(refused_.begin(), refused_.end(), word) == refused_.end()) refused_.push_back(std::move(word));
}

void NameEntryTask::GetName(char* out, size_t capacity) const {
    if (!out || capacity == 0) return;
    // With a maximum length of 4 and room for 8 bytes, five are copied and the other three stay
    // untouched. A smaller capacity cuts the name, and the last byte written is set to zero in
    // either case.
    const size_t n = std::min(static_cast<size_t>(maxLength_) + 1, capacity);
    if (name_) std::memcpy(out, name_.get(), n);
    else std::memset(out, 0, n);
    out[n - 1] = 0;
}

void NameEntryTask::SetFontsVisible(bool on) {
    for (CockpitFont* f : {text_, placeText_})
        if (f) f->SetEnabled(on);
    if (!on) ShowGuide(false);
}

void NameEntryTask::ShowGuide(bool shown) {
    if (!shown) {
        guide_.Show(false);
        return;
    }
    const int32_t device = InputDevice();
    // The caps are rebuilt just when the typing device changes. guideDevice_ starts at -2, so the
    // first call with a device number of -1 or more fills the row.
    if (device != guideDevice_) {
        guide_.Clear();
        guide_.Set(0, InputBits::Up, -1, device);
        guide_.Set(1, InputBits::Down, kLetterMessage, device);
        guide_.Set(2, InputBits::B, kConfirmMessage, device);
        guide_.Set(3, -1, kMarksMessage);
        guideDevice_ = device;
    }
    guide_.Place(guideX_, guideY_, kGuideCapScale, kGuideWordScale);
    guide_.Show(true);
}

int32_t NameEntryTask::CharWidth() const {
    return text_ ? static_cast<int32_t>(static_cast<float>(text_->GetCharWidth()) * scaleX_) : 16;
}

int32_t NameEntryTask::LetterX(int32_t i) const {
    const char c = name_ && i < length_ ? name_[static_cast<size_t>(i)] : 0;
    // A '.' is moved 8 units to the right here, and Draw gives the candidate the same shift, so
    // the dot does not jump when it is accepted.
    return x_ + i * CharWidth() + (c == '.' ? kDotShift : 0);
}

int32_t NameEntryTask::InputDevice() const {
    // A negative device_ means none was set. The fallback is looked up on each call, and a player
    // side other than 1 reads the entry of side 0.
    if (device_ >= 0) return device_;
    const int32_t side = GetKDCSInfo().playerSide == 1 ? 1 : 0;
    return GameStateSelections()[side].device;
}

void NameEntryTask::SetCandidate(int32_t index) {
    // Wraps at both ends: going up from 'A' asks for -1 and lands on 38, the '#', while 39 comes
    // back to 0.
    candidateIndex_ = PositiveModulo(index, kCharacterCount);
    candidate_ = kCharacterSet[candidateIndex_];
}

void NameEntryTask::Step() {
    // True on the first frame spent in a state. The decision sound hangs on it, as kDecided lasts
    // many frames.
    const bool entering = entered_ != state_;
    entered_ = state_;
    Draw();
    ShowGuide(state_ == kTyping);
    switch (state_) {
    case kStart: Begin(); break;
    case kTyping: Input(); break;
    case kDecided:
        if (entering) PlaySound(kDecideSound);
        DrawDecision();
        animation_ += 1.0f;
        // The counter is raised after drawing, so values 0 to 50 are drawn and the 51st frame ends
        // the state.
        if (animation_ > static_cast<float>(kDecisionEnd)) ChangeState(kFinished);
        break;
    default: break;
    }
}

void NameEntryTask::Draw() {
    if (text_) text_->ClearText();
    if (placeText_) placeText_->ClearText();
    if (!text_) return;
    if (state_ == kTyping) {
        // The candidate shows while blink_ is 0 to 41 and hides from 42 to 59. Input resets blink_
        // to 0 so that a new choice is visible at once; Confirm sets it to 42 after a deletion,
        // which starts with the hidden part.
        if (blink_ < kShownBlink) {
            const char shown[2] = {candidate_, 0};
            const int32_t x = x_ + length_ * CharWidth() + (candidate_ == '.' ? kDotShift : 0);
            text_->DrawTextScaled(shown, x, y_, kWhite, scaleX_, scaleY_);
        }
        blink_ = (blink_ + 1) % 60;
        for (int32_t p = 0; p < maxLength_; ++p)
            text_->DrawTextScaled("_", x_ + p * CharWidth() - 10, y_ + static_cast<int32_t>(6.0f * scaleY_), kWhite,
                                  1.3f * scaleX_, scaleY_);
    }
    if (name_) DrawLetters();
}

void NameEntryTask::DrawLetters() {
    for (int32_t i = 0; i < length_; ++i) {
        const char shown[2] = {name_[static_cast<size_t>(i)], 0};
        text_->DrawTextScaled(shown, LetterX(i), y_, kWhite, scaleX_, scaleY_);
    }
    if (place_ < 0 || !placeText_) return;
    // Places 1, 2 and 3 pick messages 278, 279 and 280; 0 and anything above 3 pick 281. A
    // negative place has already returned above.
    const int32_t message = kFirstPlaceMessage + (place_ >= 1 && place_ <= 3 ? place_ - 1 : 3);
    char line[32];
    const char* format = GetAsciiMessage(message);
    std::snprintf(line, sizeof line, "%s", FormatPlace(format ? format : "%d", place_).c_str());
    placeText_->DrawTextScaled(line, placeX_, placeY_, kWhite, scaleX_, scaleY_);
}

void NameEntryTask::DrawDecision() {
    const float a = std::min(animation_, static_cast<float>(kDecisionFrames));
    const float t = (kDecisionFrames - a) / kDecisionFrames;
    // The scale rises quickly and then levels off: 1.2 at frame 0, 1.8 at frame 10 and 2.0 at
    // frame 20. Alpha falls evenly over the same frames, from 255 through 128 to 0, so the frames
    // after the 20th draw nothing visible.
    const float s = 1.0f + 0.2f + 0.8f * (1.0f - t * t);
    const uint32_t alpha = 255u - static_cast<uint32_t>(std::trunc(a / kDecisionFrames * 255.0f));
    const int32_t w = CharWidth(), h = text_ ? static_cast<int32_t>(text_->GetLineHeight(-1) * scaleY_) : 16;
    // When no buffer could be allocated length_ is 0, so the loop never reads a null name_.
    for (int32_t i = 0; i < std::min(maxLength_, length_); ++i) {
        const char shown[2] = {name_[static_cast<size_t>(i)], 0};
        // Grown about the letter's centre; a '.' sits low and right, so it
        // moves with the growth.
        const float grow = (s - 1.0f) * 0.5f;
        int32_t x = LetterX(i) - static_cast<int32_t>(static_cast<float>(w) * grow);
        int32_t y = y_ - static_cast<int32_t>(static_cast<float>(h) * grow);
        if (shown[0] == '.') x += static_cast<int32_t>(kDotShift * grow), y += static_cast<int32_t>(kDotShift * grow);
        text_->DrawTextScaled(shown, x, y, alpha << 24 | 0xFFFFFFu, s * scaleX_, s * scaleY_);
    }
}

void NameEntryTask::Begin() {
    // The parentheses zero the buffer, so the name is terminated after each letter added. A failed
    // allocation is caught by Input on the next frame, which finishes the entry.
    name_.reset(new (std::nothrow) char[static_cast<size_t>(maxLength_) + 1]());
    length_ = 0;
    SetCandidate(0);
    blink_ = frames_ = 0;
    animation_ = 0;
    SetFontsVisible(true);
    ChangeState(kTyping);
}

void NameEntryTask::Confirm() {
    if (candidate_ == kEndMark) {
        Finish();
        return;
    }
    if (candidate_ == kDeleteMark) {
        if (length_ >= 1) {
            --length_;
            // The letter taken back becomes the candidate again, so it has to be read before its
            // place is zeroed.
            SetCandidate(IndexOf(name_[static_cast<size_t>(length_)]));
            name_[static_cast<size_t>(length_)] = 0;
            blink_ = kShownBlink;
        }
    } else if (length_ < maxLength_) {
        name_[static_cast<size_t>(length_++)] = candidate_;
        // A full name has no use for further letters, so the choice jumps to the end mark and a
        // second press finishes the entry.
        if (length_ >= maxLength_) SetCandidate(IndexOf(kEndMark));
    }
    PlaySound(kCursorSound);
}

void NameEntryTask::Input() {
    if (!name_) {
        Finish();
        return;
    }
    const int32_t device = InputDevice();
    // Despite its name, this test is what accepts the candidate here. Confirm may finish the
    // entry, and the state check after it keeps the timer from finishing it a second time.
    if (IsMenuCancelPressed(device)) {
        Confirm();
        if (state_ != kTyping) return;
    } else {
        const bool up = IsMenuUpRepeat(device), down = !up && IsMenuDownRepeat(device);
        if (up || down) {
            // With the name full, up and down both just swap the end and delete marks; otherwise
            // they step through the whole set.
            if (length_ >= maxLength_) SetCandidate(IndexOf(candidate_ == kEndMark ? kDeleteMark : kEndMark));
            else SetCandidate(candidateIndex_ + (up ? -1 : 1));
            blink_ = 0;
            PlaySound(kCursorSound);
        }
    }
    ++frames_;
    // A limit of 60 seconds allows 3600 frames and the 3601st finishes the entry, keeping the
    // letters typed so far. The number shown is 60 on frame 1, 59 from frame 60 and 0 on frame
    // 3600.
    if (frames_ > kFramesPerSecond * timeLimit_) {
        Finish();
        return;
    }
    if (text_) {
        char left[16];
        std::snprintf(left, sizeof left, "%-d", timeLimit_ - frames_ / kFramesPerSecond);
        text_->DrawTextScaled(left, x_ + CharWidth() * (maxLength_ + 2), y_,
                              kWhite, scaleX_, scaleY_);
    }
}

void NameEntryTask::Finish() {
    if (!name_) name_.reset(new (std::nothrow) char[static_cast<size_t>(maxLength_) + 1]());
    if (name_) name_[static_cast<size_t>(std::min(length_, maxLength_))] = 0;
    animation_ = 0;
    CheckName();
    ChangeState(kDecided);
}

// A refused word must equal the whole name; one that merely occurs inside it passes. The default
// name is cut to the maximum length, so a limit of 2 gives "YO", and the buffer is cleared first
// so that no typed letter remains behind it.
void NameEntryTask::CheckName() {
    if (!name_) return;
    const std::string name(name_.get(), static_cast<size_t>(length_));
    const bool refused = std::find(refused_.begin(), refused_.end(), name) != refused_.end();
    if (!name.empty() && !refused) return;
    std::memset(name_.get(), 0, static_cast<size_t>(maxLength_) + 1);
    const size_t n = std::min(std::strlen(kDefaultName), static_cast<size_t>(maxLength_));
    std::memcpy(name_.get(), kDefaultName, n);
    length_ = static_cast<int32_t>(n);
}

}  // namespace kdcs::result

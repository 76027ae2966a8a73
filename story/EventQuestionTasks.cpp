// The telop band with its rising lines, and the question windows.
#include <algorithm>
#include <cmath>

#include "text/BitmapFont.h"
#include "app/Application.h"
#include "input/GameInput.h"
#include "input/GameInputMenu.h"
#include "text/MessageData.h"
#include "records/StoryInfo.h"
#include "engine/NextDebug.h"
#include "engine/NextSoundBank.h"
#include "frontend/widgets/Window.h"
#include "story/EventManager.h"
#include "story/EventTasks.h"

namespace kdcs::event {

namespace {

// Falls back to 0 when there is no application; in this file the number serves only the debug
// prints.
uint32_t AppFrame() { return GetApplication() ? GetApplication()->GetUpdateCount() : 0u; }

constexpr float kPi = 3.14159265f;

// Clears the skip request as well, so a skip made during an earlier command cannot cut the new one
// short.
void Busy(EventWork& w, bool busy) {
    w.busy = busy ? 1 : 0;
    w.skip = 0;
}
void Idle(EventWork& w) { w.busy = w.skip = 0; }

// A missing parameter reads as 0, so a command may leave off its trailing ones. A float is cut
// toward zero: 2.9 gives 2.
int32_t IntParam(const EventCommand& c, int i) {
    if (i >= c.count) return 0;
    return c.params[i].kind == EventParam::Float ? static_cast<int32_t>(c.params[i].f) : c.params[i].i;
}
float FloatParam(const EventCommand& c, int i) {
    if (i >= c.count) return 0.0f;
    return c.params[i].kind == EventParam::Float ? c.params[i].f : static_cast<float>(c.params[i].i);
}

// The answering keys' row: its caps at the help bar's size, below the
// answers with a margin each side.
constexpr float kGuideCapScale = 44.0f / 64.0f, kGuideWordScale = 1.25f;
// Comes to 64: caps of 44 with 10 above and below.
constexpr float kGuideRowHeight = 44.0f + 2 * 10.0f;
constexpr int32_t kChooseMessage = 510, kConfirmMessage = 20;

// Numbers past the end of the bank are silently ignored. Only the upper bound is tested, so n must
// not be negative.
void PlayCommonSe(int32_t n) {
    if (CNextSoundBank* se = GetSEBank(); se && n < se->GetSoundCount()) se->Play(n, false);
}

}  // namespace

// Story text lines.

void EventFontScene::Setup(BitmapFont* font, int32_t capacity, const CUnicodeMessageData* messages) {
    // Keeps the font and message pointers as given, so both must outlive the scene or be set
    // again. A null one makes Draw do nothing.
    font_ = font;
    capacity_ = std::clamp(capacity, 0, 8);
    messages_ = messages;
    count_ = 0;
}

// Items beyond the capacity are dropped without a sign, and the earlier ones stay.
void EventFontScene::AddItem(const Item& item) {
    if (count_ < capacity_) items_[count_++] = item;
}

void EventFontScene::Draw(CNextGraphic* graphic) {
    if (!font_ || !messages_) return;
    font_->BeginDraw(graphic);
    font_->SetDepth(0.0f);
    for (int32_t i = 0; i < count_; ++i) {
        const Item& it = items_[i];
        // A negative message number marks an empty item, and the loop then passes over it.
        const char16_t* text = it.message >= 0 ? messages_->GetMessage(static_cast<uint32_t>(it.message)) : nullptr;
        if (!text) continue;
        font_->SetScale(it.scaleX, it.scaleY);
        font_->Draw(graphic, it.x, it.y, StoryArgb(it.colour[0], it.colour[1], it.colour[2], it.colour[3]), text,
                    it.centre ? BitmapFont::kAlignCenter : 0u);
    }
    // Each item sets its own scale on the font, so it is put back to 1 for whoever draws with that
    // font next.
    font_->SetScale(1.0f, 1.0f);
    font_->EndDraw(graphic);
}

// The telop lines.

void EventTelopFontScene::Setup(BitmapFont* font, int32_t slots) {
    font_ = font;
    slotCount_ = std::clamp(slots, 0, kSlots);
    for (Slot& s : slots_) s = Slot{};
    // Without a text the roll counts as finished; SetText clears this once it has lines to show.
    done_ = 1;
}

// Distance from one line to the next: the font's line height plus a gap of 16, so a height of 32
// gives 48. Without a font the height is taken as 24.
float EventTelopFontScene::Advance() const { return (font_ ? font_->LineHeight() : 24.0f) + 16.0f; }

// Copies at most 1024 characters, notes where each line starts and puts the first lines into the
// slots. Null or empty text leaves no lines and sets done_ at once, so a task waiting on Done()
// does not hang.
void EventTelopFontScene::SetText(const char16_t* text) {
    int32_t n = 0;
    if (text)
        while (n < 1024 && text[n]) text_[n] = text[n], ++n;
    text_[n] = 0;
    // Lines start after each newline and each backslash-n.
    lines_ = 0;
    if (n > 0) starts_[lines_++] = 0;
    for (int32_t i = 0; i < n && lines_ < 512; ++i) {
        // Looking one character ahead stays within the text because of the terminator written
        // above. In a, b, backslash, n, c the pair sits at 2 and 3, so the next line starts at 4.
        if (text_[i] == u'\\' && text_[i + 1] != 0) {
            if (text_[i + 1] == u'n') starts_[lines_++] = i + 2;
            ++i;
        } else if (text_[i] == 10) {
            starts_[lines_++] = i + 1;
        }
    }
    int32_t used = 0;
    for (int32_t k = 0; k < slotCount_; ++k) {
        slots_[k] = Slot{};
        if (k < lines_) {
            slots_[k].line = k;
            slots_[k].y = -static_cast<float>(k) * Advance();
            slots_[k].active = 1;
            ++used;
        }
    }
    // Index of the last line handed to a slot; Update continues from here when a slot becomes
    // free.
    highest_ = used - 1;
    done_ = used > 0 ? 0 : 1;
}

void EventTelopFontScene::Release() {
    text_[0] = 0;
    lines_ = 0;
    for (Slot& s : slots_) s.active = 0;
    done_ = 1;
}

// Opacity for a height in the roll. The squared ramp keeps lines faint for longer near the ends:
// with a length of 500 and fades of 42, y = 21 and y = 479 both give 0.5 * 0.5 = 0.25. Heights
// below 0 clamp to 0, which hides lines still waiting to enter.
float EventTelopFontScene::Envelope(float y) const {
    float e = 1.0f;
    if (y < fadeIn) e = fadeIn > 0.0f ? y / fadeIn : 1.0f;
    else if (y >= rollLength - fadeOut) e = fadeOut > 0.0f ? (rollLength - y) / fadeOut : 0.0f;
    e = std::clamp(e, 0.0f, 1.0f);
    return e * e;
}

// Moves the lines by one frame's worth of speed. A small set of slots carries a text of up to 512
// lines, because a slot that leaves the top is used again for a line not yet shown.
void EventTelopFontScene::Update(float speed) {
    int32_t recycled = 0;
    bool any = false;
    for (int32_t k = 0; k < slotCount_; ++k) {
        Slot& s = slots_[k];
        if (!s.active) continue;
        s.y += speed;
        ++s.frames;
        // The freed slot drops beneath the others: with 20 slots and an advance of 48, one
        // reaching 500 goes to 500 - 960 = -460, one advance below its neighbour at -412. When no
        // line is left it goes inactive.
        if (s.y >= rollLength) {
            const int32_t step = std::max(1, static_cast<int32_t>((s.y - rollLength) / std::max(rollLength, 1.0f)));
            const int32_t next = highest_ + step;
            if (next < lines_) {
                s.y -= Advance() * static_cast<float>(slotCount_ + recycled);
                s.line = next;
                s.frames = 0;
                highest_ = next;
                ++recycled;
            } else {
                s.active = 0;
            }
        }
        // Taken after the move, so a slot that has just dropped back below the base is hidden in
        // this same frame.
        s.alpha = Envelope(s.y);
        any |= s.active != 0;
    }
    // The roll ends only when the last active slot has left the top, not when the last line is
    // handed out.
    if (!any) done_ = 1;
}

void EventTelopFontScene::Draw(CNextGraphic* graphic) {
    if (!font_ || lines_ == 0) return;
    font_->BeginDraw(graphic);
    font_->SetScale(1.0f, 1.0f);
    font_->SetDepth(0.0f);
    // Room for 256 characters and the terminator; a longer line is cut.
    char16_t line[257];
    for (int32_t k = 0; k < slotCount_; ++k) {
        const Slot& s = slots_[k];
        if (!s.active || s.alpha <= 0.0f || s.line >= lines_) continue;
        int32_t n = 0;
        for (int32_t i = starts_[s.line]; text_[i] && n < 256; ++i) {
            if (text_[i] == 10) break;
            if (text_[i] == u'\\') {
                if (text_[i + 1] == u'n' || text_[i + 1] == 0) break;
                // Drops only the backslash; the next pass copies the quote itself.
                if (text_[i + 1] == u'"') continue;
            }
            line[n++] = text_[i];
        }
        line[n] = 0;
        // Subtracting y turns the upward count into screen coordinates, where y grows downward.
        font_->Draw(graphic, position[0] + s.x, position[1] - s.y, StoryArgb(1.0f, 0.9647059f, 0.7607844f, s.alpha),
                    line, BitmapFont::kAlignCenter);
    }
    font_->EndDraw(graphic);
}

// The telop task.

int32_t EventTelopTask::OnBind() {
    position[0] = static_cast<float>(kStoryScreenWidth) / 2.0f, position[1] = 520.0f;
    square_.SetRect(0.0f, 0.0f, static_cast<float>(kStoryScreenWidth), static_cast<float>(kStoryScreenHeight));
    // Starts transparent and disabled; LateExecute sets both from band_ every frame.
    square_.SetColor(0u);
    square_.SetEnabled(false);
    if (scene_) scene_->InsertByPriority(&square_, ElementPriority());
    text_.Setup(Host() ? Host()->StoryFont() : nullptr, 20);
    text_.rollLength = 500.0f, text_.fadeIn = 42.0f, text_.fadeOut = 42.0f;
    text_.SetEnabled(true);
    // One step above the square's priority, to keep the text apart from the band it stands on.
    if (scene_) scene_->InsertByPriority(&text_, ElementPriority() + 1);
    return 0;
}

void EventTelopTask::OnRelease() {
    square_.Detach();
    text_.Detach();
}

// Command 5 rolls a text and command 6 shows or hides the band. Each has its own work record, so a
// script can wait for one without the other. The state change is only requested through next_ and
// takes place in the next Execute. Other ids return null.
EventWork* EventTelopTask::PostCommand(const EventCommand& c) {
    if (c.id == 5) {
        const int32_t n = IntParam(c, 0);
        const CUnicodeMessageData* table = MessageTable();
        // A missing message becomes an empty text, which is done at once, so the command still
        // finishes.
        const char16_t* t = table && n >= 0 ? table->GetMessage(static_cast<uint32_t>(n)) : nullptr;
        text_.SetText(t ? t : u"");
        speed_ = FloatParam(c, 1);
        hideAfter_ = IntParam(c, 2);
        Busy(work_, true);
        // With the band already showing in some degree, the fade-in is left out and the text
        // starts directly; Enter(2) sets the band to full.
        next_ = state_ != 0 ? 2 : 1;
        bandOnly_ = 0;
        return &work_;
    }
    if (c.id == 6) {
        if (IntParam(c, 0)) {
            // A hidden or closing band fades in. One that is already up has nothing to do, so its
            // work goes idle at once and the waiting side can go on.
            if (state_ == 0 || state_ == 4) bandOnly_ = 1, next_ = 1, Busy(bandWork_, true);
            else if (state_ == 2 || state_ == 3) Idle(bandWork_);
        } else {
            if (state_ == 0) Idle(bandWork_);
            else if (state_ >= 1 && state_ <= 3) next_ = 4, Busy(bandWork_, true);
        }
        return &bandWork_;
    }
    return nullptr;
}

// States: 0 hidden, 1 fading in, 2 text rolling, 3 band standing without text, 4 fading out.
// Entering 0 or 3 idles both work records, as nothing is then left to wait for.
void EventTelopTask::Enter(int32_t s) {
    state_ = s;
    counter_ = 0;
    if (s == 0) Idle(work_), Idle(bandWork_), band_ = 0.0f;
    if (s == 2) band_ = 1.0f;
    if (s == 3) band_ = 1.0f, Idle(work_), Idle(bandWork_);
    if (s == 4) text_.Release();
}

void EventTelopTask::Execute() {
    // A request is applied before the switch, so the new state already runs its first step in this
    // frame. -1 means no request.
    if (next_ >= 0 && next_ != state_) {
        const int32_t n = next_;
        next_ = -1;
        // Text while the band is up changes only the text.
        if (!(n == 2 && state_ == 2)) Enter(n);
    } else {
        next_ = -1;
    }
    switch (state_) {
    case 1:
        // A skip jumps to the last of the 20 fade frames. Otherwise frame 10, for example, gives a
        // band of 0.5.
        if (bandWork_.skip || work_.skip) counter_ = 20;
        else ++counter_;
        band_ = std::min(1.0f, static_cast<float>(counter_) / 20.0f);
        if (counter_ >= 20) Enter(bandOnly_ ? 3 : 2);
        break;
    case 2: {
        float x, y;
        GetBasePosition(&x, &y);
        text_.position[0] = x, text_.position[1] = y;
        float speed = speed_;
        // A roll that does not move ends on a skip.
        const bool stuck = work_.skip && speed_ <= 0.0f;
        // A skip moves the text by about 20 frames at once: a speed of 0.5 gives one step of 10.
        // The request is cleared, so each skip gives one jump.
        if (work_.skip) speed = std::trunc(20.0f * speed_), work_.skip = 0;
        text_.Update(speed);
        if (text_.Done() || stuck) {
            text_.Release();
            // The text's work ends here because entering state 4 does not idle it; without this
            // the command would stay busy until the band had faded out.
            Idle(work_);
            Enter(hideAfter_ ? 4 : 3);
        }
        break;
    }
    case 4:
        if (bandWork_.skip || work_.skip) counter_ = 20;
        else ++counter_;
        band_ = std::max(0.0f, 1.0f - static_cast<float>(counter_) / 20.0f);
        if (counter_ >= 20) Enter(0);
        break;
    default: break;
    }
}

void EventTelopTask::LateExecute() {
    // The full band is half-transparent black, so the picture behind stays visible.
    square_.SetColor(StoryArgb(0.0f, 0.0f, 0.0f, 0.5f * band_));
    square_.SetEnabled(visible != 0 && band_ > 0.0f);
    text_.SetEnabled(visible != 0);
}

// Questions.

const CUnicodeMessageData* EventQuestionTask::Table() const {
    // Kind 25 takes its words and its font from the common messages, so it needs neither the
    // event's table nor the host's font.
    if (Kind() == 25) return &GetUnicodeMessageData();
    return MessageTable();
}

int32_t EventQuestionTask::OnBind() {
    window_ = scn::ZQWindow::Create(GetManager(), scene_, static_cast<int32_t>(ElementPriority()), 2, 0);
    // Converted once, while the window exists; OnRelease then only compares this address with the
    // tasks in the list.
    windowTask_ = window_ ? static_cast<scn::ZQWindow*>(window_) : nullptr;
    // The question stands over the scene's pictures and lines: a nearly
    // opaque ground, so that nothing behind crosses its answers.
    if (window_) window_->SetBackgroundAlpha(0.95f);
    bar_.SetEnabled(false);
    if (scene_) scene_->InsertByPriority(&bar_, ElementPriority() + 1);
    BitmapFont* font = Kind() == 25 ? nullptr : (Host() ? Host()->StoryFont() : nullptr);
    if (Kind() == 25) font = &GetUnicodeMessageData().Font();
    // Four items: the question and up to three answers.
    text_.Setup(font, 4, Table());
    text_.SetEnabled(true);
    if (scene_) scene_->InsertByPriority(&text_, ElementPriority() + 2);
    // Window, bar, text and keys take rising priorities, in steps of one from the task's own.
    guide_.Insert(scene_, ElementPriority() + 3);
    state_ = 0;
    return 0;
}

void EventQuestionTask::OnRelease() {
    bar_.Detach();
    text_.Detach();
    guide_.Detach();
    // The window is a task of the same list: the list's teardown may have
    // deleted it already.
    bool linked = false;
    // Walks back to the head of the list and then forward through it. The window is released only
    // if its address is still found there, and the pointer is not followed before that.
    const CNextTask* first = this;
    while (first->GetPrev()) first = first->GetPrev();
    for (const CNextTask* t = first; t && windowTask_; t = t->GetNext()) linked |= t == windowTask_;
    if (window_ && linked) window_->Release();
    window_ = nullptr;
    windowTask_ = nullptr;
}

// Lays out the question and starts its states. result, if given, points to two integers: the first
// is 1 while the question is open and 0 once its window has closed, the second receives the
// answer's index from 0. It must stay valid until the close.
void EventQuestionTask::Ask(int32_t question, const int32_t choices[3], int32_t count, int32_t* result) {
    Busy(work_, true);
    // The four line records hold a question and at most three answers.
    choices_ = std::clamp(count, 0, 3);
    lines_[0].message = question;
    for (int k = 0; k < 3; ++k) lines_[1 + k].message = k < choices_ ? choices[k] : -1;
    const CUnicodeMessageData* table = Table();
    BitmapFont* font = Kind() == 25 ? &GetUnicodeMessageData().Font() : (Host() ? Host()->StoryFont() : nullptr);
    float widest = 0.0f, total = 0.0f;
    for (int k = 0; k <= choices_; ++k) {
        Line& l = lines_[k];
        const char16_t* t = table && l.message >= 0 ? table->GetMessage(static_cast<uint32_t>(l.message)) : nullptr;
        float w = 0.0f, h = 0.0f;
        // A font that is not loaded leaves the sizes at 0.
        if (font && font->IsLoaded()) font->Measure(t ? t : u"", &w, &h, false);
        l.width = w, l.height = h;
        l.alpha = 0.0f;
        widest = std::max(widest, w);
        total += h;
        lineHeight_ = h;
    }
    // The keys of the menus' player under the lines: the window grows by
    // their row, and by their width where it is the wider.
    guide_.Clear();
    if (choices_ > 0) {
        guide_.Set(0, InputBits::Up, -1);
        guide_.Set(1, InputBits::Down, kChooseMessage);
    }
    // Goes into the slot after the two arrow keys, or stands alone when there are no answers to
    // choose from.
    guide_.Set(guide_.Count(), InputBits::B, kConfirmMessage);
    windowX_ = static_cast<float>(kStoryScreenWidth) / 2.0f;
    // Taken before the key row can widen the window, so the bar follows the longest text, with 20
    // to spare on each side.
    barWidth_ = widest + 40.0f;
    // This first placing is for the width it returns; the row gets its real height on the screen
    // below.
    widest = std::max(widest, guide_.Place(windowX_, 0.0f, kGuideCapScale, kGuideWordScale));
    // The lines keep their place about the middle; the window reaches down
    // over the row.
    const float height = total + kGuideRowHeight;
    contentW_ = widest, contentH_ = height;
    firstY_ = static_cast<float>(kStoryScreenHeight) / 2.0f - total / 2.0f;
    guideY_ = firstY_ + total + kGuideRowHeight / 2.0f;
    guide_.Place(windowX_, guideY_, kGuideCapScale, kGuideWordScale);
    if (window_)
        window_->SetContentRect(static_cast<int32_t>(windowX_),
                                kStoryScreenHeight / 2 + static_cast<int32_t>(kGuideRowHeight / 2),
                                static_cast<int32_t>(widest), static_cast<int32_t>(height));
    cursor_ = -1;
    alpha_ = 1.0f;
    result_ = result;
    if (result_) result_[0] = 1;
    state_ = 1;
    counter_ = 0;
    NextDebug::Printf("kd10: frame %u: story question %d asks with %d answers\n", AppFrame(), question, choices_);
}

// Command 41 carries the question, three answers, their count and the result pointer. Command 42
// asks a fixed question with two answers. The returned work stays busy until the window has
// closed.
EventWork* EventQuestionTask::PostCommand(const EventCommand& c) {
    if (Kind() == 24 && c.id == 41) {
        const int32_t choices[3] = {IntParam(c, 1), IntParam(c, 2), IntParam(c, 3)};
        Ask(IntParam(c, 0), choices, IntParam(c, 4), static_cast<int32_t*>(c.count > 5 ? c.params[5].p : nullptr));
        return &work_;
    }
    if (Kind() == 25 && c.id == 42) {
        const int32_t choices[3] = {231, 232, -1};
        Ask(230, choices, 2, static_cast<int32_t*>(c.count > 0 ? c.params[0].p : nullptr));
        return &work_;
    }
    return nullptr;
}

// States: 0 idle, 1 window opening, 2 lines fading in, 3 cursor set, 4 waiting for the player, 5
// and 6 a short hold on the choice, 7 window closing.
void EventQuestionTask::Execute() {
    const int32_t before = state_;
    switch (state_) {
    case 0: break;
    case 1:
        // counter_ is 0 only on the first frame of a state, so Open is called once.
        if (counter_ == 0 && window_) window_->Open();
        ++counter_;
        if (!window_ || window_->state == scn::kWindowOpen) state_ = 2;
        break;
    case 2: {
        ++counter_;
        const bool all = work_.skip != 0;
        for (int k = 0; k <= choices_; ++k) {
            // Each line fades over 5 frames and starts 5 after the one before. With two answers
            // the last is full at frame 15, which is the limit tested below. A skip shows them all
            // at once.
            const float a = (static_cast<float>(counter_) - 5.0f * static_cast<float>(k)) / 5.0f;
            lines_[k].alpha = all ? 1.0f : std::clamp(a, 0.0f, 1.0f);
        }
        if (all || counter_ >= 5 * (choices_ + 1)) {
            for (int k = 0; k <= choices_; ++k) lines_[k].alpha = 1.0f;
            state_ = 3;
        }
        break;
    }
    case 3:
        cursor_ = 0;
        bar_.SetEnabled(choices_ > 0);
        state_ = 4;
        break;
    case 4: {
        // While the pause is open, neither input nor the counter moves on, so the time limit below
        // waits too.
        if (GetStoryInfo().pauseOpen) break;
        ++counter_;
        // The questions are answered with button B.
        const bool decide = IsMenuPressed(InputBits::B, MenuDevice::kAny);
        // A question without answers is a notice: it closes on B, on a skip or after 180 frames,
        // and reports 0.
        if (choices_ == 0) {
            if (decide || work_.skip || counter_ > 180) {
                if (result_) result_[1] = cursor_;
                state_ = 6;
            }
            break;
        }
        // A question with answers must be answered, so a skip request is thrown away.
        work_.skip = 0;
        if (IsMenuUpRepeatAny()) {
            // Adding choices_ - 1 steps back without going negative: from 0 with three answers, 2
            // % 3 gives 2.
            cursor_ = (cursor_ + choices_ - 1) % choices_;
            PlayCommonSe(5);
            // Restarts the bar's pulse, so it begins the same way on each newly lit answer.
            counter_ = 0;
        } else if (IsMenuDownRepeatAny()) {
            cursor_ = (cursor_ + 1) % choices_;
            PlayCommonSe(5);
            counter_ = 0;
        } else if (decide) {
            if (result_) result_[1] = cursor_;
            NextDebug::Printf("kd10: frame %u: story answer %d chosen\n", AppFrame(), cursor_);
            PlayCommonSe(3);
            state_ = 5;
        }
        break;
    }
    case 5:
        bar_.SetEnabled(false);
        state_ = 6;
        break;
    case 6:
        // Holds for two frames, then hides the lines through alpha_, so the window closes empty.
        if (++counter_ > 1) {
            choices_ = 0;
            cursor_ = -1;
            alpha_ = 0.0f;
            state_ = 7;
        }
        break;
    case 7:
        if (counter_ == 0 && window_) window_->Close();
        ++counter_;
        if (!window_ || window_->state == scn::kWindowClosed || window_->state == scn::kWindowNeverOpened) {
            Idle(work_);
            // The caller learns of the end only now, with the window gone. The pointer is then
            // dropped, so the caller's memory is not written again.
            if (result_) result_[0] = 0;
            result_ = nullptr;
            state_ = 0;
        }
        break;
    default: break;
    }
    // Gives each state a count from 0, on which the single Open and Close calls and the timings
    // rest.
    if (state_ != before) counter_ = 0;
}

void EventQuestionTask::LateExecute() {
    // The items are rebuilt every frame; without this they would pile up to the capacity and the
    // old ones would stay.
    text_.Clear();
    // The keys while the question waits for them.
    guide_.Show(visible && alpha_ > 0.0f && state_ >= 3 && state_ <= 4);
    if (!visible || alpha_ <= 0.0f) {
        bar_.SetEnabled(false);
        return;
    }
    float x, y;
    GetBasePosition(&x, &y);
    (void)x;
    float at = firstY_;
    const bool chosen = state_ >= 5;
    for (int k = 0; k <= choices_; ++k) {
        const Line& l = lines_[k];
        EventFontScene::Item it;
        it.message = l.message;
        it.x = windowX_;
        it.y = at;
        it.centre = 1;
        const bool bright = k == 0 || (k - 1 == cursor_ && (chosen || state_ == 4));
        // The other answers in a light grey that reads on the window's
        // ground; the lit one in cream over its bar.
        if (bright) it.colour[0] = 1.0f, it.colour[1] = 246.0f / 255.0f, it.colour[2] = 194.0f / 255.0f;
        else it.colour[0] = it.colour[1] = it.colour[2] = 200.0f / 255.0f;
        it.colour[3] = l.alpha * alpha_;
        text_.AddItem(it);
        if (k >= 1 && k - 1 == cursor_) {
            // Swings between 0.7 and 1.0 over 20 frames. At counter 0 it is 0.85, an alpha of 54;
            // at 5 it peaks at 64, and at 15 it falls to 44.
            const float pulse = (0.7f + 0.3f * (1.0f + std::sin(2.0f * kPi * static_cast<float>((5 * counter_) % 100) / 100.0f)) / 2.0f);
            const uint32_t a = static_cast<uint32_t>(pulse * 64.0f);
            bar_.SetRect(windowX_ - barWidth_ / 2.0f, at + 5.0f, windowX_ + barWidth_ / 2.0f, at + lineHeight_ - 5.0f);
            bar_.SetColor(a << 24 | 0xFFF6FFu);
        }
        at += l.height;
    }
}

}  // namespace kdcs::event

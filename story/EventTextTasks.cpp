// The dialogue: the main window that types a message, the name plate, the
// page icon and the two letterbox frames.
#include <algorithm>
#include <cmath>

#include "app/Application.h"
#include "text/MessageData.h"
#include "engine/NextDebug.h"
#include "frontend/gallery/KomaAnime.h"
#include "story/EventManager.h"
#include "story/EventResource.h"
#include "story/EventTasks.h"

namespace kdcs::event {

namespace {

// Each task takes commands by id in PostCommand and returns an EventWork whose busy flag the
// caller can wait on. PostCommand mostly records what is wanted, and Execute then moves a small
// state machine on by one step per call. The main window leads the others: it posts command 8 to
// the plate, holds its typing while the plate's work is busy, and places the plate and the icon
// relative to itself in LateExecute. Command 12 has to hand it those two tasks first; without them
// it runs alone.
uint32_t AppFrame() { return GetApplication() ? GetApplication()->GetUpdateCount() : 0u; }

constexpr float kPi = 3.14159265f;
// Counted in calls of Reveal: the page turns when hold_ exceeds this, so on the 181st call.
constexpr int32_t kPageHold = 180;

// Clears skip in both directions, so a skip left from the previous request cannot cut the new one
// short.
void Busy(EventWork& w, bool busy) {
    w.busy = busy ? 1 : 0;
    w.skip = 0;
}
void Idle(EventWork& w) { w.busy = w.skip = 0; }

// A parameter the command does not carry reads as 0, so callers may leave out trailing ones. A
// float is cut towards zero: 2.9 gives 2.
int32_t IntParam(const EventCommand& c, int i) {
    if (i >= c.count) return 0;
    return c.params[i].kind == EventParam::Float ? static_cast<int32_t>(c.params[i].f) : c.params[i].i;
}
float FloatParam(const EventCommand& c, int i) {
    if (i >= c.count) return 0.0f;
    return c.params[i].kind == EventParam::Float ? c.params[i].f : static_cast<float>(c.params[i].i);
}

// Half a cosine wave in four steps: n from 0 to 4 gives 0, 0.15, 0.5, 0.85 and 1, and Closing
// gives the same values backwards. Past 4 the curve turns round, so callers use the end value from
// there on.
float Opening(int32_t n) { return (1.0f - std::cos(static_cast<float>(n) * kPi / 4.0f)) / 2.0f; }
float Closing(int32_t n) { return (1.0f + std::cos(static_cast<float>(n) * kPi / 4.0f)) / 2.0f; }

}  // namespace

// The main window.

int32_t EventMainWindowTask::OnBind() {
    position[0] = static_cast<float>(kStoryScreenWidth) / 2.0f, position[1] = 737.0f;
    if (Host()) text_.SetFont(Host()->StoryFont());
    const float* cream = EventMessageFontScene::kStoryColour;
    text_.SetColour(cream[0], cream[1], cream[2], cream[3]);
    text_.SetEnabled(true);
    if (scene_) scene_->InsertByPriority(&text_, ElementPriority() + 1);
    noGlobalShake = 1;
    visible = 0;
    Geometry();
    return 0;
}

EventWork* EventMainWindowTask::PostCommand(const EventCommand& c) {
    switch (c.id) {
    case 4: {
        const int32_t number = IntParam(c, 0), speaker = IntParam(c, 1);
        // A negative number takes the message down and sends the plate -1, which names nobody.
        // Dropping plateWork_ means a later close does not wait for the plate.
        if (number < 0) {
            text_.ClearText();
            Idle(work_);
            if (plate_) plate_->PostCommand(EventCommand(8).Int(-1));
            plateWork_ = nullptr;
            return &work_;
        }
        const CUnicodeMessageData* table = MessageTable();
        const char16_t* text = table ? table->GetMessage(static_cast<uint32_t>(number)) : nullptr;
        // With nothing to type the work is returned idle, so a script waiting on it goes on at
        // once. The previous text and name are left alone.
        if (text == nullptr || text[0] == 0) {
            Idle(work_);
            return &work_;
        }
        text_.SetText(text);
        NextDebug::Printf("kd10: frame %u: story message %d types for speaker %d\n", AppFrame(), number, speaker);
        reveal_ = 0, sub_ = 0, hold_ = 0;
        // Calls of Reveal per character. A value left out or below 1 ends up as zero or less,
        // which Reveal takes as showing the text at once.
        interval_ = defaultInterval_ = static_cast<int32_t>(FloatParam(c, 2));
        end_ = text_.VisibleCount();
        pageBreak_ = text_.PageBreak();
        newest_ = 1.0f;
        Busy(work_, true);
        plateWork_ = plate_ ? plate_->PostCommand(EventCommand(8).Int(speaker)) : nullptr;
        return &work_;
    }
    // Parameter 0 is the page icon task and parameter 1 the plate; one left out detaches that
    // task.
    case 12:
        wait_ = static_cast<EventTask*>(c.count > 0 ? c.params[0].p : nullptr);
        plate_ = static_cast<EventTask*>(c.count > 1 ? c.params[1].p : nullptr);
        if (wait_) wait_->noGlobalShake = 1;
        if (plate_) plate_->noGlobalShake = 1;
        return nullptr;
    case 13:
        // Only notes the request, 2 to show and 5 to hide; the end of Execute acts on it by the
        // state it finds. Both share display_, so a newer request takes over the work of the older
        // one.
        if (IntParam(c, 0)) {
            pending_ = 2;
        } else {
            pending_ = 5;
            if (plate_) plate_->PostCommand(EventCommand(8).Int(-1));
        }
        Busy(display_, true);
        return &display_;
    default: return nullptr;
    }
}

void EventMainWindowTask::Reveal() {
    // Runs on the first call after opening and ends the wait on the show request. With a hide
    // pending, display_ already stands for that hide and must stay busy.
    if (counter_ == 0 && pending_ != 5) {
        Idle(display_);
        visible = 1;
        colour[3] = 1.0f;
    }
    if (text_.VisibleCount() <= 0) return;
    // A skip sets the interval to 0, which completes the current page in this same call. If the
    // page was already being held, hold_ jumps to the limit and the increment below turns the page
    // now.
    if (work_.skip) {
        interval_ = 0;
        if (hold_ > 0) hold_ = kPageHold;
        if (plateWork_) plateWork_->Skip();
        plateWork_ = nullptr;
    }
    const int32_t pageBreak = pageBreak_;
    // Typing stops one short of the break. With a break at 10 and 30 visible characters, reveal_
    // stays at 9 during the hold; then the start moves to 9, end_ becomes 20 and counting begins
    // again from 0.
    if (pageBreak > 0 && (interval_ <= 0 || reveal_ >= pageBreak - 1)) {
        // The first page stays a while before the rest types.
        reveal_ = pageBreak - 1;
        newest_ = 1.0f;
        // The skip is used up by this page. Left set, it would run through the hold on the next
        // call and the reader would miss the page.
        work_.skip = 0;
        if (++hold_ > kPageHold) {
            end_ -= pageBreak;
            text_.SetStart(pageBreak - 1);
            interval_ = defaultInterval_;
            reveal_ = 0;
            hold_ = 0;
            sub_ = 0;
            // Only one page break is honoured.
            pageBreak_ = 0;
        }
        return;
    }
    // Finished only at end_ + 1, one step past the last character, so that the last one also gets
    // its full fade before the work goes idle.
    if (interval_ <= 0 || reveal_ >= end_ + 1) {
        reveal_ = end_ + 1;
        newest_ = 1.0f;
        hold_ = 0;
        Idle(work_);
        return;
    }
    // The name comes before the text. Text without an interval has already returned above and does
    // not wait.
    if (plateWork_ && plateWork_->IsBusy()) return;
    if (sub_ % interval_ == 0) ++reveal_;
    ++sub_;
    // Fade of the newest character. With an interval of 3, successive calls give 1/3, 2/3 and 0,
    // and the 0 is the completed step, so the next line turns it into 1.
    newest_ = reveal_ <= end_ ? static_cast<float>(sub_ % interval_) / static_cast<float>(interval_) : 1.0f;
    if (newest_ == 0.0f) newest_ = 1.0f;
}

// Showing goes through states 0, 2 (five calls of delay), 1 (opening) and 3 (open, typing); hiding
// goes through 4 (closing) and 5 (two calls) back to 0. A skip on display_ cuts the delay and both
// animations short.
void EventMainWindowTask::Execute() {
    const int32_t before = state_;
    switch (state_) {
    case 0:
        visible = 0;
        if (pending_ != 2) Idle(display_);
        break;
    case 2:
        text_.ClearText();
        if (++counter_ >= 5 || display_.skip) state_ = 1;
        break;
    case 1:
        visible = 1;
        open_ = display_.skip || counter_ >= 4 ? 1.0f : Opening(counter_);
        if (open_ >= 1.0f || ++counter_ > 4) open_ = 1.0f, state_ = 3;
        break;
    case 3: Reveal(); ++counter_; break;
    case 4:
        text_.ClearText();
        // The plate may still be taking its name down, and the window starts to close only when
        // that work is idle. A skip is passed on so the wait is short too.
        if (display_.skip && plateWork_) {
            plateWork_->Skip();
            plateWork_ = nullptr;
        }
        if (plateWork_ && plateWork_->IsBusy()) break;
        open_ = display_.skip || counter_ >= 4 ? 0.0f : Closing(counter_);
        if (open_ <= 0.0f || ++counter_ > 4) open_ = 0.0f, state_ = 5;
        break;
    case 5:
        if (++counter_ > 1) visible = 0, state_ = 0;
        break;
    default: break;
    }
    // Every state counts from 0. Reveal also relies on this to recognise its first call.
    if (state_ != before) counter_ = 0;
    // The pending display request.
    if (pending_ == 2) {
        // Showing starts only from the hidden state; an open window has nothing to do and its work
        // goes idle. pending_ is reset whether or not a branch took the request.
        if (state_ == 0) Busy(display_, true), state_ = 2, counter_ = 0;
        else if (state_ == 3) Idle(display_);
        pending_ = -1;
    } else if (pending_ == 5) {
        if (state_ == 0) Idle(display_);
        else if (state_ == 3) Busy(display_, true), state_ = 4, counter_ = 0;
        else if (state_ == 1 || state_ == 2) Busy(display_, true), state_ = 4, counter_ = 0;
        pending_ = -1;
    }
}

// Places the three pieces for the current open_: closed, they sit 50 lower and fully transparent.
// The middle is stretched to fill the 908 between the side pieces at -454 and 454, corrected by
// their layout offsets, and is never shrunk below its own width.
void EventMainWindowTask::Geometry() {
    EventSpriteGroupScene* middle = Element(0);
    EventSpriteGroupScene* left = Element(1);
    EventSpriteGroupScene* right = Element(2);
    const float drop = (1.0f - open_) * 50.0f;
    if (middle) {
        const float lx = left ? left->layoutOffset[0] : 0.0f, rx = right ? right->layoutOffset[0] : 0.0f;
        const float w = middle->TextureWidth();
        // A middle piece without a texture keeps its own width.
        const float sx = w > 0.0f ? std::max(1.0f, (908.0f - lx + rx) / w) : 1.0f;
        middle->scale[0] = sx;
        middle->offset[0] = 0.0f, middle->offset[1] = drop;
    }
    if (left) left->offset[0] = -454.0f, left->offset[1] = drop;
    if (right) right->offset[0] = 454.0f, right->offset[1] = drop;
    colour[3] = open_;
}

// Runs after the state step so that text, icon and plate follow this frame's position. A hidden
// window also hides its two followers, but showing them again is left to their own Execute.
void EventMainWindowTask::LateExecute() {
    Geometry();
    float x, y;
    GetBasePosition(&x, &y);
    text_.SetPosition(x - 420.0f, y - 185.0f);
    text_.SetRevealed(reveal_);
    text_.SetNewestAlpha(newest_);
    text_.SetEnabled(visible != 0);
    if (wait_) {
        wait_->position[0] = x + 480.0f, wait_->position[1] = y - 80.0f;
        if (!visible) wait_->visible = 0;
    }
    if (plate_) {
        plate_->position[0] = x - 330.0f, plate_->position[1] = y - 224.0f;
        if (!visible) plate_->visible = 0;
    }
}

// The name plate.

int32_t EventNameWindowTask::PatternOf(int32_t speaker) {
    if (speaker < 0 || speaker > 30) return -1;
    if (speaker == 29) return 23;
    if (speaker == 30) return 32;
    return speaker + 3;
}

int32_t EventNameWindowTask::OnBind() {
    visible = 0;
    open_ = 0.0f;
    nameAlpha_ = 0.0f;
    if (EventSpriteGroupScene* name = Element(3)) name->colour[3] = 0.0f;
    return 0;
}

EventWork* EventNameWindowTask::PostCommand(const EventCommand& c) {
    if (c.id != 8) return nullptr;
    int32_t speaker = IntParam(c, 0);
    // A speaker outside the plate table names nobody.
    if (speaker == 100 || PatternOf(speaker) < 0) speaker = -1;
    // Asking for no name is already met in state 0 and needs work in state 3. In the other states
    // the flags stay as they are, because the running animation reads requested_ when it ends.
    if (speaker < 0) {
        if (state_ == 0) Idle(work_);
        else if (state_ == 3) Busy(work_, true);
    } else if (speaker != shown_) {
        Busy(work_, true);
    }
    requested_ = speaker;
    return &work_;
}

// A name goes through 0, 1, 2 (plate opens), 4 (name fades in) and rests in 3; removal goes
// through 5, 6 (plate closes) and 7 to 0. A name requested while the plate closes is picked up in
// state 0, which opens it again.
void EventNameWindowTask::Execute() {
    const bool skip = work_.skip != 0;
    const int32_t before = state_;
    switch (state_) {
    case 0:
        colourFactor[3] = 0.0f;
        visible = 0;
        if (requested_ < 0) Idle(work_);
        else state_ = 1;
        break;
    case 1:
        colourFactor[3] = 1.0f;
        visible = 1;
        state_ = 2;
        break;
    case 2:
        open_ = skip || counter_ >= 4 ? 1.0f : Opening(counter_);
        if (open_ >= 1.0f || ++counter_ > 4) open_ = 1.0f, state_ = requested_ < 0 ? 6 : 3;
        break;
    case 3:
        if (shown_ == requested_) Idle(work_);
        else state_ = requested_ < 0 ? 5 : 4;
        break;
    case 4:
        // The pattern changes once, on the first call, just before the alpha restarts low. The
        // fade is squared: 0.11, 0.44, then 1 on the third call.
        if (counter_ == 0) {
            SetPattern(3, PatternOf(requested_));
            shown_ = requested_;
        }
        ++counter_;
        nameAlpha_ = skip ? 1.0f : std::min(1.0f, (static_cast<float>(counter_) / 3.0f) * (static_cast<float>(counter_) / 3.0f));
        if (nameAlpha_ >= 1.0f) state_ = 3;
        break;
    case 5:
        nameAlpha_ = 0.0f;
        shown_ = -1;
        state_ = requested_ >= 0 ? 4 : 6;
        break;
    case 6:
        open_ = skip || counter_ >= 4 ? 0.0f : Closing(counter_);
        if (open_ <= 0.0f || ++counter_ > 4) open_ = 0.0f, state_ = 7;
        break;
    case 7:
        if (++counter_ >= 3 || skip) {
            colourFactor[3] = 0.0f;
            visible = 0;
            state_ = 0;
        }
        break;
    default: break;
    }
    if (state_ != before) counter_ = 0;
}

// The middle slides from -66 when closed to -36 when open, and the sides are set at half its
// scaled width so they stay joined to it. The name does not slide.
void EventNameWindowTask::LateExecute() {
    EventSpriteGroupScene* middle = Element(0);
    const float mx = -36.0f - 30.0f * (1.0f - open_), my = -20.0f;
    const float half = middle ? middle->TextureWidth() * middle->scale[0] / 2.0f : 0.0f;
    if (middle) middle->offset[0] = mx, middle->offset[1] = my;
    if (EventSpriteGroupScene* l = Element(1)) l->offset[0] = mx - half, l->offset[1] = my;
    if (EventSpriteGroupScene* r = Element(2)) r->offset[0] = mx + half, r->offset[1] = my;
    colour[3] = open_;
    if (EventSpriteGroupScene* name = Element(3)) {
        name->offset[0] = -36.0f, name->offset[1] = 23.0f;
        name->colour[3] = nameAlpha_;
    }
}

// The page icon.

int32_t EventMessageWaitTask::OnBind() {
    visible = 0;
    picture_ = Host() ? Host()->PageIcon() : nullptr;
    if (picture_) {
        picture_->SetDrawPriority(ElementPriority());
        picture_->SetAnimeByIndex(0, 0);
        picture_->SetVisible(0);
    }
    return 0;
}

// The icon is drawn by the host's picture instead of sprite elements, so position, visibility and
// alpha are handed over here.
void EventMessageWaitTask::ApplyToElements() {
    if (picture_ == nullptr || Host() == nullptr) return;
    float x, y;
    GetBasePosition(&x, &y);
    picture_->SetVisible(visible);
    picture_->SetPosition(x, y);
    picture_->SetAlpha(colour[3] * colourFactor[3]);
    picture_->UpdateAnime();
}

EventWork* EventMessageWaitTask::PostCommand(const EventCommand& c) {
    if (c.id != 11) return nullptr;
    // Kept as a plain pointer, so the followed work has to outlive this wait. Without one the icon
    // appears at once.
    followed_ = c.count > 0 ? static_cast<EventWork*>(c.params[0].p) : nullptr;
    Busy(work_, true);
    state_ = 0;
    counter_ = 0;
    return &work_;
}

void EventMessageWaitTask::Execute() {
    if (!work_.busy) {
        iconVisible_ = 0;
        visible = 0;
        return;
    }
    // Only a skip ends this wait; the icon otherwise stays up with its work busy.
    if (work_.skip) {
        followed_ = nullptr;
        Idle(work_);
        iconVisible_ = 0;
        visible = 0;
        return;
    }
    // Text still typing keeps the icon hidden, and resetting the counter makes it fade in from the
    // start afterwards.
    if (followed_ && followed_->busy && !followed_->skip) {
        iconVisible_ = 0;
        visible = 0;
        state_ = 0;
        counter_ = 0;
        return;
    }
    iconVisible_ = 1;
    visible = 1;
    ++counter_;
    if (state_ == 0) {
        colourFactor[3] = std::min(1.0f, static_cast<float>(counter_) / 12.0f);
        if (counter_ >= 8) state_ = 1, counter_ = 0;
    } else {
        // Bobs by 2 either way over 34 calls, close to -2 at count 8 and back to 0 at 17.
        offset[1] = -2.0f * std::sin(2.0f * kPi * static_cast<float>(counter_ % 34) / 34.0f);
    }
}

// The letterbox frames.

int32_t EventFrameWindowTask::OnBind() {
    position[0] = static_cast<float>(kStoryScreenWidth) / 2.0f;
    position[1] = Kind() == 10 ? 720.0f : 0.0f;
    visible = 0;
    colourFactor[3] = 0.0f;
    return 0;
}

// A frame already in the requested position returns an idle work, so the caller does not wait.
EventWork* EventFrameWindowTask::PostCommand(const EventCommand& c) {
    if (c.id != 10) return nullptr;
    requested_ = IntParam(c, 0) ? 1 : 0;
    const bool steady = (requested_ && state_ == 2) || (!requested_ && state_ == 0);
    Busy(work_, !steady);
    return &work_;
}

// requested_ is read only in the resting states 0 and 2, so a change of mind during a fade takes
// effect after that fade ends. Ten calls make a fade, squared: halfway in gives 0.25, halfway out
// 0.75.
void EventFrameWindowTask::Execute() {
    const int32_t before = state_;
    switch (state_) {
    case 0:
        visible = 0;
        Idle(work_);
        if (requested_) state_ = 1;
        break;
    case 1: {
        visible = 1;
        if (work_.skip) counter_ = 10;
        else ++counter_;
        const float t = static_cast<float>(std::min(counter_, 10)) / 10.0f;
        colourFactor[3] = t * t;
        if (counter_ >= 10) state_ = 2;
        break;
    }
    case 2:
        colourFactor[3] = 1.0f;
        Idle(work_);
        if (!requested_) state_ = 3;
        break;
    case 3: {
        if (work_.skip) counter_ = 10;
        else ++counter_;
        const float t = static_cast<float>(std::min(counter_, 10)) / 10.0f;
        colourFactor[3] = 1.0f - t * t;
        if (counter_ >= 10) state_ = 0, visible = 0;
        break;
    }
    default: break;
    }
    if (state_ != before) counter_ = 0;
}

}  // namespace kdcs::event

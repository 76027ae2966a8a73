/*
 * Texts wait in one ring, queue_, and move one at a time into a second ring, lines_, where each
 * runs through its stages. Step drives it all: it clears the font, advances and redraws the live
 * lines, then starts the next text or scrolls to make room. Both rings store only the next slot to
 * write and a count, so the oldest entry is found by counting back from there.
 */
#include "app/InfoText.h"

#include <cstring>
#include <new>

#include "text/CockpitFont.h"
#include "app/TaskPriority.h"

namespace {

uint32_t Channel(float v) {
    if (v >= 1.0f) return 255;
    if (v <= 0.0f) return 0;
    return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

// Frames of a stage at a speed, at least one.
float Duration(int32_t frames, float speed) {
    // May be fractional: 15 frames at speed 2 give 7.5, so the stage ends on its eighth count.
    float d = static_cast<float>(frames) / speed;
    return d < 1.0f ? 1.0f : d;
}

}  // namespace

CInfoFontTask::CInfoFontTask(INextTaskManager* parent, uint32_t priority)
    : CNextTask(parent, nullptr, priority, nullptr) {}

CInfoFontTask* CInfoFontTask::Create(int32_t x, int32_t y, int32_t third, INextTaskManager* parent,
                                     CNextScene* scene, uint32_t priority) {
    auto* task = new (std::nothrow) CInfoFontTask(parent, priority);
    if (!task) return nullptr;
    task->baseX_ = x;
    task->baseY_ = y;
    task->third_ = third;
    task->font_ = CockpitFont::Create(0, kLines);
    if (!task->font_) {
        delete task;
        return nullptr;
    }
    // Step clears the text itself before it redraws, so the font must keep it after a draw.
    task->font_->SetClearAfterDraw(false);
    if (scene) scene->InsertByPriority(task->font_, TaskPriority(6));
    task->font_->SetEnabled(true);
    return task;
}

CInfoFontTask::~CInfoFontTask() {
    if (font_) {
        // The task owns the font, and takes it out of the scene before deleting it.
        font_->Detach();
        delete font_;
    }
}

void CInfoFontTask::GetBasePosition(int32_t* x, int32_t* y) const {
    if (x) *x = baseX_;
    if (y) *y = baseY_;
}

int32_t CInfoFontTask::LineHeight() const { return font_ ? font_->GetLineHeight(-1) : 0; }

bool CInfoFontTask::NewestBusy() const {
    // Fading and darkening do not hold up the next text. The count is tested first because
    // NewestLine returns a slot even when no line is shown.
    return shown_ > 0 && (NewestLine().stages & (kTyping | kMoving)) != 0;
}

int CInfoFontTask::Push(const char* text, int32_t value, int32_t word) {
    if (!text || queued_ >= kQueue) return 0;
    const size_t length = CockpitCharCount(text);
    // True when the text could not start at the next Step. A long text that need not wait is
    // accepted and cut to its first 32 characters.
    const bool waits = queued_ > 0 || NewestBusy() || shown_ > 3;
    if (length >= static_cast<size_t>(kLineChars) && waits) return 0;
    Queued& q = queue_[write_];
    // A line holds 32 characters.
    const size_t n = CockpitCharBytes(text, kLineChars);
    std::memcpy(q.text, text, n);
    q.text[n] = '\0';
    q.value = value;
    q.word = word;
    write_ = (write_ + 1) % kQueue;
    ++queued_;
    return 1;
}

void CInfoFontTask::StartNext() {
    // The ring size is added to keep the index from going negative: write_ 2 with 3 queued gives
    // (2 + 10 - 3) % 10 = 9.
    const int32_t oldest = (write_ + kQueue - queued_) % kQueue;
    const Queued& q = queue_[oldest];
    Line& line = lines_[next_];
    line = Line{};
    std::memcpy(line.text, q.text, sizeof line.text);
    line.word = q.word;
    line.length = static_cast<int32_t>(CockpitCharCount(line.text));
    line.stages = kTyping;
    line.x = baseX_;
    // Uses the count before it grows: with two lines shown, the new one starts two line heights
    // below the base.
    line.y = baseY_ + LineHeight() * shown_;
    next_ = (next_ + 1) % kLines;
    ++shown_;
    --queued_;
    idle_ = 0;
}

void CInfoFontTask::Scroll() {
    if (shown_ <= 0) return;
    const float height = static_cast<float>(LineHeight());
    Line& oldest = lines_[(next_ + kLines - shown_) % kLines];
    // The oldest line leaves the count below at once, but its slot goes on being drawn until the
    // fade ends.
    oldest.stages |= kFading;
    oldest.counters[2] = 0;
    for (int i = 0; i < shown_; ++i) {
        Line& line = lines_[(next_ + kLines - 1 - i) % kLines];
        line.stages |= kMoving;
        line.counters[3] = 0;
        line.targetX = 0.0f;
        line.targetY = -height;
    }
    Line& newest = lines_[(next_ + kLines - 1) % kLines];
    // Repeated idle scrolls can find the same newest line, and the count stops it from darkening
    // twice, from 1 to 0.5 and then to 0.
    if (newest.darkenCount == 0) {
        newest.stages |= kDarkening;
        newest.counters[4] = 0;
        ++newest.darkenCount;
    }
    --shown_;
    idle_ = 0;
}

void CInfoFontTask::ClearAll() {
    for (Line& line : lines_) line = Line{};
    for (Queued& q : queue_) q = Queued{};
    next_ = shown_ = queued_ = write_ = idle_ = 0;
    if (font_) font_->ClearText();
}

void CInfoFontTask::RunStages(Line& line) {
    const float speed = line.speed;
    if (line.stages & kTyping) {
        const int32_t n = ++line.counters[0];
        const float delay = static_cast<float>(line.delay) / speed;
        if (static_cast<float>(n) >= delay) {
            line.visible = 1;
            float perChar = static_cast<float>(line.framesPerChar) / speed;
            // Typing never goes faster than one character a step, so with the default one frame
            // per character, double speed changes nothing here.
            if (perChar < 1.0f) perChar = 1.0f;
            int32_t shown = static_cast<int32_t>((static_cast<float>(n) - delay) / perChar);
            line.shown = shown < line.length ? shown : line.length;
        }
        // kShown has no work of its own, but it keeps stages nonzero, without which Step would
        // stop drawing the line.
        if (line.shown >= line.length) line.stages = (line.stages & ~kTyping) | kShown;
    }
    if (line.stages & kFading) {
        const float d = Duration(line.fadeFrames, speed);
        const float n = static_cast<float>(++line.counters[2]);
        line.alpha = 1.0f - n / d;
        if (n >= d) {
            line.visible = 0;
            line.done = 1;
            line.stages = 0;
            // A faded line is finished, so any move or darkening still under way is dropped.
            return;
        }
    }
    if (line.stages & kMoving) {
        const float d = Duration(line.moveFrames, speed);
        const float n = static_cast<float>(++line.counters[3]);
        const float t = n / d - 1.0f;
        // Eases out, fast at first: a third of the way through, t is -2/3 and the line has covered
        // 5/9 of the distance.
        line.offsetX = line.targetX * (1.0f - t * t);
        line.offsetY = line.targetY * (1.0f - t * t);
        if (n >= d) {
            // The whole distance goes into the position and the offset returns to zero, so a last
            // count past d leaves no error.
            line.x += static_cast<int32_t>(line.targetX);
            line.y += static_cast<int32_t>(line.targetY);
            line.offsetX = line.offsetY = 0.0f;
            line.stages &= ~kMoving;
        }
    }
    if (line.stages & kDarkening) {
        const float d = Duration(line.darkenFrames, speed);
        const float n = static_cast<float>(++line.counters[4]);
        for (int c = 0; c < 4; ++c) line.change[c] = line.darkenStep[c] * n / d;
        if (n >= d) {
            // The change is folded into the colour and cleared together, or it would count twice
            // in the drawn colour.
            for (int c = 0; c < 4; ++c) line.color[c] += line.darkenStep[c], line.change[c] = 0.0f;
            line.stages &= ~kDarkening;
        }
    }
}

void CInfoFontTask::Step() {
    if (font_) font_->ClearText();
    // With five or more lines and texts in hand, the stages run at double speed to catch up.
    const float speed = shown_ + queued_ < 5 ? 1.0f : 2.0f;
    for (Line& line : lines_) {
        line.speed = speed;
        if (line.done || line.stages == 0) continue;
        RunStages(line);
        if (!line.visible || !font_) continue;
        // The characters typed so far, each whole.
        char shown[kLineBytes + 1];
        const size_t typed = CockpitCharBytes(line.text, static_cast<size_t>(line.shown));
        std::memcpy(shown, line.text, typed);
        shown[typed] = '\0';
        const float* c = line.color;
        const float* d = line.change;
        const uint32_t argb = Channel((c[3] + d[3]) * line.alpha) << 24 | Channel(c[0] + d[0]) << 16 |
                              Channel(c[1] + d[1]) << 8 | Channel(c[2] + d[2]);
        font_->DrawText(shown, line.x + static_cast<int32_t>(line.offsetX), line.y + static_cast<int32_t>(line.offsetY),
                        argb);
    }
    if (queued_ > 0 && !NewestBusy()) {
        // A fifth line needs a scroll first. The scroll sets the newest line moving, which holds
        // the queue back until the move ends, and then the next text starts.
        if (shown_ > 3)
            Scroll();
        else
            StartNext();
    }
    if (shown_ > 0 && (NewestLine().stages & kTyping)) return;
    // Counts only steps in which the newest line is not typing. Left alone, the box loses one line
    // every 80 such steps until it is empty.
    if (shown_ > 0 && ++idle_ >= kIdleFrames) Scroll();
}

/*
 * Keeps a private copy of a frame list and steps through it, one Update at a time, looping at the
 * end. LoadText parses into a work array and hands the result to SetFrames, so both ways of
 * loading replace the frames and restart playback alike.
 */
#include "engine/NextUVAnime.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/NextText.h"

int CNextUVAnime::SetFrames(const NextUVFrame* frames, int32_t count) {
    Clear();
    if (count <= 0) return 0;
    if (!frames) return -1;
    frames_.reset(new (std::nothrow) NextUVFrame[static_cast<size_t>(count)]);
    if (!frames_) return -1;
    std::memcpy(frames_.get(), frames, sizeof(NextUVFrame) * static_cast<size_t>(count));
    count_ = count;
    return 0;
}

namespace {

int32_t ParseInt(const char* field) {
    if (!field) return 0;
    const long v = std::strtol(field, nullptr, 10);
    // Where long is 64 bits wide, a plain cast would change an out-of-range value, so it is
    // clamped first.
    return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}

float ParseFloat(const char* field) { return field ? std::strtof(field, nullptr) : 0.0f; }

}  // namespace

int CNextUVAnime::LoadText(const char* text, size_t length) {
    if (!text) return 0;
    std::unique_ptr<NextUVFrame[]> work(new (std::nothrow) NextUVFrame[kMaxTextFrames]);
    if (!work) return -1;
    const char* cursor = text;
    size_t remaining = length;
    NextText::ReadLine(cursor, remaining);  // the header
    int32_t n = 0;
    while (remaining > 0 && n < kMaxTextFrames) {
        // The line buffer is shared, so the fields are read from a copy.
        const std::string line = NextText::ReadLine(cursor, remaining);
        // ReadLine already skips blank lines, so a line is empty here only when it starts with a
        // NUL character.
        if (line.empty()) continue;
        const char* lc = line.c_str();
        size_t lr = line.size();
        NextUVFrame& f = work[n++];
        f.duration = ParseInt(NextText::ReadField(lc, lr));
        f.u = ParseFloat(NextText::ReadField(lc, lr));
        f.v = ParseFloat(NextText::ReadField(lc, lr));
        f.width = ParseFloat(NextText::ReadField(lc, lr));
        f.height = ParseFloat(NextText::ReadField(lc, lr));
    }
    if (n > 0) return SetFrames(work.get(), n);
    return 0;
}

void CNextUVAnime::Update() {
    if (count_ <= 0) return;
    // With a duration of 2 the counter goes to 1, then 2, and the third update moves on.
    if (counter_ < frames_[index_].duration) {
        ++counter_;
    } else {
        counter_ = 0;
        index_ = index_ + 1 < count_ ? index_ + 1 : 0;
    }
}

void CNextUVAnime::CloneInto(CNextUVAnime& target) const {
    // Without this test SetFrames would free the very array it is about to copy.
    if (&target == this) return;
    target.SetFrames(frames_.get(), count_);
    // The counter is not copied, so the target starts the current frame afresh. The counts differ
    // if the copy failed, and the index must then stay 0.
    if (target.count_ == count_) target.index_ = index_;
}

void CNextUVAnime::Clear() {
    frames_.reset();
    counter_ = index_ = count_ = 0;
}

/*
 * Counts its own Run calls up to a limit, or takes a button press, then inserts the follower and
 * ends.
 */
#include "app/UCSeq.h"

#include <new>

#include "app/Application.h"
#include "app/SequenceFactory.h"
#include "engine/XDInput.h"

UCSeq* UCSeq::Create(const char* name, int32_t follower) { return new (std::nothrow) UCSeq(name, follower); }

UCSeq::UCSeq(const char* name, int32_t follower) : name_(name ? name : ""), follower_(follower) {
    if (name_.size() > kNameLimit) name_.resize(kNameLimit);
}

void UCSeq::Run() {
    if (done_) {
        // Reached one Run after the follower was placed: with no press, call 360 places it and
        // call 361 requests the end.
        RequestSequenceEnd(this);
        return;
    }
    if (frames_ < kFrames) ++frames_;
    // The countdown texts go to the debug-text hooks, which draw nothing.
    const CXDInput* input = GetApplication()->Input();
    const bool pressed = input && input->IsPressed(0, PadBit::Button1);
    if (pressed || frames_ >= kFrames) {
        if (follower_ != SequenceId::NoFollower) {
            if (CNextSequence* next = CreateSequence(follower_)) InsertAfter(next);
        }
        // Set even when no follower could be made, so creation is tried once.
        done_ = 1;
    }
}

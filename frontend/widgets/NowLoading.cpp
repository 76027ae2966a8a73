/*
 * Animates two lines of loading text letter by letter and runs saves on a task's frame. Start arms
 * the first line, which waves back and forth in state 2; Finish moves to state 3, where that line
 * fades while the second lands, holds and flies off, after which the indicator hides itself in
 * state 0. The per-letter counters in each TextLine drive all of this, and a negative counter is a
 * delay still running out. Global pointers let other code reach the indicator and the storage task
 * without owning them.
 */
#include "frontend/widgets/NowLoading.h"

#include <new>

#include "app/GameServices.h"
#include "text/MessageData.h"
#include "records/SaveImage.h"

namespace kdcs {
namespace scn {

namespace {

// One pose of a letter. Both tables are indexed by counter / 2, so a pose lasts two frames.
struct Key {
    int32_t x, y;
    float alpha, scaleX, scaleY;
};

// x is a step added each frame for the wave, an offset for the landing.
constexpr Key kWaveKeys[12] = {
    {0, 4, 1.0f, 1.5f, 0.7f},   {0, 4, 1.0f, 1.5f, 0.7f},   {2, -12, 1.0f, 0.4f, 1.5f},
    {2, -15, 1.0f, 0.5f, 1.3f}, {2, -17, 1.0f, 0.7f, 1.1f}, {2, -18, 1.0f, 0.9f, 1.0f},
    {2, -17, 1.0f, 0.7f, 1.1f}, {2, -15, 1.0f, 0.5f, 1.3f}, {2, -12, 1.0f, 0.4f, 1.5f},
    {0, 0, 1.0f, 0.9f, 0.9f},   {0, 4, 1.0f, 1.5f, 0.7f},   {0, 0, 1.0f, 1.0f, 1.0f},
};

// Unlike the wave's x, these offsets replace the letter's position. The last key is the rest pose,
// held once the index reaches 5.
constexpr Key kLandingKeys[6] = {
    {0, -20, 1.0f, 0.5f, 1.2f}, {0, -16, 1.0f, 0.5f, 1.2f}, {0, -10, 1.0f, 0.5f, 1.2f},
    {0, 3, 1.0f, 1.5f, 0.7f},   {0, 0, 1.0f, 0.8f, 1.2f},   {0, 0, 1.0f, 1.0f, 1.0f},
};

INowLoading* g_nowLoading = nullptr;

int32_t LengthOf(const char* text) {
    int32_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

NowLoading::NowLoading(INextTaskManager* manager) : CNextTask(manager, nullptr, 0, nullptr) {}

// The text scene is made after the task, so a failure there deletes the task again and the caller
// gets either a complete indicator or null.
NowLoading* NowLoading::Create(INextTaskManager* manager, CNextScene* drawList, uint32_t /*priority*/) {
    auto* task = new (std::nothrow) NowLoading(manager);
    if (!task) return nullptr;
    task->scene_ = CockpitFont::Create(0, 64);
    if (!task->scene_) {
        delete task;
        return nullptr;
    }
    if (drawList) drawList->InsertByPriority(task->scene_, 0xFFFFFFFEu);
    task->scene_->SetEnabled(false);
    task->ResetTexts();
    return task;
}

// The scene is unlinked before it is deleted, so the draw list keeps no link to freed memory. The
// global is cleared only if it still names this indicator.
NowLoading::~NowLoading() {
    if (g_nowLoading == this) g_nowLoading = nullptr;
    if (scene_) {
        scene_->Detach();
        delete scene_;
    }
}

// Alpha 0 hides every letter until its line is armed or its landing begins. The length is capped
// at kLetters because the later loops index the per-letter arrays with it.
void NowLoading::ResetTexts() {
    const int messages[2] = {kFirstMessage, kSecondMessage};
    for (int l = 0; l < 2; ++l) {
        TextLine& line = lines_[l];
        // An absent message shows as an empty line.
        line.text = AsciiOrEmpty(GetAsciiMessage(messages[l]));
        line.length = LengthOf(line.text);
        if (line.length > kLetters) line.length = kLetters;
        line.direction = 0;
        for (int i = 0; i < kLetters; ++i) {
            line.start[i] = 0;
            line.effects[i] = CockpitEffect{0, 0, 0.0f, 1.0f, 1.0f};
        }
    }
}

// Letters start 8 frames apart, from the left in direction 0 and from the right in direction 1. In
// a line of 5, letter 4 gets -32 in direction 0 and 0 in direction 1. The second counter is the
// fade delay that state 3 uses.
void NowLoading::ArmFirst() {
    TextLine& line = lines_[0];
    const int n = line.length;
    for (int i = 0; i < n; ++i) {
        line.effects[i].alpha = 1.0f;
        line.start[i] = static_cast<int16_t>(-8 * (line.direction == 0 ? i : n - 1 - i));
        line.second[i] = static_cast<int16_t>(-3 * i);
    }
}

// Each letter lands 5 frames after the one before it. For this line the second counter holds the
// phase of LandingStep, not a delay.
void NowLoading::ArmSecond() {
    TextLine& line = lines_[1];
    for (int i = 0; i < line.length; ++i) {
        line.start[i] = static_cast<int16_t>(-5 * i);
        line.second[i] = 0;
    }
}

// A call in state 2 or 3 restarts the wave from the beginning; in state 1 the start is already
// pending.
void NowLoading::Start() {
    if (state_ == 1) return;
    ResetTexts();
    ArmFirst();
    pause_ = 0;
    ChangeState(1);
}

void NowLoading::Finish() {
    if (state_ != 2) return;
    pause_ = 0;
    ArmSecond();
    // State 3 no longer runs WaveStep, so a letter caught in mid-hop would otherwise fade at that
    // height.
    for (int i = 0; i < lines_[0].length; ++i) lines_[0].effects[i].y = 0;
    ChangeState(3);
}

void NowLoading::Stop() {
    if (state_ == 0) return;
    if (scene_) scene_->SetEnabled(false);
    ChangeState(0);
}

// Advances one letter and answers whether it has finished its pass of 24 frames (12 keys of two
// frames). Counter 9, for example, picks key 4.
bool NowLoading::WaveStep(int i) {
    TextLine& line = lines_[0];
    // The counter keeps rising past the end; it stays far inside 16 bits
    // because the line is re-armed 16 frames after every letter finished.
    if (line.start[i] < 0x7FFF) ++line.start[i];
    const int counter = line.start[i];
    if (counter < 0) return false;
    const Key& k = kWaveKeys[counter / 2 < 11 ? counter / 2 : 11];
    CockpitEffect& e = line.effects[i];
    e.y = k.y;
    e.alpha = k.alpha;
    e.scaleX = k.scaleX;
    e.scaleY = k.scaleY;
    // The steps add up: seven keys of 2, held two frames each, carry the letter 28 to the left in
    // direction 0, and the next pass brings it back.
    e.x += line.direction == 1 ? k.x : -k.x;
    return counter >= 24;
}

// Phases 0, 1 and 2 take 12, 60 and 10 frames, each restarting the counter; phase 3 is finished.
// Letter 3, which starts at -15, is done after 97 calls. A finished letter goes on answering true
// while the others catch up.
bool NowLoading::LandingStep(int i) {
    TextLine& line = lines_[1];
    CockpitEffect& e = line.effects[i];
    int16_t& counter = line.start[i];
    int16_t& phase = line.second[i];
    if (phase == 3) {
        e.alpha = 0.0f;
        return true;
    }
    ++counter;
    if (counter < 0) return false;
    switch (phase) {
    case 0: {
        const Key& k = kLandingKeys[counter / 2 < 5 ? counter / 2 : 5];
        e = CockpitEffect{k.x, k.y, k.alpha, k.scaleX, k.scaleY};
        if (counter >= 12) counter = 0, phase = 1;
        break;
    }
    case 1:
        e.x = 0;
        e.alpha = 1.0f;
        if (counter >= 60) counter = 0, phase = 2;
        break;
    case 2: {
        const float c = static_cast<float>(counter);
        // The slide speeds up with the square of the counter: -5 at frame 5, -20 at frame 10.
        // Alpha reaches 0 by frame 8.
        e.x = static_cast<int32_t>((c / 10.0f) * (c / 10.0f) * -20.0f);
        e.alpha = 1.0f - c * 0.125f;
        e.scaleX *= 1.02f;
        e.scaleY *= 0.98f;
        if (e.scaleY < 0.0f) e.scaleY = 0.0f;
        if (e.alpha < 0.0f) e.alpha = 0.0f;
        if (counter >= 10) counter = 0, phase = 3;
        break;
    }
    default: break;
    }
    if (phase == 3) {
        e.alpha = 0.0f;
        return true;
    }
    return false;
}

void NowLoading::QueueLine(const TextLine& line) {
    if (!scene_) return;
    const int32_t x = static_cast<int32_t>(width_ - width_ * 0.2f);
    const int32_t y = static_cast<int32_t>(height_ - height_ * 0.2f);
    scene_->DrawTextRight(line.text, x, y, 0xFFFFFFFFu, line.effects);
}

void NowLoading::Step() {
    switch (state_) {
    case 1: ChangeState(2); break;
    case 2: {
        if (scene_) scene_->SetEnabled(true);
        bool all = true;
        // WaveStep stands before the && so that every letter advances even after another has
        // answered false.
        for (int i = 0; i < lines_[0].length; ++i) all = WaveStep(i) && all;
        QueueLine(lines_[0]);
        // The finished line rests until the 16th frame, then waves the other way with the letter
        // order reversed.
        if (all && ++pause_ > 15) {
            pause_ = 0;
            lines_[0].direction ^= 1;
            ArmFirst();
        }
        break;
    }
    case 3: {
        if (scene_) scene_->SetEnabled(true);
        TextLine& first = lines_[0];
        for (int i = 0; i < first.length; ++i) {
            if (first.second[i] < 0x7FFF) ++first.second[i];
            if (first.second[i] >= 0) {
                // From alpha 1 a letter drops below 0.005 after 24 frames and is then set to 0.
                first.effects[i].alpha *= 0.8f;
                if (first.effects[i].alpha < 0.005f) first.effects[i].alpha = 0.0f;
            }
        }
        QueueLine(first);
        bool all = true;
        for (int i = 0; i < lines_[1].length; ++i) all = LandingStep(i) && all;
        QueueLine(lines_[1]);
        // The second line alone decides the end; if it is empty, state 3 ends on its first frame.
        if (all) {
            ChangeState(0);
            if (scene_) scene_->SetEnabled(false);
        }
        break;
    }
    default: break;
    }
}

INowLoading* GetNowLoading() { return g_nowLoading; }
// Stores the pointer without taking ownership; the indicator's destructor clears it.
void SetNowLoading(INowLoading* indicator) { g_nowLoading = indicator; }

}  // namespace scn

namespace mc {

namespace {
MCTask* g_storage = nullptr;
}

MCTask::MCTask(INextTaskManager* manager, uint32_t priority) : IMCTask(manager, nullptr, priority, "MCTask") {
    flags_ |= kFlagPauseExempt;
    g_storage = this;
}

MCTask::~MCTask() {
    if (g_storage == this) g_storage = nullptr;
}

// The result is stored before the flag falls, so a caller that sees IsBusy answer 0 can read it.
// Several requests before one frame make a single save.
void MCTask::Step() {
    if (!pendingSave_) return;
    lastResult_ = SaveSaveData();
    pendingSave_ = 0;
}

IMCTask* GetMCTask() { return g_storage; }

// The constructor has already registered the task, so GetMCTask finds it even if the box comes out
// null.
MCTask* MCTask::Create(INextTaskManager* manager, CNextScene* drawList, uint32_t priority) {
    auto* task = new (std::nothrow) MCTask(manager, priority);
    // The save screens' own message box; null without the menus.
    if (task) task->messageBox_ = GetMenuServices().CreateMessageBox(manager, drawList, 24, 7);
    return task;
}

}  // namespace mc
}  // namespace kdcs

#include "arcade/MessageTask.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "app/Application.h"
#include "app/GameFlow.h"
#include "app/GameStateWords.h"
#include "text/MessageData.h"
#include "frontend/TextUtil.h"

namespace {

CMessageTask* g_task = nullptr;

MessageLine CreationTemplate() {
    MessageLine line;
    line.message = 0;
    line.x = line.y = 0.0f;
    line.color = 0xFFFFFFFFu;
    line.scaleX = line.scaleY = 1.0f;
    line.depth = 0.0f;
    line.visible = -1;
    line.speaker = 0xFFFFFFFFu;
    line.spacing = 0.0f;
    return line;
}

}  // namespace

CMessageTask* GetMessageTask() { return g_task; }

CMessageTask::CMessageTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CNextTask(manager, scene, priority, "MsgTask") {
    if (scene) scene->InsertByPriority(&scene_, static_cast<uint32_t>(-2));
    scene_.SetEnabled(true);
}

CMessageTask* CMessageTask::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    if (!g_task) g_task = new (std::nothrow) CMessageTask(manager, scene, priority);
    if (!g_task) return nullptr;
    g_task->Reset();
    CApplication* app = GetApplication();
    g_task->SetMessages(app ? app->GetMessageData() : nullptr);
    g_task->template_ = CreationTemplate();
    // Until a screen sets a speed every line shows whole at once.
    g_task->speed_ = std::numeric_limits<float>::quiet_NaN();
    g_task->inputSkip_ = true;
    switch (GameStateMode()) {
    case 1: g_task->skip1_ = true; break;
    case 2: g_task->skip2_ = true; break;
    case 0:
    case 3:
    case 4:
    case 5: g_task->skip1_ = g_task->skip2_ = true; break;
    default: break;
    }
    return g_task;
}

CMessageTask::~CMessageTask() {
    Reset();
    scene_.Detach();
    if (g_task == this) g_task = nullptr;
}

void CMessageTask::SetMessages(CMessageData* messages) {
    messages_ = messages;
    scene_.SetMessages(messages);
}

void CMessageTask::Reset() {
    template_ = CreationTemplate();
    queue_.clear();
    hold_ = frame_ = 0;
    current_ = 0;
    previous_ = -1;
    speed_ = 0.0f;
    advance_ = complete_ = finished_ = delayActive_ = false;
    delay_ = 0;
    skip1_ = skip2_ = inputSkip_ = false;
}

void CMessageTask::AddLine(int32_t message) {
    MessageLine line = template_;
    line.message = message;
    queue_.push_back(line);
}

bool CMessageTask::IsSkipPressed() const {
    return (skip1_ && (IsDecidePressed(0) || IsStartPressed(0))) ||
           (skip2_ && (IsDecidePressed(1) || IsStartPressed(1)));
}

const char16_t* CMessageTask::Text(int32_t message) const {
    return messages_ && message >= 0 ? messages_->GetLine(static_cast<uint32_t>(message)) : nullptr;
}

void CMessageTask::Step() {
    scene_.Clear();
    // Without a message set there is nothing to show: the dialogue is over,
    // so a screen waiting for it does not wait for ever.
    if (!messages_ && !queue_.empty()) finished_ = true;
    if (finished_ || !messages_ || current_ >= queue_.size()) return;
    if (delayActive_ && delay_ > 0) {
        --delay_;
        return;
    }
    MessageLine line = queue_[current_];
    const char16_t* text = Text(line.message);
    const size_t length = text ? kdcs::U16Length(text) : 0;
    if (inputSkip_ && IsSkipPressed()) {
        if (complete_) advance_ = true;
        else complete_ = true;
    }
    // A speed that is negative or not a number shows the line whole; the
    // product is judged as a float before it is ever made a count.
    const float reveal = static_cast<float>(frame_) * speed_;
    const bool whole = complete_ || !(reveal >= 0.0f) || reveal >= static_cast<float>(length) || !text;
    if (whole) {
        line.visible = -1;
        complete_ = true;
        if (hold_ > kHoldFrames) advance_ = true;
        ++hold_;
    } else {
        line.visible = static_cast<int32_t>(reveal);
    }
    scene_.AddLine(line);
    if (previous_ >= 0 && static_cast<size_t>(previous_) < queue_.size()) {
        MessageLine dim = queue_[static_cast<size_t>(previous_)];
        dim.visible = -1;
        const uint32_t a = dim.color >> 24;
        dim.color = (dim.color & 0x00FFFFFFu) | ((a & (a >> 1)) << 24);
        scene_.AddLine(dim);
    }
    ++frame_;
    if (advance_) {
        const size_t old = current_;
        ++current_;
        advance_ = complete_ = false;
        hold_ = frame_ = 0;
        if (current_ >= queue_.size()) finished_ = true;
        else if (queue_[current_].speaker != queue_[old].speaker) previous_ = static_cast<int32_t>(old);
    }
}

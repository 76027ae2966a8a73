/*
 * Draws lists of message lines and moves some of them sideways. Draw gets its text and font
 * through LineText and LineFont, so a derived scene changes the source of both without touching
 * the drawing. The scrolling task owns its scene and remembers lines by index, with their start
 * positions. Changing the font empties the scene but not the task's records, so each index is
 * compared with LineCount() before use.
 */
#include "frontend/menu/MessageScene.h"

#include <new>

#include "text/BitmapFont.h"
#include "text/MessageData.h"
#include "frontend/TextUtil.h"

size_t CMessageScene::VisibleText(const char16_t* text, int32_t visible, char16_t* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    size_t n = kdcs::U16Length(text);
    if (visible >= 0 && static_cast<size_t>(visible) < n) n = static_cast<size_t>(visible);
    if (n > capacity - 1) n = capacity - 1;
    // With a visible length of 3, the text ab\n written with a backslash is cut to ab; two
    // backslashes in a row stay. The n > 0 test keeps the index from going below the text.
    if (visible >= 0 && n > 0 && text[n - 1] == u'\\' && (n < 2 || text[n - 2] != u'\\')) --n;
    for (size_t i = 0; i < n; ++i) out[i] = text[i];
    out[n] = 0;
    return n;
}

const char16_t* CMessageScene::LineText(int32_t message) const {
    return messages_ && message >= 0 ? messages_->GetLine(static_cast<uint32_t>(message)) : nullptr;
}

BitmapFont* CMessageScene::LineFont() const { return messages_ ? &messages_->Font() : nullptr; }

void CMessageScene::AddCentredLine(const MessageLine& line) {
    MessageLine moved = line;
    if (BitmapFont* font = LineFont()) {
        char16_t text[kTextUnits];
        VisibleText(LineText(line.message), line.visible, text, kTextUnits);
        moved.x -= font->MeasureWidth(text) * 0.5f * line.scaleX;
        moved.y -= font->GlyphSize() * 0.5f;
    }
    lines_.push_back(moved);
}

void CMessageScene::Draw(CNextGraphic* graphic) {
    BitmapFont* font = LineFont();
    if (!font) return;
    font->BeginDraw(graphic);
    // The font's own spacing is kept here and put back at the end, as each line sets its own, even
    // one that is then skipped.
    const float spacing = font->GetLineSpacing();
    char16_t text[kTextUnits];
    for (const MessageLine& line : lines_) {
        font->SetLineSpacing(line.spacing);
        if (line.visible == 0) continue;
        const char16_t* source = LineText(line.message);
        if (!source) continue;
        font->SetScale(line.scaleX, line.scaleY);
        font->SetDepth(line.depth);
        VisibleText(source, line.visible, text, kTextUnits);
        font->Draw(graphic, line.x, line.y, line.color, text, 0);
    }
    font->SetScale(1.0f, 1.0f);
    font->SetDepth(0.0f);
    font->EndDraw(graphic);
    font->SetLineSpacing(spacing);
}

namespace kdcs {

void CMainMenuMessageScene::SetFont(BitmapFont* font) {
    font_ = font;
    lines_.clear();
    fontChanged_ = true;
}

void CMainMenuMessageScene::Detach() {
    // The font and lines are dropped on the first call only; the base's Detach runs on every call.
    if (!detached_) {
        font_ = nullptr;
        lines_.clear();
        detached_ = true;
    }
    CNextScene::Detach();
}

const char16_t* CMainMenuMessageScene::LineText(int32_t message) const { return GetUnicodeMessage(message); }

namespace zm {

CMainMenuMessageTask::CMainMenuMessageTask(INextTaskManager* manager, uint32_t priority)
    : CNextTask(manager, nullptr, priority, nullptr) {}

CMainMenuMessageTask* CMainMenuMessageTask::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    auto* task = new (std::nothrow) CMainMenuMessageTask(manager, priority);
    if (!task) return nullptr;
    if (scene) scene->InsertByPriority(&task->scene_, kScenePriority);
    return task;
}

CMainMenuMessageTask::~CMainMenuMessageTask() {
    scroll_.clear();
    // scene_ is a member of the task, so it must leave the parent scene before its memory goes.
    scene_.Detach();
}

size_t CMainMenuMessageTask::AddLine(const MessageLine& line, float speed) {
    MessageLine shown = line;
    // A scrolling line shows its whole text, whatever the caller set.
    shown.visible = -1;
    scene_.AddLine(shown);
    const size_t index = scene_.LineCount() - 1;
    scroll_.push_back(Scroll{index, speed, line.x, line.y});
    return index;
}

// phase_ is left as it is, so a line shown again moves without a new wait.
void CMainMenuMessageTask::Hide() {
    scene_.SetEnabled(false);
    for (const Scroll& s : scroll_) {
        if (s.line >= scene_.LineCount()) continue;
        scene_.Line(s.line).x = s.startX;
        scene_.Line(s.line).y = s.startY;
    }
}

void CMainMenuMessageTask::Step() {
    // The first two steps only count; lines move from the third on.
    if (phase_ < 2) {
        ++phase_;
        return;
    }
    for (const Scroll& s : scroll_) {
        // A new font empties the scene; its lines are gone.
        if (s.line >= scene_.LineCount()) continue;
        MessageLine& line = scene_.Line(s.line);
        // The test comes before the move. With start 640 and speed 2, a line at 2 goes to 0, and
        // the next step takes it to 638.
        if (line.x <= 0.0f) line.x = s.startX;
        line.x -= s.speed;
    }
}

}  // namespace zm
}  // namespace kdcs

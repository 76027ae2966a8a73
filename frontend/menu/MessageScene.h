// Lines of UTF-16 messages drawn with a message font: the scene that menu
// screens fill every frame, and the front end's scrolling variant whose
// lines move across like a ticker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/NextScene.h"
#include "engine/NextTask.h"

class BitmapFont;
class CMessageData;
class CNextGraphic;

struct MessageLine {
    int32_t message = 0;
    float x = 0.0f, y = 0.0f;
    uint32_t color = 0xFFFFFFFFu;  // ARGB
    float scaleX = 1.0f, scaleY = 1.0f;
    float depth = 0.0f;
    int32_t visible = -1;  // negative: the whole text; 0: not drawn; n: the first n units
    uint32_t speaker = 0;
    float spacing = 0.0f;  // the font's line spacing while the line draws
};

class CMessageScene : public CNextScene {
public:
    static constexpr int kTextUnits = 1024;

    CMessageScene() : CNextScene(0) {}
    explicit CMessageScene(CMessageData* messages) : CNextScene(0), messages_(messages) {}

    void SetMessages(CMessageData* messages) { messages_ = messages; }
    void Clear() { lines_.clear(); }
    void AddLine(const MessageLine& line) { lines_.push_back(line); }
    // Moved left by half the visible text's width and up by half the glyph size.
    void AddCentredLine(const MessageLine& line);
    size_t LineCount() const { return lines_.size(); }
    MessageLine& Line(size_t i) { return lines_[i]; }
    const MessageLine& Line(size_t i) const { return lines_[i]; }

    void Draw(CNextGraphic* graphic) override;

    // The units of text a line shows: the whole text for a negative visible
    // length, else the shorter of it and the text, less a trailing backslash
    // that no backslash precedes (half an escape is never shown). Writes at
    // most capacity - 1 units and the terminator.
    static size_t VisibleText(const char16_t* text, int32_t visible, char16_t* out, size_t capacity);

protected:
    virtual const char16_t* LineText(int32_t message) const;
    virtual BitmapFont* LineFont() const;

    CMessageData* messages_ = nullptr;
    std::vector<MessageLine> lines_;
};

namespace kdcs {

// Draws UTF-16 messages of the global table with the font it is given.
class CMainMenuMessageScene final : public CMessageScene {
public:
    // Takes the font and drops every line.
    void SetFont(BitmapFont* font);
    void Detach() override;
    bool FontChanged() const { return fontChanged_; }

protected:
    const char16_t* LineText(int32_t message) const override;
    BitmapFont* LineFont() const override { return font_; }

private:
    BitmapFont* font_ = nullptr;
    bool fontChanged_ = false;
    bool detached_ = false;
};

namespace zm {

class CMainMenuMessageTask final : public CNextTask {
public:
    static constexpr uint32_t kScenePriority = 22;

    // Its scene goes into scene at priority 22, without a font. Null when
    // memory runs out.
    static CMainMenuMessageTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~CMainMenuMessageTask() override;

    // Answers the line's index in the scene.
    size_t AddLine(const MessageLine& line, float speed);
    void Show() { scene_.SetEnabled(true); }
    // Hidden, and every line back at its start.
    void Hide();
    void Step() override;
    void OnDead() override { delete this; }

    CMainMenuMessageScene& Scene() { return scene_; }

private:
    struct Scroll {
        size_t line;
        float speed;
        float startX, startY;
    };
    explicit CMainMenuMessageTask(INextTaskManager* manager, uint32_t priority);

    CMainMenuMessageScene scene_;
    std::vector<Scroll> scroll_;
    int32_t phase_ = 0;
};

}  // namespace zm
}  // namespace kdcs

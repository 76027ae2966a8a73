// The battle's scrolling message box: up to ten lines that type themselves
// out, darken, move up and fade away, fed from a queue of ten texts.
#pragma once

#include <cstdint>

#include "engine/NextTask.h"

class CNextScene;
class CockpitFont;

class IInfoFont {
public:
    virtual ~IInfoFont() = default;
    // 1 when queued; 0 when ten texts wait already, or for a text of 32
    // characters or more that would have to wait.
    virtual int Push(const char* text, int32_t value, int32_t word) = 0;
    virtual void SetBasePosition(int32_t x, int32_t y) = 0;
    virtual void GetBasePosition(int32_t* x, int32_t* y) const = 0;
    virtual void SetThirdWord(int32_t word) = 0;
    virtual int32_t GetThirdWord() const = 0;
    // The oldest line fades, every line moves up one line, the newest darkens.
    virtual void Scroll() = 0;
    virtual void ClearAll() = 0;
    virtual void ClearFirstFlag() = 0;
};

class CInfoFontTask final : public CNextTask, public IInfoFont {
public:
    static constexpr int kLines = 10;
    static constexpr int kQueue = 10;
    static constexpr int kLineChars = 32;
    // A line's characters in bytes: a UTF-8 character takes up to four.
    static constexpr int kLineBytes = kLineChars * 4;
    static constexpr int kIdleFrames = 80;
    enum Stage : uint32_t { kTyping = 1, kShown = 2, kFading = 4, kMoving = 8, kDarkening = 16 };

    struct Line {
        int32_t word = 0;
        int32_t done = 0;
        char text[kLineBytes + 1] = {};
        uint32_t stages = 0;
        float speed = 1.0f;
        int32_t delay = 0;
        int32_t framesPerChar = 1;
        int32_t fadeFrames = 5;
        int32_t moveFrames = 15;
        int32_t darkenFrames = 15;
        int32_t darkenCount = 0;
        int32_t visible = 0;
        float color[4] = {1, 1, 1, 1};
        float change[4] = {0, 0, 0, 0};
        float darkenStep[4] = {-0.5f, -0.5f, -0.5f, 0.0f};
        int32_t length = 0;
        int32_t shown = 0;
        int32_t x = 0, y = 0;
        float offsetX = 0, offsetY = 0;
        float targetX = 0, targetY = 0;
        int32_t counters[5] = {};
        float alpha = 1.0f;
    };

    // Linked into parent at priority; its text scene goes into scene at the
    // priority of level 6. Null when memory runs out.
    static CInfoFontTask* Create(int32_t x, int32_t y, int32_t third, INextTaskManager* parent, CNextScene* scene,
                                 uint32_t priority);
    ~CInfoFontTask() override;

    void Step() override;

    int Push(const char* text, int32_t value, int32_t word) override;
    void SetBasePosition(int32_t x, int32_t y) override { baseX_ = x, baseY_ = y; }
    void GetBasePosition(int32_t* x, int32_t* y) const override;
    void SetThirdWord(int32_t word) override { third_ = word; }
    int32_t GetThirdWord() const override { return third_; }
    void Scroll() override;
    void ClearAll() override;
    void ClearFirstFlag() override { flags_ &= ~1u; }

    int32_t ShownLines() const { return shown_; }
    int32_t QueuedTexts() const { return queued_; }
    const Line& NewestLine() const { return lines_[(next_ + kLines - 1) % kLines]; }
    CockpitFont* Font() const { return font_; }

private:
    struct Queued {
        char text[kLineBytes + 1] = {};
        int32_t value = 0;
        int32_t word = 0;
    };

    CInfoFontTask(INextTaskManager* parent, uint32_t priority);
    bool NewestBusy() const;
    void StartNext();
    void RunStages(Line& line);
    int32_t LineHeight() const;

    int32_t baseX_ = 0, baseY_ = 0;
    int32_t third_ = 0;
    CockpitFont* font_ = nullptr;
    int32_t next_ = 0;
    int32_t shown_ = 0;
    int32_t queued_ = 0;
    int32_t write_ = 0;
    int32_t idle_ = 0;
    Line lines_[kLines];
    Queued queue_[kQueue];
};

// The global fade: one full-screen cover that every screen fades in and out
// through, with a colour, a duration and an alpha scale. The level moves by
// one step a logic frame; the cover draws last in the second draw list.
#pragma once

#include <cstdint>

#include "engine/NextScene.h"
#include "engine/NextTask.h"

class CNextGraphic;
class CNextSquare;

class IFade {
public:
    virtual ~IFade() = default;
    virtual void SetTimeDefault() = 0;            // 250 ms
    virtual void SetTimeMs(float ms) = 0;         // FLT_MIN or less: 1000 ms
    virtual void SetFrameRate(uint32_t rate) = 0;  // the step is not recomputed
    virtual void SetTime(float seconds) = 0;
    virtual void FadeIn() = 0;   // from covered towards clear, always restarts
    virtual void FadeOut() = 0;  // towards covered, unless already fading out
    virtual void Reset() = 0;
    virtual bool IsEnd() const = 0;
    virtual void SetColor(uint32_t rgb) = 0;
    virtual uint32_t GetColor() const = 0;
    virtual void SetAlphaScale(float scale) = 0;
    virtual uint32_t GetAlpha() const = 0;  // 0..255
    virtual void Hurry() = 0;               // once per fade: ends within 8 frames
};

// The plain fade arithmetic, usable without a task or a draw list.
class FadeState {
public:
    static constexpr float kEndTolerance = 0.001f;

    void SetTimeDefault() { SetTimeMs(250.0f); }
    void SetTimeMs(float ms);
    void SetFrameRate(uint32_t frameRate) { rate = static_cast<float>(frameRate); }
    void SetTime(float seconds) { SetTimeMs(seconds * 1000.0f); }
    void FadeIn();
    void FadeOut();
    void Reset();
    bool IsEnd() const;
    void Hurry();
    // One logic frame.
    void Step();
    uint32_t GetAlpha() const;

    float level = 0.0f;
    float durationMs = 250.0f;
    float step = 1.0f / 15.0f;
    float rate = 60.0f;
    // The step of the set duration; a hurried fade's step lasts only until
    // the next fade starts.
    float baseStep = 1.0f / 15.0f;
    int32_t directionOut = 0;  // 1 out, 0 in
    float alphaScale = 1.0f;
    uint32_t color = 0;
    int32_t hurried = 0;

};

// The draw node of the fade: sizes and colours the cover quad each drawn frame.
class FadeExecute final : public CNextScene {
public:
    FadeExecute(const FadeState& state, CNextSquare* quad) : CNextScene(0), state_(state), quad_(quad) {}
    void Draw(CNextGraphic* graphic) override;

private:
    const FadeState& state_;
    CNextSquare* quad_;
};

class FadeExecuteTask final : public CNextTask, public IFade {
public:
    // With a draw list the node and its quad go into it at drawPriority,
    // enabled; null when memory runs out.
    static FadeExecuteTask* Create(INextTaskManager* parent, CNextScene* drawList, uint32_t drawPriority);
    ~FadeExecuteTask() override;

    void Step() override { state_.Step(); }

    void SetTimeDefault() override { state_.SetTimeDefault(); }
    void SetTimeMs(float ms) override { state_.SetTimeMs(ms); }
    void SetFrameRate(uint32_t rate) override { state_.SetFrameRate(rate); }
    void SetTime(float seconds) override { state_.SetTime(seconds); }
    void FadeIn() override { state_.FadeIn(); }
    void FadeOut() override { state_.FadeOut(); }
    void Reset() override { state_.Reset(); }
    bool IsEnd() const override { return state_.IsEnd(); }
    void SetColor(uint32_t rgb) override { state_.color = rgb & 0xFFFFFFu; }
    uint32_t GetColor() const override { return state_.color; }
    void SetAlphaScale(float scale) override { state_.alphaScale = scale; }
    uint32_t GetAlpha() const override { return state_.GetAlpha(); }
    void Hurry() override { state_.Hurry(); }

    const FadeState& State() const { return state_; }
    FadeExecute* Node() { return node_; }
    CNextSquare* Quad() { return quad_; }

private:
    explicit FadeExecuteTask(INextTaskManager* parent);

    FadeState state_;
    CNextSquare* quad_ = nullptr;
    FadeExecute* node_ = nullptr;
};

// Once per process: the fade task under the given manager (the application's
// "AppTM"), its cover at priority 0x7FFFFFFF of drawList. Later calls do
// nothing. The global is forgotten when the task is deleted.
IFade* CreateGlobalFade(INextTaskManager* appTasks, CNextScene* drawList);
IFade* GetGlobalFade();

// The global fade's operations; without a fade they do nothing, and
// IsFadeEnd answers true so that no screen waits for a fade that is not there.
void SetFadeTimeDefault();
void SetFadeFrameRate(uint32_t rate);
void SetFadeTime(float seconds);
void FadeIn();
void FadeOut();
void ResetFade();
bool IsFadeEnd();
void SetFadeColor(uint32_t color);
uint32_t GetFadeColor();
uint32_t GetFadeAlpha();
void HurryFade();

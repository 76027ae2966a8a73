// The game's one notification box: a framed box that slides in from the
// human player's side, shows one or two UTF-16 messages for a while and
// slides out, one queued notice after the other.
#pragma once

#include <cstdint>

#include "app/GameServices.h"
#include "engine/NextTask.h"
#include "frontend/widgets/UnicodeFont.h"

class CNextScene;

namespace kdcs {
namespace scn {

class IWindow;

class ZQInfoBox final : public ::IInfoBox, public CNextTask {
public:
    static constexpr int32_t kQueue = 64;  // at most 63 notices wait
    static constexpr int32_t kLines = 8;
    static constexpr float kMaxWidth = 1090.0f;
    static constexpr float kTextScale = 0.7f;
    static constexpr float kMargin = 110.0f;
    static constexpr float kTop = 200.0f;

    // The application makes it once, at task priority 0 and draw priority -2.
    static ZQInfoBox* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority,
                             int32_t drawPriority);
    ~ZQInfoBox() override;

    void Hide() override;
    // A full queue drops the notice.
    void Post(int firstLine, int secondLine, bool urgent) override;
    void Step() override;

    int32_t Phase() const { return phase_; }
    int32_t Waiting() const { return (tail_ - head_ + kQueue) % kQueue; }
    int32_t CurrentFirst() const { return current_[0]; }
    int32_t CurrentSecond() const { return current_[1]; }
    float X() const { return x_; }
    float Width() const { return width_; }
    float Height() const { return height_; }
    float Offset() const { return offset_; }
    float TextScaleX() const { return scaleX_; }
    float TextScaleY() const { return scaleY_; }
    int32_t Side() const { return side_; }
    IWindow* Window() const { return window_; }
    const ZQUnicodeFont& Text() const { return text_; }

private:
    explicit ZQInfoBox(INextTaskManager* manager, uint32_t priority);
    void Reset();
    bool TakeNext();
    void SetPhase(int32_t phase);
    void DrawNotice(float x, float top);

    ZQUnicodeFont text_;
    int32_t first_[kQueue] = {};
    int32_t second_[kQueue] = {};
    int32_t head_ = 0, tail_ = 0;
    int32_t current_[2] = {0, 0};
    IWindow* window_ = nullptr;
    float y_ = 0, x_ = 0, width_ = 0, height_ = 0;
    float slide_ = 0, offset_ = 0;
    int32_t counter_ = 0, pulse_ = 1;
    int32_t side_ = 1;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    int32_t phase_ = 0;
    bool entered_ = false;
};

}  // namespace scn
}  // namespace kdcs

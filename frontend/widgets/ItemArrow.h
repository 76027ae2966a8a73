// Two small widgets: the bouncing arrows that frame a changeable value, and
// the prompt through which a second player joins by pressing Start.
#pragma once

#include <cstdint>

#include "engine/NextPrimitive.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "frontend/widgets/WidgetKit.h"

namespace kdcs {
namespace scn {

class IMessageBox;
class CancelJoin;

class ZQItemArrow final : public CNextTask {
public:
    static constexpr int32_t kSkinEntry = 11;
    static constexpr int32_t kPeriod = 30;

    // Hidden; null when memory runs out.
    static ZQItemArrow* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority,
                               int32_t drawPriority);
    ~ZQItemArrow() override;

    void Show();
    void Hide();
    void Step() override;
    void OnDead() override { delete this; }

    // Owners write these directly.
    int32_t x = 0, y = 0;
    int32_t spread = 0;
    float scale = 1.0f;
    int32_t vertical = 0;
    int32_t mask = 3;  // bit 0 first arrow (left or upper), bit 1 second

    bool IsShown() const { return shown_ != 0; }
    int32_t Counter() const { return counter_; }
    const CNextSprite& Sprite(int32_t i) const { return sprites_[i & 1]; }

private:
    ZQItemArrow(INextTaskManager* manager, uint32_t priority) : CNextTask(manager, nullptr, priority, nullptr) {}

    int32_t counter_ = 0;
    int32_t shown_ = 0;
    CNextSprite sprites_[2];
    SpriteBatchMark begin_{false}, end_{true};
};

class IJoinController {
public:
    virtual void Start(int32_t device) = 0;
    virtual int32_t IsActive() = 0;
    virtual int32_t IsFinished() = 0;
    virtual int32_t HasJoined() = 0;
    virtual int32_t GetJoinedDevice() = 0;
    virtual void Cancel() = 0;

protected:
    ~IJoinController() = default;
};

class CSJoinController final : public IJoinController, public CNextTask {
public:
    static constexpr int32_t kMessage = 213;
    static constexpr int32_t kPriority = 24 + 10;

    static CSJoinController* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~CSJoinController() override;

    void Start(int32_t device) override;
    int32_t IsActive() override { return active_; }
    int32_t IsFinished() override { return finished_; }
    int32_t HasJoined() override { return joined_; }
    int32_t GetJoinedDevice() override { return joinedDevice_; }
    void Cancel() override;

    void Step() override;
    void OnDead() override;

    IMessageBox* Box() const { return box_; }
    CancelJoin* Bar() const { return bar_; }
    const CNextSquare& Square() const { return square_; }

private:
    CSJoinController(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : CNextTask(manager, scene, priority, nullptr) {}

    int32_t excluded_ = 4, joinedDevice_ = 4;
    int32_t active_ = 0, joined_ = 0, found_ = 0, finished_ = 0;
    IMessageBox* box_ = nullptr;
    CancelJoin* bar_ = nullptr;
    CNextSquare square_;
};

// The menus' join state: the flag (a value above 5) and the value mod 6.
struct JoinState {
    int32_t flag = 0;
    int32_t value = 0;
};
JoinState& GetJoinState();
void ResetJoinState();
void SetJoinState(int32_t value);

}  // namespace scn
}  // namespace kdcs

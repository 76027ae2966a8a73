// The base of the story's event tasks: what every task of a scene shares
// with the event manager. A task answers the commands posted to it with the
// work the script may wait on, owns a shake generator for its own offset,
// may bind a window file whose entries it draws as sprite groups, and dies
// through Kill (its alive bit), deleted by its task manager.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "story/AnimeTimer.h"
#include "story/EventWork.h"
#include "story/ScreenShake.h"

namespace kdcs {
class CUnicodeMessageData;
}

namespace kdcs::event {

class EventResource;
class EventManagerTask;

// Story colours: four floats turned into bytes, 255 at 1 or more, 0 at 0 or
// less, else the value x 255 rounded.
uint8_t StoryColourByte(float v);
uint32_t StoryArgb(float r, float g, float b, float a);

// The render frame the story lays its 1280 x 720 layout into.
constexpr int32_t kStoryScreenWidth = 1280;
constexpr int32_t kStoryScreenHeight = 768;
constexpr int32_t kStoryLayoutHeight = 720;

// One entry of a bound window-file group: the entry's sprites as children,
// drawn around the element's place.
class EventSpriteGroupScene final : public CNextSprite {
public:
    EventSpriteGroupScene() = default;
    ~EventSpriteGroupScene() override { Detach(); }

    // Takes entry element of the file: its layout and its pattern's sprites.
    void Fill(const EventResource& resource, uint32_t element);
    // Replaces the children by the sprites of a pattern (children reused).
    void FillPattern(const EventResource& resource, uint32_t pattern);
    void Detach() override;
    void Draw(CNextGraphic* graphic) override;
    // Each child's position, colour and add colour from the element's.
    void Spread();

    int32_t ChildCount() const { return static_cast<int32_t>(count_); }
    CNextSprite& Child(int32_t i) { return children_[static_cast<size_t>(i)]; }
    float TextureWidth(int32_t child = 0) const;

    float offset[2] = {0, 0};
    float scale[2] = {1, 1};
    float colour[4] = {1, 1, 1, 1};
    float layoutOffset[2] = {0, 0};
    float layoutScale[2] = {1, 1};
    float layoutRotation = 0;

private:
    std::vector<CNextSprite> children_;
    std::vector<float> childWidth_;
    size_t count_ = 0;
};

class EventTask : public CNextTask {
public:
    EventTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority, int32_t kind);
    ~EventTask() override;

    int32_t Kind() const { return kind_; }
    // The work the script may wait on, or null.
    virtual EventWork* PostCommand(const EventCommand& command);
    void Kill() { SetAlive(false); }
    // One-shot tasks told to end when their action ends.
    virtual void Finish() { finishing_ = 1; }
    bool IsFinishing() const { return finishing_ != 0; }
    void OnDead() override;
    void Step() override { Execute(); }
    void LateUpdate() override;

    // Binds group 0 of a window file (-1: nothing) at a draw priority and
    // answers OnBind's result. A file that failed to load binds nothing.
    int32_t Bind(const EventResource* resource, int32_t group, uint32_t priority);
    void Unbind();
    // Refills one element with one pattern of the bound file.
    void SetPattern(int32_t element, int32_t pattern);
    int32_t ElementCount() const { return static_cast<int32_t>(elementCount_); }
    EventSpriteGroupScene* Element(int32_t i) {
        return i >= 0 && i < static_cast<int32_t>(elementCount_) ? &elements_[i] : nullptr;
    }
    const EventResource* Resource() const { return resource_; }
    uint32_t ElementPriority() const { return elementPriority_; }

    // The task's own shake; each answers the shake's work.
    EventWork* ShakeStart(const ShakeDesc& desc, int32_t fadeIn, int32_t hold, int32_t fadeOut);
    EventWork* ShakeEnd(int32_t fadeOut);
    EventWork* ShakeChange(const ShakeDesc& desc, int32_t crossFade);
    const ScreenShake& Shake() const { return shake_; }

    // Where the task sits in the 1280 x 720 layout.
    void SetBasePosition(float x, float y) { position[0] = x, position[1] = y; }
    // Position, offset and shake in the render frame (24 rows below the
    // layout's top unless the task's places are already final).
    void GetBasePosition(float* x, float* y) const;
    void GetShakeOffset(float* x, float* y) const;
    void GetScale(float* x, float* y) const { *x = scale[0], *y = scale[1]; }
    // Pushes the task's transform into every element.
    virtual void ApplyToElements();

    // The task's clip player; a clip plays over the transform while the
    // player has a clip table (the sample window files carry none).
    AnimeTimer& Clip() { return clip_; }
    void PlayClip(int32_t clip, bool loop);

    // The manager the task serves (null once the manager has gone).
    EventManagerTask* Host() const { return host_; }
    void SetHost(EventManagerTask* host) { host_ = host; }
    // The message table the task reads (the scene's unless one is set).
    void SetMessageTable(const CUnicodeMessageData* table) { table_ = table; }
    const CUnicodeMessageData* MessageTable() const;
    // Takes the task's draw nodes out of the scene at once.
    virtual void OnRelease() {}

    float position[2] = {0, 0};
    float colour[4] = {1, 1, 1, 1};
    int32_t mirror = 0;
    float offset[2] = {0, 0};
    float scale[2] = {1, 1};
    float colourFactor[4] = {1, 1, 1, 1};
    int32_t visible = 1;
    int32_t noGlobalShake = 0;

protected:
    virtual int32_t OnBind() { return 0; }
    virtual int32_t IsScreenSpace() const { return 0; }
    virtual void Execute() {}
    virtual void LateExecute() {}
    void StepShake();

    EventWork work_;

private:
    void FreeElements();

    int32_t kind_;
    int32_t finishing_ = 0;
    EventManagerTask* host_ = nullptr;
    const CUnicodeMessageData* table_ = nullptr;
    const EventResource* resource_ = nullptr;
    int32_t group_ = -1;
    EventSpriteGroupScene* elements_ = nullptr;
    uint32_t elementCount_ = 0;
    uint32_t elementPriority_ = 0;
    ScreenShake shake_;
    AnimeTimer clip_;
    EventWork shakeWork_;
    EventWork shakeChangeWork_;
};

// Steps the scene-wide shake and keeps its work's busy word in step.
void StepGlobalShake();
EventWork& GlobalShakeWork();
EventWork* GlobalShakeStart(const ShakeDesc& desc, int32_t fadeIn, int32_t hold, int32_t fadeOut);
EventWork* GlobalShakeEnd(int32_t fadeOut);
EventWork* GlobalShakeChange(const ShakeDesc& desc, int32_t crossFade);

}  // namespace kdcs::event

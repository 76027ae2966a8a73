/*
 * Places the elements of a window layout on screen for a story task and moves them each frame.
 * Bind makes one sprite group per layout element, and each group fills its child sprites from the
 * element's pattern. LateUpdate steps the shake, works out position, scale and colour from the
 * task, both shakes and the motion clip, and hands them to the groups, which pass position and
 * colour to their children in Spread and apply scale and rotation in Draw. Shakes report through
 * work records whose busy and skip flags are settled at the next step. A global shake with its own
 * records runs beside those of the tasks.
 */
#include "story/EventTask.h"

#include <cmath>
#include <new>

#include "app/Application.h"
#include "engine/NextGraphic.h"
#include "story/EventManager.h"
#include "story/EventResource.h"

namespace kdcs::event {

uint8_t StoryColourByte(float v) {
    if (v >= 1.0f) return 255;
    // Written as a negated test so that a NaN also ends up as 0 and does not reach the cast. Past
    // this point 0.5 gives 127.5 + 0.5, so 128.
    if (!(v > 0.0f)) return 0;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// Takes alpha last but stores it in the top byte: (1, 0, 0, 0.5) gives 0x80FF0000. The bytes are
// widened before the shift because 255 << 24 does not fit a signed int.
uint32_t StoryArgb(float r, float g, float b, float a) {
    return static_cast<uint32_t>(StoryColourByte(a)) << 24 | static_cast<uint32_t>(StoryColourByte(r)) << 16 |
           static_cast<uint32_t>(StoryColourByte(g)) << 8 | StoryColourByte(b);
}

namespace {

INextSpriteManager* AppBatch() {
    CApplication* app = GetApplication();
    return app ? app->GetSpriteManager() : nullptr;
}

}  // namespace

// Sprite groups.

void EventSpriteGroupScene::FillPattern(const EventResource& resource, uint32_t pattern) {
    // children_ only grows and count_ tells how many are in use. After patterns of 5 and then 3
    // sprites there are still 5 children, and the last 2 are left out of Spread and Draw.
    const uint32_t n = resource.PatternSize(pattern);
    if (children_.size() < n) {
        // Children are reused while the capacity holds.
        std::vector<CNextSprite> grown(n);
        children_.swap(grown);
        childWidth_.assign(n, 0.0f);
    }
    count_ = 0;
    for (uint32_t k = 0; k < n; ++k) {
        EvdSpriteFill f;
        // count_ moves on only for a filled sprite, so one that is refused leaves no gap.
        if (!resource.FillSprite(pattern, k, &f)) continue;
        CNextSprite& c = children_[count_];
        c.SetManager(AppBatch());
        c.SetTexture(f.texture);
        c.SetBlend(f.blend);
        c.SetSrcRectF(f.srcX, f.srcY, f.width, f.height);
        c.SetCenter(f.pivotX, f.pivotY);
        // A reused child may still hold the values of its former pattern, so scale and rotation
        // are put back. Position and colour stay old until the next Spread.
        c.SetScale(1.0f, 1.0f);
        c.SetRotation(0.0f);
        childWidth_[count_] = f.width;
        ++count_;
    }
}

void EventSpriteGroupScene::Fill(const EventResource& resource, uint32_t element) {
    EvdElement e;
    if (!resource.Element(element, &e)) {
        count_ = 0;
        return;
    }
    // The layout's own placement is kept apart from the position the task sets each frame, so
    // neither overwrites the other.
    layoutOffset[0] = e.x, layoutOffset[1] = e.y;
    layoutScale[0] = e.scaleX, layoutScale[1] = e.scaleY;
    layoutRotation = e.rotation;
    FillPattern(resource, static_cast<uint32_t>(e.pattern));
}

float EventSpriteGroupScene::TextureWidth(int32_t child) const {
    return child >= 0 && static_cast<size_t>(child) < count_ ? childWidth_[static_cast<size_t>(child)] : 0.0f;
}

void EventSpriteGroupScene::Detach() {
    // Returns the adjustments to neutral so that the group can be used again. The child sprites
    // stay allocated, and count_ = 0 keeps them from being drawn.
    CNextScene::Detach();
    count_ = 0;
    offset[0] = offset[1] = 0;
    scale[0] = scale[1] = 1;
    for (float& c : colour) c = 1;
    layoutOffset[0] = layoutOffset[1] = 0;
    layoutScale[0] = layoutScale[1] = 1;
    layoutRotation = 0;
}

// Needs the group's own position and colour set beforehand, since it copies them down. Children
// share one position; their centres set them apart.
void EventSpriteGroupScene::Spread() {
    const float x = GetX() + offset[0] + layoutOffset[0];
    const float y = GetY() + offset[1] + layoutOffset[1];
    const uint32_t own = GetColor(0);
    const float a = static_cast<float>(own >> 24) / 255.0f, r = static_cast<float>((own >> 16) & 255) / 255.0f;
    const float g = static_cast<float>((own >> 8) & 255) / 255.0f, b = static_cast<float>(own & 255) / 255.0f;
    // Colours multiply channel by channel: an own alpha of 0x80 with a factor of 0.5 gives 0x40.
    const uint32_t argb = StoryArgb(r * colour[0], g * colour[1], b * colour[2], a * colour[3]);
    for (size_t i = 0; i < count_; ++i) {
        children_[i].SetPosition(x, y);
        children_[i].SetColor(argb);
        children_[i].SetAddColor(GetAddColor(0));
    }
}

void EventSpriteGroupScene::Draw(CNextGraphic* graphic) {
    INextSpriteManager* batch = AppBatch();
    if (batch == nullptr || count_ == 0) return;
    const float sx = GetScaleX() * scale[0] * layoutScale[0], sy = GetScaleY() * scale[1] * layoutScale[1];
    const float turn = GetRotation() + layoutRotation;
    batch->Begin(false, false);
    for (size_t i = 0; i < count_; ++i) {
        CNextSprite& c = children_[i];
        // The child's own values are put back after drawing. Without that the group scale would
        // build up, 1.5 in one frame and 2.25 in the next.
        const float ox = c.GetScaleX(), oy = c.GetScaleY(), orot = c.GetRotation();
        c.SetScale(ox * sx, oy * sy);
        c.SetRotation(orot + turn);
        c.SetManager(batch);
        c.Draw(graphic);
        c.SetScale(ox, oy);
        c.SetRotation(orot);
    }
    batch->End();
}

// The task.

EventTask::EventTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority, int32_t kind)
    : CNextTask(manager, scene, priority, nullptr), kind_(kind) {}

EventTask::~EventTask() {
    FreeElements();
    // The host is told before the object is gone so that it does not keep a pointer to it.
    if (host_) host_->ForgetTask(this);
}

void EventTask::OnDead() {
    OnRelease();
    // The object ends here, so neither this function nor its caller may touch the task afterwards.
    delete this;
}

EventWork* EventTask::PostCommand(const EventCommand&) { return nullptr; }

const CUnicodeMessageData* EventTask::MessageTable() const {
    if (table_) return table_;
    return host_ ? &host_->Resources().Messages() : nullptr;
}

void EventTask::FreeElements() {
    delete[] elements_;
    // Null and 0 make a second call harmless and let the loops over the elements run zero times.
    elements_ = nullptr;
    elementCount_ = 0;
}

int32_t EventTask::Bind(const EventResource* resource, int32_t group, uint32_t priority) {
    if (resource_ || elements_) FreeElements();
    // Only the pointer is kept, and SetPattern reads through it later, so the resource has to
    // outlive the binding.
    resource_ = resource;
    group_ = group;
    elementPriority_ = priority;
    // A window file that failed to load has nothing to bind.
    if (group != -1 && resource && resource->IsLoaded() && resource->ElementCount() > 0) {
        const uint32_t n = resource->ElementCount();
        // If memory runs out elements_ is null and elementCount_ stays 0, so the task goes on
        // without pictures and OnBind still runs.
        elements_ = new (std::nothrow) EventSpriteGroupScene[n];
        if (elements_) {
            elementCount_ = n;
            for (uint32_t i = 0; i < n; ++i) {
                elements_[i].SetManager(AppBatch());
                elements_[i].Fill(*resource, i);
                elements_[i].SetEnabled(true);
                if (scene_) scene_->InsertByPriority(&elements_[i], priority);
            }
        }
    }
    return OnBind();
}

void EventTask::Unbind() {
    FreeElements();
    resource_ = nullptr;
    group_ = -1;
}

void EventTask::SetPattern(int32_t element, int32_t pattern) {
    if (resource_ == nullptr || element < 0 || element >= static_cast<int32_t>(elementCount_)) return;
    if (pattern < 0 || static_cast<uint32_t>(pattern) >= resource_->PatternCount()) return;
    // Swaps only the sprites; the element keeps its place, scale and rotation from the layout.
    elements_[element].FillPattern(*resource_, static_cast<uint32_t>(pattern));
}

void EventTask::GetShakeOffset(float* x, float* y) const {
    // Each shake is cut to whole pixels on its own before adding: 1.7 and 1.6 give 2, not 3.
    float sx = std::trunc(shake_.OffsetX()), sy = std::trunc(shake_.OffsetY());
    if (!noGlobalShake) {
        sx += std::trunc(GlobalShake().OffsetX());
        sy += std::trunc(GlobalShake().OffsetY());
    }
    *x = sx, *y = sy;
}

void EventTask::GetBasePosition(float* x, float* y) const {
    float sx, sy;
    GetShakeOffset(&sx, &sy);
    *x = position[0] + offset[0] + sx;
    *y = position[1] + offset[1] + sy;
    // Story layouts are lower or higher than the screen by a fixed amount, and half of it centres
    // them. Tasks in screen space already count from the screen's edge.
    if (!IsScreenSpace()) *y += static_cast<float>(kStoryScreenHeight - kStoryLayoutHeight) / 2.0f;
}

void EventTask::ApplyToElements() {
    if (!visible) {
        // Position and colour are left as they were; the first visible frame sets them anew and
        // enables the elements again.
        for (uint32_t i = 0; i < elementCount_; ++i) elements_[i].SetEnabled(false);
        return;
    }
    float x, y, sx, sy, rotation = 0.0f;
    GetBasePosition(&x, &y);
    GetScale(&sx, &sy);
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = colour[i] * colourFactor[i];
    if (clip_.HasClips()) {
        const SmfMotionResult& m = clip_.Result();
        // The clip works on top of the task's values: offsets and rotation add, scale and colour
        // multiply.
        x += m.offsetX, y += m.offsetY;
        sx *= m.scaleX, sy *= m.scaleY;
        rotation += m.rotation;
        for (int i = 0; i < 4; ++i) c[i] *= m.colour[i];
    }
    const uint32_t argb = StoryArgb(c[0], c[1], c[2], c[3]);
    for (uint32_t i = 0; i < elementCount_; ++i) {
        EventSpriteGroupScene& e = elements_[i];
        e.SetEnabled(true);
        e.SetPosition(x, y);
        e.SetScale(sx, sy);
        e.SetRotation(rotation);
        e.SetColor(argb);
        e.SetAddColor(0u);
        // Has to come last, as it reads the position and colours set just above.
        e.Spread();
    }
}

void EventTask::StepShake() {
    // A held shake counts as finished for whoever waits on it, though it goes on shaking.
    if (!shake_.IsActive() || shake_.IsHeld()) shakeWork_.busy = 0;
    if (!shake_.IsCrossFading()) shakeChangeWork_.busy = 0;
    if (shakeWork_.skip) {
        if (shake_.IsActive()) shake_.End(0);
        shakeWork_.busy = shakeWork_.skip = 0;
    }
    if (shakeChangeWork_.skip) {
        shake_.CompleteCrossFade();
        shakeChangeWork_.busy = shakeChangeWork_.skip = 0;
    }
    shake_.Step();
}

// The elements take the clip's present result before the clip moves on, so a new clip is first
// shown as PlayClip's Update left it. Shake and clip advance even while the task is hidden.
void EventTask::LateUpdate() {
    StepShake();
    LateExecute();
    ApplyToElements();
    if (clip_.HasClips()) {
        clip_.Step();
        clip_.Update();
    }
}

void EventTask::PlayClip(int32_t clip, bool loop) {
    clip_.Start(clip, loop ? 0 : 1, 0.0f, -1.0f, 1.0f, 1.0f);
    clip_.RequestStart();
    clip_.Update();
}

EventWork* EventTask::ShakeStart(const ShakeDesc& desc, int32_t fadeIn, int32_t hold, int32_t fadeOut) {
    shake_.SetCurrentWave(desc);
    shake_.Start(fadeIn, hold, fadeOut);
    shakeWork_.busy = 1;
    shakeWork_.skip = 0;
    return &shakeWork_;
}

EventWork* EventTask::ShakeEnd(int32_t fadeOut) {
    shake_.End(fadeOut);
    // Asked after End, so a shake that stops at once leaves nothing to wait for.
    shakeWork_.busy = shake_.IsActive() ? 1 : 0;
    return &shakeWork_;
}

EventWork* EventTask::ShakeChange(const ShakeDesc& desc, int32_t crossFade) {
    shake_.ChangeWave(desc, crossFade);
    // The change has its own record, so a cross-fade can be waited for or skipped without ending
    // the shake.
    shakeChangeWork_.busy = shake_.IsCrossFading() ? 1 : 0;
    shakeChangeWork_.skip = 0;
    return &shakeChangeWork_;
}

EventWork& GlobalShakeWork() {
    // A function static is made on first use and keeps its address, so the pointers returned by
    // the calls below stay good when tasks go away.
    static EventWork work;
    return work;
}

namespace {
EventWork& GlobalShakeChangeWork() {
    static EventWork work;
    return work;
}
}  // namespace

void StepGlobalShake() {
    ScreenShake& s = GlobalShake();
    EventWork& w = GlobalShakeWork();
    EventWork& c = GlobalShakeChangeWork();
    if (!s.IsActive() || s.IsHeld()) w.busy = 0;
    if (!s.IsCrossFading()) c.busy = 0;
    if (w.skip) {
        if (s.IsActive()) s.End(0);
        w.busy = w.skip = 0;
    }
    if (c.skip) {
        s.CompleteCrossFade();
        c.busy = c.skip = 0;
    }
    s.Step();
    // Asked again after the step so that a shake ending in it frees its waiter at once; a task's
    // own shake reports that one step later.
    if (!s.IsActive()) w.busy = 0;
}

EventWork* GlobalShakeStart(const ShakeDesc& desc, int32_t fadeIn, int32_t hold, int32_t fadeOut) {
    // The wave is set first so that the shake starts with the new shape.
    GlobalShake().SetCurrentWave(desc);
    GlobalShake().Start(fadeIn, hold, fadeOut);
    GlobalShakeWork().busy = 1;
    GlobalShakeWork().skip = 0;
    return &GlobalShakeWork();
}

EventWork* GlobalShakeEnd(int32_t fadeOut) {
    GlobalShake().End(fadeOut);
    GlobalShakeWork().busy = GlobalShake().IsActive() ? 1 : 0;
    return &GlobalShakeWork();
}

EventWork* GlobalShakeChange(const ShakeDesc& desc, int32_t crossFade) {
    GlobalShake().ChangeWave(desc, crossFade);
    GlobalShakeChangeWork().busy = GlobalShake().IsCrossFading() ? 1 : 0;
    GlobalShakeChangeWork().skip = 0;
    return &GlobalShakeChangeWork();
}

}  // namespace kdcs::event

/*
 * Loads a menu screen's layout, turns its entries into item tasks and runs them frame by frame. A
 * manager is made by kind, given its layout with RequestLoad or HoldLayout, and becomes live in
 * Initialise, which builds the items, links parents and creates the help box. After that the Step
 * methods handle input, and the LateUpdate methods play steps, animations and fades into the
 * sprites, place the labels and drive the help box. Items refer to the manager's layout data, so
 * their lifetimes are tied together. A MenuInfo holds the values, cursor and group that items and
 * manager share.
 */
#include "frontend/menu/MenuFramework.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/Application.h"
#include "text/CockpitFont.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "app/ViewSettings.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextLight.h"
#include "engine/NextShader.h"
#include "engine/NextView.h"
#include "engine/NextScene.h"
#include "effects/particle/ParticleTask.h"
#include "frontend/widgets/TextBox.h"

namespace kdcs::menu {

namespace {

// Items take this as their task priority; the order of drawing comes from each layout entry's own
// priority, which Setup passes to the scene.
constexpr uint32_t kItemTaskPriority = 1000;
constexpr uint32_t kTopMarkerPriority = 1000;
constexpr uint32_t kEndMarkerPriority = 2000;
// A parent chain longer than this is a cycle the link refused.
constexpr int kMaxParentDepth = 64;

INextSpriteManager* AppBatch() {
    CApplication* app = GetApplication();
    return app ? app->GetSpriteManager() : nullptr;
}

// A label's text: the font draws with the sprite batch of its own, so the
// items' batch is closed around it and opened again after.
class LabelScene final : public CockpitFont {
public:
    explicit LabelScene(int font) : CockpitFont(font) { SetEnabled(true); }
    void Draw(CNextGraphic* graphic) override {
        CApplication* app = GetApplication();
        CNextSpriteManager* batch = app ? app->GetSpriteManager() : nullptr;
        // The batch is reopened only if it was open on entry, so a label drawn outside a batch
        // does not leave one begun behind it.
        const bool begun = batch && batch->IsBegun();
        if (begun) batch->End();
        Render(graphic);
        if (begun) batch->Begin(true, false);
    }
};

}  // namespace

void MenuParticles::Clear() {
    if (CParticleTask* task = CParticleTask::Get()) task->Clear();
}

// Negative arguments become 0 before the cast to unsigned; -1 would otherwise turn into
// 4294967295.
void MenuParticles::SpawnAtScreen(int32_t kind, float x, float y, int32_t argument, int32_t further) {
    NextCamera::ScreenToWorld(kind, x, y, static_cast<uint32_t>(std::max(argument, 0)),
                              static_cast<uint32_t>(std::max(further, 0)), true, true, false);
}

MenuParticles& GetMenuParticles() {
    static MenuParticles particles;
    return particles;
}

// ---------------------------------------------------------------------------
// MenuInfo
// ---------------------------------------------------------------------------

void MenuInfo::StepWrap(void* record, int32_t delta) {
    int32_t value = 0, minimum = 0, maximum = 0;
    GetValue(record, &value, &minimum, &maximum);
    if (maximum < minimum) return;
    // Computed in 64 bits so that neither the span of a full int32 range nor value plus delta can
    // overflow.
    const int64_t span = int64_t{maximum} - minimum + 1;
    int64_t offset = (int64_t{value} + delta - minimum) % span;
    // The remainder of a negative number is negative in C++, so it is lifted back into range. With
    // a range of 0 to 9, value 0 and delta -1 give -1, then 9; value 9 and delta 1 give 0.
    if (offset < 0) offset += span;
    SetValue(record, static_cast<int32_t>(minimum + offset));
}

// Like StepWrap, but stops at the ends: value 8 of 0 to 9 with delta 5 stays at 9. An empty range
// (maximum below minimum) leaves the record untouched, which also keeps std::clamp within its
// precondition.
void MenuInfo::StepClamp(void* record, int32_t delta) {
    int32_t value = 0, minimum = 0, maximum = 0;
    GetValue(record, &value, &minimum, &maximum);
    if (maximum < minimum) return;
    const int64_t moved = std::clamp<int64_t>(int64_t{value} + delta, minimum, maximum);
    SetValue(record, static_cast<int32_t>(moved));
}

// Saves the present cursor and group for LeaveGroup and only notes the new ones; they take effect
// when ApplyPending runs, so code later in the same frame still sees the old group. Group 0 is the
// root and cannot be entered.
void MenuInfo::EnterGroup(int32_t newGroup) {
    if (newGroup == 0) return;
    cursorStack.push_back(cursor);
    groupStack.push_back(group);
    pendingCursor = 0;
    // The cursor starts on the first enabled row, or on 0 if none is enabled.
    for (int32_t i = 0; i <= kMaxItems; ++i)
        if (IsEnabled(i)) {
            pendingCursor = i;
            break;
        }
    pendingGroup = newGroup;
    pendingChange = 1;
}

void MenuInfo::ApplyPending() {
    if (!pendingChange) return;
    cursor = pendingCursor;
    group = pendingGroup;
    pendingChange = 0;
}

// The counterpart of EnterGroup: pops one saved cursor and group and leaves the change pending. At
// the root, or with nothing saved, there is no group to return to, so it asks for the screen to be
// left instead.
void MenuInfo::LeaveGroup() {
    if (group == 0 || cursorStack.empty() || groupStack.empty()) {
        exitRequested = 1;
        return;
    }
    pendingCursor = cursorStack.back();
    cursorStack.pop_back();
    pendingGroup = groupStack.back();
    groupStack.pop_back();
    pendingChange = 1;
}

// Answers the slot given to the item, or -1 when the table is full. A null item still takes a
// slot, with a null record, so items and records stay parallel.
int32_t MenuInfo::AddItem(MenuTaskBase* item) {
    if (count >= kMaxItems || count < 0) return -1;
    items[count] = item;
    records[count] = item ? item->valueRecord : nullptr;
    return count++;
}

// ---------------------------------------------------------------------------
// MenuTaskBase
// ---------------------------------------------------------------------------

MenuTaskBase::MenuTaskBase(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CNextTask(manager, scene, priority, "MenuItem") {
    // The sprite keeps a pointer to this task's own rectangle, so later changes to rect_ reach it
    // without another call.
    sprite_.SetRect(&rect_);
}

// The label belongs to this task and is taken out of the scene before it is deleted; the sprite is
// a member and is detached too, so the scene holds no pointer into freed memory.
MenuTaskBase::~MenuTaskBase() {
    if (label_) {
        label_->Detach();
        delete label_;
    }
    steps_.clear();
    sprite_.Detach();
}

// The task frees itself when it dies, so items must be created with new and never deleted by the
// manager.
void MenuTaskBase::OnDead() { delete this; }

void MenuTaskBase::Step() {
    // UpdateItem reports input by changing the counter; comparing it before and after turns that
    // into a flag, which is not cleared here.
    const int32_t before = inputCounter_;
    UpdateItem();
    if (inputCounter_ != before) inputChanged_ = 1;
}

void MenuTaskBase::LateUpdate() {
    LateUpdateItem();
    // Advance comes before DrawLabel because the label is placed from the sprite position that
    // Advance has just set.
    Advance();
    DrawLabel();
}

uint32_t MenuTaskBase::ColorByte(float v) {
    if (v >= 1.0f) return 255;
    if (v <= 0.0f) return 0;
    // Rounds to the nearest byte: 0.5 gives 127.5 + 0.5, so 128.
    return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

// Resets the item to its layout entry and puts its sprite into the scene. Positions are still
// absolute here; LinkParent later makes those of child items relative.
void MenuTaskBase::Setup(CMenuSpriteData* data, const MenuSpriteItem& entry) {
    data_ = data;
    entry_ = entry;
    flags_ = entry.visible ? uint32_t{kItemActive} : 0u;
    if (entry.stencilRole == 1) sprite_.SetStencilWriter(true, static_cast<int32_t>(entry.stencilRef));
    else if (entry.stencilRole == 2) sprite_.SetStencilMasked(true, static_cast<int32_t>(entry.stencilRef));
    sprite_.SetBlend(static_cast<int32_t>(entry.blend));
    drawPriority_ = static_cast<uint32_t>(entry.priority);
    rect_.SetFromKey(entry);
    if (entry.picture != -1 && data) {
        sprite_.SetAnime(entry.picture, data->GetItemSprite(entry.picture));
        // An entry without a usable size of its own takes the whole rectangle of its picture.
        if (rect_.width == 0 || rect_.height == 0) {
            int32_t x = 0, y = 0, w = 0, h = 0;
            data->GetItemRect(entry.picture, &x, &y, &w, &h);
            rect_.Set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w),
                      static_cast<uint32_t>(h));
        }
    }
    if (CNextScene* scene = GetScene()) scene->InsertByPriority(&sprite_, drawPriority_);
    extraX = extraY = extraZ = 0;
    posX_ = entry.x, posY_ = entry.y, depth_ = entry.z;
    scaleX_ = scaleY_ = 1.0f;
    entryScaleX_ = entry.scaleX, entryScaleY_ = entry.scaleY;
    rotation_ = entry.rotation * kDegrees;
    rotationSpeed_ = entry.rotationSpeed * kDegrees;
    r_ = g_ = b_ = 1.0f, a_ = entry.alpha;
    fadeActive_ = 0, fadeLength_ = 1.0f;
    wait_ = 0, nextStep_ = 0, currentStep_ = -1, animTime_ = 0;
    particleCountdown_ = -1;
    sprite_.SetPosition(posX_, posY_);
}

void MenuTaskBase::LinkParent(const std::vector<MenuTaskBase*>& items) {
    parent_ = nullptr;
    const int32_t index = entry_.parent;
    if (index < 0) return;
    // Links are made one item at a time, so the last link of a loop is the one refused. If item 3
    // names 5 and item 5 names 3, item 3 is linked first; item 5 then finds itself above 3 and
    // stays without a parent.
    MenuTaskBase* parent = static_cast<size_t>(index) < items.size() ? items[static_cast<size_t>(index)] : nullptr;
    // A parent whose chain comes back here would make the walk endless.
    for (MenuTaskBase* p = parent; p; p = p->parent_)
        if (p == this) {
            NextDebug::Printf("menu: item parent %d closes a cycle; not linked\n", index);
            parent = nullptr;
            break;
        }
    if (parent) {
        parent_ = parent;
        inheritVisible_ = 1, inheritScale_ = 0;
    }
    // The layout position becomes the offset from the parent, and posX_ and posY_ start again at 0
    // as the item's own movement on top of it. Running this twice would lose the offset.
    baseX_ = posX_, baseY_ = posY_, baseZ_ = depth_;
    posX_ = posY_ = 0;
}

// Only arms the step: its animation starts in Advance once the wait has run out. Until then the
// item is hidden if the step says so. An index outside the list changes nothing.
void MenuTaskBase::StartStep(int32_t k) {
    if (k < 0 || static_cast<size_t>(k) >= steps_.size()) return;
    currentStep_ = k;
    nextStep_ = k + 1;
    wait_ = steps_[static_cast<size_t>(k)].delay;
    visible_ = steps_[static_cast<size_t>(k)].hideWhileWaiting == 0 ? 1 : 0;
    flags_ &= ~kItemLooping;
}

void MenuTaskBase::StartAnimation(uint32_t index, bool loop, float speed) {
    const CMenuSpriteAnimList* list = data_ ? &data_->Anims() : nullptr;
    if (!list || index >= list->Count()) return;
    // An animation cut short may leave its values behind, so the field its track drove goes back
    // to the neutral or layout value before the new one starts.
    if (flags_ & kItemAnimating) {
        if (flags_ & kItemScaleTrack) scaleX_ = 1.0f, scaleY_ = 1.0f;
        else if (flags_ & kItemRotationTrack) rotation_ = entry_.rotation * kDegrees;
        else if (flags_ & kItemColorTrack) r_ = g_ = b_ = 1.0f, a_ = entry_.alpha;
    }
    anim_ = MenuSpriteAnim(list, index);
    animTime_ = 0;
    speed_ = speed;
    flags_ |= kItemAnimating;
    flags_ = loop ? (flags_ | kItemLooping) : (flags_ & ~kItemLooping);
    // The track flags tell Advance and DrawLabel which parts of out_ to apply, so those of the
    // previous animation must go before the new ones are set.
    flags_ &= ~(kItemPositionTrack | kItemScaleTrack | kItemRotationTrack | kItemColorTrack);
    if (anim_.HasTrack(0)) flags_ |= kItemPositionTrack;
    if (anim_.HasTrack(1)) flags_ |= kItemScaleTrack;
    if (anim_.HasTrack(2)) flags_ |= kItemRotationTrack;
    if (anim_.HasTrack(4)) flags_ |= kItemColorTrack;
    out_ = MenuAnimValues{};
}

bool MenuTaskBase::SetSprite(int32_t index, bool fade, int32_t length) {
    if (!data_ || index < 0) return false;
    INextTex* texture = data_->GetItemSprite(index);
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (!texture || !data_->GetItemRect(index, &x, &y, &w, &h)) return false;
    // Asking for the picture already shown succeeds without touching a fade in progress, so
    // callers may repeat the request each frame.
    if (sprite_.GetPictureIndex() == index) return true;
    sprite_.SetAnime(index, texture);
    rect_.Set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    if (fade) {
        fadeActive_ = 1;
        fadeCounter_ = 0;
        // The length is used as a divisor in Advance, so zero or less becomes one frame.
        fadeLength_ = length <= 0 ? 1.0f : static_cast<float>(length);
        fadeFlags_ = CMenuSprite::kFadeCross;
    }
    return true;
}

void MenuTaskBase::SetParticle(int32_t kind, int32_t countdown, int32_t argument, float dx, float dy) {
    particleKind_ = kind, particleCountdown_ = countdown, particleArgument_ = argument;
    particleX_ = dx, particleY_ = dy;
}

void MenuTaskBase::MoveX(float dx) {
    entry_.x += dx;
    // A child is placed from its base offset, which Advance multiplies by the parent's scale; a
    // free item moves by its own position.
    if (parent_) baseX_ += dx;
    else posX_ += dx;
}

// The scene is ordered by priority, so the sprite is taken out and inserted again. An existing
// label keeps its old place until SetLabel is called again.
void MenuTaskBase::SetDrawPriority(uint32_t priority) {
    drawPriority_ = priority;
    sprite_.Detach();
    if (CNextScene* scene = GetScene()) scene->InsertByPriority(&sprite_, priority);
}

// Walks up the parents and answers true at the first one that is invisible or inactive. An item
// still waiting for its step ignores its parents, and the walk ends at a parent that is itself
// waiting or does not inherit visibility.
bool MenuTaskBase::IsHiddenByParent() const {
    if (!parent_ || !inheritVisible_ || wait_ >= 1) return false;
    int depth = 0;
    for (const MenuTaskBase* p = parent_; p && depth < kMaxParentDepth; p = p->parent_, ++depth) {
        if (!p->visible_ || !(p->flags_ & kItemActive)) return true;
        if (!p->inheritVisible_ || p->wait_ >= 1) break;
    }
    return false;
}

// Multiplies the layout scale, the item's own scale, the parent's if inherited, and the
// animation's: 2.0 x 1.5 x 0.5 gives 1.5. The recursion ends because LinkParent refuses cycles.
float MenuTaskBase::EffectiveScaleX() const {
    float s = entryScaleX_ * scaleX_;
    if (inheritScale_ && parent_) s *= parent_->EffectiveScaleX();
    if (flags_ & kItemScaleTrack) s *= out_.scaleX;
    return s;
}

float MenuTaskBase::EffectiveScaleY() const {
    float s = entryScaleY_ * scaleY_;
    if (inheritScale_ && parent_) s *= parent_->EffectiveScaleY();
    if (flags_ & kItemScaleTrack) s *= out_.scaleY;
    return s;
}

// One frame of the item: steps, animation, fade, then the sprite's final values, rotation and
// particle. An inactive item stops at once, so its waits, animation and particle countdown stand
// still until it is active again.
void MenuTaskBase::Advance() {
    if (!(flags_ & kItemActive)) {
        sprite_.SetShown(false);
        return;
    }
    sprite_.SetShown(true);
    frame_ += 1.0f;
    // Steps: the current one starts its animation once its wait is over.
    if (currentStep_ >= 0 && static_cast<size_t>(currentStep_) < steps_.size() && wait_ >= 0) {
        bool skipped = false;
        // A wait of 2 is counted down on two frames and the animation starts on the third.
        // Clearing currentStep_ then keeps the step from starting twice.
        if (wait_ == 0) {
            visible_ = 1;
            const MenuSpriteStep step = steps_[static_cast<size_t>(currentStep_)];
            currentStep_ = -1;
            if (data_ && step.animation < data_->Anims().Count()) {
                StartAnimation(step.animation, step.loop != 0, step.speed);
            } else {
                // The step names no animation of the layout: the next one
                // follows as if it had ended.
                if (static_cast<size_t>(nextStep_) < steps_.size()) {
                    StartStep(nextStep_);
                    // The next step has just set its own wait; counting it down in the same frame
                    // would shorten it by one.
                    skipped = true;
                }
            }
        }
        if (!skipped) --wait_;
    }
    if ((flags_ & kItemAnimating) && anim_.IsValid()) {
        // Evaluated before the time moves on, so the first frame shows time 0. With length 10 and
        // speed 1 the times 0 to 10 are shown, and the animation ends as the time reaches 11.
        anim_.Evaluate(animTime_, &out_);
        animTime_ += speed_;
        if (animTime_ > static_cast<float>(anim_.GetLength()) && !(flags_ & kItemLooping)) {
            // The track flags stay set, so the last values in out_ go on being applied and the
            // item holds its final pose. If another step is listed, it is armed now.
            flags_ &= ~kItemAnimating;
            anim_ = MenuSpriteAnim();
            if (static_cast<size_t>(nextStep_) < steps_.size()) StartStep(nextStep_);
        }
    }
    if (fadeActive_) {
        // For a length of 10 the sprite gets 0.1 on the first frame and 1.0 on the tenth; on the
        // eleventh the counter passes the length and the fade is over.
        fadeCounter_ += 1.0f;
        if (fadeLength_ < fadeCounter_) fadeActive_ = 0;
    }
    rect_.Update();
    if (!visible_ || IsHiddenByParent()) {
        sprite_.SetShown(false);
    } else {
        sprite_.SetFade(fadeActive_ ? fadeFlags_ : 0, fadeActive_ ? fadeCounter_ / fadeLength_ : 0.0f);
        const float sx = EffectiveScaleX(), sy = EffectiveScaleY();
        sprite_.SetScale(sx, sy);
        float rot = rotation_;
        if (flags_ & kItemRotationTrack) rot += out_.rotation * kDegrees;
        sprite_.SetRotation(rot);
        float x = extraX + posX_, y = extraY + posY_;
        if (parent_) {
            // The parent's scale always spreads the child's offset, even when the child does not
            // inherit it for its own size. An offset of 100 under a parent scaled by 0.5 lands 50
            // from the parent.
            x += parent_->GetPositionX() + baseX_ * parent_->EffectiveScaleX();
            y += parent_->GetPositionY() + baseY_ * parent_->EffectiveScaleY();
        }
        if (flags_ & kItemPositionTrack) x += out_.x, y += out_.y;
        sprite_.SetPosition(x, y);
        sprite_.SetZ(0.0f);
        float r = r_, g = g_, b = b_, a = a_;
        if (flags_ & kItemColorTrack) r *= out_.r, g *= out_.g, b *= out_.b, a *= out_.a;
        // Packed as ARGB, alpha in the top byte.
        sprite_.SetColor(ColorByte(a) << 24 | ColorByte(r) << 16 | ColorByte(g) << 8 | ColorByte(b));
    }
    rotation_ += rotationSpeed_;
    // Counts down on hidden frames as well. At 0 the particle is spawned relative to the sprite's
    // last position, and the step to -1 makes it a single shot.
    if (particleCountdown_ >= 0) {
        if (particleCountdown_ == 0)
            GetMenuParticles().SpawnAtScreen(particleKind_, sprite_.GetX() + particleX_, sprite_.GetY() + particleY_,
                                             particleArgument_, 0);
        --particleCountdown_;
    }
}

void MenuTaskBase::DrawLabel() {
    if (!label_) return;
    // The text is cleared before the visibility test, so an item that has just been hidden does
    // not leave last frame's label on screen.
    label_->ClearText();
    if (IsHiddenByParent() || !visible_ || !(flags_ & kItemActive) || !labelText_[0]) return;
    // The label is centred vertically on its point: a line height of 24 at scale 0.5 gives 12, so
    // the text starts 6 above it.
    const int32_t lineHeight = static_cast<int32_t>(static_cast<float>(label_->GetLineHeight(-1)) * labelScale_);
    const int32_t x = static_cast<int32_t>(sprite_.GetX() + labelX_);
    const int32_t y = static_cast<int32_t>(sprite_.GetY() + labelY_) - lineHeight / 2;
    float r = r_, g = g_, b = b_, a = a_;
    if (flags_ & kItemColorTrack) r *= out_.r, g *= out_.g, b *= out_.b, a *= out_.a;
    // The label colour is multiplied by the item's, so the text fades and tints along with the
    // sprite.
    const uint32_t colour = ColorByte(a * labelA_) << 24 | ColorByte(r * labelR_) << 16 |
                            ColorByte(g * labelG_) << 8 | ColorByte(b * labelB_);
    label_->SetProportional(labelFlag_ != 0);
    switch (labelAlign_) {
    case 1: label_->DrawTextCenteredScaled(labelText_, x, y, colour, labelScale_, labelScale_); break;
    case 2: label_->DrawTextRightScaled(labelText_, x, y, colour, labelScale_, labelScale_); break;
    default: label_->DrawTextScaled(labelText_, x, y, colour, labelScale_, labelScale_); break;
    }
}

void MenuTaskBase::SetLabel(const char* text, uint32_t argb, float scale, float x, float y, float z,
                            int32_t priority, int32_t font, int32_t flag) {
    // -1 places the label just above the item's sprite in drawing order.
    const uint32_t p = priority == -1 ? drawPriority_ + 1 : static_cast<uint32_t>(priority);
    if (label_) {
        if (label_->GetFont() != font) label_->SetFont(font);
        if (label_->GetPriority() != p) {
            label_->Detach();
            if (CNextScene* scene = GetScene()) scene->InsertByPriority(label_, p);
        }
    } else {
        label_ = new (std::nothrow) LabelScene(font);
        if (label_ && label_->SetCapacity(1) && GetScene()) GetScene()->InsertByPriority(label_, p);
    }
    const size_t kept = text ? CockpitCutBytes(text, sizeof labelText_ - 1) : 0;
    // memmove rather than memcpy, since the caller may pass this item's own label text, which
    // overlaps the target. The cut leaves one byte for the terminator.
    std::memmove(labelText_, text ? text : "", kept);
    labelText_[kept] = '\0';
    labelR_ = static_cast<float>((argb >> 16) & 255) / 255.0f;
    labelG_ = static_cast<float>((argb >> 8) & 255) / 255.0f;
    labelB_ = static_cast<float>(argb & 255) / 255.0f;
    labelA_ = static_cast<float>(argb >> 24) / 255.0f;
    labelScale_ = scale;
    labelX_ = x, labelY_ = y, labelZ_ = z;
    labelFlag_ = flag;
}

// A null pointer leaves its field as the layout set it.
void MenuTaskBase::SetEntryLabelFields(const float* a, const float* b, const float* c, const float* d) {
    const float* values[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        if (values[i]) entry_.label[i] = *values[i];
}

// ---------------------------------------------------------------------------
// MenuManagerTaskBase
// ---------------------------------------------------------------------------

MenuManagerTaskBase::MenuManagerTaskBase(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CNextTask(manager, scene, priority, "MenuMgr") {}

MenuManagerTaskBase::~MenuManagerTaskBase() {
    // The items and the help box live in the same task manager and die with
    // it; none may keep reading the layout.
    for (MenuTaskBase* item : items_)
        if (item) item->SetOwner(nullptr);
    top_.Detach();
    end_.Detach();
    if (data_) data_->Release();
}

void MenuManagerTaskBase::OnDead() {
    ReleaseScreen();
    delete this;
}

void MenuManagerTaskBase::Step() {
    if (!initialised_) return;
    const int32_t before = inputCounter_;
    UpdateMenu();
    if (inputCounter_ != before) inputChanged_ = 1;
}

void MenuManagerTaskBase::LateUpdate() {
    if (!initialised_) return;
    LateUpdateMenu();
    DriveHelp();
}

// Supplies the layout from memory instead of a file. The bytes are copied, so the caller keeps its
// own, and loaded_ keeps a later RequestLoad from replacing them. Sizes above INT32_MAX are
// refused because the buffer stores its size as int32_t.
void MenuManagerTaskBase::HoldLayout(const uint8_t* bytes, size_t size) {
    if (!data_) data_.reset(new (std::nothrow) CMenuSpriteData);
    if (!data_ || !bytes || size == 0 || size > INT32_MAX) return;
    NextBuffer* buffer = data_->FileBuffer();
    NextBuffer::Free(buffer);
    buffer->data = static_cast<uint8_t*>(std::malloc(size));
    if (!buffer->data) return;
    std::memcpy(buffer->data, bytes, size);
    buffer->size = static_cast<int32_t>(size);
    RequestExtraFiles();
    loaded_ = 1;
}

CNextGraphic* MenuManagerTaskBase::Graphic() const { return graphic_ ? graphic_ : GetGraphic(); }
INextSpriteManager* MenuManagerTaskBase::Batch() const { return batch_ ? batch_ : AppBatch(); }

// Loads once and answers true even if the file could not be read; Initialise finds that out when
// Parse fails, and carries on without items.
bool MenuManagerTaskBase::RequestLoad() {
    if (loaded_) return true;
    if (!data_) data_.reset(new (std::nothrow) CMenuSpriteData);
    if (data_ && !path_.empty()) data_->Load(path_.c_str());
    RequestExtraFiles();
    loaded_ = 1;
    return true;
}

MenuTaskBase* MenuManagerTaskBase::CreateItemTask(const MenuSpriteItem&) {
    return new (std::nothrow) MenuTaskBase(GetManager(), GetScene(), kItemTaskPriority);
}

void ApplyMainMenuLayoutShift(std::vector<MenuSpriteItem>& entries) {
    // Screens are all passed through here, so the entry count is what limits the shift to one
    // layout.
    if (entries.size() != 89) return;
    // Taken before the loop, which changes entry 6 itself. With entry 5 at 200 and entry 6 at
    // 240.5 the shift is 40, and entry 6 ends at 200.5.
    const float d = std::trunc(entries[6].y - entries[5].y);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i >= 6 && i <= 9) entries[i].y -= d;
        if (entries[i].type == 8 || entries[i].type == 9) entries[i].y -= 40.0f;
    }
}

// Builds the screen once; further calls answer true without doing anything. initialised_ is set at
// the very end, so Step and LateUpdate stay idle until the items, links and help box exist.
bool MenuManagerTaskBase::Initialise() {
    if (initialised_) return true;
    std::vector<MenuSpriteItem> entries;
    if (data_ && data_->Parse(Graphic())) {
        const CMenuSpriteDataList& list = data_->Items();
        entries.reserve(list.Count());
        for (uint32_t i = 0; i < list.Count(); ++i) entries.push_back(list.Item(i));
    } else {
        NextDebug::Printf("menu: layout %s could not be read; the screen has no items\n", path_.c_str());
    }
    BuildExtra();
    ApplyMainMenuLayoutShift(entries);
    INextSpriteManager* batch = Batch();
    items_.reserve(entries.size());
    for (const MenuSpriteItem& entry : entries) {
        MenuTaskBase* item = CreateItemTask(entry);
        if (!item) continue;
        item->SetOwner(this);
        item->Sprite().SetManager(batch);
        item->Setup(data_.get(), entry);
        items_.push_back(item);
    }
    if (CNextScene* scene = GetScene()) {
        top_.SetManager(batch);
        end_.SetManager(batch);
        // The two markers share the items' batch and stand at priorities 1000 and 2000 in the same
        // scene as the item sprites.
        scene->InsertByPriority(&top_, kTopMarkerPriority);
        scene->InsertByPriority(&end_, kEndMarkerPriority);
        top_.SetEnabled(true);
        end_.SetEnabled(true);
    }
    // A separate pass, because an entry may name a parent that comes later in the layout.
    for (MenuTaskBase* item : items_) item->LinkParent(items_);
    MenuInfo* info = GetMenuInfo();
    for (MenuTaskBase* item : items_) item->SetMenuInfo(info);
    for (MenuTaskBase* item : items_) item->SetVisible(true);
    help_ = ZQTextBoxTask::Create(GetManager(), GetScene(), 1100, 50000, false);
    if (help_) help_->SetDefaults();
    // Called after items, parents and help box are ready, so a derived screen can use them here.
    OnInitialised();
    initialised_ = 1;
    return true;
}

// Only records the wish; DriveHelp acts on it in LateUpdate. A negative message means no help is
// wanted.
void MenuManagerTaskBase::SetHelp(int32_t message, int32_t guide, int32_t hide) {
    helpMessage_ = message, helpGuide_ = guide, helpHide_ = hide;
    helpWanted_ = message >= 0 ? 1 : 0;
}

void MenuManagerTaskBase::ClearHelp() { helpWanted_ = 0, helpMessage_ = -1, helpGuide_ = 0, helpHide_ = 0; }

void MenuManagerTaskBase::ShowHelp(int32_t message, int32_t guide) {
    helpMessage_ = message, helpGuide_ = guide;
    helpWanted_ = 1, helpHide_ = 0;
}

void MenuManagerTaskBase::DriveHelp() {
    if (!help_) return;
    if (!helpWanted_) {
        if (help_->IsOpen() || help_->IsOpening()) help_->Close();
        return;
    }
    // The message is passed on only when it differs from the one the box holds, so an unchanged
    // help line is not set again each frame.
    if (helpMessage_ >= 0 && helpMessage_ != help_->GetMessage()) help_->SetMessage(helpMessage_);
    if (help_->IsOpen() || help_->IsOpening()) help_->SetGuideKind(helpGuide_);
    // Hiding is a close followed by a reopening: once the box is closed the request is dropped,
    // and the next frame opens it again as long as help is still wanted.
    if (helpHide_) {
        if (help_->IsOpen() || help_->IsOpening()) help_->Close();
        if (help_->IsClosed()) helpHide_ = 0;
    } else if (help_->IsClosed() || help_->IsClosing()) {
        help_->Open(helpGuide_, 2, 2);
    }
}

MenuTaskBase* MenuManagerTaskBase::Item(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < items_.size() ? items_[static_cast<size_t>(index)] : nullptr;
}

// Replaces whatever steps the item had with a single one at normal speed. An unknown item or
// animation is ignored and leaves the running steps alone.
void MenuManagerTaskBase::PlayItemAnimation(int32_t item, int32_t animation, int32_t loop, int32_t wait,
                                            int32_t hidden) {
    MenuTaskBase* task = Item(item);
    if (!task || animation < 0 || !data_ || static_cast<uint32_t>(animation) >= data_->Anims().Count()) return;
    task->ClearSteps();
    task->AddStep(MenuSpriteStep{static_cast<uint32_t>(animation), wait, static_cast<uint32_t>(hidden), 1.0f,
                                 static_cast<uint32_t>(loop)});
    task->StartStep(0);
}

// Starts the effect's steps on its target items and answers the length of the longest chain, or 0
// for an unknown effect. Animation speeds and loops are not counted in.
int32_t MenuManagerTaskBase::PlayEffect(int32_t effect) {
    if (!data_ || effect < 0) return 0;
    const CMenuSpriteEffectList& effects = data_->Effects();
    if (static_cast<uint32_t>(effect) >= effects.Count()) return 0;
    const uint32_t e = static_cast<uint32_t>(effect);
    int64_t longest = 0;
    for (uint32_t k = 0; k < effects.ItemCount(e); ++k) {
        // Capping the unsigned target keeps the cast from going negative; a huge value simply
        // finds no item.
        MenuTaskBase* task = Item(static_cast<int32_t>(std::min<uint32_t>(effects.ItemTarget(e, k), INT32_MAX)));
        if (!task) continue;  // an effect item beyond the layout's entries
        task->ClearSteps();
        int64_t length = 0;
        for (uint32_t s = 0; s < effects.StepCount(e, k); ++s) {
            const MenuSpriteStep step = effects.Step(e, k, s);
            task->AddStep(step);
            const MenuSpriteAnim anim(&data_->Anims(), step.animation);
            // Steps of delay 5 with length 20 and delay 0 with length 10 add up to 35. A step
            // without a valid animation adds its delay alone, as Advance passes straight on from
            // it.
            length += int64_t{std::max(step.delay, 0)} + (anim.IsValid() ? anim.GetLength() : 0);
        }
        task->StartStep(0);
        longest = std::max(longest, length);
    }
    return static_cast<int32_t>(std::min<int64_t>(longest, INT32_MAX));
}

void MenuManagerTaskBase::SetItemSprite(int32_t item, int32_t sprite, int32_t fade, int32_t length) {
    if (MenuTaskBase* task = Item(item)) task->SetSprite(sprite, fade != 0, length);
}

void MenuManagerTaskBase::SetItemParticle(int32_t kind, int32_t item, int32_t countdown, int32_t argument, float dx,
                                          float dy) {
    if (MenuTaskBase* task = Item(item)) task->SetParticle(kind, countdown, argument, dx, dy);
}

void MenuManagerTaskBase::SetItemsVisible(bool visible) {
    for (MenuTaskBase* item : items_) item->SetVisible(visible);
}

// ---------------------------------------------------------------------------
// Kinds
// ---------------------------------------------------------------------------

namespace {

// Indexed by menu kind, so the order is fixed; kinds 5 and 6 share one layout.
const char* const kLayoutFiles[kMenuKinds] = {
    "mainmenu.bin", "option.bin", "gallery.bin", "story_ending.bin", "matching.bin",
    "result.bin",   "result.bin", "arcade_ending.bin", "auto_save.bin",
};
MenuManagerMaker g_makers[kMenuKinds] = {};

}  // namespace

// A later registration for the same kind replaces the earlier one, and a null maker makes
// CreateMenuManager answer null for it.
bool RegisterMenuManagerKind(int32_t kind, MenuManagerMaker maker) {
    if (kind < 0 || kind >= kMenuKinds) return false;
    g_makers[kind] = maker;
    return true;
}

const char* MenuKindLayoutFile(int32_t kind) { return kind >= 0 && kind < kMenuKinds ? kLayoutFiles[kind] : ""; }

MenuManagerTaskBase* CreateMenuManager(int32_t kind, INextTaskManager* manager, CNextScene* scene,
                                       uint32_t priority) {
    if (kind < 0 || kind >= kMenuKinds || !g_makers[kind]) return nullptr;
    MenuManagerTaskBase* screen = g_makers[kind](manager, scene, priority);
    if (!screen) return nullptr;
    // The language is read at creation, so a change of language does not alter the path of a
    // screen that already exists.
    screen->SetLayoutFile(MenuKindLayoutPath(kind, GetKDCSInfo().language).c_str());
    return screen;
}

std::string MenuKindLayoutPath(int32_t kind, int32_t language) {
    // The gallery, its staff rolls and the result screens have words on
    // their plates: each language's own pack, English for a language
    // outside the seven.
    const bool words = kind == 2 || kind == 3 || kind == 5 || kind == 6 || kind == 7;
    const char* code = words ? LanguageSuffix(language) : nullptr;
    // Kind 0 gives "data/menu/menu_eng/mainmenu.bin" whatever the language.
    return std::string("data/menu/menu_") + (code ? code : "eng") + "/" + MenuKindLayoutFile(kind);
}

void SetMenuView(CNextGraphic* graphic, bool withFog) {
    if (!graphic) return;
    if (CNextView* view = graphic->CurrentView()) {
        // Dividing by the aspect narrows the angle on wider views: an aspect of 1.5 gives about
        // 0.524.
        view->fov = 0.7853982f / view->aspect;
        view->eye = m3d::Vec3(0.0f, 12.89f, -64.44f);
        view->pitch = view->yaw = 0.0f;
        view->Apply(false);
    }
    CNextLightManager* lights = graphic->LightManager();
    if (lights) {
        CNextLight& light = lights->Light(0);
        light.position = m3d::Vec3(0.0f, 83.0f, -67.0f);
        light.target = m3d::Vec3(0.0f, 0.0f, 14.0f);
        light.mode = CNextLight::kModeTarget;
        light.diffuseArgb = 0;
        light.diffuse = m3d::Vec4{0.0f, 0.0f, 0.0f, 0.0f};
        lights->Update();
    }
    // Without fog the function ends here, so the view settings are not saved either.
    if (!withFog) return;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    NextShader::SetFog(0.0f, 3000.0f, white);
    if (graphic->Device()) graphic->Device()->SetRenderState(gfx::RS::FogEnable, 1);
    SaveViewSettings(lights);
}

}  // namespace kdcs::menu

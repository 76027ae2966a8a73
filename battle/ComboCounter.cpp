/*
 * Counts the hits of one side's combo and shows the number with a hit label and, at the end, a
 * praise label. The counter collects hits between frames; its LateUpdate compares the count with
 * the one last shown and replaces the display task when they differ. The display then runs through
 * its own states: set-up, appear, hold, praise, fade out. Counter and display point at each other,
 * and whichever is destroyed first clears the other's pointer. Texture and sprite batch are shared
 * by all counters, and a display picks them up in its set-up.
 */
#include "battle/ComboCounter.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "app/Application.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextScene.h"
#include "engine/NextTex.h"

namespace {

// HUD layer 21 (a level times 10000), offset 0.
constexpr uint32_t kHudDrawPriority = 21u * 10000u;

constexpr uint32_t kSpecialAttack = 0x2000u;
constexpr uint32_t kThroughGuardAttack = 0x400u;

// Per side: the ones digit's rest x, the hit label's x, the praise label's x.
constexpr float kOnesX[2] = {305.0f, 1000.0f};
constexpr float kLabelX[2] = {350.0f, 1045.0f};
constexpr float kDigitY = 270.0f;
constexpr float kLabelY = 290.0f;
constexpr float kPraiseY = 330.0f;
constexpr float kDigitSpacing = 54.0f;
// The digits start this far left of their rest place and slide right into it.
constexpr float kSlideIn = 70.0f;
constexpr float kJitter = 3.0f;
constexpr uint32_t kWhite = 0x00FFFFFFu;

// Indexed by cell number less kDigitCells, so the order must follow the cell numbering, with the
// praise cells from the lowest band to the highest.
constexpr NextSpriteRect kLabelCells[combo::kCellCount - combo::kDigitCells] = {
    {128, 160, 128, 80},                                             // hit label
    {0, 240, 256, 32}, {0, 272, 256, 32}, {0, 304, 256, 32},          // praise
    {0, 336, 256, 32}, {0, 368, 256, 32}, {0, 400, 256, 32},
};

INextTex* g_texture = nullptr;
INextSpriteManager* g_batch = nullptr;
gfx::Device* g_textureDevice = nullptr;  // of the texture's manager

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

namespace combo {

NextSpriteRect Cell(int cell) {
    if (cell < 0 || cell >= kCellCount) return {};
    // Digits are 64 x 80, four to a row: digit 6 is column 2, row 1, at 128, 80.
    if (cell < kDigitCells) return {64 * (cell % 4), 80 * (cell / 4), 64, 80};
    return kLabelCells[cell - kDigitCells];
}

int PraiseCell(int32_t count) {
    // A band is five hits wide: 12 hits give band 2, and 25 or more give band 5, the last.
    const int32_t band = count < 0 ? 0 : count / 5;
    return kFirstPraiseCell + (band > 5 ? 5 : band);
}

uint8_t AlphaByte(float v) {
    // Both ends are handled first, so the cast below stays within a byte; 0.5 rounds to 128.
    if (v >= 1.0f) return 255;
    if (v <= 0.0f) return 0;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

}  // namespace combo

// ---------------------------------------------------------------------------
// CountTask
// ---------------------------------------------------------------------------

namespace {

// Displays take one of these static slots before the heap is tried. A replaced display holds its
// slot until it is deleted, so a side can occupy more than one for a while.
constexpr int kDisplaySlots = 8;
alignas(std::max_align_t) unsigned char g_displaySlots[kDisplaySlots][sizeof(CountTask)];
bool g_displaySlotUsed[kDisplaySlots] = {};

}  // namespace

void* CountTask::operator new(size_t size, const std::nothrow_t&) noexcept {
    // A slot fits exactly one CountTask. Another size, or a full pool, goes to the heap, which
    // gives null when it fails.
    if (size == sizeof(CountTask))
        for (int i = 0; i < kDisplaySlots; ++i)
            if (!g_displaySlotUsed[i]) {
                g_displaySlotUsed[i] = true;
                return g_displaySlots[i];
            }
    return ::operator new(size, std::nothrow);
}

void CountTask::operator delete(void* p) noexcept {
    // The address alone tells a slot from heap memory, so the slots must be searched before the
    // global delete is used.
    for (int i = 0; i < kDisplaySlots; ++i)
        if (p == g_displaySlots[i]) {
            g_displaySlotUsed[i] = false;
            return;
        }
    ::operator delete(p);
}

int32_t CountTask::PooledCount() {
    int32_t n = 0;
    for (bool used : g_displaySlotUsed) n += used ? 1 : 0;
    return n;
}

CountTask* CountTask::Create(int32_t side, int32_t count, INextTaskManager* manager, CNextScene* scene,
                             uint32_t priority, CComboCounter* owner) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%d", "cmbtsk", static_cast<int>(side));
    if (manager) {
        // The displays of a side share one name, so this also finds one that an ended combo left
        // praising or fading, which the counter no longer points to. Two numbers of one side would
        // overlap otherwise.
        const NextNameWords words = MakeNameWords(name);
        if (CNextTask* old = manager->FindByName(words.first, words.second)) old->SetAlive(false);
    }
    return new (std::nothrow) CountTask(name, side, count, manager, scene, priority, owner);
}

// A side other than 1 counts as 0, which keeps the position tables in range. The count is held to
// 0..kMaxCount because Setup splits it into just three digits.
CountTask::CountTask(const char* name, int32_t side, int32_t count, INextTaskManager* manager, CNextScene* scene,
                     uint32_t priority, CComboCounter* owner)
    : CNextTask(manager, scene, priority, name),
      side_(side == 1 ? 1 : 0),
      count_(count < 0 ? 0 : (count > kMaxCount ? kMaxCount : count)),
      owner_(owner) {}

CountTask::~CountTask() {
    // ForgetDisplay writes to this object's owner_, which is still valid while the destructor's
    // body runs.
    if (owner_) owner_->ForgetDisplay();
}

void CountTask::OnDead() {
    // The scene was given pointers to these member sprites, so they are detached before the memory
    // goes.
    for (CNextSprite& s : sprites_) s.Detach();
    delete this;
}

void CountTask::Step() {
    // Restarting the number on a state change lets Appear, Praise and FadeOut each count from
    // their own beginning. Praise needs to see frame 0, where it chooses its cell.
    if (GetStateChanged()) frame_ = 0;
    switch (state_) {
        case kStateSetup: Setup(); break;
        case kStateAppear: Appear(); break;
        // Hold has no time limit. A finish requested during Appear is kept in the flag and acted
        // on here, so the entrance is not cut short.
        case kStateHold:
            if (finish_) ChangeState(kStatePraise);
            break;
        case kStatePraise: Praise(); break;
        case kStateFadeOut: FadeOut(); break;
        default: SetAlive(false); break;
    }
    ++frame_;
}

// The ones digit is the anchor and the others stand 54 apart to its left: at rest on side 0 they
// are at 197, 251 and 305.
void CountTask::PlaceDigits(float onesX, float alpha, float scale) {
    for (int i = kHundreds; i <= kOnes; ++i) {
        CNextSprite& s = sprites_[i];
        s.SetPosition(onesX - kDigitSpacing * static_cast<float>(kOnes - i), kDigitY);
        s.SetAlpha(alpha);
        s.SetScale(scale, scale);
        s.SetRotation(0.0f);
    }
}

void CountTask::Setup() {
    INextSpriteManager* batch = CComboCounter::GetSpriteBatch();
    INextTex* texture = CComboCounter::GetTexture();
    for (CNextSprite& s : sprites_) {
        s.SetManager(batch);
        s.SetTexture(texture);
        s.SetAlpha(0.0f);
    }
    const int32_t digits[3] = {count_ / 100, count_ / 10 % 10, count_ % 10};
    for (int i = kHundreds; i <= kOnes; ++i) sprites_[i].SetSrcRectFrom(combo::Cell(digits[i]));
    PlaceDigits(kOnesX[side_] - kSlideIn, 0.0f, 3.0f);
    // Leading zeros are hidden by the count, not by the digit: 107 keeps its middle zero, while 7
    // shows the ones digit alone.
    sprites_[kHundreds].SetEnabled(count_ >= 100);
    sprites_[kTens].SetEnabled(count_ >= 10);
    sprites_[kOnes].SetEnabled(true);
    CNextSprite& label = sprites_[kHitLabel];
    label.SetSrcRectFrom(combo::Cell(combo::kHitLabelCell));
    label.SetPosition(kLabelX[side_], kLabelY);
    label.SetAlpha(1.0f);
    label.SetEnabled(true);
    sprites_[kPraise].SetEnabled(false);
    // Without a scene the states still run, but the sprites are not inserted for drawing.
    if (scene_)
        for (CNextSprite& s : sprites_) scene_->InsertByPriority(&s, kHudDrawPriority);
    ChangeState(kStateAppear);
}

void CountTask::Appear() {
    const float t = Clamp01(static_cast<float>(frame_) / static_cast<float>(kAppearFrames));
    const float u = 1.0f - t;
    // Fast at first, then slowing: at t 0.5 k is 0.9375, so the digits are 4.375 from their rest
    // place at scale 1.125.
    const float k = 1.0f - u * u * u * u;
    PlaceDigits(kOnesX[side_] - kSlideIn * (1.0f - k), k, 3.0f - 2.0f * k);
    // The label swings left on even frames and right on odd ones, by 3 at the start and 0 at the
    // end.
    const float shake = (1.0f - t * t) * kJitter;
    CNextSprite& label = sprites_[kHitLabel];
    label.SetPosition(kLabelX[side_] + (frame_ % 2 == 0 ? -shake : shake), kLabelY);
    if (frame_ >= kAppearFrames) {
        label.SetPosition(kLabelX[side_], kLabelY);
        ChangeState(kStateHold);
    }
}

void CountTask::Praise() {
    CNextSprite& praise = sprites_[kPraise];
    if (frame_ == 0) {
        praise.SetSrcRectFrom(combo::Cell(combo::PraiseCell(count_)));
        praise.SetEnabled(true);
    }
    // The praise fades in while rising 10: at frame 0 it is at y 340 and invisible, from frame 5
    // at 330 and opaque. It then stays until kPraiseFrames.
    const float a = Clamp01(static_cast<float>(frame_) / 5.0f);
    praise.SetAlpha(a);
    praise.SetPosition(kOnesX[side_], kPraiseY + 10.0f * (1.0f - a));
    if (frame_ >= kPraiseFrames) ChangeState(kStateFadeOut);
}

void CountTask::FadeOut() {
    float x = 1.0f - static_cast<float>(frame_) / static_cast<float>(kFadeFrames);
    if (x < 0.0f) x = 0.0f;
    // White with the fade's strength in the top byte: x 0.5 gives 0x80FFFFFF, so the added colour
    // weakens together with the alpha.
    const uint32_t add = static_cast<uint32_t>(combo::AlphaByte(x)) << 24 | kWhite;
    for (int i = kHundreds; i <= kHitLabel; ++i) sprites_[i].SetAddColor(add);
    for (CNextSprite& s : sprites_) s.SetAlpha(x);
    if (frame_ >= kFadeFrames) ChangeState(kStateEnd);
}

// ---------------------------------------------------------------------------
// CComboCounter
// ---------------------------------------------------------------------------

CComboCounter* CComboCounter::Create(int32_t side, INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    if (side != 0 && side != 1) return nullptr;
    CComboCounter* counter = new (std::nothrow) CComboCounter(side, manager, scene, priority);
    if (counter) counter->Reset();
    return counter;
}

CComboCounter::CComboCounter(int32_t side, INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CNextTask(manager, scene, priority, nullptr), side_(side) {}

CComboCounter::~CComboCounter() {
    if (display_) display_->owner_ = nullptr;
}

void CComboCounter::LoadTexture() {
    CApplication* app = GetApplication();
    CNextGraphic* graphic = app->Graphic();
    LoadTexture(graphic ? graphic->TexManager() : nullptr, app->GetSpriteManager());
}

void CComboCounter::LoadTexture(INextTexManager* textures, INextSpriteManager* batch) {
    // Must come before g_batch is set, because FreeTexture clears the batch as well.
    FreeTexture();
    g_batch = batch;
    NextBuffer file;
    NextFile::RequestSetDirectory("data/common");
    NextFile::RequestRead("combocount.dds", &file);
    NextFile::RequestResetDirectory();
    // The request writes into the local buffer, so it has to finish before the buffer is read and
    // freed.
    NextFile::WaitIdle();
    if (file.data && file.size > 0 && textures)
        g_texture = textures->LoadFromMemory(file.data, static_cast<size_t>(file.size), nullptr, false);
    NextBuffer::Free(&file);
    // Remembered so that the hook releases the texture when its own device goes, and ignores other
    // devices.
    g_textureDevice = g_texture ? textures->Device() : nullptr;
    if (g_textureDevice)
        gfx::AddDeviceReleaseHook([](gfx::Device* device) {
            if (device && g_textureDevice == device) FreeTexture();
        });
}

void CComboCounter::FreeTexture() {
    if (g_texture) g_texture->Release();
    g_texture = nullptr;
    g_textureDevice = nullptr;
    g_batch = nullptr;
}

INextTex* CComboCounter::GetTexture() { return g_texture; }
INextSpriteManager* CComboCounter::GetSpriteBatch() { return g_batch; }

// Cuts the link in both directions without ending the display, which plays on alone.
void CComboCounter::ForgetDisplay() {
    if (display_) display_->owner_ = nullptr;
    display_ = nullptr;
}

void CComboCounter::KillDisplay() {
    if (display_) display_->SetAlive(false);
    ForgetDisplay();
}

// Leaves the best combo and the shown count alone; Reset clears those itself.
void CComboCounter::ClearHits() {
    plainHits_ = throughGuardHits_ = specialHits_ = runHits_ = comboHits_ = 0;
    damage_ = 0;
}

// A display exists from the second hit on; a change to a lower count only removes the old one.
void CComboCounter::LateUpdate() {
    const int32_t hits = GetHits();
    if (hits != shownCount_) {
        KillDisplay();
        shownCount_ = hits;
        if (hits >= 2) {
            display_ = CountTask::Create(side_, hits, manager_, scene_, priority_ + 1, this);
            NextDebug::Printf("combo side %d: %d hits\n", static_cast<int>(side_), static_cast<int>(hits));
        }
    }
    // Comes after the display update, so a last hit landing in the frame that ends the combo is
    // still shown. The display is then told to finish and let go: it praises and fades by itself
    // unless a new display of this side replaces it.
    if (ended_) {
        if (display_) display_->SetFinish();
        ForgetDisplay();
        ClearHits();
        shownCount_ = 0;
    }
}

void CComboCounter::AddHit(uint32_t attackFlags, int32_t damage) {
    // A hit after EndCombo but before LateUpdate opens a new combo, so the old counts must not
    // carry over. Clearing ended_ below keeps LateUpdate from finishing the new combo.
    if (ended_) ClearHits();
    // Each hit goes into one class and the special bit wins: flags 0x2400 count as special.
    if (attackFlags & kSpecialAttack) {
        ++specialHits_;
    } else if (attackFlags & kThroughGuardAttack) {
        ++throughGuardHits_;
    } else {
        ++plainHits_;
    }
    ++comboHits_;
    ++runHits_;
    // Kept in range however long the combo runs.
    const int64_t sum = static_cast<int64_t>(damage_) + damage;
    // The sum is formed in 64 bits, where two 32-bit values cannot overflow, and only then
    // limited.
    damage_ = sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum));
    ended_ = 0;
}

// Only records the best and marks the end; the counts stay readable until LateUpdate or the next
// AddHit clears them.
void CComboCounter::EndCombo() {
    if (comboHits_ > bestCombo_) bestCombo_ = comboHits_;
    ended_ = 1;
}

void CComboCounter::Reset() {
    ClearHits();
    bestCombo_ = 0;
    shownCount_ = 0;
    tally_ = 0;
    ended_ = 0;
    // Unlike the normal end of a combo, the display is removed without praise or fade.
    KillDisplay();
}

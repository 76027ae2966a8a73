// The per-side parts of the HUD: the life bar and its trail, the magic bar
// and level digit with its pop, and the life number with the level.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "actor/PlayerTask.h"
#include "records/GameOptions.h"
#include "records/LevelInfo.h"
#include "battle/hud/Gauge.h"
#include "engine/NextScene.h"
#include "engine/NextTex.h"

namespace {

// Turns a fighter's life, magic and level into sprite positions, scales, source cells and colours,
// one step per call. The parts are not tasks: Setup binds their sprites and sets the starting
// values, and Update then reads the fighter and moves the drawn values towards his. Drawn values
// such as shown, trail and number are kept apart from the real ones, which is what lets a bar
// shrink or a number count after a hit. A change of magic level starts an MPNumDisp, a task that
// animates by itself and deletes itself when done.
constexpr float kBarWidth = 440.0f;
constexpr float kBarLeft[2] = {124.0f, 716.0f};
constexpr float kMagicWidth = 263.0f;
constexpr float kMagicLeft[2] = {125.0f, 893.0f};
constexpr float kMagicDigitX[2] = {104.0f, 1176.0f};
constexpr float kMagicDigitScale = 1.25f;
constexpr float kTrailShrink = 0.002f;
constexpr int32_t kLifeNumberMax = 99999;

// Gives 1 for a missing texture or a width of 0, because the callers divide by the result.
float TextureWidth(INextTex* t) {
    uint32_t w = 0;
    if (t) t->GetInfo(&w, nullptr, nullptr);
    return w > 0 ? static_cast<float>(w) : 1.0f;
}

// Corrects by one turn only, so a step must stay below 1 in size: 0.0 - 0.015 becomes 0.985.
float Wrap01(float v) {
    if (v > 1.0f) return v - 1.0f;
    if (v < 0.0f) return v + 1.0f;
    return v;
}

// Detaches first so a sprite can be bound again by a second Setup. Without a scene it gets its
// texture but is not inserted for drawing.
void Bind(CNextSprite& s, INextTex* texture, CNextScene* scene, uint32_t order) {
    s.Detach();
    s.SetManager(hud::GetDevices().batch);
    s.SetTexture(texture);
    if (scene) scene->InsertByPriority(&s, hud::DrawPriority(order));
}

// Where a bar of drawn width px sits so its inner end stays put: side 0
// keeps its right end, side 1 its left end.
float BarCentre(int side, float left, float full, float px) {
    // At half life the bar is 220 of 440 px: side 0 gets 124 + 220 + 110 = 454 and covers 344 to
    // 564, side 1 gets 716 + 220 - 110 = 826 and covers 716 to 936. The ends at 564 and 716 stay
    // put.
    return side == 0 ? left + full / 2 + (full - px) / 2 : left + full / 2 - (full - px) / 2;
}

}  // namespace

// ---------------------------------------------------------------------------
// HPGauge
// ---------------------------------------------------------------------------

void HPGauge::Setup(PlayerTask* fighter, int side, INextTex* texture, INextTaskManager* manager, CNextScene* scene) {
    fighter_ = fighter;
    manager_ = manager;
    scene_ = scene;
    Bind(sprites_[kTrail], texture, scene, 258);
    Bind(sprites_[kBar], texture, scene, 259);
    for (CNextSprite& s : sprites_) s.SetFlags(CNextSprite::kWholeTexture);
    sprites_[kTrail].SetColor(0xFFFF2020u);
    sprites_[kTrail].SetAlpha(1.0f);
    // All four start equal, so no trail shows until the first hit.
    trail = shown = target = previous = hud::LifeRatio(fighter);
    scroll = 0.0f;
    speed = 0.01f;
    UpdateTrail(side);
}

// previous keeps its old value: with trail equal to shown, the fraction in UpdateTrail is 0
// whatever previous holds.
void HPGauge::ResetLife() { trail = shown = target = hud::LifeRatio(fighter_); }

void HPGauge::SetVisible(bool on) {
    for (CNextSprite& s : sprites_) s.SetEnabled(on);
}

void HPGauge::Update(int side, float top) {
    const float r = hud::LifeRatio(fighter_);
    // A hit drops shown at once and leaves trail at the old length: from 1.0 to 0.7, trail starts
    // at 1.0 and needs about 150 calls to close the gap. A further hit restarts the trail from the
    // bar's current length. A gain only sets target, and shown climbs to it below.
    if (r != shown) {
        trail = previous = shown;
        target = r;
        if (!(r > shown)) shown = r;
    }
    // Taken from the drawn ratio, so during a gain the colour follows the bar and not the real
    // life.
    const hud::LifeBand band = hud::FindLifeBand(shown);
    CNextSprite& bar = sprites_[kBar];
    bar.SetColor(band.color);
    speed = band.scrollStep;
    const float tw = TextureWidth(bar.GetTexture());
    // Grows by 3 px a call and stops exactly at target; overshooting would make the next call see
    // a loss.
    if (target > shown) shown = std::min(shown + 3.0f / kBarWidth, target);
    const float px = kBarWidth * shown;
    const float scale = px / tw;
    for (CNextSprite& s : sprites_) s.SetY(top + 5.0f);
    scroll = Wrap01(scroll + speed);
    bar.SetScale(scale, 1.0f);
    // The source is as many textures wide as the bar, so the pattern repeats instead of
    // stretching. Side 0 swaps left and right to mirror it: a bar 1.5 textures wide at scroll 0.2
    // samples from 1.3 to -0.2.
    if (side == 0) bar.SetSrcRectNormalized(scale - scroll, scroll, -scroll, scroll + 1.0f);
    else bar.SetSrcRectNormalized(-scroll, scroll, scale - scroll, scroll + 1.0f);
    bar.SetX(BarCentre(side, kBarLeft[side], kBarWidth, px));
    // While the bar grows, trail lies below shown; UpdateTrail would then clamp it up to shown.
    if (trail >= shown) UpdateTrail(side);
}

// k is the part of the last loss the trail still has to cover, 1 right after the hit and 0 when it
// has caught up. It drives both glow and opacity: with previous 1.0, shown 0.6 and trail 0.8, k is
// 0.5, the added colour 128 and the alpha about 0.43.
void HPGauge::UpdateTrail(int side) {
    CNextSprite& s = sprites_[kTrail];
    const float tpx = kBarWidth * trail;
    const float scale = tpx / TextureWidth(s.GetTexture());
    s.SetScale(scale, 1.0f);
    s.SetX(BarCentre(side, kBarLeft[side], kBarWidth, tpx));
    // The test avoids a division by zero when nothing has been lost.
    const float k = previous == shown ? 0.0f : (trail - shown) / (previous - shown);
    const uint8_t kb = hud::Byte(k);
    s.SetAddColor(kb, kb, 0, 0);
    s.SetAlpha(60.0f / 255.0f + (195.0f / 255.0f) * k * k);
    if (side == 0) s.SetSrcRectNormalized(scale, scroll, 0.0f, scroll + 1.0f);
    else s.SetSrcRectNormalized(0.0f, scroll, scale, scroll + 1.0f);
    // Moves after drawing, so the first frame of a hit shows the full old length. The limit keeps
    // the trail from falling behind the bar.
    trail = std::max(trail - kTrailShrink, shown);
}

// ---------------------------------------------------------------------------
// MPGauge
// ---------------------------------------------------------------------------

void MPGauge::Setup(PlayerTask* fighter, INextTex* digits, INextTex* bar, INextTex* overlay, INextTaskManager* manager,
                    CNextScene* scene) {
    fighter_ = fighter;
    manager_ = manager;
    scene_ = scene;
    // Kept without taking a reference here, so the texture must outlive this part; each pop takes
    // its own.
    digits_ = digits;
    Bind(sprites_[kDigit], digits, scene, 263);
    Bind(sprites_[kPulse], digits, scene, 263);
    Bind(sprites_[kBar], bar, scene, 259);
    Bind(sprites_[kOverlay], overlay, scene, 260);
    scroll1 = scroll2 = 0.0f;
    speed1 = 0.02f;
    speed2 = -0.015f;
    // A fighter who begins above level 0 therefore counts as a level change on the first Update.
    lastLevel = 0;
    counter = 0;
}

void MPGauge::SetVisible(bool on) {
    for (CNextSprite& s : sprites_) s.SetEnabled(on);
}

void MPGauge::Update(int side, float bottom, bool hudHidden) {
    if (!fighter_) return;
    if (fighter_->IsBoss()) {
        SetVisible(false);
        return;
    }
    const int32_t m = std::max(fighter_->magic, 0);
    const int32_t level = m / 1000;
    // The bar shows progress within the level: 2350 gives level 2 and 0.35, or about 92 px. Full
    // magic is tested first, since a maximum that is a multiple of 1000 would otherwise leave a
    // remainder of 0 and an empty bar.
    const float f = m >= fighter_->magicMax ? 1.0f : static_cast<float>(m % 1000) / 1000.0f;
    counter = counter == 0xFFFFFFFEu ? 0 : counter + 1;
    SetLevelColor(level);
    UpdateLevelNumber(side, level, bottom, hudHidden);

    const float px = kMagicWidth * f;
    CNextSprite& bar = sprites_[kBar];
    CNextSprite& overlay = sprites_[kOverlay];
    const float barScale = px / TextureWidth(bar.GetTexture());
    const float overlayScale = px / TextureWidth(overlay.GetTexture());
    bar.SetScale(barScale, 1.0f);
    overlay.SetScale(overlayScale, 1.0f);
    // The two speeds have opposite signs, so the layers slide against each other.
    scroll1 = Wrap01(scroll1 + speed1);
    scroll2 = Wrap01(scroll2 + speed2);
    overlay.SetBlend(kSpriteBlendAdd);
    overlay.SetAlpha(0.45f);
    const float x = BarCentre(side, kMagicLeft[side], kMagicWidth, px);
    bar.SetPosition(x, bottom + 27.0f);
    overlay.SetPosition(x, bottom + 27.0f);
    if (side == 1) bar.SetSrcRectNormalized(-scroll1, 0.0f, barScale - scroll1, 1.0f);
    else bar.SetSrcRectNormalized(barScale - scroll1, 0.0f, -scroll1, 1.0f);
    // The overlay shows only from level 1 up; below that its alpha is set back to 0.
    if (m >= 1000) {
        if (side == 1) overlay.SetSrcRectNormalized(-scroll2, 0.0f, overlayScale - scroll2, 1.0f);
        else overlay.SetSrcRectNormalized(overlayScale - scroll2, 0.0f, -scroll2, 1.0f);
    } else {
        overlay.SetAlpha(0.0f);
    }
}

void MPGauge::SetLevelColor(int32_t level) {
    uint32_t color = 0;
    if (hud::MagicLevelColor(level, &color))
        for (int i : {kBar, kDigit, kPulse}) sprites_[i].SetColor(color);
}

// The digit sheet has five 32 x 48 cells a row, so level 7 reads from (64, 48); levels above 9
// show the 9. hudHidden only holds back the pop: both sprites are switched on here regardless, so
// hiding them has to come after this call.
void MPGauge::UpdateLevelNumber(int side, int32_t level, float bottom, bool hudHidden) {
    const int32_t cell = std::clamp(level, 0, 9);
    const NextSpriteRect src{32 * (cell % 5), 48 * (cell / 5), 32, 48};
    CNextSprite& digit = sprites_[kDigit];
    CNextSprite& pulse = sprites_[kPulse];
    for (CNextSprite* s : {&digit, &pulse}) {
        s->SetSrcRectFrom(src);
        s->SetPosition(kMagicDigitX[side], bottom + 20.0f);
        s->SetEnabled(true);
    }
    digit.SetScale(kMagicDigitScale, kMagicDigitScale);
    if (level < 1) {
        pulse.SetAlpha(0.0f);
    } else {
        // One pulse lasts 45 calls and starts at half strength, because a level change sets
        // counter to 0.
        const float a = 0.5f + 0.5f * std::sin(6.2831853f * static_cast<float>(counter % 45) / 45.0f);
        pulse.SetBlend(kSpriteBlendAdd);
        pulse.SetAlpha(std::clamp(a, 0.0f, 1.0f));
        pulse.SetScale(kMagicDigitScale, kMagicDigitScale);
    }
    if (level != lastLevel) {
        // The pop shows the higher of the two levels, so a rise from 1 to 2 pops a 2 and a drop
        // from 3 to 1 pops a 3. lastLevel is updated even when hidden, so no late pop appears when
        // the HUD returns.
        if (!hudHidden)
            MPNumDisp::Create(manager_, scene_, digits_, std::max(lastLevel, level), kMagicDigitX[side], bottom + 20.0f);
        counter = 0;
        lastLevel = level;
    }
}

// ---------------------------------------------------------------------------
// MPNumDisp
// ---------------------------------------------------------------------------

MPNumDisp* MPNumDisp::Create(INextTaskManager* manager, CNextScene* scene, INextTex* digits, int32_t level, float x,
                             float y) {
    return new (std::nothrow) MPNumDisp(manager, scene, digits, level, x, y);
}

MPNumDisp::MPNumDisp(INextTaskManager* manager, CNextScene* scene, INextTex* digits, int32_t level, float x, float y)
    : CNextTask(manager, scene, 0, nullptr), digits_(digits), level_(level) {
    // Keeps the texture alive for the pop even if the gauge releases it first.
    if (digits_) digits_->AddRef();
    const int32_t cell = std::clamp(level, 0, 9);
    Bind(sprite_, digits, scene, 279);
    sprite_.SetSrcRect(32 * (cell % 5), 48 * (cell / 5), 32, 48);
    sprite_.SetPosition(x, y);
    // White stays for level 10 and up, where MagicLevelColor writes nothing.
    uint32_t color = 0xFFFFFFFFu;
    hud::MagicLevelColor(level, &color);
    sprite_.SetColor(color);
    sprite_.SetEnabled(false);
}

MPNumDisp::~MPNumDisp() {
    sprite_.Detach();
    if (digits_) digits_->Release();
}

// Runs 31 times, with n from 0 to 30. At 15 the digit is 1.75 times its size at half alpha; at 30
// it is fully faded and the task ends.
void MPNumDisp::Step() {
    const float n = static_cast<float>(n_);
    sprite_.SetBlend(kSpriteBlendAdd);
    sprite_.SetScale(1.0f + 0.05f * n, 1.0f + 0.05f * n);
    sprite_.SetAddColor(0xFFFFFFFFu);
    sprite_.SetAlpha((30.0f - n) / 30.0f);
    sprite_.SetEnabled(true);
    if (++n_ > 30) SetAlive(false);
}

// The task owns itself, so nothing may use it after this call.
void MPNumDisp::OnDead() {
    sprite_.Detach();
    delete this;
}

// ---------------------------------------------------------------------------
// HPDisp
// ---------------------------------------------------------------------------

void HPDisp::Setup(PlayerTask* fighter, INextTex* texture, CNextScene* scene) {
    fighter_ = fighter;
    scene_ = scene;
    for (CNextSprite& s : sprites_) {
        Bind(s, texture, scene, 262);
        s.SetEnabled(false);
    }
    sprites_[kLabel].SetSrcRect(0, 0, 40, 32);
    sprites_[kLabel2].SetSrcRect(40, 0, 24, 32);
    sprites_[kLevelLabel].SetSrcRect(0, 96, 48, 32);
    // Counting starts from the maximum, so a fighter who enters with less life is counted down to
    // it.
    last = number = fighter ? fighter->lifeMax : 0;
    flash = changing = 0;
}

void HPDisp::SetVisible(bool on) {
    for (CNextSprite& s : sprites_) s.SetEnabled(on);
}

void HPDisp::Update(int side, float top) {
    const int32_t was = changing;
    const int32_t max = fighter_ ? fighter_->lifeMax : 0;
    if (last != number) {
        // With a maximum of 12000 and life falling to 11800, number goes 11889, then 11778, which
        // is raised to 11800. The same limit makes a gain in life appear in one jump.
        number -= max > 10000 ? 111 : 11;
        if (number < last) number = last;
        changing = 1;
    } else {
        changing = 0;
    }
    // Flashes only when a count begins; hits during a running count do not restart it.
    if (changing && !was) flash = 20;
    uint32_t add = 0;
    if (flash > 0) {
        const float k = static_cast<float>(flash) / 20.0f;
        // Only the top byte fades, by the square of the time left: at flash 10 it is 64.
        add = static_cast<uint32_t>(hud::Byte(k * k)) << 24 | 0x00FFFF00u;
        --flash;
    }
    for (CNextSprite& s : sprites_) s.SetAddColor(add);
    Layout(side, top);
    // Stored last, so number chases the life seen on the previous call.
    last = fighter_ ? fighter_->life : 0;
}

void HPDisp::Refresh(int side, float top) {
    // Needed before Layout, which never switches the life label on itself.
    SetVisible(true);
    Layout(side, top);
}

void HPDisp::Layout(int side, float top) {
    const int32_t max = fighter_ ? fighter_->lifeMax : 0;
    const bool small = max < 10000;
    const float baseX = side == 0 ? 200.0f : (small ? 1005.0f : 990.0f);
    const float y = top + 40.0f;
    const uint32_t color = hud::FindLifeBand(hud::LifeRatio(fighter_)).color;
    for (CNextSprite& s : sprites_) s.SetColor(color);
    sprites_[kLabel].SetPosition(baseX, y);
    // DrawNumber always reserves five places, so a maximum below 10000 leaves the first one blank.
    // The smaller offset makes up for it: on side 1 the last digit lands at 1091 against 1092.
    DrawNumber(baseX + (small ? -4.0f : 12.0f), y);
    // Returns before DrawLevel, which would switch the level sprites on again.
    if (GetGameOptions().rules.damageDisplay == 0) {
        SetVisible(false);
        return;
    }
    DrawLevel(side == 0 ? 203.0f : 1044.0f, y + 32.0f);
    sprites_[kLabel2].SetEnabled(false);
    for (int i = kFirstDigit + 5; i < kSprites; ++i) sprites_[i].SetEnabled(false);
    const bool levels = fighter_ && fighter_->GetLevelInfo().HasLevels();
    // Must follow DrawLevel, which enables these sprites without asking whether the fighter has
    // levels.
    if (!levels)
        for (int i = kLevelLabel; i <= kLevelOnes; ++i) sprites_[i].SetEnabled(false);
}

void HPDisp::DrawNumber(float x, float y) {
    // Five places, right-aligned, blank before the first digit.
    char text[5] = {' ', ' ', ' ', ' ', ' '};
    for (int v = std::clamp(number, 0, kLifeNumberMax), i = 4; i >= 0; --i) {
        text[i] = static_cast<char>('0' + v % 10);
        v /= 10;
        // Tested after the digit is written, so a life of 0 still shows one 0.
        if (v == 0) break;
    }
    for (int i = 0; i < 5; ++i) {
        // Advances for blank places too, which keeps the number right-aligned.
        x += 18.0f;
        CNextSprite& s = sprites_[kFirstDigit + i];
        const char c = text[i];
        if (c < '0' || c > '9') {
            s.SetEnabled(false);
            continue;
        }
        const int d = c - '0';
        s.SetSrcRect(24 * (d % 5), 32 + 32 * (d / 5), 24, 32);
        s.SetPosition(x, y);
        s.SetEnabled(true);
    }
}

void HPDisp::DrawLevel(float x, float y) {
    const int32_t level = fighter_ ? std::clamp(fighter_->GetLevelInfo().GetLevel(), 0, 99) : 0;
    sprites_[kLevelLabel].SetPosition(x, y);
    sprites_[kLevelLabel].SetEnabled(true);
    const int digits[2] = {level / 10, level % 10};
    const float xs[2] = {x + 29.0f, x + 47.0f};
    for (int i = 0; i < 2; ++i) {
        CNextSprite& s = sprites_[kLevelTens + i];
        s.SetSrcRect(24 * (digits[i] % 5), 32 + 32 * (digits[i] / 5), 24, 32);
        s.SetPosition(xs[i], y);
        // Below 10 the tens are hidden and the ones keep their place.
        s.SetEnabled(i == 1 || level >= 10);
    }
}

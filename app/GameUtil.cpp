/*
 * Each helper works alone except for a little state shared at file level: the switch that picks
 * the generator, the graphic that last drew with the fixed camera, and the token buffer. The two
 * camera scenes bracket a menu's items by changing the current view index, to 1 before them and 0
 * after. Unprojection reads that same index, which is why its view 1 form switches the index for
 * the length of the call.
 */
#include "app/GameUtil.h"

#include <algorithm>
#include <cmath>

#include "app/Application.h"
#include "engine/Math3D.h"
#include "engine/NextGraphic.h"
#include "engine/XDInput.h"
#include "engine/NextRandom.h"
#include "engine/NextText.h"
#include "engine/NextView.h"
#include "platform/mixer_lines.h"

void BattleRandomSeed(uint32_t seed) { BattleRandom().Seed(seed); }
uint32_t BattleRandomUInt32() { return BattleRandom().UInt32(); }

namespace {
bool g_battleRandomSwitch = false;
}  // namespace

void SetBattleRandomSwitch(bool on) { g_battleRandomSwitch = on; }
bool IsBattleRandomSwitchOn() { return g_battleRandomSwitch; }

// The counter advances whichever generator answers, so the count of draws does not depend on the
// switch.
uint32_t CountedSwitchedRandom() {
    IncrementRandomDrawCounter();
    return g_battleRandomSwitch ? BattleRandomUInt32() : RandomUInt32();
}

namespace {
// Not owned. It is null until a fixed-camera scene draws with a live device, and ResetFixedView
// does nothing while it is null.
CNextGraphic* g_fixedViewGraphic = nullptr;

void ResetFixedViewOn(CNextGraphic* graphic) {
    NextViewSet* views = graphic ? graphic->Views() : nullptr;
    if (!views) return;
    CNextView& view = views->views[1];
    view.eye = {0.0f, 13.0f, -60.0f};
    view.target = {0.0f, 0.0f, 1.0f};
    view.pitch = 0.0f;
    view.yaw = 0.0f;
    // The eye, target and angles must be in place before Apply, and the device gets its transforms
    // last. Without a device only the view itself is updated.
    view.Apply(false);
    if (graphic->Device()) view.SetTransforms(graphic->Device());
}

// A graphics context going takes the fixed view's record of it along.
void ForgetFixedViewOf(gfx::Device* device) {
    // The record is matched by device, so the release of some other device leaves it alone.
    if (g_fixedViewGraphic && g_fixedViewGraphic->Device() == device) g_fixedViewGraphic = nullptr;
}
}  // namespace

void ResetFixedView() { ResetFixedViewOn(g_fixedViewGraphic); }

void CFixCameraSceneTop::Draw(CNextGraphic* graphic) {
    if (graphic && graphic->Device()) gfx::AddDeviceReleaseHook(ForgetFixedViewOf);
    // A graphic without a device is not recorded, because the release hook could not match it
    // later.
    g_fixedViewGraphic = graphic && graphic->Device() ? graphic : nullptr;
    ResetFixedViewOn(graphic);
    if (NextViewSet* views = graphic ? graphic->Views() : nullptr) {
        views->previous = views->current;
        views->current = 1;
    }
}

void CFixCameraSceneEnd::Draw(CNextGraphic* graphic) {
    if (NextViewSet* views = graphic ? graphic->Views() : nullptr) {
        views->previous = views->current;
        // Goes to view 0 outright and does not return to the index that was current before the top
        // scene.
        views->current = 0;
    }
}

void UnprojectScreenPoint(Vec3f* out, float screenX, float screenY) {
    CNextGraphic* graphic = GetApplication()->Graphic();
    NextViewSet* views = graphic ? graphic->Views() : nullptr;
    if (!out || !views) return;
    const CNextView& view = views->Current();
    // Projecting the world origin gives the depth to use for the screen point, so the result lies
    // on the origin's depth plane. With no views or a null out, nothing is written.
    const m3d::Vec3 origin = m3d::TransformCoord(m3d::Vec3{0, 0, 0}, view.viewProjection);
    const m3d::Vec3 p = m3d::Unproject(m3d::Vec3{screenX, screenY, origin.z}, view.CurrentViewport(),
                                       view.projection, view.view, m3d::Mat4::Identity());
    *out = Vec3f{p.x, p.y, p.z};
}

void UnprojectOnView(Vec3f* out, float screenX, float screenY) {
    CNextGraphic* graphic = GetApplication()->Graphic();
    NextViewSet* views = graphic ? graphic->Views() : nullptr;
    if (!views) return;
    const int remembered = views->current;
    // UnprojectScreenPoint works on the current view, so view 1 is made current just for the call.
    views->current = 1;
    UnprojectScreenPoint(out, screenX, screenY);
    views->previous = 1;
    views->current = remembered >= 0 && remembered < NextViewSet::kCount ? remembered : 2;
}

void MoveDebugCamera(float* speed, int pad) {
    CApplication* app = GetApplication();
    CXDInput* input = app->Input();
    CNextGraphic* graphic = app->Graphic();
    CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    if (!speed || !input || !view) return;
    const uint32_t held = input->GetHeld(pad);
    // Any held bit speeds the camera up, even one that steers nothing. From rest it takes about
    // 125 calls to reach 5, and 20 calls to stop from there.
    if (held)
        *speed = std::min(std::max(*speed, 0.0f) + 0.04f, 5.0f);
    else
        *speed = std::max(*speed - 0.25f, 0.0f);
    // Squaring gives fine control at low speed: speed 1 moves 0.1 a call, speed 5 moves 2.5 and
    // turns 0.025 radians.
    const float move = *speed * *speed * 0.1f;
    const float turn = *speed * *speed * 0.001f;
    constexpr float kTwoPi = 6.2831853f;
    // One correction is enough, since a single turn is at most 0.025 radians.
    auto wrap = [&](float a) { return a < 0.0f ? a + kTwoPi : a > kTwoPi ? a - kTwoPi : a; };
    if (input->IsHeld(0, 0x80)) {
        if (held & 0x4) view->yaw = wrap(view->yaw - turn);
        if (held & 0x8) view->yaw = wrap(view->yaw + turn);
        if (held & 0x1) view->pitch = wrap(view->pitch - turn);
        if (held & 0x2) view->pitch = wrap(view->pitch + turn);
    } else {
        m3d::Vec3 offset{0, 0, 0};
        if (held & 0x4) offset.x -= move;
        if (held & 0x8) offset.x += move;
        if (held & 0x400) offset.z -= move;
        if (held & 0x800) offset.z += move;
        if (held & 0x1) offset.y += move;
        if (held & 0x2) offset.y -= move;
        // The offset is rotated by the camera's own yaw and pitch, so moves follow where it looks
        // and not the world axes.
        const m3d::Vec3 moved = m3d::TransformNormal(offset, m3d::RotationYawPitchRoll(view->yaw, view->pitch, 0.0f));
        view->eye = view->eye + moved;
    }
    view->Apply(false);
    if (graphic->Device()) view->SetTransforms(graphic->Device());
}

bool SetMixerVolume(uint32_t value, MixerComponent line) {
    if (value > 65535) return false;
    switch (line) {
    case MixerComponent::Speakers: return plat::SetMixerLineVolume(plat::MixerLine::Speaker, value);
    case MixerComponent::WaveOut: return plat::SetMixerLineVolume(plat::MixerLine::WaveOut, value);
    }
    // Reached when the line is a number cast to the enum that matches neither case.
    return false;
}

namespace {
uint32_t FractionToLine(float fraction) {
    if (!(fraction > 0.0f)) return 0;  // also NaN
    if (fraction >= 1.0f) return 65535;
    // Truncates: 0.5 gives 32767. The tests above keep the product inside the range SetMixerVolume
    // accepts.
    return static_cast<uint32_t>(fraction * 65535.0f);
}
}  // namespace

bool SetSpeakerVolume(float fraction) { return SetMixerVolume(FractionToLine(fraction), MixerComponent::Speakers); }
bool SetWaveOutVolume(float fraction) { return SetMixerVolume(FractionToLine(fraction), MixerComponent::WaveOut); }

int32_t GetCharaCallSE(int32_t character) {
    static const int32_t kCalls[15] = {85, 86, 90, 91, 87, 88, 93, 89, 85, 92, 94, 85, 138, 84, 94};
    return character >= 0 && character < 15 ? kCalls[character] : kCalls[0];
}

uint64_t MakeKey64(const char* text) {
    uint64_t key = 0;
    if (!text) return 0;
    for (int i = 0; i < 8 && text[i]; ++i) {
        // The byte as a signed number, widened: two's complement in unsigned
        // arithmetic, so a high byte carries into the bytes above it.
        const int64_t value = static_cast<int8_t>(static_cast<uint8_t>(text[i]));
        // Added, not or-ed, so that the borrow of a negative byte reaches the higher ones: bytes
        // FF 41 give -1 + 0x4100 = 0x40FF, while plain "AB" gives 0x4241.
        key += static_cast<uint64_t>(value) << (8 * i);
    }
    return key;
}

const char* ReadToken(const char*& cursor, size_t& remaining, char delimiter) {
    static char buffer[256];
    if (!cursor) return nullptr;
    NextText::SkipSpaces(cursor, remaining);
    size_t copied = 0;
    // Cursor and remaining move together, so the next call goes on where this one stopped. A token
    // longer than 255 characters comes back in pieces.
    while (remaining > 0 && copied < 255) {
        const char c = *cursor;
        ++cursor;
        --remaining;
        if (c == delimiter) break;
        buffer[copied++] = c;
    }
    buffer[copied] = '\0';
    // Null also stands for an empty field: in "a,,b" the second call returns null with its comma
    // consumed, and the third returns "b". Check remaining to tell this from the end of the text.
    return copied ? buffer : nullptr;
}

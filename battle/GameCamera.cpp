/*
 * Moves the battle view through one of several modes, each with a record holding its own pose and
 * clock. SetMode picks the mode and clears that record's started flag; the next Update then lets
 * the mode's Run method take its starting pose, often from the previous mode's record, advance it
 * and write the view. Events switch modes, fill in the new record and tune how the fight mode
 * follows. UpdateShake advances a global shake whose current offset several Run methods add to
 * their pose. Camera motions sit in one global table and are looked up by number on each run.
 */
#include "battle/GameCamera.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/PlayerTask.h"
#include "app/BattleServices.h"
#include "input/GameInput.h"
#include "engine/NextBlob.h"
#include "engine/NextCameraMotion.h"
#include "engine/NextFile.h"
#include "engine/NextRandom.h"
#include "engine/NextView.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kFastFollow = 0x10000000u;
constexpr uint32_t kHalfHeight = 0x8u;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

m3d::Vec3 Pos(const CharaTask* a) { return {a->position[0], a->position[1], a->position[2]}; }

m3d::Vec3 Blend(const m3d::Vec3& a, const m3d::Vec3& b, float w) {
    return {a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w};
}

// Every pad asked to vibrate; the request handler does nothing yet.
void RequestPadVibration(int32_t /*frames*/, int32_t /*strength*/, int32_t /*pad*/, int32_t /*flag*/) {}

// The motions of camera.bin and the file image they borrow.
struct CameraData {
    std::vector<uint8_t> image;
    // Declared after the image so that it is destroyed first: the motions point into those bytes.
    std::vector<std::unique_ptr<NextCameraMotion>> motions;
};
CameraData g_cameraData;

float CountedReal() {
    IncrementRandomDrawCounter();
    return static_cast<float>(RandomReal());
}

}  // namespace

// --- the camera ---------------------------------------------------------------

GameCamera* GameCamera::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) GameCamera(manager, scene, priority);
}

GameCamera::GameCamera(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CharaTask(0, manager, scene, priority) {}

// Out-of-range numbers are clamped, so 12 becomes 9, and mode_ can index records_ directly. The
// comparison must come before mode_ is overwritten. Starting is deferred to the next Update, so
// callers may fill in duration, focus and motion after this call.
void GameCamera::SetMode(int32_t mode) {
    mode = std::clamp<int32_t>(mode, 0, CameraMode::Count - 1);
    sameMode_ = mode == mode_;
    prevMode_ = mode_;
    mode_ = mode;
    records_[mode].started = 0;
}

void GameCamera::AddTarget(CharaTask* fighter) {
    if (fighter && targetCount_ < 2) targets_[targetCount_++] = fighter;
}

void GameCamera::ClearTargets() {
    targets_[0] = targets_[1] = nullptr;
    targetCount_ = 0;
}

void GameCamera::SetLocks(int32_t x, int32_t height, int32_t distance) {
    locks_[0] = x;
    locks_[1] = height;
    locks_[2] = distance;
}

// Puts the fight eye straight at its resting distance, so no approach is seen. The preset lock
// drops CameraPreset events until RunFight next runs and clears it.
void GameCamera::ResetForFight() {
    locks_[0] = locks_[1] = locks_[2] = 0;
    CameraRecord& f = records_[CameraMode::Fight];
    f.eye = f.settledEye = {0.0f, 10.0f, -60.0f};
    SetMode(CameraMode::Fight);
    ResetShake();
    presetLock_ = 1;
}

void GameCamera::WriteView(const m3d::Vec3& eye, const m3d::Vec3& target, const m3d::Vec3& up, float fov,
                           bool setFov) {
    if (!view_) return;
    view_->eye = eye;
    view_->target = target;
    view_->up = up;
    if (setFov) view_->fov = fov;
}

// Eases x, height and distance separately, and a lock leaves its axis where it is. RunReturn
// passes false to advance the fight pose without showing it. With fewer than two targets the pose
// stays put, though the preset lock is still released.
void GameCamera::RunFight(bool writeView) {
    presetLock_ = 0;
    if (targetCount_ < 2 || !targets_[0] || !targets_[1]) return;
    CharaTask* f1 = targets_[0];
    CharaTask* f2 = targets_[1];
    CameraRecord& r = records_[CameraMode::Fight];
    const float gap = f1->GetDistanceTo(f2, false);
    const ShakeRecord& shake = GetShakeRecord();
    // The near and far values are equal, so the gap's weight changes nothing.
    if (!locks_[0] && !f1->actionFlag.Test(0x3) && !f2->actionFlag.Test(0x3)) {
        CharaTask* left = f1->position[0] <= f2->position[0] ? f1 : f2;
        // A positive bias leans towards the second target whichever side it stands on, hence the
        // sign flip. With the first at -10, a gap of 20 and a bias of 0.5, the aim is -10 + 10 + 5
        // = 5.
        float bias = bias_[0] * gap / 2.0f;
        if (f1->position[0] > f2->position[0]) bias = -bias;
        const float target = Clamp(left->position[0] + gap / 2.0f + bias, -kXLimit, kXLimit);
        const float div = f1->actionFlag.Test(kFastFollow) || f2->actionFlag.Test(kFastFollow) ? 1.0f : divisors_[0];
        r.settledEye.x = target;
        r.eye.x += (target - r.eye.x) / div;
    }
    if (!locks_[1]) {
        float target = kBaseHeight;
        auto head = [](CharaTask* f) {
            const float h = f->ParamF(CharaParam::StandHeight);
            return f->position[1] + (f->actionFlag.Test(kHalfHeight) ? h / 2.0f : h);
        };
        const float h1 = head(f1), h2 = head(f2);
        // Only the higher head lifts the camera, by its excess over the head line. At height 25
        // with no bias the aim is 11.5 + 10 = 21.5, and with the default divisor 6 the eye covers
        // a sixth of the remainder per run.
        if (h1 > kHeadLine || h2 > kHeadLine) {
            if (h1 >= h2)
                target += (h1 - kHeadLine) * Clamp(1.0f - bias_[1], 0.0f, 1.0f);
            else
                target += (h2 - kHeadLine) * Clamp(1.0f + bias_[1], 0.0f, 1.0f);
        }
        target = Clamp(target, 0.0f, kMaxHeight);
        r.settledEye.y = target;
        r.eye.y += (target - r.eye.y) / divisors_[1];
    }
    if (!locks_[2]) {
        r.settledEye.z = kDistance;
        // Easing works only from farther away: from -80 with divisor 16 the first step is 20 / 16
        // = 1.25. An eye already nearer than the resting distance snaps back to it.
        if (r.eye.z >= kDistance)
            r.eye.z = kDistance;
        else
            r.eye.z += (kDistance - r.eye.z) / divisors_[2];
    }
    // Mirroring z puts the target straight ahead at eye height, so the fight view stays level.
    r.target = {r.eye.x, r.eye.y, -r.eye.z};
    if (!writeView) return;
    const float sx = shake.offsetX, sy = shake.offsetY;
    r.outputEye = {r.eye.x + sx, r.eye.y + sy, r.eye.z};
    // The target moves half as much again as the eye in y, so a vertical shake also tilts the view
    // slightly.
    r.outputTarget = {r.eye.x + sx, r.eye.y + 1.5f * sy, -r.eye.z};
    WriteView(r.outputEye, r.outputTarget, {0, 1, 0}, (kPi / 4.0f), true);
}

// Sets the step so that time reaches 1 after duration runs. A duration of zero or less gives a
// step of 1, which also avoids dividing by zero.
void GameCamera::StartRecord(CameraRecord& r) {
    r.started = 1;
    r.time = 0.0f;
    r.timeStep = r.duration > 0 ? 1.0f / static_cast<float>(r.duration) : 1.0f;
}

// Glides from the last shown pose of the source record to the set offsets, measured from the focus
// or from the origin without one. The end point is rebuilt on each run, so it follows a moving
// focus. The cubic ease is quick at first: at time 0.5 the weight is already 1 - 0.125 = 0.875.
// Time stops at 1, which holds the end pose.
void GameCamera::RunMove(CameraRecord& r, const CameraRecord& src) {
    if (!r.started) {
        StartRecord(r);
        r.eye = src.outputEye;
        r.target = src.outputTarget;
    }
    const m3d::Vec3 base = r.focus ? Pos(r.focus) : m3d::Vec3{};
    r.settledEye = eyeOffset_ + base;
    r.settledTarget = targetOffset_ + base;
    const float u = 1.0f - r.time;
    const float w = 1.0f - u * u * u;
    const m3d::Vec3 eye = Blend(r.eye, r.settledEye, w);
    const m3d::Vec3 target = Blend(r.target, r.settledTarget, w);
    SetYawScale(std::min(w, 1.0f));
    r.time = std::min(r.time + r.timeStep, 1.0f);
    const ShakeRecord& s = GetShakeRecord();
    r.outputEye = {eye.x + s.offsetX, eye.y + s.offsetY, eye.z};
    r.outputTarget = {target.x + s.offsetX, target.y + 1.5f * s.offsetY, target.z};
    WriteView(r.outputEye, r.outputTarget, {0, 1, 0}, 0.0f, false);
}

// Here time is a position on the motion's own frame scale, not a 0 to 1 fraction. A duration of 1
// or less plays one motion frame per run, a duration of 4 a quarter frame, and the last frame is
// held. On a fighter, neither shake nor field of view is applied.
void GameCamera::RunMotion(CameraRecord& r, bool onFighter) {
    if (!r.started) StartRecord(r);
    const NextCameraMotion* motion = GetCameraMotion(r.motion);
    // An unknown motion number holds the view where it is.
    if (!motion) return;
    const float frame = r.time;
    m3d::Vec3 p = motion->GetPosition(frame), a, u;
    motion->GetAxes(frame, &a, &u);
    m3d::Vec3 eye = p, target = p + a;
    if (onFighter) {
        if (r.focus) {
            // The mirroring must precede the shift to the fighter, or it would flip about the
            // world's centre. For a fighter at x 30, a motion x of 5 becomes 25, not -35.
            if (r.focus->facing == 1) {
                eye.x = -eye.x;
                target.x = -target.x;
                u.x = -u.x;
            }
            eye = eye + Pos(r.focus);
            target = target + Pos(r.focus);
        }
        WriteView(eye, target, u, 0.0f, false);
    } else {
        const ShakeRecord& s = GetShakeRecord();
        eye = eye + m3d::Vec3{s.offsetX, s.offsetY, 0};
        target = target + m3d::Vec3{s.offsetX, s.offsetY, 0};
        WriteView(eye, target, u, motion->GetAngle(frame), true);
    }
    r.settledEye = eye;
    r.settledTarget = target;
    r.up = u;
    r.time = std::min(r.time + r.timeStep, static_cast<float>(motion->GetLength()));
}

// Circles at radius 60 around the focus position taken at the start, so a focus that moves later
// is not followed. One turn lasts duration runs, and the eye joins the circle over the first 1/32
// of it: 20 runs when duration is 640. Eye height stays as it was, and time is not capped, so the
// turning goes on until the mode changes.
void GameCamera::RunOrbit(CameraRecord& r, const CameraRecord& src) {
    if (!r.started) {
        StartRecord(r);
        r.eye = src.outputEye;
        r.target = src.outputTarget;
        const m3d::Vec3 f = r.focus ? Pos(r.focus) : m3d::Vec3{};
        r.settledTarget = {f.x, f.y + 12.0f, f.z};
        orbitStart_ = r.eye;
    }
    const m3d::Vec3 c = r.settledTarget;
    const float w = std::min(32.0f * r.time, 1.0f);
    const float angle = 2.0f * kPi * r.time;
    r.target = Blend(r.target, c, w);
    m3d::Vec3 eye = orbitStart_;
    eye.x = orbitStart_.x + (c.x - 60.0f * std::sin(angle) - orbitStart_.x) * w;
    eye.z = orbitStart_.z + (c.z - 60.0f * std::cos(angle) - orbitStart_.z) * w;
    r.settledEye = eye;
    r.outputEye = eye;
    r.outputTarget = r.target;
    WriteView(eye, r.target, {0, 1, 0}, 0.0f, false);
    r.time += r.timeStep;
}

// Copies the source pose once and writes no view, so the picture stays as last written and shake
// does not reach it.
void GameCamera::RunHold(CameraRecord& r, const CameraRecord& src) {
    if (r.started) return;
    r.started = 1;
    r.eye = src.eye;
    r.target = src.target;
    r.settledEye = src.settledEye;
    r.settledTarget = src.settledTarget;
    r.time = r.timeStep = 0.0f;
}

// Blends from the source's settled pose to the fight pose, which RunFight keeps moving meanwhile,
// so the hand-over meets the fighters where they are now. The start's share is (1 - t) squared: at
// t = 0.5 it is 0.25, leaving 0.75 for the fight pose.
void GameCamera::RunReturn(CameraRecord& r, const CameraRecord& src) {
    if (!r.started) {
        StartRecord(r);
        r.eye = src.settledEye;
        r.target = src.settledTarget;
    }
    RunFight(false);
    const m3d::Vec3 fight = records_[CameraMode::Fight].eye;
    const float t = r.time;
    const float a = (1.0f - t) * (1.0f - t), b = 1.0f - a;
    const m3d::Vec3 eye{a * r.eye.x + b * fight.x, a * r.eye.y + b * fight.y, a * r.eye.z + b * fight.z};
    const m3d::Vec3 target{a * r.target.x + b * fight.x, a * r.target.y + b * fight.y,
                           a * r.target.z + b * -fight.z};
    SetYawScale(t);
    r.time += r.timeStep;
    // The end is announced by an event; this method does not change the mode itself.
    if (r.time >= 1.0f) {
        r.time = 0.0f;
        PostCharaEvent4(0, 0, 0, nullptr);
    }
    const ShakeRecord& s = GetShakeRecord();
    r.outputEye = {eye.x + s.offsetX, eye.y + s.offsetY, eye.z};
    r.outputTarget = {target.x + s.offsetX, target.y + s.offsetY, target.z};
    WriteView(r.outputEye, r.outputTarget, {0, 1, 0}, 0.0f, false);
}

void GameCamera::Update() {
    // The actor chain counts the freeze down.
    if (freeze > 0) return;
    CameraRecord& r = records_[mode_];
    // The mode set again: a fresh copy of its own record, every frame.
    if (sameMode_) working_ = r;
    // Modes that start from an earlier pose read the previous mode's record, or their own copy
    // when the same mode was set twice running.
    const CameraRecord& src = sameMode_ ? working_ : records_[prevMode_];
    switch (mode_) {
        case CameraMode::Fight: RunFight(true); break;
        case CameraMode::Move: RunMove(r, src); break;
        case CameraMode::Motion: RunMotion(r, false); break;
        case CameraMode::MotionOnFighter: RunMotion(r, true); break;
        case CameraMode::Orbit: RunOrbit(r, src); break;
        case CameraMode::Hold: RunHold(r, src); break;
        case CameraMode::Return: RunReturn(r, src); break;
        default: break;
    }
    if (view_) view_->Apply(true);
}

void GameCamera::OnShake(const CharaEvent& e) {
    ShakeRecord& s = GetShakeRecord();
    const int32_t duration = e.I(3);
    if (duration < 0) {
        ResetShake();
        return;
    }
    // A new shake must outlast what is left of the current one. With 15 of 30 frames played, a
    // request for 20 replaces it and one for 15 is dropped.
    if (duration <= s.duration - s.frame) return;
    s.kind = e.I(0);
    s.amplitudeX = e.F(1);
    s.amplitudeY = e.F(2);
    s.duration = duration;
    s.frame = e.I(4);
    const int32_t strength = s.amplitudeX < 0.5f ? 2 : 4;
    for (int pad = 0; pad < 4; ++pad) RequestPadVibration(duration + 10, strength, pad, 0);
}

void GameCamera::OnCharaEvent(const CharaEvent& e) {
    switch (e.type) {
        case CharaEventType::ScreenShake: OnShake(e); break;
        case 3:
            if ((e.words[0] & 0xFF) != 0) {
                SetMode(CameraMode::Fight);
            } else {
                SetMode(CameraMode::Orbit);
                records_[CameraMode::Orbit].duration = e.I(1);
                records_[CameraMode::Orbit].focus = e.actor;
            }
            break;
        case CharaEventType::CameraPreset: {
            if (presetLock_) break;
            const int32_t mode = std::clamp<int32_t>(e.I(0), 0, CameraMode::Count - 1);
            SetMode(mode);
            CameraRecord& r = records_[mode];
            r.duration = e.I(1);
            r.motion = e.I(2);
            r.focus = e.actor;
            break;
        }
        case CharaEventType::CameraOffset: {
            // The sign depends on the sender's side, so the same script value leans the opposite
            // way for the other side. An event without an actor counts as side 0.
            const float sign = e.actor && e.actor->side != 0 ? 1.0f : -1.0f;
            for (int i = 0; i < 3; ++i) bias_[i] = e.F(1 + i) * sign;
            break;
        }
        case CharaEventType::CameraScale:
            // A divisor of 1 closes the whole distance in one run; anything smaller would
            // overshoot or divide by zero.
            for (int i = 0; i < 3; ++i) divisors_[i] = std::max(e.F(i), 1.0f);
            break;
        case CharaEventType::RoundReset: ResetForFight(); break;
        case CharaEventType::Appear: {
            CameraRecord& f = records_[CameraMode::Fight];
            f.eye = f.settledEye = {0.0f, 12.0f, -80.0f};
            // Holds x and height but frees distance, so the view closes in from -80 to -60. These
            // locks last until SetLocks or ResetForFight changes them.
            SetLocks(1, 1, 0);
            SetMode(CameraMode::Fight);
            break;
        }
        default: break;
    }
}

// Feeds raw bytes in a fixed order, so adding or moving a field changes the resulting hash. The
// focus pointers are left out; addresses can differ between runs.
void GameCamera::HashInto(void (*add)(void*, const void*, size_t), void* ctx) const {
    auto vec = [&](const m3d::Vec3& v) { add(ctx, &v, sizeof v); };
    for (const CameraRecord& r : records_) {
        add(ctx, &r.started, sizeof r.started);
        vec(r.eye);
        vec(r.target);
        vec(r.settledEye);
        vec(r.outputEye);
        vec(r.outputTarget);
        add(ctx, &r.time, sizeof r.time);
    }
    for (int32_t w : {mode_, prevMode_, presetLock_, locks_[0], locks_[1], locks_[2], freeze}) add(ctx, &w, sizeof w);
    add(ctx, bias_, sizeof bias_);
    add(ctx, divisors_, sizeof divisors_);
}

// --- the screen shake -------------------------------------------------------------

void UpdateShake() {
    ShakeRecord& s = GetShakeRecord();
    // This test also keeps the division below away from a zero duration once the frame is zero or
    // more.
    if (s.frame >= s.duration) {
        s.offsetX = s.offsetY = 0.0f;
        return;
    }
    const int32_t f = s.frame;
    const float q = static_cast<float>(f) / static_cast<float>(s.duration);
    // Falls from 1 to near 0, slowly at first: frame 5 of 10 gives 1 - 0.25 = 0.75.
    const float e = 1.0f - q * q;
    float fx = 0.0f, fy = 0.0f;
    switch (s.kind) {
        case 0: {
            // x changes sign on each frame and y on every second one, so the view jumps between
            // four corners while the size fades.
            const float v = std::sin(e * kPi / 2.0f);
            fx = f % 2 == 0 ? -v : v;
            fy = (f % 4 == 2 || f % 4 == 3) ? -v : v;
            break;
        }
        case 1:
            // Four full turns at constant size, speeding up because e drops faster towards the
            // end.
            fx = std::sin(e * 8.0f * kPi);
            fy = std::cos(e * 8.0f * kPi);
            break;
        case 2:
            // Kinds 2 and 3 take two random draws per frame, x before y; the other kinds take
            // none. Changing that shifts the random sequence for later users.
            fx = CountedReal() * 2.0f - 1.0f;
            fy = CountedReal() * 2.0f - 1.0f;
            break;
        case 3: {
            // This kind grows instead of fading. At frame 5 of 10, g is 0.0625 and h is
            // trunc(7.25) = 7, for a scale of 0.07.
            const float g = (1.0f - e) * (1.0f - e);
            const float h = std::trunc(g * 100.0f + 1.0f);
            fx = (CountedReal() * 2.0f * h - h) / 100.0f;
            fy = (CountedReal() * 2.0f * h - h) / 100.0f;
            break;
        }
        case 4: {
            const float v = f % 4 == 0 ? -e : (f % 4 == 2 ? e : 0.0f);
            fx = fy = v;
            break;
        }
        default: break;
    }
    s.offsetX = s.amplitudeX * fx;
    s.offsetY = s.amplitudeY * fy;
    ++s.frame;
}

// --- camera.bin -----------------------------------------------------------------

bool LoadCameraDataFrom(const void* data, size_t size) {
    // Old motions go first, so a failed load leaves the table empty. The bytes are copied because
    // relocation changes them in place and the motions keep using them; the caller may free its
    // buffer afterwards.
    FreeCameraData();
    if (!data || size == 0) return false;
    g_cameraData.image.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    NextBlob::View view = NextBlob::Relocate(g_cameraData.image.data(), g_cameraData.image.size());
    if (!view) {
        g_cameraData.image.clear();
        return false;
    }
    for (uint32_t i = 0; i < view.Count(); ++i) {
        uint8_t* entry = view.MutableData(i);
        const uint32_t entrySize = view.Entry(i).size;
        auto motion = std::make_unique<NextCameraMotion>();
        if (!entry || motion->Load(entry, entrySize, false) != 0) continue;
        g_cameraData.motions.push_back(std::move(motion));
    }
    return true;
}

void LoadCameraData() {
    NextFile::RequestSetDirectory("data/");
    NextBuffer buffer;
    const NextRequestHandle read = NextFile::RequestRead("camera.bin", &buffer);
    NextFile::RequestResetDirectory();
    // The requests fill a local buffer, so they must finish before it is read or freed. If the
    // read fails, motions loaded earlier stay.
    NextFile::WaitIdle();
    if (read && NextFile::GetRequestResult(read) == 0 && buffer.data && buffer.size > 0)
        LoadCameraDataFrom(buffer.data, static_cast<size_t>(buffer.size));
    NextBuffer::Free(&buffer);
}

void FreeCameraData() {
    g_cameraData.motions.clear();
    g_cameraData.image.clear();
}

int32_t GetCameraMotionCount() { return static_cast<int32_t>(g_cameraData.motions.size()); }

// The pointer lasts until the next load or free, so keep the number rather than the pointer.
const NextCameraMotion* GetCameraMotion(int32_t number) {
    if (number < 0 || number >= GetCameraMotionCount()) return nullptr;
    return g_cameraData.motions[static_cast<size_t>(number)].get();
}

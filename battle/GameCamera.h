// The fight camera: in its fight mode it keeps both fighters in view,
// following their midpoint, rising with a high head and easing each axis;
// action scripts and the round flow switch it to presets from camera.bin,
// an orbit, a fixed move, a hold and a blend back. The global screen shake
// and the camera motions' loading live here too.
#pragma once

#include <cstdint>
#include <vector>

#include "actor/CharaServices.h"
#include "actor/CharaTask.h"
#include "engine/Math3D.h"

class CNextView;
class NextCameraMotion;
class PlayerTask;

namespace CameraMode {
enum : int32_t { Fight = 0, Move = 2, Motion = 4, MotionOnFighter = 5, Orbit = 6, Hold = 7, Return = 9, Count = 10 };
}

struct CameraRecord {
    int32_t started = 0;
    CharaTask* focus = nullptr;
    m3d::Vec3 eye, target, up{0, 1, 0};
    m3d::Vec3 settledEye, settledTarget;
    m3d::Vec3 outputEye, outputTarget;
    int32_t duration = 0;
    float time = 0.0f;
    float timeStep = 0.0f;
    int32_t motion = 0;
};

class GameCamera final : public IGameCamera, public CharaTask {
public:
    static constexpr float kXLimit = 41.0f;
    static constexpr float kBaseHeight = 11.5f;
    static constexpr float kDistance = -60.0f;
    static constexpr float kHeadLine = 15.0f;
    static constexpr float kMaxHeight = 90.0f;

    // Null when memory runs out.
    static GameCamera* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    GameCamera(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    // IGameCamera
    int32_t GetMode() const override { return mode_; }
    void SetMode(int32_t mode) override;
    void AddTarget(CharaTask* fighter) override;
    void ClearTargets() override;
    void SetLocks(int32_t x, int32_t height, int32_t distance) override;
    void SetEyeOffset(float x, float y, float z) override { eyeOffset_ = {x, y, z}; }
    void SetTargetOffset(float x, float y, float z) override { targetOffset_ = {x, y, z}; }
    void ResetForFight() override;
    void SetFreeze(int32_t frames) override { freeze = frames; }
    bool IsHeld() const override { return stunCount >= 1 || hitStop >= 1 || freeze >= 1; }

    void Update() override;
    void Step() override {}
    void OnCharaEvent(const CharaEvent& e) override;

    // The view the camera writes (the graphics context's current view, or
    // the battle's own without one); null: the camera writes no view.
    void SetView(CNextView* view) { view_ = view; }

    const CameraRecord& Record(int mode) const { return records_[mode]; }
    int32_t GetPrevMode() const { return prevMode_; }
    bool PresetLocked() const { return presetLock_ != 0; }
    float Divisor(int axis) const { return divisors_[axis]; }
    // The camera's state words for the battle hash.
    void HashInto(void (*add)(void* ctx, const void* data, size_t size), void* ctx) const;

private:
    void RunFight(bool writeView);
    void RunMove(CameraRecord& r, const CameraRecord& src);
    void RunMotion(CameraRecord& r, bool onFighter);
    void RunOrbit(CameraRecord& r, const CameraRecord& src);
    void RunHold(CameraRecord& r, const CameraRecord& src);
    void RunReturn(CameraRecord& r, const CameraRecord& src);
    void StartRecord(CameraRecord& r);
    void WriteView(const m3d::Vec3& eye, const m3d::Vec3& target, const m3d::Vec3& up, float fov, bool setFov);
    void OnShake(const CharaEvent& e);

    CameraRecord records_[CameraMode::Count];
    CameraRecord working_;
    CharaTask* targets_[2] = {};
    int32_t targetCount_ = 0;
    int32_t mode_ = 0;
    int32_t prevMode_ = 0;
    bool sameMode_ = false;
    float bias_[3] = {};
    float divisors_[3] = {3.0f, 6.0f, 16.0f};
    int32_t locks_[3] = {};
    m3d::Vec3 eyeOffset_, targetOffset_;
    int32_t presetLock_ = 0;
    m3d::Vec3 orbitStart_;
    CNextView* view_ = nullptr;
};

// One frame of the screen shake (kinds 0..4; any other kind gives no offset
// and draws nothing).
void UpdateShake();

// The motions of camera.bin; an entry that fails to load is skipped and the
// later numbers shift down. LoadCameraDataFrom takes the file's bytes.
void LoadCameraData();
bool LoadCameraDataFrom(const void* data, size_t size);
void FreeCameraData();
int32_t GetCameraMotionCount();
const NextCameraMotion* GetCameraMotion(int32_t number);

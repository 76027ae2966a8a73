// Build scaffold while the fighter runtime is written: empty bodies of the
// operations declared in PlayerTask.h, PlayerModel.h and PlayerResource.h.
// Each section is removed as its real code lands; the file goes when empty.
#include "actor/PlayerModel.h"
#include "actor/PlayerResource.h"
#include "actor/PlayerTask.h"
#include "actor/CollisionSet.h"
#include "actor/MotionEvent.h"
#include "engine/NextModel.h"
#include "engine/NextSoundBank.h"

// == CORE: per-frame operations ==
int32_t PlayerTask::TargetSide() const { return 2; }
bool PlayerTask::CommandsFollowFacing() const { return true; }
const KeyMap& PlayerTask::InputKeyMap() const { static KeyMap k{}; return k; }
void PlayerTask::ReadInput() {}
void PlayerTask::AdvanceMotionTime() {}
void PlayerTask::StepMovement(int32_t) {}
void PlayerTask::PassWallPush() {}
void PlayerTask::Update() {}
void PlayerTask::LateUpdate() {}
bool PlayerTask::IsFighterStopped() { return false; }
CGameInput* PlayerTask::PlayerInput() { return nullptr; }
void PlayerTask::ReturnToNeutral() {}
int32_t PlayerTask::TakeReservedAction() { return 0; }
bool PlayerTask::IsSelectedSide() const { return false; }
void PlayerTask::StopControl() {}
void PlayerTask::GetWinActionName(ActionKey&, int32_t) {}
void PlayerTask::GetAppearActionNames(ActionKey&, ActionKey&) {}
void PlayerTask::FlushHitStopToEffects(int32_t) {}
void PlayerTask::FlushFreezeToEffects(int32_t) {}
int32_t PlayerTask::GetModelAttribute() { return 0; }
void PlayerTask::SetForwardVelocity(float, bool) {}
void PlayerTask::PlayVoice(int32_t, bool) {}
bool PlayerTask::CanHeatUp() { return false; }
// == CORE: actor operations ==
float PlayerTask::GetAttackPowerScale() { return 1.0f; }
void PlayerTask::ShiftHeldOpponent(float) {}
void PlayerTask::OnStunClear() {}
const CCollision* PlayerTask::GetAttackCollision() { return nullptr; }
const CCollision* PlayerTask::GetBodyCollision() { return nullptr; }
void PlayerTask::SetMotion(int32_t, bool) {}
void PlayerTask::SetMotionStartFrame(int32_t, int32_t) {}
void PlayerTask::SetMotionDuration(int32_t) {}
void PlayerTask::AddMotionDuration(int32_t) {}
void PlayerTask::SetMotionSpeed(float) {}
int32_t PlayerTask::GetMotionNo() { return -1; }
int32_t PlayerTask::GetPrevMotionNo() { return -1; }
float PlayerTask::GetMotionFrame() { return 0.0f; }
float PlayerTask::GetMotionProgress() { return 0.0f; }
void PlayerTask::SetModelTint(int32_t, int32_t, int32_t, float, int32_t) {}
void PlayerTask::SetMotionTime(float) {}
void PlayerTask::SetMeshDisplay(int32_t, int32_t) {}
void PlayerTask::SetMeshDefaultDisplay(int32_t, int32_t) {}
void PlayerTask::SetMeshPointSample(int32_t, int32_t) {}
void PlayerTask::SetMeshOption(int32_t, int32_t) {}
void PlayerTask::SetMeshPassDefault(int32_t, int32_t) {}
void PlayerTask::SetMeshPass(int32_t, int32_t) {}
void PlayerTask::SetCharaStateValue(int32_t, int32_t, const int32_t*) {}
void PlayerTask::CreateEffect(const EffectEvent&) {}
float* PlayerTask::GetBonePosition(int32_t, float out[3]) { return out; }
float* PlayerTask::GetBoneMatrix(int32_t, float out[16]) { return out; }
bool PlayerTask::CheckButtonHeld(int32_t) { return false; }
void PlayerTask::ZanzoStart(const ScriptParams&) {}
void PlayerTask::ZanzoFlag(const ScriptParams&) {}
void PlayerTask::ZanzoOffset(const ScriptParams&) {}
int32_t PlayerTask::CmdNextActionRandSet(const ScriptParams& p) { return CharaTask::CmdNextActionRandSet(p); }
int32_t PlayerTask::CmdEffect(const ScriptParams&) { return 0; }
int32_t PlayerTask::SetBaseValueEx(const ScriptParams&) { return 0; }
void PlayerTask::OnActionChanged(ActionKey) {}
void PlayerTask::OnCharaEvent(const CharaEvent&) {}
void PlayerTask::SyncModel() {}
float PlayerTask::GetStunShake() { return 0.0f; }
void PlayerTask::GetModelScale(float out[3]) { out[0] = out[1] = out[2] = 1.0f; }
void PlayerTask::PlaceAtAnchor() {}
bool PlayerTask::IsBusy() { return false; }
CNextAffModelManager* PlayerTask::GetModelManager() { return nullptr; }
void PlayerTask::HoldModelState() {}
// == CORE: effect requests ==
FighterEffectRequest& PlayerTask::AllocEffectRequest() { static FighterEffectRequest r; return r; }
void PlayerTask::FlushEffectRequests() {}
void PlayerTask::PlaceAttachedEffects() {}
void PlayerTask::SpawnAuraEffect(const float*) {}
void PlayerTask::SpawnAuraEffectEx(int32_t, int32_t, float, float, float, float, uint32_t, uint32_t, int32_t) {}
void PlayerTask::SpawnJumpEffect(int32_t, int32_t) {}
void PlayerTask::SpawnLandingEffect() {}
void PlayerTask::SpawnThrowEscapeEffect() {}
void PlayerTask::SpawnLevelUpEffect() {}
void PlayerTask::SpawnHeatUpEffect() {}
void PlayerTask::SpawnStateFlash(int32_t, float, float) {}
// == CORE: PlayerModel ==
PlayerModel::PlayerModel() : CNextScene(0) {}
PlayerModel::~PlayerModel() = default;
void PlayerModel::Update(CNextGraphic*) {}
void PlayerModel::Draw(CNextGraphic*) {}
void PlayerModel::SetModel(CNextAffModelManager*, int32_t) {}
void PlayerModel::BindRecord(const PlayerModelRecord*) {}
void PlayerModel::StartAfterImage(int32_t, int32_t, int32_t, float) {}
void PlayerModel::BringToFront() {}
void PlayerModel::RestorePriority() {}
void PlayerModel::RecordPose() {}
void PlayerModel::StepColourCounters() {}
void PlayerModel::StartFlash(int32_t, const float*) {}
void PlayerModel::AlignedFree::operator()(float* p) const { (void)p; }
PlayerModelManager::PlayerModelManager() : CNextScene(0) {}
PlayerModelManager::~PlayerModelManager() = default;
void PlayerModelManager::Detach() {}
void PlayerModelManager::Update(CNextGraphic*) {}
void PlayerModelManager::Draw(CNextGraphic*) {}
void PlayerModelManager::SetPlayerModels(int, PlayerModel*, PlayerModel*, PlayerResource*) {}
void PlayerModelManager::Release() {}
void PlayerModelManager::DrawOrder(int order[2], int32_t layers[2]) const { order[0] = 0; order[1] = 1; layers[0] = layers[1] = 0; }
// == MGR: set-up and resources ==
void PlayerTask::Setup(const PlayerSetup&) {}
void PlayerTask::InitForRound() {}
void PlayerTask::ResetFighterWords() {}
PlayerResource::PlayerResource() = default;
PlayerResource::~PlayerResource() = default;
void PlayerResource::Release() {}
const CCollision* PlayerModelRecord::AttackSet(int32_t) const { return nullptr; }
const CCollision* PlayerModelRecord::BodySet(int32_t) const { return nullptr; }
const CMotionEvent* PlayerModelRecord::Events(int32_t) const { return nullptr; }

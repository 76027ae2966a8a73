/*
 * Moves, builds and draws additive flame sprites that rise from chosen bones of a model. Each
 * LateUpdate reads the bones' world matrices, spawns and ages particles in fixed per-bone pools,
 * then rebuilds one vertex array from the live ones. The scene node later draws that array as it
 * stands, so drawing never advances the animation. Texture and effect are shared by all tasks and
 * belong to one device; LoadShared has to run before anything shows, and a device release hook
 * drops them.
 */
#include "actor/Heatup.h"

#include <cmath>
#include <memory>
#include <new>

#include "actor/CharaTask.h"
#include "engine/NextBone.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextRender.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "engine/ShaderLibrary.h"

namespace {

const NextEffectDesc& HeatupEffectDesc() {
    // The description is built once, on the first call, and the same object is handed out
    // afterwards.
    static const NextEffectDesc desc = [] {
        using gfx::RS;
        NextEffectDesc d;
        d.params = NextSharedEffectDesc().params;
        // The sampler below refers to this parameter by name, so the two strings must stay equal.
        d.params.push_back({"g_HeatupTex", "SEMID_TEX_DIFFUSE", NextParamType::Texture, 1, false, {}});
        NextEffectPassDesc p;
        p.name = "P0";
        p.vertexShader = glsl::kTextured3DVS;
        p.fragmentShader = glsl::kTexturedColourFS;
        // Additive: the flames brighten what is behind them, weighted by their alpha.
        p.states = {{RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)},
                    {RS::Lighting, 0},
                    {RS::ZWriteEnable, 0},
                    {RS::AlphaBlendEnable, 1},
                    {RS::SrcBlend, static_cast<uint32_t>(gfx::Blend::SrcAlpha)},
                    {RS::DestBlend, static_cast<uint32_t>(gfx::Blend::One)}};
        p.samplers.push_back({"TexSampler", "g_HeatupTex", 0, gfx::Filter::Linear, gfx::Filter::Linear,
                              gfx::Filter::None, gfx::Address::Clamp, gfx::Address::Clamp});
        d.techniques = {{"TechHeatup", {p}}};
        return d;
    }();
    return desc;
}

struct Shared {
    INextTex* texture = nullptr;
    std::unique_ptr<NextShader> effect;
    gfx::Device* device = nullptr;  // of the texture and the effect
};
Shared& S() {
    static Shared s;
    return s;
}

// The device comparison keeps the shared objects alive when some other device is released.
void ReleaseSharedWithDevice(gfx::Device* device) {
    if (device && S().device == device) HeatupTask::ReleaseShared();
}

}  // namespace

HeatupTask::HeatupTask(INextTaskManager* manager, uint32_t priority)
    : CNextTask(manager, nullptr, priority, "heatup"), scene_(this) {}

HeatupTask::~HeatupTask() = default;

// Only spawning and drawing stop here. Particles in flight go on ageing in LateUpdate, so they may
// be gone by the time the aura is shown again.
void HeatupTask::DisableAll() {
    for (int i = 0; i < emitterCount_; ++i) emitters_[i].enabled = 0;
    visible_ = 0;
}

void HeatupTask::EnableAll() {
    for (int i = 0; i < emitterCount_; ++i) emitters_[i].enabled = 1;
    visible_ = 1;
}

void HeatupTask::AddBone(int32_t bone, float size) {
    // Bones beyond the 30 emitter slots are dropped without a report.
    if (emitterCount_ >= kEmitters) return;
    bones_[emitterCount_] = bone;
    sizes_[emitterCount_] = size;
    ++emitterCount_;
}

void HeatupTask::Attach(CharaTask* fighter, CNextKinetic* bones, float size) {
    owner_ = fighter;
    model_ = bones;
    // This overwrites the size in every slot, used or not, so a size given to AddBone lasts only
    // if AddBone is called after Attach.
    for (float& s : sizes_) s = size;
}

void HeatupTask::LateUpdate() {
    if (!model_) return;
    // A new target scale takes effect here, in one step and not gradually, so all emitters of a
    // frame share one value.
    scale_ = targetScale_;
    mirrored_ = owner_ && owner_->facing == 1 ? 1 : 0;
    const uint32_t boneCount = model_->GetBoneCount();
    for (int i = 0; i < emitterCount_; ++i) {
        // A bone outside the skeleton keeps its particles where they are.
        if (bones_[i] < 0 || static_cast<uint32_t>(bones_[i]) >= boneCount) continue;
        // An emitter that is off with nothing in flight needs no bone.
        if (!emitters_[i].enabled && emitters_[i].ActiveCount() == 0) {
            // A zero counter makes the emitter spawn on its first update after being enabled
            // again, since 0 is divisible by any interval.
            emitters_[i].counter = 0;
            continue;
        }
        const m3d::Mat4* world = model_->GetWorldMatrix(static_cast<uint32_t>(bones_[i]));
        // The bone's own x axis in world space; Spawn uses only its y part, as a measure of how
        // steeply the bone points up or down.
        const m3d::Vec3 dir = m3d::Normalize(m3d::TransformNormal({1, 0, 0}, *world));
        const m3d::Vec3 bone{world->m[3][0], world->m[3][1], world->m[3][2]};
        UpdateEmitter(emitters_[i], dir, bone, scale_ * kSpeedFactor, sizes_[i] * scale_);
    }
    BuildQuads();
}

// An emitter spawns one particle, draws an interval N and sets the counter to 1; the next spawn
// comes when the counter reaches N, so N updates later. A fresh emitter has interval 0 and spawns
// at once. Switching it off stops spawning, but its live particles still move until they expire.
void HeatupTask::UpdateEmitter(HeatupEmitter& e, const m3d::Vec3& dir, const m3d::Vec3& bone, float speed,
                               float size) {
    if (!e.enabled) {
        e.counter = 0;
    } else if (e.interval > 0 && e.counter % e.interval != 0) {
        if (++e.counter > 65535) e.counter = 0;
    } else {
        // The first free slot is taken. With all eight in use nothing spawns, yet a new interval
        // is drawn all the same.
        for (HeatupParticle& p : e.particles) {
            if (p.active) continue;
            Spawn(p, dir, bone, speed, size);
            break;
        }
        e.interval = emitters_.DrawInterval();
        e.counter = 1;
    }
    // A particle spawned just above is moved in the same call, so it is first drawn at age 1.
    for (HeatupParticle& p : e.particles)
        if (p.active) Move(p, bone);
}

void HeatupTask::Spawn(HeatupParticle& p, const m3d::Vec3& dir, const m3d::Vec3& bone, float speed, float size) {
    p = HeatupParticle{};
    p.active = 1;
    // The flame rises whichever way the bone points, and a level bone gives no rise. Scale counts
    // twice, through speed and size: with dir.y 0.5 and bone size 1, scale 1 gives 0.1 per update
    // and scale 2 gives 0.4.
    p.velocity = {0.0f, std::fabs(dir.y * speed * size), 0.0f};
    p.boneAtSpawn = bone;
    // The offset is one of eleven steps from 0.0 to 1.0, towards +x and +y only. The x draw comes
    // first; swapping the two changes the pattern a given seed produces.
    const float dx = static_cast<float>(emitters_.random.UInt32() % 11) * 0.1f;
    const float dy = static_cast<float>(emitters_.random.UInt32() % 11) * 0.1f;
    p.start = {bone.x + dx, bone.y + dy, bone.z};
    p.position = p.start;
    p.fullSize = kFullSize * size;
}

void HeatupTask::Move(HeatupParticle& p, const m3d::Vec3& bone) {
    p.travelled = p.travelled + p.velocity;
    // The position is recomputed from the spawn point instead of being accumulated, so the bone's
    // movement since the spawn is added once. A kFollow of 1 carries the flame fully along with
    // the bone.
    p.position = p.start + (bone - p.boneAtSpawn) * kFollow + p.travelled;
    ++p.age;
    // Four updates per cell: ages 1 to 3 show cell 0, age 4 shows cell 1, and age 64 gives cell
    // 16, which is past the last one and frees the slot.
    p.cell = p.age / kFramesPerCell;
    if (p.cell >= kCells) {
        p.active = 0;
        return;
    }
    // Full strength up to age 40, then a linear fade: age 52 gives 12 / 24 = 0.5. The particle
    // expires at 64, just as the fade would reach 1.
    p.fade = p.age > kFadeStart ? static_cast<float>(p.age - kFadeStart) / kFadeLength : 0.0f;
    // Growth is linear over the first 20 updates, so a particle with full size 3 is 1.5 wide at
    // age 10.
    const float grown = p.age < kGrowFrames ? static_cast<float>(p.age) / kGrowFrames : 1.0f;
    p.width = p.height = p.fullSize * grown;
}

void HeatupTask::BuildQuads() {
    vertexCount_ = 0;
    for (int i = 0; i < emitterCount_; ++i) {
        for (const HeatupParticle& p : emitters_[i].particles) {
            // The array has room for 30 emitters of 8 particles with 6 vertices each, 1440 in all,
            // so the bound holds only as long as those constants are changed together.
            if (!p.active || vertexCount_ + kVerticesPerParticle > kMaxVertices) continue;
            // The factor 2 and the half cancel, so the half extent equals the particle's width:
            // width 3 gives a quad 6 units across.
            const float hw = p.width * kWidthFactor * 0.5f, hh = p.height * kHeightFactor * 0.5f;
            // Cells run left to right, then down: cell 6 is column 2 of row 1, so u0 is 0.5 and v0
            // is 0.25.
            const float u0 = static_cast<float>(p.cell % kHeatupCellColumns) / kHeatupCellColumns;
            const float v0 = static_cast<float>(p.cell / kHeatupCellColumns) / kHeatupCellRows;
            const float du = 1.0f / kHeatupCellColumns, dv = 1.0f / kHeatupCellRows;
            // Mirroring swaps the texture edges and not the corners, so the quad keeps its place
            // and its winding.
            const float ul = mirrored_ ? u0 + du : u0, ur = mirrored_ ? u0 : u0 + du;
            const float a = std::fmin(std::fmax(1.0f - p.fade, 0.0f), 1.0f);
            // White with the fade in the top byte, which the additive blend uses as weight: a fade
            // of 0.5 gives alpha 127.
            const uint32_t color = static_cast<uint32_t>(a * 255.0f) << 24 | 0x00FFFFFFu;
            const float x = p.position.x, y = p.position.y, z = p.position.z;
            const NextTexColorVertex tl{x - hw, y + hh, z, color, ul, v0}, tr{x + hw, y + hh, z, color, ur, v0};
            const NextTexColorVertex bl{x - hw, y - hh, z, color, ul, v0 + dv}, br{x + hw, y - hh, z, color, ur, v0 + dv};
            NextTexColorVertex* v = &vertices_[vertexCount_];
            // Two triangles sharing the diagonal from top right to bottom left. All corners have
            // the same z, so the quad lies in the world's x-y plane and does not turn to the
            // camera.
            v[0] = tl, v[1] = tr, v[2] = bl;
            v[3] = bl, v[4] = tr, v[5] = br;
            vertexCount_ += kVerticesPerParticle;
        }
    }
}

void HeatupScene::Draw(CNextGraphic* graphic) {
    NextShader* fx = HeatupTask::SharedEffect();
    INextTex* tex = HeatupTask::SharedTexture();
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    gfx::VertexDecl* decl = CNextPrimitive::Declaration(CNextPrimitive::kDeclTextured3D);
    // Any missing resource skips the whole draw before the effect is begun, so Begin and End stay
    // paired.
    if (!owner_->visible_ || owner_->vertexCount_ <= 0 || !fx || !tex || !tex->GetTexture() || !d || !view || !decl)
        return;
    fx->SetMatrix(SEMID_MAT_WORLDVIEWPROJECTION, view->viewProjection);
    fx->SetTexture(SEMID_TEX_DIFFUSE, tex->GetTexture());
    fx->SetTechnique(fx->Effect()->GetTechniqueByName("TechHeatup"));
    d->SetVertexDecl(decl);
    uint32_t passes = 0;
    fx->Begin(&passes);
    for (uint32_t p = 0; p < passes; ++p) {
        // A pass that fails to begin must not be ended, hence the skip past EndPass.
        if (fx->BeginPass(p) != 0) continue;
        d->DrawPrimitiveUP(gfx::Primitive::TriangleList, static_cast<uint32_t>(owner_->vertexCount_ / 3),
                           owner_->vertices_, sizeof(NextTexColorVertex));
        fx->EndPass();
    }
    fx->End();
}

int HeatupTask::LoadShared(INextTexManager* textures) {
    // Dropping the old objects first lets a repeated load replace them without leaking the
    // texture.
    ReleaseShared();
    Shared& s = S();
    s.device = NextShader::Device();
    gfx::AddDeviceReleaseHook(ReleaseSharedWithDevice);
    NextFile::SetDataRoot("data/common");
    uint8_t* data = nullptr;
    int32_t size = 0;
    NextFile::LoadSync("heatupaura.dds", &data, &size);
    // The root is cleared right after the read so that it covers this one file only.
    NextFile::ClearDataRoot();
    if (data && size > 0 && textures)
        s.texture = textures->LoadFromMemory(data, static_cast<size_t>(size), "heatupaura", true);
    // The wrapper exists only to free the file's bytes, which are no longer used once the texture
    // has been made.
    NextBuffer buffer{data, size};
    NextBuffer::Free(&buffer);
    if (!s.texture) NextDebug::Printf("HeatupTask: heatupaura.dds is missing; the aura draws nothing\n");
    s.effect = std::make_unique<NextShader>();
    if (s.effect->CreateFromMemory(HeatupEffectDesc()) != 0) {
        NextDebug::Printf("HeatupTask: the aura effect could not be made\n");
        // Without an effect SharedEffect answers null, and that is what makes Draw skip.
        s.effect.reset();
    }
    return 0;
}

void HeatupTask::ReleaseShared() {
    Shared& s = S();
    if (s.texture) s.texture->Release();
    // Clearing the pointer lets the device hook and a later load both call this without releasing
    // the texture twice.
    s.texture = nullptr;
    s.effect.reset();
    s.device = nullptr;
}

INextTex* HeatupTask::SharedTexture() { return S().texture; }
NextShader* HeatupTask::SharedEffect() { return S().effect && S().effect->Effect() ? S().effect.get() : nullptr; }

IHeatupTask* CreateHeatupTask(INextTaskManager* manager, CNextScene* sceneList, uint32_t priority) {
    HeatupTask* task = new (std::nothrow) HeatupTask(manager, priority);
    if (!task) return nullptr;
    task->Scene().SetEnabled(true);
    // The list receives a node that lives inside the task, so the node's lifetime is the task's.
    // Without a list the aura is simulated but not drawn from here.
    if (sceneList) sceneList->InsertByPriority(&task->Scene(), HeatupTask::kDrawOrder);
    return task;
}

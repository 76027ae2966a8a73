/*
 * Simulates and draws an additive flame aura that rises from emitters tied to a fighter's bones.
 * LateUpdate passes the fighter's skeleton and position to Simulate, which spawns and moves flames
 * in fixed pools and then has BuildVertices turn the live ones into a triangle list.
 * DNFireScene::Draw later reads that list from its owning task. Textures, effect and vertex
 * declaration are shared by all tasks through one static Resident, so they must be loaded before
 * the aura shows, and releasing them stops the drawing of every task.
 */
#include "fighters/DNFire.h"

#include <cmath>
#include <memory>
#include <new>

#include "actor/PlayerModel.h"
#include "actor/PlayerTask.h"
#include "app/TaskPriority.h"
#include "engine/NextBone.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextModel.h"
#include "engine/NextRender.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "engine/ShaderLibrary.h"

namespace {

// The stencil bit that marks front-layer pixels; it serves as both reference and read mask, so the
// other seven bits have no say in the test.
constexpr uint32_t kFrontLayerBit = 0x80;

NextEffectPassDesc FirePass(const char* fs, bool stencil) {
    using gfx::RS;
    NextEffectPassDesc p;
    p.name = "P0";
    p.vertexShader = glsl::fire::kFireVS;
    p.fragmentShader = fs;
    p.states = {{RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)},
                {RS::Lighting, 0},
                {RS::ZWriteEnable, 0},
                {RS::AlphaBlendEnable, 1}};
    if (stencil) {
        // The shimmer stays off a model brought to the front layer.
        p.states.push_back({RS::StencilEnable, 1});
        // Passes where the bit is clear: a stencil value of 0x05 masks to 0 and draws, 0x85 masks
        // to 0x80 and is rejected.
        p.states.push_back({RS::StencilFunc, static_cast<uint32_t>(gfx::Cmp::NotEqual)});
        p.states.push_back({RS::StencilRef, kFrontLayerBit});
        p.states.push_back({RS::StencilMask, kFrontLayerBit});
        // With no bits writable the flames leave the stencil as they found it, so overlapping
        // flames don't affect each other's test.
        p.states.push_back({RS::StencilWriteMask, 0});
        p.states.push_back({RS::StencilPass, static_cast<uint32_t>(gfx::StencilOp::Keep)});
    } else {
        // Switched off explicitly, because an enabled test left by an earlier draw would otherwise
        // still apply.
        p.states.push_back({RS::StencilEnable, 0});
    }
    auto sampler = [](const char* uniform, const char* texture, int stage) {
        return NextEffectSamplerDesc{uniform, texture, stage, gfx::Filter::Linear, gfx::Filter::Linear,
                                     gfx::Filter::None, gfx::Address::Clamp, gfx::Address::Clamp};
    };
    // The texture names must match the parameters declared in FireEffectDesc, which Draw fills by
    // the same names.
    p.samplers = {sampler("FireSampler", "g_Texture1", 0), sampler("GradationSampler", "g_Texture2", 1),
                  sampler("ScreenSampler", "g_Texture3", 2)};
    return p;
}

// Built once, on the first call, and shared from then on. The technique names must stay equal to
// the strings TechniqueName returns, or Draw finds no technique and draws nothing.
const NextEffectDesc& FireEffectDesc() {
    static const NextEffectDesc desc = [] {
        NextEffectDesc d;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        d.params = {{"mViewProj", "", NextParamType::Float4x4, 1, false, {identity, identity + 16}},
                    {"mWorld", "", NextParamType::Float4x4, 1, false, {identity, identity + 16}},
                    {"g_Texture1", "", NextParamType::Texture, 1, false, {}},
                    {"g_Texture2", "", NextParamType::Texture, 1, false, {}},
                    {"g_Texture3", "", NextParamType::Texture, 1, false, {}}};
        d.techniques = {{"TechSprite", {FirePass(glsl::fire::kSpriteFS, true)}},
                        {"TechSkipMask", {FirePass(glsl::fire::kSkipMaskFS, false)}},
                        {"TechSpriteAnti", {FirePass(glsl::fire::kAntiFS, false)}}};
        return d;
    }();
    return desc;
}

constexpr uint8_t T(gfx::DeclType t) { return static_cast<uint8_t>(t); }
constexpr uint8_t U(gfx::DeclUsage u) { return static_cast<uint8_t>(u); }
// Must match the field order in which BuildVertices fills DNFireVertex: centre, atlas coordinates,
// corner offset, x and y velocity, then progress with gradation row. That is 3 + 4 * 2 = 11
// floats, or 44 bytes.
const gfx::VertexElement kFireDecl[] = {
    {0, 0, T(gfx::DeclType::Float3), 0, U(gfx::DeclUsage::Position), 0},
    {0, 12, T(gfx::DeclType::Float2), 0, U(gfx::DeclUsage::TexCoord), 0},
    {0, 20, T(gfx::DeclType::Float2), 0, U(gfx::DeclUsage::TexCoord), 1},
    {0, 28, T(gfx::DeclType::Float2), 0, U(gfx::DeclUsage::TexCoord), 2},
    {0, 36, T(gfx::DeclType::Float2), 0, U(gfx::DeclUsage::TexCoord), 3},
    gfx::kDeclEnd,
};

// The textures and the declaration are raw pointers that ReleaseResources must release by hand;
// the effect is owned and goes with reset.
struct Resident {
    INextTex* atlas = nullptr;
    INextTex* gradation = nullptr;
    INextTex* noise = nullptr;
    std::unique_ptr<NextShader> effect;
    gfx::VertexDecl* decl = nullptr;
    gfx::Device* device = nullptr;  // of the textures, the effect and the declaration
};
Resident& R() {
    static Resident r;
    return r;
}

// Acts just for the device the resources were made on. A null device is turned away first, since
// it would equal the device field of an empty Resident.
void ReleaseResidentWithDevice(gfx::Device* device) {
    if (device && R().device == device) DNFireTask::ReleaseResources();
}

INextTex* MakeTexture(INextTexManager* textures, const uint8_t* data, size_t size, const char* name) {
    INextTex* tex = data && size > 0 && textures ? textures->LoadFromMemory(data, size, name, true) : nullptr;
    if (!tex) NextDebug::Printf("DNFireTask: %s.dds is missing\n", name);
    return tex;
}

// A file's image; the buffer is the loader's, freed by the caller.
NextBuffer ReadFile(const char* file) {
    NextBuffer buffer{nullptr, 0};
    NextFile::LoadSync(file, &buffer.data, &buffer.size);
    return buffer;
}

}  // namespace

// The scene gets a pointer back to its task, through which Draw reads the vertices and picks the
// technique.
DNFireTask::DNFireTask(INextTaskManager* manager, uint32_t priority)
    : CNextTask(manager, nullptr, priority, "dnfire"), scene_(this) {}

DNFireTask::~DNFireTask() = default;

// Returns null when memory runs out. The given priority orders the task, while the scene's place
// in the draw list comes from kDrawLevel.
IDNFireTask* DNFireTask::Create(INextTaskManager* manager, CNextScene* sceneList, uint32_t priority) {
    DNFireTask* task = new (std::nothrow) DNFireTask(manager, priority);
    if (!task) return nullptr;
    task->Scene().SetEnabled(true);
    if (sceneList) sceneList->InsertByPriority(&task->Scene(), TaskPriority(kDrawLevel));
    return task;
}

// Ends spawning but not the flames already alive, which go on until their last cell. UpdateEmitter
// zeroes the counter of a disabled emitter, so after Start it tries to spawn on its next update.
void DNFireTask::Stop() {
    for (DNFireEmitter& e : emitters_) e.enabled = 0;
}

void DNFireTask::Start() {
    for (DNFireEmitter& e : emitters_) e.enabled = 1;
}

void DNFireTask::AddEmitter(int32_t bone, int32_t colour, float size) {
    if (emitterCount_ >= kEmitters) return;
    DNFireEmitter& e = emitters_[emitterCount_++];
    e.bone = bone;
    // Clamped to 0..3 because a colour bank is four gradation rows; a 7 would otherwise reach into
    // the next bank.
    e.colour = colour < 0 ? 0 : colour > 3 ? 3 : colour;
    e.size = size;
    e.textureMode = 0;
}

// The pointer is kept and followed on later updates and draws, so the fighter must outlive the
// attachment; attaching null ends the simulation steps.
void DNFireTask::Attach(PlayerTask* fighter) {
    fighter_ = fighter;
    scene_.textureMode = 0;
}

int32_t DNFireTask::MaskPass() const { return fighter_ && fighter_->model ? fighter_->model->heatUp : 0; }

// A nonzero texture mode wins over the heat-up state. Otherwise heat-up selects TechSprite, the
// one technique with the stencil test.
const char* DNFireTask::TechniqueName() const {
    if (scene_.textureMode != 0) return "TechSpriteAnti";
    return MaskPass() == 0 ? "TechSkipMask" : "TechSprite";
}

void DNFireTask::LateUpdate() {
    CNextAffModelManager* model = fighter_ ? fighter_->GetModelManager() : nullptr;
    if (!model) return;
    const float* p = fighter_->position;
    Simulate(model->Kinetic(), {p[0], p[1], p[2]}, fighter_->facing == 1);
}

void DNFireTask::Simulate(const CNextKinetic& skeleton, const m3d::Vec3& p, bool mirror) {
    scale_ = targetScale_;
    // A requested bank change waits for this point and then reaches all emitters at once. Flames
    // already alive change too, because BuildVertices takes the row from the emitter.
    if (bankPending_) {
        for (DNFireEmitter& e : emitters_) e.colourBank = pendingBank_;
        bankPending_ = 0;
    }
    // The scale enters a flame's velocity twice, here and through the size: for an emitter of size
    // 1, scale 1 gives 0.3 per update and scale 2 gives 0.6 * 2 = 1.2.
    const float speed = scale_ * 0.3f;
    for (int i = 0; i < emitterCount_; ++i) {
        DNFireEmitter& e = emitters_[i];
        const m3d::Mat4* world = e.bone >= 0 ? skeleton.GetWorldMatrix(static_cast<uint32_t>(e.bone)) : nullptr;
        if (!world) {
            // One bit per emitter keeps the message from being repeated on every update.
            if (!(skippedBones_ & (1u << i))) {
                NextDebug::Printf("DNFireTask: emitter %d's bone %d is outside the skeleton, skipped\n", i,
                                  static_cast<int>(e.bone));
                skippedBones_ |= 1u << i;
            }
            continue;
        }
        m3d::Vec3 axis = m3d::TransformNormal({1, 0, 0}, *world);
        const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        // Normalised so that a scaled bone doesn't alter the flame speed; a zero, infinite or NaN
        // length falls back to the X axis instead of spreading bad values.
        axis = length > 0.0f && std::isfinite(length) ? axis * (1.0f / length) : m3d::Vec3{1, 0, 0};
        const m3d::Vec3 bone{world->m[3][0], world->m[3][1], world->m[3][2]};
        UpdateEmitter(e, p, bone, axis, speed, e.size * scale_, mirror ? 1 : 0);
    }
    BuildVertices();
}

// Starts at most one flame per update, then moves all live ones, including the one just born. With
// an interval of 3 a spawn sets the counter to 1, the next two updates raise it to 3, and the
// third spawns again. When no slot is free the counter stands still, so the emitter retries on
// each update.
void DNFireTask::UpdateEmitter(DNFireEmitter& e, const m3d::Vec3& p, const m3d::Vec3& bone, const m3d::Vec3& axis,
                               float speed, float size, int32_t mirror) {
    if (!e.enabled) {
        e.counter = 0;
    } else if (e.interval <= 0 || e.counter % e.interval == 0) {
        for (DNFlame& f : e.flames) {
            if (f.alive) continue;
            SpawnFlame(f, p, bone, axis, speed, size, mirror);
            e.interval = emitters_.DrawInterval();
            e.counter = 1;
            break;
        }
    } else {
        ++e.counter;
    }
    // Holds the counter in 0..65535 with wrap-around, as an unsigned 16-bit count would: 65536
    // becomes 0.
    if (e.counter < 0) e.counter = 65535;
    else if (e.counter > 65535) e.counter = 0;
    for (DNFlame& f : e.flames)
        if (f.alive) MoveFlame(f, p);
}

void DNFireTask::SpawnFlame(DNFlame& f, const m3d::Vec3& p, const m3d::Vec3& bone, const m3d::Vec3& axis,
                            float speed, float size, int32_t mirror) {
    // Slots are reused, so the reset clears what the previous flame left, above all the
    // accelerated flag that would keep MoveFlame from setting a new acceleration.
    f = DNFlame{};
    f.origin = p;
    f.position = bone;
    f.drawn = bone;
    f.velocity = axis * (speed * size);
    f.size = 1.1f * size;
    // Starts at age 0 or 2 at random, so flames born together need not animate in step.
    f.age = static_cast<int32_t>(emitters_.random.UInt32() & 1u) * 2;
    f.alive = 1;
    f.mirror = mirror;
}

// A flame flies on until it passes its fourth cell or is below height 4; then an acceleration is
// set once and added on every later update. After the move its drawn position, atlas cell and
// progress are derived from the new age.
void DNFireTask::MoveFlame(DNFlame& f, const m3d::Vec3& p) {
    // A flame of size 0 (the aura scaled to nothing) stays where it is.
    if (!f.accelerated && f.size != 0.0f && (f.age / kFramesPerCell > 3 || f.position.y < 4.0f)) {
        // Pushes sideways the way the flame already travels, and upwards: ten updates add 0.1 to
        // the rise per update.
        f.accel[0] = f.velocity.x < 0.0f ? -0.01f : 0.01f;
        f.accel[1] = 0.01f;
        f.accelerated = 1;
    }
    f.velocity.x += f.accel[0];
    f.velocity.y += f.accel[1];
    f.position = f.position + f.velocity;
    ++f.age;
    // The drawn flame follows 60 percent of the fighter's movement since its birth: a fighter 10
    // units further on shifts it by 6. The position itself stays free of this, so the shift
    // doesn't build up.
    f.drawn = f.position + (p - f.origin) * 0.6f;
    const int32_t frame = f.age / kFramesPerCell;
    // Tested before the frame is stored, so a live flame's cell stays below kCells; a dead one
    // frees its slot for a later spawn.
    if (frame >= kCells) {
        f.alive = 0;
        return;
    }
    f.frame = frame < 0 ? 0 : frame;
    f.progress = static_cast<float>(f.age) / static_cast<float>(kLifeFrames);
}

void DNFireTask::BuildVertices() {
    // Corner order of the two triangles: (-,+) (+,+) (-,-), then (-,-) (+,+) (+,-);
    // u and v of the atlas follow the corner (v grows downwards).
    static constexpr float kCorners[6][2] = {{-1, 1}, {1, 1}, {-1, -1}, {-1, -1}, {1, 1}, {1, -1}};
    int32_t n = 0;
    for (int i = 0; i < emitterCount_; ++i) {
        const DNFireEmitter& e = emitters_[i];
        // The half aims at the middle of a row, so linear filtering doesn't mix in its neighbour:
        // colour 2 in bank 1 is row 6, sampled at 6.5 / kGradationRows.
        const float row = (static_cast<float>(e.colour + 4 * e.colourBank) + 0.5f) / kGradationRows;
        for (const DNFlame& f : e.flames) {
            // Flames that no longer fit are left out whole, which keeps writes inside vertices_
            // and triangles complete.
            if (!f.alive || n + kVerticesPerFlame > kMaxVertices) continue;
            const float half = 5.0f * f.size;
            // The atlas has four cells per row: frame 6 is column 2, row 1, so u runs from 0.5 to
            // 0.75 and v starts at 0.25.
            const float cu = static_cast<float>(f.frame % 4), cv = static_cast<float>(f.frame / 4);
            for (int k = 0; k < kVerticesPerFlame; ++k) {
                const float sx = kCorners[k][0], sy = kCorners[k][1];
                float u = sx < 0 ? 0.0f : 1.0f;
                // Flipped before the cell's column is added, so a mirrored flame still samples its
                // own cell.
                if (f.mirror) u = 1.0f - u;
                const float v = sy > 0 ? 0.0f : 1.0f;
                // The six vertices share the flame's centre; their corner offsets travel
                // separately, for the vertex shader to spread into a quad. A size of 1.1 gives a
                // half width of 5.5.
                vertices_[n + k] = {f.drawn.x, f.drawn.y, f.drawn.z, (cu + u) / 4.0f, (cv + v) / 4.0f,
                                    sx * half, sy * half, f.velocity.x, f.velocity.y, f.progress, row};
            }
            n += kVerticesPerFlame;
        }
    }
    primitives_ = n / 3;
}

void DNFireScene::Draw(CNextGraphic* graphic) {
    NextShader* fx = DNFireTask::Effect();
    gfx::VertexDecl* decl = DNFireTask::Declaration();
    INextTex* atlas = DNFireTask::AtlasTexture();
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    NextViewSet* views = graphic ? graphic->Views() : nullptr;
    // Nothing to draw, or a part of the draw is missing: no draw at all.
    if (owner_->primitives_ <= 0 || !fx || !decl || !atlas || !atlas->GetTexture() || !d || !views) return;
    NextEffect* e = fx->Effect();
    // Looked up on each draw, because the texture mode and the fighter's heat-up state can change
    // between frames.
    NextTechniqueHandle technique = e->GetTechniqueByName(owner_->TechniqueName());
    if (!technique) return;
    const CNextView& view = views->views[NextViewSet::Clamp(views->current)];
    const m3d::Mat4 world{};
    e->SetMatrix(e->GetParameterByName("mViewProj"), &view.viewProjection.m[0][0]);
    e->SetMatrix(e->GetParameterByName("mWorld"), &world.m[0][0]);
    INextTex* gradation = DNFireTask::GradationTexture();
    CNextSurface& screen = graphic->QuarterCopy();
    e->SetTexture(e->GetParameterByName("g_Texture1"), atlas->GetTexture());
    // Unlike the atlas, the gradation and the screen copy are optional here: null is set and the
    // draw goes on.
    e->SetTexture(e->GetParameterByName("g_Texture2"), gradation ? gradation->GetTexture() : nullptr);
    e->SetTexture(e->GetParameterByName("g_Texture3"), screen.texture ? screen.texture->GetTexture() : nullptr);
    e->SetTechnique(technique);
    // The passes just switch blending on; the additive mode is chosen here.
    NextRender::SetBlendMode(d, kBlendAdd);
    d->SetVertexDecl(decl);
    const uint32_t passes = e->Begin();
    for (uint32_t p = 0; p < passes; ++p) {
        if (!e->BeginPass(p)) continue;
        // Takes the vertices straight from the task's array, without a vertex buffer; the count is
        // in triangles, two per flame.
        d->DrawPrimitiveUP(gfx::Primitive::TriangleList, static_cast<uint32_t>(owner_->primitives_),
                           owner_->vertices_, sizeof(DNFireVertex));
        e->EndPass();
    }
    e->End();
    // TechSprite leaves the stencil test enabled, which later draws would inherit.
    d->SetRenderState(gfx::RS::StencilEnable, 0);
}

// The data root is changed for these three reads and cleared right after, so other loads aren't
// redirected. The buffers are freed after LoadResourcesFrom, as the images merely point into them.
int DNFireTask::LoadResources(CNextGraphic* graphic) {
    NextFile::SetDataRoot("data/common/");
    NextBuffer files[3] = {ReadFile("dnfire.dds"), ReadFile("dnfiregrd.dds"), ReadFile("heatnoise.dds")};
    NextFile::ClearDataRoot();
    auto size = [](const NextBuffer& b) { return b.data && b.size > 0 ? static_cast<size_t>(b.size) : size_t{0}; };
    Images images;
    images.atlas = files[0].data, images.atlasSize = size(files[0]);
    images.gradation = files[1].data, images.gradationSize = size(files[1]);
    images.noise = files[2].data, images.noiseSize = size(files[2]);
    const int result = LoadResourcesFrom(graphic, images);
    for (NextBuffer& b : files) NextBuffer::Free(&b);
    return result;
}

// Releases the old set first, so a reload doesn't leak it. The result is 1 on each path; a missing
// part shows in the debug output and in Draw drawing nothing or lacking that texture.
int DNFireTask::LoadResourcesFrom(CNextGraphic* graphic, const Images& images) {
    ReleaseResources();
    Resident& r = R();
    r.device = graphic && graphic->Device() ? graphic->Device() : NextShader::Device();
    gfx::AddDeviceReleaseHook(ReleaseResidentWithDevice);
    INextTexManager* textures = graphic ? graphic->TexManager() : nullptr;
    r.atlas = MakeTexture(textures, images.atlas, images.atlasSize, "dnfire");
    r.gradation = MakeTexture(textures, images.gradation, images.gradationSize, "dnfiregrd");
    r.noise = MakeTexture(textures, images.noise, images.noiseSize, "heatnoise");
    r.effect = std::make_unique<NextShader>();
    if (r.effect->CreateFromMemory(FireEffectDesc()) != 0 || !r.effect->Effect()) {
        NextDebug::Printf("DNFireTask: the aura effect could not be made; the aura draws nothing\n");
        // Dropping the failed effect makes Effect return null, which Draw checks; the textures
        // made above stay until the release.
        r.effect.reset();
        return 1;
    }
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    r.decl = d ? d->CreateVertexDecl(kFireDecl) : nullptr;
    if (!r.decl) NextDebug::Printf("DNFireTask: the aura's vertex declaration could not be made\n");
    return 1;
}

// Each pointer is nulled after its release, so a second call, or one before any load, finds
// nothing to do.
void DNFireTask::ReleaseResources() {
    Resident& r = R();
    for (INextTex** t : {&r.atlas, &r.gradation, &r.noise}) {
        if (*t) (*t)->Release();
        *t = nullptr;
    }
    if (r.decl) r.decl->Release();
    r.decl = nullptr;
    r.effect.reset();
    r.device = nullptr;
}

// The getters lend their pointers: these hold until the next release or reload, so fetch them anew
// for each draw, as Draw does.
INextTex* DNFireTask::AtlasTexture() { return R().atlas; }
INextTex* DNFireTask::GradationTexture() { return R().gradation; }
INextTex* DNFireTask::NoiseTexture() { return R().noise; }
// Null unless the inner effect exists too, which lets Draw use fx->Effect() without a second
// check.
NextShader* DNFireTask::Effect() { return R().effect && R().effect->Effect() ? R().effect.get() : nullptr; }
gfx::VertexDecl* DNFireTask::Declaration() { return R().decl; }

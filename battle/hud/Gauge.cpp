/*
 * Sets up and runs the battle HUD, and holds the small lookups for colours, ratios and name plates
 * that it draws on. Two packs are requested, then turned into textures, and binding the fighters
 * hands those textures to the life, magic, win mark and other widgets of each side and sets up the
 * frame sprites. Until fighters are bound, the per-frame steps return at once. After that, one
 * step moves and recolours everything and a late step settles what is visible. Texture manager and
 * sprite batch come from one shared device record.
 */
#include "battle/hud/Gauge.h"

#include <cmath>
#include <new>

#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/Application.h"
#include "app/BattleState.h"
#include "text/CockpitFont.h"
#include "app/TaskPriority.h"
#include "engine/NextBlob.h"
#include "engine/NextGraphic.h"
#include "engine/NextScene.h"
#include "engine/NextTex.h"

namespace hud {

uint32_t DrawPriority(uint32_t order) { return TaskPriority(kHudLevel) + order; }

// Maps 0..1 to 0..255 with rounding, so 0.8 gives 204. The negated test also sends NaN to 0, which
// a plain v <= 0 would let through to the cast.
uint8_t Byte(float v) {
    if (v >= 1.0f) return 255;
    if (!(v > 0.0f)) return 0;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

namespace {
// Life ratio thresholds and the bar colour below each.
constexpr struct {
    // The test is strict. The first bound is the smallest normal float, so an empty bar lands in
    // that band, while a ratio of exactly 1.0 fails the fourth bound and takes the fifth colour.
    float below;
    uint32_t color;
} LifeColourBands[5] = {
    {1.17549435e-38f, 0xFFFF0000u}, {0.2f, 0xFFFF4000u}, {0.45f, 0xFFFFFF40u},
    {1.0f, 0xFF80FF80u},            {100.0f, 0xFF80FFFFu},
};
// Magic level bounds and the colour of the levels below each.
constexpr struct {
    int32_t below;
    uint32_t color;
} MagicLevelColours[5] = {{1, 0xFF20FFFFu}, {2, 0xFF60FF60u}, {3, 0xFFFFD820u}, {4, 0xFFFF8080u}, {10, 0xFFFFFFFFu}};
}  // namespace

// The first band whose bound lies above the ratio wins: 0.3 fails 0.2, passes 0.45 and gives index
// 2 with step 0.03. The bounds must stay in ascending order.
LifeBand FindLifeBand(float ratio) {
    static constexpr float kSteps[5] = {0.08f, 0.04f, 0.03f, 0.02f, 0.01f};
    for (int i = 0; i < 5; ++i)
        if (LifeColourBands[i].below > ratio) return {i, LifeColourBands[i].color, kSteps[i]};
    // Reached by a ratio of 100 or more, and by NaN, which fails every comparison.
    return {4, LifeColourBands[4].color, kSteps[4]};
}

// Level 3 stops at the row with bound 4, and levels 4 to 9 share the last row. From 10 up the
// answer is false and *color is left untouched. A null color just asks whether the level has a
// colour.
bool MagicLevelColor(int32_t level, uint32_t* color) {
    for (const auto& row : MagicLevelColours)
        if (row.below > level) {
            if (color) *color = row.color;
            return true;
        }
    return false;
}

// A missing fighter counts as full, a maximum of zero or less as empty, which also avoids the
// division. The result is not clamped.
float LifeRatio(const PlayerTask* fighter) {
    if (!fighter) return 1.0f;
    if (fighter->lifeMax <= 0) return 0.0f;
    return static_cast<float>(fighter->life) / static_cast<float>(fighter->lifeMax);
}

// Several characters share a picture: 0, 8 and 11 use portrait 11, and 10 and 14 use portrait 3.
// The matching plate sits 12 entries after its portrait, so character 1 gets 7 and 19. For a
// character out of range the outputs are not written.
bool GetNameplateIndices(int32_t character, int* portrait, int* plate) {
    static constexpr int kPortrait[kCharacters] = {11, 7, 9, 10, 0, 5, 2, 1, 11, 4, 3, 11, 8, 6, 3};
    if (character < 0 || character >= kCharacters) return false;
    if (portrait) *portrait = kPortrait[character];
    if (plate) *plate = kPortrait[character] + 12;
    return true;
}

// Starts from the shared pictures and overrides them only when the pack is large enough to carry
// extra ones for 8, 11 and 14. The extras follow the base members, three portraits and then three
// plates: character 11 is k = 1, so its portrait is kNameplateMembers + 1 and its plate
// kNameplateMembers + 4.
bool GetOwnNameplateIndices(int32_t character, uint32_t members, int* portrait, int* plate) {
    static constexpr int32_t kSharing[3] = {8, 11, 14};
    if (!GetNameplateIndices(character, portrait, plate)) return false;
    if (members < static_cast<uint32_t>(kOwnNameplateMembers)) return true;
    for (int k = 0; k < 3; ++k)
        if (kSharing[k] == character) {
            if (portrait) *portrait = kNameplateMembers + k;
            if (plate) *plate = kNameplateMembers + 3 + k;
        }
    return true;
}

Devices& GetDevices() {
    static Devices devices;
    return devices;
}

void UseApplicationDevices() {
    CApplication* app = GetApplication();
    CNextGraphic* graphic = app ? app->Graphic() : nullptr;
    GetDevices() = {graphic ? graphic->TexManager() : nullptr, app ? app->GetSpriteManager() : nullptr};
    // The application's texture manager goes with its graphics context.
    if (graphic && graphic->Device())
        gfx::AddDeviceReleaseHook([](gfx::Device* device) {
            // Looks the application up again when the hook runs, and clears the record only if the
            // released device is the application's and the record still holds its texture manager.
            // Devices installed from elsewhere stay in place.
            CApplication* a = GetApplication();
            CNextGraphic* g = a ? a->Graphic() : nullptr;
            if (device && g && g->Device() == device && GetDevices().textures == g->TexManager()) GetDevices() = {};
        });
}

}  // namespace hud

namespace {

constexpr float kTop = 0, kBottom = 1;

// x, y offset, which edge y is taken from, texture (an index into the 12, or
// -1 - slot of the portrait textures), source, order, flip.
struct FrameRow {
    float x, y;
    float edge;
    int texture;
    NextSpriteRect src;
    uint32_t order;
    bool flip;
    bool startsHidden;
};
// Stored in src.x to mark a row that draws its full texture instead of a source rectangle.
constexpr int kWholeTexture = -1;
// Row order matters, because other code indexes the sprites by number: 0 to 5 are the normal,
// caution and danger frames in pairs by side, 6, 7, 10 and 11 are hidden for a boss, and 14 and 15
// are the portraits. Even rows of a pair belong to side 0.
constexpr FrameRow kFrames[Gauge::kFrameSprites] = {
    {296, 40, kTop, 6, {0, 0, 592, 192}, 261, false, false},
    {984, 40, kTop, 6, {0, 0, 592, 192}, 261, true, false},
    {296, 40, kTop, 4, {0, 0, 592, 192}, 261, false, true},
    {984, 40, kTop, 4, {0, 0, 592, 192}, 261, true, true},
    {296, 40, kTop, 5, {0, 0, 592, 192}, 261, false, true},
    {984, 40, kTop, 5, {0, 0, 592, 192}, 261, true, true},
    {243, 21, kBottom, 6, {666, 152, 358, 72}, 261, false, false},
    {1037, 21, kBottom, 6, {666, 152, 358, 72}, 261, true, false},
    {345, 0, kTop, 6, {104, 200, 456, 26}, 257, false, false},
    {935, 0, kTop, 6, {104, 200, 456, 26}, 257, true, false},
    {259, 28, kBottom, 6, {720, 224, 272, 24}, 257, false, false},
    {1021, 28, kBottom, 6, {720, 224, 272, 24}, 257, true, false},
    {640, 18, kTop, 6, {592, 0, 280, 144}, 266, false, false},
    {640, 18, kTop, 6, {880, 16, 112, 112}, 266, false, false},
    {92, 48, kTop, -1 - Gauge::kPortrait0, {0, 0, 128, 128}, 264, true, false},
    {1188, 48, kTop, -1 - Gauge::kPortrait1, {0, 0, 128, 128}, 264, false, false},
    {100, 112, kTop, -1 - Gauge::kPlate0, {kWholeTexture, 0, 0, 0}, 265, false, false},
    {1180, 112, kTop, -1 - Gauge::kPlate1, {kWholeTexture, 0, 0, 0}, 265, false, false},
};
constexpr int kPortraitSprite[2] = {14, 15};
constexpr int kFlashFrames = 20;

float Top() { return static_cast<float>(GetHudTop()); }
float Bottom() { return static_cast<float>(GetHudBottom()); }

INextTex* LoadTexture(INextTexManager* textures, const NextBlobEntry& entry) {
    if (!textures || !entry) return nullptr;
    return textures->LoadFromMemory(entry.data, entry.size, nullptr, false);
}

}  // namespace

Gauge* Gauge::Create(INextTaskManager* manager, CNextScene* scene) { return new (std::nothrow) Gauge(manager, scene); }

Gauge::Gauge(INextTaskManager* manager, CNextScene* scene) : IGauge(manager, scene, 0, nullptr) {
    // A batch that is already installed is kept; the application's devices are only the fallback.
    if (!hud::GetDevices().batch) hud::UseApplicationDevices();
}

Gauge::~Gauge() {
    // Sprites are detached before the textures they were given are released.
    for (CNextSprite& s : frames_) s.Detach();
    ReleaseTextures();
    NextBuffer::FreeArray(files_, 2);
    BattleState& b = GetBattleState();
    // Cleared only if it still points here, so a gauge that has since taken the place keeps it.
    if (b.gauges == this) b.gauges = nullptr;
}

// Each non-null slot owns one reference, and nulling it makes a second call harmless.
void Gauge::ReleaseTextures() {
    for (INextTex*& t : textures_) {
        if (t) t->Release();
        t = nullptr;
    }
    for (INextTex*& t : portraits_) {
        if (t) t->Release();
        t = nullptr;
    }
}

bool Gauge::RequestLoad() {
    NextFile::RequestSetDirectory("data/cockpit");
    NextFile::RequestRead("res_gauge.bin", &files_[0]);
    NextFile::RequestRead("res_gauge_nameplate_eng.bin", &files_[1]);
    NextFile::RequestResetDirectory();
    loaded_ = 1;
    return true;
}

bool Gauge::Initialise() {
    // A buffer that was not filled goes in as null with size 0. The buffers are needed only until
    // the textures are built, so they are freed right after.
    BuildFrom(files_[0].data, files_[0].data ? static_cast<size_t>(files_[0].size) : 0, files_[1].data,
              files_[1].data ? static_cast<size_t>(files_[1].size) : 0);
    NextBuffer::FreeArray(files_, 2);
    initialised_ = 1;
    return true;
}

// Can run again: old textures go first, and slots the new packs don't fill stay null. The widgets
// receive their texture pointers in SetFighters, so that has to follow each build.
void Gauge::BuildFrom(const uint8_t* gaugePack, size_t gaugeSize, const uint8_t* platePack, size_t plateSize) {
    ReleaseTextures();
    INextTexManager* textures = hud::GetDevices().textures;
    const NextBlob::View gauges = NextBlob::GetData(gaugePack, gaugeSize);
    const uint32_t count = gauges.Count() < hud::kGaugeTextures ? gauges.Count() : hud::kGaugeTextures;
    for (uint32_t i = 0; i < count; ++i) textures_[i] = LoadTexture(textures, gauges.Entry(i));

    const PlayerManagerTask* players = GetBattleState().playerManager;
    for (int s = 0; s < 2; ++s) characters_[s] = players ? players->entries[s].character : 0;
    const NextBlob::View plates = NextBlob::GetData(platePack, plateSize);
    if (plates.Count() >= static_cast<uint32_t>(hud::kNameplateMembers)) {
        for (int s = 0; s < 2; ++s) {
            int portrait = 0, plate = 0;
            if (!hud::GetOwnNameplateIndices(characters_[s], plates.Count(), &portrait, &plate)) continue;
            // When both sides play the same character, side 1 reuses side 0's textures. The extra
            // references balance ReleaseTextures, which releases each slot separately. If side 0's
            // portrait failed to load, side 1 tries for itself.
            if (s == 1 && characters_[1] == characters_[0] && portraits_[kPortrait0]) {
                portraits_[kPortrait1] = portraits_[kPortrait0];
                portraits_[kPlate1] = portraits_[kPlate0];
                if (portraits_[kPortrait1]) portraits_[kPortrait1]->AddRef();
                if (portraits_[kPlate1]) portraits_[kPlate1]->AddRef();
                continue;
            }
            portraits_[kPortrait0 + s] = LoadTexture(textures, plates.Entry(static_cast<uint32_t>(portrait)));
            portraits_[kPlate0 + s] = LoadTexture(textures, plates.Entry(static_cast<uint32_t>(plate)));
        }
    }

    for (int s = 0; s < 2; ++s) {
        // Created once and kept across rebuilds; the timer below likewise, though it gets its new
        // texture every time.
        if (!winMarks_[s]) winMarks_[s] = new (std::nothrow) WinMark(manager_, scene_, kCompanionPriority);
    }
    if (!timer_) timer_ = new (std::nothrow) GameTimer(manager_, scene_, kCompanionPriority);
    if (timer_) timer_->Setup(textures_[9]);
}

bool Gauge::IsBoss(int side) const { return fighters_[side] && fighters_[side]->IsBoss(); }

void Gauge::SetFighters(PlayerTask* side0, PlayerTask* side1) {
    PlayerTask* fighters[2] = {side0, side1};
    for (int s = 0; s < 2; ++s) {
        fighters_[s] = fighters[s];
        hp_[s].Setup(fighters[s], s, textures_[0], manager_, scene_);
        mp_[s].Setup(fighters[s], textures_[8], textures_[1], textures_[2], manager_, scene_);
        disp_[s].Setup(fighters[s], textures_[7], scene_);
        hp_[s].SetVisible(true);
        mp_[s].SetVisible(!IsBoss(s));
        disp_[s].Refresh(s, Top());
    }
    for (int s = 0; s < 2; ++s)
        if (winMarks_[s]) winMarks_[s]->Setup(s, fighters[s], textures_[11], textures_[10]);
    SetupFrameSprites();
    // Opens Step and LateUpdate, so it is set only once the widgets and sprites are ready.
    bound_ = true;
}

void Gauge::SetupFrameSprites() {
    INextSpriteManager* batch = hud::GetDevices().batch;
    for (int i = 0; i < kFrameSprites; ++i) {
        const FrameRow& row = kFrames[i];
        CNextSprite& s = frames_[i];
        // Detaching first lets the setup run again for a new pair of fighters.
        s.Detach();
        s.SetManager(batch);
        // Undoes the table's encoding: -1 - slot is applied a second time and gives the slot back.
        s.SetTexture(row.texture >= 0 ? textures_[row.texture] : portraits_[-1 - row.texture]);
        if (row.src.x == kWholeTexture) s.SetFlags(CNextSprite::kWholeTexture);
        else s.SetSrcRectFrom(row.src);
        // Works on the flags read back, so the whole-texture flag set above survives and an old
        // flip is cleared.
        s.SetFlags(row.flip ? (s.GetFlags() | CNextSprite::kFlipHorizontal) : (s.GetFlags() & ~CNextSprite::kFlipHorizontal));
        s.SetEnabled(!row.startsHidden);
        if (scene_) scene_->InsertByPriority(&s, hud::DrawPriority(row.order));
    }
    PlaceFrameSprites();
}

void Gauge::PlaceFrameSprites() {
    for (int i = 0; i < kFrameSprites; ++i) {
        const FrameRow& row = kFrames[i];
        frames_[i].SetPosition(row.x, (row.edge == kTop ? Top() : Bottom()) + row.y);
    }
}

// Enables exactly one of a side's three frames. The limits are strict, so 0.2 shows caution and
// 0.45 normal, in step with the life colour bands.
void Gauge::UpdateDangerFrames(float ratio, int side) {
    CNextSprite& normal = frames_[side];
    CNextSprite& caution = frames_[2 + side];
    CNextSprite& danger = frames_[4 + side];
    const int which = ratio < 0.2f ? 2 : (ratio < 0.45f ? 1 : 0);
    normal.SetEnabled(which == 0);
    caution.SetEnabled(which == 1);
    danger.SetEnabled(which == 2);
    if (IsBoss(side)) {
        frames_[6 + side].SetEnabled(false);
        frames_[10 + side].SetEnabled(false);
    }
}

void Gauge::Step() {
    if (!bound_) return;
    const BattleState& b = GetBattleState();
    for (int s = 0; s < 2; ++s) UpdateDangerFrames(hud::LifeRatio(fighters_[s]), s);
    for (int s = 0; s < 2; ++s) {
        hp_[s].Update(s, Top());
        mp_[s].Update(s, Bottom(), b.hudHidden != 0);
        disp_[s].Update(s, Top());
    }
    // Must come before FlashPortraits: it resets every x to the table value, which would wipe out
    // the portrait's shake.
    PlaceFrameSprites();
    FlashPortraits();
}

void Gauge::FlashPortraits() {
    for (int s = 0; s < 2; ++s) {
        CNextSprite& portrait = frames_[kPortraitSprite[s]];
        int32_t& c = flashCounter_[s];
        if (c >= 1) {
            const float t = static_cast<float>(c) / static_cast<float>(kFlashFrames);
            // Six swings over the flash, fading with the square of the time left. At c = 19, t is
            // 0.95 and the offset about -6.9; the peak can't exceed 8.
            const float wobble = std::sin(t * 6.2831853f * 6.0f) * 8.0f * t * t;
            portrait.SetX(kFrames[kPortraitSprite[s]].x + wobble);
            const float* col = flashColor_[s];
            portrait.SetAddColor(hud::Byte(0.8f * t), hud::Byte(col[0]), hud::Byte(col[1]), hud::Byte(col[2]));
            --c;
        } else {
            portrait.SetAddColor(0u);
        }
    }
}

// Has to run after Step, which enables a danger frame even while the HUD is hidden; Hide then
// turns it off again.
void Gauge::LateUpdate() {
    if (!bound_) return;
    if (GetBattleState().hudHidden) Hide();
    else Show();
}

void Gauge::Show() {
    for (int s = 0; s < 2; ++s) {
        hp_[s].SetVisible(true);
        mp_[s].SetVisible(!IsBoss(s));
        disp_[s].Refresh(s, Top());
    }
    for (CNextSprite& f : frames_) f.SetEnabled(true);
    // Needed after the loop above, which switched on all three life frames per side and the boss's
    // hidden ones.
    for (int s = 0; s < 2; ++s) UpdateDangerFrames(hud::LifeRatio(fighters_[s]), s);
}

void Gauge::Hide() {
    for (int s = 0; s < 2; ++s) {
        hp_[s].SetVisible(false);
        mp_[s].SetVisible(false);
        disp_[s].SetVisible(false);
    }
    for (CNextSprite& f : frames_) f.SetEnabled(false);
}

// A new flash on the same side restarts the count at 20 and replaces the colour. Sides other than
// 0 and 1 are ignored.
void Gauge::FlashPortrait(const PortraitFlash& flash) {
    if (flash.side != 0 && flash.side != 1) return;
    flashCounter_[flash.side] = kFlashFrames;
    float* c = flashColor_[flash.side];
    if (flash.alternate == 0) c[0] = 1, c[1] = 0, c[2] = 0;
    else c[0] = 0, c[1] = 1, c[2] = 1;
    c[3] = 0.8f;
}

void Gauge::ResetLife() {
    for (HPGauge& hp : hp_) hp.ResetLife();
}

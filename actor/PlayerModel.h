// PlayerModel: one fighter's model as the fighter logic sees it (the colour
// and layer words, the after-image pose ring, the front-raise words and the
// per-mesh switches), and PlayerModelManager, the draw node of both players
// that holds their models, the draw-order mode and the palette phase.
//
// This is the state the fighter reads and writes every frame; it is the
// same with or without a graphics device. Draw and the passes only render
// from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "actor/RibbonManager.h"
#include "engine/NextPrimitive.h"
#include "engine/NextScene.h"
#include "platform/gfx.h"

class CCollision;
class CNextAffModelManager;
class CNextPostEffect;
class CNextSurface;
class INextTex;
class INextTexManager;
class NextShader;
class PlayerResource;
class PlayerTask;
struct PlayerModelRecord;

// A colour transform: two four-float colours, a scale and an offset.
struct ColorScale {
    float colourA[4];
    float colourB[4];
    float scale[3];
    float offset[3];
    // (0, 0, 0, 1) twice, scale (1, 1, 1), offset (0, 0, 0).
    void Reset();
};

class PlayerModel : public CNextScene {
public:
    static constexpr int32_t kDefaultRingSize = 32;
    static constexpr uint32_t kFrontRaise = 512;

    struct RingEntry {
        float* matrices = nullptr;  // bone count 4 x 4 matrices
        int32_t stateWord = 0;
        int32_t paletteWord = 0;
    };

    PlayerModel();
    ~PlayerModel() override;

    void Update(CNextGraphic* graphic) override;
    void Draw(CNextGraphic* graphic) override;

    // Binds the model; a positive ring size allocates the pose ring (ring
    // size x bone count matrices) and sizes the per-mesh words to the mesh
    // count.
    void SetModel(CNextAffModelManager* model, int32_t ringSize);
    // The record's collision sets and face textures (kept for the fighter).
    void BindRecord(const PlayerModelRecord* record);

    // count 0 ends the after-images; a positive count fills the ring with
    // the current pose so the copies start on the fighter.
    void StartAfterImage(int32_t count, int32_t spacing, int32_t colour, float param);
    void BringToFront();
    void RestorePriority();
    // Stores the current bone matrices and the two words at ringWrite.
    void RecordPose();
    // The ring entry of after-image copy k (1..afterCount), or null without
    // a ring; the count and spacing are clamped to what the ring holds.
    const RingEntry* AfterImageEntry(int32_t k) const;
    int32_t AfterImageIndex(int32_t k) const;
    // Copies the model's bone world matrices into dst (bone count of them).
    void CopyPose(float* dst) const;
    int32_t BoneCount() const { return boneCount_; }
    // The late update's step of the blink and flash counters.
    void StepColourCounters();
    void StartFlash(int32_t frames, const float colour[4]);

    // Drawing. The shared effect and the two palette maps ("data/common")
    // are built once: false when already built or the effect cannot be
    // made; ReleaseShared is false when nothing was built.
    static bool LoadShared(INextTexManager* textures);
    static bool ReleaseShared();
    static NextShader* SharedShader();
    static INextTex* PaletteTexture();
    static INextTex* AfterImageTexture();

    // A bound model that is enabled; every pass skips the others.
    bool Visible() const;
    // Shadow-map pass of the meshes whose depth-write switch is on.
    void DrawDepth(CNextGraphic* graphic);
    // The heat mask into target (none: nothing), green = heatUp.
    void DrawHeatupMask(CNextGraphic* graphic, CNextSurface* target);
    void DrawAfterImages(CNextGraphic* graphic);
    // The owner's base push box as a translucent square on the screen
    // (green standing, red crouching, blue airborne).
    void DrawPushBox(CNextGraphic* graphic);
    // The colour the main pass adds: the fading flash, else the blink
    // colour of this frame, else zero.
    void AddedColour(float out[4]) const;
    // The after-image palette of copy k (1..afterCount): (alpha, alpha,
    // row, afterParam).
    void AfterImageArgs(int32_t k, float out[4]) const;
    // Stencil of the two layers: wherever layer 1 drew, layer 0 does not.
    static void ApplyLayerStencil(gfx::Device* device, int32_t layer);
    // The face texture's cell of the face word (its grid from the record's
    // face table), as the UV rectangle of a face material; the whole
    // texture when the record gives no grid or the word is outside it.
    static void FaceCell(const PlayerModelRecord& r, int32_t face, float rect[4]);
    void WriteFaceCell(NextShader* fx) const;
    // The device cull mode of a cull word as the model's passes use it.
    static gfx::Cull CullOf(int32_t cullWord);

    CNextAffModelManager* model = nullptr;
    const PlayerModelRecord* record = nullptr;
    PlayerTask* owner = nullptr;

    // Layer and colour words
    int32_t heatUp = 0;
    int32_t paletteOn = 0;
    int32_t paletteSpeed = 0;
    int32_t paletteShift = 0;
    int32_t paletteRowA = 0;
    int32_t paletteRowB = 0;
    float paletteTime = 0.0f;
    int32_t blinkFrames = 0;
    int32_t blinkTime = 0;
    float blinkColours[2][4] = {};
    int32_t flashFrames = 0;
    int32_t flashLength = 0;
    float flashColour[4] = {};
    float subColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t layer = 0;

    // Model words the fighter keeps in step (SyncModel and the actor
    // operations): state (face) word, cull word, scale, yaw, position,
    // display and attribute words.
    int32_t stateWord = 0;
    int32_t cullWord = 2;
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float yaw = 0.0f;
    float position[3] = {};
    int32_t displayWord = 1;
    int32_t attribute = 0;
    int32_t currentFace = 0;

    // After-image values and the pose ring
    int32_t afterCount = 0;
    int32_t afterSpacing = 0;
    int32_t afterColour = 0;
    float afterParam = 0.0f;
    int32_t ringSize = 0;
    int32_t ringWrite = 0;
    int32_t ringFilled = 0;
    std::vector<RingEntry> ring;

    // Front raise
    int32_t frontHold = 0;
    int32_t prioritySaved = 0;
    uint32_t savedPriority = 0;

    // Per-mesh words: display, default display, pass, default pass,
    // point sample and option.
    std::vector<int32_t> meshDisplay, meshDisplayDefault, meshPass, meshPassDefault, meshPointSample,
        meshOption;

private:
    struct AlignedFree {
        void operator()(float* p) const;
    };
    enum class MeshPass { Main, Depth, AfterImage };
    CNextSquare pushSquare_;
    // Every displayed mesh through the current technique; triangles drawn.
    uint32_t DrawMeshes(CNextGraphic* graphic, NextShader* fx, MeshPass pass);
    void BeginModel(CNextGraphic* graphic, NextShader* fx, int technique);
    void EndModel(CNextGraphic* graphic);
    // Writes matrices (bone count of them) as the bones' world matrices.
    void LoadPose(const float* matrices);

    std::unique_ptr<float, AlignedFree> ringBuffer_;
    std::vector<float> poseScratch_;  // the live pose while copies draw
    int32_t boneCount_ = 0;
};

class PlayerModelManager : public CNextScene {
public:
    static constexpr int kPlayers = 2;

    PlayerModelManager();
    ~PlayerModelManager() override;

    void Detach() override;
    void Update(CNextGraphic* graphic) override;
    void Draw(CNextGraphic* graphic) override;

    // Stores and binds the player's models (ring of 32, the record's sets
    // and faces), makes them visible, creates the player's ribbons (16 of
    // capacity 4) and marks the player ready. The manager owns the models.
    void SetPlayerModels(int player, PlayerModel* fighter, PlayerModel* companion, PlayerResource* resource);
    // Deletes the models and frees the ribbons.
    void Release();

    // The players in drawing order for the current mode, and each one's
    // layer (1 front, 0 back).
    void DrawOrder(int order[kPlayers], int32_t layers[kPlayers]) const;

    // The heat mask's target and the post effect drawing the haze and the
    // edge (the application's when null); without either those steps pass.
    CNextSurface* heatupSurface = nullptr;
    CNextPostEffect* postEffect = nullptr;

    PlayerModel* playerModels[kPlayers][2] = {};
    SpectrumManager spectrums[kPlayers];
    int32_t ready[kPlayers] = {};
    int32_t drawMode = 0;
    float palettePhase = 0.0f;
};

// Registers the shared fighter effect's load and release as resident data.
void RegisterFighterModelModules();

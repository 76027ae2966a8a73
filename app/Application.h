// The game's one application object: it owns the engine devices, the draw
// lists, the application task manager "AppTM", the frame limiter and the
// message data of the chosen language, and runs the main loop. Every other
// part of the game reaches the devices through the getters below.
#pragma once

#include <cstdint>

#include "input/GameInput.h"  // GameInputs and GetGameInputs
#include "engine/NextFPS.h"
#include "engine/NextScene.h"
#include "store/Store.h"

class CMessageData;
class CNextGraphic;
class CNextPostEffect;
class CNextSequence;
class CNextSound;
class CNextSoundBank;
class CNextSpriteManager;
class CNextTask;
class CNextView;
class CXDInput;
class CockpitFont;
class IFullScreenPicture;
class INextTex;
class INextTaskManager;
class NetSession;
class NextWindow;

namespace plat::store {
class StoreBackend;
}
namespace gfx {
class Program;
class VertexDecl;
}


// What the entry fills and hands to CApplication::Init.
struct AppInitParams {
    void* instance = nullptr;
    const char* commandLine = "";
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    int32_t renderWidth = 1280;
    int32_t renderHeight = 768;
    int32_t renderFormat = 22;  // X8R8G8B8
    int32_t multisample = 0;
    int32_t displayMode = 0;  // 1 full screen, 0 windowed
    const char* className = "CLS_KARVELUND";
    const char* title = "Karvelund Revised Edition";
    int32_t reserved = 0;
    int32_t spriteCapacity = 256;
};

// The device-owning base.
class CApplicationSystem {
public:
    enum RunState : int32_t { kRunNone = 0, kRunRunning = 1, kRunQuit = 5 };

    CApplicationSystem() = default;
    CApplicationSystem(const CApplicationSystem&) = delete;
    CApplicationSystem& operator=(const CApplicationSystem&) = delete;
    virtual ~CApplicationSystem() = default;

protected:
    NextWindow* window_ = nullptr;
    CXDInput* input_ = nullptr;
    CNextGraphic* graphic_ = nullptr;
    CNextSound* sound_ = nullptr;
    CNextSoundBank* seBank_ = nullptr;
    CNextPostEffect* postEffect_ = nullptr;
    NetSession* netSession_ = nullptr;
    CNextSpriteManager* spriteManager_ = nullptr;
    int32_t runState_ = kRunNone;
};

class CApplication final : public CApplicationSystem, public plat::store::IStoreListener {
public:
    CApplication();
    ~CApplication() override;
    // The store's reports, registered for the application's lifetime.
    void OnGameLobbyJoinRequested(uint64_t friendId, uint64_t lobbyId) override;
    void OnGameOverlayActivated(bool active) override;

    // 1 when every device was made, 0 at the first failure (what was made
    // stays until Release).
    int Init(const AppInitParams& params);
    void SetLobbyToJoin(uint64_t lobby);
    // Game start, the main loop until the game quits, and Shutdown.
    void Run();
    // Deletes the devices; safe after a failed Init and when called twice.
    void Release();

    // Pieces of Run, public for the tests that drive the loop frame by frame.
    // GameStart answers false when the game could not start.
    bool GameStart();
    // 1 to go on, 0 to end the loop.
    int Frame();
    void Update();
    void Draw();
    int CheckErrors();
    void Shutdown();
    // Drawing steps of Draw and Update: the frame-rate text (when the options
    // ask for it and the program is active), the no-start notice (while online
    // play runs and device 8 holds Start), and the full-screen picture in
    // place of the frame.
    void DrawFPS();
    void DrawNoStartNotice();
    void DrawFullScreenPicture();
    // Whether the no-start notice shows this frame.
    bool IsNoStartNoticeShown();

    // Not owned; null is ignored.
    void SetFullScreenPicture(IFullScreenPicture* picture);
    void ClearFullScreenPicture();
    IFullScreenPicture* GetFullScreenPicture() const { return picture_; }

    // Window messages as the window procedure turns them into state.
    void OnActivate(int lowWord);
    void OnEscape() { runState_ = kRunQuit; }
    void OnDestroy() { runState_ = kRunQuit; }

    NextWindow* GetWindow() const { return window_; }
    CNextGraphic* Graphic() const { return graphic_; }
    CXDInput* Input() const { return input_; }
    CNextSound* Sound() const { return sound_; }
    CNextSoundBank* SEBank() const { return seBank_; }
    NetSession* Session() const { return netSession_; }
    CNextSpriteManager* GetSpriteManager() const { return spriteManager_; }
    CNextPostEffect* GetPostEffect() const { return postEffect_; }
    CNextSceneManager* GetFirstDrawList() { return &firstDrawList_; }
    CNextSceneManager* GetSecondDrawList() { return &secondDrawList_; }
    // Null until game start has built it (and when its part is not there).
    CMessageData* GetMessageData() const { return messageData_; }
    CNextFPS* GetFrameLimiter() { return &fps_; }
    INextTaskManager* GetAppTaskManager() const { return appTaskManager_; }
    CockpitFont* GetCockpitFont() const { return cockpitFont_; }
    // The run's global message box (null without the menus).
    CNextTask* GetMessageBox() const { return messageBox_; }

    // ARGB the frame is cleared with before the draw lists draw.
    void SetClearColor(uint32_t argb) { clearColor_ = argb; }
    uint32_t GetClearColor() const { return clearColor_; }

    int32_t GetRunState() const { return runState_; }
    void SetRunState(int32_t state) { runState_ = state; }
    int32_t IsInactive() const { return inactive_; }
    int32_t GetErrorFlag() const { return errorFlag_; }
    int32_t GetTestModeFlag() const { return testMode_; }
    void SetOverlayActive(int32_t active) { overlay_ = active; }
    int32_t IsOverlayActive() const { return overlay_; }
    uint32_t GetFrameCounter() const { return frameCounter_; }
    int32_t IsLobbyJoinPending() const { return lobbyJoinPending_; }
    // Frames since game start in which the loop ran an update (drawn or not).
    uint32_t GetUpdateCount() const { return updateCount_; }
    // Frames drawn since game start.
    uint32_t GetDrawCount() const { return drawCount_; }

    // Set before Init (the game's entry does): what the first screen does not
    // draw (the post chain, the start-up entries marked deferrable) waits past
    // game start. The first screen starts one a frame once it has been drawn;
    // any later screen has them all started before it is made.
    void SetDeferredStartup(bool on) { deferStartup_ = on; }
    // False when nothing was waiting.
    bool StartDeferredStep();
    void FinishDeferredStartup();

private:
    void IdleStep();
    void PostNoPadNotices();
    void ReleaseDrawResources();
    void ApplyStartVolumes();

    int32_t inactive_ = 0;
    int32_t errorFlag_ = 0;
    int32_t testMode_ = 0;
    int32_t overlay_ = 0;
    CNextSceneManager firstDrawList_;
    CNextSceneManager secondDrawList_;
    CMessageData* messageData_ = nullptr;
    INextTaskManager* appTaskManager_ = nullptr;
    CNextFPS fps_;
    uint32_t frameCounter_ = 0;
    int32_t pictureFlag_ = 0;
    IFullScreenPicture* picture_ = nullptr;
    // The textured quad of the full-screen picture, made on first use.
    gfx::Program* pictureProgram_ = nullptr;
    gfx::VertexDecl* pictureDecl_ = nullptr;
    // "data/nostart.dds" from the disk, loaded on the notice's first call.
    INextTex* noStartTexture_ = nullptr;
    bool noStartLoaded_ = false;
    int32_t wasInactive_ = 0;
    CockpitFont* cockpitFont_ = nullptr;
    CNextTask* messageBox_ = nullptr;
    int32_t lobbyJoinPending_ = 0;
    // Pads whose state read 0 last frame, so the notice is posted once.
    bool padWasOff_[4] = {};
    bool movieStopped_ = false;
    uint32_t drawToggle_ = 0;
    uint32_t updateCount_ = 0;
    uint32_t drawCount_ = 0;  // frames the loop drew
    bool firstFrameShown_ = false;  // start-up's own frame went out
    uint32_t clearColor_ = 0xFF000000u;
    int32_t initDone_ = 0;
    int32_t gameStarted_ = 0;
    bool deferStartup_ = false;
    bool postEffectWaiting_ = false;
};

// The store layer the loop runs callbacks on and shuts down (not owned);
// null: none.
void SetApplicationStore(plat::store::StoreBackend* store);
plat::store::StoreBackend* GetApplicationStore();

// The getters; each constructs the application on first use.
CApplication* GetApplication();
CNextGraphic* GetGraphic();
CXDInput* GetInputDevice();
CNextSound* GetSoundDevice();
CNextSoundBank* GetSEBank();
NetSession* GetNetSession();
// Of the graphic's three views the current one (index clamped to 0..2); null
// before the graphic exists.
CNextView* GetCurrentView();

// Percentages of the music, voice and effect channels; a negative value
// leaves its channel alone.
void SetVolumes(float music, float voice, float effects);
// Decide (bit 5) or cancel (bit 6) newly pressed on menu device 0..3, or on
// any of them for a negative device.
int IsDeviceDecidePressed(int device);
int IsDeviceCancelPressed(int device);
// A request to vibrate a player's pad. No pad vibrates here: the request is
// checked and dropped.
void RequestPadVibration(int strength, int frames, int device, int force);
// Restarts the loader, stops the music, deletes every sequence and creates
// the title; answers it.
CNextSequence* ReturnToTitle();

/*
 * Builds the devices the game needs, loads its lasting data, and then runs a loop that polls the
 * board and window, updates sound, network, input, tasks and sequences, and draws the result. Init
 * must succeed before Run, because GameStart refuses to work without it; Run ends in Shutdown,
 * which frees game data, while Release later frees the devices. Frame handles events, errors and
 * quitting and calls Update, which calls Draw or DrawFullScreenPicture. The two draw lists, the
 * run state and the frame counters are shared by these steps. The free functions at the end give
 * other code access to the single application object.
 */
#include "app/Application.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "text/CockpitFont.h"
#include "records/ConfigRecord.h"
#include "app/Fade.h"
#include "app/FullScreenPicture.h"
#include "input/GameInputConfig.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "app/GameUtil.h"
#include "app/GameErrorSequence.h"
#include "board/Income.h"
#include "board/Jvs.h"
#include "board/ScriptedBoard.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "app/NetInfo.h"
#include "app/ResidentTasks.h"
#include "app/MusicControl.h"
#include "app/SequenceFactory.h"
#include "app/StartupList.h"
#include "records/UnlockRecord.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextMesh.h"
#include "engine/NextMovie.h"
#include "engine/NextPostEffect.h"
#include "engine/NextPrimitive.h"
#include "engine/NextRandom.h"
#include "engine/NextSequence.h"
#include "engine/NextShader.h"
#include "engine/NextSound.h"
#include "engine/NextSoundBank.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "engine/ShaderLibrary.h"
#include "engine/XDInput.h"
#include "platform/app_events.h"
#include "platform/headless.h"
#include "platform/os.h"
#include "store/Store.h"

namespace {

constexpr uint32_t kLastPriority = 0xFFFFFFFEu;  // -2: draws last
constexpr int32_t kNoPadNotice = 341;

// Events come through the application's own loop; the window keeps this.
intptr_t WindowProcedure(void*, uint32_t, uintptr_t, intptr_t) { return 0; }

// Not owned: it is set from outside and not deleted here. Update and Shutdown test it, so null
// simply means no callbacks are run and no store is shut down.
plat::store::StoreBackend* g_store = nullptr;

}  // namespace

// Changes the pointer alone. The listener registration is made separately in the constructor and
// does not depend on this call.
void SetApplicationStore(plat::store::StoreBackend* store) { g_store = store; }
plat::store::StoreBackend* GetApplicationStore() { return g_store; }

// The lambda looks the application up when it runs, not here. Calling GetApplication inside this
// constructor would re-enter the initialisation of its static object, which the language does not
// allow.
CApplication::CApplication() {
    plat::store::AddStoreListener(this);
    // A scripted board follows the frames the headless driver feeds.
    SetGameFrameCounter([] { return GetApplication()->GetUpdateCount(); });
}

CApplication::~CApplication() {
    // Taken off the listener list before anything is torn down, so that no store event reaches an
    // object that is partly destroyed.
    plat::store::RemoveStoreListener(this);
    // The entry releases the devices; this only catches a run that did not.
    if (window_ || graphic_ || sound_ || input_ || seBank_ || postEffect_ || spriteManager_ || netSession_) Release();
}

// With a board attached a step costs at least 32 ms, 16 on either side of the output call. Init
// and GameStart call it between their heavier steps, so an added long step should get a call of
// its own.
void CApplication::IdleStep() {
    // The pauses give an arcade board its time between start-up steps; with
    // no board there is nothing to serve and start-up goes straight on.
    if (!IsBoardAttached()) return;
    plat::SleepMs(16);
    if (IJVS* board = GetJVS()) board->Output();
    plat::SleepMs(16);
}

// Returns 1 when everything stands and 0 at the first part that fails. Parts made before the
// failure stay in their members, where Release finds and frees them. The window comes first
// because graphics, sound and input are all initialised with it or its handle.
int CApplication::Init(const AppInitParams& params) {
    IdleStep();
    window_ = new (std::nothrow) NextWindow;
    if (!window_ ||
        !window_->RegisterAndCreate(WindowProcedure, params.clientWidth, params.clientHeight,
                                    params.displayMode != 0, params.title, params.className, 103))
        return 0;

    IdleStep();
    graphic_ = new (std::nothrow) CNextGraphic;
    if (!graphic_) return 0;
    NextGraphicInit g;
    g.window = window_;
    g.clientWidth = static_cast<uint32_t>(params.clientWidth);
    g.clientHeight = static_cast<uint32_t>(params.clientHeight);
    // The render size is separate from the client size: the game draws at the first, and the
    // window is opened at the second.
    g.renderWidth = static_cast<uint32_t>(params.renderWidth);
    g.renderHeight = static_cast<uint32_t>(params.renderHeight);
    g.renderFormat = gfx::Format::X8R8G8B8;
    // A negative count is raised to 0 before the cast. Without that, -1 would become 4294967295
    // samples.
    g.multisample = static_cast<uint32_t>(std::max(params.multisample, 0));
    g.fullScreen = params.displayMode != 0;
    g.shadowSize = 1024;
    g.shadowFormat = gfx::Format::R32F;
    g.depthFormat = gfx::Format::D24S8;
    if (!graphic_->Init(g)) return 0;

    IdleStep();
    sound_ = new (std::nothrow) CNextSound;
    if (!sound_) return 0;
    sound_->EnumerateDevices();
    // A device that cannot open leaves the game silent, not stopped.
    sound_->Init(window_->Handle(), 0, 44100, 16, 2);
    // Movies play through this device, so Release sets the output back to null before it deletes
    // the sound object.
    MovieTexture::SetAudioOutput(sound_->Device());

    IdleStep();
    seBank_ = new (std::nothrow) CNextSoundBank;
    if (!seBank_) return 0;

    IdleStep();
    input_ = new (std::nothrow) CXDInput;
    // Unlike sound, input is required: a negative result ends Init.
    if (!input_ || input_->Init(window_->Handle(), CXDInput::kUseKeyboard | CXDInput::kUseControllers) < 0)
        return 0;
    // The stored pad settings go in after the device exists and before the controllers are
    // acquired.
    GameOptionsInput::ApplyPadConfig(GetConfig(), *input_);
    input_->AcquireAll();

    IdleStep();
    if (!NextShader::InitSystem(graphic_->Device(), NextDebug::IsEnabled())) return 0;
    IdleStep();
    // This and the shader and mesh set-up around it build shared resources from the graphics
    // device. Release undoes them while graphic_ still exists.
    if (CNextPrimitive::InitShared(graphic_->Device()) < 0) return 0;
    IdleStep();
    if (!CNextAffMesh::CreateShared(graphic_)) return 0;
    IdleStep();

    spriteManager_ = CNextSpriteManager::Create(graphic_, static_cast<uint32_t>(params.spriteCapacity));
    if (!spriteManager_) return 0;

    IdleStep();
    postEffect_ = new (std::nothrow) CNextPostEffect;
    if (!postEffect_) return 0;
    IdleStep();
    // Its shaders and surfaces are the battle's; a deferring start makes them
    // after the first screen.
    postEffectWaiting_ = deferStartup_;
    // When the start is deferred, this Init is left to StartDeferredStep, which uses the same
    // render size. The object itself exists either way.
    if (!postEffectWaiting_ && postEffect_->Init(graphic_, graphic_->RenderWidth(), graphic_->RenderHeight()) < 0)
        return 0;

    IdleStep();
    netSession_ = new (std::nothrow) NetSession;
    if (!netSession_) return 0;
    IdleStep();
    // Set last, so a partly built application is turned away by the test at the top of GameStart.
    initDone_ = 1;
    return 1;
}

// A friend's invitation while the game runs: online play is left and the
// join goes through the matching menu; the pending flag is for the command
// line's lobby only.
void CApplication::OnGameLobbyJoinRequested(uint64_t friendId, uint64_t lobbyId) {
    kdcs::net::KDCSNetInfo& net = kdcs::net::GetNetInfo();
    GetOnlineServices().LeaveLobby();
    // The reset comes before the two ids are written, so whatever it clears, the new friend and
    // lobby survive it.
    net.ResetAll();
    net.joinFriendId = friendId;
    net.joinLobbyId = lobbyId;
    GetOnlineServices().ReturnToMatchingMenu();
}

void CApplication::OnGameOverlayActivated(bool active) { overlay_ = active ? 1 : 0; }

// Stores the lobby and raises a flag that waits for movieFlag. Frame and Update both act on that
// pair, and Update lowers the flag again.
void CApplication::SetLobbyToJoin(uint64_t lobby) {
    kdcs::net::GetNetInfo().joinLobbyId = lobby;
    lobbyJoinPending_ = 1;
}

// Options hold percentages. A music volume of 80 reaches channel 0 as 0.8; a balance of 50 becomes
// a pan of 0.5, and a balance of -150 is clamped to -1.
void CApplication::ApplyStartVolumes() {
    const GameOptions& options = GetGameOptions();
    SetVolumes(static_cast<float>(options.sound.bgmVolume), static_cast<float>(options.sound.fourthVolume),
               static_cast<float>(options.sound.seVolume));
    if (sound_) sound_->SetPan(std::clamp(static_cast<float>(options.sound.balance) / 100.0f, -1.0f, 1.0f));
}

// Takes an initialised application to its first sequence. False means Init did not finish or the
// task manager could not be made; Run then goes straight to Shutdown, which skips the game data
// because gameStarted_ is still 0.
bool CApplication::GameStart() {
    if (!initDone_) return false;
    CNextSequence::DeleteAll();
    uint32_t seed = 0;
    // A seed given to the headless driver replaces the clock, so such a run starts its random
    // numbers from a known point.
    RandomSeed(plat::GetHeadlessDriver().Seed(&seed) ? seed : plat::NowMs());
    SetRandomDrawCounter(0);
    IdleStep();
    if (IIncome* income = GetIncome()) income->Open("d:\\income.log");
    window_->Show(true);
    IdleStep();
    runState_ = kRunRunning;
    frameCounter_ = 0;
    updateCount_ = 0;
    drawCount_ = 0;
    firstFrameShown_ = false;
    IdleStep();
    fps_.SetFps(plat::GetHeadlessDriver().FrameLimit());
    // A run that waits for its loads also waits for its movies' frames.
    MovieTexture::SetSteppedClock(plat::GetHeadlessDriver().WaitsForLoads());

    appTaskManager_ = CNextTaskManager::Create(&secondDrawList_, "AppTM");
    if (!appTaskManager_) return false;
    IdleStep();
    GameInputs& inputs = GetGameInputs();
    inputs.Reset();
    GameOptionsInput::ApplyKeyConfig(GetConfig(), inputs);
    wasInactive_ = 0;
    IdleStep();

    if (NextViewSet* views = graphic_->Views()) {
        const float w = static_cast<float>(graphic_->RenderWidth());
        const float h = static_cast<float>(graphic_->RenderHeight());
        // A zero height would divide by zero, so the ratio falls back to 1.
        const float ratio = h > 0.0f ? w / h : 1.0f;
        for (CNextView& view : views->views) {
            // A reference, so the assignment below changes the view's own viewport.
            gfx::Viewport& vp = view.CurrentViewport();
            vp = gfx::Viewport{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), 0.0f, 1.0f};
            view.aspect = ratio;
            // 0.7853982 is a quarter of pi, or 45 degrees in radians. Dividing by the ratio
            // narrows the angle on wide screens: 1280 x 720 has a ratio of 1.778, which gives
            // about 0.442.
            view.fov = 0.7853982f / ratio;
            view.Apply(true);
        }
        views->previous = views->current;
        views->current = 0;
    }
    // The window's first frame goes out before the resident data loads: the
    // cleared screen the boot shows, instead of an unpainted window for as
    // long as the loads take. Runs that draw only their screenshots skip it.
    if (plat::GetHeadlessDriver().WantsDraw(0) && graphic_->Device()) {
        Draw();
        graphic_->CopyToBackBuffer();
        graphic_->Present();
        // Update reads this before its own first draw, so the elapsed time is logged here or there
        // but not twice.
        firstFrameShown_ = true;
        NextDebug::Printf("kd10: first frame drawn at %u ms\n", plat::GetHeadlessDriver().ElapsedMs());
    }
    CreateGlobalFade(appTaskManager_, &secondDrawList_);
    inactive_ = errorFlag_ = testMode_ = 0;

    // The music pack sits in the start directory, opened with its own case.
    std::string startDir = NextFile::GetStartDir();
    // Stops a doubled slash: "/game/" becomes "/game" and then "/game/bgm.bin".
    if (!startDir.empty() && startDir.back() == '/') startDir.pop_back();
    const std::string musicPack = startDir + "/bgm.bin";
    // Without the pack the game goes on silent of music; it says so once.
    if (!plat::FileExists(musicPack)) NextDebug::Printf("kd10: %s not found; no music plays\n", musicPack.c_str());
    LoadBGMList(sound_, musicPack.c_str());
    LoadCockpitFonts(graphic_->TexManager());
    SetCockpitSpriteManager(spriteManager_);
    IdleStep();
    seBank_->CreateFromFile(sound_, 2, "data/common/secmn.bin", 256);
    IdleStep();
    GetBattleServices().LoadCameraData();
    IdleStep();
    InitTextSystem(graphic_);

    // The language the settings left (a stored byte that names none did not
    // change it), so there is always a table to load.
    const int language = kdcs::GetKDCSInfo().language;
    messageData_ = new (std::nothrow) CMessageData;
    if (messageData_ && messageData_->Load(language)) {
        // Load may leave file requests outstanding, so they are waited for before Build uses the
        // data.
        NextFile::WaitIdle();
        const uint32_t count = messageData_->Build(graphic_);
        NextDebug::Printf("kd10: message table %s, %u messages\n", kdcs::LanguageSuffix(language), count);
    }
    IdleStep();
    // Deferring covers the resident data, the game modules and the menu residents. It is switched
    // off again before the language resources and window skin, which the first screens may need at
    // once.
    GetStartupList().SetDeferring(deferStartup_);
    LoadResidentData();
    IdleStep();
    InitGameModules();
    IdleStep();
    LoadMenuResidents();
    IdleStep();
    GetStartupList().SetDeferring(false);
    GetMenuServices().LoadLanguageResources();
    GetMenuServices().InitWindowSkin();

    SetSpeakerVolume(0.35f);
    SetWaveOutVolume(0.5f);
    ApplyStartVolumes();

    // Update ends the run when nothing follows the top sequence, so a first sequence has to be
    // made before the loop begins.
    CreateSequence(SequenceId::Boot);

    // The hook is optional. What it makes belongs to the application's task manager and second
    // draw list, so both must exist by now.
    if (GetResidentTaskHooks().make)
        GetResidentTaskHooks().make(appTaskManager_, &secondDrawList_, static_cast<int32_t>(graphic_->RenderWidth()),
                                    static_cast<int32_t>(graphic_->RenderHeight()));
    messageBox_ = GetMenuServices().CreateMessageBox(appTaskManager_, &secondDrawList_, -2, 7);
    if (IInfoBox* box = GetMenuServices().CreateInfoBox(appTaskManager_, &secondDrawList_, 0, -2)) SetInfoBox(box);

    cockpitFont_ = CockpitFont::Create(0, 1);
    if (cockpitFont_) {
        secondDrawList_.InsertByPriority(cockpitFont_, kLastPriority);
        cockpitFont_->SetFont(0);
        cockpitFont_->SetCapacity(1);
        // Text is dropped once drawn, so whatever should stay on screen has to be set again for
        // the next frame.
        cockpitFont_->SetClearAfterDraw(true);
        cockpitFont_->SetProportional(true);
    }
    IdleStep();
    if (GetConfig().block.allCharactersUnlocked) GetUnlockRecord().UnlockAllCharacters();
    // Tells Shutdown that the text system, modules, residents and camera data were loaded and must
    // be released. It is raised at the very end for that reason.
    gameStarted_ = 1;
    return true;
}

// Does one piece of postponed work per call and returns true if there may be more, so a caller can
// spread the work over frames. The post effect goes first, then the start-up list in its own
// order.
bool CApplication::StartDeferredStep() {
    if (postEffectWaiting_) {
        // Lowered before the work, so the next call moves on to the start-up list whatever Init
        // returns.
        postEffectWaiting_ = false;
        if (postEffect_ && graphic_) postEffect_->Init(graphic_, graphic_->RenderWidth(), graphic_->RenderHeight());
        return true;
    }
    return GetStartupList().StartNextDeferred();
}

// Drains the postponed work in one go. The error screen and the test menu use it because they
// replace the sequences that would have stepped through it.
void CApplication::FinishDeferredStartup() {
    while (StartDeferredStep()) {
    }
}

// The board is polled before the frame so that Update sees fresh switches. The sound bank is
// updated even on the last pass, and Shutdown runs on both ways out. The devices stay alive until
// Release.
void CApplication::Run() {
    if (!GameStart()) {
        Shutdown();
        return;
    }
    for (;;) {
        if (IJVS* board = GetJVS()) board->Poll();
        const int goOn = Frame();
        if (seBank_) seBank_->Update();
        if (!goOn) break;
    }
    Shutdown();
}

// The values follow the low word of the Windows activation message: 0 is inactive, 1 is active and
// 2 is active by a click. Other values leave the state as it was.
void CApplication::OnActivate(int lowWord) {
    if (lowWord == 0)
        inactive_ = 1;
    else if (lowWord == 1 || lowWord == 2)
        inactive_ = 0;
}

// Returns 0 to end the loop and 1 to go on. A quit noticed during a frame still returns 1; the
// next call finds kRunQuit, restarts the file system and returns 0.
int CApplication::Frame() {
    plat::HeadlessDriver& driver = plat::GetHeadlessDriver();
    // Leaves the present lobby and heads for the matching menu once movieFlag is up. It can run on
    // several frames, because the flag is lowered in Update, and there only when the session has
    // remote input.
    if (lobbyJoinPending_ && GetGameState().movieFlag) {
        kdcs::net::KDCSNetInfo& net = kdcs::net::GetNetInfo();
        if (kdcs::IMatchingNetwork* matching = net.Matching()) matching->LeaveLobby();
        net.ResetAll();
        GetOnlineServices().ReturnToMatchingMenu();
    }

    bool updateAllowed = false;
    if (runState_ == kRunRunning) {
        updateAllowed = true;
    } else if (runState_ == kRunQuit) {
        NextFile::Restart();
        return 0;
    }

    // Scripted events are queued before the poll, so they take effect in the very frame they are
    // numbered for.
    driver.PushEventsFor(updateCount_);
    plat::AppEvents events;
    if (plat::PollAppEvents(events)) {
        // A negative value means no activation event came. A driver that forces the game active
        // drops the loss of focus (0) but still lets 1 and 2 through.
        if (events.activate >= 0 && !(events.activate == 0 && driver.ForcesActive())) OnActivate(events.activate);
        if (events.escape) OnEscape();
        if (events.closed) OnDestroy();
    }
    if (plat::QuitRequested()) OnDestroy();
    if (driver.QuitDue(updateCount_)) runState_ = kRunQuit;
    // Tested again after the events, so a quit that arrived in this frame already stops its
    // update.
    if (runState_ == kRunQuit) updateAllowed = false;

    if (updateAllowed) Update();
    // Runs even when the update was skipped, so board and coin errors are still noticed.
    CheckErrors();

    IJVS* board = GetJVS();
    if (!errorFlag_ && !testMode_ && board && board->IsTestSwitchOn()) {
        // The operator test menu belongs to the arcade screens; without them
        // the switch is only noted.
        NextFile::Restart();
        // Acts as a latch: a switch that stays on opens the menu once, and CheckErrors raises no
        // new error while it is set.
        testMode_ = 1;
        FinishDeferredStartup();
        if (const TestMenuCreator create = GetTestMenuCreator()) {
            CNextSequence::DeleteAllKeepIds();
            CNextSequence::DeleteAll();
            if (CNextSequence* menu = create(nullptr)) CNextSequenceTop::Current()->InsertAfter(menu);
            NextDebug::Printf("kd10: the test switch opens the test menu\n");
        }
    }
    return 1;
}

// Raises the error screen once. After that errorFlag_ is returned without looking at the board
// again, so a fault that clears does not bring the game back. Board I/O, the service switch and
// the coin counter each suffice.
int CApplication::CheckErrors() {
    if (errorFlag_ || testMode_) return errorFlag_;
    IJVS* board = GetJVS();
    bool raise = board && (board->HasIOError() || board->HasServiceSwitchError());
    if (ICreditManager* credits = GetGameState().creditManager; credits && credits->HasCoinError()) raise = true;
    if (raise) {
        errorFlag_ = 1;
        FinishDeferredStartup();
        CNextSequence::DeleteAllKeepIds();
        CNextSequence::DeleteAll();
        if (CNextSequence* error = GameErrorSequence::Create()) CNextSequenceTop::Current()->InsertAfter(error);
    }
    return errorFlag_;
}

// Posts when a pad's state turns to 0. For the states 1, 0, 0, 1, 0 the notice goes out twice, at
// the first and the last 0. The old state is kept even without an info box, so a loss that
// happened then is not announced later.
void CApplication::PostNoPadNotices() {
    IInfoBox* box = GetInfoBox();
    for (int pad = 0; pad < CXDInput::kPads; ++pad) {
        const bool off = input_ && input_->ConnectionState(pad) == 0;
        // Once per change into the state, not every frame it lasts.
        if (off && !padWasOff_[pad] && box) box->Post(kNoPadNotice, -1, true);
        padWasOff_[pad] = off;
    }
}

// The order matters: devices and network first, then pause handling, the quit test, input with
// game logic, drawing, the frame wait and the present. Drawing therefore shows the state computed
// in this same frame.
void CApplication::Update() {
    // Kept from the start because drawing and screenshots are asked for by this number, and the
    // counter rises only at the end.
    const uint32_t frame = updateCount_;
    if (inactive_) {
        wasInactive_ = 1;
    } else {
        if (wasInactive_) {
            if (input_) {
                // Key states from before the window lost focus are dropped ahead of the next read.
                // The pads are moved off 0, the value PostNoPadNotices takes as disconnected.
                input_->ClearKeyboard();
                for (int pad = 0; pad < CXDInput::kPads; ++pad) input_->SetConnectionState(pad, 2);
            }
            wasInactive_ = 0;
        }
        // With the overlay open the devices are not read, but the rest of the frame goes on.
        if (!overlay_ && input_) input_->Update();
    }
    netSession_->Update();
    if (g_store) g_store->RunCallbacks();
    GetOnlineServices().UpdateAchievements();
    // Gates the music fade, the input records, the tasks and the sequences. A frame without it
    // still draws and raises updateCount_, but leaves frameCounter_ alone.
    const bool remoteInput = netSession_->HasRemoteInput() != 0;
    if (remoteInput) UpdateBGMFade();

    if (inactive_) {
        // The flag pairs one stop with one restart, so a movie is not stopped again on every
        // inactive frame.
        if (!movieStopped_) {
            CNextMovie::StopCurrent();
            movieStopped_ = true;
        }
        if (!IsBGMPaused()) PauseBGM();
    } else {
        if (movieStopped_) {
            CNextMovie::RestartCurrent();
            movieStopped_ = false;
        }
        // While the window is active, paused music is resumed here, so a pause made elsewhere does
        // not outlast the next update.
        if (IsBGMPaused()) ResumeBGM();
    }

    CNextSequenceTop* top = CNextSequenceTop::Current();
    // Leaves before any drawing or counting. Frame ends the loop on its next call.
    if (GetGameState().quitRequest || !top->GetNext()) {
        runState_ = kRunQuit;
        return;
    }
    if (!inactive_) PostNoPadNotices();

    if (remoteInput) {
        GameInputs& inputs = GetGameInputs();
        // A synchronised session keeps exchanging input even while the window is inactive; local
        // play leaves its records untouched then.
        if (netSession_->IsSynchronised())
            netSession_->ExchangeInput(input_, GetJVS());
        else if (!inactive_)
            inputs.UpdateAll(input_, GetJVS());
        if (lobbyJoinPending_ && GetGameState().movieFlag) {
            // In the frame that takes up the pending lobby, tasks run but sequences do not, and
            // frameCounter_ stands still.
            appTaskManager_->Run();
            lobbyJoinPending_ = 0;
        } else {
            appTaskManager_->Run();
            top->RunAll();
            ++frameCounter_;
        }
    }
    if (IJVS* board = GetJVS()) board->Output();

    bool draw = true;
    // Without drawEveryFrame the toggle draws on 0, skips on 1, draws on 2 and so on, which halves
    // the drawing but not the updates.
    if (!GetConfig().drawEveryFrame) draw = (drawToggle_++ % 2) == 0;
    plat::HeadlessDriver& driver = plat::GetHeadlessDriver();
    const bool drawable = driver.WantsDraw(frame);
    // Comes after the toggle has moved, so frames the driver does not want do not shift the
    // alternation.
    if (!drawable) draw = false;
    if (draw) {
        if (pictureFlag_)
            DrawFullScreenPicture();
        else
            Draw();
        if (drawCount_++ == 0 && !firstFrameShown_)
            NextDebug::Printf("kd10: first frame drawn at %u ms\n", driver.ElapsedMs());
    }
    if (draw && driver.WantsScreenshot(frame) && graphic_->Device()) {
        const std::string path = driver.ScreenshotPath(frame);
        // The frame as it goes to the window: a screen that resolved its
        // frame part-way drew the rest into the plain surface.
        const CNextSurface* shown = pictureFlag_ ? nullptr : graphic_->CurrentColor();
        // Falls back to the main target when a picture is shown or when no current colour surface
        // exists.
        gfx::Surface* surface = shown && shown->surface ? shown->surface : graphic_->MainTarget().color.surface;
        if (!gfx::SaveScreenshot(graphic_->Device(), surface, path))
            plat::DebugOutput(("kd10: screenshot not written: " + path + "\n").c_str());
    }
    // Loads requested this frame are served before the next one.
    if (driver.WaitsForLoads()) NextFile::WaitIdle();
    fps_.Wait();
    // Tests drawable, not draw: a frame skipped by the toggle is still presented, with the content
    // drawn last.
    if (drawable) {
        if (!pictureFlag_) graphic_->CopyToBackBuffer();
        graphic_->Present();
    }
    ++updateCount_;
}

// Clears the main target and the helper surfaces, then draws the two lists and the overlays.
// BeginFrame and EndFrame must enclose it all, which is why the device is tested before
// BeginFrame.
void CApplication::Draw() {
    CNextGraphic* g = graphic_;
    gfx::Device* device = g->Device();
    if (!device) return;
    g->BeginFrame();
    device->Clear(gfx::kClearTarget | gfx::kClearZ | gfx::kClearStencil, clearColor_, 1.0f, 0);

    struct Pass {
        CNextSurface* color;
        CNextSurface* depth;
        uint32_t flags;
        uint32_t argb;
    };
    const Pass passes[3] = {
        {&g->FullTarget().color, &g->FullTarget().depth, gfx::kClearTarget | gfx::kClearZ | gfx::kClearStencil,
         0xFFFF00FFu},
        {&g->PlainSurface(), nullptr, gfx::kClearTarget, 0xFFFFFFFFu},
        {&g->QuarterTarget().color, &g->QuarterTarget().depth,
         gfx::kClearTarget | gfx::kClearZ | gfx::kClearStencil, 0x00000000u},
    };
    CNextView* view = g->CurrentView();
    for (const Pass& p : passes) {
        if (!p.color->surface || !view) continue;
        view->PushViewport(gfx::Viewport{0, 0, static_cast<int32_t>(p.color->width),
                                         static_cast<int32_t>(p.color->height), 0.0f, 1.0f});
        // A missing depth surface is passed as null, and the clear below then leaves out depth and
        // stencil, for which there would be nothing to clear.
        if (g->TargetStack().Begin(g, p.color, p.depth && p.depth->surface ? p.depth : nullptr, view)) {
            device->Clear(p.depth && p.depth->surface ? p.flags : gfx::kClearTarget, p.argb, 1.0f, 0);
            g->TargetStack().End(g);
        }
        view->PopViewport();
    }
    // The passes changed the viewport for surfaces of other sizes; this puts the view's own back
    // before the lists draw.
    if (view) view->SetViewport(g);

    // The first list is finished completely before the second starts, so the second lies on top.
    // Pending priority changes are sorted in before drawing.
    for (CNextSceneManager* list : {&firstDrawList_, &secondDrawList_}) {
        list->ResortPending();
        list->UpdateAll(g);
        list->DrawAll(g);
    }
    if (GetGameOptions().fpsDisplay == 1 && !inactive_) DrawFPS();
    DrawNoStartNotice();
    g->EndFrame();
}

void CApplication::DrawFPS() {
    // There is no system font: the text goes through the application's own
    // cockpit font, drawn at once (its draw-list turn for this frame is over).
    if (!cockpitFont_ || !graphic_ || !graphic_->Device()) return;
    char text[32];
    std::snprintf(text, sizeof text, "FPS = %d", static_cast<int>(fps_.GetMeasuredFps()));
    // On a 1280-pixel target the text starts at 1200.
    const int32_t left = static_cast<int32_t>(graphic_->RenderWidth()) - 80;
    // A reading too long for the 80 pixels left of the right edge is
    // shrunk to fit rather than cut off.
    const int32_t width = cockpitFont_->MeasureText(text, 1.0f);
    // A text 100 pixels wide gets a scale of 0.8 and fills the 80 pixels exactly; a narrower one
    // keeps its size.
    const float scale = width > 80 ? 80.0f / static_cast<float>(width) : 1.0f;
    // Cleared before and after, so that neither leftover text joins this reading nor the reading
    // is drawn again from the list.
    cockpitFont_->ClearText();
    cockpitFont_->DrawTextScaled(text, left, 0, 0xFFFFFFFFu, scale, scale);
    cockpitFont_->Render(graphic_);
    cockpitFont_->ClearText();
}

bool CApplication::IsNoStartNoticeShown() {
    if (!netSession_ || !netSession_->HasRemoteInput() || !netSession_->IsSynchronised()) return false;
    return GetGameInputs().records[8].IsHeld(InputBits::Start) != 0;
}

void CApplication::DrawNoStartNotice() {
    if (!graphic_ || !graphic_->Device()) return;
    if (!noStartLoaded_) {
        // Read straight from the disk beside the archives, once.
        noStartLoaded_ = true;
        std::vector<uint8_t> image;
        std::string path = NextFile::GetStartDir();
        if (!path.empty() && path.back() != '/') path += '/';
        path += "data/nostart.dds";
        if (plat::ReadWholeFile(path, image) && graphic_->TexManager())
            noStartTexture_ = graphic_->TexManager()->LoadFromMemory(image.data(), image.size(), "nostart", false);
        if (!noStartTexture_) NextDebug::Printf("kd10: %s not loaded\n", path.c_str());
    }
    if (!noStartTexture_ || !spriteManager_ || !IsNoStartNoticeShown()) return;
    CNextSprite sprite;
    sprite.SetManager(spriteManager_);
    sprite.SetTexture(noStartTexture_);
    sprite.SetFlags(CNextSprite::kWholeTexture);
    // The position names the picture's top-left corner.
    uint32_t w = 0, h = 0;
    noStartTexture_->GetInfo(&w, &h, nullptr);
    sprite.SetCenter(static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f);
    sprite.SetColor(0xFFFFFFFFu);
    sprite.SetBlend(kSpriteBlendNormal);
    // At 1280 x 720 this gives 608, 600: 32 pixels left of the middle and five sixths of the way
    // down.
    sprite.SetPosition(static_cast<float>(graphic_->RenderWidth()) / 2.0f - 32.0f,
                       static_cast<float>(graphic_->RenderHeight()) / 1.2f);
    spriteManager_->Begin(false, false);
    sprite.Draw(graphic_);
    spriteManager_->End();
}

namespace {

// Pre-transformed position and one texture coordinate set: 24 bytes.
struct PictureVertex {
    // Positions are already in target pixels. With rhw at 1 there is no perspective left to apply.
    float x, y, z, rhw;
    float u, v;
};
// The vertex declaration and the draw call both rely on this size: four floats of position and two
// of texture, 6 x 4 = 24.
static_assert(sizeof(PictureVertex) == 24);

}  // namespace

// The program and the vertex declaration are made on first use and kept until
// ReleaseDrawResources. If either is lacking, or the picture has no texture yet, the target is
// just cleared to black.
void CApplication::DrawFullScreenPicture() {
    gfx::Device* d = graphic_ ? graphic_->Device() : nullptr;
    if (!pictureFlag_ || !picture_ || !d) return;
    if (!pictureProgram_) {
        std::string log;
        pictureProgram_ = d->CreateProgram(glsl::picture::kPictureVS, glsl::picture::kPictureFS, &log);
        if (!pictureProgram_) NextDebug::Printf("kd10: picture program: %s\n", log.c_str());
    }
    if (!pictureDecl_) {
        std::vector<gfx::VertexElement> elements;
        uint32_t stride = 0;
        if (gfx::ElementsFromFvf(gfx::kFvfXyzRhw | (1u << gfx::kFvfTexCountShift), elements, &stride) &&
            stride == sizeof(PictureVertex))
            pictureDecl_ = d->CreateVertexDecl(elements.data());
    }
    // The reference obtained here is given back by the Release at the end, so a new early return
    // in between would have to release it too.
    gfx::Surface* target = d->GetRenderTarget(0);
    if (!target) return;
    const float w = static_cast<float>(target->Width()), h = static_cast<float>(target->Height());
    d->BeginScene();
    d->SetRenderTarget(0, target);
    d->SetViewport(gfx::Viewport{0, 0, static_cast<int32_t>(target->Width()), static_cast<int32_t>(target->Height()),
                                 0.0f, 1.0f});
    d->Clear(gfx::kClearTarget | gfx::kClearZ | gfx::kClearStencil, 0xFF000000u, 1.0f, 0);
    gfx::Texture* texture = picture_->GetPictureTexture();
    if (texture && pictureProgram_ && pictureDecl_) {
        d->SetRenderState(gfx::RS::ZEnable, 0);
        d->SetRenderState(gfx::RS::AlphaBlendEnable, 0);
        d->SetRenderState(gfx::RS::AlphaTestEnable, 0);
        d->SetRenderState(gfx::RS::FogEnable, 0);
        d->SetRenderState(gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None));
        d->SetProgram(pictureProgram_);
        const int sampler = d->GetUniformLocation(pictureProgram_, "tex0");
        const int32_t stage = 0;
        if (sampler >= 0) d->SetUniform(sampler, gfx::UniformType::Sampler, &stage, 1);
        d->SetTexture(0, texture);
        d->SetVertexDecl(pictureDecl_);
        // Pixel centres lie on integers: the edges sit half a pixel out.
        const PictureVertex quad[4] = {
            {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
            {w - 0.5f, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f},
            {-0.5f, h - 0.5f, 0.0f, 1.0f, 0.0f, 1.0f},
            {w - 0.5f, h - 0.5f, 0.0f, 1.0f, 1.0f, 1.0f},
        };
        // The 2 counts triangles, not vertices: the strip's four corners make two triangles that
        // cover the target.
        d->DrawPrimitiveUP(gfx::Primitive::TriangleStrip, 2, quad, sizeof(PictureVertex));
        // Unbound at once, so the device does not go on using a texture that belongs to the
        // picture.
        d->SetTexture(0, nullptr);
    }
    d->EndScene();
    target->Release();
}

// A null picture is ignored, so the flag and the pointer stay in step. The picture is not owned:
// its owner must call ClearFullScreenPicture before destroying it, since it is used again on each
// drawn frame.
void CApplication::SetFullScreenPicture(IFullScreenPicture* picture) {
    if (!picture) return;
    picture_ = picture;
    pictureFlag_ = 1;
}

void CApplication::ClearFullScreenPicture() {
    picture_ = nullptr;
    pictureFlag_ = 0;
}

// Can be called repeatedly, because the pointers are set to null. A later draw would build or load
// the resources again.
void CApplication::ReleaseDrawResources() {
    if (pictureProgram_) pictureProgram_->Release();
    pictureProgram_ = nullptr;
    if (pictureDecl_) pictureDecl_->Release();
    pictureDecl_ = nullptr;
    if (noStartTexture_) noStartTexture_->Release();
    noStartTexture_ = nullptr;
    noStartLoaded_ = false;
}

// Frees what GameStart built and leaves the devices to Release. It also runs after a failed start,
// hence the null tests and the gameStarted_ guard.
void CApplication::Shutdown() {
    if (netSession_) netSession_->DestroyNetwork();
    plat::SetCurrentDirectory(NextFile::GetStartDir());
    if (IJVS* board = GetJVS()) board->Close();
    if (IIncome* income = GetIncome()) income->Close();
    if (gameStarted_) {
        ReleaseTextSystem();
        if (messageData_) messageData_->Clear();
        ReleaseCockpitFonts();
        GetMenuServices().ReleaseWindowSkin();
        GetMenuServices().ReleaseLanguageResources();
        TermGameModules();
        ReleaseMenuResidents();
        ReleaseResidentData();
        GetBattleServices().FreeCameraData();
    }
    CNextSequence::DeleteAllKeepIds();
    // Called before the task manager is released, because the resident tasks were made on it. The
    // info box pointer is cleared first for the same reason.
    if (GetResidentTaskHooks().forget) GetResidentTaskHooks().forget();
    SetInfoBox(nullptr);
    delete cockpitFont_;
    cockpitFont_ = nullptr;
    if (appTaskManager_) appTaskManager_->Release();
    appTaskManager_ = nullptr;
    secondDrawList_.Detach();
    firstDrawList_.Detach();
    delete messageData_;
    messageData_ = nullptr;
    // The store is closed after the game objects are gone, so they can still use it while they are
    // torn down.
    if (g_store) g_store->Shutdown();
    gameStarted_ = 0;
}

// Takes the devices down from the dependent to the basic: users of graphics before graphic_, the
// sound bank before the sound device, the window after those that were given its handle. Pointers
// are set to null, so the destructor finds nothing left to free.
void CApplication::Release() {
    ReleaseDrawResources();
    if (graphic_) {
        // These shared objects were built on the graphics device and must go while it still
        // exists.
        CNextPrimitive::ReleaseShared();
        NextShader::ReleasePool();
        CNextAffMesh::DestroyShared();
    }
    // The music was loaded with sound_, so it is closed before that object is deleted.
    CloseBGM();
    MovieTexture::SetAudioOutput(nullptr);
    delete postEffect_;
    postEffect_ = nullptr;
    if (spriteManager_) spriteManager_->Release();
    spriteManager_ = nullptr;
    SetCockpitSpriteManager(nullptr);
    delete input_;
    input_ = nullptr;
    if (seBank_) seBank_->Release();
    delete seBank_;
    seBank_ = nullptr;
    // The sound device is released here too, so its output stops cleanly.
    if (sound_) sound_->Release();
    delete sound_;
    sound_ = nullptr;
    delete graphic_;
    graphic_ = nullptr;
    if (window_) window_->Destroy();
    delete window_;
    window_ = nullptr;
    delete netSession_;
    netSession_ = nullptr;
    initDone_ = 0;
    runState_ = kRunNone;
}

// What a game without the menus does for the message tables: the tables of
// the configured language, requested, waited for and built.
void IMenuServices::LoadLanguageResources() {
    kdcs::RequestMessageTables(kdcs::GetKDCSInfo().language);
    // The requested tables must have arrived before they are built.
    NextFile::WaitIdle();
    kdcs::BuildMessageTables(GetGraphic());
}

void IMenuServices::ReleaseLanguageResources() { kdcs::ReleaseMessageTables(); }

// Built on the first call, so code that runs before main can use it too. The address stays the
// same for the whole run.
CApplication* GetApplication() {
    static CApplication application;
    return &application;
}

namespace {

ResidentTaskHooks g_residentTaskHooks;

uint32_t ApplicationFrameCount() { return GetApplication()->GetUpdateCount(); }
CNextSceneManager* ApplicationScreenDrawList() { return GetApplication()->GetFirstDrawList(); }

// The sequence factory reads the application through the host; it is in
// place before main whenever the application is part of the program.
[[maybe_unused]] const bool g_sequenceHostSet = [] {
    // Passes the functions themselves without calling them, so the application is not constructed
    // at this point.
    SetSequenceHost({ApplicationFrameCount, ApplicationScreenDrawList});
    return true;
}();

}  // namespace

// Must be called before GameStart for make to have an effect, since it is looked up once there.
void SetResidentTaskHooks(const ResidentTaskHooks& hooks) { g_residentTaskHooks = hooks; }
const ResidentTaskHooks& GetResidentTaskHooks() { return g_residentTaskHooks; }

CNextGraphic* GetGraphic() { return GetApplication()->Graphic(); }
CXDInput* GetInputDevice() { return GetApplication()->Input(); }
CNextSound* GetSoundDevice() { return GetApplication()->Sound(); }
CNextSoundBank* GetSEBank() { return GetApplication()->SEBank(); }
NetSession* GetNetSession() {
    CApplication* app = GetApplication();
    return app ? app->Session() : nullptr;
}

CNextView* GetCurrentView() {
    CNextGraphic* graphic = GetGraphic();
    return graphic ? graphic->CurrentView() : nullptr;
}

// Volumes are percentages for channels 0, 1 and 2. A negative value leaves its channel alone: 80,
// -1, 50 sets channel 0 to 0.8 and channel 2 to 0.5. Zero does count and sets the channel to 0.
void SetVolumes(float music, float voice, float effects) {
    CNextSound* sound = GetSoundDevice();
    if (!sound) return;
    const float values[3] = {music, voice, effects};
    for (int channel = 0; channel < 3; ++channel)
        if (values[channel] >= 0.0f) sound->SetVolume(values[channel] / 100.0f, channel);
}

namespace {
// Devices 0 to 3 are tested singly, a negative number asks whether one of the four has the bit
// pressed, and numbers above 3 give 0 rather than reading past the records.
int IsDevicePressed(int device, int32_t bit) {
    GameInputs& inputs = GetGameInputs();
    if (device >= 0) {
        if (device > 3) return 0;
        return inputs.Record(GameInputs::kMenuGroup, device).IsPressed(bit) ? 1 : 0;
    }
    for (int d = 0; d < 4; ++d)
        if (inputs.Record(GameInputs::kMenuGroup, d).IsPressed(bit)) return 1;
    return 0;
}
}  // namespace

int IsDeviceDecidePressed(int device) { return IsDevicePressed(device, 5); }
int IsDeviceCancelPressed(int device) { return IsDevicePressed(device, 6); }

void RequestPadVibration(int, int, int, int) {
    // No pad vibrates: the game-input group's vibration hook does nothing, so
    // whichever request is taken ends there.
}

// File requests and music are stopped before the sequences go. The title must be created in the
// same call, because Update quits the game when it finds no sequence after the top one.
CNextSequence* ReturnToTitle() {
    NextFile::Restart();
    StopBGM();
    CNextSequence::DeleteAll();
    return CreateSequence(SequenceId::Title);
}

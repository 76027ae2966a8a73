/*
 * Holds the services the front screens share and the title sequence itself. The services forward
 * to the cockpit, the credit manager, the menus and the sound device through one replaceable
 * object. The title loads its picture, builds a hidden section, then in state 2 fades in and
 * counts until Start is pressed or the count runs out. A press passes through state 4, which
 * stores the devices, and both ways meet in Leave, which tells them apart by nextId_.
 */
#include "frontend/title/Title.h"

#include <new>

#include "app/Application.h"
#include "app/Fade.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "frontend/widgets/NowLoading.h"
#include "app/SequenceFactory.h"
#include "frontend/title/TitleScreens.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextPass.h"
#include "engine/NextSound.h"
#include "engine/NextSoundBank.h"
#include "engine/NextTex.h"

// ---------------------------------------------------------------------------
// Shared by the front screens
// ---------------------------------------------------------------------------

namespace {

IFrontScreenServices g_defaultServices;
// Not null at any time: it starts at the default object, and setting null puts that back. The
// pointer is not owned, so an installed object must live until it is replaced.
IFrontScreenServices* g_services = &g_defaultServices;

}  // namespace

int IFrontScreenServices::IsAnyJoinRequest() {
    // The cockpit is looked up on each call, so it may be set or removed between calls; without
    // one nobody asks to join.
    ICockpitManager* cockpit = GetGameState().cockpit;
    return cockpit ? cockpit->IsAnyBusy() : 0;
}

void IFrontScreenServices::ClearJoinRequests() {
    if (ICockpitManager* cockpit = GetGameState().cockpit) cockpit->ClearBusy();
}

void IFrontScreenServices::SetCockpitMode(int mode) {
    if (ICockpitManager* cockpit = GetGameState().cockpit) cockpit->SetMode(mode);
}

void IFrontScreenServices::ResetJoinState() { GetMenuServices().ResetJoinState(); }

void IFrontScreenServices::SetCockpitVisible(int first, int second) {
    if (ICockpitManager* cockpit = GetGameState().cockpit) cockpit->SetVisible(first, second);
}

int IFrontScreenServices::CreditOp(int slot, int side) {
    ICreditManager* credits = GetGameState().creditManager;
    // Without a manager the answer is 0, which the title reads as no credits, so its countdown
    // runs.
    return credits ? credits->Query(slot, side) : 0;
}

void IFrontScreenServices::SetSoundMute(bool mute) {
    if (CNextSound* sound = GetSoundDevice()) sound->SetMute(mute);
}

void IFrontScreenServices::PlaySound(int number) {
    if (CNextSoundBank* bank = GetSEBank()) bank->Play(number, false);
}

IFrontScreenServices& GetFrontScreenServices() { return *g_services; }
void SetFrontScreenServices(IFrontScreenServices* services) {
    g_services = services ? services : &g_defaultServices;
}

// Until this is set, a join request cuts short at most the logo on show; afterwards it can end the
// whole logo sequence.
bool GetLogosSeen() { return kdcs::GetKDCSInfo().logosSeen != 0; }
void SetLogosSeen(bool seen) { kdcs::GetKDCSInfo().logosSeen = seen ? 1 : 0; }
bool GetTitleEntryFlag() { return kdcs::GetKDCSInfo().titleEntry != 0; }
void SetTitleEntryFlag(bool on) { kdcs::GetKDCSInfo().titleEntry = on ? 1 : 0; }

const char* OpeningMovieFor(int language) {
    static const char* const kMovies[6] = {
        "data/movie/opening.wmv",     "data/movie/opening_eng.wmv", "data/movie/opening_ger.wmv",
        "data/movie/opening_fra.wmv", "data/movie/opening_ita.wmv", "data/movie/opening_spa.wmv",
    };
    return language >= 0 && language < 6 ? kMovies[language] : kMovies[1];
}

// ---------------------------------------------------------------------------
// The title
// ---------------------------------------------------------------------------

namespace Title {

CNextSequence* Create() { return new (std::nothrow) Sequence; }

Sequence::~Sequence() {
    // The loader must not write into the buffer once it is gone.
    if (lastRequest_ && NextFile::IsRequestBusy(lastRequest_)) NextFile::WaitIdle();
    // The sprite was given this texture in Build, so it is detached before the texture is
    // released. Build frees the file itself; the call here covers a sequence destroyed earlier.
    sprite_.Detach();
    if (texture_) texture_->Release();
    NextBuffer::Free(&file_);
}

void Sequence::RequestFiles() {
    GameState& game = GetGameState();
    game.mode = 0;
    if (kdcs::scn::INowLoading* loading = kdcs::scn::GetNowLoading()) loading->Stop();
    IFrontScreenServices& services = GetFrontScreenServices();
    services.SetSoundMute(GetGameOptions().system.attractSound == 0);
    // Matches the colour the fade-in starts from, white after a movie, so the background does not
    // jump. The flag is only read here, because Wait needs it again and clears it.
    GetApplication()->SetClearColor(game.movieFlag ? 0xFFFFFFFFu : 0xFF000000u);
    services.ClearJoinRequests();
    lastRequest_ = NextFile::RequestRead("data/menu/title/title_eng.dds", &file_);
}

void Sequence::Build() {
    CApplication* app = GetApplication();
    CNextGraphic* graphic = app->Graphic();
    INextSpriteManager* batch = app->GetSpriteManager();
    // A missing picture leaves the texture null; the title still runs and still takes Start.
    if (graphic && graphic->TexManager() && file_.data)
        texture_ = graphic->TexManager()->LoadFromMemory(file_.data, static_cast<size_t>(file_.size), "title", false);
    NextBuffer::Free(&file_);
    ShowSequenceSection(this);
    // Hidden until Wait starts the fade-in, so the picture cannot appear before it.
    section_.SetEnabled(false);
    // The begin, the sprite and the end share one priority, so keep these inserts in this order.
    const uint32_t p = TaskPriority(17);
    SpriteBeginEndManager::Create(&section_, batch, p, true);
    sprite_.SetManager(batch);
    sprite_.SetTexture(texture_);
    sprite_.SetFlags(CNextSprite::kWholeTexture);
    sprite_.SetEnabled(true);
    section_.InsertByPriority(&sprite_, p);
    const int32_t width = graphic ? static_cast<int32_t>(graphic->RenderWidth()) : 1280;
    // Centres a field 1360 wide in the render width and places the sprite at 1024 within it: a
    // width of 1280 gives -40 + 1024 = 984, a width of 1920 gives 1304. The height stays at 512
    // whatever the render height.
    sprite_.SetPosition(static_cast<float>((width - 1360) / 2 + 1024), 512.0f);
    sprite_.SetColor(0xFFFFFFFFu);
    SpriteBeginEndManager::CreateEnd(&section_, batch, p);
    IFrontScreenServices& services = GetFrontScreenServices();
    services.SetCockpitMode(8);
    services.SetCockpitVisible(1, 1);
}

// Answers the device, not the record: a press in record 10 gives 2. When several press in one
// frame the lowest device wins; -1 means none.
int32_t Sequence::FindStartPress() const {
    const GameInputs& inputs = GetGameInputs();
    for (int d = 0; d < 4; ++d)
        if (inputs.records[kMenuDeviceRecords + d].IsPressed(kStartBit)) return d;
    return -1;
}

void Sequence::Wait() {
    GameState& game = GetGameState();
    // fadeStarted_ lets this block run only once. The flag is cleared after use, so a later title
    // without a movie before it starts from black.
    if (stateChanged_ && !fadeStarted_) {
        if (game.movieFlag) SetFadeColor(0xFFFFFFFFu);
        FadeIn();
        game.movieFlag = 0;
        section_.SetEnabled(true);
        fadeStarted_ = 1;
    }
    // Until the fade is over, neither Start nor the countdown is looked at.
    if (!IsFadeEnd()) return;
    IFrontScreenServices& services = GetFrontScreenServices();
    if (!counting_) {
        GetApplication()->SetClearColor(0);
        countdown_ = 0;
        counting_ = true;
    }
    using Credit = ICreditManager;
    // A pending coin on either side starts the count again from 0.
    if (services.CreditOp(Credit::kCoinPending, 0) != 0 || services.CreditOp(Credit::kCoinPending, 1) != 0)
        countdown_ = 0;
    const bool noCredits =
        services.CreditOp(Credit::kHasCoins, 0) <= 0 && services.CreditOp(Credit::kCredits, 0) <= 0 &&
        services.CreditOp(Credit::kHasCoins, 1) <= 0 && services.CreditOp(Credit::kCredits, 1) <= 0;
    // With a credit in, the count holds its value rather than going back to 0; in free play it
    // runs regardless.
    if (noCredits || GetGameOptions().system.IsFreePlay()) ++countdown_;
    // The debug line only when the shown tenth changes, not every frame.
    if (const int32_t tenth = countdown_ * 10 / kAttractFrames; tenth != printedTenth_) {
        // A step lasts 36 frames: a count of 35 gives 0, 36 gives 1 and prints 0.1, and 360 prints
        // 1.0. The start value of -1 lets 0.0 print too.
        printedTenth_ = tenth;
        NextDebug::Printf("Count %.1f\n", static_cast<double>(tenth) / 10.0);
    }
    // Tested before the time limit, so a press in the last frame still leads to the menu.
    const int32_t device = FindStartPress();
    if (device >= 0) {
        menuDevice_ = device;
        // Must come before state 4, which overwrites the stored menu device this compares with.
        if (GetTitleEntryFlag()) SetTitleEntryFlag(device == kdcs::GetKDCSInfo().menuDevice);
        ChangeState(4);
        return;
    }
    if (countdown_ >= kAttractFrames) {
        nextId_ = SequenceId::AttractBattle;
        ChangeState(3);
    }
}

void Sequence::Leave() {
    IFrontScreenServices& services = GetFrontScreenServices();
    if (stateChanged_) {
        SetFadeColor(0xFF000000u);
        FadeOut();
        if (nextId_ != SequenceId::AttractBattle) services.PlaySound(3);
    }
    // The calls below wait for full black and run once, while the fade above starts only in the
    // first frame of the state.
    if (!IsFadeEnd()) return;
    HideSequenceSection(this);
    if (nextId_ == SequenceId::AttractBattle) {
        services.SetCockpitMode(1);
        services.SetCockpitVisible(0, 1);
        services.SetCockpitMode(9);
    } else {
        services.SetCockpitVisible(0, 1);
        services.SetCockpitMode(1);
        SetTitleEntryFlag(true);
    }
    services.ResetJoinState();
    Finish();
    EndSequence(this, nextId_);
}

void Sequence::Step(int32_t state) {
    switch (state) {
    case 2: Wait(); break;
    case 4: {
        kdcs::KDCSInfo& info = kdcs::GetKDCSInfo();
        info.SetMenuDevice(menuDevice_);
        // Device 0 is paired with 1; devices 1, 2 and 3 are each paired with 0.
        info.SetOtherDevice(menuDevice_ == 0 ? 1 : 0);
        info.SetPlayerSide(0);
        nextId_ = SequenceId::MainMenu;
        ChangeState(3);
        break;
    }
    default: Leave(); break;
    }
}

}  // namespace Title

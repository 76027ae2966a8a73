/*
 * Runs the notice screen and registers the arcade screens with the sequence factory. The notice
 * reads its picture in the background, fades it in, holds it for a time, fades it out and then
 * queues the corporate logos behind itself. The rest consists of small creator functions and the
 * function that hands them to the factory and the startup list. An environment variable can also
 * swap the logos' creator for a one-time detour to another screen, which works only if the logos'
 * creator has been registered before RegisterArcadeModules runs.
 */
#include <cstdlib>
#include <new>

#include "arcade/ArcadeScreens.h"
#include "arcade/MenuSpiral.h"
#include "arcade/select/CharaSelect.h"
#include "arcade/ending/EndingSequence.h"
#include "arcade/ranking/MenuRanking.h"
#include "arcade/testmode/ConfigMenu.h"
#include "app/Application.h"
#include "app/Fade.h"
#include "app/GameState.h"
#include "board/Jvs.h"
#include "records/ModeInfo.h"
#include "app/GameServices.h"
#include "board/Jvs.h"
#include "app/SequenceFactory.h"
#include "app/StartupList.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextPass.h"
#include "engine/NextTex.h"
#include "platform/os.h"

// ---------------------------------------------------------------------------
// Notice (1)
// ---------------------------------------------------------------------------

namespace {
constexpr const char* kNoticeFile = "data/menu/notice/notice.dds";
constexpr float kNoticeStep = 1.0f / 120.0f;
}  // namespace

// Gives null instead of throwing when memory runs out, so callers test the result before they
// insert it.
CNextSequence* CNoticeSequence::Create() { return new (std::nothrow) CNoticeSequence; }

// A read still under way writes into file_, so it must end before the buffer is freed. The sprite
// lets go of the texture before the texture is released. The destructor can run in any state:
// last_ is zero until a read was requested, and texture_ stays null when no picture could be made.
CNoticeSequence::~CNoticeSequence() {
    if (last_ && NextFile::IsRequestBusy(last_)) NextFile::WaitIdle();
    sprite_.Detach();
    if (texture_) texture_->Release();
    NextFile::RequestResetDirectory();
    NextBuffer::Free(&file_);
}

void CNoticeSequence::Run() {
    CApplication* app = GetApplication();
    switch (state_) {
    case 0:
        if (app) app->SetClearColor(0xFF000000u);
        NextFile::RequestResetDirectory();
        // The read goes on in the background and fills file_ later, so state 1 leaves the buffer
        // alone until the request is no longer busy.
        last_ = NextFile::RequestRead(ArcadeLanguageFile(kNoticeFile, kdcs::GetKDCSInfo().language).c_str(), &file_);
        ChangeState(1);
        break;
    case 1: {
        if (NextFile::IsRequestBusy(last_)) break;
        CNextGraphic* graphic = app ? app->Graphic() : nullptr;
        // A picture that cannot be made leaves the sprite empty; the fades and
        // the timer still run.
        if (graphic && graphic->TexManager() && file_.data && file_.size > 0)
            texture_ = graphic->TexManager()->LoadFromMemory(file_.data, static_cast<size_t>(file_.size), kNoticeFile,
                                                             false);
        // The texture has been made by now, or has failed, and the file's bytes are no longer
        // needed either way. The destructor frees the same buffer again.
        NextBuffer::Free(&file_);
        ShowSequenceSection(this);
        const uint32_t p = TaskPriority(17);
        INextSpriteManager* batch = app ? app->GetSpriteManager() : nullptr;
        // The opening marker, the sprite and the closing marker are added in this order with one
        // priority p. Keep the order, so that the sprite is drawn inside the batch.
        SpriteBeginEndManager::Create(&section_, batch, p, false);
        sprite_.SetManager(batch);
        sprite_.SetTexture(texture_);
        sprite_.SetFlags(CNextSprite::kWholeTexture);
        sprite_.SetPosition(kArcadeScreenWidth / 2, kArcadeScreenHeight / 2);
        sprite_.SetColor(0xFFFFFFFFu);
        section_.InsertByPriority(&sprite_, p);
        sprite_.SetEnabled(true);
        SpriteBeginEndManager::CreateEnd(&section_, batch, p);
        ChangeState(2);
        if (ICockpitManager* c = GetGameState().cockpit) c->SetVisible(0, 1);
        break;
    }
    case 2:
        if (stateChanged_) {
            timer_ = 0.0f;
            FadeIn();
            section_.SetEnabled(true);
            if (IIncome* income = GetIncome()) income->Record(0x03000000u, 0);
        }
        // The hold starts counting once the fade-in has ended, so a longer fade does not shorten
        // the time the picture is fully visible.
        if (IsFadeEnd()) {
            // Summed in floats: after 120 steps the sum is just below 1.
            timer_ += kNoticeStep;
            if (timer_ >= 1.0f) ChangeState(3);
        }
        break;
    case 3:
        if (stateChanged_) {
            SetFadeColor(0xFF000000u);
            FadeOut();
        }
        // On the first pass the fade-out has only just been requested, so its end is not accepted
        // before the next pass.
        if (!IsFadeEnd() || stateChanged_) break;
        // The logos are placed behind this sequence before it asks for its own end, so there is
        // something to go on to. If they cannot be created, the notice still ends.
        if (CNextSequence* logos = CreateSequence(SequenceId::CorpLogo)) InsertAfter(logos);
        if (IIncome* income = GetIncome()) income->Record(0x04000000u, 0);
        HideSequenceSection(this);
        // State 4 does nothing. Should Run be called again before the sequence is removed, the
        // logos are not inserted twice.
        ChangeState(4);
        RequestSequenceEnd(this);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

namespace {

CNextSequence* MakeNotice(void*) { return CNoticeSequence::Create(); }
CNextSequence* MakeCharaSelect(void*) { return CMenuCharaSelect::Create(); }
CNextSequence* MakeCharaIntro(void*) { return CMenuCharaIntro::Create(); }
CNextSequence* MakeStageIntro(void*) { return CMenuStageIntro::Create(); }
// The one creator here that uses its argument: the loading helper the intermission polls to learn
// when the battle is ready.
CNextSequence* MakeInterMission(void* loading) { return CMenuInterMission::Create(loading); }
CNextSequence* MakeWinComment(void*) { return CMenuWinComment::Create(); }
CNextSequence* MakeContinue(void*) { return CMenuContinue::Create(); }
CNextSequence* MakeGameOver(void*) { return CMenuGameOver::Create(); }
CNextSequence* MakeNewChallenger(void*) { return CMenuNewChallenger::Create(); }
CNextSequence* MakeRanking(void*) { return CMenuRanking::Create(); }
CNextSequence* MakeEnding(void*) { return CEndingSequence::Create(); }

// Filled from KD10_START_SEQUENCE and used when the boot ends. In g_startChoice the first index is
// the side and the second picks fighter or colour; -1 leaves that side as it is.
SequenceCreator g_afterBoot = nullptr;
int32_t g_startId = -1;
int32_t g_startChoice[2][2] = {{-1, -1}, {-1, -1}};

// KD10_START_SEQUENCE: the boot hands over to that screen, once, in place of
// the logos.
CNextSequence* MakeStartSequence(void* argument) {
    // The logos get their own creator back first, so this detour happens once and a later request
    // for the logos shows the logos.
    RegisterSequenceCreator(SequenceId::CorpLogo, g_afterBoot);
    // Looked up now and not at registration, so a screen registered after this module is found
    // too.
    const SequenceCreator creator = GetSequenceCreator(g_startId);
    NextDebug::Printf("kd10: the boot hands over to sequence %d\n", g_startId);
    for (int side = 0; side < 2; ++side) {
        const int32_t fighter = g_startChoice[side][0], colour = g_startChoice[side][1];
        if (fighter < 0) continue;
        GameState& game = GetGameState();
        game.SetupSide(side, game.selection[side].device, fighter, colour);
        NextDebug::Printf("kd10: side %d plays fighter %d in colour %d\n", side, fighter, colour);
    }
    // The continue screen counts while side 0's cockpit is in its
    // count-down (mode 4), as after a lost battle.
    if (g_startId == SequenceId::Continue && GetGameState().cockpit)
        if (ICockpitTask* task = GetGameState().cockpit->GetTask(0)) task->SetMode(4);
    // An id without a creator falls back to the logos, so a wrong setting does not stop the boot.
    if (creator) return creator(argument);
    return g_afterBoot ? g_afterBoot(argument) : nullptr;
}

int StartCommonLayout() { return RequestCommonMenuResource(); }

}  // namespace

namespace {
int LoadMenuSpiral() { return CreateSpiralShader(CMenuResourceManager::GetGraphic()); }
}  // namespace

// Repeated calls just register the same creators again; what follows the static flag runs once.
// That matters for the start sequence: a second pass would save MakeStartSequence itself as
// g_afterBoot, and its fallback would then call itself without end.
void RegisterArcadeModules() {
    RegisterSequenceCreator(SequenceId::Notice, MakeNotice);
    RegisterSequenceCreator(SequenceId::CharaSelect, MakeCharaSelect);
    RegisterSequenceCreator(SequenceId::CharaIntro, MakeCharaIntro);
    RegisterSequenceCreator(SequenceId::StageIntro, MakeStageIntro);
    // A battle started from KD10_BATTLE goes straight in: it keeps the
    // battle's plain loading wait in front of it instead of this screen.
    if (plat::GetEnv("KD10_BATTLE").empty()) RegisterSequenceCreator(SequenceId::InterMission, MakeInterMission);
    RegisterSequenceCreator(SequenceId::WinComment, MakeWinComment);
    RegisterSequenceCreator(SequenceId::Continue, MakeContinue);
    RegisterSequenceCreator(SequenceId::GameOver, MakeGameOver);
    RegisterSequenceCreator(SequenceId::NewChallenger, MakeNewChallenger);
    RegisterSequenceCreator(SequenceId::Ranking, MakeRanking);
    RegisterSequenceCreator(SequenceId::Ending, MakeEnding);
    RegisterTestMenu();
    static bool registered = false;
    if (registered) return;
    registered = true;
    GetStartupList().Register({StartupPhase::GameModules, 310, "menu spiral", LoadMenuSpiral, ReleaseSpiralShader});
    GetStartupList().Register(
        {StartupPhase::MenuResidents, 500, "arcade common layout", StartCommonLayout, ReleaseCommonMenuResource});
    const std::string start = plat::GetEnv("KD10_START_SEQUENCE");
    if (!start.empty()) {
        // "<id>", then up to two pairs "<fighter> <colour>": side 0's and
        // side 1's choices for the screen.
        char* end = nullptr;
        // For example "15 3 2" gives id 15 and side 0 fighter 3 in colour 2, while side 1 keeps
        // -1. After each number, end points at the space or the terminator behind it.
        const long id = std::strtol(start.c_str(), &end, 10);
        for (int side = 0; side < 2 && end && *end == ' '; ++side) {
            const long fighter = std::strtol(end, &end, 10);
            const long colour = end && *end == ' ' ? std::strtol(end, &end, 10) : -1;
            // A missing colour reads as -1 and fails here as well. Setting end to null stops the
            // loop and makes the test below reject the whole setting.
            if (fighter < 0 || fighter > 14 || colour < 0 || colour > 6) {
                end = nullptr;
            } else {
                g_startChoice[side][0] = static_cast<int32_t>(fighter);
                g_startChoice[side][1] = static_cast<int32_t>(colour);
            }
        }
        // The text must be used up completely; even a trailing space turns the setting off. The
        // logos are excluded because the boot goes there anyway.
        if (end && *end == 0 && id >= 0 && id < SequenceId::Count && id != SequenceId::CorpLogo) {
            g_startId = static_cast<int32_t>(id);
            // Must be read before the next line replaces it, as this is what MakeStartSequence
            // puts back.
            g_afterBoot = GetSequenceCreator(SequenceId::CorpLogo);
            RegisterSequenceCreator(SequenceId::CorpLogo, MakeStartSequence);
        }
    }
}

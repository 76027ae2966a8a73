/*
 * Shows one white error line in the middle of a black screen. The first Run call silences music
 * and effects, hides the cockpit, resets the fade and creates the font; the next looks up the
 * cause once, and from then on the text is drawn again each frame. No state follows, so the screen
 * never ends itself.
 */
#include "app/GameErrorSequence.h"

#include <new>

#include "app/Application.h"
#include "text/CockpitFont.h"
#include "app/Fade.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "board/Jvs.h"
#include "app/MusicControl.h"
#include "app/SequenceFactory.h"
#include "engine/NextGraphic.h"
#include "engine/NextSoundBank.h"

GameErrorSequence* GameErrorSequence::Create() { return new (std::nothrow) GameErrorSequence; }

GameErrorSequence::~GameErrorSequence() { delete text_; }

const char* GameErrorSequence::KindText(int32_t kind) {
    switch (kind) {
    case kIOError: return "I/O ERROR";
    case kServiceSwitch: return "SERVICE SWITCH ERROR";
    case kCoinError: return "COIN ERROR";
    default: return "UNKNOWN ERROR";
    }
}

void GameErrorSequence::Open() {
    CApplication* app = GetApplication();
    ShowSequenceSection(this);
    ResetFade();
    StopBGM();
    if (CNextSoundBank* bank = app->SEBank()) bank->Stop(-1);
    if (ICockpitManager* cockpit = GetGameState().cockpit) cockpit->SetVisible(0, 0);
    text_ = CockpitFont::Create(0, 64);
    if (text_) section_.InsertByPriority(text_, 0xFFFFFFFEu);
    app->SetClearColor(0xFF000000u);
}

void GameErrorSequence::FindKind() {
    kind_ = kUnknown;
    IJVS* board = GetJVS();
    if (board) {
        if (board->HasIOError())
            kind_ = kIOError;
        else if (board->HasServiceSwitchError())
            kind_ = kServiceSwitch;
    }
    // The coin error is asked last and overwrites a board error: with both an I/O and a coin error
    // present, the text reads COIN ERROR.
    if (ICreditManager* credits = GetGameState().creditManager; credits && credits->HasCoinError())
        kind_ = kCoinError;
    // Called only after the error queries above, so the kind is settled before the board is told.
    if (board) board->OnErrorShown();
}

void GameErrorSequence::Run() {
    if (state_ == 0) {
        Open();
        ChangeState(1);
        return;
    }
    if (stateChanged_) FindKind();
    CNextGraphic* graphic = GetApplication()->Graphic();
    if (text_ && graphic) {
        text_->DrawTextCentered(KindText(kind_), static_cast<int32_t>(graphic->RenderWidth() / 2),
                                static_cast<int32_t>(graphic->RenderHeight() / 2), 0xFFFFFFFFu);
    }
}

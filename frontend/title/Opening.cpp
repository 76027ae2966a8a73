/*
 * Plays the opening movie as a small state machine that Run advances: state 0 waits for the loader
 * and the fade, state 2 updates and draws the movie, state 3 stops it, and the last state closes
 * it and passes on to the title. Start opens the movie and Show fits its picture to the screen. A
 * join request in state 0 or 2 leads straight to state 3, as does a failed Start, so the paths
 * share one way out.
 */
#include "frontend/title/Opening.h"

#include <new>

#include "app/Application.h"
#include "app/Fade.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "records/ModeInfo.h"
#include "app/SequenceFactory.h"
#include "frontend/title/TitleScreens.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextPass.h"

namespace Opening {

namespace {

// Kept outside the sequence, so the path can still be read after the sequence is destroyed.
std::string g_lastPath;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

CNextSequence* Create() { return new (std::nothrow) Sequence; }

float MovieVolume(const GameOptions& options) {
    if (options.system.attractSound == 0) return 0.0f;
    // The options hold percentages: a bgmVolume of 70 gives 0.7, and 130 is held at 1.0.
    return Clamp(options.sound.bgmVolume / 100.0f, 0.0f, 1.0f);
}

float MovieBalance(const GameOptions& options) { return Clamp(options.sound.balance / 100.0f, -1.0f, 1.0f); }

const std::string& Sequence::LastMoviePath() { return g_lastPath; }

// Repeats the closing for a sequence destroyed before its last state. The current movie is cleared
// first, so it does not go on pointing at a member that is being closed.
Sequence::~Sequence() {
    CNextMovie::SetCurrent(nullptr);
    movie_.Close();
    sprite_.Detach();
}

// Shows the section and opens the movie; false when it cannot be played.
bool Sequence::Start() {
    CApplication* app = GetApplication();
    ShowSequenceSection(this);
    const uint32_t p = TaskPriority(17);
    SpriteBeginEndManager::Create(&section_, app->GetSpriteManager(), p, true);
    sprite_.SetManager(app->GetSpriteManager());
    section_.InsertByPriority(&sprite_, p + 1);
    SpriteBeginEndManager::CreateEnd(&section_, app->GetSpriteManager(), p + 2);
    const GameOptions& options = GetGameOptions();
    const char* start = NextFile::GetStartDir();
    // Set before the graphics checks, so the path is recorded even when there is no device to play
    // on.
    g_lastPath = std::string(start ? start : "") + OpeningMovieFor(kdcs::GetKDCSInfo().language);
    CNextGraphic* graphic = app->Graphic();
    if (!graphic || !graphic->Device()) return false;
    if (!movie_.Open(graphic->Device(), graphic->TexManager(), this, g_lastPath.c_str(), MovieVolume(options),
                     MovieBalance(options)))
        return false;
    CNextMovie::SetCurrent(&movie_);
    GameStateMovieFlag() = 1;
    movie_.Play();
    return true;
}

void Sequence::Show() {
    CNextGraphic* graphic = GetApplication()->Graphic();
    MovieTexture& m = movie_.GetMovieTexture();
    const float w = graphic ? static_cast<float>(graphic->RenderWidth()) : 1280.0f;
    const float h = graphic ? static_cast<float>(graphic->RenderHeight()) : 768.0f;
    const uint32_t vw = m.GetVideoWidth(), vh = m.GetVideoHeight();
    sprite_.SetTexture(movie_.GetTextureEntry());
    // With a size of 0 the scale would divide by zero, so rectangle and scale stay as they are.
    // Each axis is scaled on its own: a 640 x 480 video on 1280 x 768 gets 2.0 and 1.6.
    if (vw > 0 && vh > 0) {
        sprite_.SetSrcRect(0, 0, static_cast<int32_t>(vw), static_cast<int32_t>(vh));
        sprite_.SetScale(w / static_cast<float>(vw), h / static_cast<float>(vh));
    }
    sprite_.SetPosition(w / 2, h / 2);
    sprite_.SetEnabled(true);
}

void Sequence::Run() {
    if (done_) {
        RequestSequenceEnd(this);
        return;
    }
    IFrontScreenServices& services = GetFrontScreenServices();
    switch (state_) {
    case 0:
        GameStateMovieFlag() = 0;
        if (stateChanged_) {
            NextFile::RequestResetDirectory();
            FadeIn();
        }
        if (NextFile::IsBusy() || !IsFadeEnd()) break;
        if (services.IsAnyJoinRequest()) {
            ChangeState(3);
            break;
        }
        ChangeState(Start() ? 2 : 3);
        break;
    case 2: {
        if (services.IsAnyJoinRequest()) {
            movie_.Stop();
            sprite_.SetEnabled(false);
            ChangeState(3);
            break;
        }
        const bool playing = movie_.Update();
        // The counter rises only in frames where the movie is not playing and has no picture. The
        // first 60 of them still go to Show; the 61st falls through to the end.
        const bool hasPicture = movie_.GetMovieTexture().GetTexture() != nullptr;
        // A movie that ends before its first picture is given up after a
        // while rather than waited for without end.
        if (playing || (!hasPicture && ++noPicture_ <= kNoPictureFrames)) {
            Show();
            break;
        }
        GameStateMovieFlag() = 1;
        SetFadeColor(0xFFFFFFFFu);
        GetApplication()->SetClearColor(0xFFFFFFFFu);
        movie_.Stop();
        sprite_.SetEnabled(false);
        ChangeState(3);
        break;
    }
    case 3:
        sprite_.SetEnabled(false);
        movie_.Stop();
        ChangeState(4);
        break;
    // done_ makes the next Run request the end instead of entering the states again.
    default:
        CNextMovie::SetCurrent(nullptr);
        movie_.Close();
        HideSequenceSection(this);
        done_ = true;
        EndSequence(this, SequenceId::Title);
        break;
    }
}

}  // namespace Opening

// The arcade ending after a cleared run: the winner's ending picture with
// the staff credits rolling up over it, or for one costume a comic of up to
// nineteen panels, each on its own timeline; then the clear goes to the
// achievements and the ranking show follows.
#pragma once

#include <cstdint>
#include <string>

#include "arcade/MenuSequence.h"
#include "engine/NextFile.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"

class INextTex;

// One step of a panel's timeline.
struct ComicCommand {
    enum Kind : int32_t { kShow = 0, kAlpha = 1, kMove = 2, kShake = 3, kScale = 4, kWait = 5, kRect = 6, kEnd = 7 };
    int32_t kind, a, b, c;
};

namespace ComicScripts {
constexpr int kPanels = 19;
// Panel i's timeline, ended by an end command; null outside 0..18.
const ComicCommand* Timeline(int panel, int* count = nullptr);
// The picture size a panel's rect command asks for (16 x 16 for the
// flash, 1280 x 768 for panel 17, the ending picture).
void PanelSize(int panel, uint32_t* w, uint32_t* h);
}  // namespace ComicScripts

// The ending picture of a character index (0..14); the first for any other.
const char* EndingPicturePath(int32_t character);
// The English comic; ArcadeLanguageFile names a language's.
constexpr const char* kComicPackPath = "data/menu/ending/ending_comic.bin";
constexpr int kComicMember = 17;  // also the ending picture shown in item 0
// Character 0 in colours 5 and 6 plays the comic.
bool PlaysComic(int32_t character, int32_t colour);

// A linear tween: current moves to target by step while frames remain.
struct ComicTween {
    float current = 0, target = 0, step = 0;
    int32_t frames = 0;
    void Set(float to, int32_t n);
    void Advance();
};

class ComicTask final : public CNextTask {
public:
    // texture may be null: the panel then draws nothing and still runs.
    ComicTask(const int32_t* clock, const ComicCommand* timeline, INextTex* texture, INextTaskManager* manager,
              CNextScene* scene, uint32_t priority);
    ~ComicTask() override;
    void Step() override;
    void OnDead() override { delete this; }

    // Draws of the shake: dx and dy for amplitude a from two values.
    static void ShakeOffset(int32_t amplitude, uint32_t first, uint32_t second, int32_t* dx, int32_t* dy);

    bool Shown() const { return shown_; }
    bool Ended() const { return ended_; }
    float Alpha() const { return alpha_.current; }
    float Scale() const { return scale_.current; }
    float X() const { return x_.current; }
    float Y() const { return y_.current; }
    int32_t ShakeFrames() const { return shakeFrames_; }
    int32_t ShakeAmplitude() const { return shakeAmplitude_; }
    int32_t LastDx() const { return dx_; }
    int32_t LastDy() const { return dy_; }
    size_t NextCommand() const { return next_; }
    CNextSprite& Sprite() { return sprite_; }

private:
    void RunCommands();

    const int32_t* clock_;
    const ComicCommand* timeline_;
    size_t next_ = 0;
    INextTex* texture_;
    CNextSprite sprite_;
    ComicTween alpha_, scale_, x_, y_;
    int32_t shakeAmplitude_ = 0, shakeFrames_ = 0;
    int32_t dx_ = 0, dy_ = 0;
    bool shown_ = false, ended_ = false;
};

class CEndingSequence final : public CMenuSequence {
public:
    static constexpr float kScrollStart = 1152.0f;
    static constexpr float kScrollStep = 1.5238562f;
    static constexpr int32_t kCreditParent = 3;
    static constexpr int32_t kLastCredit = 169;
    static constexpr float kMiddleY = 384.0f;
    static constexpr float kLineStep = 129.0f;
    static constexpr int32_t kFinishCount = 240;
    static constexpr int32_t kFinishedFrames = 600;

    static CNextSequence* Create();
    CEndingSequence() : CMenuSequence(ArcadeMenuKind::Ending) {}
    ~CEndingSequence() override;

    void Init() override;
    void Leave() override;
    void Main() override;
    void OnMainEnter() override;
    void UpdateScreen() override;

    bool IsComic() const { return comic_; }
    bool CreditsFinished() const { return finished_; }
    const std::string& RequestedFile() const { return file_; }
    float Scroll() const { return scroll_; }
    int32_t FinishCounter() const { return finishCounter_; }
    int32_t Clock() const { return clock_; }
    int32_t Panels() const { return panels_; }
    INextTex* Picture() const { return picture_; }
    bool MusicStarted() const { return music_; }

private:
    void StartCredits();
    void ShowPictureInItem0();
    bool CreditsReachedMiddle() const;

    NextBuffer loaded_{};
    NextRequestHandle request_ = 0;
    INextTex* picture_ = nullptr;
    std::string file_;
    bool comic_ = false, finished_ = false, music_ = false;
    int32_t clock_ = 0;
    uint32_t mainFrames_ = 0;
    int32_t finishCounter_ = 0;
    int32_t finishedFrames_ = 0;
    float scroll_ = kScrollStart;
    int32_t hold_ = 0;
    int32_t panels_ = 0;
};

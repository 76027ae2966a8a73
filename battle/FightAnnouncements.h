// The round, fight, knock-out, time-over, PERFECT and result banners: 2D
// effects of the common set whose parts (one effect a letter or piece) pick
// their pictures, fix the banner's length, draw through the menus' fixed
// camera and throw particle bursts and the announcer's calls at fixed
// frames. Part 0 alone sounds, bursts and sets up the camera.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/GameUtil.h"
#include "effects/EffectTask.h"
#include "effects/particle/ParticleTask.h"

// What a banner did on one of its frames, for whoever listens (the tests,
// the developers' log).
struct BannerCue {
    enum Kind : int32_t { Sound = 0, Particle = 1, Blur = 2 };
    int32_t effect = -1;  // the banner's effect number
    int32_t part = -1;
    int32_t frame = 0;    // the part's elapsed frame
    Kind kind = Sound;
    int32_t number = 0;   // sound, particle or common effect number
    float x = 0, y = 0;   // a burst's screen point (render space)
    int32_t param = 0;    // a burst's parameter, a blur's length
};
void SetBannerCueListener(std::function<void(const BannerCue&)> listener);

// The class keys' creators bind into the common factory's 2D chain.
void RegisterFightAnnouncements();

class MenuBaseEffectTask : public EffectTask {
public:
    using EffectTask::EffectTask;
    ~MenuBaseEffectTask() override;

    // The part's place in its banner; -1 for an invalid instance.
    int32_t PartIndex();
    size_t WorkCount() const { return works_.size(); }
    bool HasFixedCamera() const { return scenesIn_; }

    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;
    void StepAnimation() override;

protected:
    // The banner's start (after the plain effect's) and its frame e.
    virtual void Start(const EffectEvent&) {}
    virtual void Timed(int32_t /*e*/) {}

    void Begin();
    // A burst at (x, y) from the screen centre.
    void SpawnParticle(int32_t number, int32_t param, float x, float y);
    void Sound(int32_t number);
    // Where the part stands on the screen: its motion's offset and its own.
    float PlacedX();
    float PlacedY();
    // The step n, clamped to the part's steps.
    void Frame(int32_t n) { SetAnimeFrame(n); }
    // The part draws texture n from now on (over its steps' own).
    void Texture(int32_t n);
    int32_t StepLength();
    void Cue(BannerCue::Kind kind, int32_t number, float x = 0, float y = 0, int32_t param = 0);
    void RemoveScenes();

    int32_t part_ = -1;

private:
    std::vector<ParticleWorkHandle> works_;
    CFixCameraSceneTop top_;
    CFixCameraSceneEnd end_;
    bool scenesIn_ = false;
    int32_t texture_ = -1;
};

class FightFontTask final : public MenuBaseEffectTask {
public:
    using MenuBaseEffectTask::MenuBaseEffectTask;
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

protected:
    void Start(const EffectEvent&) override;
    void Timed(int32_t e) override;
};

class RoundFontEffectTask final : public MenuBaseEffectTask {
public:
    using MenuBaseEffectTask::MenuBaseEffectTask;
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);
    void SetParams(const float* words, int32_t count) override;
    int32_t Round() const { return round_; }

protected:
    void Start(const EffectEvent&) override;
    void Timed(int32_t e) override;

private:
    int32_t round_ = 0;
};

class FinalRoundFontEffectTask final : public MenuBaseEffectTask {
public:
    using MenuBaseEffectTask::MenuBaseEffectTask;
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

protected:
    void Start(const EffectEvent&) override;
    void Timed(int32_t e) override;
};

class KOFontEffectTask final : public MenuBaseEffectTask {
public:
    KOFontEffectTask(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t variant)
        : MenuBaseEffectTask(m, s, p), variant_(variant) {}
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);   // double KO
    static EffectTask* Create2(INextTaskManager* m, CNextScene* s, uint32_t p);  // KO
    static EffectTask* Create3(INextTaskManager* m, CNextScene* s, uint32_t p);  // time over

protected:
    void Start(const EffectEvent&) override;
    void Timed(int32_t e) override;

private:
    int32_t variant_;
};

class PerfectFontEffectTask final : public MenuBaseEffectTask {
public:
    using MenuBaseEffectTask::MenuBaseEffectTask;
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

protected:
    void Start(const EffectEvent&) override;
    void Timed(int32_t e) override;
};

class WinFontEffectTask final : public MenuBaseEffectTask {
public:
    static constexpr int32_t kMaxLetters = 13;

    WinFontEffectTask(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t variant)
        : MenuBaseEffectTask(m, s, p), variant_(variant) {}
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);   // player 1
    static EffectTask* Create2(INextTaskManager* m, CNextScene* s, uint32_t p);  // player 2

    // The step of letter i of character c's name (3 + the letters of every
    // earlier counted name); -1 when the letter is outside the name.
    static int32_t LetterFrame(int32_t character, int32_t letter);
    // The name's letters, cut at 13; 0 for a missing name.
    static int32_t NameLength(int32_t character);
    // Letter i of n waits so the name opens from its middle.
    static int32_t LetterWait(int32_t i, int32_t n) { return (2 * i - n + 1 < 0 ? n - 1 - 2 * i : 2 * i - n + 1) + 5; }

    int32_t Winner() const { return chara_; }
    int32_t Letter() const { return letter_; }
    int32_t LetterStep() const { return letterFrame_; }
    bool Shown() const { return shown_; }

protected:
    void Start(const EffectEvent&) override;
    void Timed(int32_t e) override;

private:
    int32_t variant_;
    int32_t chara_ = -1;
    int32_t nameLength_ = 0;
    int32_t letter_ = -1;
    int32_t letterFrame_ = -1;
    bool shown_ = true;
};

class YouWinFontEffectTask final : public MenuBaseEffectTask {
public:
    YouWinFontEffectTask(INextTaskManager* m, CNextScene* s, uint32_t p, int32_t variant, int32_t split)
        : MenuBaseEffectTask(m, s, p), variant_(variant), split_(split) {}
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);   // draw
    static EffectTask* Create2(INextTaskManager* m, CNextScene* s, uint32_t p);  // you lose
    static EffectTask* Create3(INextTaskManager* m, CNextScene* s, uint32_t p);  // you win

protected:
    void Start(const EffectEvent&) override;
    void Timed(int32_t e) override;

private:
    int32_t variant_;
    int32_t split_;
};

// The versus message: not a fixed-camera banner, only its textures change.
class VSMessageEffectTask final : public EffectTask {
public:
    using EffectTask::EffectTask;
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);
    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;
    void StepAnimation() override;
    // Told to go while it still enters, the message leaves from where it is:
    // its fade-out starts at once.
    void RequestEnd() override;

    // Table entry 2 x part + player for the entry (exit) texture; -1
    // outside the 12-entry tables.
    static int32_t EntryTexture(int32_t part, int32_t player);
    static int32_t ExitTexture(int32_t part, int32_t player);
    int32_t ShownTexture() const { return texture_; }

private:
    int32_t PartIndex();
    void ShowTexture(int32_t n);

    int32_t index_[2] = {0, 1};
    bool entrySet_ = false, exitSet_ = false;
    int32_t texture_ = -1;
};

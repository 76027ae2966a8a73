// The name entry of the result screens: the letters typed so far, a
// blinking candidate that up and down cycle through a fixed set, an
// underscore under each free position, the place reached and the seconds
// left. '$' ends the entry and '#' takes the last letter back; an empty or
// refused name becomes the default name, and a short grow-and-fade follows
// before the owner reads the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/NextTask.h"
#include "frontend/widgets/KeyCaps.h"

class CockpitFont;
class CNextScene;

namespace kdcs {
namespace result {

class NameEntryTask final : public CNextTask {
public:
    static constexpr const char* kCharacterSet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.1234567890$#";
    static constexpr int32_t kCharacterCount = 39;
    static constexpr char kEndMark = '$';
    static constexpr char kDeleteMark = '#';
    static constexpr const char* kDefaultName = "YOU";
    static constexpr int32_t kFramesPerSecond = 60;
    static constexpr int32_t kShownBlink = 42;  // of 60
    static constexpr int32_t kWordLimit = 1024;

    enum State : int32_t { kIdle = 0, kStart = 1, kTyping = 2, kDecided = 3, kFinished = 4 };

    // The task, its two fonts inserted into the scene at draw priority
    // TaskPriority(21), visible, in the given font; null when memory runs out.
    static NameEntryTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority, int32_t font);
    ~NameEntryTask() override;

    void Step() override;
    void OnDead() override { delete this; }

    void SetPosition(int32_t x, int32_t y) { x_ = x, y_ = y; }
    void SetScale(float sx, float sy) { scaleX_ = sx, scaleY_ = sy; }
    void SetPlacePosition(int32_t x, int32_t y) { placeX_ = x, placeY_ = y; }
    void SetPlace(int32_t place) { place_ = place; }
    void SetMaxLength(int32_t n) { maxLength_ = n < 1 ? 1 : n; }
    void SetTimeLimit(int32_t seconds) { timeLimit_ = seconds; }
    // The device whose input types; the human side's when never set.
    void SetDevice(int32_t device) { device_ = device; }
    // Starts the entry on the next frame.
    void Start() { ChangeState(kStart); }
    // Where the keys' guide centres while letters are typed: the typing
    // device's up and down, its confirm key, and what the end and delete
    // marks do. The foot of the 1280 x 768 screen unless set.
    void SetGuidePosition(float x, float y) { guideX_ = x, guideY_ = y; }
    const scn::KeyCapGuideRow& Guide() const { return guide_; }

    // Appends a copy (at most kWordLimit characters) unless an equal word is listed.
    void AddRefusedWord(const char* text);
    void ClearRefusedWords() { refused_.clear(); }
    size_t RefusedWordCount() const { return refused_.size(); }

    // Copies maximum length + 1 bytes of the name (the terminator included),
    // at most capacity bytes.
    void GetName(char* out, size_t capacity) const;
    // Both fonts shown or hidden.
    void SetFontsVisible(bool on);

    int32_t Place() const { return place_; }
    int32_t Length() const { return length_; }
    char Candidate() const { return candidate_; }
    int32_t CandidateIndex() const { return candidateIndex_; }
    int32_t FrameCounter() const { return frames_; }
    int32_t BlinkCounter() const { return blink_; }
    const char* Name() const { return name_ ? name_.get() : ""; }
    CockpitFont* TextFont() const { return text_; }
    CockpitFont* PlaceFont() const { return placeText_; }

private:
    NameEntryTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    void Draw();
    void DrawLetters();
    void DrawDecision();
    void Begin();
    void Input();
    void Confirm();
    void Finish();
    void CheckName();
    void SetCandidate(int32_t index);
    void ShowGuide(bool shown);
    int32_t InputDevice() const;
    int32_t LetterX(int32_t i) const;
    int32_t CharWidth() const;

    CockpitFont* text_ = nullptr;
    CockpitFont* placeText_ = nullptr;
    std::unique_ptr<char[]> name_;
    int32_t maxLength_ = 4;
    int32_t length_ = 0;
    int32_t candidateIndex_ = 0;
    char candidate_ = 'A';
    int32_t blink_ = 0;
    int32_t x_ = 16, y_ = 48;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    float animation_ = 0;
    int32_t frames_ = 0;
    int32_t timeLimit_ = 60;
    int32_t placeX_ = 0, placeY_ = 0;
    int32_t place_ = -1;
    int32_t device_ = -1;
    int32_t entered_ = -1;
    std::vector<std::string> refused_;
    scn::KeyCapGuideRow guide_;
    float guideX_ = 640.0f, guideY_ = 712.0f;
    int32_t guideDevice_ = -2;
};

}  // namespace result
}  // namespace kdcs

// Two resident tasks of the application: the loading indicator (an animated
// line of letters in the lower right corner, and a second line that replaces
// it when loading ends) and the storage task, whose operations all finish at
// once in this program.
#pragma once

#include <cstdint>

#include "text/CockpitFont.h"
#include "engine/NextTask.h"

class CNextScene;

namespace kdcs {
namespace scn {

class INowLoading {
public:
    virtual ~INowLoading() = default;
    virtual void Start() = 0;
    virtual void Finish() = 0;
    virtual void Stop() = 0;
};

class NowLoading final : public CNextTask, public INowLoading {
public:
    static constexpr int kLetters = 128;
    static constexpr int kFirstMessage = 282;
    static constexpr int kSecondMessage = 283;

    struct TextLine {
        const char* text = "";
        int32_t length = 0;
        int32_t direction = 0;
        int16_t start[kLetters] = {};
        int16_t second[kLetters] = {};
        CockpitEffect effects[kLetters] = {};
    };

    // Linked at priority 0 (the priority argument is not used); the text
    // scene goes into drawList at -2, hidden. Null when memory runs out.
    static NowLoading* Create(INextTaskManager* manager, CNextScene* drawList, uint32_t priority);
    ~NowLoading() override;

    void Start() override;
    void Finish() override;
    void Stop() override;
    void Step() override;

    // Back buffer size used for placing the lines (the render size by default).
    void SetScreenSize(int32_t width, int32_t height) { width_ = width, height_ = height; }
    const TextLine& First() const { return lines_[0]; }
    const TextLine& Second() const { return lines_[1]; }
    CockpitFont* Scene() const { return scene_; }
    int32_t PauseCounter() const { return pause_; }

private:
    explicit NowLoading(INextTaskManager* manager);
    void ResetTexts();
    void ArmFirst();
    void ArmSecond();
    bool WaveStep(int i);
    bool LandingStep(int i);
    void QueueLine(const TextLine& line);

    CockpitFont* scene_ = nullptr;
    int32_t pause_ = 0;
    TextLine lines_[2];
    int32_t width_ = 1280, height_ = 768;
};

// Where the screens reach the indicator; null until the application made it.
INowLoading* GetNowLoading();
void SetNowLoading(INowLoading* indicator);

}  // namespace scn

namespace mc {

class IMCTask : public CNextTask {
public:
    using CNextTask::CNextTask;
    virtual void Op8() {}
    virtual int Op9() { return 1; }
    virtual void Op10() {}
    virtual void Op11() {}
    virtual int Op12() { return 1; }
    virtual void Op13() {}
    virtual void StartOperation() = 0;
    virtual int IsBusy() = 0;
    virtual void Abort() = 0;
};

// The storage task. A start-save writes the save file on the task's next
// frame and the task answers busy until it has; the other storage
// operations complete at once.
class MCTask final : public IMCTask {
public:
    // Named "MCTask", exempt from pause-all; null when memory runs out.
    static MCTask* Create(INextTaskManager* manager, CNextScene* drawList, uint32_t priority);
    ~MCTask() override;
    void Step() override;
    void StartOperation() override { pendingSave_ = 1; }
    int IsBusy() override { return pendingSave_; }
    void Abort() override {}
    CNextTask* MessageBox() const { return messageBox_; }
    // 1 when the last save wrote "save.dat".
    int LastSaveResult() const { return lastResult_; }

private:
    MCTask(INextTaskManager* manager, uint32_t priority);
    CNextTask* messageBox_ = nullptr;
    int32_t pendingSave_ = 0;
    int32_t lastResult_ = 0;
};

// The application's storage task; null before it is made and after it died.
IMCTask* GetMCTask();

}  // namespace mc
}  // namespace kdcs

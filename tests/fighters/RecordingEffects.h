// A recording stand-in for the character effects: its factory attaches a
// plain record to the owner list the request names, and its services answer
// the list operations and a class's questions from those records. Common
// effects are logged only. Install() replaces the game's effect services and
// factory creator; Uninstall() puts the null ones back.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "actor/CharaServices.h"
#include "actor/CharaTask.h"
#include "actor/EffectEvent.h"
#include "actor/FighterServices.h"

namespace recfx {

// The attached record: a CharaTask so that it sits in an owner list; no
// task manager runs it (the recorder's Tick counts its frames).
class Record : public CharaTask {
public:
    Record() : CharaTask(0x7FF0, nullptr, nullptr, 0) {}
    int32_t number = 0;
    int32_t subId = 0;
    int32_t chara = 0;
    bool common = false;
    bool running = true;
    bool endRequested = false;
    int32_t elapsed = 0;
    int32_t fadeFrames = 0;  // frames it keeps running after an end request
    EffectEvent event{};
    std::vector<std::pair<int32_t, int32_t>> messages;  // {frame, type}
    std::vector<std::vector<int32_t>> messageArgs;      // the words of each message, in order
    std::map<int32_t, float> answers;                   // query type -> answer
    std::vector<std::vector<float>> params;             // what SetParams gave, in order
    CharaEffectList* list = nullptr;
};

class Recorder final : public IEffectServices {
public:
    static Recorder& Instance();

    void Install();
    void Uninstall();
    // Forgets every record (their owner lists are left to their owners).
    void Clear();
    // One frame: running records age; ended ones leave their lists.
    void Tick();

    // What the next created record of a number answers to queries.
    void Answer(int32_t number, int32_t query, float value) { scripted_[number][query] = value; }
    void Fade(int32_t number, int32_t frames) { fades_[number] = frames; }

    // Records of a number in creation order (alive or not); -1: all.
    std::vector<Record*> Created(int32_t number) const;
    Record* LastCreated(int32_t number) const;
    const std::vector<EffectEvent>& CommonLog() const { return common_; }
    // Particle bursts of the common set: {number, event}.
    const std::vector<std::pair<int32_t, EffectEvent>>& BurstLog() const { return bursts_; }
    int32_t frame = 0;

    // The factory side.
    void Create(int32_t chara, const EffectEvent& e);

    // IEffectServices
    void SpawnCommon(const EffectEvent& e, INextTaskManager*, CNextScene*) override { common_.push_back(e); }
    bool Contains(const CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) override;
    void FindAndNotify(CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) override;
    void FindAndNotify2(CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) override;
    void DetachAll(CharaEffectList& list) override;
    void EndFiltered(CharaEffectList& list, int32_t characterOnly) override;
    void EndAll(CharaEffectList& list) override;
    int32_t CountRunning(const CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) override;
    CharaTask* FindAttached(const CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) override;
    bool SendMessage(CharaTask* effect, int32_t type, const int32_t* args, int32_t count) override;
    bool Query(CharaTask* effect, int32_t type, float* value) override;
    int32_t GetElapsed(CharaTask* effect) override;
    bool GetPosition(CharaTask* effect, float out[3]) override;
    void RequestEnd(CharaTask* effect) override;
    void SetParams(CharaTask* effect, const float* words, int32_t count) override;
    void SpawnBurst(int32_t number, const EffectEvent& e) override { bursts_.push_back({number, e}); }

private:
    Record* Live(CharaTask* t) const;
    template <class Fn>
    void ForEach(const CharaEffectList& list, Fn&& fn) const;
    void End(Record& r);
    void Leave(Record& r);

    std::vector<std::unique_ptr<Record>> records_;
    std::vector<EffectEvent> common_;
    std::vector<std::pair<int32_t, EffectEvent>> bursts_;
    std::map<int32_t, std::map<int32_t, float>> scripted_;
    std::map<int32_t, int32_t> fades_;
};

}  // namespace recfx

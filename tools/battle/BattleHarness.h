// A headless battle: the game's battle screen with its round manager,
// camera and light, run through the sequence list on the served sample data
// with no window and no audio device, steered by input scripts (the duel
// harness's format), with the battle's state hash after every frame.
//
// One harness at a time: the records, the actor chain, the sequence list and
// the file loader are process-wide.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/duel/DuelHarness.h"

class CNextTaskManager;
class VSMain;

namespace duel {

struct BattleConfig {
    std::string stagingDir;
    int32_t windowWidth = 1280;
    int32_t windowHeight = 720;
    uint32_t seed = 0x5eed1234u;
    // Without a mode the battle is the attract demo.
    bool demo = true;
    int32_t mode = 0;
    int32_t character[2] = {0, 0};
    int32_t colour[2] = {0, 1};
    int32_t stage = 0;
    // The options' round settings (versus and computer): wins needed - 1.
    int32_t rounds = 1;
    // Training's dummy refills its life and is never knocked out (enemy
    // setting 6); 0 lets a knock-out reset the round.
    int32_t trainingLifeRefill = 1;
    // Both sides steered by the computer opponent, whatever the mode says.
    bool cpu = false;
};

class BattleHarness {
public:
    explicit BattleHarness(BattleConfig config);
    ~BattleHarness();
    BattleHarness(const BattleHarness&) = delete;
    BattleHarness& operator=(const BattleHarness&) = delete;

    // Serves the data and makes the battle screen. False with a message.
    bool Start(std::string* error);
    void SetInput(const InputScript* script) { input_ = script; }
    // One frame of the game's loop (loader, application tasks, the sequence
    // list); the battle's hash after it.
    uint64_t Step();
    uint64_t Hash() const;
    uint32_t FrameNumber() const { return frame_; }
    // The id the battle handed over to; -1 while it runs.
    int32_t HandedOver() const;
    // The battle screen while it exists.
    VSMain* Battle() const;

private:
    void FeedInput();

    BattleConfig config_;
    std::unique_ptr<DuelHarness> served_;
    const InputScript* input_ = nullptr;
    CNextTaskManager* appTasks_ = nullptr;
    CNextSceneManager drawList_;
    uint32_t frame_ = 0;
    uint32_t battleId_ = 0;
};

}  // namespace duel

// A headless duel: two sample fighters on a plain stage, built from the game's
// own libraries (no window, no audio device), each steered by an input
// script, with a hash of the whole fighter state after every frame.
//
// Input script, one event a line; '#' starts a comment:
//
//     <frame> <player> <buttons>
//
// frame counts harness frames from 0 (the first frame after the round
// release); player is 0 or 1; buttons is a run of letters, each one input
// bit, or "-" for none: U D L R (stick up, down, screen left, screen right),
// A B C X (the four attack buttons A, B, C and D: "D" is the stick's down),
// G (GACHI), T (throw), H (heat-up), P (appeal), S (start). A line's buttons are held from its frame until the
// player's next line, so "10 0 R" then "40 0 -" walks right for 30 frames.
//
// One harness at a time: the battle's records, the actor chain and the file
// loader are process-wide.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "battle/BattleHash.h"
#include "engine/NextScene.h"
#include "engine/NextView.h"

class CNextTaskManager;
class PlayerManagerTask;
class PlayerTask;

namespace duel {

// The input mask of a run of button letters; false for a letter that names
// no button.
bool ParseButtons(std::string_view letters, uint32_t* mask);

class InputScript {
public:
    struct Event {
        uint32_t frame;
        int32_t player;
        uint32_t mask;
    };

    // Replaces the script with the text's events. False (script unchanged)
    // with a message naming the line for a malformed line.
    bool Parse(std::string_view text, std::string* error);
    // Parse on a file's text; false with a message when the file cannot be
    // read or a line is malformed.
    bool Load(const std::string& path, std::string* error);
    // Adds an event (kept in frame order; a later event of the same frame
    // and player wins).
    void Hold(uint32_t frame, int32_t player, uint32_t mask);
    void Clear() { events_[0].clear(), events_[1].clear(); }

    // The mask player holds at frame: that of its last event at or before
    // the frame, 0 before its first. Does not allocate.
    uint32_t MaskAt(uint32_t frame, int32_t player) const;
    const std::vector<Event>& Events(int32_t player) const { return events_[player == 1 ? 1 : 0]; }

    // A busy sparring script for both players: walks, dashes, jumps,
    // crouches and attacks in a pseudo-random order drawn from seed by a
    // generator of its own (not the game's).
    static InputScript Sparring(uint32_t frames, uint32_t seed);

private:
    std::vector<Event> events_[2];
};

struct DuelConfig {
    // The staging tree of the sample data (<build>/staging): its data/chara
    // folder is packed into a temporary archive and served by the loader.
    std::string stagingDir;
    // What is served of it: folders and files relative to the tree.
    std::vector<std::string> servedPaths = {"data/chara", "data/effect_eng", "data/cpu"};
    int32_t windowWidth = 1280;
    int32_t windowHeight = 720;
    uint32_t seed = 0x5eed1234u;
    int32_t character[2] = {0, 0};
    int32_t colour[2] = {0, 1};
    // Both sides computer-steered, without a device.
    bool cpu = false;
};

// The state hash is the battle's (battle/BattleHash.h).
using StateHash = battlehash::StateHash;
using battlehash::HashFighter;
using battlehash::HashFighterEffects;

class DuelHarness {
public:
    explicit DuelHarness(DuelConfig config);
    ~DuelHarness();
    DuelHarness(const DuelHarness&) = delete;
    DuelHarness& operator=(const DuelHarness&) = delete;

    // Packs and serves the sample data (once; Start does it when needed).
    bool PrepareData(std::string* error);
    // The battle's set-up up to the round release: records, generator,
    // fighters loaded and linked, the view, round reset, control given.
    // A second Start sets up a new battle on the same served data. False
    // with a message when any of it fails.
    bool Start(std::string* error);

    // The script the frames read (not owned; null: nobody presses anything).
    void SetInput(const InputScript* script) { input_ = script; }
    // The frames read the game's input records as they stand (online play
    // fills them), not the script.
    void SetExternalInput(bool on) { externalInput_ = on; }
    // The characters, the generator's seed and the steering the next Start
    // takes (the data stays served).
    void SetCharacters(int32_t c0, int32_t c1) {
        config_.character[0] = c0;
        config_.character[1] = c1;
    }
    void SetSeed(uint32_t seed) { config_.seed = seed; }
    void SetComputer(bool cpu) { config_.cpu = cpu; }
    // The window size the next Start's view takes (the data stays served).
    void SetWindowSize(int32_t width, int32_t height) {
        config_.windowWidth = width;
        config_.windowHeight = height;
    }

    // One battle frame; returns the state hash after it.
    uint64_t Step();
    // The same frame without the hash (the frame's own work alone).
    void Advance();
    // The hash of the state as it stands.
    uint64_t Hash() const;
    uint32_t FrameNumber() const { return frame_; }

    // Posts the round reset and releases both fighters, as the round
    // manager does at the start of a round.
    void StartRound();

    PlayerTask* Fighter(int side) const;
    PlayerManagerTask* Manager() const { return manager_; }
    const CNextView& View() const { return view_; }
    // Hits each side landed since the start (a hit is a frame in which the
    // other fighter was newly hit).
    int32_t HitsLanded(int side) const { return hits_[side == 1 ? 1 : 0]; }
    // Frames the loading took (Initialise calls until it answered true).
    int32_t LoadFrames() const { return loadFrames_; }

private:
    bool ServeData(std::string* error);
    void SetupView();
    void FeedInput();
    void Shutdown();

    DuelConfig config_;
    const InputScript* input_ = nullptr;
    bool externalInput_ = false;
    CNextSceneManager scene_;
    CNextView view_;
    CNextTaskManager* tasks_ = nullptr;
    PlayerManagerTask* manager_ = nullptr;
    struct Served;
    std::unique_ptr<Served> served_;
    uint32_t frame_ = 0;
    int32_t hits_[2] = {};
    int32_t wasHit_[2] = {};
    int32_t loadFrames_ = 0;
};

}  // namespace duel

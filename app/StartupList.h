// Module start-up as one explicit list. Each module registers its entries
// (a phase, an order key, a name, a start and a stop) from its registration
// function, which the entry calls before anything else runs. A module that
// is not built has no entry. Phases start in order of their keys (ties in
// registration order) and stop in the reverse order of their start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class INextTex;
class INextTexArray;

enum class StartupPhase : int {
    ProcessStart = 0,   // globals and constant tables, before the entry runs
    ResidentData = 1,   // game start: resident data
    GameModules = 2,    // game start: game modules
    MenuResidents = 3,  // game start: menu resources
};

struct StartupEntry {
    StartupPhase phase = StartupPhase::ProcessStart;
    int32_t order = 0;
    const char* name = "";
    // Answers a result (the game-module phase answers its last entry's).
    int (*start)() = nullptr;
    void (*stop)() = nullptr;
    // Nothing the first screen draws needs it: while the list defers, Start
    // leaves it waiting for StartNextDeferred.
    bool deferrable = false;
};

class StartupList {
public:
    // False (and nothing added) for a name already registered in the phase.
    bool Register(const StartupEntry& entry);
    // Starts the phase's entries once; later calls do nothing and answer 0.
    int Start(StartupPhase phase);
    // Stops what Start started, in reverse order; once. Entries still
    // waiting are dropped unstarted.
    void Stop(StartupPhase phase);
    bool IsStarted(StartupPhase phase) const { return started_[Index(phase)]; }
    std::vector<std::string> Names(StartupPhase phase) const;
    // Forgets every entry and state (tests).
    void Clear();

    // While on, Start leaves the deferrable entries waiting. The waiting
    // ones start one a call, in the order Start would have run them.
    void SetDeferring(bool on) { deferring_ = on; }
    // False when none was waiting.
    bool StartNextDeferred();
    bool HasDeferred() const;

private:
    struct Slot {
        StartupEntry entry;
        bool waiting = false;
    };
    static int Index(StartupPhase phase) { return static_cast<int>(phase); }
    std::vector<Slot> entries_;
    bool deferring_ = false;
    bool started_[4] = {};
    bool stopped_[4] = {};
};

StartupList& GetStartupList();

// The application's own entries; once per process.
void RegisterAppModules();

// Process start and process exit (the exit in reverse order).
void RunProcessStart();
void RunProcessExit();

// Game start, in this order, and shut-down, in the order of the release
// functions here.
void LoadResidentData();
int InitGameModules();
void LoadMenuResidents();
void TermGameModules();
void ReleaseMenuResidents();
void ReleaseResidentData();

// Resident textures kept by the start-up; null when their file was missing.
INextTexArray* GetAfterImageTextures();
INextTex* GetTrainingKeyTexture();

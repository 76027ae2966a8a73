// The program entry: configuration, store, save file, loader, arcade
// devices, window and devices, the run, and the tear-down in a fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class IJVS;
struct NextArchive;

namespace plat::store {
class StoreBackend;
}

struct LobbyArgument {
    bool join = false;
    uint64_t lobby = 0;
};

// A command line beginning with "+connect_lobby": blanks, then a decimal
// lobby number (the full unsigned 64-bit range). The join flag is raised
// even when no number (or no number that fits) follows; the lobby is then 0.
LobbyArgument ParseConnectLobby(std::string_view commandLine);

struct ClientSize {
    int32_t width;
    int32_t height;
};

// The table of resolution indices 0..3; any other index takes entry 1.
ClientSize ResolutionSize(int32_t index);
// The client size the entry opens: 853 x 480 without an open board; with the
// arcade-devices flag the board's option 2 chooses 1280 x 720 or 853 x 480;
// else the resolution table.
ClientSize ChooseClientSize(bool boardOpen, bool arcadeDevices, IJVS* board, int32_t resolutionIndex);

struct EntryOptions {
    std::string commandLine;
    // The member index of the two archives (the one compiled into the game).
    const NextArchive* archives = nullptr;
    // The store layer to start; null: the one the environment names
    // (KD_STORE_HUB, KD_STORE_USER; the offline store without a user).
    plat::store::StoreBackend* store = nullptr;
    // Every packed member is read once after the archives open; a member that
    // does not come back whole fails the start-up.
    bool verifyArchives = false;
};

// Exit codes of the entry.
constexpr int kExitOk = 0;
constexpr int kExitStoreFailed = 2;
constexpr int kExitLoaderFailed = 3;
constexpr int kExitArchivesBroken = 1;
constexpr int kExitInitFailed = -1;

int GameEntry(const EntryOptions& options);

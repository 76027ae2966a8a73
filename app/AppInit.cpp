/*
 * Runs the game process from start to exit. GameEntry brings up the settings, store, lock, save
 * data, file loader and arcade board in that order, then uses the board and settings to size the
 * window before it enters the main loop. Each stage that needs undoing is marked in a Started
 * record; a failure hands that record to TearDown and returns its own exit code. The normal end
 * takes the same TearDown path, but is the only one that asks for the save to be written.
 */
#include "app/AppInit.h"

#include <cctype>
#include <charconv>
#include <memory>
#include <string>

#include "app/Application.h"
#include "records/ConfigRecord.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "board/Jvs.h"
#include "records/SaveImage.h"
#include "app/StartupList.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "platform/headless.h"
#include "platform/os.h"
#include "store/Store.h"
#include "store/HubStore.h"

namespace {

constexpr std::string_view kConnectLobby = "+connect_lobby";

constexpr ClientSize kResolutions[4] = {{853, 480}, {1280, 720}, {1366, 768}, {1920, 1080}};

void Report(const std::string& text) { plat::DebugOutput(("kd10: " + text + "\n").c_str()); }

// Reads every member of the compiled-in index through the loader.
bool VerifyArchives(const NextArchive* archives) {
    // Without a table there is nothing to check, which counts as success.
    if (!archives) return true;
    unsigned checked = 0, failed = 0;
    for (int a = 0; a < NextFile::kArchiveCount; ++a) {
        const NextArchive& archive = archives[a];
        for (uint32_t i = 0; i < archive.count; ++i) {
            const NextArchiveEntry& e = archive.entries[i];
            uint8_t* data = nullptr;
            int32_t size = 0;
            NextFile::LoadSync(e.name, &data, &size);
            // A negative size turns into a huge unsigned one and fails the comparison. An empty
            // member may come back with null data and still passes.
            const bool ok = static_cast<uint32_t>(size) == e.unpackedSize && (data || size == 0);
            if (!ok) {
                ++failed;
                Report("member not readable: " + std::string(e.name));
            }
            // The loaded data belongs to this loop, so it is freed for failed members too, before
            // the next one loads.
            NextBuffer buffer{data, size};
            NextBuffer::Free(&buffer);
            ++checked;
        }
    }
    Report("verified " + std::to_string(checked - failed) + " of " + std::to_string(checked) +
           " archive members");
    return failed == 0;
}

// What each archive holds, for the line that says it is missing.
constexpr const char* kArchiveContents[NextFile::kArchiveCount] = {
    "the logos, the title and every other picture and sound stay black or silent",
    "the story scenes are missing, and the screen stays black for about four seconds at start "
    "and at exit while the loader waits for it",
};

// An archive the loader could not open: the game goes on without its members.
void ReportMissingArchives(const NextArchive* archives) {
    if (!archives) return;
    for (int a = 0; a < NextFile::kArchiveCount; ++a) {
        if (!archives[a].fileName) continue;
        const std::string path = std::string(NextFile::GetStartDir()) + archives[a].fileName;
        plat::File file;
        uint8_t first = 0;
        // Opening alone is not enough: a file that opens but cannot be read must be reported too,
        // so one byte is tried. A read result of 0 also counts as readable.
        if (file.Open(path, plat::File::Mode::ReadExisting) && file.ReadAt(0, &first, 1) >= 0) continue;
        Report("cannot open the archive " + path + " (" +
               (plat::FileExists(path) ? "not readable" : "missing") + "): " + kArchiveContents[a]);
    }
}

// What the start-up reached, so the tear-down undoes exactly that.
struct Started {
    bool store = false;
    bool lock = false;
    bool saveLoaded = false;  // the load step ran
    bool loader = false;
    bool devices = false;
};

// The data root goes back to the base directory before the options and save are written, and both
// are written before the loader stops. The lock is deleted last. With storeSave false the save
// file is left untouched.
void TearDown(const Started& s, plat::store::StoreBackend* store, bool storeSave) {
    if (s.loader) NextFile::SetDataRoot(NextFile::GetBaseDir());
    GetGameOptions().Save();
    std::string failure;
    if (s.saveLoaded && storeSave && !SaveSaveData(&failure)) Report("the save file could not be written: " + failure);
    if (s.loader) NextFile::Shutdown();
    GetApplication()->Release();
    if (s.devices) DeleteArcadeDevices();
    // The application lets go of the store before it is shut down, so it is not left pointing at a
    // stopped one.
    SetApplicationStore(nullptr);
    // A store that started but never reached the loop's shut-down.
    if (s.store && store) store->Shutdown();
    if (s.lock) NextDebug::DeleteLock();
}

}  // namespace

// "+connect_lobby 123" gives join with lobby 123, and "+connect_lobby 12ab" gives 12. The keyword
// alone, or a number too large for 64 bits, still joins but with lobby 0. The keyword must open
// the line; even a leading space makes it unrecognised.
LobbyArgument ParseConnectLobby(std::string_view line) {
    LobbyArgument out;
    if (line.substr(0, kConnectLobby.size()) != kConnectLobby) return out;
    out.join = true;
    std::string_view rest = line.substr(kConnectLobby.size());
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    // The keyword must stand alone: "+connect_lobbyX" is not it.
    if (i == 0 && !rest.empty()) return LobbyArgument{};
    // Only digits are taken, so a sign ends the number at once and leaves lobby 0.
    size_t end = i;
    while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end]))) ++end;
    uint64_t value = 0;
    if (end > i) {
        auto [p, ec] = std::from_chars(rest.data() + i, rest.data() + end, value);
        if (ec != std::errc() || p != rest.data() + end) value = 0;
    }
    out.lobby = value;
    return out;
}

// An index outside 0..3 falls back to 1280 x 720.
ClientSize ResolutionSize(int32_t index) { return index >= 0 && index < 4 ? kResolutions[index] : kResolutions[1]; }

// Without an open board the size is 853 x 480, whatever the settings say. With arcade devices the
// board's test option 2 picks between 1280 x 720 and 853 x 480, read after a Refresh; only
// otherwise does the configured index count.
ClientSize ChooseClientSize(bool boardOpen, bool arcadeDevices, IJVS* board, int32_t resolutionIndex) {
    if (!boardOpen || !board) return kResolutions[0];
    if (arcadeDevices) {
        board->Refresh();
        return board->TestOption(2) ? kResolutions[1] : kResolutions[0];
    }
    return ResolutionSize(resolutionIndex);
}

int GameEntry(const EntryOptions& options) {
    Started started;
    RegisterAppModules();
    RunProcessStart();

    ConfigRecord& config = GetConfig();
    config.Load();
    for (const std::string& line : common::DescribeSettingProblems(config.read, ConfigRecord::kFileName))
        Report(line);

    // Stays empty when the caller passes a store, which then remains the caller's. A store made
    // here lives until GameEntry returns, after TearDown has detached it.
    std::unique_ptr<plat::store::StoreBackend> owned;
    plat::store::StoreBackend* store = options.store;
    if (!store) {
        owned = plat::store::CreateStoreFromEnvironment();
        store = owned.get();
    }
    if (!store->Start()) {
        Report("the store layer could not start");
        TearDown(started, store, false);
        return kExitStoreFailed;
    }
    // Marked only after Start succeeded, so TearDown does not shut down a store that never
    // started.
    started.store = true;
    SetApplicationStore(store);
    const LobbyArgument lobby = ParseConnectLobby(options.commandLine);

    NextDebug::InitLock();
    started.lock = true;

    // Says that the load step ran, not that it succeeded: a normal exit writes the save even when
    // none could be loaded.
    started.saveLoaded = true;
    const bool loaded = LoadSaveData() != 0;
    config.ApplyToOptions();
    GameState& state = GetGameState();
    if (loaded)
        state.LinkRankingBlock();
    else
        state.ResetRankingAndLog();
    GetGameOptions().Load();

    NextFile::SetArchiveTable(options.archives);
    if (NextFile::Start(NextFile::kGameRingSize) != 0) {
        Report("the file loader could not start");
        TearDown(started, store, false);
        return kExitLoaderFailed;
    }
    started.loader = true;
    NextFile::OpenArchives();
    // Missing archives are only reported. Start-up stops over archives only when verification was
    // asked for and a member fails it.
    ReportMissingArchives(options.archives);
    if (options.verifyArchives && !VerifyArchives(options.archives)) {
        TearDown(started, store, false);
        return kExitArchivesBroken;
    }

    CreateArcadeDevices(config.arcadeDevices);
    started.devices = true;
    IJVS* board = GetJVS();
    // A board that could not be made counts as one that failed to open.
    const bool boardOpen = board && board->Open("COM2") != 0;
    if (board) {
        board->SetSizes(64, 64);
        board->SetMode(1);
    }

    AppInitParams params;
    // This borrows the text from options, so options must outlive the use of params.
    params.commandLine = options.commandLine.c_str();
    const ClientSize client = ChooseClientSize(boardOpen, config.arcadeDevices != 0, board, config.resolutionIndex);
    params.clientWidth = client.width;
    params.clientHeight = client.height;
    params.multisample = config.multisample;
    params.displayMode = config.displayMode ? 1 : 0;
    NextDebug::Printf("kd10: client %d x %d, %s\n", client.width, client.height,
                      params.displayMode ? "full screen" : "windowed");

    CApplication* app = GetApplication();
    app->SetDeferredStartup(true);
    if (!app->Init(params)) {
        Report("the window or a device could not be created");
        // Nothing of the save image changed; the file stays as it is.
        TearDown(started, store, false);
        return kExitInitFailed;
    }
    app->Graphic()->SetNoLetterbox(config.fullStretch != 0);
    if (lobby.join) app->SetLobbyToJoin(lobby.lobby);
    // Returns once the game has quit, so the counts printed below cover the whole run.
    app->Run();
    NextDebug::Printf("kd10: %u frames\n", app->GetUpdateCount());
    NextDebug::Printf("kd10: %u frames drawn, quit at %u ms\n", app->GetDrawCount(),
                      plat::GetHeadlessDriver().ElapsedMs());
    if (gfx::Device* device = app->Graphic() ? app->Graphic()->Device() : nullptr)
        NextDebug::Printf("kd10: %u draw calls, %u state changes\n", device->DrawCallCount(),
                          device->StateChangeCount());

    // Without this TearDown would shut the store down a second time.
    started.store = false;  // the application's shut-down stopped it
    TearDown(started, store, true);
    RunProcessExit();
    return kExitOk;
}

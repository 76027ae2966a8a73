// Entry of the game program: brings the engine up, runs the sequence list
// under the frame limiter and shuts down.
#include <cstdlib>
#include <string>

#include "app/CompiledArchives.h"
#include "engine/NextDebug.h"
#include "engine/NextFPS.h"
#include "engine/NextFile.h"
#include "engine/NextSequence.h"
#include "platform/os.h"

namespace {

// Headless runs: KD10_QUIT_AFTER_FRAMES=n ends the run after n frames,
// KD10_DEBUG=1 turns on the debug output, KD10_VERIFY_ARCHIVES=1 reads every
// packed member once at start and fails when one does not come back whole.
struct RunOptions {
    long quitAfterFrames = -1;
    bool debug = false;
    bool verifyArchives = false;
};

RunOptions ReadRunOptions() {
    RunOptions o;
    std::string frames = plat::GetEnv("KD10_QUIT_AFTER_FRAMES");
    if (!frames.empty()) o.quitAfterFrames = std::strtol(frames.c_str(), nullptr, 10);
    o.debug = plat::GetEnv("KD10_DEBUG") == "1";
    o.verifyArchives = plat::GetEnv("KD10_VERIFY_ARCHIVES") == "1";
    return o;
}

// Reads every member of the compiled-in index through the loader.
bool VerifyArchives() {
    unsigned checked = 0, failed = 0;
    for (int a = 0; a < NextFile::kArchiveCount; ++a) {
        const NextArchive& archive = g_CompiledArchives[a];
        for (uint32_t i = 0; i < archive.count; ++i) {
            const NextArchiveEntry& e = archive.entries[i];
            uint8_t* data = nullptr;
            int32_t size = 0;
            NextFile::LoadSync(e.name, &data, &size);
            bool ok = static_cast<uint32_t>(size) == e.unpackedSize && (data || size == 0);
            if (!ok) {
                ++failed;
                plat::DebugOutput(("kd10: member not readable: " + std::string(e.name) + "\n").c_str());
            }
            NextBuffer buffer{data, size};
            NextBuffer::Free(&buffer);
            ++checked;
        }
    }
    std::string line = "kd10: verified " + std::to_string(checked - failed) + " of " +
                       std::to_string(checked) + " archive members\n";
    plat::DebugOutput(line.c_str());
    return failed == 0;
}

}  // namespace

int main(int, char**) {
    const RunOptions options = ReadRunOptions();
    NextDebug::InitLock();
    NextDebug::SetEnabled(options.debug);
    plat::InstallQuitSignals();

    NextFile::SetArchiveTable(g_CompiledArchives);
    if (NextFile::Start(NextFile::kGameRingSize) != 0) {
        plat::DebugOutput("kd10: the file loader could not start\n");
        return -1;
    }
    NextFile::OpenArchives();
    if (options.verifyArchives && !VerifyArchives()) {
        NextFile::Shutdown();
        NextDebug::DeleteLock();
        return 1;
    }

    CNextFPS fps;
    fps.SetFps(60);
    long frame = 0;
    while (!plat::QuitRequested()) {
        if (options.quitAfterFrames >= 0 && frame >= options.quitAfterFrames) break;
        CNextSequenceTop::Current()->RunAll();
        fps.Wait();
        ++frame;
    }
    NextDebug::Printf("kd10: %ld frames\n", frame);

    CNextSequence::DeleteAll();
    NextFile::Shutdown();
    NextDebug::DeleteLock();
    return 0;
}

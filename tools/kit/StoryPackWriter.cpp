/*
 * Builds ready-to-store byte images for the story by handing prepared pieces to the blob, wave and
 * sound bank writers. The functions share no state and can be called in any order.
 */
#include "tools/kit/StoryPackWriter.h"

#include "tools/kit/BlobWriter.h"
#include "tools/kit/EvdWriter.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/StoryArt.h"
#include "tools/kit/WaveWriter.h"

namespace kit {

Bytes MakeScriptLibrary(const std::vector<std::string>& chunks) {
    std::vector<Bytes> members;
    for (const std::string& c : chunks) members.emplace_back(c.begin(), c.end());
    return MakeBlob(members, 1);
}

// The name plate is built once and stored under two names, so both entries hold the same bytes.
std::vector<StoryCommonFile> MakeStoryWindowFiles() {
    const Bytes name = MakeStoryNamePlate();
    return {
        {"mainwindow.evt", MakeStoryMainWindow()},
        {"namewindow.evt", name},
        {"namewindow_eng.evt", name},
        {"frameup.evt", MakeStoryFrame(false)},
        {"framebtm.evt", MakeStoryFrame(true)},
    };
}

Bytes MakeToneBank(const std::vector<double>& hz, double seconds) {
    WaveLayout layout;
    layout.rate = 22050;
    std::vector<Bytes> waves;
    // The sample count is cut to a whole number: 0.5 seconds at 22050 gives 11025.
    for (double f : hz)
        waves.push_back(MakeWave16(layout, SineWave(static_cast<uint32_t>(seconds * layout.rate), 1, layout.rate, f, 0.3)));
    return MakeSoundBank(waves);
}

}  // namespace kit

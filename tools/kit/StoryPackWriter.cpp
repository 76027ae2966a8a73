#include "tools/kit/StoryPackWriter.h"

#include "tools/kit/BlobWriter.h"
#include "tools/kit/EvdWriter.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/WaveWriter.h"

namespace kit {

Bytes MakeScriptLibrary(const std::vector<std::string>& chunks) {
    std::vector<Bytes> members;
    for (const std::string& c : chunks) members.emplace_back(c.begin(), c.end());
    return MakeBlob(members, 1);
}

std::vector<StoryCommonFile> MakeStoryWindowFiles() {
    // The message window: a dark translucent band over the lower screen.
    const Bytes main = WriteEvd(SolidWindow(64, 16, 0xC0101830u, 640.0f, 600.0f));
    const Bytes name = WriteEvd(SolidWindow(32, 8, 0xE0304060u, 200.0f, 520.0f));
    return {
        {"mainwindow.evt", main},
        {"namewindow.evt", name},
        {"namewindow_eng.evt", name},
        {"frameup.evt", WriteEvd(SolidWindow(64, 4, 0xFF000000u, 640.0f, 16.0f))},
        {"framebtm.evt", WriteEvd(SolidWindow(64, 4, 0xFF000000u, 640.0f, 704.0f))},
    };
}

Bytes MakeToneBank(const std::vector<double>& hz, double seconds) {
    WaveLayout layout;
    layout.rate = 22050;
    std::vector<Bytes> waves;
    for (double f : hz)
        waves.push_back(MakeWave16(layout, SineWave(static_cast<uint32_t>(seconds * layout.rate), 1, layout.rate, f, 0.3)));
    return MakeSoundBank(waves);
}

}  // namespace kit

/*
 * Keeps start-up entries in one list sorted by phase and key, runs a phase forwards once and stops
 * it backwards once. RegisterAppModules fills the list with the application's entries, and the
 * short functions near the end each start or stop one phase. The start functions build globals,
 * load resident textures or bring up the sockets; entries marked deferrable can be left waiting
 * and are then started one by one. The texture pointers are shared by the loaders, the release
 * functions and the getters.
 */
#include "app/StartupList.h"

#include <algorithm>
#include <cstring>

#include "app/Application.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "app/NetInfo.h"
#include "records/RecordTables.h"
#include "records/SaveImage.h"
#include "records/UnlockRecord.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextSequence.h"
#include "engine/NextTex.h"
#include "platform/os.h"

bool StartupList::Register(const StartupEntry& entry) {
    for (const Slot& s : entries_)
        if (s.entry.phase == entry.phase && std::strcmp(s.entry.name, entry.name) == 0) return false;
    // Behind every entry of the same phase and a key not above its own.
    auto at = std::find_if(entries_.begin(), entries_.end(), [&](const Slot& s) {
        // The first entry that belongs behind the new one marks the place. With keys 300 and 500
        // listed, another 300 goes between them, since an equal key is not greater.
        const StartupEntry& e = s.entry;
        return Index(e.phase) > Index(entry.phase) || (e.phase == entry.phase && e.order > entry.order);
    });
    entries_.insert(at, Slot{entry});
    return true;
}

int StartupList::Start(StartupPhase phase) {
    const int i = Index(phase);
    if (started_[i]) return 0;
    // Set before the entries run, so a start function that starts its own phase again just gets 0.
    // Stop leaves it set, so the phase cannot start a second time until Clear.
    started_[i] = true;
    stopped_[i] = false;
    int result = 0;
    // The size is read on each pass, so an entry that a start function registers further back in
    // this phase is still reached by this loop.
    for (size_t k = 0; k < entries_.size(); ++k) {
        Slot& s = entries_[k];
        if (s.entry.phase != phase) continue;
        if (deferring_ && s.entry.deferrable) {
            s.waiting = true;
            continue;
        }
        // Each start overwrites the result, so the last one run decides it; entries left waiting
        // or without a start do not change it.
        if (s.entry.start) result = s.entry.start();
    }
    return result;
}

bool StartupList::StartNextDeferred() {
    for (size_t k = 0; k < entries_.size(); ++k) {
        Slot& s = entries_[k];
        if (!s.waiting) continue;
        // Cleared before the call, so HasDeferred no longer counts this entry while its start
        // runs.
        s.waiting = false;
        // The start may register entries: the slot is not used after it.
        if (int (*start)() = s.entry.start) start();
        return true;
    }
    return false;
}

bool StartupList::HasDeferred() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const Slot& s) { return s.waiting; });
}

void StartupList::Stop(StartupPhase phase) {
    const int i = Index(phase);
    if (!started_[i] || stopped_[i]) return;
    stopped_[i] = true;
    // Tests k before lowering it: three entries give 2, 1, 0, and an empty list gives none,
    // although k is unsigned.
    for (size_t k = entries_.size(); k-- > 0;) {
        Slot& s = entries_[k];
        if (s.entry.phase != phase) continue;
        // One still waiting never started: it has nothing to stop.
        const bool waited = s.waiting;
        // Otherwise StartNextDeferred could still start it after the phase has stopped.
        s.waiting = false;
        if (!waited && s.entry.stop) s.entry.stop();
    }
}

std::vector<std::string> StartupList::Names(StartupPhase phase) const {
    std::vector<std::string> names;
    for (const Slot& s : entries_)
        if (s.entry.phase == phase) names.emplace_back(s.entry.name);
    return names;
}

void StartupList::Clear() {
    // Drops the entries without calling their stop functions.
    entries_.clear();
    deferring_ = false;
    for (int i = 0; i < 4; ++i) started_[i] = stopped_[i] = false;
}

StartupList& GetStartupList() {
    static StartupList list;
    return list;
}

namespace {

INextTexArray* g_afterImages = nullptr;
INextTex* g_trainingKeys = nullptr;
NextBuffer g_trainingKeyFile;

INextTexManager* TexManager() {
    CNextGraphic* graphic = GetApplication()->Graphic();
    return graphic ? graphic->TexManager() : nullptr;
}

// Globals whose first use builds them; asking for each in this order builds
// them in the order the game relies on.
int BuildOptions() {
    GetGameOptions();
    return 0;
}
int BuildSaveFlag() {
    GetSaveDataFlag();
    return 0;
}
int BuildModeInfo() {
    kdcs::GetKDCSInfo();
    return 0;
}
int BuildNetInfo() {
    kdcs::net::GetNetInfo();
    return 0;
}
int BuildSaveImage() {
    GetSaveImage();
    return 0;
}
int BuildUnlocks() {
    // Unlike its neighbours, this one also resets the record it asks for.
    GetUnlockRecord().Reset();
    return 0;
}
int BuildSurvival() {
    kdcs::sr::GetSrInfo();
    return 0;
}
int BuildTimeAttack() {
    kdcs::ta::GetTAInfo();
    return 0;
}
int BuildMessageTables() {
    kdcs::GetAsciiMessageData();
    kdcs::GetUnicodeMessageData();
    return 0;
}
int BuildMusicStream() {
    GetBGMStream();
    return 0;
}
int BuildSequenceTop() {
    CNextSequenceTop::Current();
    return 0;
}

int LoadAfterImages() {
    NextFile::SetDataRoot("data/common");
    uint8_t* data = nullptr;
    int32_t size = 0;
    NextFile::LoadSync("zanzotex.bin", &data, &size);
    NextFile::ClearDataRoot();
    if (g_afterImages) g_afterImages->Release();
    g_afterImages = nullptr;
    INextTexManager* textures = TexManager();
    if (data && size > 0 && textures) g_afterImages = textures->LoadArray(data, static_cast<size_t>(size), "zanzo", true);
    // Null is passed on too when loading failed, so the array released above does not stay set.
    CNextSpectrum::SetTextureList(g_afterImages);
    NextBuffer buffer{data, size};
    NextBuffer::Free(&buffer);
    return 0;
}
void ReleaseAfterImages() {
    // Detached first, so that CNextSpectrum is not left with an array already released.
    CNextSpectrum::SetTextureList(nullptr);
    if (g_afterImages) g_afterImages->Release();
    g_afterImages = nullptr;
}

int LoadTrainingKeys() {
    NextFile::RequestSetDirectory("data/common");
    // The loader may fill the buffer after this call returns, so its data and size are read only
    // once WaitIdle is through.
    NextFile::RequestRead("trkey.dds", &g_trainingKeyFile);
    NextFile::RequestResetDirectory();
    NextFile::WaitIdle();  // at once when the loader is not running
    INextTexManager* textures = TexManager();
    if (g_trainingKeyFile.data && g_trainingKeyFile.size > 0 && textures)
        g_trainingKeys = textures->LoadFromMemory(g_trainingKeyFile.data,
                                                  static_cast<size_t>(g_trainingKeyFile.size), nullptr, true);
    NextBuffer::Free(&g_trainingKeyFile);
    return 0;
}
void ReleaseTrainingKeys() {
    if (g_trainingKeys) g_trainingKeys->Release();
    g_trainingKeys = nullptr;
}

int StartWinsock() { return GetOnlineServices().InitWinsock(); }
void StopWinsock() { GetOnlineServices().CleanupWinsock(); }

}  // namespace

void RegisterAppModules() {
    // Clear does not reset this flag: after a Clear, another call adds nothing.
    static bool registered = false;
    if (registered) return;
    registered = true;
    StartupList& list = GetStartupList();
    using P = StartupPhase;
    // The keys set the start order, not the order of these calls: a key of 550 would start between
    // options and save flag. The entries of this phase have no stop function, so RunProcessExit
    // has nothing to call for them.
    list.Register({P::ProcessStart, 300, "music stream", BuildMusicStream, nullptr});
    list.Register({P::ProcessStart, 500, "options", BuildOptions, nullptr});
    list.Register({P::ProcessStart, 600, "save flag", BuildSaveFlag, nullptr});
    list.Register({P::ProcessStart, 700, "mode info", BuildModeInfo, nullptr});
    list.Register({P::ProcessStart, 800, "net info", BuildNetInfo, nullptr});
    list.Register({P::ProcessStart, 900, "save image", BuildSaveImage, nullptr});
    list.Register({P::ProcessStart, 1000, "unlock record", BuildUnlocks, nullptr});
    list.Register({P::ProcessStart, 1100, "survival record", BuildSurvival, nullptr});
    list.Register({P::ProcessStart, 1200, "time-attack record", BuildTimeAttack, nullptr});
    list.Register({P::ProcessStart, 1300, "message tables", BuildMessageTables, nullptr});
    list.Register({P::ProcessStart, 2300, "sequence list top", BuildSequenceTop, nullptr});

    list.Register({P::ResidentData, 1000, "after-image textures", LoadAfterImages, ReleaseAfterImages});
    list.Register({P::ResidentData, 1100, "training key texture", LoadTrainingKeys, ReleaseTrainingKeys});

    list.Register({P::GameModules, 9000, "winsock", StartWinsock, StopWinsock});
}

void RunProcessStart() { GetStartupList().Start(StartupPhase::ProcessStart); }
void RunProcessExit() { GetStartupList().Stop(StartupPhase::ProcessStart); }

void LoadResidentData() { GetStartupList().Start(StartupPhase::ResidentData); }
// While winsock is the last entry of the phase, this answers what InitWinsock returned; a second
// call answers 0.
int InitGameModules() { return GetStartupList().Start(StartupPhase::GameModules); }
void LoadMenuResidents() { GetStartupList().Start(StartupPhase::MenuResidents); }
void TermGameModules() { GetStartupList().Stop(StartupPhase::GameModules); }
void ReleaseMenuResidents() { GetStartupList().Stop(StartupPhase::MenuResidents); }
void ReleaseResidentData() { GetStartupList().Stop(StartupPhase::ResidentData); }

INextTexArray* GetAfterImageTextures() { return g_afterImages; }
INextTex* GetTrainingKeyTexture() { return g_trainingKeys; }

/*
 * Turns a screen number into a new sequence through a table of creators that other parts fill in,
 * with a placeholder where the table is empty. The name table and the creator table share one
 * index, so an id is range-checked before it reaches either. The remaining functions link a
 * sequence's section into the host's draw list and chain screens: the follower goes in behind the
 * current sequence, which is then flagged to end.
 */
#include "app/SequenceFactory.h"

#include <string>

#include "app/Application.h"
#include "app/GameInitSequence.h"
#include "engine/NextDebug.h"
#include "engine/NextScene.h"
#include "engine/NextSequence.h"
#include "platform/headless.h"

namespace {

// Indexed by SequenceId: a new id needs its name at the same position, as 14 gives "SEQ_LASTBOSS".
// A string too few would leave a null pointer at the end of the table.
const char* const kNames[SequenceId::Count] = {
    "boot",           "notice",          "company logos",  "opening",        "title",
    "attract battle", "ranking",         "character select", "character intro", "stage intro",
    "intermission",   "battle",          "win comment",    "bonus stage",    "SEQ_LASTBOSS",
    "continue",       "game over",       "ending",         "SEQ_STAFFROLL",  "new challenger",
    "SEQ_NAMEENTRY",  "main menu",       "menu 2",         "menu 1",         "auto load",
    "story scene",    "survival result", "time-attack result", "matching menu", "auto save",
    "information",
};

PlaceholderMaker g_placeholderMaker = nullptr;
SequenceHost g_host;

CNextSequence* MakePlaceholder(const char* name, int32_t follower, const char* notice = nullptr) {
    return g_placeholderMaker ? g_placeholderMaker(name, follower, notice) : nullptr;
}

CNextSequence* MakeBoot(void*) { return GameInitSequence::Create(); }
CNextSequence* MakeLastBoss(void*) { return MakePlaceholder("SEQ_LASTBOSS", SequenceId::Ending); }
CNextSequence* MakeStaffRoll(void*) { return MakePlaceholder("SEQ_STAFFROLL", SequenceId::NameEntry); }
CNextSequence* MakeNameEntry(void*) { return MakePlaceholder("SEQ_NAMEENTRY", SequenceId::Ranking); }

// Slot n belongs to id n. Slots 14, 18 and 20 start with creators that make placeholders leading
// on to the ending, name entry and ranking; being filled, they are not listed by
// UnavailableSequenceIds.
SequenceCreator g_creators[SequenceId::Count] = {
    MakeBoot,  nullptr,     nullptr,   nullptr,     nullptr,       nullptr,      nullptr,       nullptr,
    nullptr,   nullptr,     nullptr,   nullptr,     nullptr,       nullptr,      MakeLastBoss,  nullptr,
    nullptr,   nullptr,     MakeStaffRoll, nullptr, MakeNameEntry, nullptr,      nullptr,       nullptr,
    nullptr,   nullptr,     nullptr,   nullptr,     nullptr,       nullptr,      nullptr,
};

bool ValidId(int32_t id) { return id >= 0 && id < SequenceId::Count; }

}  // namespace

CNextSequence* CreateSequence(int32_t id, void* argument) {
    if (!ValidId(id)) return nullptr;
    NextDebug::Printf("kd10: frame %u at %u ms: sequence %d (%s)\n", g_host.frameCount ? g_host.frameCount() : 0u,
                      plat::GetHeadlessDriver().ElapsedMs(), id, kNames[id]);
    // The boot and the logos draw without the deferred start-up; every later
    // screen may use it.
    if (id != SequenceId::Boot && id != SequenceId::CorpLogo) GetApplication()->FinishDeferredStartup();
    // A null from an installed creator goes straight to the caller; the placeholder stands in only
    // for an empty slot.
    if (SequenceCreator creator = g_creators[id]) return creator(argument);
    NextDebug::Printf("kd10: sequence %d (%s) is not built: placeholder, then the title\n", id, kNames[id]);
    const std::string name = "unavailable " + std::to_string(id);
    // The maker gets a pointer into the local string, which dies when this function returns, so it
    // has to copy a name it keeps.
    return MakePlaceholder(name.c_str(), SequenceId::Title, kNames[id]);
}

void SetPlaceholderMaker(PlaceholderMaker maker) { g_placeholderMaker = maker; }

void SetSequenceHost(const SequenceHost& host) { g_host = host; }

bool RegisterSequenceCreator(int32_t id, SequenceCreator creator) {
    if (!ValidId(id)) return false;
    g_creators[id] = creator;
    return true;
}

SequenceCreator GetSequenceCreator(int32_t id) { return ValidId(id) ? g_creators[id] : nullptr; }

std::vector<int32_t> UnavailableSequenceIds() {
    std::vector<int32_t> ids;
    for (int32_t id = 0; id < SequenceId::Count; ++id)
        if (!g_creators[id]) ids.push_back(id);
    return ids;
}

const char* SequenceName(int32_t id) { return ValidId(id) ? kNames[id] : ""; }

void ShowSequenceSection(CNextSequence* sequence) {
    CNextSceneManager* section = sequence->GetSection();
    if (CNextSceneManager* list = g_host.screenDrawList ? g_host.screenDrawList() : nullptr)
        list->InsertByPriority(section, 0xFFFFFFFEu);
    section->SetEnabled(true);
}

void HideSequenceSection(CNextSequence* sequence) {
    CNextSceneManager* section = sequence->GetSection();
    section->SetEnabled(false);
    section->Detach();
}

void RequestSequenceEnd(CNextSequence* sequence) {
    // Sets one bit and keeps the other flags; nothing is deleted here.
    sequence->SetFlags(sequence->GetFlags() | CNextSequence::kFlagEndRequested);
}

CNextSequence* EndSequence(CNextSequence* sequence, int32_t next) {
    CNextSequence* follower = next == SequenceId::NoFollower ? nullptr : CreateSequence(next);
    if (follower) sequence->InsertAfter(follower);
    // The end is requested even when no follower could be made.
    RequestSequenceEnd(sequence);
    return follower;
}

CNextSequence* InsertAutoSaveSequence(CNextSequence* s, int32_t next) {
    if (!s) return nullptr;
    CNextSequence* save = CreateSequence(SequenceId::AutoSave);
    if (save) s->InsertAfter(save);
    CNextSequence* follower = CreateSequence(next);
    // Hung on the auto-save when there is one; inserted behind s, next would come between s and
    // the save.
    if (follower) (save ? save : s)->InsertAfter(follower);
    return save;
}

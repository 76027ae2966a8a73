// The sequence factory: every screen of the game by number. Screens of parts
// that are not built yet answer the placeholder screen, which leads back to
// the title, and say so through the debug output.
#pragma once

#include <cstdint>
#include <vector>

class CNextSceneManager;
class CNextSequence;

namespace SequenceId {
enum : int32_t {
    Boot = 0,
    Notice = 1,
    CorpLogo = 2,
    Opening = 3,
    Title = 4,
    AttractBattle = 5,
    Ranking = 6,
    CharaSelect = 7,
    CharaIntro = 8,
    StageIntro = 9,
    InterMission = 10,
    Battle = 11,
    WinComment = 12,
    BonusStage = 13,
    LastBoss = 14,
    Continue = 15,
    GameOver = 16,
    Ending = 17,
    StaffRoll = 18,
    NewChallenger = 19,
    NameEntry = 20,
    MainMenu = 21,
    MenuKind2 = 22,
    MenuKind1 = 23,
    AutoLoad = 24,
    Story = 25,
    SurvivalResult = 26,
    TimeAttackResult = 27,
    Matching = 28,
    AutoSave = 29,
    Information = 30,
    Count = 31,
    NoFollower = 31,
};
}

using SequenceCreator = CNextSequence* (*)(void* argument);

// The new sequence (appended to the sequence list) or null for an id outside
// 0..30 or a failed allocation. The argument goes to the intermission only.
CNextSequence* CreateSequence(int32_t id, void* argument = nullptr);

// A part installs the creator of a screen it builds; null removes it.
// False for an id outside 0..30.
bool RegisterSequenceCreator(int32_t id, SequenceCreator creator);
// The creator installed for id; null for the placeholder or an id outside 0..30.
SequenceCreator GetSequenceCreator(int32_t id);
// Ids whose screen is not built: CreateSequence answers the placeholder.
std::vector<int32_t> UnavailableSequenceIds();
const char* SequenceName(int32_t id);

// The placeholder screen, made by the part that builds it: it counts down and
// places follower; with a notice (the name of a screen that is not built) it
// shows it. Without a maker the placeholders are not made (null).
using PlaceholderMaker = CNextSequence* (*)(const char* name, int32_t follower, const char* notice);
void SetPlaceholderMaker(PlaceholderMaker maker);

// What the factory reads of the running application: the frame count of its
// log lines and the draw list the screens show their sections in. The
// application installs it; without it the log says frame 0 and the sections
// are shown nowhere.
struct SequenceHost {
    uint32_t (*frameCount)() = nullptr;
    CNextSceneManager* (*screenDrawList)() = nullptr;
};
void SetSequenceHost(const SequenceHost& host);

// Shared screen mechanics.
// Links the sequence's section into the application's first draw list at
// priority -2 and shows it.
void ShowSequenceSection(CNextSequence* sequence);
// Hides and detaches it.
void HideSequenceSection(CNextSequence* sequence);
// Creates next (unless it is NoFollower), places it after the sequence and
// requests the sequence's end. Answers the follower.
CNextSequence* EndSequence(CNextSequence* sequence, int32_t next);
void RequestSequenceEnd(CNextSequence* sequence);
// Puts the auto-save sequence right after s and sequence next right after
// it; s ends as usual. Answers the auto-save sequence (null when it could not
// be made; next then follows s directly).
CNextSequence* InsertAutoSaveSequence(CNextSequence* s, int32_t next);

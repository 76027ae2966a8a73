// The computer opponent: one controller per fighter. While the fighter's side
// is computer-steered, the fighter's input step calls Update, which picks a
// behaviour from the character's think file and presses a virtual pad that
// the fighter's ordinary command checks read.
//
// Think file (little-endian): header {"CTT ", u32, u32 table offset, i32 n},
// n u32 list offsets, lists of 48-byte nodes ended by a node of weight 0.
// The file is checked when it is bound: the nodes are decoded into a table
// of their own, the lists become indexes into it, and the image is only
// marked ("ctt "). A bad header leaves the controller without lists (the
// fighter stands); a bad list counts as missing (the root takes its place).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "actor/FighterServices.h"
#include "engine/NextFile.h"
#include "fighters/cpu/CpuMemory.h"

class CGameInput;
struct CommandElement;
class CharaTask;
class PlayerTask;
struct KeyMap;

namespace cpu {

constexpr int kActionCount = 31;
constexpr int kMaxCandidates = 30;
constexpr int kStackSize = 16;
// Turns of "decide again" (result 5) in one frame; the rest waits.
constexpr int kMaxTurnsPerFrame = 16;
constexpr int32_t kIdleDuration = 255;

struct ThinkNode {
    int32_t weight = 0;
    uint32_t weightFlags = 0;
    uint32_t ownMask = 0;
    uint32_t oppMask = 0;
    float minDx = 0, minDy = 0, maxDx = 0, maxDy = 0;
    uint32_t action = 0;
    uint32_t actionFlags = 0;
    int32_t param = 0;
    int32_t next = -1;
};

constexpr int kNodeSize = 48;
constexpr int kHeaderSize = 16;

// The 16-byte head of a think file.
struct ThinkFileHeader {
    char magic[4] = {};        // "CTT ", "ctt " once marked
    uint32_t unused = 0;
    uint32_t tableOffset = 0;  // of the list table, from the file's start
    int32_t listCount = 0;
    // False when size is below the header's or the magic is neither form.
    static bool Read(const uint8_t* data, size_t size, ThinkFileHeader* out);
};

// The think file decoded: nodes in file order per list, each list ended by
// a weight-0 node; lists[i] is the index of list i's first node or -1.
struct ThinkImage {
    std::vector<ThinkNode> nodes;
    std::vector<int32_t> lists;
    bool valid = false;
};

// Decodes a think file ("CTT " or "ctt "); false for a bad header, with
// the reason in why (optional).
bool DecodeThinkFile(const uint8_t* data, size_t size, ThinkImage* out, std::string* why = nullptr);

// Float to int: truncation toward zero, NaN 0, saturated to the int range.
int32_t SaturateToInt(double v);

struct CpuMood {
    int32_t m[6] = {5000, 5000, 5000, 5000, 5000, 5000};
    void Reset();
    static double Scale(uint32_t f, int32_t level, const int32_t m[6]);
    static int32_t ReactionChance(int32_t level, int32_t m1);
    void Drift(int32_t level, bool airborne, bool locked, bool contact, bool guarded);
    void Clamp();
};

// A fighter class's word about its own state, every frame.
struct CpuHint {
    int32_t kind = 0;
    float value = 0.0f;
};

// The saved lists: room for 16; a push onto a full stack drops the oldest.
class CpuListStack {
public:
    void Push(int32_t list);
    int32_t Pop();  // -1 when empty
    void Clear() { depth_ = 0; }
    int32_t Depth() const { return depth_; }

private:
    int32_t entries_[kStackSize] = {};
    int32_t depth_ = 0;
};

// What one controller is doing: the fighter, the current list, the running
// action and node, the mood, the level and the saved lists. Lists and nodes
// are indexes into the decoded think file (-1 none).
struct CpuActionState {
    PlayerTask* fighter = nullptr;
    int32_t currentList = -1;  // index of the first node of the current list
    int32_t frameCount = 0;
    int32_t duration = kIdleDuration;
    uint32_t flags = 0;
    CpuMood mood;
    int32_t level = 50;
    int32_t lastComboTotal = 0;
    int32_t lastComboHits = 0;
    int32_t coolDown = 0;
    uint32_t state = 0;
    int32_t action = -1;
    int32_t param = 0;
    int32_t runningNode = -1;
    int32_t nextList = -1;
    CpuListStack stack;
};

class CpuThink;

// The 31 built-in actions: update and start functions.
using CpuActionFn = int (*)(CpuThink&);
struct CpuActionEntry {
    CpuActionFn update;
    CpuActionFn start;
};
extern const CpuActionEntry kActionTable[kActionCount];

// The numbered pad words of the actions.
namespace Pad {
enum : uint32_t {
    Up = 0x100, Down = 0x200, Back = 0x400, Forward = 0x800,
    A = 0x1000, B = 0x2000, C = 0x4000, D = 0x8000, Gachi = 0x10000, Appeal = 0x20000,
    SetPreviousHold = 0x20000000, KeepAfter = 0x40000000, AllTicks = 0x80000000,
};
constexpr uint32_t kRowForwardDash = 31, kRowBackDash = 34;
}

// The state bits of the running action.
namespace State {
enum : uint32_t {
    Met = 0x1, Keep = 0x2, StanceBack = 0x4, StanceOpp = 0x8, StanceOther = 0x10, HitSeen = 0x20,
    NoRecheck = 0x40, Pending = 0x80, Recovering = 0x100, ChainWaiting = 0x200,
};
}

class CpuThink final : public ICpuThink, public CpuActionState {
public:
    explicit CpuThink(int32_t chara);
    ~CpuThink() override;

    static CpuThink* Create(int32_t chara);
    // Level by the game mode and the opponent side's progress.
    static int32_t ComputeLevel(int32_t opponentSide);
    // The training dummy's level for the dummy menu's level setting (0..4;
    // others clamped into it).
    static int32_t TrainingLevel(int32_t setting);
    static int32_t TimeToDistance(float distance, float speed, float acceleration);
    // |xb - xa| minus both bodies' half widths, never below 0; with
    // look-ahead each x first moves by 3 frames of its speed.
    static float HorizontalGap(CharaTask* a, CharaTask* b, bool lookAhead);
    // The think file's name for a character; null outside 0..14.
    static const char* ThinkFileName(int32_t chara);

    // ICpuThink
    void LoadThink() override;
    void Relocate() override;
    void Attach(PlayerTask* fighter) override;
    void Update() override;
    void Tick() override;
    void Destroy() override;
    void OnCharaHint(int32_t kind, float value) override;
    void OnCharaHint(const CpuHint& hint) { OnCharaHint(hint.kind, hint.value); }

    // Binds a think file directly (tests, fuzzing): the bytes are copied.
    void BindImage(const uint8_t* data, size_t size);
    const ThinkImage& Image() const { return image_; }
    // Whether the image passed the check.
    bool HasLists() const { return image_.valid; }

    // --- selection ------------------------------------------------------
    int32_t SelectNode();  // node index or -1
    bool TestNodeCondition(const ThinkNode& n, float dx, float dy);
    bool TestState(PlayerTask* f, uint32_t mask, int32_t a);
    bool TestHints(PlayerTask* f, uint32_t mask, bool negate) const;
    int32_t NodeWeight(const ThinkNode& n);
    double SituationFactor();
    double OpponentFactor(const ThinkNode& n);
    bool HasOpening();
    void StartNode(int32_t node);
    void EndAction(bool interrupted);
    void SetList(int32_t list);
    // The list's first node or -1 when missing; -1 also for an empty list
    // when orRoot (then the root).
    int32_t ListStart(int32_t number) const;
    int32_t ListOrRoot(int32_t number) const;
    bool IsEmptyList(int32_t start) const;
    int32_t Root() const { return ListStart(0); }
    void React();
    int RunAction();

    // --- pad ---------------------------------------------------------------
    CGameInput* Record() const;
    void PressPad(uint32_t word);
    static void InjectPattern(CGameInput& record, uint32_t row, bool flip);
    // Writes elements (newest first) until the first whose low byte is 0xFF,
    // at most a history's length; count bounds the array.
    static void InjectElements(CGameInput& record, const CommandElement* e, size_t count, bool flip);
    static void SetPadMasks(CGameInput& record, uint32_t word, const KeyMap& keys, bool flip);
    void ClearPad();

    // --- reactions ---------------------------------------------------------
    int32_t ReactRoll();
    uint32_t AttackThreat();
    bool GuardIsFresh();
    bool CannotAct();
    bool GuardCheck();
    bool DefendCheck();
    bool ThrowCheck();
    bool JumpCheck();
    uint32_t ProjectileJumpTest();
    int ChooseDefence();
    void StartGuard(uint32_t f);
    void StartDefence(uint32_t f);
    // Ends the running action (interrupted) and starts action a with next
    // list (-1: root) and duration (0: kept from the end's reset).
    void StartReaction(int32_t action, int32_t nextList, int32_t duration);
    bool AnswerOpponent();
    bool Answer10800();
    bool IsLocked() const;
    bool IsAirborne() const;
    bool IsStopped() const;

    // --- stack -------------------------------------------------------------
    void Push(int32_t list) { stack.Push(list); }
    int32_t Pop() { return stack.Pop(); }  // -1 when empty
    int32_t StackDepth() const { return stack.Depth(); }

    // A summary of the controller for the battle hash (no address).
    uint64_t StateHash() const;

    // --- state (public for the action functions and the tests) ----------
    int32_t chara = 0;
    int32_t hintA = 0, hintB = 0, hintC = 0, wizardGuard = 0;
    int32_t requested = 0;  // the fighter requested an action last frame
    CpuOpponentMemory memory;

    PlayerTask* Opponent() const;  // first link
    PlayerTask* Target() const;

private:
    NextBuffer buffer_{};
    ThinkImage image_;
    bool relocated_ = false;
};

// The pool of the battle's interval nodes, emptied at each battle's set-up.
CpuIntervalPool& BattleIntervalPool();

// Installs the controller's creator into the fighter services.
void InstallCpuThink();

}  // namespace cpu

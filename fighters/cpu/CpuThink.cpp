/*
 * Steers a computer fighter with weighted decision nodes read from its think file. The file is
 * decoded into image_, where each list is a run of nodes closed by one of weight 0, and Attach
 * binds a fighter and chooses the starting list. Once a frame Update refreshes the memory of the
 * target and, while no action runs, SelectNode draws a node whose conditions hold, StartNode loads
 * it and RunAction carries it out; EndAction moves on to the list the node named. Level and mood
 * scale the weights, and Tick lets the mood drift.
 */
#include "fighters/cpu/CpuThink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "actor/CharaResource.h"
#include "actor/HitDetect.h"
#include "actor/PlayerTask.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "records/TrainingInfo.h"
#include "engine/NextDebug.h"
#include "engine/NextRandom.h"

namespace cpu {

namespace {

constexpr uint32_t kAllButNegate = 0x7FFFFFFFu;
constexpr uint32_t kNegate = 0x80000000u;
// Factors smaller than this count as zero.
constexpr float kTiny = 0.00001f;

// Assembles the bytes as little-endian, so neither the host's byte order nor the alignment of p
// matters.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(ReadU32(p)); }
float ReadF32(const uint8_t* p) {
    const uint32_t u = ReadU32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Reads 48 bytes without any bounds check; the caller has to make sure they lie inside the file.
ThinkNode DecodeNode(const uint8_t* p) {
    ThinkNode n;
    n.weight = ReadI32(p);
    n.weightFlags = ReadU32(p + 4);
    n.ownMask = ReadU32(p + 8);
    n.oppMask = ReadU32(p + 12);
    n.minDx = ReadF32(p + 16);
    n.minDy = ReadF32(p + 20);
    n.maxDx = ReadF32(p + 24);
    n.maxDy = ReadF32(p + 28);
    n.action = ReadU32(p + 32);
    n.actionFlags = ReadU32(p + 36);
    n.param = ReadI32(p + 40);
    n.next = ReadI32(p + 44);
    return n;
}

// Both draws in selection and start-up go through here, so the draw counter keeps step with the
// generator.
uint32_t Random() {
    IncrementRandomDrawCounter();
    return RandomUInt32();
}

// Counts living controllers so that the first one knows it may empty the shared pool.
int32_t g_liveControllers = 0;
CpuIntervalPool g_pool;

bool Stopped(CharaTask* f) { return f->hitStop > 0 || f->freeze > 0; }

// A bit that needs x: passes when x holds and N is clear, or x fails and N is set.
bool Need(bool x, bool negate) { return x != negate; }

}  // namespace

CpuIntervalPool& BattleIntervalPool() { return g_pool; }

// Converting an out-of-range double to int is undefined in C++, so the limits are applied first;
// NaN becomes 0.
int32_t SaturateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

bool ThinkFileHeader::Read(const uint8_t* data, size_t size, ThinkFileHeader* out) {
    if (!data || size < static_cast<size_t>(kHeaderSize)) return false;
    // The lower-case form is accepted as well because Relocate stamps it on a buffer it has
    // decoded.
    if (std::memcmp(data, "CTT ", 4) != 0 && std::memcmp(data, "ctt ", 4) != 0) return false;
    std::memcpy(out->magic, data, 4);
    out->unused = ReadU32(data + 4);
    out->tableOffset = ReadU32(data + 8);
    out->listCount = ReadI32(data + 12);
    return true;
}

// Turns raw bytes into one flat node array plus a start index per list. Damage to the header or
// table refuses the whole file with a reason, while a single bad list merely stays at -1 and the
// others remain usable.
bool DecodeThinkFile(const uint8_t* data, size_t size, ThinkImage* out, std::string* why) {
    *out = ThinkImage{};
    const auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    ThinkFileHeader header;
    if (!data || size < static_cast<size_t>(kHeaderSize))
        return refuse("shorter than the 16-byte header");
    if (!ThinkFileHeader::Read(data, size, &header)) return refuse("the magic is not \"CTT \"");
    const uint32_t table = header.tableOffset;
    const int32_t n = header.listCount;
    if (n < 0) return refuse("the list count is negative");
    // Testing the table offset first keeps size - table from wrapping, and dividing avoids an
    // overflow in n * 4.
    if (table > size || static_cast<uint64_t>(n) > (size - table) / 4)
        return refuse("the list table runs past the end of the file");
    try {
        out->lists.assign(static_cast<size_t>(n), -1);
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t offset = ReadU32(data + table + 4u * static_cast<uint32_t>(i));
            if (offset == 0 || offset > size) continue;
            // The list must end (a weight-0 node) inside the file.
            const size_t first = out->nodes.size();
            bool ended = false;
            for (size_t at = offset; at + kNodeSize <= size; at += kNodeSize) {
                const ThinkNode node = DecodeNode(data + at);
                // The closing weight-0 node is stored too; later walks stop at it, and a list that
                // starts with it counts as empty.
                out->nodes.push_back(node);
                if (node.weight == 0) {
                    ended = true;
                    break;
                }
            }
            if (!ended) {
                // Drops the nodes of a list that ran off the end of the file, so they cannot be
                // read as part of the next one.
                out->nodes.resize(first);
                continue;
            }
            out->lists[static_cast<size_t>(i)] = static_cast<int32_t>(first);
        }
    } catch (const std::bad_alloc&) {
        *out = ThinkImage{};
        return refuse("no memory for its nodes");
    }
    out->valid = true;
    return true;
}

// --- mood ----------------------------------------------------------------------

void CpuMood::Reset() { std::fill(std::begin(m), std::end(m), 5000); }

void CpuMood::Clamp() {
    for (int32_t& v : m) v = std::clamp(v, 0, 10000);
}

// Computes a node's multiplier from its flag word: an optional level window, an optional factor
// that rises or falls with level, and an optional mood run through one of nine curves.
double CpuMood::Scale(uint32_t f, int32_t level, const int32_t m[6]) {
    // The two masked-out bits belong to NodeWeight, so a word holding nothing else leaves the
    // weight unchanged.
    if ((f & 0xF9FFFFFFu) == 0) return 1.0;
    if (f & 0x1000000u) {
        // The window sits in two 8-bit fields, with an upper field of 0 meaning 100. The word
        // 0x1050280 gives 40 to 80, so level 30 yields 0.
        const int32_t lo = static_cast<int32_t>((f >> 4) & 0xFF);
        const int32_t hi = (f & 0xFF000u) == 0 ? 100 : static_cast<int32_t>((f >> 12) & 0xFF);
        if (level < lo || level > hi) return 0.0;
    }
    double s = 1.0;
    if (f & 0x8000000u) s = level / 100.0;
    else if (f & 0x10000000u) s = 1.0 - level / 100.0;
    int mood = -1;
    if (f & 0x100000u) mood = 1;
    else if (f & 0x200000u) mood = 3;
    else if (f & 0x400000u) mood = 2;
    else if (f & 0x800000u) mood = 0;
    if (mood < 0) return s;
    // For example, level 60 with the rising factor and the mood at 5000 gives 0.6 * 1.5 = 0.9 on
    // curve 2 and 0.6 * 0.5 = 0.3 on curve 6.
    const double v = m[mood] / 10000.0;
    switch (f & 0xF) {
        case 0: return s * (1 + 0.5 * v);
        case 1: return s * (1 + 0.25 * v);
        case 2: return s * (1 + v);
        case 3: return s * (1 + 2 * v);
        case 4: return s * (1 + 3 * v);
        case 5: return s * (1 + 4 * v);
        case 6: return s * v;
        case 7: return s * (0.5 + 0.5 * v);
        case 8: return s * (0.25 + 0.75 * v);
        default: return s;
    }
}

int32_t CpuMood::ReactionChance(int32_t level, int32_t m1) {
    static constexpr int32_t kRows[16][2] = {{0, 16},   {0, 32},   {0, 48},   {0, 64},   {16, 80},  {16, 96},
                                             {16, 112}, {32, 128}, {32, 144}, {48, 160}, {64, 160}, {80, 160},
                                             {96, 160}, {112, 160}, {128, 160}, {144, 160}};
    // Level 100 would give row 16, hence the second clamp. Level 50 picks row 8, {32, 144}, and
    // with m1 at 5000 the result is 32 + 72 = 104.
    const int row = std::clamp(std::clamp(level, 0, 100) * 16 / 100, 0, 15);
    return kRows[row][0] + static_cast<int32_t>(static_cast<int64_t>(kRows[row][1]) * std::clamp(m1, 0, 10000) / 10000);
}

// Moves the six moods by one frame's worth and clamps them to 0..10000. Landing a hit shifts them
// much harder, with different amounts for a guarded hit.
void CpuMood::Drift(int32_t level, bool airborne, bool locked, bool contact, bool guarded) {
    // Integer steps: level 50 gives k = 16, so m[1] rises by 2 + 2 = 4, and m[4] by 12 + 11 = 23
    // when locked or 24 + 18 = 42 when not.
    const int32_t k = level * 32 / 100;
    m[0] -= 6;
    m[2] += 3;
    m[3] -= 6;
    m[1] += k / 6 + 2;
    m[5] += airborne ? 4 : 30;
    m[4] += locked ? 3 * k / 4 + 11 : 6 * k / 4 + 18;
    if (contact) {
        m[2] -= 300;
        if (guarded) {
            m[3] += 800;
            m[0] -= 200;
            m[1] += 100;
        } else {
            m[3] -= 400;
            m[0] -= 600;
            m[1] -= 200;
        }
    }
    Clamp();
}

// --- life cycle ---------------------------------------------------------------------

CpuThink::CpuThink(int32_t c) : chara(c) {
    // Only the first living controller empties the pool; doing it for the second would wipe chains
    // the first still points at.
    if (g_liveControllers++ == 0) g_pool.Clear();
    memory.SetPool(&g_pool);
    memory.ResetAll();
}

CpuThink::~CpuThink() {
    // Gives this controller's nodes back, because the other controller may go on using the pool.
    memory.ResetAll();
    NextBuffer::Free(&buffer_);
    --g_liveControllers;
}

// Returns null instead of throwing when there is no memory.
CpuThink* CpuThink::Create(int32_t c) { return new (std::nothrow) CpuThink(c); }

const char* CpuThink::ThinkFileName(int32_t c) {
    static constexpr const char* kNames[15] = {
        "yusya_think.bin",   "hime_think.bin",  "souryo_think.bin", "wizard_think.bin", "assassin_think.bin",
        "gunner_think.bin",  "dancer_think.bin", "captain_think.bin", "ninja_think.bin", "dwarf_think.bin",
        "dnight_think.bin",  "necro_think.bin", "odile_think.bin",  "hero_think.bin",   "last_think.bin"};
    return c >= 0 && c < 15 ? kNames[c] : nullptr;
}

void CpuThink::LoadThink() {
    const char* name = ThinkFileName(chara);
    if (!name) return;
    NextFile::RequestSetDirectory("data/cpu");
    NextFile::RequestRead(name, &buffer_);
    NextFile::RequestResetDirectory();
}

// Decodes the loaded buffer once. An empty buffer leaves relocated_ false, so a later call tries
// again, whereas a refused file is not decoded a second time.
void CpuThink::Relocate() {
    if (relocated_) return;
    if (!buffer_.data || buffer_.size <= 0) {
        if (const char* name = ThinkFileName(chara))
            NextDebug::Printf("CpuThink: data/cpu/%s could not be read or is empty; the computer fighter stands\n",
                              name);
        return;
    }
    relocated_ = true;
    std::string why;
    const char* name = ThinkFileName(chara);
    if (!DecodeThinkFile(buffer_.data, static_cast<size_t>(buffer_.size), &image_, &why)) {
        // The fighter stands under computer control; say why once.
        NextDebug::Printf("CpuThink: data/cpu/%s refused: %s; the computer fighter stands\n", name ? name : "?",
                          why.c_str());
        return;
    }
    std::memcpy(buffer_.data, "ctt ", 4);
    const int32_t root = ListStart(0);
    if (root < 0 || IsEmptyList(root))
        NextDebug::Printf("CpuThink: data/cpu/%s has no root list (list 0); the computer fighter stands\n",
                          name ? name : "?");
}

// Replaces the think data with a copy of the caller's bytes, so the caller may free its own
// afterwards. Null, empty or oversized input leaves the controller without an image.
void CpuThink::BindImage(const uint8_t* data, size_t size) {
    NextBuffer::Free(&buffer_);
    relocated_ = false;
    image_ = ThinkImage{};
    if (!data || size == 0 || size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return;
    buffer_.data = static_cast<uint8_t*>(std::malloc(size));
    if (!buffer_.data) return;
    std::memcpy(buffer_.data, data, size);
    buffer_.size = static_cast<int32_t>(size);
    Relocate();
}

// Gives up the file buffer and the learned records; the object itself and its decoded nodes
// remain.
void CpuThink::Destroy() {
    NextBuffer::Free(&buffer_);
    memory.ResetAll();
}

// Returns a skill level from 0 to 100. Some modes have a fixed source; the rest climb with the
// battles won through by the given side and drop with its continues.
int32_t CpuThink::ComputeLevel(int32_t side) {
    const GameState& g = GetGameState();
    const int32_t difficulty = std::clamp(GetGameOptions().rules.difficulty, 0, 4);
    const int s = side == 1 ? 1 : 0;
    switch (g.mode) {
        case 0: return 100;
        case GameMode::Survival: return std::clamp(kdcs::sr::GetSrInfo().GetRecord()->valueA, 0, 100);
        case GameMode::TimeAttack:
            // Stage index 0 gives 3 and index 12 gives 50.
            return std::clamp(SaturateToInt((kdcs::ta::GetTAInfo().stageIndex + 1) / 13.0 * 50.0), 0, 100);
        case GameMode::VersusComputer: {
            static constexpr int32_t kLevels[5] = {0, 20, 35, 60, 100};
            return kLevels[difficulty];
        }
        default: break;
    }
    static constexpr int32_t kRows[5][3] = {{0, 3, 20}, {5, 5, 30}, {10, 8, 40}, {20, 10, 75}, {30, 15, 100}};
    const PlayerProgress& p = g.progress[s];
    const int32_t battle = std::clamp(p.battleIndex, 0, 8);
    // Each row is base, step per battle and cap: difficulty 2 at battle 4 gives 10 + 32 = 42, held
    // at 40.
    int32_t b = kRows[difficulty][0] + battle * kRows[difficulty][1];
    b = std::clamp(b, kRows[difficulty][0], kRows[difficulty][2]);
    // Added after the cap on purpose of order: difficulty 2 at battle 7 is held at 40 and then
    // becomes 50.
    if ((g.mode == 1 || g.mode == 2) && difficulty >= 2 && battle >= 7) b += 10;
    b = std::clamp(b, 0, 100);
    // 64-bit arithmetic keeps a huge continue count from overflowing in the products below.
    const int64_t r = std::max(0, p.continueCount);
    int64_t result;
    // From 50 with three continues Story mode drops to 20; other modes lose 3 each and stop at
    // half, giving 41.
    if (g.mode == GameMode::Story) result = std::max<int64_t>(0, b - 10 * r);
    else result = std::max<int64_t>(b / 2, b - 3 * r);
    return static_cast<int32_t>(std::clamp<int64_t>(result, 0, 100));
}

int32_t CpuThink::TrainingLevel(int32_t setting) {
    static constexpr int32_t kLevels[5] = {0, 25, 50, 75, 100};
    return kLevels[std::clamp(setting, 0, 4)];
}

namespace {

// Training mode steers the dummy at the level its menu sets.
bool SteeredAsTrainingDummy(const PlayerTask* f) {
    return f && GetGameState().mode == GameMode::Training && f->IsTrainingDummy();
}

}  // namespace

// Binds a fighter and starts its decisions afresh. memory.Reset drops the attack in progress but
// keeps what was learned, so knowledge carries over from round to round.
void CpuThink::Attach(PlayerTask* f) {
    static_cast<CpuActionState&>(*this) = CpuActionState{};
    requested = 0;
    fighter = f;
    // Outside training the level is computed from the other side's progress, hence 1 - side.
    level = SteeredAsTrainingDummy(f) ? TrainingLevel(GetTrainingInfo().GetCpuLevel())
                                      : std::clamp(ComputeLevel(f ? 1 - f->side : 1), 0, 100);
    memory.Reset();
    currentList = ListOrRoot(3);
}

// Stores a character-specific value that TestHints later checks. Each kind belongs to one
// character number and is ignored by the others.
void CpuThink::OnCharaHint(int32_t kind, float value) {
    const int32_t v = SaturateToInt(value);
    switch (kind) {
        case 0:
            if (chara == 0) hintA = v;
            break;
        case 1:
            if (chara == 10) hintA = v;
            break;
        case 2:
            if (chara == 5) hintA = v;
            break;
        case 3:
        case 5:
            if (chara != (kind == 3 ? 3 : 14)) break;
            // For these two kinds the value selects a hint: 1 sets hintA, 2 sets hintB, and other
            // values leave both cleared.
            hintA = hintB = 0;
            if (value == 1.0f) hintA = 1;
            if (value == 2.0f) hintB = 1;
            break;
        case 4:
            if (chara == 3) hintC = v;
            break;
        default: break;
    }
}

PlayerTask* CpuThink::Opponent() const {
    if (!fighter) return nullptr;
    // Follows link 0, whereas Target asks the fighter for its current target; the cast is only
    // made once IsPlayer has confirmed the type.
    CharaTask* c = fighter->GetLink(0);
    return c && c->IsPlayer() ? static_cast<PlayerTask*>(c) : nullptr;
}

PlayerTask* CpuThink::Target() const {
    if (!fighter) return nullptr;
    CharaTask* c = fighter->GetTarget();
    return c && c->IsPlayer() ? static_cast<PlayerTask*>(c) : nullptr;
}

bool CpuThink::IsLocked() const {
    // Both bits have to be set; one alone does not count as locked.
    return fighter && (fighter->ignoreCommand.Get() & 0x8020u) == 0x8020u;
}
bool CpuThink::IsAirborne() const { return fighter && fighter->actionFlag.Test(0x4); }
bool CpuThink::IsStopped() const { return !fighter || Stopped(fighter); }

// --- lists ---------------------------------------------------------------------------

int32_t CpuThink::ListStart(int32_t number) const {
    if (!image_.valid || number < 0 || number >= static_cast<int32_t>(image_.lists.size())) return -1;
    return image_.lists[static_cast<size_t>(number)];
}

bool CpuThink::IsEmptyList(int32_t start) const {
    return start < 0 || start >= static_cast<int32_t>(image_.nodes.size()) ||
           image_.nodes[static_cast<size_t>(start)].weight == 0;
}

int32_t CpuThink::ListOrRoot(int32_t number) const {
    const int32_t l = ListStart(number);
    return IsEmptyList(l) ? Root() : l;
}

// A full stack drops its oldest entry to make room, so deep nesting forgets the outermost list
// instead of failing.
void CpuListStack::Push(int32_t list) {
    if (depth_ == kStackSize) {
        std::memmove(entries_, entries_ + 1, sizeof(entries_[0]) * (kStackSize - 1));
        --depth_;
    }
    entries_[depth_++] = list;
}

int32_t CpuListStack::Pop() { return depth_ > 0 ? entries_[--depth_] : -1; }

// Switches lists and remembers the one being left so that a node with next -2 can return to it.
// Lists 1 to 3 are not remembered, and neither is a list whose running node has itself just
// popped.
void CpuThink::SetList(int32_t list) {
    const bool fixedRole = currentList >= 0 && (currentList == ListStart(1) || currentList == ListStart(2) ||
                                                currentList == ListStart(3));
    const bool runningPops = runningNode >= 0 && image_.nodes[static_cast<size_t>(runningNode)].next == -2;
    if (list != currentList && !IsEmptyList(currentList) && !runningPops && !fixedRole) Push(currentList);
    currentList = list;
}

// --- selection -------------------------------------------------------------------------

bool CpuThink::TestHints(PlayerTask* f, uint32_t mask, bool n) const {
    // A hint whose bit is not in the mask passes unasked; a named one has to be non-zero, or zero
    // when N is set.
    auto need = [&](uint32_t bit, int32_t word) { return !(mask & bit) || Need(word != 0, n); };
    switch (f->kindNo) {
        case 0:
        case 5:
        case 10: return need(0x10000000u, hintA);
        case 3: return need(0x10000000u, hintA) && need(0x20000000u, hintB) && need(0x8000u, hintC);
        case 14: return need(0x10000000u, hintA) && need(0x20000000u, hintB);
        default: return true;
    }
}

// Checks a fighter against a condition mask: the low four bits choose one posture, the higher bits
// add requirements, and the top bit N inverts most of them. A null fighter fails even an empty
// mask.
bool CpuThink::TestState(PlayerTask* f, uint32_t mask, int32_t a) {
    if (!f) return false;
    const bool n = (mask & kNegate) != 0;
    // With all 31 lower bits set nothing is examined: the test passes, or fails if N is set.
    if ((mask & kAllButNegate) == kAllButNegate) return !n;
    const uint32_t af = f->actionFlag.Get(), jf = f->jumpFlag.Get(), bf = f->branchFlag.Get();
    auto has = [](uint32_t w, uint32_t b) { return (w & b) != 0; };
    bool k = true;
    switch (mask & 0xF) {
        case 0: k = true; break;
        case 1: k = !has(af, 0x4 | 0x800 | 0x100 | 0x40 | 0x1000 | 0x4000); break;
        case 2: k = has(af, 0x4) && !has(af, 0x40); break;
        case 3: k = has(af, 0x800); break;
        case 4: k = has(af, 0x100); break;
        case 5: k = has(af, 0x200); break;
        case 6: k = has(af, 0x40) && has(af, 0x800); break;
        case 7: k = has(af, 0x1000); break;
        case 8: k = has(af, 0x4000) && !has(af, 0x4); break;
        case 9: k = !has(af, 0x4); break;
        case 10: k = has(jf, 0x4); break;
        case 11: k = has(jf, 0x10 | 0x8); break;
        case 12: k = !f->IsPlayer(); break;
        case 13: k = has(jf, 0x1) && has(af, 0x4) && !has(bf, 0x10000) && !has(bf, 0x4); break;
        case 14: k = has(af, 0x800000) && (has(af, 0x4) || !has(bf, 0x2000000)); break;
        case 15: k = has(af, 0x800000) && !has(af, 0x4) && has(bf, 0x2000000); break;
    }
    const bool c = k != n;
    // With N set a failed posture does not end the test, since posture 0 is true and would
    // otherwise block each inverted mask. So 0x80000010 gets through and passes when action flag
    // 0x8 is clear.
    if (!c && !n) return false;
    if ((mask & 0x7FFFFFF0u) == 0) return c;
    static constexpr uint32_t kFlagBits[][2] = {{0x10, 0x8},      {0x20, 0x10},     {0x40, 0x20},
                                                {0x80, 0x80},     {0x100, 0x2000},  {0x200, 0x400},
                                                {0x800, 0x8000},  {0x1000, 0x10000}, {0x2000, 0x20000},
                                                {0x8000000, 0x4000000}};
    for (const auto& b : kFlagBits)
        if ((mask & b[0]) && !Need(has(af, b[1]), n)) return false;
    if ((mask & 0x400) && !Need(a <= 0, n)) return false;
    if (mask & 0xFF0000u) {
        // A maximum of zero counts as no life left, which avoids dividing by zero.
        const float q = f->lifeMax > 0 ? static_cast<float>(f->life) / static_cast<float>(f->lifeMax) : 0.0f;
        bool all = true;
        static constexpr struct {
            uint32_t bit;
            float limit;
            bool atLeast;
        } kLife[] = {{0x10000, 0.75f, true}, {0x20000, 0.75f, false}, {0x40000, 0.5f, true},
                     {0x80000, 0.5f, false}, {0x100000, 0.25f, true}, {0x200000, 0.25f, false},
                     {0x400000, 0.1f, true}, {0x800000, 0.1f, false}};
        for (const auto& l : kLife)
            if (mask & l.bit) all = all && (l.atLeast ? q >= l.limit : q < l.limit);
        // The limits are judged together and then inverted as a whole: 0x120000 means from 25 up
        // to below 75 percent, and with N anything outside that.
        if (all == n) return false;
    }
    // Stocks are whole thousands, and N does not invert them: magic 2500 satisfies the bit for two
    // but not the one for three.
    const int32_t stocks = f->magic / 1000;
    if ((mask & 0x1000000) && stocks < 1) return false;
    if ((mask & 0x2000000) && stocks < 2) return false;
    if ((mask & 0x4000000) && stocks < 3) return false;
    if (!TestHints(f, mask, n)) return false;
    if ((mask & 0x40000000u) && !Need(f->IsPlayer() && f->IsBusy(), n)) return false;
    if ((mask & 0x4000u) && !Need(wizardGuard != 0, n)) return false;
    return true;
}

bool CpuThink::TestNodeCondition(const ThinkNode& node, float dx, float dy) {
    // A maximum of 0 switches the distance check off, and the minimum is then ignored too.
    if (node.maxDx != 0.0f && !(dx >= node.minDx && dx <= node.maxDx)) return false;
    if (node.maxDy != 0.0f && !(dy >= node.minDy && dy <= node.maxDy)) return false;
    PlayerTask* t = Target();
    // Has to be set before the TestState calls below, which read it for mask bit 0x4000.
    wizardGuard = t && t->kindNo == 3 && memory.LearnedId() == 3802 ? 1 : 0;
    // The target is tested with a cool-down of -1, so bit 0x400 holds for it. Without a target no
    // node passes.
    return TestState(fighter, node.ownMask, coolDown) && TestState(t, node.oppMask, -1);
}

// Decides whether there is time to act before the target's next active frame. Two sets of learned
// attack IDs settle the answer outright; otherwise the prediction has to exceed a margin.
bool CpuThink::HasOpening() {
    const int32_t id = memory.LearnedId();
    for (int32_t x : {1407, 1408, 10404, 10405, 10406, 12800})
        if (id == x) return false;
    if (IsLocked()) return false;
    for (int32_t x : {1901, 10407, 10901, 12901})
        if (id == x) return true;
    PlayerTask* t = Target();
    const uint32_t gf = t ? t->guardFlag.Get() : 0;
    if (gf & 0x20000) return false;
    // The margin is 14 frames, or 6 for ID 6402, and doubles under guard flag 0x10000. An unknown
    // prediction of -1 stays below each of these.
    const int32_t limit = (gf & 0x10000) ? (id == 6402 ? 12 : 28) : (id == 6402 ? 6 : 14);
    return memory.FramesUntilActive() > limit;
}

double CpuThink::SituationFactor() {
    // Nothing comes of this until m[4] passes 2000: 5000 gives 0.15 and 10000 gives 0.4. An
    // opening against an airborne opponent turns 0.15 into 0.6.
    double r = (mood.m[4] * 0.5 - 1000.0) / 10000.0;
    if (r < 0) r = 0;
    if (std::fabs(r) < kTiny) return 0.0;
    PlayerTask* o = Opponent();
    if (IsAirborne()) r *= 2;
    if (o && o->actionFlag.Test(0x8)) r *= 2;
    if (HasOpening()) r *= 2;
    else if (o && o->actionFlag.Test(0x20)) r *= 0.5;
    else if (!o || (o->ignoreCommand.Get() & 0x8020u) != 0x8020u) r /= 3;
    if (o) {
        if (o->actionFlag.Test(0x10)) r /= 10;
        if (o->actionFlag.Test(0x800)) r *= 10;
        if (o->actionFlag.Test(0x4)) r *= 2;
    }
    return r;
}

// Adjusts a weight for particular opponents. Kinds other than 2 and 3 leave it alone; for kind 3
// the entities now on the stage and their position decide.
double CpuThink::OpponentFactor(const ThinkNode& node) {
    const uint32_t f = node.weightFlags;
    PlayerTask* o = Opponent();
    if (!o) return 1.0;
    if (o->kindNo != 3) return (o->kindNo == 2 && memory.LearnedId() == 2801 && (f & 0x4000000)) ? 0.0 : 1.0;
    double r = 1.0;
    if (o->actionFlag.Test(0x4000000)) {
        // A node carrying both flags is multiplied twice, by 10000 in all.
        r = (f & 0x4000000) ? 100.0 : 1.0;
        if (f & 0x400000) r *= 100.0;
    }
    int32_t p = -1;
    // The order sets the priority: the first ID with a live slot is the one judged.
    for (int32_t id : {3402, 3403, 3800})
        if (memory.SlotsHold(id)) {
            p = id;
            break;
        }
    if (p < 0) return r;
    const CpuTrackedObject* obj = memory.FirstObject(p);
    if ((p == 3800 || p == 3801) && (f & 0x4000000)) r *= 0.5;
    if (f & 0x2000000) r /= 10;
    const float ownX = fighter->position[0];
    // Facing 1 looks towards larger x, so an entity with a smaller x is behind the fighter.
    const bool behind = obj && ((fighter->facing == 1) ? obj->position[0] < ownX : obj->position[0] > ownX);
    if ((f & 0x400000) && obj && !behind) {
        const float e = std::fabs(obj->position[0] - ownX);
        // The nearer an entity in front, the lower the weight: under 10 units it nearly vanishes,
        // and from 25 on it is untouched.
        r *= e < 10 ? 0.0001 : (e < 25 ? 0.75 : 1.0);
    }
    if ((f & 0x800000) && behind) r /= 1000;
    return r;
}

int32_t CpuThink::NodeWeight(const ThinkNode& node) {
    // A node naming no built-in action never qualifies.
    if (node.action >= static_cast<uint32_t>(kActionCount)) return 0;
    const uint32_t f = node.weightFlags;
    double a = 1.0;
    if (f & 0x2000000) {
        a = mood.m[5] / 10000.0;
        if (std::fabs(a) < kTiny) return 0;
    } else if (f & 0x4000000) {
        a = SituationFactor();
    }
    const double b = OpponentFactor(node);
    // The product is cut to a whole number, so small results drop out: weight 3 at 0.3 becomes 0,
    // while 100 at 0.15 becomes 15.
    const int32_t w = SaturateToInt(CpuMood::Scale(f, level, mood.m) * b * a * node.weight);
    return std::max(w, 0);
}

// Walks the current list, gathers the nodes whose conditions hold and draws one by weight.
// Negative-weight nodes are steps of a sequence and count only at the head of the list, where they
// are taken without a draw. Returns -1 if nothing qualifies or the fighter is stopped.
int32_t CpuThink::SelectNode() {
    if (!fighter || IsStopped() || !image_.valid) return -1;
    PlayerTask* o = Opponent();
    if (!o) return -1;
    if (currentList < 0) SetList(Root());
    // A sequence that has used up its steps arrives here at its closing node and goes on to the
    // list kept in nextList.
    if (IsEmptyList(currentList)) {
        if (nextList >= 0) {
            currentList = nextList;
            nextList = -1;
        } else {
            currentList = Root();
        }
    }
    if (IsEmptyList(currentList)) return -1;
    // Distances look ahead, three frames of movement horizontally and one vertically.
    const float dx = HorizontalGap(fighter, o, true);
    const float dy = std::fabs((fighter->position[1] + fighter->velocity[1]) - (o->position[1] + o->velocity[1]));

    int32_t candidates[kMaxCandidates];
    int32_t weights[kMaxCandidates];
    int count = 0;
    int64_t total = 0;
    // Lists a failing branch node already sent the walk back to.
    int32_t restarted[16];
    int restarts = 0;
    const auto& nodes = image_.nodes;
    int32_t at = currentList;
    while (at >= 0 && at < static_cast<int32_t>(nodes.size()) && nodes[static_cast<size_t>(at)].weight != 0 &&
           count < kMaxCandidates) {
        const ThinkNode& node = nodes[static_cast<size_t>(at)];
        const bool holds = TestNodeCondition(node, dx, dy);
        if (node.weight < 0) {
            if (at != currentList) {
                ++at;
                continue;
            }
            if (holds && node.action < static_cast<uint32_t>(kActionCount)) {
                // Moves the list's head past the step, so the next selection begins with the step
                // after it.
                currentList = at + 1;
                return at;
            }
            int32_t back = nextList >= 0 ? nextList : Root();
            nextList = -1;
            bool seen = false;
            for (int i = 0; i < restarts; ++i) seen = seen || restarted[i] == back;
            // Each list is restarted at most once per call; two lists with failing steps would
            // otherwise send the walk back and forth without end.
            if (seen || restarts == 16 || IsEmptyList(back)) break;
            restarted[restarts++] = back;
            currentList = back;
            at = back;
            continue;
        }
        if (holds) {
            const int32_t w = NodeWeight(node);
            if (w != 0) {
                candidates[count] = at;
                weights[count] = w;
                ++count;
                total += w;
            }
        }
        ++at;
    }
    if (total == 0) return -1;
    uint64_t r = Random() % static_cast<uint64_t>(total);
    for (int i = 0; i < count; ++i) {
        // With weights 30, 50 and 20 and r = 65, the first leaves 35, which is below 50, so the
        // second is chosen.
        if (static_cast<uint64_t>(weights[i]) > r) return candidates[i];
        r -= static_cast<uint64_t>(weights[i]);
    }
    return candidates[count - 1];
}

// Loads a node's action and decides where to go afterwards. In next, -1 means stay in the current
// list, -2 return to the remembered one, and other values name a list by number; an empty result
// falls back to the root.
void CpuThink::StartNode(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(image_.nodes.size())) return;
    const ThinkNode& node = image_.nodes[static_cast<size_t>(index)];
    action = static_cast<int32_t>(node.action);
    flags = node.actionFlags & ~0x10000u;
    param = node.param;
    runningNode = index;
    if (node.weight > 0) {
        int32_t l;
        if (node.next == -1) l = currentList;
        else if (node.next == -2) l = Pop();
        else l = ListStart(node.next);
        nextList = IsEmptyList(l) ? Root() : l;
    } else if (node.next == -1 || node.next == -2) {
        // A sequence step only looks at the top of the stack and puts it back, because the
        // following steps of the sequence need the same return list.
        int32_t l = Pop();
        if (IsEmptyList(l)) l = Root();
        Push(l);
        nextList = l;
    } else {
        nextList = ListOrRoot(node.next);
    }
    frameCount = 0;
    // Flag 0x10000 asks for a random length of 10 to 25 frames; otherwise it is 3.
    duration = (node.actionFlags & 0x10000) ? 10 + static_cast<int32_t>(Random() & 15) : 3;
}

void CpuThink::EndAction(bool interrupted) {
    // Has to come before state is cleared, since those bits tell whether this action was holding a
    // stance on the fighter.
    if (fighter && (state & (State::StanceBack | State::StanceOpp | State::StanceOther))) {
        fighter->branchFlag.Clear(0xF00);
        fighter->actionFlag.Clear(0x10000);
    }
    frameCount = 0;
    duration = kIdleDuration;
    flags = 0;
    state = 0;
    action = -1;
    param = 0;
    // A sequence step that ran to its end keeps nextList and stays in its list, so the next step
    // follows. An interrupted one falls through and leaves the sequence.
    if (!interrupted && runningNode >= 0 && image_.nodes[static_cast<size_t>(runningNode)].weight < 0) return;
    // runningNode is cleared only after this call, because SetList reads it to decide whether to
    // remember the old list.
    SetList(nextList >= 0 ? nextList : Root());
    flags = 0xF;
    nextList = -1;
    runningNode = -1;
}

// --- frame ---------------------------------------------------------------------------------

void CpuThink::Update() {
    // Clearing the pad first means that the early returns below leave no input from the frame
    // before.
    ClearPad();
    if (!fighter) return;
    // A change in the paused dummy menu holds from the next frame on.
    if (SteeredAsTrainingDummy(fighter)) level = TrainingLevel(GetTrainingInfo().GetCpuLevel());
    if (fighter->actionFlag.Test(0x1000)) {
        // In this state a pending request is discarded and not carried into a later frame.
        requested = 0;
        fighter->actionRequested = 0;
        return;
    }
    requested = fighter->actionRequested;
    fighter->actionRequested = 0;
    // The memory is brought up to date before the fighter reacts or selects, so conditions see
    // this frame's prediction.
    memory.Update(fighter, Target());
    React();
    for (int turn = 0; turn < kMaxTurnsPerFrame; ++turn) {
        if (action < 0) {
            const int32_t n = SelectNode();
            if (n >= 0) StartNode(n);
        }
        // Result 5 asks for another turn in the same frame, so a finished action can hand over
        // without losing a frame; the turn limit keeps a chain of such results from running
        // forever.
        if (RunAction() != 5) break;
    }
    const int32_t side = fighter->GetTargetSide();
    // Side 2 stands for no particular side, and the fighter's own facing is used.
    fighter->SetInputSide(side == 2 ? fighter->facing : side);
}

// The mood stands still while the fighter is stopped, but the cool-down keeps running.
void CpuThink::Tick() {
    if (!fighter) return;
    if (!IsStopped()) {
        PlayerTask* o = Target();
        const bool contact = fighter->hitLanded != 0;
        const bool guarded = contact && o && o->actionFlag.Test(0x80);
        mood.Drift(level, IsAirborne(), IsLocked(), contact, guarded);
    }
    if (coolDown > 0) --coolDown;
}

// Solves distance = acceleration * t * t / 2 - speed * t for t, so speed is the initial motion
// away from the goal. Distance 8, speed 3 and acceleration 1 give (5 + 3) / 1 = 8 frames. The
// negated comparisons also catch NaN, and without acceleration 50000 stands for out of reach.
int32_t CpuThink::TimeToDistance(float distance, float speed, float acceleration) {
    if (!(distance > 0.0f)) return 0;
    if (!(acceleration > 0.0f)) return 50000;
    const double v = 2.0 * acceleration * distance + static_cast<double>(speed) * speed;
    if (!(v > 0.0)) return 0;
    return SaturateToInt((std::sqrt(v) + speed) / acceleration);
}

float CpuThink::HorizontalGap(CharaTask* a, CharaTask* b, bool lookAhead) {
    if (!a || !b) return 0.0f;
    float xa = a->GetPosition()[0], xb = b->GetPosition()[0];
    if (lookAhead) {
        xa += 3.0f * a->velocity[0];
        xb += 3.0f * b->velocity[0];
    }
    const PushBoxExtent ea = GetBasePushBox(*a), eb = GetBasePushBox(*b);
    // Half of each width is taken off the distance between positions: 100 apart with boxes 40 and
    // 60 wide leaves 50. Overlapping boxes give 0.
    const float reach = (ea.right - ea.left) * 0.5f + (eb.right - eb.left) * 0.5f;
    const float g = std::fabs(xb - xa) - reach;
    return g > 0.0f ? g : 0.0f;
}

// Mixes the decision state, moods and memory in a fixed order; adding or moving an entry changes
// the value for the same state.
uint64_t CpuThink::StateHash() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(static_cast<uint32_t>(currentList));
    mix(static_cast<uint32_t>(runningNode));
    mix(static_cast<uint32_t>(nextList));
    mix(static_cast<uint32_t>(action));
    mix(static_cast<uint32_t>(frameCount));
    mix(static_cast<uint32_t>(duration));
    mix(flags);
    mix(state);
    mix(static_cast<uint32_t>(param));
    for (int32_t v : mood.m) mix(static_cast<uint32_t>(v));
    mix(static_cast<uint32_t>(level));
    mix(static_cast<uint32_t>(coolDown));
    mix(static_cast<uint32_t>(stack.Depth()));
    mix(memory.StateHash());
    return h;
}

namespace {
ICpuThink* CreateController(int32_t c) { return CpuThink::Create(c); }
}  // namespace

// Registers the factory, so that controllers can be created through the ICpuThink interface
// without knowing this class.
void InstallCpuThink() { SetCpuThinkCreator(&CreateController); }

}  // namespace cpu

// The compiled action-script format (".kro"), shared by the compiler library
// and the game's script reader: the file layout, the opcode table with every
// parameter layout, and ActionKey with its order. Header-only, no
// dependencies beyond the standard library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kro {

// ---------------------------------------------------------------------------
// ActionKey: an 8-character name, also read as two little-endian words
// ---------------------------------------------------------------------------

struct ActionKey {
    // Padded with zeros. A name of exactly 8 characters has no terminator, so this must not be
    // passed on as a C string.
    uint8_t name[8] = {};

    constexpr ActionKey() = default;
    // Copies up to the first NUL, at most 8 characters; null gives the empty key.
    constexpr ActionKey(const char* text) { Assign(text); }  // NOLINT: implicit by design
    // Explicit, unlike the pointer form, so a string_view never turns into a key unnoticed. Longer
    // text is cut to 8 characters, which makes names that differ only after the eighth equal.
    constexpr explicit ActionKey(std::string_view text) { Assign(text); }

    constexpr void Assign(const char* text) {
        // Clears the old name first, since comparisons read all 8 bytes and leftovers from a
        // longer name would make equal names differ.
        for (auto& b : name) b = 0;
        if (!text) return;
        for (size_t i = 0; i < 8 && text[i] != '\0'; ++i) name[i] = static_cast<uint8_t>(text[i]);
    }
    constexpr void Assign(std::string_view text) {
        for (auto& b : name) b = 0;
        // The size is tested before the character is read, so the view needs no terminator.
        for (size_t i = 0; i < 8 && i < text.size() && text[i] != '\0'; ++i)
            name[i] = static_cast<uint8_t>(text[i]);
    }

    // Characters 1 to 4.
    constexpr uint32_t Low() const {
        // Each byte is widened before its shift, which keeps a high fourth byte out of the sign
        // bit of an int. "Jump" gives 0x706D754A on every host, whatever its byte order.
        return uint32_t(name[0]) | uint32_t(name[1]) << 8 | uint32_t(name[2]) << 16 |
               uint32_t(name[3]) << 24;
    }
    // Characters 5 to 8.
    constexpr uint32_t High() const {
        return uint32_t(name[4]) | uint32_t(name[5]) << 8 | uint32_t(name[6]) << 16 |
               uint32_t(name[7]) << 24;
    }
    // A name that starts with a NUL but has later bytes set, possible through FromBytes, is not
    // empty here although Text() returns no characters.
    constexpr bool Empty() const { return Low() == 0 && High() == 0; }
    // The name as text (stops at the first NUL, never reads past 8 bytes).
    std::string_view Text() const {
        size_t n = 0;
        while (n < 8 && name[n] != 0) ++n;
        // The view points into this key, so the key must outlive it and stay unchanged while it is
        // used.
        return std::string_view(reinterpret_cast<const char*>(name), n);
    }

    // Copies all 8 bytes as they are, including any after a NUL, where Assign would store zeros.
    // Such a key can show the same Text() as another and still compare unequal.
    static ActionKey FromBytes(const uint8_t* bytes) {
        ActionKey k;
        std::memcpy(k.name, bytes, 8);
        return k;
    }

    // Compares all 8 bytes, not just the text before the first NUL.
    friend constexpr bool operator==(const ActionKey& a, const ActionKey& b) {
        return a.Low() == b.Low() && a.High() == b.High();
    }
    friend constexpr bool operator!=(const ActionKey& a, const ActionKey& b) { return !(a == b); }
    // High word first, then low word, both unsigned: not alphabetical.
    friend constexpr bool operator<(const ActionKey& a, const ActionKey& b) {
        // Later characters weigh more: "BA" (0x4142) sorts before "AB" (0x4241), and "B" sorts
        // before "AAAAA" because its high word is 0. Tables searched with FindSortedKey must be
        // sorted by this order, not by text.
        if (a.High() != b.High()) return a.High() < b.High();
        return a.Low() < b.Low();
    }
};

// Three-way compare used to sort every name table: -1, 0 or 1.
constexpr int CompareKeys(const ActionKey& a, const ActionKey& b) {
    // Built on operator< alone, so sorting and searching cannot drift apart.
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;
}

// Lower-bound search over a table sorted by CompareKeys. keyOf(i) gives the
// key of entry i. Returns the index of the first entry equal to key, or -1.
template <class KeyOf>
constexpr long FindSortedKey(size_t count, const ActionKey& key, KeyOf keyOf) {
    // Without this test, count - 1 would wrap around to the largest size_t for an empty table.
    if (count == 0) return -1;
    size_t lo = 0, hi = count - 1;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        // An entry that is not less than the key may be the answer, so hi keeps it; a smaller one
        // is ruled out, so lo moves past it. With keys a, b, b, c and a search for b, the range
        // goes 0..3, 0..1, 1..1 and finds the first b.
        if (!(keyOf(mid) < key)) hi = mid;
        else lo = mid + 1;
    }
    // hi starts on the last entry, not past it, so a key above the whole table ends there; the
    // equality test turns that into -1.
    return keyOf(lo) == key ? static_cast<long>(lo) : -1;
}

// ---------------------------------------------------------------------------
// File layout
// ---------------------------------------------------------------------------

inline constexpr char kMagic[4] = {'K', 'R', 'O', ' '};
// Differs from kMagic in letter case, so a bound image fails a comparison with kMagic and cannot
// be taken for a fresh file.
inline constexpr char kBoundMagic[4] = {'k', 'r', 'o', ' '};  // after the game binds an image
inline constexpr uint32_t kVersion = 0x100;
// Must stay a power of two, because AlignUp builds its mask from it.
inline constexpr uint32_t kAlign = 16;        // every block starts on a multiple of 16
inline constexpr uint32_t kHeaderSize = 16;   // magic, version, table offset, section count
inline constexpr uint32_t kSectionSize = 32;  // key, in, out, loop offsets, 12 zero bytes
// Equal to kHeaderSize, so the list follows the header without a gap.
inline constexpr uint32_t kInitOffset = 16;   // the Initialize list always starts here
inline constexpr uint32_t kInstHeader = 8;    // opcode, parameter byte count
// Well above the largest layout in the table, the 52 bytes of _ZanzoStart; a longer new layout has
// to be checked against it.
inline constexpr uint32_t kMaxParamBytes = 128;  // compiler's work area per instruction

// Header fields.
inline constexpr uint32_t kHdrMagic = 0, kHdrVersion = 4, kHdrTableOffset = 8, kHdrCount = 12;
// Section record fields.
inline constexpr uint32_t kSecKey = 0, kSecIn = 8, kSecOut = 12, kSecLoop = 16;

// Adds 15 and clears the low four bits: 0 stays 0, 16 stays 16 and 17 becomes 32. An n above
// 0xFFFFFFF0 wraps to 0, so sizes must be bounded beforehand.
constexpr uint32_t AlignUp(uint32_t n) { return (n + (kAlign - 1)) & ~(kAlign - 1); }

// A double rounded to single precision, out-of-range values going to the
// largest float or to infinity as IEEE rounding does, without the undefined
// conversion.
inline float ToF32(double d) {
    constexpr double kMax = 3.4028234663852886e38;          // largest float
    constexpr double kOverflow = 3.4028235677973366e38;     // halfway to 2^128: rounds up
    // Only a NaN differs from itself, and it is passed on as a NaN.
    if (d != d) return static_cast<float>(d);
    // Works on the magnitude so that one pair of limits serves both signs; the sign is put back at
    // the return.
    double a = d < 0 ? -d : d;
    if (a > kMax) {
        // Between the two limits the value rounds down to the largest float: 3.4028235e38 gives
        // that, 3.5e38 gives infinity. The halfway point itself goes to infinity, as round-to-even
        // does, hence >=.
        float r = a >= kOverflow ? __builtin_inff() : static_cast<float>(kMax);
        return d < 0 ? -r : r;
    }
    return static_cast<float>(d);
}

// Assembled byte by byte, so p needs no alignment and the result does not depend on the host's
// byte order.
inline uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void WriteU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline float ReadF32(const uint8_t* p) {
    uint32_t u = ReadU32(p);
    float f;
    // Copies the bits instead of converting the number; reading u through a float pointer would
    // break the aliasing rules.
    std::memcpy(&f, &u, 4);
    return f;
}
inline void WriteF32(uint8_t* p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    // Going through WriteU32 gives floats the same little-endian order as integers.
    WriteU32(p, u);
}

// The stored records, read and written field by field (callers check that
// the bytes are there).
struct KROHeader {
    uint8_t magic[4];
    uint32_t version;
    // An Initialize list of 40 bytes rounds up to 48, which puts the table at 64.
    uint32_t tableOffset;   // 16 + the Initialize list rounded up to 16
    uint32_t sectionCount;
};
// Checks neither magic nor version, and returns the offset and count as stored; the caller must
// test them before using them to reach the table.
inline KROHeader ReadHeader(const uint8_t* p) {
    KROHeader h;
    std::memcpy(h.magic, p + kHdrMagic, 4);
    h.version = ReadU32(p + kHdrVersion);
    h.tableOffset = ReadU32(p + kHdrTableOffset);
    h.sectionCount = ReadU32(p + kHdrCount);
    return h;
}
inline void WriteHeader(uint8_t* p, const KROHeader& h) {
    // The magic comes from h, so one function can write either the fresh or the bound form.
    std::memcpy(p + kHdrMagic, h.magic, 4);
    WriteU32(p + kHdrVersion, h.version);
    WriteU32(p + kHdrTableOffset, h.tableOffset);
    WriteU32(p + kHdrCount, h.sectionCount);
}

// 20 bytes in memory against 32 in the file, so a table must be walked in steps of kSectionSize,
// never by sizeof.
struct KROSectionRecord {
    ActionKey key;
    uint32_t in, out, loop;  // list offsets from the start of the file
};
inline KROSectionRecord ReadSection(const uint8_t* p) {
    // Filled by position, so the reads must keep the member order key, in, out, loop.
    return {ActionKey::FromBytes(p + kSecKey), ReadU32(p + kSecIn), ReadU32(p + kSecOut), ReadU32(p + kSecLoop)};
}
inline void WriteSection(uint8_t* p, const KROSectionRecord& s) {
    // Must come first: it zeroes the 12 tail bytes that no field covers, and would wipe the fields
    // if it ran later.
    std::memset(p, 0, kSectionSize);
    std::memcpy(p + kSecKey, s.key.name, 8);
    WriteU32(p + kSecIn, s.in);
    WriteU32(p + kSecOut, s.out);
    WriteU32(p + kSecLoop, s.loop);
}

// The fixed part of every instruction; paramBytes of parameters follow.
struct ScriptInstruction {
    uint32_t opcode;
    // Leaves out the 8-byte header: an instruction with 52 parameter bytes takes up 60.
    uint32_t paramBytes;
};
inline ScriptInstruction ReadInstruction(const uint8_t* p) { return {ReadU32(p), ReadU32(p + 4)}; }

// ---------------------------------------------------------------------------
// Opcodes and parameter layouts
// ---------------------------------------------------------------------------

enum Opcode : uint32_t {
    // Values follow from position alone, and compiled files store them. A name inserted in the
    // middle would shift each later opcode away from the literal numbers in kKeywords, so the
    // order must stay fixed.
    OpBaseSetValue = 0, OpSetBasePushCollision, OpSetBaseWalkSpeed, OpSetBaseDash,
    OpSetBaseBackStep, OpSetBaseJump, OpNextActionSet, OpNextActionRandSet, OpMotion,
    OpMotionLength, OpFrameWait, OpFrameWaitPer, OpWaitMotion, OpWaitCount, OpWaitSignal,
    OpScreenShake, OpChangeCamera, OpForceStop, OpSetLight, OpSendMessage, OpSetAttackID,
    OpSECommon, OpSESelf, OpEffect, OpEffectStack, OpEffectPosBase, OpEffectPos, OpEffectDir,
    OpEffectDirMatrix, OpEffectSpeed, OpEffectScale, OpEffectScreenRot, OpEffectScreenOffset,
    OpEffectBasePoint, OpEffectScreenView, OpEffectFrame, OpEffectDirFlag, OpEffectKill,
    OpEffectExParam, OpEffectColor, OpEffectSetTime, OpEffectHitParam, OpEffectSetPri,
    OpEffectSetAttach, OpEffectSetOffset, OpEffectSetDispAll, OpEffectSetDispAlways, OpParticle,
    OpZanzoStart, OpZanzoFlag, OpZanzoOffset, OpPhysicSetParam, OpPhysicAddParam, OpAttackParam,
    OpAttackRenew, OpAtkSetFlag, OpAtkSet1, OpAtkSet2, OpAtkSet3, OpAtkSet4, OpThrowInfo,
    OpDirection, OpActFlag, OpRootToPos, OpSetCharaState, OpSetCharaStateF, OpMeshSwitch,
    OpUVScrollPos, OpUVScrollSpd, OpDmyColSetSize, OpDmyColSetOffset, OpDmyColAddSize,
    OpDmyColAddOffset, OpJumpLabel, OpJump, OpJumpIf, OpTerminate,
    kOpcodeCount  // 77
};

// Kind of a source argument.
enum class Arg : uint8_t { Num, Flag, Name };

// Type of a stored parameter field.
enum class Field : uint8_t {
    I32,       // integer from a number: truncated toward zero, low 32 bits
    U32,       // the same conversion, read unsigned
    F32,       // the number rounded to single precision
    Flags,     // 32-bit flag word
    Key,       // 8-byte ActionKey
    Bool,      // 0 or 1
    Reserved,  // written as zero
    ColorByte  // f32 0..255 from one byte of a packed colour (shift gives the byte)
};

// Only a key takes two words. Even Bool and ColorByte fill a full 4 bytes, so every field starts
// on a multiple of 4 from the start of the parameters.
constexpr uint32_t FieldBytes(Field f) { return f == Field::Key ? 8u : 4u; }

// Describes one stored field and names the source argument it comes from, so stored order is free
// of source order and one argument can feed several fields.
struct FieldSpec {
    Field type;
    uint8_t arg;    // 1-based source argument; 0 for fields with no source
    uint8_t shift;  // ColorByte: bit position of the byte
};

// Set by _ZanzoStart, which has 13 arguments and 13 fields. It sizes both arrays of KeywordSpec,
// so a longer keyword needs a larger value here.
inline constexpr size_t kMaxArgs = 13;

struct KeywordSpec {
    const char* keyword;
    uint32_t opcode;
    // Entries of args past this count are value-initialised and look like Num, so loops must stop
    // at argCount and not at the array size.
    uint8_t argCount;
    std::array<Arg, kMaxArgs> args;
    // Can exceed argCount: _RootToPos stores 6 fields from 5 arguments, and _EffectColorHex stores
    // 7 from 3.
    uint8_t fieldCount;
    // In stored order, which may differ from the source: _SetBaseJump stores its sixth argument
    // first.
    std::array<FieldSpec, kMaxArgs> fields;
};

namespace detail {
using A = Arg;
using F = Field;
// These helpers build one field each, with a counting from 1. Writing 0 here by mistake would not
// fail the table check, because 0 stands for a field without a source.
constexpr FieldSpec i(uint8_t a) { return {F::I32, a, 0}; }
constexpr FieldSpec u(uint8_t a) { return {F::U32, a, 0}; }
constexpr FieldSpec f(uint8_t a) { return {F::F32, a, 0}; }
constexpr FieldSpec g(uint8_t a) { return {F::Flags, a, 0}; }
// Must point at a Q argument and is the only helper that may; the table check rejects other
// pairings at compile time.
constexpr FieldSpec k(uint8_t a) { return {F::Key, a, 0}; }
constexpr FieldSpec b(uint8_t a) { return {F::Bool, a, 0}; }
// Holds a place in the layout without using an argument, so the fields after it keep their
// offsets.
constexpr FieldSpec r() { return {F::Reserved, 0, 0}; }
// Lets one packed argument fill four fields: 0x80FF4020 with shifts 24, 16, 8 and 0 stores 128,
// 255, 64 and 32 as floats.
constexpr FieldSpec c(uint8_t a, uint8_t shift) { return {F::ColorByte, a, shift}; }
// Differs from r() in type only: it fills the integer slot that _EffectColor takes from its sixth
// argument, so both forms of opcode 39 have the same layout.
constexpr FieldSpec z() { return {F::I32, 0, 0}; }  // an integer field always written as 0
constexpr A N = A::Num, G = A::Flag, Q = A::Name;
}  // namespace detail

// Every keyword of the language in opcode order; "_EffectColorHex" shares
// opcode 39 with "_EffectColor" and follows it. The first keyword of an
// opcode is its canonical spelling.
inline constexpr KeywordSpec kKeywords[] = {
#define KRO_ARGS(...) {__VA_ARGS__}
    // clang-format off
    {"_BaseSetValue", 0, 5, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N), 5, KRO_ARGS(detail::i(1), detail::f(2), detail::f(3), detail::f(4), detail::f(5))},
    {"_SetBasePushCollision", 1, 5, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N), 5, KRO_ARGS(detail::i(1), detail::f(2), detail::f(3), detail::f(4), detail::f(5))},
    {"SetBaseWalkSpeed", 2, 2, KRO_ARGS(detail::N, detail::N), 2, KRO_ARGS(detail::f(1), detail::f(2))},
    {"SetBaseDash", 3, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::N), 4, KRO_ARGS(detail::f(1), detail::f(2), detail::f(3), detail::f(4))},
    {"SetBaseBackStep", 4, 3, KRO_ARGS(detail::N, detail::N, detail::N), 3, KRO_ARGS(detail::f(1), detail::f(2), detail::f(3))},
    {"_SetBaseJump", 5, 6, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N, detail::N), 6, KRO_ARGS(detail::i(6), detail::f(1), detail::f(2), detail::f(3), detail::f(4), detail::f(5))},
    {"NextActionSet", 6, 2, KRO_ARGS(detail::Q, detail::N), 2, KRO_ARGS(detail::k(1), detail::i(2))},
    // a2 is the modulus of the draw, a3 chooses self (0) or the target
    {"NextActionRandSet", 7, 3, KRO_ARGS(detail::Q, detail::N, detail::N), 3, KRO_ARGS(detail::k(1), detail::i(2), detail::i(3))},
    {"_Motion", 8, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::N), 4, KRO_ARGS(detail::i(1), detail::i(2), detail::i(3), detail::i(4))},
    {"_MotionLength", 9, 2, KRO_ARGS(detail::N, detail::N), 2, KRO_ARGS(detail::i(1), detail::f(2))},
    {"_FrameWait", 10, 2, KRO_ARGS(detail::N, detail::N), 2, KRO_ARGS(detail::i(1), detail::i(2))},
    {"_FrameWaitPer", 11, 2, KRO_ARGS(detail::N, detail::N), 2, KRO_ARGS(detail::f(1), detail::i(2))},
    {"WaitMotion", 12, 0, {}, 0, {}},
    {"WaitCount", 13, 1, KRO_ARGS(detail::N), 1, KRO_ARGS(detail::i(1))},
    {"_WaitSignal", 14, 3, KRO_ARGS(detail::N, detail::N, detail::N), 3, KRO_ARGS(detail::i(1), detail::i(2), detail::i(3))},
    {"_ScreenShake", 15, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::N), 4, KRO_ARGS(detail::i(1), detail::f(2), detail::f(3), detail::i(4))},
    {"_ChangeCamera", 16, 5, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N), 5, KRO_ARGS(detail::i(1), detail::f(2), detail::f(3), detail::f(4), detail::f(5))},
    {"_ForceStop", 17, 2, KRO_ARGS(detail::G, detail::N), 2, KRO_ARGS(detail::g(1), detail::i(2))},
    {"_SetLight", 18, 7, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N, detail::N, detail::N), 7, KRO_ARGS(detail::i(1), detail::i(2), detail::i(3), detail::i(4), detail::f(5), detail::f(6), detail::f(7))},
    {"_SendMessage", 19, 5, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N), 5, KRO_ARGS(detail::i(1), detail::f(2), detail::f(3), detail::f(4), detail::f(5))},
    {"_SetAttackID", 20, 1, KRO_ARGS(detail::N), 1, KRO_ARGS(detail::i(1))},
    {"SECommon", 21, 1, KRO_ARGS(detail::N), 1, KRO_ARGS(detail::i(1))},
    {"SESelf", 22, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::N), 4, KRO_ARGS(detail::i(1), detail::i(2), detail::i(3), detail::i(4))},
    {"_Effect", 23, 2, KRO_ARGS(detail::N, detail::N), 2, KRO_ARGS(detail::i(1), detail::i(2))},
    {"_EffectStack", 24, 1, KRO_ARGS(detail::N), 1, KRO_ARGS(detail::i(1))},
    {"_EffectPosBase", 25, 3, KRO_ARGS(detail::N, detail::N, detail::G), 3, KRO_ARGS(detail::i(1), detail::i(2), detail::g(3))},
    {"_EffectPos", 26, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::G), 4, KRO_ARGS(detail::f(1), detail::f(2), detail::f(3), detail::g(4))},
    {"_EffectDir", 27, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::G), 4, KRO_ARGS(detail::f(1), detail::f(2), detail::f(3), detail::g(4))},
    {"_EffectDirMatrix", 28, 2, KRO_ARGS(detail::N, detail::N), 2, KRO_ARGS(detail::i(1), detail::f(2))},
    {"_EffectSpeed", 29, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::G), 4, KRO_ARGS(detail::f(1), detail::f(2), detail::f(3), detail::g(4))},
    {"_EffectScale", 30, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::G), 4, KRO_ARGS(detail::f(1), detail::f(2), detail::f(3), detail::g(4))},
    {"_EffectScreenRot", 31, 1, KRO_ARGS(detail::N), 1, KRO_ARGS(detail::f(1))},
    {"_EffectScreenOffset", 32, 3, KRO_ARGS(detail::N, detail::N, detail::G), 3, KRO_ARGS(detail::f(1), detail::f(2), detail::g(3))},
    {"_EffectBasePoint", 33, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::G), 4, KRO_ARGS(detail::f(1), detail::f(2), detail::f(3), detail::g(4))},
    {"_EffectScreenView", 34, 1, KRO_ARGS(detail::N), 1, KRO_ARGS(detail::i(1))},
    {"_EffectFrame", 35, 1, KRO_ARGS(detail::N), 1, KRO_ARGS(detail::i(1))},
    {"_EffectDirFlag", 36, 1, KRO_ARGS(detail::N), 1, KRO_ARGS(detail::i(1))},
    {"_EffectKill", 37, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::N), 4, KRO_ARGS(detail::i(1), detail::i(2), detail::i(3), detail::i(4))},
    {"_EffectExParam", 38, 2, KRO_ARGS(detail::N, detail::N), 2, KRO_ARGS(detail::i(1), detail::f(2))},
    {"_EffectColor", 39, 7, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N, detail::N, detail::G), 7, KRO_ARGS(detail::i(1), detail::f(2), detail::f(3), detail::f(4), detail::f(5), detail::i(6), detail::g(7))},
    {"_EffectColorHex", 39, 3, KRO_ARGS(detail::N, detail::G, detail::G), 7, KRO_ARGS(detail::i(1), detail::c(2, 24), detail::c(2, 16), detail::c(2, 8), detail::c(2, 0), detail::z(), detail::g(3))},
    {"_EffectSetTime", 40, 2, KRO_ARGS(detail::N, detail::N), 2, KRO_ARGS(detail::i(1), detail::i(2))},
    {"_EffectHitParam", 41, 1, KRO_ARGS(detail::N), 1, KRO_ARGS(detail::i(1))},
    {"_EffectSetPri", 42, 2, KRO_ARGS(detail::N, detail::N), 2, KRO_ARGS(detail::i(1), detail::i(2))},
    {"_EffectSetAttach", 43, 5, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::G), 5, KRO_ARGS(detail::i(1), detail::i(2), detail::i(3), detail::i(4), detail::g(5))},
    {"_EffectSetOffset", 44, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::G), 4, KRO_ARGS(detail::f(1), detail::f(2), detail::f(3), detail::g(4))},
    {"_EffectSetDispAll", 45, 2, KRO_ARGS(detail::N, detail::N), 2, KRO_ARGS(detail::i(1), detail::i(2))},
    {"_EffectSetDispAlways", 46, 1, KRO_ARGS(detail::N), 1, KRO_ARGS(detail::i(1))},
    {"Particle", 47, 0, {}, 0, {}},
    {"_ZanzoStart", 48, 13, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N, detail::N, detail::N, detail::N, detail::N, detail::N, detail::N, detail::N, detail::N), 13, KRO_ARGS(detail::i(1), detail::i(2), detail::i(3), detail::i(4), detail::i(5), detail::i(6), detail::i(7), detail::u(8), detail::u(9), detail::f(10), detail::f(11), detail::f(12), detail::f(13))},
    {"_ZanzoFlag", 49, 3, KRO_ARGS(detail::N, detail::N, detail::N), 3, KRO_ARGS(detail::i(1), detail::i(2), detail::i(3))},
    {"_ZanzoOffset", 50, 6, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N, detail::N), 6, KRO_ARGS(detail::i(1), detail::i(2), detail::f(3), detail::f(4), detail::f(5), detail::f(6))},
    {"_PhysicSetParam", 51, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::N), 4, KRO_ARGS(detail::i(1), detail::i(2), detail::i(3), detail::f(4))},
    {"_PhysicAddParam", 52, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::N), 4, KRO_ARGS(detail::i(1), detail::i(2), detail::i(3), detail::f(4))},
    {"_AttackParam", 53, 5, KRO_ARGS(detail::G, detail::N, detail::N, detail::N, detail::N), 5, KRO_ARGS(detail::i(5), detail::g(1), detail::u(2), detail::f(3), detail::i(4))},
    {"_AttackRenew", 54, 0, {}, 0, {}},
    {"_AtkSetFlag", 55, 2, KRO_ARGS(detail::N, detail::G), 2, KRO_ARGS(detail::i(1), detail::g(2))},
    {"_AtkSet1", 56, 3, KRO_ARGS(detail::N, detail::N, detail::N), 3, KRO_ARGS(detail::i(3), detail::i(1), detail::f(2))},
    {"_AtkSet2", 57, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::N), 4, KRO_ARGS(detail::i(4), detail::i(1), detail::f(2), detail::f(3))},
    {"_AtkSet3", 58, 5, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N), 5, KRO_ARGS(detail::i(5), detail::i(1), detail::f(2), detail::f(3), detail::f(4))},
    {"_AtkSet4", 59, 6, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N, detail::N), 6, KRO_ARGS(detail::i(6), detail::i(1), detail::f(2), detail::f(3), detail::f(4), detail::f(5))},
    {"_ThrowInfo", 60, 7, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::Q, detail::Q, detail::Q), 7, KRO_ARGS(detail::i(1), detail::f(2), detail::f(3), detail::i(4), detail::k(5), detail::k(6), detail::k(7))},
    {"_Direction", 61, 1, KRO_ARGS(detail::N), 1, KRO_ARGS(detail::i(1))},
    {"_ActFlag", 62, 2, KRO_ARGS(detail::N, detail::N), 2, KRO_ARGS(detail::i(1), detail::i(2))},
    {"_RootToPos", 63, 5, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N), 6, KRO_ARGS(detail::b(1), detail::b(2), detail::r(), detail::f(3), detail::f(4), detail::f(5))},
    {"_SetCharaState", 64, 5, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N), 5, KRO_ARGS(detail::i(1), detail::i(2), detail::i(3), detail::i(4), detail::i(5))},
    {"_SetCharaStateF", 65, 5, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N), 5, KRO_ARGS(detail::i(1), detail::f(2), detail::f(3), detail::f(4), detail::f(5))},
    {"_MeshSwitch", 66, 3, KRO_ARGS(detail::N, detail::N, detail::N), 3, KRO_ARGS(detail::i(1), detail::i(2), detail::i(3))},
    {"_UVScrollPos", 67, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::N), 4, KRO_ARGS(detail::i(1), detail::i(2), detail::f(3), detail::f(4))},
    {"_UVScrollSpd", 68, 4, KRO_ARGS(detail::N, detail::N, detail::N, detail::N), 4, KRO_ARGS(detail::i(1), detail::i(2), detail::f(3), detail::f(4))},
    {"_DmyColSetSize", 69, 3, KRO_ARGS(detail::N, detail::N, detail::N), 3, KRO_ARGS(detail::i(1), detail::i(2), detail::f(3))},
    {"_DmyColSetOffset", 70, 5, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N), 5, KRO_ARGS(detail::i(1), detail::i(2), detail::f(3), detail::f(4), detail::f(5))},
    {"_DmyColAddSize", 71, 3, KRO_ARGS(detail::N, detail::N, detail::N), 3, KRO_ARGS(detail::i(1), detail::i(2), detail::f(3))},
    {"_DmyColAddOffset", 72, 5, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N), 5, KRO_ARGS(detail::i(1), detail::i(2), detail::f(3), detail::f(4), detail::f(5))},
    {"_JumpLabel", 73, 1, KRO_ARGS(detail::N), 1, KRO_ARGS(detail::i(1))},
    {"_Jump", 74, 2, KRO_ARGS(detail::N, detail::N), 2, KRO_ARGS(detail::i(1), detail::i(2))},
    {"_JumpIf", 75, 8, KRO_ARGS(detail::N, detail::N, detail::N, detail::N, detail::N, detail::N, detail::N, detail::Q), 9, KRO_ARGS(detail::i(1), detail::i(3), detail::i(2), detail::f(4), detail::f(5), detail::f(6), detail::f(7), detail::r(), detail::k(8))},
    {"Terminate", 76, 0, {}, 0, {}},
    // clang-format on
#undef KRO_ARGS
};

inline constexpr size_t kKeywordCount = sizeof(kKeywords) / sizeof(kKeywords[0]);
// 77 opcodes plus the second spelling of opcode 39. Adding or dropping a row stops the build until
// this number is changed as well.
static_assert(kKeywordCount == 78, "78 keywords");

// Adds up stored fields, not arguments: _ThrowInfo has four 4-byte fields and three keys, so 16 +
// 24 = 40. The 8-byte instruction header is not included.
constexpr uint32_t ParamBytes(const KeywordSpec& k) {
    uint32_t n = 0;
    for (size_t i = 0; i < k.fieldCount; ++i) n += FieldBytes(k.fields[i].type);
    return n;
}

// Canonical keyword of each opcode (the first one in the table).
constexpr const KeywordSpec& OpcodeSpec(uint32_t opcode) {
    // Stops at the first match, so opcode 39 gives _EffectColor. An unknown opcode ends on the
    // last row, Terminate, with no sign of failure, so callers must first check it against
    // kOpcodeCount.
    size_t i = 0;
    while (i + 1 < kKeywordCount && kKeywords[i].opcode != opcode) ++i;
    return kKeywords[i];
}

// Parameter byte count of each opcode: what a reader checks every
// instruction's count against, and where handlers find their fields.
inline constexpr std::array<uint32_t, kOpcodeCount> kParamBytes = [] {
    std::array<uint32_t, kOpcodeCount> out{};
    // Opcode 39 is written twice, and the later row wins; the table check makes sure both rows
    // give the same size. An opcode outside the array would make this constant expression fail to
    // compile.
    for (size_t i = 0; i < kKeywordCount; ++i) out[kKeywords[i].opcode] = ParamBytes(kKeywords[i]);
    return out;
}();

namespace detail {
// Runs only in a static_assert below, so a bad row stops the build and costs nothing at run time.
constexpr bool TableIsConsistent() {
    uint32_t prev = 0;
    for (size_t i = 0; i < kKeywordCount; ++i) {
        const KeywordSpec& k = kKeywords[i];
        // Each row may repeat the opcode before it or go up by one. A gap or a step back fails,
        // which keeps the table in the order OpcodeSpec and the enum count on.
        if (k.opcode < prev || k.opcode > prev + 1 || k.opcode >= kOpcodeCount) return false;
        prev = k.opcode;
        if (ParamBytes(k) != kParamBytes[k.opcode]) return false;  // both forms of 39 agree
        for (size_t f = 0; f < k.fieldCount; ++f) {
            const FieldSpec& fs = k.fields[f];
            // Also guards the index into args below, since arg counts from 1 and argCount itself
            // is the last valid value.
            if (fs.arg > k.argCount) return false;
            // Fields with no source, such as those from r() and z(), have no argument kind to
            // compare.
            if (fs.arg != 0) {
                Arg a = k.args[fs.arg - 1];
                bool key = fs.type == Field::Key;
                // Works both ways: a key field needs a name argument, and a name may feed nothing
                // but a key field. Mixing up Num and Flag is not detected.
                if (key != (a == Arg::Name)) return false;
            }
        }
    }
    // With single steps enforced above, ending on 76 shows that no later opcode is without a row.
    return prev == kOpcodeCount - 1;
}
}  // namespace detail
static_assert(detail::TableIsConsistent(), "opcode table is inconsistent");
// Thirteen 4-byte fields, 13 * 4 = 52. The condition pins this one size and does not compare it
// with the other opcodes.
static_assert(kParamBytes[OpZanzoStart] == 52, "largest instruction");
// Both come to 40 in different ways: 4 * 4 + 3 * 8 for _ThrowInfo, with keys at 16, 24 and 32, and
// 8 * 4 + 8 for _JumpIf, with its key at 32.
static_assert(kParamBytes[OpThrowInfo] == 40 && kParamBytes[OpJumpIf] == 40, "key layouts");

}  // namespace kro

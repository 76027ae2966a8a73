/*
 * Checks a compiled script image in full, then serves its sections by key through cursors. Bind
 * hashes the image and skips the check when address, size and hash are already in the registry;
 * otherwise ValidateKroImage must pass before the image is marked and registered. Select finds a
 * section in the sorted table, and Rewind points the in, out and loop cursors at its lists. The
 * script keeps a pointer into the caller's buffer, which must therefore outlive it.
 */
#include "actor/KDScript.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/NextDebug.h"

namespace {

// The images that passed validation: address, size and a hash of the bytes
// after the magic, so that a new image at a reused address is checked again.
struct ValidatedImage {
    const uint8_t* image;
    size_t size;
    uint64_t hash;
};

std::vector<ValidatedImage>& Registry() {
    static std::vector<ValidatedImage> r;
    return r;
}

uint64_t HashImage(const uint8_t* image, size_t size) {
    uint64_t h = 1469598103934665603ull;
    // Starts after the four magic bytes because Bind overwrites them; with them in the hash, a
    // bound image would look new at its next bind.
    for (size_t i = 4; i < size; ++i) {
        h ^= image[i];
        h *= 1099511628211ull;
    }
    return h;
}

bool IsRegistered(const uint8_t* image, size_t size, uint64_t hash) {
    for (const ValidatedImage& v : Registry())
        if (v.image == image && v.size == size && v.hash == hash) return true;
    return false;
}

// Bounded: an image that fell out is simply validated again.
constexpr size_t kRegistryLimit = 256;
size_t g_nextEvict = 0;

void Register(const uint8_t* image, size_t size, uint64_t hash) {
    std::vector<ValidatedImage>& r = Registry();
    for (ValidatedImage& v : r) {
        // One entry per address: a new image loaded at an old address takes over the stale entry.
        if (v.image == image) {
            v = {image, size, hash};
            return;
        }
    }
    if (r.size() < kRegistryLimit) {
        r.push_back({image, size, hash});
    } else {
        // When full, slots are overwritten in turn, 0 to 255 and then 0 again, so the registry
        // stays at 256 entries.
        r[g_nextEvict] = {image, size, hash};
        g_nextEvict = (g_nextEvict + 1) % kRegistryLimit;
    }
}

// Walks one list: every instruction inside the image, its count equal to
// its opcode's layout, ending in a Terminate.
KroError CheckList(const uint8_t* image, size_t size, uint32_t offset) {
    if (offset < kro::kHeaderSize || offset % 4 != 0) return KroError::ListOutside;
    size_t at = offset;
    for (;;) {
        // If the very first instruction header does not fit, the offset itself was bad; further
        // on, it means the list reached the end without a Terminate.
        if (at + kro::kInstHeader > size) return at == offset ? KroError::ListOutside : KroError::NoTerminator;
        kro::ScriptInstruction ins = kro::ReadInstruction(image + at);
        if (ins.opcode >= kro::kOpcodeCount) return KroError::BadOpcode;
        // With the sizes equal, a reader that goes by the opcode's layout and a walk that goes by
        // paramBytes arrive at the same next instruction.
        if (ins.paramBytes != kro::kParamBytes[ins.opcode]) return KroError::BadSize;
        if (at + kro::kInstHeader + ins.paramBytes > size) return KroError::NoTerminator;
        if (ins.opcode == kro::OpTerminate) return KroError::None;
        at += kro::kInstHeader + ins.paramBytes;
    }
}

}  // namespace

KroError ValidateKroImage(const uint8_t* image, size_t size) {
    if (!image) return KroError::Null;
    // Must come before ReadHeader, which would otherwise read past a short buffer.
    if (size < kro::kHeaderSize) return KroError::TooSmall;
    if (size > 0xFFFFFFFFull) return KroError::TooLarge;  // cursors hold 32-bit offsets
    kro::KROHeader h = kro::ReadHeader(image);
    // The bound magic passes too, since an image bound earlier comes back carrying it.
    if (std::memcmp(h.magic, kro::kMagic, 4) != 0 && std::memcmp(h.magic, kro::kBoundMagic, 4) != 0)
        return KroError::Magic;
    if (h.version != kro::kVersion) return KroError::Version;
    // Summed in 64 bits: in 32 bits, an offset of 0xFFFFFFF0 plus a 32-byte table would wrap to 16
    // and could pass the size check.
    uint64_t tableEnd = uint64_t(h.tableOffset) + uint64_t(h.sectionCount) * kro::kSectionSize;
    if (h.tableOffset < kro::kHeaderSize || h.tableOffset % 4 != 0 || tableEnd > size)
        return KroError::TableOutside;
    if (KroError e = CheckList(image, size, kro::kInitOffset); e != KroError::None) return e;
    ActionKey prev;
    for (uint32_t i = 0; i < h.sectionCount; ++i) {
        kro::KROSectionRecord s = kro::ReadSection(image + h.tableOffset + size_t(i) * kro::kSectionSize);
        // The lookup relies on ascending keys; equal neighbours pass, only a step down is refused.
        if (i > 0 && s.key < prev) return KroError::TableUnsorted;
        prev = s.key;
        for (uint32_t list : {s.in, s.out, s.loop})
            if (KroError e = CheckList(image, size, list); e != KroError::None) return e;
    }
    return KroError::None;
}

const char* KroErrorText(KroError e) {
    switch (e) {
        case KroError::None: return "ok";
        case KroError::Null: return "no image";
        case KroError::TooSmall: return "shorter than its header";
        case KroError::TooLarge: return "larger than 32-bit offsets reach";
        case KroError::Magic: return "wrong magic";
        case KroError::Version: return "wrong version";
        case KroError::TableOutside: return "section table outside the image";
        case KroError::TableUnsorted: return "section table not sorted";
        case KroError::ListOutside: return "instruction list outside the image";
        case KroError::BadOpcode: return "opcode out of range";
        case KroError::BadSize: return "parameter size differs from its opcode's";
        case KroError::NoTerminator: return "list runs past the end of the image";
    }
    return "?";
}

size_t GetValidatedKroImageCount() { return Registry().size(); }
void ForgetValidatedKroImages() { Registry().clear(); }

long FindScriptEntry(const uint8_t* table, uint32_t count, const ActionKey& key) {
    if (!table) return -1;
    return kro::FindSortedKey(count, key, [table](size_t i) {
        return ActionKey::FromBytes(table + i * kro::kSectionSize + kro::kSecKey);
    });
}

// ---------------------------------------------------------------------------

int CKDScriptData::Bind(void* imagePtr, size_t imageSize) {
    uint8_t* bytes = static_cast<uint8_t*>(imagePtr);
    // A buffer shorter than the header gets hash 0 and then fails validation, so it is never
    // registered.
    uint64_t hash = imageSize >= kro::kHeaderSize ? HashImage(bytes, imageSize) : 0;
    if (!IsRegistered(bytes, imageSize, hash)) {
        KroError e = ValidateKroImage(bytes, imageSize);
        if (e != KroError::None) {
            NextDebug::Printf("CKDScript: image refused: %s\n", KroErrorText(e));
            return -1;
        }
        // The in-place mark; the offsets themselves are never rewritten.
        std::memcpy(bytes, kro::kBoundMagic, 4);
        Register(bytes, imageSize, hash);
    }
    kro::KROHeader h = kro::ReadHeader(bytes);
    // The members are set only past the last failure exit, so a refused image leaves the former
    // binding in place.
    image = bytes;
    size = imageSize;
    initList = kro::kInitOffset;
    table = h.tableOffset;
    count = h.sectionCount;
    return 0;
}

int CKDScriptData::Open(void* imagePtr, size_t imageSize) {
    if (!imagePtr) return -1;
    return Bind(imagePtr, imageSize) == 0 ? 0 : -2;
}

uint32_t CKDScriptData::Find(const ActionKey& key) const {
    if (!image) return 0;
    long i = FindScriptEntry(image + table, count, key);
    // The result is a byte offset, not an index. Validation keeps the table behind the header, so
    // no record lies at offset 0 and 0 can mean none.
    return i < 0 ? 0 : table + uint32_t(i) * kro::kSectionSize;
}

CKDScript* CKDScript::Create(void* image, size_t size) {
    CKDScript* s = new (std::nothrow) CKDScript();
    if (!s) return nullptr;
    if (s->Bind(image, size) != 0) {
        delete s;
        return nullptr;
    }
    return s;
}

int CKDScript::Bind(void* image, size_t size) {
    if (!image || data.Open(image, size) != 0) return -1;
    // Only the Initialize list is attached here; the in, out and loop cursors wait for Select.
    initCursor.Reset(data.initList);
    return 0;
}

bool CKDScript::Has(const ActionKey& key) const { return data.Find(key) != 0; }

int CKDScript::Select(const ActionKey& key) {
    uint32_t rec = data.Find(key);
    if (!rec) {
        // A miss drops the selection, so Rewind then does nothing and GetCurrentName gives
        // kNotEntryKey; the cursors keep their last places.
        selected = 0;
        return -1;
    }
    selected = rec;
    Rewind();
    return 0;
}

void CKDScript::Rewind() {
    if (!selected) return;
    kro::KROSectionRecord s = kro::ReadSection(data.image + selected);
    inCursor.Reset(s.in);
    outCursor.Reset(s.out);
    loopCursor.Reset(s.loop);
}

ActionKey CKDScript::GetCurrentName() const {
    if (!selected) return kNotEntryKey;
    return ActionKey::FromBytes(data.image + selected + kro::kSecKey);
}

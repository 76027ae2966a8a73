// The compiled-script reader: binds a ".kro" image in place once, finds an
// action's section by its key and keeps the four list cursors that the
// interpreter walks. Offsets in the image stay offsets; cursors hold offsets
// too. Every image is validated in full at its first bind; which images
// passed is remembered outside their bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "actor/ActionFlags.h"

// A walk over one instruction list. Offsets from the start of the image;
// begin 0 means no list is attached (offset 0 is the header).
struct ScriptCursor {
    uint32_t begin = 0;
    uint32_t current = 0;
    int32_t index = 0;

    void Reset(uint32_t list) {
        begin = list;
        current = list;
        index = 0;
    }
    void Rewind() {
        current = begin;
        index = 0;
    }
    bool Attached() const { return begin != 0; }
};

class IKDScript {
public:
    IKDScript() = default;
    IKDScript(const IKDScript&) = delete;
    IKDScript& operator=(const IKDScript&) = delete;
    virtual ~IKDScript() = default;

    virtual int Bind(void* image, size_t size) = 0;
    virtual ScriptCursor* GetInitCursor() = 0;
    virtual ScriptCursor* GetInCursor() = 0;
    virtual ScriptCursor* GetOutCursor() = 0;
    virtual ScriptCursor* GetLoopCursor() = 0;
    virtual bool Has(const ActionKey& key) const = 0;
    virtual int Select(const ActionKey& key) = 0;
    virtual ActionKey GetCurrentName() const = 0;
    virtual void SaveLoopCursor() = 0;
    virtual void RestoreLoopCursor() = 0;
    // The bound image's bytes at a list offset; every instruction of a list
    // that a cursor walks lies inside the image.
    virtual const uint8_t* At(uint32_t offset) const = 0;

    int32_t refCount = 1;
};

// The binding of one image.
class CKDScriptData {
public:
    virtual ~CKDScriptData() = default;

    // -1 for a null image, -2 when the image does not validate, else 0.
    int Open(void* image, size_t size);
    int Bind(void* image, size_t size);
    // Section record offset, or 0 when the key has none.
    uint32_t Find(const ActionKey& key) const;

    const uint8_t* image = nullptr;
    size_t size = 0;
    uint32_t initList = 0;  // offset of the Initialize list
    uint32_t table = 0;     // offset of the first section record
    uint32_t count = 0;
};

class CKDScript final : public IKDScript {
public:
    // Null when the image is null or does not validate.
    static CKDScript* Create(void* image, size_t size);

    CKDScript() = default;

    int Bind(void* image, size_t size) override;
    ScriptCursor* GetInitCursor() override { return &initCursor; }
    ScriptCursor* GetInCursor() override { return &inCursor; }
    ScriptCursor* GetOutCursor() override { return &outCursor; }
    ScriptCursor* GetLoopCursor() override { return &loopCursor; }
    bool Has(const ActionKey& key) const override;
    int Select(const ActionKey& key) override;
    ActionKey GetCurrentName() const override;
    void SaveLoopCursor() override { savedLoopCursor = loopCursor; }
    void RestoreLoopCursor() override { loopCursor = savedLoopCursor; }
    const uint8_t* At(uint32_t offset) const override { return data.image + offset; }
    void Rewind();

    const CKDScriptData& Data() const { return data; }

    CKDScriptData data;
    ScriptCursor loopCursor, inCursor, outCursor, initCursor;
    uint32_t selected = 0;  // section record offset, 0 for none
    ScriptCursor savedLoopCursor;
};

// The section record search over a sorted table; -1 when not found (an
// empty table reads no record).
long FindScriptEntry(const uint8_t* table, uint32_t count, const ActionKey& key);

// Why an image was refused (for reports and tests).
enum class KroError {
    None,
    Null,
    TooSmall,
    TooLarge,
    Magic,
    Version,
    TableOutside,
    TableUnsorted,
    ListOutside,
    BadOpcode,
    BadSize,
    NoTerminator,
};
// Checks an image without touching it.
KroError ValidateKroImage(const uint8_t* image, size_t size);
const char* KroErrorText(KroError e);

// The set of images that passed validation, keyed by address, size and
// content; a second bind of the same bytes reuses the result.
size_t GetValidatedKroImageCount();
void ForgetValidatedKroImages();

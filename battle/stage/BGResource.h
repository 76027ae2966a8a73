// The stage file and what the stage keeps of it. The file is a pack of six
// members: the object table ("BMO "), the models, the motion pool, the
// compiled scripts, one motion list ("BMA ") per model and the copy lists
// ("BCP "). The image is used in place: models are built from it, motions
// added from it, copy lists read from it; offsets stay offsets and every
// record is reached through a checked accessor. A header that passed is
// marked (its magic in lower case); which headers this resource validated is
// kept here, not in the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "actor/ActionFlags.h"
#include "engine/NextFile.h"

class CNextAffModelManager;
class CNextGraphic;

namespace stagefile {
constexpr uint32_t kMemberCount = 6;
constexpr uint32_t kVersion = 256;
constexpr size_t kHeaderSize = 16;
constexpr size_t kObjectRecordSize = 32;
constexpr size_t kCopyRecordSize = 64;
constexpr uint32_t Tag(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kObjectMagic = Tag('B', 'M', 'O', ' ');
constexpr uint32_t kMotionListMagic = Tag('B', 'M', 'A', ' ');
constexpr uint32_t kCopyListMagic = Tag('B', 'C', 'P', ' ');
constexpr uint32_t Lower(uint32_t magic) { return magic | 0x20202020u; }
}  // namespace stagefile

namespace StageObjectFlag {
enum : uint32_t { ClipOff = 1, Fog = 2, ZComp = 4, ZIgnore = 8 };
}

struct StageObjectRecord {
    ActionKey name;
    int32_t script = -1;
    int32_t copyList = -1;
    uint32_t flags = 0;
};

struct StageCopyRecord {
    float position[3] = {};
    float rotation[3] = {};
    float scale[3] = {1, 1, 1};
    int32_t script = -1;
};

// One copy list: where its records lie in the file image, checked at Build.
struct StageCopyList {
    const uint8_t* records = nullptr;
    int32_t count = 0;

    // The record j; false outside 0..count-1.
    bool Record(int32_t j, StageCopyRecord* out) const;
};

// A script image copied out of the file; shared by the objects whose
// scripts are bound to it, so it outlives the stage if one of them does.
using StageScriptImage = std::shared_ptr<std::vector<uint8_t>>;

class BGResource {
public:
    BGResource();
    virtual ~BGResource();
    BGResource(const BGResource&) = delete;
    BGResource& operator=(const BGResource&) = delete;

    // 1 when built, 0 on the first failed check (what was built so far stays).
    int Build(CNextGraphic* graphic);
    // Detaches and frees the models, the script images, the copy lists, the
    // records and the file image.
    void Unload();

    // The file image the loader reads into.
    NextBuffer& FileImage() { return file_; }
    // Takes a copy of bytes as the file image (tests, tools).
    void SetFileImage(const uint8_t* data, size_t size);

    int32_t ModelCount() const { return int32_t(models_.size()); }
    CNextAffModelManager* Model(int32_t i) const;
    int32_t ObjectCount() const { return int32_t(records_.size()); }
    const StageObjectRecord* Record(int32_t i) const;
    // Null for none, and for an index outside the file's copy lists.
    const StageCopyList* CopyList(int32_t object) const;
    // Null when the file has none.
    const StageScriptImage& StageScript() const { return stageScript_; }
    int32_t ObjectScriptCount() const { return int32_t(objectScripts_.size()); }
    // Null outside 0..count-1.
    StageScriptImage ObjectScript(int32_t index) const;

    // Whether this resource validated the header at that address.
    bool WasValidated(const uint8_t* header) const;

private:
    bool BuildObjectTable(const uint8_t* member, uint32_t size, int32_t* count);
    bool BuildModels(CNextGraphic* graphic, uint8_t* pack, uint32_t size, int32_t n);
    bool BuildScripts(const uint8_t* pack, uint32_t size);
    bool BuildMotionLists(uint8_t* pack, uint32_t size, int32_t n, uint8_t* pool, uint32_t poolSize);
    bool BuildCopyLists(uint8_t* pack, uint32_t size, int32_t n);
    void MarkValidated(uint8_t* header, uint32_t magic);

    NextBuffer file_;
    std::vector<std::unique_ptr<CNextAffModelManager>> models_;
    std::vector<StageScriptImage> objectScripts_;
    std::vector<StageCopyList> copyLists_;  // per object; count 0 and null records for none
    std::vector<uint8_t> hasCopyList_;
    StageScriptImage stageScript_;
    std::vector<StageObjectRecord> records_;
    std::vector<StageObjectRecord> pendingRecords_;  // read at step 2, kept once the file passed
    std::vector<const uint8_t*> validated_;
};

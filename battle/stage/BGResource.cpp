/*
 * Turns the bytes of a stage file into the tables a stage reads, refusing the file at the first
 * check that fails. Build goes from the object table to the models, the scripts, the motion lists
 * and the copy lists. That order carries data: the table's count n fixes how many models and
 * motion lists there must be, motions are added to skeletons of models already built, and copy
 * lists are chosen by an index in the records read first. Models, motions and copy lists work on
 * the file image itself, so the image has to live as long as they do.
 */
#include "battle/stage/BGResource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/NextBlob.h"
#include "engine/NextBytes.h"
#include "engine/NextDebug.h"
#include "engine/NextModel.h"

namespace {

using NextBytes::ReadF32;
using NextBytes::ReadU32;
using NextBytes::WriteU32;

// A list header {magic, version, offset, count} whose count records of
// recordSize bytes lie inside the member.
struct ListHeader {
    uint32_t magic = 0;
    uint32_t version = 0;
    uint32_t offset = 0;
    // Signed, so a stored count with its top bit set reads as negative and is refused.
    int32_t count = 0;
};

// The caller gives the record size, since the header does not hold it. With offset 16, count 3 and
// 64-byte records the member must have at least 16 + 192 = 208 bytes. On false, out may already be
// partly or wholly filled and must not be used.
bool ReadListHeader(const uint8_t* member, uint32_t size, size_t recordSize, ListHeader* out) {
    if (!member || size < stagefile::kHeaderSize) return false;
    out->magic = ReadU32(member);
    out->version = ReadU32(member + 4);
    out->offset = ReadU32(member + 8);
    out->count = static_cast<int32_t>(ReadU32(member + 12));
    if (out->count < 0) return false;
    // The sum is made in 64 bits: in 32 bits an offset of 0xFFFFFFF0 plus 32 bytes would wrap to
    // 16 and pass the test.
    const uint64_t end = uint64_t{out->offset} + uint64_t(out->count) * recordSize;
    return end <= size;
}

int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(ReadU32(p)); }

}  // namespace

// Reads by fixed byte offsets: position at 8, rotation at 20, scale at 32 and script at 44, so
// record 2 has its position at byte 136 of the list. On false, out is left untouched.
bool StageCopyList::Record(int32_t j, StageCopyRecord* out) const {
    if (!records || j < 0 || j >= count || !out) return false;
    const uint8_t* r = records + size_t(j) * stagefile::kCopyRecordSize;
    for (int k = 0; k < 3; ++k) {
        out->position[k] = ReadF32(r + 8 + 4 * k);
        out->rotation[k] = ReadF32(r + 20 + 4 * k);
        out->scale[k] = ReadF32(r + 32 + 4 * k);
    }
    out->script = ReadI32(r + 44);
    return true;
}

BGResource::BGResource() = default;

BGResource::~BGResource() { Unload(); }

// Models go before the file image because they and their motions were built on its bytes. Each one
// is released first and then deleted when the vector drops its pointer.
void BGResource::Unload() {
    for (auto& m : models_)
        if (m) m->Release();
    models_.clear();
    objectScripts_.clear();
    copyLists_.clear();
    hasCopyList_.clear();
    records_.clear();
    // This drops only the resource's own share; another holder of the same image keeps the bytes
    // alive.
    stageScript_.reset();
    // Marks are kept by address, and a later image may be allocated at the same one, so old marks
    // must not outlive this image.
    validated_.clear();
    NextBuffer::Free(&file_);
}

// The old image is freed before the new input is looked at, so a refused input or a failed
// allocation does not keep the old bytes.
void BGResource::SetFileImage(const uint8_t* data, size_t size) {
    NextBuffer::Free(&file_);
    // The upper limit is the largest value the signed 32-bit size field can hold.
    if (!data || size == 0 || size > 0x7FFFFFFF) return;
    file_.data = static_cast<uint8_t*>(std::malloc(size));
    if (!file_.data) return;
    std::memcpy(file_.data, data, size);
    file_.size = static_cast<int32_t>(size);
}

CNextAffModelManager* BGResource::Model(int32_t i) const {
    return i >= 0 && i < ModelCount() ? models_[size_t(i)].get() : nullptr;
}

const StageObjectRecord* BGResource::Record(int32_t i) const {
    return i >= 0 && i < ObjectCount() ? &records_[size_t(i)] : nullptr;
}

// A list with no records still gives a non-null pointer; hasCopyList_ is what tells it from an
// object without a list. One size test serves both vectors, as they are always assigned the same
// length. The pointer reaches into copyLists_ and ends with Unload.
const StageCopyList* BGResource::CopyList(int32_t object) const {
    if (object < 0 || object >= int32_t(copyLists_.size()) || !hasCopyList_[size_t(object)]) return nullptr;
    return &copyLists_[size_t(object)];
}

// Returns a share of its own, so the caller may keep the image after Unload.
StageScriptImage BGResource::ObjectScript(int32_t index) const {
    return index >= 0 && index < ObjectScriptCount() ? objectScripts_[size_t(index)] : nullptr;
}

bool BGResource::WasValidated(const uint8_t* header) const {
    return std::find(validated_.begin(), validated_.end(), header) != validated_.end();
}

// Setting bit 0x20 in each byte turns "BMO " into "bmo "; the space already has that bit. The
// change is made in the file image, so a later look at the same header finds the marked form.
void BGResource::MarkValidated(uint8_t* header, uint32_t magic) {
    WriteU32(header, stagefile::Lower(magic));
    validated_.push_back(header);
}

int BGResource::Build(CNextGraphic* graphic) {
    if (!file_.data || file_.size <= 0) return 0;
    const NextBlob::View file = NextBlob::Relocate(file_.data, size_t(file_.size));
    if (!file || file.Count() < stagefile::kMemberCount) {
        NextDebug::Printf("BGResource: the stage file is not a pack of six members\n");
        return 0;
    }
    int32_t n = 0;
    // Members are taken in order of need, not of position: the scripts (3) come before the motion
    // pool (2), which is passed along with the motion lists (4) that index it.
    const NextBlobEntry objects = file.Entry(0);
    if (!BuildObjectTable(file.MutableData(0), objects.size, &n)) return 0;
    const NextBlobEntry models = file.Entry(1);
    if (!BuildModels(graphic, file.MutableData(1), models.size, n)) return 0;
    const NextBlobEntry scripts = file.Entry(3);
    if (!BuildScripts(scripts.data, scripts.size)) return 0;
    const NextBlobEntry pool = file.Entry(2);
    const NextBlobEntry lists = file.Entry(4);
    if (!BuildMotionLists(file.MutableData(4), lists.size, n, file.MutableData(2), pool.size)) return 0;
    const NextBlobEntry copies = file.Entry(5);
    if (!BuildCopyLists(file.MutableData(5), copies.size, n)) return 0;
    return 1;
}

bool BGResource::BuildObjectTable(const uint8_t* member, uint32_t size, int32_t* count) {
    ListHeader h;
    if (!ReadListHeader(member, size, stagefile::kObjectRecordSize, &h)) return false;
    // A lower-case magic passes only when this resource marked it.
    const bool marked = h.magic == stagefile::Lower(stagefile::kObjectMagic) && WasValidated(member);
    if ((h.magic != stagefile::kObjectMagic && !marked) || h.version != stagefile::kVersion) {
        NextDebug::Printf("BGResource: the object table is not a \"BMO \" of version 256\n");
        return false;
    }
    if (!marked) MarkValidated(const_cast<uint8_t*>(member), stagefile::kObjectMagic);
    // Records wait here until the copy lists have passed too, so Record and ObjectCount do not
    // show the objects of a file that fails midway.
    pendingRecords_.clear();
    for (int32_t i = 0; i < h.count; ++i) {
        const uint8_t* r = member + h.offset + size_t(i) * stagefile::kObjectRecordSize;
        StageObjectRecord rec;
        // The name is a fixed field of eight bytes, copied whole without looking for a terminator.
        std::memcpy(rec.name.name, r, 8);
        rec.script = ReadI32(r + 8);
        rec.copyList = ReadI32(r + 12);
        rec.flags = ReadU32(r + 16);
        pendingRecords_.push_back(rec);
    }
    *count = h.count;
    return true;
}

// Model i belongs to object i, which is why the counts must be equal and why a slot is pushed even
// for an empty entry.
bool BGResource::BuildModels(CNextGraphic* graphic, uint8_t* pack, uint32_t size, int32_t n) {
    const NextBlob::View models = NextBlob::Relocate(pack, size);
    if (!models || models.Count() != uint32_t(n)) {
        NextDebug::Printf("BGResource: the model pack does not hold one model per object\n");
        return false;
    }
    models_.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        auto model = std::unique_ptr<CNextAffModelManager>(new (std::nothrow) CNextAffModelManager);
        if (!model) return false;
        const NextBlobEntry e = models.Entry(uint32_t(i));
        // A model that does not build stays empty: its object draws nothing.
        if (e) model->CreateFromNxb(graphic, i, e.data, e.size);
        models_.push_back(std::move(model));
    }
    return true;
}

// Entry 0 is the stage script and entry i becomes object script i - 1, so a pack of four gives
// object scripts 0 to 2.
bool BGResource::BuildScripts(const uint8_t* pack, uint32_t size) {
    const NextBlob::View scripts = NextBlob::GetData(pack, size);
    if (!scripts) return false;
    // With no member there is no stage script and no object script.
    for (uint32_t i = 0; i < scripts.Count(); ++i) {
        const NextBlobEntry e = scripts.Entry(i);
        // The bytes are copied because script images can outlive the file image.
        auto image = std::make_shared<std::vector<uint8_t>>(e.data, e.data + e.size);
        // An empty entry 0 means no stage script, but an empty later entry keeps its slot, or the
        // indexes after it would shift.
        if (i == 0)
            stageScript_ = e.size ? std::move(image) : nullptr;
        else
            objectScripts_.push_back(std::move(image));
    }
    return true;
}

bool BGResource::BuildMotionLists(uint8_t* pack, uint32_t size, int32_t n, uint8_t* poolPack, uint32_t poolSize) {
    const NextBlob::View lists = NextBlob::Relocate(pack, size);
    const NextBlob::View pool = NextBlob::Relocate(poolPack, poolSize);
    if (!lists || !pool || lists.Count() != uint32_t(n)) {
        NextDebug::Printf("BGResource: the motion lists do not match the objects\n");
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* list = lists.MutableData(uint32_t(i));
        ListHeader h;
        if (!ReadListHeader(list, lists.Entry(uint32_t(i)).size, 4, &h)) return false;
        const bool marked = h.magic == stagefile::Lower(stagefile::kMotionListMagic) && WasValidated(list);
        if ((h.magic != stagefile::kMotionListMagic && !marked) || h.version != stagefile::kVersion) return false;
        if (h.count == 0) continue;
        if (!marked) MarkValidated(list, stagefile::kMotionListMagic);
        // BuildModels has left exactly n models, so i fits. The pointer may be null; the indexes
        // are then still checked, but no motion is added.
        CNextKineticData* skeleton = models_[size_t(i)]->Kinetic().GetData();
        for (int32_t k = 0; k < h.count; ++k) {
            const int32_t index = ReadI32(list + h.offset + size_t(k) * 4);
            if (index < 0 || uint32_t(index) >= pool.Count()) return false;
            const NextBlobEntry motion = pool.Entry(uint32_t(index));
            if (skeleton && motion) skeleton->AddMotion(pool.MutableData(uint32_t(index)), motion.size, true);
        }
    }
    return true;
}

bool BGResource::BuildCopyLists(uint8_t* pack, uint32_t size, int32_t n) {
    const NextBlob::View lists = NextBlob::Relocate(pack, size);
    if (!lists) return false;
    copyLists_.assign(size_t(n), StageCopyList{});
    hasCopyList_.assign(size_t(n), 0);
    for (int32_t i = 0; i < n; ++i) {
        // Several objects may name the same list. The first finds the upper-case magic and marks
        // it; the next finds the lower-case form and gets the same records.
        const int32_t index = pendingRecords_[size_t(i)].copyList;
        // An index outside the file's lists counts as none.
        if (index < 0 || uint32_t(index) >= lists.Count()) continue;
        uint8_t* list = lists.MutableData(uint32_t(index));
        ListHeader h;
        if (!ReadListHeader(list, lists.Entry(uint32_t(index)).size, stagefile::kCopyRecordSize, &h)) return false;
        if (h.version != stagefile::kVersion) return false;
        if (h.magic == stagefile::kCopyListMagic)
            MarkValidated(list, stagefile::kCopyListMagic);
        else if (h.magic != stagefile::Lower(stagefile::kCopyListMagic))
            return false;
        copyLists_[size_t(i)] = {list + h.offset, h.count};
        hasCopyList_[size_t(i)] = 1;
    }
    // The last step: only now do the records become visible through the accessors.
    records_ = std::move(pendingRecords_);
    pendingRecords_.clear();
    return true;
}

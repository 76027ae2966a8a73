/*
 * Builds the face part of a model record and tears down what a player's resource holds.
 * BuildFaceRecord turns loaded file buffers into a table pointer and textures. Release empties
 * both records, then drops the files, banks, opponent and, last, the effect factory. Pointers
 * released here are set to null, so the destructor can call Release again after an explicit call.
 */
#include "actor/PlayerResource.h"

#include "actor/CollisionSet.h"
#include "actor/FighterServices.h"
#include "actor/KDScript.h"
#include "actor/MotionEvent.h"
#include "records/LeBytes.h"
#include "engine/NextModel.h"
#include "engine/NextSoundBank.h"
#include "engine/NextTex.h"

namespace {

void ReleaseTexture(INextTex*& tex) {
    if (tex) tex->Release();
    tex = nullptr;
}

void ReleaseRecord(PlayerModelRecord& r) {
    // The sets refer to the model's skeleton: they go first.
    r.attackSets.clear();
    r.bodySets.clear();
    r.motionEvents.clear();
    ReleaseScript(r.script);
    r.model.reset();
    ReleaseTexture(r.faceTexture);
    ReleaseTexture(r.faceUvTexture);
    r.faceHeader = 0;
    // Points into faceTableFile, which is freed below, so the pointer and its size have to go with
    // it.
    r.faceTable = nullptr;
    r.faceTableSize = 0;
    r.faceColumns = r.faceRows = 0;
    for (NextBuffer* b : {&r.scriptFile, &r.motionFile, &r.faceTableFile, &r.faceTextureFile, &r.faceUvFile})
        NextBuffer::Free(b);
    r.modelQueued = false;
}

constexpr int32_t kFaceTableHeader = 16;

bool Arrived(const NextBuffer& b) { return b.data && b.size > 0; }

INextTex* MakeTexture(INextTexManager* textures, const NextBuffer& file, const char* name) {
    // Null when the manager is missing or the file has not loaded; BuildFaceRecord makes only
    // textures that are still null, so a later call can fill the gap.
    if (!textures || !Arrived(file)) return nullptr;
    return textures->LoadFromMemory(file.data, static_cast<size_t>(file.size), name, false);
}

}  // namespace

void BuildFaceRecord(PlayerModelRecord& r, INextTexManager* textures) {
    if (Arrived(r.faceTableFile) && r.faceTableFile.size >= kFaceTableHeader) {
        r.faceHeader = le::GetI32(r.faceTableFile.data, 4);
        // Borrowed from the file buffer, not copied. A 48-byte file leaves a 32-byte body; one of
        // exactly 16 bytes leaves a non-null pointer with size 0.
        r.faceTable = r.faceTableFile.data + kFaceTableHeader;
        r.faceTableSize = static_cast<size_t>(r.faceTableFile.size - kFaceTableHeader);
        r.faceColumns = le::GetI32(r.faceTableFile.data, 8);
        r.faceRows = le::GetI32(r.faceTableFile.data, 12);
    }
    // Without a graphics context (headless) the fighter has no face
    // textures; the face table still drives its face keys.
    if (!r.faceTexture) r.faceTexture = MakeTexture(textures, r.faceTextureFile, "face.bin");
    if (!r.faceUvTexture) r.faceUvTexture = MakeTexture(textures, r.faceUvFile, "facevmap.bin");
}

void ReleaseScript(CKDScript*& script) {
    if (script && --script->refCount <= 0) delete script;
    script = nullptr;
}

PlayerResource::PlayerResource() = default;

PlayerResource::~PlayerResource() { Release(); }

void PlayerResource::Release() {
    for (PlayerModelRecord& r : models) ReleaseRecord(r);
    NextBuffer::Free(&seFile);
    NextBuffer::FreeArray(voiceFiles, kVoiceBanks);
    for (auto& bank : voiceBanks) bank.reset();
    if (think) {
        think->Destroy();
        delete think;
        think = nullptr;
    }
    seBank.reset();
    // Last: Release deletes the factory itself; effects still playing keep
    // their definitions and create no children once it is gone.
    if (effectFactory) {
        effectFactory->Release();
        effectFactory = nullptr;
    }
}

#include "actor/PlayerResource.h"

#include "actor/CollisionSet.h"
#include "actor/FighterServices.h"
#include "actor/KDScript.h"
#include "actor/MotionEvent.h"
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
    r.faceTable = nullptr;
    r.faceTableSize = 0;
    for (NextBuffer* b : {&r.scriptFile, &r.motionFile, &r.faceTableFile, &r.faceTextureFile, &r.faceUvFile})
        NextBuffer::Free(b);
    r.modelQueued = false;
}

}  // namespace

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

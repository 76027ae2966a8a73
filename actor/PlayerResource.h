// PlayerResource: one player's loaded fighter data. Two model records (the
// fighter's and the companion's), the sound-effect bank and three voice
// banks, the character's effect factory and computer opponent (null objects
// until those parts of the game exist), and the loaded files they were
// built from. The player manager queues the files and builds the objects in
// stages (actor/PlayerManager.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/NextFile.h"

class CCollision;
class CKDScript;
class CMotionEvent;
class CNextAffModelManager;
class CNextSoundBank;
class INextTex;
class ICharaEffectFactory;  // actor/FighterServices.h
class ICpuThink;            // actor/FighterServices.h

// One model record: the model with its skeleton, the compiled script, and
// per motion number the attack set, the body set and the motion events.
struct PlayerModelRecord {
    std::unique_ptr<CNextAffModelManager> model;
    CKDScript* script = nullptr;  // reference-counted; released by Release
    std::vector<std::unique_ptr<CCollision>> attackSets;
    std::vector<std::unique_ptr<CCollision>> bodySets;
    std::vector<std::unique_ptr<CMotionEvent>> motionEvents;
    INextTex* faceTexture = nullptr;
    INextTex* faceUvTexture = nullptr;
    int32_t faceHeader = 0;           // second word of the face table
    const uint8_t* faceTable = nullptr;  // 16 bytes into the face table file
    size_t faceTableSize = 0;            // bytes from faceTable to the file's end
    // The face texture's grid of expression cells (the table's third and
    // fourth header words; 0 when the texture is one face).
    int32_t faceColumns = 0, faceRows = 0;
    // Loaded files: compiled script, motion pack, face table, face texture,
    // face UV texture.
    NextBuffer scriptFile{};
    NextBuffer motionFile{};
    NextBuffer faceTableFile{};
    NextBuffer faceTextureFile{};
    NextBuffer faceUvFile{};
    bool modelQueued = false;  // a model file was queued for this record

    // The collision sets and events of a motion number; null outside the
    // vectors (a motion the pack does not have).
    const CCollision* AttackSet(int32_t motion) const;
    const CCollision* BodySet(int32_t motion) const;
    const CMotionEvent* Events(int32_t motion) const;
    // The face table's value of a face key (8 characters packed as the motion
    // events pack them); false when the table lacks it.
    bool FaceValue(int64_t key, int32_t* value) const;
};

class INextTexManager;

// The face of a record from its loaded files: the table's header word and
// body (a table shorter than its 16-byte header is none), and the face and
// face UV textures (face.bin, facevmap.bin) through the texture manager;
// none without one. Textures already made are kept.
void BuildFaceRecord(PlayerModelRecord& r, INextTexManager* textures);

// Drops one reference of a compiled script (deleted at the last) and clears
// the pointer.
void ReleaseScript(CKDScript*& script);

class PlayerResource {
public:
    static constexpr int kRecords = 2;
    static constexpr int kVoiceBanks = 3;

    PlayerResource();
    virtual ~PlayerResource();
    PlayerResource(const PlayerResource&) = delete;
    PlayerResource& operator=(const PlayerResource&) = delete;

    // Frees every built object and every loaded file; the record is empty
    // afterwards and may be loaded again.
    void Release();

    PlayerModelRecord models[kRecords];
    std::unique_ptr<CNextSoundBank> seBank;
    std::unique_ptr<CNextSoundBank> voiceBanks[kVoiceBanks];
    // The character's effect factory and computer opponent; null (and the
    // callers skip them) until those parts of the game exist. Release ends
    // the factory with its Release (which deletes it), and runs the
    // opponent's Destroy, then deletes it.
    ICharaEffectFactory* effectFactory = nullptr;
    ICpuThink* think = nullptr;
    NextBuffer seFile{};
    NextBuffer voiceFiles[kVoiceBanks]{};
};

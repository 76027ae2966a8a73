// The generated fighters: every character's model (a figure of boxes with a
// torso, a head, two arms and two legs, in the class's own build, head,
// clothes and props, FighterLooks.h), one key animation per motion number of
// its action script (the common motions, then one per own key of its table
// in data/fighters), per motion an attack collision set, a body collision
// set and a motion-event list packed as the motion pack, small generated
// sound banks (three voice banks and one sound-effect bank) and its
// generated action-script source.
//
// Body bones (authored facing -x, units as the stage's, heights of the
// common build; a class's build scales them):
//   0 root  at the origin        4 arm   front shoulder (0, 9.6, near side)
//   1 hips  (0, 5)               5 hand  front wrist: child of the forearm
//   2 chest (0, 8)               6 foot  front ankle (0, 0): child of the shin
//   3 head  (0, 11)
// Bones 7 to 146 are chain and emitter bones in chains of three (hanging
// from the hips, chest and head in turn), each at its own rest position;
// the chains a class's cloth simulation swings hang as its cloth from their
// anchor instead (the Captain's cloak, Souryo's sash, the Assassin's scarf,
// the Gunner's coat tail, the Dancer's ribbons of hair), each link's axes as
// the simulation frames it. Bones 147 on are the rest of the limbs, then one
// skin bone on each of bones 1 to 6 (at its origin, unposed), then the
// cloak's hold (a cloak without cloth chains is skinned to the chest, the
// upper arms, the hips and this hold, which follows a thigh only as it
// swings back, so the cloak stays behind the legs): the body mesh
// is skinned to bones 147 on (the skeleton's last palette run), with a face
// quad on the head whose material is the face; each piece of cloth is a mesh
// of its own after the masks, skinned to its chains.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/AcbWriter.h"
#include "tools/kit/FighterScript.h"
#include "tools/kit/Kit.h"
#include "tools/kit/MebWriter.h"
#include "tools/kit/ModelWriter.h"

namespace fighter {

enum Bone : int32_t { kRoot, kHips, kChest, kHead, kArm, kHand, kFoot, kBodyBones };
constexpr int32_t kChainEnd = 147;
enum LimbBone : int32_t {
    kForearm = kChainEnd,  // front elbow, child of the arm
    kArm2,                 // back shoulder, elbow, wrist
    kForearm2,
    kHand2,
    kThigh,  // front hip joint, knee (the foot is the front ankle)
    kShin,
    kThigh2,  // back hip joint, knee, ankle
    kShin2,
    kFoot2,
    kSkinHips,  // skin bones of bones 1 to 6
    kSkinChest,
    kSkinHead,
    kSkinArm,
    kSkinHand,
    kSkinFoot,
    kCloakHold,  // between the hip joints: turns as the thigh that swings farther back
    kLimbEnd,
};
constexpr int32_t kBoneCount = kLimbEnd;

enum class Posture : uint8_t { Standing, Crouching, Airborne, Lying };

// One motion of the sample: its length in frames, its posture and, for an
// attack, the frames from which and up to which the striking limb's sphere
// (StrikeBone) is out.
struct MotionInfo {
    const char* name;
    uint32_t length;
    Posture posture;
    uint32_t attackFrom;  // 0: no attack
    uint32_t attackTo;
};

constexpr float kHandRadius = 1.5f;
constexpr float kBodyRadius = 2.5f;
constexpr float kHeadRadius = 1.5f;
constexpr float kCrouchDrop = 2.0f;

// The common motions, indexed by the motion numbers of the common actions.
const std::vector<MotionInfo>& Motions();
// The common motions, then one per own key of the table.
std::vector<MotionInfo> MotionsOf(const kit::FighterTable& table);

// The bone that strikes in an attack motion: the front foot for the kicks
// (a name ending in 'b'), else the front hand.
Bone StrikeBone(const MotionInfo& m);

// Character numbers as the roster's (0 to 13), the boss 14, the dog 15.
kit::Bytes Skeleton(int chara = 0);  // the "KNTC" chunk
// ".nxb" with one mesh that carries the skeleton (the boxes, the face quad
// and the cloth near the limb bones), then maskMeshes hidden mask meshes
// (numbers 1 on) over the face, then one mesh per other piece of cloth; in
// the colours of a variant. Material 1 is the face (its own texture the
// normal face alone).
kit::Bytes ModelFile(int32_t maskMeshes = 0);
kit::Bytes ModelFile(int chara, int variant, int32_t maskMeshes = 0);
// The model ModelFile writes.
kit::NxbModel Model(int chara, int variant, int32_t maskMeshes = 0);
// The RGB colours of a figure's boxes (as its model's vertices carry them).
std::vector<uint32_t> FigureColours(int chara, int variant);
// The colours of a figure's cloth on its cloth chains (a cloak, a sash, ...),
// then of a cloak skinned to its body, drawn unlit like the boxes; none for a
// class without either.
std::vector<uint32_t> ClothColours(int chara, int variant);
// The masks of character 2's model (meshes 0 to 42 in all).
constexpr int32_t kSouryoMasks = 42;
kit::Bytes MotionImage(uint32_t motion);
std::vector<kit::AcbKey> AttackKeys(uint32_t motion);
std::vector<kit::AcbKey> BodyKeys(uint32_t motion);
std::vector<kit::MebRecord> Events(uint32_t motion);
kit::Bytes MotionImage(const MotionInfo& m, int chara = 0);
std::vector<kit::AcbKey> AttackKeys(const MotionInfo& m);
std::vector<kit::MebRecord> Events(const MotionInfo& m);
// n key animations, n attack sets, n body sets, n event lists.
kit::Bytes MotionPack();
kit::Bytes MotionPack(const std::vector<MotionInfo>& motions, int chara = 0);

// Sounds per voice bank: enough for the largest voice number a class plays.
constexpr int kVoiceSounds = 46;
constexpr int kEffectSounds = 6;
// Voice bank 0..2 ("00.bin".."02.bin") or the sound-effect bank (3, "03.bin").
kit::Bytes SoundBank(int bank);

struct OutputFile {
    std::string path;  // relative to the data tree's root, "data/chara/..."
    kit::Bytes bytes;
};
// Every file of the sample fighter "yusya" (common motions only) with the
// path the resource loader reads it from.
std::vector<OutputFile> Files();

// The roster's folders: character 14 shares character 10's folder, motions
// and sound banks, with a script and a model folder ("model/boss") of its
// own; character 11's companion has the folder "dog" inside its own.
struct Character {
    const char* folder;
    const char* base;
};
constexpr int kCharacters = 15;
const Character& CharacterOf(int chara);
// The files of a character with its table (the script source is not among
// them: ScriptSource); the companion's, common actions only.
std::vector<OutputFile> CharacterFiles(int chara, const kit::FighterTable& table);
std::vector<OutputFile> CompanionFiles();
// The generated script source of a character (companion: the dog's) and the
// path its compiled script has in the data tree, with ".krt".
std::string ScriptSource(int chara, const kit::FighterTable& table);
std::string ScriptSourcePath(int chara, bool companion);

}  // namespace fighter

// The generated sample fighter "yusya": a seven-bone skeleton in a model file
// without geometry, one key animation per motion number of its action
// script, per motion an attack collision set, a body collision set and a
// motion-event list packed as the fighter's motion pack, and small generated
// sound banks (three voice banks and one sound-effect bank).
//
// Bones (authored facing -x, units as the stage's):
//   0 root  at the origin        4 arm   (-2, 8): child of chest
//   1 hips  (0, 5)               5 hand  (-4, 8): child of arm
//   2 chest (0, 8)               6 foot  (0, 0): child of hips
//   3 head  (0, 11)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/AcbWriter.h"
#include "tools/kit/Kit.h"
#include "tools/kit/MebWriter.h"

namespace fighter {

enum Bone : int32_t { kRoot, kHips, kChest, kHead, kArm, kHand, kFoot, kBoneCount };

enum class Posture : uint8_t { Standing, Crouching, Airborne, Lying };

// One motion of the sample: its length in frames, its posture and, for an
// attack, the frames from which and up to which the hand's sphere is out.
struct MotionInfo {
    const char* name;
    uint32_t length;
    Posture posture;
    uint32_t attackFrom;  // 0: no attack
    uint32_t attackTo;
};

constexpr float kHandRadius = 1.5f;
constexpr float kHandReach = 2.0f;  // how far the attack motions push the hand out
constexpr float kBodyRadius = 2.5f;
constexpr float kHeadRadius = 1.5f;
constexpr float kCrouchDrop = 2.0f;
constexpr float kLyingDrop = 4.0f;
constexpr float kWindUpDegrees = 40.0f;  // the arm's raise before an attack

// Indexed by the motion numbers of the fighter's action script.
const std::vector<MotionInfo>& Motions();

kit::Bytes Skeleton();   // the "KNTC" chunk
kit::Bytes ModelFile();  // ".nxb" with one mesh that carries the skeleton
kit::Bytes MotionImage(uint32_t motion);
std::vector<kit::AcbKey> AttackKeys(uint32_t motion);
std::vector<kit::AcbKey> BodyKeys(uint32_t motion);
std::vector<kit::MebRecord> Events(uint32_t motion);
// n key animations, n attack sets, n body sets, n event lists.
kit::Bytes MotionPack();

// Sounds per voice bank: one per voice situation the runtime asks for.
constexpr int kVoiceSounds = 12;
constexpr int kEffectSounds = 4;
// Voice bank 0..2 ("00.bin".."02.bin") or the sound-effect bank (3, "03.bin").
kit::Bytes SoundBank(int bank);

struct OutputFile {
    std::string path;  // relative to the data tree's root, "data/chara/..."
    kit::Bytes bytes;
};
// Every file of the fighter with the path the resource loader reads it from.
std::vector<OutputFile> Files();

}  // namespace fighter

// Writer of stage files: a pack of six members, the object table ("BMO "),
// the models, the motion pool, the compiled scripts (the stage script first),
// one motion list ("BMA ") per object and the copy lists ("BCP "). The knobs
// write the malformed files the loader must refuse.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/kit/Kit.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/TypeFace.h"

namespace kit {

struct StageCopy {
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> rotation{0, 0, 0};
    std::array<float, 3> scale{1, 1, 1};
    int32_t script = -1;  // -1: the copied object's own
};

struct StageObject {
    std::string name;     // up to 8 characters
    int32_t script = -1;  // object script index, -1 none
    int32_t copyList = -1;
    uint32_t flags = 0;   // 1 CLIPOFF, 2 FOG, 4 ZCOMP, 8 ZIGNORE
    Bytes model;          // an ".nxb" image
    std::vector<int32_t> motions;  // indices into the motion pool
};

// Header knobs of one list kind: a magic other than the right one, another
// version, a record offset or a count other than the natural ones.
struct StageHeaderKnobs {
    std::optional<std::string> magic;
    std::optional<uint32_t> version;
    std::optional<uint32_t> offset;
    std::optional<int32_t> count;
};

struct StageKnobs {
    StageHeaderKnobs objects;
    StageHeaderKnobs motionLists;  // every motion list
    StageHeaderKnobs copyLists;    // every copy list
    std::optional<uint32_t> memberCount;  // members of the outer pack written
    int32_t extraModels = 0;              // models beyond one per object (negative: fewer)
    int32_t extraMotionLists = 0;
    bool noScripts = false;               // member 3 without members
    std::optional<size_t> truncate;       // the file cut to this many bytes
};

struct StageSpec {
    std::vector<StageObject> objects;
    std::vector<Bytes> motions;  // ".nxa" images
    Bytes stageScript;           // a compiled ".kro" image; empty for none
    std::vector<Bytes> objectScripts;
    std::vector<std::vector<StageCopy>> copyLists;
    StageKnobs knobs;
};

Bytes WriteStage(const StageSpec& spec);

// The member writers on their own.
Bytes WriteStageObjectTable(const std::vector<StageObject>& objects, const StageHeaderKnobs& knobs = {});
Bytes WriteStageMotionList(const std::vector<int32_t>& motions, const StageHeaderKnobs& knobs = {});
Bytes WriteStageCopyList(const std::vector<StageCopy>& copies, const StageHeaderKnobs& knobs = {});

// A box of one colour (ARGB) with normals: half extents around centre, one
// triangle list; the stages' ground and props.
NxbModel StageBoxModel(std::array<float, 3> half, std::array<float, 3> centre, uint32_t argb);
Bytes StageBox(std::array<float, 3> half, std::array<float, 3> centre, uint32_t argb);

// The darkness stage's land, the model of common effects 130 and 131: a thin
// dark violet slab just above the ground's top, under and around the
// fighters, short of the screen's lower corners.
constexpr uint32_t kDarknessLandColour = 0xFF260C36u;
Bytes DarknessLand();

// The stages' fog layer, the picture of common effect 92: a band of thin
// violet mist with wisps along it, densest along its middle row, clear at its
// top and bottom rows.
constexpr uint32_t kFogWidth = 1280, kFogHeight = 96;
Picture StageFogPicture();

// The stage names of the kind table, kinds 0..11.
extern const char* const kStageNames[12];

}  // namespace kit

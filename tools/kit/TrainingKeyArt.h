// The training key display's icon sheet ("data/common/trkey.dds"): 512 x 128,
// 64 x 64 cells eight a row. Cells 0-7 the directions up, down, left, right,
// up-left, up-right, down-left, down-right as arrows; cell 8 the button base
// (a pad of four dim buttons round a centre one); cells 9-13 the overlays
// that light one button each with its letter (A left, B top, C right, D
// bottom, G the centre), so any set of them drawn over the base reads at
// once; cell 14 a ring round the whole pad.
#pragma once

#include <cstdint>

#include "tools/kit/TypeFace.h"

namespace kit {

constexpr uint32_t kTrainingKeyCell = 64;
constexpr uint32_t kTrainingKeyWidth = 512, kTrainingKeyHeight = 128;

// Where overlay k (0 A, 1 B, 2 C, 3 D, 4 G) lights its button in a cell.
struct TrainingKeySpot {
    int x, y, radius;
    char letter;
    uint32_t argb;
};
TrainingKeySpot TrainingKeyButton(int overlay);

Picture TrainingKeyPicture();
Bytes TrainingKeyDds();

}  // namespace kit

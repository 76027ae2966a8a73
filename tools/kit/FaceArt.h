// A fighter's face files, in each model variant's "face" folder:
//   face.bin      the face texture: a 192 x 128 A8R8G8B8 DDS of six 64 x 64
//                 expressions (normal, angry, pain, smile and the heat-up
//                 faces bright and hot; left to right, top to bottom), in the
//                 character's skin and hair colours; a face material's UVs
//                 span one cell, and the fighter's face word picks the cell;
//   facevmap.bin  the face UV texture: 64 x 64, red the u and green the v of
//                 each texel (the identity map);
//   face.fct      the face table: a 16-byte header ("FCT ", the entry count,
//                 the texture's columns and rows of cells), then per entry
//                 the expression's name (the heat-up faces under the keys
//                 their fighters answer, "normal07" and "hot4")
//                 packed in 8 bytes (as the motion events pack it), its
//                 value (the expression's cell) and a zero word.
#pragma once

#include <cstdint>
#include <string>

#include "tools/kit/TypeFace.h"

namespace kit {

constexpr int kFaceExpressions = 6;
constexpr int kFaceColumns = 3, kFaceRows = 2;
// The names of the table's entries, in cell order.
const char* FaceExpressionName(int expression);

// Character number (any int) and colour variant (0-6) choose the colours.
Picture FacePicture(int character, int variant);
Bytes FaceTextureDds(int character, int variant);
Bytes FaceUvDds();
Bytes FaceTable();

}  // namespace kit

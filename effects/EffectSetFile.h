// The effect set files of a character folder ("base.bin", a colour file
// "<v + 1>p.bin" and "script.bin", each a relocatable pack) read into the
// description that effects use. The images are only read; everything the
// set keeps is copied out of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "effects/EffectResource.h"

class INextTexManager;

namespace EffectSetFile {

constexpr uint32_t kEfoMagic = 0x204f4645u;  // "EFO "
constexpr uint32_t kEfoLoaded = 0x206f6665u; // "efo "
constexpr uint32_t kEsoMagic = 0x204f5345u;  // "ESO "
constexpr uint32_t kSafMagic = 0x20464153u;  // "SAF "
constexpr uint32_t kEmoMagic = 0x204f4d45u;  // "EMO "
constexpr uint32_t kEmaMagic = 0x20414d45u;  // "EMA "
constexpr uint32_t kEmaLoaded = 0x20616d65u; // "ema "
constexpr uint32_t kVersion = 256, kSafVersion = 257;
constexpr size_t kEntrySize = 32, kSpriteDefSize = 80, kModelDefSize = 96, kStepSize = 48, kEmaRecordSize = 32;
constexpr size_t kTableHeaderSize = 16;

struct Images {
    const uint8_t* base = nullptr;
    size_t baseSize = 0;
    const uint8_t* colour = nullptr;  // null: read without a colour variant
    size_t colourSize = 0;
    const uint8_t* script = nullptr;  // null or empty: no scripts
    size_t scriptSize = 0;
};

// The set, or null with the reason in *error. Without a texture manager the
// textures are not made (their sizes are still read).
std::shared_ptr<EffectSetDesc> Read(const Images& images, INextTexManager* textures, std::string* error);

// The data root of a language: "data\effect" for 0, "data\effect_eng" else.
const char* DataRoot(int32_t language);
// The folder of a character index 0..15 ("" for none).
const char* Folder(int32_t chara);

}  // namespace EffectSetFile

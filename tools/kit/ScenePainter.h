// Content kit: drawn scenes for the story's backdrops, the gallery's pictures
// and the ending pictures. Each picture is painted from gradients and simple
// shapes (sky, sun or moon, clouds, hills, buildings, trees, water, a room's
// walls and floor) in one of a few kinds of scene, chosen by the picture's
// name; the same name and size always give the same pixels.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/kit/TypeFace.h"

namespace kit {

enum class SceneKind : uint8_t {
    Town,      // houses under a day sky, a cobbled street
    Castle,    // a castle on a hill against a sunset
    Forest,    // layers of trees, light falling through
    NightSky,  // stars and a moon over dark mountains and a village
    Sea,       // a low sun over the sea, a beach and a lighthouse
    Interior,  // a room: panelled walls, a board floor, a bright window
};
constexpr int kSceneKinds = 6;

const char* SceneKindName(SceneKind kind);

// The kind of scene a picture of that name shows (its base name, without
// folders, decides: a name that says what it shows picks that kind, any
// other picks one by its hash).
SceneKind SceneKindOf(std::string_view pictureName);

// A whole opaque picture of the kind; the seed varies its shapes and colours
// a little (the same seed, the same picture).
Picture PaintScene(SceneKind kind, uint32_t width, uint32_t height, uint32_t seed);

// The seed a picture's name gives (FNV-1a of the name).
uint32_t SceneSeed(std::string_view pictureName);

// A picture's box-filtered copy at a smaller size (each target pixel the mean
// of the source pixels it covers).
Picture ShrinkPicture(const Picture& source, uint32_t width, uint32_t height);

}  // namespace kit

// A picture that fills the whole screen in place of the game's frame (the
// operator test screens show their pages this way).
#pragma once

namespace gfx {
class Texture;
}

class IFullScreenPicture {
public:
    virtual ~IFullScreenPicture() = default;
    // The texture to show; null draws the black screen alone.
    virtual gfx::Texture* GetPictureTexture() = 0;
};

// The new challenger's whirl: a top marker that sends everything drawn after
// it into the graphic's full-size target, and an end marker that puts that
// picture back on the screen twisted about its centre through the
// "SpiralTech" program. At an amount of 0 the picture comes back unchanged.
#pragma once

#include "frontend/menu/MenuSprite.h"

class CNextGraphic;
class CNextView;

// Placed after the screen's own top marker, which opens the batch: this one
// only redirects the draws that follow.
class CMenuSpriteTopSpiral : public CMenuSpriteTop {
public:
    void SetView(CNextView* view) { view_ = view; }
    void Draw(CNextGraphic* graphic) override;
    // Whether the last draw sent the screen to the capture target (the end
    // marker pops and redraws only then).
    bool Capturing() const { return capturing_; }
    void EndCapture() { capturing_ = false; }

private:
    CNextView* view_ = nullptr;
    bool capturing_ = false;
};

class CMenuSpriteEndSpiral : public CNextSprite {
public:
    void SetTop(CMenuSpriteTopSpiral* top) { top_ = top; }
    // Radians of twist at the centre; the twist falls off to none at the
    // screen's corners.
    void SetSpiralAmount(float amount) { amount_ = amount; }
    float SpiralAmount() const { return amount_; }
    void Draw(CNextGraphic* graphic) override;

private:
    CMenuSpriteTopSpiral* top_ = nullptr;
    float amount_ = 0.0f;
};

// Game start and shut-down: the spiral program on the graphic's device.
// Both answer 1; without a device the markers draw nothing of their own.
int CreateSpiralShader(CNextGraphic* graphic);
void ReleaseSpiralShader();
bool HasSpiralShader();

// The engine model copy that draws a 3D effect's instance: it draws through
// its owner's model words (stencil, mask, palette) while an instance holds
// it, and as a plain engine model otherwise.
#pragma once

#include "engine/NextModel.h"

class EffectModel;

class EffectDrawnModel : public CNextAffModelManager {
public:
    void Draw(CNextGraphic* graphic) override;

    EffectModel* owner = nullptr;
};

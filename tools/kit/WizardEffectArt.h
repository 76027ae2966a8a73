// The wizard's sample effects: the "wizard" set (star dust, trap father,
// mines, slash, big bang, summon circle, blow, meteor and charge aura as
// coloured kit models; the cut-in and caption sprites; plain sprites
// between) and the ground hold's entries of the common set.
#pragma once

#include "tools/kit/EffectSetBuilder.h"

namespace kit {

// The "wizard" set: entries 0..35 keyed by their numbers.
EffectSetBuilder SampleWizardSet();
// The common set's ground hold: 42..49 the colour proxies (one invisible
// sprite each, keyed by its number), 93..119 (but 99, 106, 113) the trap and
// 121..126 the held opponent, each of those two one shared model part with
// an attack and a body sphere.
void AddWizardCommonEntries(EffectSetBuilder& b);

}  // namespace kit

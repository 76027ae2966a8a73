// The common effect classes' start-up: binds their creators into the common
// key chains (and names the classes character chains may take).
#pragma once

#include "effects/EffectFactory.h"

// Binds every common class built here; a second call changes nothing.
void RegisterCommonEffects();
// Binds the classes a character chain names that live here (the caption,
// the Yusya vanish); rows naming other classes are left alone.
void BindCommonClasses(EffectKeyChain& chain);

// The operations on an owner's list of attached effects, the BG-off
// counter that hides the stage objects while effects play, and the layout
// that maps the 1360 x 768 virtual screen of screen-space effects.
#pragma once

#include <cstdint>

#include "actor/CharaTask.h"
#include "effects/IEffect.h"

class IEffectPlacer;

// False when the list has no free node (the effect stays unattached).
bool EffectListAppend(CharaEffectList& list, IEffect* effect);
// An effect not in the list changes nothing.
void EffectListRemove(CharaEffectList& list, IEffect* effect);
// Every attached effect forgets the list (and an owner task that is the
// list's actor); the nodes are freed. The effects keep playing.
void EffectListDetachAll(CharaEffectList& list);

// Calls fn(effect) for every attached effect, first to last; the successor
// is read before the call, so fn may detach the effect it is given.
template <class Fn>
void EffectListForEach(CharaEffectList& list, Fn&& fn) {
    for (CharaNode* n = list.First(); n;) {
        CharaNode* next = n->next;
        if (IEffect* e = AsEffect(n->actor)) fn(*e);
        n = next;
    }
}

namespace EffectListOps {
// characterOnly != 0: effects of a character factory only; 0: common ones.
void FindAndNotify(CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly);
void FindAndNotify2(CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly);
void EndFiltered(CharaEffectList& list, int32_t characterOnly);
void EndAll(CharaEffectList& list);
int32_t CountRunning(CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly);
void BroadcastA(CharaEffectList& list, int32_t v);
void BroadcastB(CharaEffectList& list, int32_t v);
void BroadcastSetStun(CharaEffectList& list, int32_t v);
void BroadcastC(CharaEffectList& list, int32_t v);
// Effects answering IgnoresOwnerStun are left alone.
void PassStunToFollowers(CharaEffectList& list, int32_t v);
// Every attached effect whose attachment the placer resolves is moved there.
void PlaceAttached(CharaEffectList& list, IEffectPlacer& placer);
}  // namespace EffectListOps

namespace BGOffCounter {
void Push();
void Pop();
void Reset();
int32_t Count();
}  // namespace BGOffCounter

namespace EffectLayout {
// The fixed render size, never the window: results are the same at any
// window size.
void Init();
void Init(int32_t width, int32_t height);
int32_t OffsetX();
int32_t OffsetY();
float ScaleX();
float ScaleY();
}  // namespace EffectLayout

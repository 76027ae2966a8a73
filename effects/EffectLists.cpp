/*
 * Keeps an owner's list of effects and the effects' pointers back to it in step, and passes orders
 * to the listed effects chosen by number, sub id and factory kind. Two independent pieces of
 * global state live here as well: a nesting counter that posts an event only when the background
 * goes off or comes back, and the offsets and scales of the virtual screen. The layout holds
 * identity values until it is initialised.
 */
#include "effects/EffectLists.h"

#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"

bool EffectListAppend(CharaEffectList& list, IEffect* effect) {
    if (!effect) return false;
    if (!list.Append(effect->AsTask())) {
        // A full list clears the owner pointer, so the effect never points to a list that does not
        // hold it.
        effect->SetOwnerList(nullptr);
        return false;
    }
    effect->SetOwnerList(&list);
    return true;
}

// Only the node is removed here; the effect's owner pointer is not touched.
void EffectListRemove(CharaEffectList& list, IEffect* effect) {
    if (!effect) return;
    if (CharaNode* n = list.Find(effect->AsTask())) list.Remove(n);
}

void EffectListDetachAll(CharaEffectList& list) {
    if (list.Count() == 0) return;
    EffectListForEach(list, [&list](IEffect& e) {
        // An effect that has since been given another list keeps that newer owner. The same goes
        // for an owner task whose own list is not this one.
        if (e.GetOwnerList() == &list) e.SetOwnerList(nullptr);
        if (CharaTask* t = e.GetOwnerTask(); t && &t->effects == &list) e.SetOwnerTask(nullptr);
    });
    // Nodes are freed last because the walk above still reads them.
    list.Release();
}

namespace {
// There is no value for both kinds: 0 selects common effects only, anything else character effects
// only.
bool Passes(IEffect& e, int32_t characterOnly) { return characterOnly != 0 ? !e.IsCommonEffect() : e.IsCommonEffect(); }

// Any negative sub id matches all sub ids.
bool Matches(IEffect& e, int32_t index, int32_t subId, int32_t characterOnly) {
    return Passes(e, characterOnly) && e.GetEffectIndex() == index && (subId < 0 || e.GetSubId() == subId);
}
}  // namespace

namespace EffectListOps {

// Reaches every match, not just the first, through RequestEnd; FindAndNotify2 selects the same way
// but calls Stop.
void FindAndNotify(CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) {
    EffectListForEach(list, [&](IEffect& e) {
        if (Matches(e, index, subId, characterOnly)) e.RequestEnd();
    });
}

void FindAndNotify2(CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) {
    EffectListForEach(list, [&](IEffect& e) {
        if (Matches(e, index, subId, characterOnly)) e.Stop();
    });
}

void EndFiltered(CharaEffectList& list, int32_t characterOnly) {
    EffectListForEach(list, [&](IEffect& e) {
        if (Passes(e, characterOnly)) e.Stop();
    });
}

void EndAll(CharaEffectList& list) {
    EffectListForEach(list, [](IEffect& e) { e.Stop(); });
}

int32_t CountRunning(CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) {
    int32_t n = 0;
    EffectListForEach(list, [&](IEffect& e) {
        // Only -1 is the wildcard here, unlike Matches: a sub id of -2 counts just the effects
        // whose sub id is -2.
        if (Passes(e, characterOnly) && e.GetEffectIndex() == index && (subId == -1 || e.GetSubId() == subId) &&
            e.IsRunning())
            ++n;
    });
    return n;
}

// This and the next three broadcasts reach common and character effects alike and differ only in
// the setter called.
void BroadcastA(CharaEffectList& list, int32_t v) {
    EffectListForEach(list, [v](IEffect& e) { e.SetEnable(v); });
}
void BroadcastB(CharaEffectList& list, int32_t v) {
    EffectListForEach(list, [v](IEffect& e) { e.SetHitStop(v); });
}
void BroadcastSetStun(CharaEffectList& list, int32_t v) {
    EffectListForEach(list, [v](IEffect& e) { e.SetStun(v); });
}
void BroadcastC(CharaEffectList& list, int32_t v) {
    EffectListForEach(list, [v](IEffect& e) { e.SetFreeze(v); });
}
void PassStunToFollowers(CharaEffectList& list, int32_t v) {
    EffectListForEach(list, [v](IEffect& e) {
        if (e.FollowsOwnerStun() && !e.IgnoresOwnerStun()) e.SetStun(v);
    });
}

void PlaceAttached(CharaEffectList& list, IEffectPlacer& placer) {
    EffectListForEach(list, [&](IEffect& e) {
        const EffectAttach* a = e.GetAttachment();
        if (!a) return;
        EffectAttachment want;
        want.kind = a->type;
        // The attachment's spare0 carries the opponent choice, and spare1 below carries the
        // orientation mode.
        want.useOpponent = a->spare0;
        want.bone = a->bone;
        for (int i = 0; i < 3; ++i) want.offset[i] = a->offset[i];
        want.orientMode = a->spare1;
        float pos[3];
        float m[16];
        bool rotate = false;
        // When the placer declines, the effect stays where it was. pos and m start unset, so they
        // may be read only after success, and m only if rotate was set.
        if (!placer.Place(want, pos, m, rotate)) return;
        e.SetPosition(pos[0], pos[1], pos[2]);
        if (rotate) e.SetMatrix(m);
    });
}

}  // namespace EffectListOps

// --- BG-off ------------------------------------------------------------------------------

namespace {
int32_t g_bgOff = 0;
}

namespace BGOffCounter {
// Calls nest: two pushes and two pops count 1, 2, 1, 0, posting the off event at the first push
// and the on event at the last pop.
void Push() {
    if (g_bgOff == 0) {
        PostCharaEvent10Off();
        g_bgOff = 1;
    } else {
        ++g_bgOff;
    }
}
void Pop() {
    // A surplus pop is ignored, so the count cannot go negative.
    if (g_bgOff <= 0) return;
    if (--g_bgOff == 0) PostCharaEvent10On();
}
// Posts no event, even if the count was above 0.
void Reset() { g_bgOff = 0; }
int32_t Count() { return g_bgOff; }
}  // namespace BGOffCounter

// --- layout -------------------------------------------------------------------------------

namespace {
int32_t g_offsetX = 0, g_offsetY = 0;
float g_scaleX = 1.0f, g_scaleY = 1.0f;
constexpr int32_t kRenderWidth = 1280;
constexpr int32_t kRenderHeight = 768;
}  // namespace

namespace EffectLayout {
void Init() { Init(kRenderWidth, kRenderHeight); }
void Init(int32_t w, int32_t h) {
    if (w == 640) {
        // The layout of the start, as the first call finds it.
        g_offsetX = g_offsetY = 0;
        g_scaleX = g_scaleY = 1.0f;
        return;
    }
    // The default 1280 x 768 gives offsets of -40 and 0 and scales of about 0.941 and 1. Halving
    // truncates toward zero, so a width of 1281 gives -39.
    g_offsetX = (w - 1360) / 2;
    g_offsetY = (h - 768) / 2;
    g_scaleX = float(w) / 1360.0f;
    g_scaleY = float(h) / 768.0f;
}
int32_t OffsetX() { return g_offsetX; }
int32_t OffsetY() { return g_offsetY; }
float ScaleX() { return g_scaleX; }
float ScaleY() { return g_scaleY; }
}  // namespace EffectLayout

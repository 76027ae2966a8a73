/*
 * Turns an effect event into a running task. The event's number selects a table entry, each part
 * of that entry gets an instance, and the instance's name is looked up in a key chain to choose
 * the class that plays it. Chains are filled with keys and class names first, and creators are
 * bound into existing rows later; a row with no creator still gives a plain effect. Factories
 * exist per character index, plus a common one at index 15 kept in a global, which has to be
 * loaded before anything can be spawned from it.
 */
#include "effects/EffectFactory.h"

#include <cstdio>
#include <memory>
#include <new>

#include "actor/EffectEvent.h"
#include "effects/EffectTaskGroup.h"
#include "engine/NextDebug.h"
#include "effects/EffectTemplateTask.h"
#include "engine/NextFile.h"

// --- key chains --------------------------------------------------------------------------

bool EffectKeyChain::Bind2D(ActionKey key, Effect2DCreateFn fn) {
    // The first row with an equal key takes the creator, replacing any earlier one. Binding adds
    // no row, so the key must already have been added.
    for (EffectKeyRow& r : rows_)
        if (kro::CompareKeys(r.key, key) == 0) {
            r.create2D = fn;
            return true;
        }
    return false;
}

bool EffectKeyChain::Bind3D(ActionKey key, Effect3DCreateFn fn) {
    for (EffectKeyRow& r : rows_)
        if (kro::CompareKeys(r.key, key) == 0) {
            r.create3D = fn;
            return true;
        }
    return false;
}

bool EffectKeyChain::BindOther3D(ActionKey key, Effect3DCreateFn fn) {
    // The creator is stored even when the row names no other class, but Create3D reads it only
    // where otherMembers is set.
    for (EffectKeyRow& r : rows_)
        if (kro::CompareKeys(r.key, key) == 0) {
            r.otherCreate3D = fn;
            return true;
        }
    return false;
}

// The result points into the chain's vector, so a later Add or Clear can leave it dangling.
// Binding only writes into rows and moves none.
const EffectKeyRow* EffectKeyChain::Find(ActionKey key) const {
    for (const EffectKeyRow& r : rows_)
        if (kro::CompareKeys(r.key, key) == 0) return &r;
    return nullptr;
}

namespace {

// Both ends are included: 2 to 3 adds the keys "2" and "3". The class name is kept as a bare
// pointer, so it must outlive the chain, as a string literal does.
void AddRange(EffectKeyChain& c, int from, int to, const char* cls) {
    char text[8];
    for (int k = from; k <= to; ++k) {
        std::snprintf(text, sizeof text, "%d", k);
        c.Add(text, cls);
    }
}

EffectKeyChain MakeCommon2D() {
    EffectKeyChain c;
    static const char* const kRows[][2] = {
        {"0", "PointLightEffect"},
        {"4", "SyutyuSen"},
        {"17", "FadeEffect"},
        {"16", "DamageFontGroup"},
        {"20", "TelopWindowWaku"},
        {"1", "ParticleEffect"},
        {"33", "CinescoLineEffect"},
        {"34", "HitParticleEffect"},
        {"35", "HitSpreadEffect"},
        {"36", "HitCircleEffect"},
        {"37", "SparkleDropEffect"},
        {"57", "SparkleDrop2Effect"},
        {"38", "SoftSparkleDropEffect"},
        {"22", "FightFontTask"},
        {"23", "KOFontEffectTask::Create2"},
        {"24", "YouWinFontEffectTask::Create3"},
        {"27", "KOFontEffectTask::Create3"},
        {"28", "KOFontEffectTask::Create"},
        {"30", "YouWinFontEffectTask::Create"},
        {"39", "RoundFontEffectTask"},
        {"40", "PerfectFontEffectTask"},
        {"41", "YouWinFontEffectTask::Create2"},
        {"54", "FinalRoundFontEffectTask"},
        {"55", "WinFontEffectTask::Create"},
        {"56", "WinFontEffectTask::Create2"},
        {"53", "VSMessageEffectTask"},
        {"52", "ThrowWhipSpectrumEffect"},
        {"50", "EffectDefence"},
        {"58", "GyunGyunEX"},
        {"21", "FloorCrackEffect"},
        {"83", "SpectrumEffect"},
        {"132", "EffectTemplateTask"},
    };
    for (const auto& r : kRows) c.Add(r[0], r[1]);
    static const char* const kHold[8] = {
        "WiGroundHoldColorProxyEffect::Create0", "WiGroundHoldColorProxyEffect::Create1",
        "WiGroundHoldColorProxyEffect::Create2", "WiGroundHoldColorProxyEffect::Create3",
        "WiGroundHoldColorProxyEffect::Create4", "WiGroundHoldColorProxyEffect::Create5",
        "WiGroundHoldColorProxyEffect::Create6", "WiGroundHoldColorProxyEffect::Create7",
    };
    // Equal ends make AddRange add a single row, so kHold[0] goes to key "42" and kHold[7] to key
    // "49".
    for (int i = 0; i < 8; ++i) AddRange(c, 42 + i, 42 + i, kHold[i]);
    c.Add("92", "BGCommonFogEffect");
    c.Add("135", "BGShipLightConeEffect");
    c.Add("129", "EffectBlur");
    // This must follow the loop that adds "132", since Bind2D fails on a missing key. The other
    // rows leave here with no creator.
    c.Bind2D(ActionKey{"132"}, &EffectTemplateTask::Create);
    return c;
}

EffectKeyChain MakeCommon3D() {
    EffectKeyChain c;
    AddRange(c, 2, 3, "Yu3DGyunGyun");
    AddRange(c, 93, 98, "WiGroundHoldEffect");
    AddRange(c, 100, 105, "WiGroundHoldEffect");
    AddRange(c, 107, 112, "WiGroundHoldEffect");
    AddRange(c, 114, 119, "WiGroundHoldEffect");
    AddRange(c, 121, 126, "WiAtkGroundHoldDmgEffect");
    c.Add("15", "YusyaKurokogeSmoke");
    c.Add("26", "PiyoriHiyokoEffect");
    c.Add("51", "AssassinThrowWhipEffect");
    AddRange(c, 130, 131, "BGDarknessLandEffect");
    return c;
}

CharaFactoryCreateFn g_charaCreators[15] = {};
// Slot 14 of both chain arrays is never handed out, because the accessors turn 14 into 10. The
// creator array does use its slot 14.
EffectKeyChain g_chara2D[15];
EffectKeyChain g_chara3D[15];
CommonEffectFactory* g_common = nullptr;

// Gives null instead of throwing when memory runs out, so callers have to test the result.
template <class T>
T* NewEffect(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) T(m, s, p);
}

}  // namespace

// An index outside 0 to 14 is ignored and a second registration replaces the first. Index 14 is
// not folded into 10 here: a creator registered for 10 does not serve 14.
void RegisterCharaFactoryCreator(int32_t index, CharaFactoryCreateFn fn) {
    if (index >= 0 && index < 15) g_charaCreators[index] = fn;
}

// The chain is built on the first call, so start-up code in other files can bind into it whatever
// the order of static initialisation.
EffectKeyChain& CommonKeyChain2D() {
    static EffectKeyChain chain = MakeCommon2D();
    return chain;
}
EffectKeyChain& CommonKeyChain3D() {
    static EffectKeyChain chain = MakeCommon3D();
    return chain;
}
// Bindings made under 14 or 10 land in the same chain.
EffectKeyChain* CharaKeyChain2D(int32_t chara) {
    if (chara == 14) chara = 10;
    return chara >= 0 && chara < 15 ? &g_chara2D[chara] : nullptr;
}
EffectKeyChain* CharaKeyChain3D(int32_t chara) {
    if (chara == 14) chara = 10;
    return chara >= 0 && chara < 15 ? &g_chara3D[chara] : nullptr;
}

// --- factory --------------------------------------------------------------------------------

EffectFactory::EffectFactory(int32_t chara, EffectKeyChain* chain2D, EffectKeyChain* chain3D)
    : chara_(chara), chain2D_(chain2D), chain3D_(chain3D), link_(std::make_shared<EffectFactoryLink>()) {
    // Each instance is created with this shared link. The link can outlive the factory, and its
    // null pointer then tells a holder that the factory is gone.
    link_->factory = this;
}

EffectFactory::~EffectFactory() {
    link_->factory = nullptr;
    // After Release() this is the second release of the same resource, so the resource has to
    // accept being released twice.
    resource_.Release();
}

// Index 15 gives the common factory, a registered creator comes next, and the plain factory is the
// last resort. A plain factory for 14 carries character index 10, so it also loads 10's resource.
// Target and colour are set afterwards, over whatever a creator chose.
EffectFactory* EffectFactory::CreateByIndex(int32_t index, INextTaskManager* manager, CNextScene* scene) {
    EffectFactory* f = nullptr;
    if (index == 15) {
        f = new (std::nothrow) CommonEffectFactory();
    } else if (index >= 0 && index < 15 && g_charaCreators[index]) {
        f = g_charaCreators[index]();
    } else if (index >= 0 && index < 15) {
        // The final boss uses the dark knight's factory.
        const int32_t chara = index == 14 ? 10 : index;
        f = new (std::nothrow) EffectFactory(chara, CharaKeyChain2D(chara), CharaKeyChain3D(chara));
    }
    if (!f) return nullptr;
    f->SetTarget(manager, scene);
    f->colour_ = 0;
    return f;
}

EffectFactory* EffectFactory::CreateForChara(int32_t index, INextTaskManager* manager, CNextScene* scene,
                                             int32_t colour) {
    EffectFactory* f = CreateByIndex(index, manager, scene);
    // Set after CreateByIndex, which zeroes the colour, and before Load, which passes it to the
    // resource.
    if (f) f->colour_ = colour;
    return f;
}

void EffectFactory::Load() {
    // While a request stands, another call does nothing, so a colour changed after the first Load
    // does not reach the resource from here.
    if (!resource_.IsRequested()) resource_.Load(chara_, colour_);
}

// Returns 1 once the resource is ready; until then the result is whatever the poll reports.
int32_t EffectFactory::PollLoaded() { return resource_.IsReady() ? 1 : resource_.Poll(); }

// The factory deletes itself, so it must come from new and the caller must drop its pointer. The
// global common factory goes through ReleaseGlobal instead, which also clears the global pointer.
void EffectFactory::Release() {
    resource_.Release();
    delete this;
}

IEffect* EffectFactory::CreateFromEvent(const EffectEvent& event) { return CreateFromEvent(event, manager_, scene_); }

IEffect* EffectFactory::CreateFromEvent(const EffectEvent& event, INextTaskManager* manager, CNextScene* scene) {
    const int32_t n = event.effectNo;
    // Negative priorities become 0 before the cast; -1 would otherwise turn into 4294967295.
    const uint32_t taskPriority = uint32_t(event.priSub < 0 ? 0 : event.priSub);
    const EffectEntry* entry = resource_.GetEntry(n);
    // Kind 0 is a sprite entry and kind 1 a model entry. Any other kind is treated like a missing
    // number, and the placeholder is returned without the event being applied to it.
    if (!entry || (entry->kind != 0 && entry->kind != 1)) {
        NextDebug::Printf("EffectFactory %d: effect %d not in the table of %d\n", chara_, n, resource_.GetEntryCount());
        return DbgNullEffectTask::Create(manager, scene, taskPriority);
    }
    EffectTaskBase* e = Create(n, taskPriority, manager, scene);
    if (!e) return nullptr;
    // ApplyEvent works on a copy, so the caller's event stays as it was.
    EffectEvent copy = event;
    e->ApplyEvent(copy);
    return e;
}

// Builds the task without applying an event, which is left to the caller.
EffectTaskBase* EffectFactory::Create(int32_t n, uint32_t taskPriority, INextTaskManager* manager, CNextScene* scene) {
    const EffectEntry* entry = resource_.GetEntry(n);
    if (!entry) return nullptr;
    const bool model = entry->kind == 1;
    const int32_t parts = entry->PartCount();
    // Create2D and Create3D take over the instance and free it when they fail, so nothing is freed
    // here.
    auto makePart = [&](int32_t i) -> EffectTaskBase* {
        if (model) {
            EffectModelInstance* inst = resource_.CreateModelInstance(n, i, link_);
            if (!inst) return nullptr;
            return Create3D(inst, taskPriority, manager, scene);
        }
        EffectSpriteInstance* inst = resource_.CreateSpriteInstance(n, i, link_);
        if (!inst) return nullptr;
        return Create2D(inst, taskPriority, manager, scene);
    };
    EffectTaskBase* result = nullptr;
    // Counts of 0 and 1 both take the single path, which asks for part 0.
    if (parts > 1) {
        EffectTaskGroup* g = NewEffect<EffectTaskGroup>(manager, scene, taskPriority);
        if (!g) return nullptr;
        if (!g->AllocParts(parts)) {
            delete g;
            return nullptr;
        }
        for (int32_t i = 0; i < parts; ++i) {
            EffectTaskBase* part = makePart(i);
            // A failed part is skipped and the group lives on: if part 1 of 3 fails, the group
            // holds parts 0 and 2.
            if (!part) continue;
            part->SetEffectIndex(n);
            part->SetCharaIndex(chara_);
            g->AddPart(part);
        }
        result = g;
    } else {
        result = makePart(0);
    }
    if (!result) return nullptr;
    result->SetEffectIndex(n);
    result->SetCharaIndex(chara_);
    return result;
}

namespace {
void NoteUnbound(const EffectKeyRow& row, int32_t chara) {
    // The key's text is printed by length, so it need not end in a null character.
    NextDebug::Printf("EffectFactory %d: class %s of key \"%.*s\" not built; plain effect\n", chara, row.className,
                      int(row.key.Text().size()), row.key.Text().data());
}
}  // namespace

// Owns the instance from the call on: it is deleted on failure or handed to the new effect. A
// missing key or an unbound row falls back to the plain effect, but a creator that returns null
// fails the part.
EffectTask* EffectFactory::Create2D(EffectSpriteInstance* inst, uint32_t taskPriority, INextTaskManager* manager,
                                    CNextScene* scene) {
    EffectTask* e = nullptr;
    if (const EffectKeyRow* row = chain2D_ ? chain2D_->Find(inst->GetName()) : nullptr) {
        if (row->create2D) {
            e = row->create2D(manager, scene, taskPriority);
            if (!e) {
                delete inst;
                return nullptr;
            }
        } else {
            NoteUnbound(*row, chara_);
        }
    }
    if (!e) e = NewEffect<EffectTask>(manager, scene, taskPriority);
    if (!e) {
        delete inst;
        return nullptr;
    }
    e->InitFromInstance(inst);
    return e;
}

Effect3DTask* EffectFactory::Create3D(EffectModelInstance* inst, uint32_t taskPriority, INextTaskManager* manager,
                                      CNextScene* scene) {
    Effect3DTask* e = nullptr;
    if (const EffectKeyRow* row = chain3D_ ? chain3D_->Find(inst->GetName()) : nullptr) {
        // Members after the first may take another class, or the plain one.
        const bool other = row->otherMembers && inst->GetMember() > 0;
        // With otherMembers set, members above 0 never use create3D. If it is "" and no creator is
        // bound, member 2 becomes a plain effect without a log line.
        const Effect3DCreateFn fn = other ? row->otherCreate3D : row->create3D;
        const char* cls = other ? row->otherMembers : row->className;
        if (fn) {
            e = fn(manager, scene, taskPriority);
            if (!e) {
                inst->Delete();
                return nullptr;
            }
        } else if (*cls) {
            // The row is shared and const, so a copy carries the other class name into the log.
            EffectKeyRow shown = *row;
            shown.className = cls;
            NoteUnbound(shown, chara_);
        }
    }
    if (!e) e = NewEffect<Effect3DTask>(manager, scene, taskPriority);
    if (!e) {
        inst->Delete();
        return nullptr;
    }
    e->InitFromInstance(inst);
    return e;
}

// --- common factory -------------------------------------------------------------------------

CommonEffectFactory::CommonEffectFactory() : EffectFactory(15, &CommonKeyChain2D(), &CommonKeyChain3D()) {}

void CommonEffectFactory::Load() {
    // The mark is dropped before loading and comes back only when PollLoaded sees 1. The colour is
    // forced to -1 whatever was set before.
    resource_.SetLoadedMark(false);
    colour_ = -1;
    EffectFactory::Load();
}

int32_t CommonEffectFactory::PollLoaded() {
    const int32_t r = EffectFactory::PollLoaded();
    if (r == 1) resource_.SetLoadedMark(true);
    return r;
}

CommonEffectFactory* CommonEffectFactory::Global() { return g_common; }

void CommonEffectFactory::LoadGlobal() {
    // An existing factory is kept and loaded again. Its manager and scene stay null until Spawn
    // supplies them.
    if (!g_common) g_common = static_cast<CommonEffectFactory*>(CreateByIndex(15, nullptr, nullptr));
    if (!g_common) return;
    g_common->Load();
    // Returns at once when the loader is idle or not started.
    NextFile::WaitIdle();
    // Polling comes after the wait, so that one poll can find the loading finished and set the
    // mark.
    g_common->PollLoaded();
}

void CommonEffectFactory::ReleaseGlobal() {
    if (!g_common) return;
    g_common->resource_.Release();
    delete g_common;
    g_common = nullptr;
}

IEffect* CommonEffectFactory::Spawn(const EffectEvent& event, INextTaskManager* manager, CNextScene* scene) {
    if (!g_common) return nullptr;
    // The target is remembered, so a later one-argument CreateFromEvent uses the last spawner's
    // manager and scene.
    g_common->SetTarget(manager, scene);
    return g_common->CreateFromEvent(event, manager, scene);
}

// --- placeholder ----------------------------------------------------------------------------

DbgNullEffectTask* DbgNullEffectTask::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    DbgNullEffectTask* e = new (std::nothrow) DbgNullEffectTask(manager, scene, taskPriority);
    if (e) e->SetLength(60);
    return e;
}

void DbgNullEffectTask::StepEffect() {
    // The debug text drawer shows "EFFECT ID ERROR" at (320, 400) in
    // 0xFFFF0000; it draws nothing in this build.
}

// Acts as the frame step: a call with held 0 counts one frame, while a held call leaves the count
// standing.
void DbgNullEffectTask::SetPaused(int32_t held) {
    if (held) return;
    ++elapsed_;
    if (elapsed_ >= GetTotalFrames()) Stop();
}

/*
 * Takes the place of the effect services and the character effect factories, and keeps a Record of
 * each effect event so that tests can look at it. Install points both hooks at the one Recorder; a
 * factory then passes its events to Create, which adds the record to its owner's list. Calls that
 * search a list or name an effect find the record through Live, which skips finished ones. An end
 * request only marks a record, and Tick stops it after its fade. The Recorder owns the records and
 * keeps finished ones until Clear.
 */
#include "tests/fighters/RecordingEffects.h"

namespace recfx {

namespace {

class Factory final : public ICharaEffectFactory {
public:
    explicit Factory(int32_t chara) : chara_(chara) {}
    void Create(const EffectEvent& e) override { Recorder::Instance().Create(chara_, e); }
    // The factory is made with new and handed out by its interface, so it deletes itself; it must
    // not be used after this.
    void Release() override { delete this; }

private:
    int32_t chara_;
};

ICharaEffectFactory* CreateFactory(int32_t chara, int32_t, INextTaskManager*, CNextScene*) {
    return new Factory(chara);
}

bool Matches(const Record& r, int32_t index, int32_t subId, int32_t characterOnly) {
    // A negative subId matches any. characterOnly 0 selects only common effects, any other value
    // only those of a character.
    return r.common == (characterOnly == 0) && r.number == index && (subId < 0 || r.subId == subId);
}

}  // namespace

Recorder& Recorder::Instance() {
    static Recorder r;
    return r;
}

void Recorder::Install() {
    SetEffectServices(this);
    SetCharaEffectFactoryCreator(&CreateFactory);
}

void Recorder::Uninstall() {
    SetEffectServices(nullptr);
    SetCharaEffectFactoryCreator(nullptr);
}

void Recorder::Clear() {
    // Takes the records out of their owners' lists first, so that no list points at a destroyed
    // one.
    for (auto& r : records_) Leave(*r);
    // A record's destruction calls back into the services.
    std::vector<std::unique_ptr<Record>> gone = std::move(records_);
    records_.clear();
    // The destruction happens here, with records_ already empty, so a call back finds nothing
    // through Live.
    gone.clear();
    common_.clear();
    bursts_.clear();
    scripted_.clear();
    fades_.clear();
    frame = 0;
}

void Recorder::Create(int32_t chara, const EffectEvent& e) {
    auto r = std::make_unique<Record>();
    r->number = e.effectNo;
    r->subId = e.priGroup;
    r->chara = chara;
    r->event = e;
    r->answers = scripted_[e.effectNo];
    r->fadeFrames = fades_[e.effectNo];
    // The list is remembered only if it took the record, so Leave has nothing to undo otherwise.
    if (e.ownerList && e.ownerList->Append(r.get())) r->list = e.ownerList;
    records_.push_back(std::move(r));
}

void Recorder::Tick() {
    ++frame;
    for (auto& r : records_) {
        if (!r->running) continue;
        ++r->elapsed;
        // With a fade of 2 the record runs on for two ticks after the request and stops on the
        // third; with 0 it stops on the first.
        if (r->endRequested && r->fadeFrames-- <= 0) {
            r->running = false;
            Leave(*r);
        }
    }
}

void Recorder::Leave(Record& r) {
    if (!r.list) return;
    if (CharaNode* n = r.list->Find(&r)) r.list->Remove(n);
    r.list = nullptr;
}

void Recorder::End(Record& r) {
    if (r.endRequested) return;
    r.endRequested = true;
    // An end is noted as message -1, once per record, and adds nothing to messageArgs.
    r.messages.push_back({frame, -1});
}

Record* Recorder::Live(CharaTask* t) const {
    // Only compares addresses and never reads through t, so a pointer to an effect that is gone
    // gives null.
    for (const auto& r : records_)
        if (r.get() == t && r->running) return r.get();
    return nullptr;
}

template <class Fn>
void Recorder::ForEach(const CharaEffectList& list, Fn&& fn) const {
    // The next node is read after fn has run, so fn must not remove the current one. End only sets
    // a mark and keeps to this.
    for (CharaNode* n = list.First(); n; n = n->next)
        if (Record* r = Live(n->actor)) fn(*r);
}

bool Recorder::Contains(const CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) {
    return CountRunning(list, index, subId, characterOnly) > 0;
}

int32_t Recorder::CountRunning(const CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) {
    int32_t n = 0;
    ForEach(list, [&](Record& r) { n += Matches(r, index, subId, characterOnly) ? 1 : 0; });
    return n;
}

void Recorder::FindAndNotify(CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) {
    ForEach(list, [&](Record& r) {
        if (Matches(r, index, subId, characterOnly)) End(r);
    });
}

void Recorder::FindAndNotify2(CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) {
    FindAndNotify(list, index, subId, characterOnly);
}

void Recorder::DetachAll(CharaEffectList& list) {
    // The records forget the list before it is released, so a later Leave does not search it.
    for (auto& r : records_)
        if (r->list == &list) r->list = nullptr;
    list.Release();
}

void Recorder::EndFiltered(CharaEffectList& list, int32_t characterOnly) {
    ForEach(list, [&](Record& r) {
        if (r.common == (characterOnly == 0)) End(r);
    });
}

void Recorder::EndAll(CharaEffectList& list) {
    ForEach(list, [&](Record& r) { End(r); });
}

CharaTask* Recorder::FindAttached(const CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) {
    CharaTask* found = nullptr;
    ForEach(list, [&](Record& r) {
        if (!found && Matches(r, index, subId, characterOnly)) found = &r;
    });
    return found;
}

bool Recorder::SendMessage(CharaTask* effect, int32_t type, const int32_t* args, int32_t count) {
    Record* r = Live(effect);
    if (!r) return false;
    r->messages.push_back({frame, type});
    r->messageArgs.emplace_back(args && count > 0 ? std::vector<int32_t>(args, args + count) : std::vector<int32_t>{});
    return true;
}

void Recorder::SetParams(CharaTask* effect, const float* words, int32_t count) {
    Record* r = Live(effect);
    if (r && words && count > 0) r->params.emplace_back(words, words + count);
}

bool Recorder::Query(CharaTask* effect, int32_t type, float* value) {
    Record* r = Live(effect);
    if (!r) return false;
    auto it = r->answers.find(type);
    if (it == r->answers.end()) return false;
    // value may be null when the caller only asks whether there is an answer; without one it stays
    // unchanged.
    if (value) *value = it->second;
    return true;
}

int32_t Recorder::GetElapsed(CharaTask* effect) {
    Record* r = Live(effect);
    return r ? r->elapsed : 0;
}

bool Recorder::GetPosition(CharaTask* effect, float out[3]) {
    Record* r = Live(effect);
    if (!r) return IEffectServices::GetPosition(effect, out);
    for (int i = 0; i < 3; ++i) out[i] = r->event.position[i];
    return true;
}

void Recorder::RequestEnd(CharaTask* effect) {
    if (Record* r = Live(effect)) End(*r);
}

std::vector<Record*> Recorder::Created(int32_t number) const {
    std::vector<Record*> out;
    for (const auto& r : records_)
        if (number < 0 || r->number == number) out.push_back(r.get());
    return out;
}

Record* Recorder::LastCreated(int32_t number) const {
    const std::vector<Record*> all = Created(number);
    return all.empty() ? nullptr : all.back();
}

}  // namespace recfx

// The player manager's loading: every file queued at once, then one build
// stage per frame and player. A file that did not arrive leaves its object
// out (the fighter runs without it); only a player without a fighter fails
// the set-up.
#include <memory>
#include <new>

#include "actor/CharaResource.h"
#include "actor/CollisionSet.h"
#include "actor/FighterServices.h"
#include "actor/KDScript.h"
#include "actor/MotionEvent.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/Application.h"
#include "records/GameOptions.h"
#include "app/TaskPriority.h"
#include "records/LeBytes.h"
#include "engine/NextBlob.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextModel.h"
#include "engine/NextSoundBank.h"
#include "engine/NextTex.h"

namespace {

constexpr int kSoundHandles = 32;
constexpr int kVoiceCategory = 1;
constexpr int kSeCategory = 2;

bool Arrived(const NextBuffer& b) { return b.data && b.size > 0; }

// An empty folder or name queues nothing, so the buffer stays as it was and the build stage passes
// over it through Arrived. The directory has to be queued before the read, which carries only the
// bare file name.
void ReadInto(const std::string& folder, const std::string& name, NextBuffer* buffer) {
    if (folder.empty() || name.empty()) return;
    NextFile::RequestSetDirectory(folder.c_str());
    NextFile::RequestRead(name.c_str(), buffer);
}

// Returns null both for a file that did not arrive and for a bank that could not be built, but
// only the second is logged. Create reports success as 0.
std::unique_ptr<CNextSoundBank> MakeBank(NextBuffer& file, int category, int chara, const char* what) {
    if (!Arrived(file)) return nullptr;
    std::unique_ptr<CNextSoundBank> bank(new (std::nothrow) CNextSoundBank());
    if (!bank || bank->Create(GetSoundDevice(), category, file.data, static_cast<size_t>(file.size), kSoundHandles) != 0) {
        NextDebug::Printf("PlayerManager: character %d: %s bank not built\n", chara, what);
        return nullptr;
    }
    return bank;
}

}  // namespace

// The parameter is unused: both players' files are queued even when the characters match. The
// entries must be recorded before the first call, because a call without them queues no file yet
// still sets the flag, and later calls then return at once.
void PlayerManagerTask::QueueLoads(bool /*sameCharacter*/) {
    if (IsLoaded()) return;
    IFighterServices& services = GetFighterServices();
    for (int p = 0; p < kPlayers; ++p) {
        if (!entrySet[p]) continue;
        const PlayerEntry& e = entries[p];
        const int32_t c = e.character, k = e.colour;
        PlayerResource& res = resources[p];

        for (int i = 0; i < PlayerResource::kRecords; ++i) {
            // Record 0 belongs to the fighter and record 1 to the companion, here and in the loops
            // below. An empty folder leaves the record without a model, and the later stages
            // accept that.
            const bool companion = i == 1;
            const std::string folder = CharaPath::VariantFolder(c, k, companion);
            if (folder.empty()) continue;
            PlayerModelRecord& r = res.models[i];
            r.model.reset(new (std::nothrow) CNextAffModelManager());
            if (!r.model) continue;
            r.model->Load(CharaPath::ModelFile(c, companion).c_str(), 0, (i + 1) * (e.side + 1));
            NextFile::RequestSetDirectory(folder.c_str());
            // The flag is set only when the request was accepted (0). BuildModels relies on it to
            // leave alone a model whose files were never queued.
            r.modelQueued = r.model->RequestLoad(GetGraphic()) == 0;
        }

        res.effectFactory = services.CreateEffectFactory(c, k, GetManager(), GetScene());
        if (res.effectFactory) res.effectFactory->Load();
        res.think = services.CreateCpuThink(c);
        if (res.think) res.think->LoadThink();

        for (int i = 0; i < PlayerResource::kRecords; ++i) {
            const std::string folder = CharaPath::FaceFolder(c, k, i == 1);
            PlayerModelRecord& r = res.models[i];
            ReadInto(folder, CharaPath::FaceBinName(), &r.faceTextureFile);
            ReadInto(folder, CharaPath::FaceVmapName(), &r.faceUvFile);
            ReadInto(folder, CharaPath::FaceFctName(), &r.faceTableFile);
        }

        const std::string scripts = CharaPath::ScriptFolder(c, false);
        for (int n = 0; n < PlayerResource::kVoiceBanks; ++n)
            ReadInto(scripts, CharaPath::SeFile(c, n), &res.voiceFiles[n]);
        ReadInto(scripts, CharaPath::SeBankName(), &res.seFile);

        for (int i = 0; i < PlayerResource::kRecords; ++i)
            ReadInto(CharaPath::ScriptFolder(c, i == 1), CharaPath::ScriptFile(c, false, false, i == 1),
                     &res.models[i].scriptFile);
        for (int i = 0; i < PlayerResource::kRecords; ++i)
            ReadInto(CharaPath::MotionFolder(c, i == 1), CharaPath::MotionFileName(), &res.models[i].motionFile);
    }
    // Undoes the directory changes queued above, so that later reads by other code do not start
    // from the last character's folder.
    NextFile::RequestResetDirectory();
    loaded_ = 1;
}

// Each call runs one stage for the player at loadIndex, and players without an entry are skipped.
// Two entries take 2 x 9 = 18 calls, and the eighteenth also links the fighters and returns true.
// With no entry at all the first call links nothing, sets ready and returns true.
bool PlayerManagerTask::LoadStep(bool sameCharacter) {
    if (ready || loadFailed) return true;
    while (loadIndex < kPlayers && !entrySet[loadIndex]) ++loadIndex;
    if (loadIndex >= kPlayers) {
        LinkFighters();
        return true;
    }
    const int p = loadIndex;
    // The order matters. Stage 5 adds motions to the model built in stage 0, stage 6 takes the
    // bone count from that same model, and stage 7 hands the fighter the draw model made in stage
    // 6. Stage 8 has no case and only uses up a call.
    switch (loadStage) {
        case 0: BuildModels(p); break;
        case 1: BuildFaces(p); break;
        case 2:
            if (resources[p].effectFactory) resources[p].effectFactory->Finish();
            break;
        case 3:
            if (resources[p].think) resources[p].think->Relocate();
            break;
        case 4: BuildVoices(p); break;
        case 5: BuildMotionsAndScripts(p, sameCharacter); break;
        case 6: BuildDrawModels(p); break;
        case 7:
            CreateFighters(p);
            // Returns before the stage advances, and the test at the top then answers every later
            // call with true. LinkFighters never runs, so ready stays 0.
            if (loadFailed) return true;
            break;
        default: break;
    }
    if (++loadStage < kLoadStages) return false;
    loadStage = 0;
    ++loadIndex;
    while (loadIndex < kPlayers && !entrySet[loadIndex]) ++loadIndex;
    if (loadIndex < kPlayers) return false;
    LinkFighters();
    return true;
}

void PlayerManagerTask::BuildModels(int p) {
    for (PlayerModelRecord& r : resources[p].models) {
        if (!r.model || !r.modelQueued) continue;
        // Cleared before the build, so one request is built at most once, whether it succeeds or
        // not.
        r.modelQueued = false;
        if (r.model->BuildLoaded(GetGraphic()) != 0) {
            NextDebug::Printf("PlayerManager: character %d: model %s not built\n", entries[p].character,
                              r.model->FileName());
            // A model that failed is dropped rather than kept half built, so the later stages need
            // only test the pointer for null.
            r.model.reset();
        }
    }
}

void PlayerManagerTask::BuildFaces(int p) {
    CNextGraphic* graphic = GetGraphic();
    INextTexManager* textures = graphic ? graphic->TexManager() : nullptr;
    for (PlayerModelRecord& r : resources[p].models) BuildFaceRecord(r, textures);
}

void PlayerManagerTask::BuildVoices(int p) {
    PlayerResource& res = resources[p];
    for (int n = 0; n < PlayerResource::kVoiceBanks; ++n)
        res.voiceBanks[n] = MakeBank(res.voiceFiles[n], kVoiceCategory, entries[p].character, "voice");
}

void PlayerManagerTask::BuildMotionsAndScripts(int p, bool sameCharacter) {
    PlayerResource& res = resources[p];
    const int32_t chara = entries[p].character;
    res.seBank = MakeBank(res.seFile, kSeCategory, chara, "sound-effect");
    // When both players chose the same character, player 2 reads the motion and script bytes of
    // player 1's record. The objects built from them still go into player 2's own record, and the
    // sound bank above comes from its own file.
    PlayerResource& source = sameCharacter && entrySet[0] ? resources[0] : res;

    for (int i = 0; i < PlayerResource::kRecords; ++i) {
        PlayerModelRecord& dst = res.models[i];
        PlayerModelRecord& src = source.models[i];
        if (Arrived(src.motionFile)) {
            const NextBlob::View pack = NextBlob::Relocate(src.motionFile.data, static_cast<size_t>(src.motionFile.size));
            // The pack is read as four runs of equal length, so a count that does not divide by
            // four is refused whole.
            if (!pack || pack.Count() % 4 != 0) {
                NextDebug::Printf("PlayerManager: character %d: bad motion pack\n", chara);
            } else {
                // The runs hold motions, attack sets, body sets and motion events, in that order.
                // With 12 entries n is 3, and motion 1 uses entries 1, 4, 7 and 10.
                const uint32_t n = pack.Count() / 4;
                // Without a model there is nowhere to add the motions, but the collision sets and
                // events are still built; CCollision::Create then receives a null kinetic.
                CNextKinetic* kinetic = dst.model ? &dst.model->Kinetic() : nullptr;
                CNextKineticData* motions = kinetic ? kinetic->GetData() : nullptr;
                // The lists are filled by push_back and indexed by motion number, so they must
                // start empty or every index would shift.
                dst.attackSets.clear();
                dst.bodySets.clear();
                dst.motionEvents.clear();
                for (uint32_t m = 0; m < n; ++m) {
                    const NextBlobEntry image = pack.Entry(m);
                    if (motions && motions->AddMotion(const_cast<uint8_t*>(image.data), image.size, true) != 0)
                        NextDebug::Printf("PlayerManager: character %d: motion %u not added\n", chara, m);
                    for (int set = 0; set < 2; ++set) {
                        std::unique_ptr<CCollision> c(CCollision::Create(set, kinetic, static_cast<int32_t>(m)));
                        const NextBlobEntry file = pack.Entry((1 + set) * n + m);
                        if (c && c->Load(file.data, file.size) != 0)
                            NextDebug::Printf("PlayerManager: character %d: collision set %u/%d not read\n", chara,
                                              m, set);
                        (set == 0 ? dst.attackSets : dst.bodySets).push_back(std::move(c));
                    }
                    std::unique_ptr<CMotionEvent> ev(new (std::nothrow) CMotionEvent());
                    const NextBlobEntry events = pack.Entry(3 * n + m);
                    if (ev && ev->Load(events.data, events.size) != 0)
                        NextDebug::Printf("PlayerManager: character %d: motion events %u not read\n", chara, m);
                    dst.motionEvents.push_back(std::move(ev));
                }
            }
        }
        if (Arrived(src.scriptFile)) {
            // The old script is released before the pointer is overwritten, since nothing else
            // here would free it. If the new one is not valid the record ends up with a null
            // script.
            ReleaseScript(dst.script);
            dst.script = CKDScript::Create(src.scriptFile.data, static_cast<size_t>(src.scriptFile.size));
            if (!dst.script) NextDebug::Printf("PlayerManager: character %d: script not valid\n", chara);
        }
    }
}

void PlayerManagerTask::BuildDrawModels(int p) {
    const int32_t c = entries[p].character;
    // The model manager takes over both new draw models and deletes them in its Release. The
    // resource record is only borrowed.
    modelManager.SetPlayerModels(p, CreateFighterModel(c), CreateCompanionModel(c), &resources[p]);
}

void PlayerManagerTask::CreateFighters(int p) {
    const PlayerEntry& e = entries[p];
    // The fighter is the one object a player cannot do without. On failure nothing is stored in
    // fighters[p] and no companion is created. A null companion, by contrast, is accepted and
    // simply gets no Setup.
    PlayerTask* fighter = CreateFighter(e.character, GetManager(), GetScene(), TaskPriority(kFighterLevel));
    if (!fighter) {
        NextDebug::Printf("PlayerManager: no fighter for character %d (player %d)\n", e.character, p + 1);
        loadFailed = 1;
        return;
    }
    PlayerTask* companion = CreateCompanion(e.character, GetManager(), GetScene(), TaskPriority(kCompanionLevel));
    fighters[p] = {fighter, companion};
    PlayerSetup setup;
    setup.side = e.side;
    setup.device = e.device;
    // A device of -1 yields no key map, which is how a computer-controlled player is set up. The
    // map is chosen by side, not by device.
    setup.keyConfig = e.device >= 0 ? GetGameOptions().SelectedKeyMap(e.side) : nullptr;
    setup.resource = &resources[p];
    setup.spectrum = &modelManager.spectrums[p];
    PlayerTask* tasks[2] = {fighter, companion};
    // The same setup serves both tasks. Only the model index and the draw model differ; side,
    // device, keys, resource and spectrum are shared by a fighter and its companion.
    for (int i = 0; i < 2; ++i) {
        if (!tasks[i]) continue;
        setup.modelIndex = i;
        setup.model = modelManager.playerModels[p][i];
        tasks[i]->Setup(setup);
    }
}

// Must run after the last player's fighters exist, because each side needs a pointer to the other.
// Drawing is enabled only here, once everything is linked.
void PlayerManagerTask::LinkFighters() {
    for (int p = 0; p < kPlayers; ++p) {
        PlayerTask* f = fighters[p].fighter;
        PlayerTask* c = fighters[p].companion;
        if (!f) continue;
        f->companion = c;
        if (c) {
            c->ownerFighter = f;
            c->owner = f;
        }
        PlayerTask* o = fighters[1 - p].fighter;
        // With only one player loaded, the fighter and its companion are tied to each other but
        // get no opponent.
        if (!o) continue;
        // The companion gets the same opponent as its fighter: the other player's fighter, not
        // that player's companion.
        for (PlayerTask* t : {f, c}) {
            if (!t) continue;
            t->AddLink(o);
            t->opponent = o;
        }
    }
    modelManager.SetEnabled(true);
    if (CNextScene* scene = GetScene()) scene->InsertByPriority(&modelManager, TaskPriority(kDrawLevel));
    // The index goes back to 0, so from here on only the ready flag keeps LoadStep from running
    // the stages again.
    loadIndex = 0;
    ready = 1;
}

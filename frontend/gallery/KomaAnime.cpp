/*
 * Unpacks a comic pack into panels, sequences and twelve sets of sprites, then plays it frame by
 * frame and draws it through a scene node. Initialise turns the bytes in pack_ into these objects,
 * so they must have arrived before it is called. UpdateAnime runs the commands due on the tracks,
 * which change panels, tweens and sub-sequences, and then lays out the sprites of the current
 * panels. Drawing comes separately, through the node, from what the last layout left. Tracks are
 * handled from 0 upwards because the others are started and positioned by track 0.
 */
#include "frontend/gallery/KomaAnime.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/Application.h"
#include "app/TaskPriority.h"
#include "engine/NextBlob.h"
#include "engine/NextBytes.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"

namespace kdcs {
namespace scn {

namespace {

constexpr uint32_t kKomaDrawLevel = 17;
constexpr size_t kTableHead = 16;
// A 16-byte name and five floats: 16 + 5 * 4 = 36.
constexpr size_t kElementSize = 36;
constexpr uint32_t kSettingsVersion = 256;
constexpr size_t kSettingsBody = 32;

// A float from a pack to an int the way a cast would, with values no int
// holds (and NaN) pinned instead of undefined.
int32_t Truncate(float v) {
    if (!(v == v)) return 0;
    // The largest float below 2^31 is 2147483520, so from there up the result is pinned and the
    // cast below stays in range.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

std::string NameAt(const uint8_t* p) {
    size_t n = 0;
    while (n < kKomaNameSize && p[n]) ++n;
    // A name that fills all 16 bytes has no terminator, so the length is passed explicitly.
    return std::string(reinterpret_cast<const char*>(p), n);
}

// ASCII letters upper-cased; the second byte of a double-byte character
// (lead bytes 0x81-0x9F and 0xE0-0xFC) is left as it is.
std::string UpperName(std::string name) {
    for (size_t i = 0; i < name.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(name[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            // A second byte can have the same value as an ASCII letter, as in 0x83 0x61;
            // upper-casing it would turn the character into another one.
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z') name[i] = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

// A name table or a panel or sequence member: {8 bytes, u32 offset, u32
// count}; false when the head or the count x size records do not fit.
bool TableHead(const NextBlobEntry& e, size_t recordSize, uint32_t* offset, uint32_t* count) {
    if (!e || e.size < kTableHead) return false;
    *offset = NextBytes::ReadU32(e.data + 8);
    *count = NextBytes::ReadU32(e.data + 12);
    // The sum is done in 64 bits so that a huge offset or count cannot wrap round and pass. With
    // offset 16 and 3 records of 36 bytes the entry must hold at least 124 bytes.
    return uint64_t{*offset} + uint64_t{*count} * recordSize <= e.size;
}

bool ReadNames(const NextBlobEntry& e, std::vector<std::string>& out) {
    uint32_t offset = 0, count = 0;
    if (!TableHead(e, kKomaNameSize, &offset, &count)) return false;
    // TableHead has already bounded count by the entry's size, so a broken count cannot ask for an
    // outsized reservation.
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) out.push_back(NameAt(e.data + offset + size_t{i} * kKomaNameSize));
    return true;
}

// Sizes include the 8 bytes of frame and kind. A panel adds a 16-byte name (24), an ext command a
// name and two floats (32), a fade or move a name and three floats (36). Unknown kinds count as a
// bare 8 bytes, which lets ReadSequence step over them.
size_t RecordSize(uint32_t kind) {
    if (kind == kKomaGoto) return 12;
    if (kind == kKomaPanel) return 24;
    if (kind >= kKomaFade && kind <= kKomaMoveY) return 36;
    if (kind >= kKomaExt00 && kind <= kKomaExt10) return 32;
    return 8;
}

bool ReadSequence(const NextBlobEntry& e, AnimeSeq& seq) {
    uint32_t offset = 0, count = 0;
    // Records vary in length, so this check only proves room for count records of the smallest
    // size, 8 bytes. The loop checks each record again before reading its body.
    if (!TableHead(e, 8, &offset, &count)) return false;
    size_t at = offset;
    seq.ops.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // at never passes e.size, because it starts at a checked offset and grows only by sizes
        // found to fit, so the subtraction cannot wrap.
        if (e.size - at < 8) return false;
        AnimeOP op;
        op.frame = static_cast<int32_t>(NextBytes::ReadU32(e.data + at));
        const uint32_t kind = NextBytes::ReadU32(e.data + at + 4);
        op.kind = static_cast<int32_t>(kind);
        const size_t size = RecordSize(kind);
        if (e.size - at < size) return false;
        const uint8_t* p = e.data + at + 8;
        if (kind == kKomaGoto) {
            op.target = NextBytes::ReadF32(p);
        } else if (size > 8) {
            op.name = NameAt(p);
            if (size >= 32) op.value1 = NextBytes::ReadF32(p + 16), op.value2 = NextBytes::ReadF32(p + 20);
            if (size >= 36) op.value3 = NextBytes::ReadF32(p + 24);
        }
        seq.ops.push_back(std::move(op));
        at += size;
    }
    return true;
}

bool ReadPanel(const NextBlobEntry& e, Koma& koma) {
    uint32_t offset = 0, count = 0;
    if (!TableHead(e, kElementSize, &offset, &count)) return false;
    koma.elements.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = e.data + offset + size_t{i} * kElementSize;
        KomaElement el;
        // Only element names are upper-cased. Sprite names stay as stored and lookups are exact,
        // so an element finds its sprite only when the name table spells it in capitals.
        el.name = UpperName(NameAt(p));
        el.x = NextBytes::ReadF32(p + 16), el.y = NextBytes::ReadF32(p + 20);
        el.scaleX = NextBytes::ReadF32(p + 24), el.scaleY = NextBytes::ReadF32(p + 28);
        el.alpha = NextBytes::ReadF32(p + 32);
        koma.elements.push_back(std::move(el));
    }
    return true;
}

template <class T>
T* FindIn(const std::map<std::string, T*, std::less<>>& map, std::string_view name) {
    // std::less<> lets the map compare a string_view directly, without building a temporary string
    // for each lookup.
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

const KomaSpriteMap& EmptySpriteMap() {
    // Getters return references, so an out-of-range track needs an object that outlives the call.
    static const KomaSpriteMap empty;
    return empty;
}
const KomaSpriteList& EmptySpriteList() {
    static const KomaSpriteList empty;
    return empty;
}

}  // namespace

float AnimeTween::Value() const {
    // Callers check IsActive first, since a duration of 0 would divide by zero. From 0 to 100 over
    // 4 frames, elapsed 1 gives 25. At elapsed 4 the value is 100 and stays there, because Advance
    // stops but the tween remains active.
    const float t = static_cast<float>(elapsed) / static_cast<float>(duration);
    return from * (1.0f - t) + to * t;
}

void KomaAnimeScene::Draw(CNextGraphic* graphic) {
    if (owner_) owner_->Draw(graphic);
}

CKomaAnimeTask* CKomaAnimeTask::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) CKomaAnimeTask(manager, scene, priority);
}

CKomaAnimeTask::CKomaAnimeTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : IKomaAnime(manager, scene, priority, "KomaAnim"), node_(this) {
    Reset();
}

CKomaAnimeTask::~CKomaAnimeTask() {
    // Entries are null for sprites that got no texture.
    for (INextTex* t : textures_)
        if (t) t->Release();
    textures_.clear();
    // The scene was given a pointer to this member in Initialise, so the node has to leave it
    // before the task's memory goes.
    node_.Detach();
    NextBuffer::Free(&pack_);
}

void CKomaAnimeTask::Reset() {
    directory_[0] = file_[0] = 0;
    for (KomaTrack& t : tracks_) t = KomaTrack{};
    // Must follow the loop, which resets main on track 0 too.
    tracks_[0].main = 1;
    komaMap_.clear(), komas_.clear(), animeMap_.clear(), anims_.clear();
    settings_ = Settings{};
    originX_ = 640, originY_ = 360, scaleX_ = scaleY_ = 1, alpha_ = 1;
    mirror_ = 0, visible_ = 1, playing_ = 0, paused_ = 0, animeIndex_ = 0, seek_ = 0, jumped_ = 0;
}

void CKomaAnimeTask::SetSource(const char* directory, const char* file, int32_t form) {
    std::snprintf(directory_, sizeof directory_, "%s", directory ? directory : "");
    // Null becomes an empty string, and names longer than 255 bytes are cut to fit.
    std::snprintf(file_, sizeof file_, "%s", file ? file : "");
    const size_t n = std::strlen(directory_);
    if (n > 0 && (directory_[n - 1] == '/' || directory_[n - 1] == '\\')) directory_[n - 1] = 0;
    form_ = form;
}

void CKomaAnimeTask::HoldPack(const uint8_t* bytes, size_t size) {
    NextBuffer::Free(&pack_);
    // pack_.size is an int32_t, hence the upper limit. On refused input or a failed allocation
    // loaded_ is not touched, so a first RequestLoad still queues the file read.
    if (!bytes || size == 0 || size > INT32_MAX) return;
    pack_.data = static_cast<uint8_t*>(std::malloc(size));
    if (!pack_.data) return;
    std::memcpy(pack_.data, bytes, size);
    pack_.size = static_cast<int32_t>(size);
    loaded_ = 1;
}

bool CKomaAnimeTask::RequestLoad() {
    if (loaded_) return true;
    NextFile::RequestSetDirectory(directory_);
    NextFile::RequestRead(file_, &pack_);
    NextFile::RequestResetDirectory();
    // Means requested, not arrived: the read fills pack_ later, so the task must stay alive and
    // Initialise must wait for the loader.
    loaded_ = 1;
    return true;
}

void CKomaAnimeTask::Step() {
    // A caller that calls UpdateAnime itself leaves playing_ at 0; with both, the animation would
    // advance twice a frame.
    if (playing_) UpdateAnime();
}

bool CKomaAnimeTask::Initialise() {
    if (initialised_) return true;
    node_.lists[0] = &tracks_[0].drawing;
    if (CNextScene* scene = GetScene(); scene && !inserted_) {
        scene->InsertByPriority(&node_, TaskPriority(kKomaDrawLevel));
        inserted_ = 1;
    }
    node_.SetEnabled(true);
    // A bad pack is not reported as failure: the task is emptied, still counts as initialised and
    // returns true. Callers can tell through HasPack.
    if (!pack_.data || pack_.size <= 0 || !Build(pack_.data, static_cast<size_t>(pack_.size))) {
        NextDebug::Printf("comic animation: %s/%s is missing or broken; nothing is shown\n", directory_, file_);
        for (KomaTrack& t : tracks_) t.map.clear(), t.sprites.clear(), t.drawing.clear();
        komaMap_.clear(), komas_.clear(), animeMap_.clear(), anims_.clear();
        for (INextTex* t : textures_)
            if (t) t->Release();
        textures_.clear();
        settings_ = Settings{};
    }
    // Names, panels, sequences and settings have been copied out by now, so the raw pack is
    // dropped on success and failure alike.
    NextBuffer::Free(&pack_);
    initialised_ = 1;
    return true;
}

bool CKomaAnimeTask::Build(const uint8_t* bytes, size_t size) {
    // Everything is checked before anything is kept, so a broken pack leaves
    // the task empty rather than half built.
    const NextBlob::View pack = NextBlob::Relocate(const_cast<uint8_t*>(bytes), size);
    // Entries go in pairs of names and contents: 0 and 1 for sprites, 2 and 3 for panels, 4 and 5
    // for sequences. Entry 6, the settings, is optional.
    if (!pack || pack.Count() < 6) return false;
    std::vector<std::string> spriteNames, panelNames, seqNames;
    if (!ReadNames(pack.Entry(0), spriteNames) || !ReadNames(pack.Entry(2), panelNames) ||
        !ReadNames(pack.Entry(4), seqNames))
        return false;
    const NextBlob::View texturePack = pack.BindEntry(1);
    const NextBlob::View panelPack = pack.BindEntry(3);
    const NextBlob::View seqPack = pack.BindEntry(5);
    if (!texturePack || !panelPack || !seqPack) return false;
    // These limits keep the indexing below in bounds. Sprites may lack a texture, and panels or
    // sequences past the end of their name table are kept without a name; such a sequence can be
    // reached by index only.
    if (texturePack.Count() > spriteNames.size() || panelNames.size() > panelPack.Count() ||
        seqNames.size() > seqPack.Count())
        return false;
    KomaList komas;
    for (uint32_t i = 0; i < panelPack.Count(); ++i) {
        auto koma = std::make_unique<Koma>();
        if (!ReadPanel(panelPack.Entry(i), *koma)) return false;
        komas.push_back(std::move(koma));
    }
    AnimeList anims;
    for (uint32_t i = 0; i < seqPack.Count(); ++i) {
        auto seq = std::make_unique<AnimeSeq>();
        if (!ReadSequence(seqPack.Entry(i), *seq)) return false;
        anims.push_back(std::move(seq));
    }

    komas_ = std::move(komas);
    anims_ = std::move(anims);
    // The maps point at objects owned by the lists, whose addresses survive the move. When a name
    // occurs twice, emplace keeps the first.
    for (size_t i = 0; i < panelNames.size(); ++i) komaMap_.emplace(panelNames[i], komas_[i].get());
    for (size_t i = 0; i < seqNames.size(); ++i) animeMap_.emplace(seqNames[i], anims_[i].get());

    const size_t n = spriteNames.size();
    textures_.assign(n, nullptr);
    CNextGraphic* graphic = graphic_ ? graphic_ : GetGraphic();
    INextTexManager* textures = graphic ? graphic->TexManager() : nullptr;
    for (uint32_t j = 0; j < texturePack.Count(); ++j) {
        const NextBlobEntry e = texturePack.Entry(j);
        // A missing graphic or empty entry leaves a null texture, and the sprite is still made, so
        // indices stay in step with the names.
        if (textures && e) textures_[j] = textures->LoadFromMemory(e.data, e.size, spriteNames[j].c_str(), false);
    }
    INextSpriteManager* batch = batch_;
    if (!batch)
        if (CApplication* app = GetApplication()) batch = app->GetSpriteManager();
    for (KomaTrack& t : tracks_) {
        t.sprites.clear(), t.map.clear(), t.drawing.assign(n, nullptr);
        t.sprites.reserve(n);
        for (size_t j = 0; j < n; ++j) {
            auto s = std::make_unique<KomaSprite>();
            const std::string& name = spriteNames[j];
            // Only the main track marks heads and bodies, by name prefix, so "HEAD01" counts as a
            // head. LayOutTrack and WalkList use the marks to place the other tracks.
            if (t.main) {
                s->head = name.compare(0, 4, "HEAD") == 0 && name.size() >= 4;
                s->body = name.compare(0, 4, "BODY") == 0 && name.size() >= 4;
            }
            s->sprite.SetTexture(textures_[j]);
            s->sprite.SetManager(batch);
            s->sprite.SetFlags(CNextSprite::kWholeTexture);
            // For a repeated name the map keeps the first sprite. Later ones stay in the lists but
            // cannot be looked up, so layout never enables them.
            t.map.emplace(name, s.get());
            t.drawing[j] = s.get();
            t.sprites.push_back(std::move(s));
        }
    }

    const NextBlobEntry settings = pack.Count() > 6 ? pack.Entry(6) : NextBlobEntry{};
    // Without a settings entry of the expected tag and version the defaults stay: no mirroring, no
    // offset, scale 1.
    if (settings && settings.size >= 12 && std::memcmp(settings.data, "KMI ", 4) == 0 &&
        NextBytes::ReadU32(settings.data + 4) == kSettingsVersion) {
        const uint32_t body = NextBytes::ReadU32(settings.data + 8);
        if (uint64_t{body} + kSettingsBody <= settings.size) {
            const uint8_t* p = settings.data + body;
            settings_.mirror = NextBytes::ReadU32(p) != 0 ? 1 : 0;
            settings_.offsetX = NextBytes::ReadF32(p + 4), settings_.offsetY = NextBytes::ReadF32(p + 8);
            settings_.scaleX = NextBytes::ReadF32(p + 12), settings_.scaleY = NextBytes::ReadF32(p + 16);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Running
// ---------------------------------------------------------------------------

const AnimeSeq* CKomaAnimeTask::FindAnime(std::string_view name) const { return FindIn(animeMap_, name); }

// Rewinds the tracks without touching the sprites' placement. With koma null, LayOut passes a
// track over until a command picks a panel again.
void CKomaAnimeTask::ClearTracks() {
    for (KomaTrack& t : tracks_) {
        t.frame = 0, t.seq = nullptr, t.koma = nullptr, t.offset[0] = t.offset[1] = 0;
        for (auto& s : t.sprites) s->fade.Clear(), s->moveX.Clear(), s->moveY.Clear();
    }
}

// Carries out one command and returns 0 only for a goto, which tells RunSequence not to step past
// the frame just jumped to. Names that match no panel or sprite are ignored.
int32_t CKomaAnimeTask::Apply(KomaTrack& track, int32_t index, const AnimeOP& op) {
    switch (op.kind) {
    case kKomaGoto:
        track.frame = Truncate(op.target);
        jumped_ = 1;
        return 0;
    case kKomaPanel:
        if (const Koma* koma = FindIn(komaMap_, op.name)) track.koma = koma;
        return 1;
    case kKomaFade:
    case kKomaMoveX:
    case kKomaMoveY: {
        KomaSprite* s = FindIn(track.map, op.name);
        if (!s) return 1;
        AnimeTween& tween = op.kind == kKomaFade ? s->fade : op.kind == kKomaMoveX ? s->moveX : s->moveY;
        // A duration that truncates to 0 or less leaves the tween inactive. RunTracks advances
        // tweens right after the commands, so a 4-frame tween from 0 to 100 on a sprite in the
        // current panel is first shown at 25, not 0.
        tween.elapsed = 0, tween.from = op.value1, tween.to = op.value2, tween.duration = Truncate(op.value3);
        return 1;
    }
    default: break;
    }
    // Only track 0 may start sub-sequences, so they cannot start one another. Kinds 6 to 16 map to
    // tracks 1 to 11.
    if (op.kind >= kKomaExt00 && op.kind <= kKomaExt10 && index == 0) {
        KomaTrack& target = tracks_[op.kind - 5];
        if (target.main) return 1;
        const AnimeSeq* seq = FindAnime(op.name);
        // Repeating the sequence already running keeps the offset, including one changed through
        // GetTrackOffset. An unknown name gives null, which stops the track.
        if (seq != target.seq) target.offset[0] = op.value1, target.offset[1] = op.value2;
        target.seq = seq;
    }
    return 1;
}

void CKomaAnimeTask::RunSequence(KomaTrack& track, int32_t index) {
    const std::vector<AnimeOP>& ops = track.seq->ops;
    int32_t last = 1;
    if (!seek_) {
        // track.frame is read afresh for each command, so a goto takes effect within the pass.
        // After a jump back from 30 to 10, commands for 10 that lie earlier in the list run on the
        // next update. After a jump forward, matching commands further down the list run at once.
        for (const AnimeOP& op : ops)
            if (op.frame == track.frame) last = Apply(track, index, op);
    } else {
        // Seeking runs only the latest group of commands at or before the frame, and relies on ops
        // being in ascending frame order. With commands at 0, 10, 10 and 20 and frame 15, both at
        // 10 run.
        size_t i = ops.size();
        while (i > 0 && ops[i - 1].frame > track.frame) --i;
        if (i > 0) {
            const int32_t frame = ops[i - 1].frame;
            bool panelDone = false;
            for (; i > 0 && ops[i - 1].frame == frame; --i) {
                const AnimeOP& op = ops[i - 1];
                if (op.kind == kKomaPanel) {
                    // The group is walked backwards, so the first panel met is the last one
                    // stored, the same one that would win in normal play.
                    if (panelDone) continue;
                    panelDone = true;
                }
                last = Apply(track, index, op);
            }
        }
    }
    // Stops at INT32_MAX, since incrementing further would be signed overflow.
    if (last != 0 && track.frame < INT32_MAX) ++track.frame;
}

void CKomaAnimeTask::RunTracks() {
    // Track 0 goes first, so a sub-sequence it starts runs its first commands in this same pass.
    for (int32_t i = 0; i < kKomaTracks; ++i) {
        KomaTrack& t = tracks_[i];
        if (!t.main) {
            // A null list hides the track, as WalkList skips it.
            node_.lists[i] = t.seq ? &t.drawing : nullptr;
            if (!t.seq) continue;
        } else if (!t.seq) {
            continue;
        }
        RunSequence(t, i);
        if (!t.koma) continue;
        // Only sprites named by the current panel advance; the tweens of the others wait until a
        // panel shows them.
        for (const KomaElement& el : t.koma->elements)
            if (KomaSprite* s = FindIn(t.map, el.name)) s->moveX.Advance(), s->moveY.Advance(), s->fade.Advance();
    }
}

void CKomaAnimeTask::UpdateAnime() {
    node_.lists[0] = &tracks_[0].drawing;
    // Hiding disables the sprites but does not stop the sequences, which keep counting frames
    // below.
    if (!visible_)
        for (KomaTrack& t : tracks_)
            for (auto& s : t.sprites) s->key = INT32_MAX, s->sprite.SetEnabled(false);
    // Pausing holds frames and tweens, while layout still runs, so changes to position, scale or
    // alpha show up during a pause.
    if (!paused_ && tracks_[0].seq) RunTracks();
    if (visible_) LayOut();
}

void CKomaAnimeTask::LayOutTrack(KomaTrack& t) {
    // Two mirrors cancel out: a pack that asks for mirroring is shown unmirrored when the task is
    // mirrored too.
    const bool mirror = (mirror_ != 0) != (settings_.mirror != 0);
    const float sx = settings_.scaleX * scaleX_, sy = settings_.scaleY * scaleY_;
    float bx = 0, by = 0;
    if (t.main) {
        bx = originX_ + (mirror ? -settings_.offsetX : settings_.offsetX);
        by = originY_ + settings_.offsetY;
    } else {
        // Other tracks hang from the first head in track 0's drawing order, or from 0, 0 if there
        // is none. With the head at 600, 300, offset 10, -20, scale 2 and mirroring on, the base
        // is 580, 260.
        for (const KomaSprite* s : tracks_[0].drawing)
            if (s && s->head) {
                bx = s->sprite.GetX(), by = s->sprite.GetY();
                break;
            }
        bx += (mirror ? -t.offset[0] : t.offset[0]) * sx;
        by += t.offset[1] * sy;
    }
    // Sprites missing from the panel stay disabled. Their old sort keys do no harm, because
    // WalkList skips them.
    for (auto& s : t.sprites) s->sprite.SetEnabled(false);
    const std::vector<KomaElement>& elements = t.koma->elements;
    for (size_t i = 0; i < elements.size(); ++i) {
        const KomaElement& el = elements[i];
        KomaSprite* s = FindIn(t.map, el.name);
        if (!s) continue;
        // Position in the panel is the drawing order: later elements cover earlier ones.
        s->key = static_cast<int32_t>(i);
        float x = mirror ? -el.x : el.x;
        s->sprite.SetFlags(mirror ? (s->sprite.GetFlags() | CNextSprite::kFlipHorizontal)
                                  : (s->sprite.GetFlags() & ~uint32_t{CNextSprite::kFlipHorizontal}));
        float y = el.y;
        // Tween moves are in panel units and are scaled with the element. Base 640, scale 2, x 30
        // and move 5 give 640 + 2 * 35 = 710.
        if (s->moveX.IsActive()) x += s->moveX.Value();
        if (s->moveY.IsActive()) y += s->moveY.Value();
        // The three alphas multiply: 0.8 in the panel, 0.5 on the task and a fade at 0.5 give 0.2.
        float a = el.alpha * alpha_;
        if (s->fade.IsActive()) a *= s->fade.Value();
        s->sprite.SetPosition(bx + sx * x, by + sy * y);
        s->sprite.SetScale(el.scaleX * sx, el.scaleY * sy);
        s->sprite.SetRotation(0);
        s->sprite.SetAlpha(a);
        s->sprite.SetEnabled(true);
    }
    // Insertion sort: stable, and no allocation per frame.
    std::vector<KomaSprite*>& d = t.drawing;
    // The order carries over from the last frame, so the list is usually close to sorted and few
    // entries move.
    for (size_t i = 1; i < d.size(); ++i) {
        KomaSprite* v = d[i];
        size_t j = i;
        for (; j > 0 && d[j - 1]->key > v->key; --j) d[j] = d[j - 1];
        d[j] = v;
    }
}

// Track 0 must be laid out first, as the other tracks read its head sprite's new position.
void CKomaAnimeTask::LayOut() {
    for (KomaTrack& t : tracks_)
        if (t.koma) LayOutTrack(t);
}

// ---------------------------------------------------------------------------
// Switching
// ---------------------------------------------------------------------------

void CKomaAnimeTask::SetAnimeByIndex(int32_t index, int32_t keep) {
    // Saved before ClearTracks sets it to 0.
    const int32_t remembered = tracks_[0].frame;
    ClearTracks();
    // An index past the list means no sequence, as an unknown name does.
    tracks_[0].seq = index >= 0 && static_cast<size_t>(index) < anims_.size() ? anims_[index].get() : nullptr;
    // The first pass applies the commands of frame 0, which a seek alone would miss, and the
    // second seeks to the old frame. With 40 remembered, the seek applies the last group at or
    // before 40 and play goes on from 41, unless a goto decides otherwise.
    if (keep) {
        if (tracks_[0].seq) RunTracks();
        if (remembered != 0) {
            tracks_[0].frame = remembered;
            seek_ = 1;
            if (tracks_[0].seq) RunTracks();
            seek_ = 0;
        }
    }
    animeIndex_ = index;
    // Clears a goto met during the passes above. Once set in play, the flag stays up until the
    // next SetAnime call.
    jumped_ = 0;
}

// Works as SetAnimeByIndex does, but leaves animeIndex_ at the last index given there and seeks
// even when the remembered frame is 0.
void CKomaAnimeTask::SetAnimeByName(const char* name, int32_t keep) {
    const int32_t remembered = tracks_[0].frame;
    ClearTracks();
    tracks_[0].seq = name ? FindAnime(name) : nullptr;
    if (keep && tracks_[0].seq) {
        RunTracks();
        tracks_[0].frame = remembered;
        seek_ = 1;
        RunTracks();
        seek_ = 0;
    }
    jumped_ = 0;
}

// Searches the map by pointer, so a sequence without a name gives null, as does having none. The
// text belongs to the map's key and must not be kept beyond the task.
const char* CKomaAnimeTask::GetAnimeName() const {
    for (const auto& [name, seq] : animeMap_)
        if (seq == tracks_[0].seq && seq) return name.c_str();
    return nullptr;
}

const KomaSpriteMap& CKomaAnimeTask::GetTrackSpriteMap(int32_t track) const {
    return track >= 0 && track < kKomaTracks ? tracks_[track].map : EmptySpriteMap();
}

const KomaSpriteList& CKomaAnimeTask::GetTrackSprites(int32_t track) const {
    return track >= 0 && track < kKomaTracks ? tracks_[track].sprites : EmptySpriteList();
}

int32_t CKomaAnimeTask::GetTrackFrame(int32_t track) const {
    return track >= 0 && track < kKomaTracks ? tracks_[track].frame : 0;
}

float* CKomaAnimeTask::GetTrackOffset(int32_t track) {
    // Points at two floats inside the track that the caller may write; ClearTracks sets them back
    // to 0.
    return track >= 0 && track < kKomaTracks ? tracks_[track].offset : nullptr;
}

void CKomaAnimeTask::SetDrawPriority(uint32_t priority) {
    if (priority != node_.GetPriority()) node_.RequestResort(priority);
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

template <class Visit>
void CKomaAnimeTask::WalkList(const std::vector<KomaSprite*>* list, bool top, Visit& visit) const {
    if (!list) return;
    auto nested = [&](int32_t track) { WalkList(node_.lists[track], false, visit); };
    // Tracks 11 and 10 lie behind everything. A main list of body, head and hat draws as 11, 10,
    // 9, body, 8, 7, head, 6 down to 1, hat. Nested walks pass top as false, so nesting stops at
    // one level.
    if (top) nested(11), nested(10);
    for (const KomaSprite* s : *list) {
        // Skipping a disabled head or body also skips the tracks slotted around it.
        if (!s || !s->sprite.IsEnabled()) continue;
        if (top && s->body) nested(9);
        if (top && s->head) nested(8), nested(7);
        visit(s);
        if (top && s->head)
            for (int32_t k = 6; k >= 1; --k) nested(k);
    }
}

void CKomaAnimeTask::DrawOrder(std::vector<const KomaSprite*>& out) const {
    out.clear();
    auto visit = [&out](const KomaSprite* s) { out.push_back(s); };
    // Uses the same walk as Draw, so the reported order follows the drawn one.
    WalkList(node_.lists[0], true, visit);
}

void CKomaAnimeTask::Draw(CNextGraphic* graphic) {
    INextSpriteManager* batch = nullptr;
    // The batch comes from the first main sprite that has one; an empty task finds none and draws
    // nothing.
    for (const auto& s : tracks_[0].sprites)
        if ((batch = s->sprite.GetManager())) break;
    if (!batch) return;
    batch->Begin(false, true);
    auto visit = [graphic](const KomaSprite* s) { const_cast<KomaSprite*>(s)->sprite.Draw(graphic); };
    WalkList(node_.lists[0], true, visit);
    batch->End();
}

}  // namespace scn
}  // namespace kdcs

// Comic-panel animation: a layered 2D sprite animation read from one comic
// pack (sprites, named panels of placed sprites, and sequences of commands
// stamped with frame numbers). Twelve tracks each hold a full copy of the
// sprites sharing the pack's textures; track 0 is the main track, whose
// sequence picks panels, starts tweens, jumps and starts sub-sequences on
// the other eleven, which draw at an offset from its head sprite and are
// slotted in front of or behind its head and body sprites.
//
// Used by the story scenes for their portraits and icons: create, SetSource,
// RequestLoad, wait for the loader, Initialise, then SetAnimeBy... and one
// UpdateAnime a frame (or Step with playing set).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/NextFile.h"
#include "engine/NextScene.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"

class CNextGraphic;
class INextSpriteManager;
class INextTex;

namespace kdcs {
namespace scn {

constexpr int kKomaTracks = 12;
constexpr size_t kKomaNameSize = 16;

// Command kinds as packs store them.
enum KomaOpKind : int32_t {
    kKomaGoto = 1,
    kKomaPanel = 2,
    kKomaFade = 3,
    kKomaMoveX = 4,
    kKomaMoveY = 5,
    kKomaExt00 = 6,  // ext00..ext10 are 6..16: a sequence on track kind - 5
    kKomaExt10 = 16,
    kKomaEye = 8,     // the eyes' track (3)
    kKomaMouth = 11,  // the mouth's track (6)
};

struct KomaElement {
    std::string name;  // upper-cased when loaded
    float x = 0, y = 0, scaleX = 1, scaleY = 1, alpha = 1;
};

struct AnimeOP {
    int32_t kind = 0;
    int32_t frame = 0;
    std::string name;
    float target = 0;                  // "goto"
    float value1 = 0, value2 = 0, value3 = 0;
};

struct AnimeTween {
    int32_t elapsed = 0, duration = 0;
    float from = 0, to = 0;
    bool IsActive() const { return duration > 0; }
    float Value() const;
    void Clear() { *this = AnimeTween{}; }
    void Advance() {
        if (duration > 0 && elapsed < duration) ++elapsed;
    }
};

struct KomaSprite {
    int32_t key = 0;
    int32_t head = 0;
    int32_t body = 0;
    CNextSprite sprite;
    AnimeTween fade, moveX, moveY;
};

class Koma {
public:
    virtual ~Koma() = default;
    std::vector<KomaElement> elements;
};

class AnimeSeq {
public:
    virtual ~AnimeSeq() = default;
    std::vector<AnimeOP> ops;
};

using KomaSpriteMap = std::map<std::string, KomaSprite*, std::less<>>;
using KomaSpriteList = std::vector<std::unique_ptr<KomaSprite>>;
using KomaMap = std::map<std::string, Koma*, std::less<>>;
using KomaList = std::vector<std::unique_ptr<Koma>>;
using AnimeMap = std::map<std::string, AnimeSeq*, std::less<>>;
using AnimeList = std::vector<std::unique_ptr<AnimeSeq>>;

struct KomaTrack {
    int32_t main = 0;
    int32_t frame = 0;
    float offset[2] = {0, 0};
    const Koma* koma = nullptr;
    const AnimeSeq* seq = nullptr;
    KomaSpriteMap map;
    KomaSpriteList sprites;
    std::vector<KomaSprite*> drawing;
};

struct KomaPoint {
    float x = 0, y = 0;
};

class CKomaAnimeTask;

// The draw node: one sprite batch over the tracks' drawing lists.
class KomaAnimeScene final : public CNextScene {
public:
    explicit KomaAnimeScene(CKomaAnimeTask* owner) : CNextScene(0), owner_(owner) {}
    void Draw(CNextGraphic* graphic) override;
    const std::vector<KomaSprite*>* lists[kKomaTracks] = {};

private:
    CKomaAnimeTask* owner_;
};

class IKomaAnime : public CNextTask {
public:
    using CNextTask::CNextTask;

    virtual void SetSource(const char* directory, const char* file, int32_t form) = 0;
    virtual void UpdateAnime() = 0;
    virtual void SetPlaying(int32_t on) = 0;
    virtual int32_t IsPlaying() const = 0;
    virtual void SetPaused(int32_t on) = 0;
    virtual int32_t IsPaused() const = 0;
    virtual void SetPosition(float x, float y) = 0;
    virtual KomaPoint GetPosition() const = 0;
    virtual void SetScale(float x, float y) = 0;
    virtual KomaPoint GetScale() const = 0;
    virtual void SetAlpha(float alpha) = 0;
    virtual float GetAlpha() const = 0;
    virtual void SetMirror(int32_t on) = 0;
    virtual int32_t IsMirror() const = 0;
    virtual void SetVisible(int32_t on) = 0;
    virtual int32_t IsVisible() const = 0;
    virtual void SetAnimeByIndex(int32_t index, int32_t keep) = 0;
    virtual void SetAnimeByName(const char* name, int32_t keep) = 0;
    virtual int32_t GetAnimeCount() const = 0;
    virtual const char* GetAnimeName() const = 0;
    virtual int32_t GetAnimeIndex() const = 0;
    virtual const KomaSpriteMap& GetTrackSpriteMap(int32_t track) const = 0;
    virtual const KomaSpriteMap& GetSpriteMap() const = 0;
    virtual const KomaSpriteList& GetTrackSprites(int32_t track) const = 0;
    virtual const KomaSpriteList& GetSprites() const = 0;
    virtual const KomaMap& GetKomaMap() const = 0;
    virtual const KomaList& GetKomaList() const = 0;
    virtual const AnimeMap& GetAnimeMap() const = 0;
    virtual const AnimeList& GetAnimeList() const = 0;
    virtual int32_t GetTrackFrame(int32_t track) const = 0;
    virtual int32_t IsJumped() const = 0;
    virtual float* GetTrackOffset(int32_t track) = 0;
    virtual void SetDrawPriority(uint32_t priority) = 0;
};

class CKomaAnimeTask final : public IKomaAnime {
public:
    // Null when memory runs out. The story scenes pass priority 1001.
    static CKomaAnimeTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    CKomaAnimeTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~CKomaAnimeTask() override;

    void OnDead() override { delete this; }
    void Step() override;
    bool RequestLoad() override;
    bool Initialise() override;

    void SetSource(const char* directory, const char* file, int32_t form) override;
    void UpdateAnime() override;
    void SetPlaying(int32_t on) override { playing_ = on; }
    int32_t IsPlaying() const override { return playing_; }
    void SetPaused(int32_t on) override { paused_ = on; }
    int32_t IsPaused() const override { return paused_; }
    void SetPosition(float x, float y) override { originX_ = x, originY_ = y; }
    KomaPoint GetPosition() const override { return {originX_, originY_}; }
    void SetScale(float x, float y) override { scaleX_ = x, scaleY_ = y; }
    KomaPoint GetScale() const override { return {scaleX_, scaleY_}; }
    void SetAlpha(float alpha) override { alpha_ = alpha; }
    float GetAlpha() const override { return alpha_; }
    void SetMirror(int32_t on) override { mirror_ = on; }
    int32_t IsMirror() const override { return mirror_; }
    void SetVisible(int32_t on) override { visible_ = on; }
    int32_t IsVisible() const override { return visible_; }
    void SetAnimeByIndex(int32_t index, int32_t keep) override;
    void SetAnimeByName(const char* name, int32_t keep) override;
    int32_t GetAnimeCount() const override { return static_cast<int32_t>(anims_.size()); }
    const char* GetAnimeName() const override;
    int32_t GetAnimeIndex() const override { return animeIndex_; }
    const KomaSpriteMap& GetTrackSpriteMap(int32_t track) const override;
    const KomaSpriteMap& GetSpriteMap() const override { return tracks_[0].map; }
    const KomaSpriteList& GetTrackSprites(int32_t track) const override;
    const KomaSpriteList& GetSprites() const override { return tracks_[0].sprites; }
    const KomaMap& GetKomaMap() const override { return komaMap_; }
    const KomaList& GetKomaList() const override { return komas_; }
    const AnimeMap& GetAnimeMap() const override { return animeMap_; }
    const AnimeList& GetAnimeList() const override { return anims_; }
    int32_t GetTrackFrame(int32_t track) const override;
    int32_t IsJumped() const override { return jumped_; }
    float* GetTrackOffset(int32_t track) override;
    void SetDrawPriority(uint32_t priority) override;

    const AnimeSeq* FindAnime(std::string_view name) const;

    // A pack already in memory (copied): RequestLoad then queues no read.
    void HoldPack(const uint8_t* bytes, size_t size);
    // The graphic that makes the textures and the batch that draws; the
    // application's when not set. A task without a graphic has no textures.
    void SetGraphic(CNextGraphic* graphic) { graphic_ = graphic; }
    void SetSpriteManager(INextSpriteManager* batch) { batch_ = batch; }
    // False when the pack was missing or broken: the task holds nothing.
    bool HasPack() const { return !tracks_[0].sprites.empty() || !komas_.empty() || !anims_.empty(); }
    const KomaTrack& Track(int32_t track) const { return tracks_[track < 0 || track >= kKomaTracks ? 0 : track]; }
    KomaAnimeScene& Scene() { return node_; }
    // The sprites in the order a draw hands them to the batch.
    void DrawOrder(std::vector<const KomaSprite*>& out) const;
    void Draw(CNextGraphic* graphic);

private:
    struct Settings {
        int32_t mirror = 0;
        float offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
    };
    void Reset();
    void ClearTracks();
    void RunTracks();
    void RunSequence(KomaTrack& track, int32_t index);
    int32_t Apply(KomaTrack& track, int32_t index, const AnimeOP& op);
    void LayOut();
    void LayOutTrack(KomaTrack& track);
    bool Build(const uint8_t* pack, size_t size);
    template <class Visit>
    void WalkList(const std::vector<KomaSprite*>* list, bool top, Visit& visit) const;

    char directory_[256] = {};
    char file_[256] = {};
    KomaTrack tracks_[kKomaTracks];
    int32_t paused_ = 0;
    int32_t animeIndex_ = 0;
    int32_t seek_ = 0;
    int32_t jumped_ = 0;
    KomaMap komaMap_;
    KomaList komas_;
    AnimeMap animeMap_;
    AnimeList anims_;
    Settings settings_;
    NextBuffer pack_;
    std::vector<INextTex*> textures_;
    KomaAnimeScene node_;
    float originX_ = 640, originY_ = 360;
    float scaleX_ = 1, scaleY_ = 1;
    float alpha_ = 1;
    int32_t mirror_ = 0;
    int32_t visible_ = 1;
    int32_t playing_ = 0;
    int32_t form_ = 0;
    CNextGraphic* graphic_ = nullptr;
    INextSpriteManager* batch_ = nullptr;
    int32_t inserted_ = 0;
};

}  // namespace scn
}  // namespace kdcs

/*
 * Keeps textures as named, reference-counted entries in a linked list, and makes them from DDS
 * images or from a size and format. A load may first look for an entry to share; otherwise
 * MakeTexture builds and fills the device texture, NewEntry links an entry, and Adopt gives it the
 * texture. An array groups the entries made from one pack, and its references move together with
 * those of its members. Entries unlink themselves when their count reaches 0, and the manager's
 * Release brings all that are left to that point, whoever still holds them.
 */
#include "engine/NextTex.h"

#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "engine/NextBlob.h"
#include "engine/NextDds.h"
#include "engine/NextDebug.h"
#include "platform/os.h"

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

CNextTex::~CNextTex() = default;

void CNextTex::SetName(const char* name) {
    // Clearing the whole buffer keeps the last byte NUL when a long name is cut to kNameSize - 1
    // characters. NameEquals compares no more than that, so the full name still finds its entry.
    std::memset(name_, 0, sizeof name_);
    if (name) std::strncpy(name_, name, kNameSize - 1);
}

void CNextTex::GetInfo(uint32_t* width, uint32_t* height, gfx::Format* format) {
    if (width) *width = width_;
    if (height) *height = height_;
    if (format) *format = format_;
}

void CNextTex::SetToStage(int stage) {
    if (device_) device_->SetTexture(stage, texture_);
}

// Size, format and level count are copies of the texture's description, so this has to follow each
// change of texture_.
void CNextTex::Refresh() {
    if (!texture_) {
        width_ = height_ = levels_ = 0;
        format_ = gfx::Format::Unknown;
        return;
    }
    const gfx::TextureDesc& d = texture_->Desc();
    width_ = d.width;
    height_ = d.height;
    format_ = d.format;
    levels_ = d.levels;
}

// Takes over the caller's reference: the entry releases this texture when it is replaced or when
// the entry goes.
void CNextTex::Adopt(gfx::Texture* texture) {
    if (texture_ && !(flags_ & kExternal)) texture_->Release();
    flags_ &= ~kExternal;
    texture_ = texture;
    Refresh();
}

void CNextTex::SetTexture(gfx::Texture* external) {
    if (texture_ && !(flags_ & kExternal)) texture_->Release();
    // The texture stays the caller's, no reference is taken, and this flag keeps the entry from
    // ever releasing it.
    flags_ |= kExternal;
    texture_ = external;
    Refresh();
}

void CNextTex::Unlink() {
    if (prev_) prev_->next_ = next_;
    if (next_) next_->prev_ = prev_;
    prev_ = next_ = nullptr;
}

uint32_t CNextTex::Release() {
    if (refCount_ == 0) return 0;
    if (--refCount_ > 0) return refCount_;
    if (texture_ && !(flags_ & kExternal)) texture_->Release();
    texture_ = nullptr;
    if (array_) {
        // Clears the slot so that the array does not keep a dead pointer. Intact is false from
        // then on, and LookupArray no longer offers the array.
        for (auto*& m : array_->members_)
            if (m == this) m = nullptr;
        array_ = nullptr;
    }
    Unlink();
    delete this;
    return 0;
}

// ---------------------------------------------------------------------------
// Arrays
// ---------------------------------------------------------------------------

CNextTexArray::~CNextTexArray() {
    // A member with further references outlives its array; without this, its own Release would
    // later write into freed memory.
    for (CNextTex* m : members_)
        if (m && m->array_ == this) m->array_ = nullptr;
}

bool CNextTexArray::Intact() const {
    for (CNextTex* m : members_)
        if (!m) return false;
    return !members_.empty();
}

// Takes one reference from each member and one from the array, as a shared LoadArray adds them.
// The result is the mean of the members' counts, rounded down: 2, 1 and 1 give 4 / 3 = 1.
uint32_t CNextTexArray::Release() {
    uint32_t sum = 0;
    uint32_t count = static_cast<uint32_t>(members_.size());
    // Copy first: a member that goes clears its own slot.
    std::vector<CNextTex*> members = members_;
    // Members go before the array itself, because a dying member still writes to members_.
    for (CNextTex* m : members)
        if (m) sum += m->Release();
    if (--refCount_ == 0) {
        delete this;
        return count ? sum / count : 0;
    }
    return count ? sum / count : 0;
}

// ---------------------------------------------------------------------------
// Manager
// ---------------------------------------------------------------------------

INextTexManager* CNextTexManager::Create(gfx::Device* device) { return new (std::nothrow) CNextTexManager(device); }

// head_ only anchors the list: counting and lookups start behind it, and Release stops at it.
CNextTexManager::CNextTexManager(gfx::Device* device) : device_(device) { head_.device_ = device; }

uint32_t CNextTexManager::Count() {
    uint32_t n = 0;
    for (CNextTex* e = head_.next_; e; e = e->next_) ++n;
    return n;
}

void CNextTexManager::Release() {
    CNextTex* oldest = &head_;
    while (oldest->next_) oldest = oldest->next_;
    while (oldest != &head_) {
        // Read before the release, which deletes the entry. Walking back from the tail frees the
        // oldest entries first.
        CNextTex* newer = oldest->prev_;
        // References still held elsewhere are used up too, so no entry pointer may be used after
        // the manager is released.
        while (oldest->Release() > 0) {
        }
        oldest = newer;
    }
    delete this;
}

CNextTex* CNextTexManager::NewEntry(const char* name) {
    auto* e = new (std::nothrow) CNextTex;
    if (!e) return nullptr;
    e->device_ = device_;
    // This first reference belongs to the caller. Equal names are not checked for; a lookup meets
    // the newest entry first.
    e->refCount_ = 1;
    e->SetName(name);
    // Newest first.
    e->prev_ = &head_;
    e->next_ = head_.next_;
    if (head_.next_) head_.next_->prev_ = e;
    head_.next_ = e;
    return e;
}

namespace {

bool NameEquals(const char* stored, const char* name) {
    // The first four bytes as one word first: most names differ early.
    char probe[4] = {};
    // Stops at the NUL so that a short name is not read past its end. The zeros left in probe
    // match the padding from SetName: "ab" compares as 'a', 'b', 0, 0.
    for (int i = 0; i < 4 && name[i]; ++i) probe[i] = name[i];
    uint32_t a, b;
    std::memcpy(&a, stored, 4);
    std::memcpy(&b, probe, 4);
    return a == b && std::strncmp(stored, name, CNextTex::kNameSize - 1) == 0;
}

}  // namespace

CNextTex* CNextTexManager::Lookup(const char* name) const {
    if (!name) return nullptr;
    for (CNextTex* e = head_.next_; e; e = e->next_) {
        // Members carry the name of their array, so without this a request for a single texture
        // could get one of them.
        if (e->flags_ & CNextTex::kArrayMember) continue;
        if (NameEquals(e->name_, name)) return e;
    }
    return nullptr;
}

CNextTex* CNextTexManager::LookupArray(const char* name) const {
    if (!name) return nullptr;
    for (CNextTex* e = head_.next_; e; e = e->next_) {
        // Only the first member stands for the array. One that has lost a member is passed over,
        // so LoadArray can add references to the members without a null check.
        if (!(e->flags_ & CNextTex::kArrayFirst) || !e->array_ || !e->array_->Intact()) continue;
        if (NameEquals(e->name_, name)) return e;
    }
    return nullptr;
}

INextTex* CNextTexManager::Find(const char* name) {
    CNextTex* e = Lookup(name);
    // The caller gets a reference of its own and has to release it.
    if (e) e->AddRef();
    return e;
}

namespace {

// An image that gives no texture is said once for each name: whoever asked
// for it draws nothing in its place.
void SayNotLoaded(const char* name) {
    static std::mutex lock;
    static std::set<std::string> said;
    const std::string what = name && *name ? name : "an unnamed image";
    // Held over both the set and the message, so that two threads cannot report the same name
    // twice.
    std::lock_guard<std::mutex> hold(lock);
    if (said.insert(what).second)
        NextDebug::Printf("NextTex: %s cannot be loaded; nothing is drawn with it\n", what.c_str());
}

}  // namespace

gfx::Texture* CNextTexManager::MakeTexture(const uint8_t* image, size_t size, bool allLevels) {
    NextDds::Image img;
    // Without a device nothing is parsed, and the loaders then stay silent, as the image is not to
    // blame.
    if (!device_ || !NextDds::Parse(image, size, &img, allLevels)) return nullptr;
    gfx::TextureDesc d;
    d.type = img.type;
    d.width = img.width;
    d.height = img.height;
    d.depth = img.depth;
    d.levels = static_cast<uint32_t>(img.levels.size());
    d.format = img.format;
    gfx::Texture* tex = device_->CreateTexture(d);
    if (!tex) return nullptr;
    // One buffer serves all levels, so each level is uploaded before the texels of the next are
    // asked for.
    std::vector<uint8_t> scratch;
    for (uint32_t l = 0; l < d.levels; ++l) {
        std::span<const uint8_t> texels = NextDds::LevelTexels(img, img.levels[l], image, &scratch);
        if (!device_->UploadLevel(tex, l, texels.data(), texels.size())) {
            // A texture with only some of its levels filled is never handed out.
            tex->Release();
            return nullptr;
        }
    }
    return tex;
}

INextTex* CNextTexManager::LoadFile(const char* path, bool share) {
    if (!path) return nullptr;
    if (share) {
        // The path is the entry's name, compared exactly, so the same file under another spelling
        // is loaded again.
        if (CNextTex* e = Lookup(path)) return e->AddRef(), e;
    }
    std::vector<uint8_t> bytes;
    if (!plat::ReadWholeFile(path, bytes)) return nullptr;
    gfx::Texture* tex = MakeTexture(bytes.data(), bytes.size(), false);
    if (!tex) {
        if (device_) SayNotLoaded(path);
        return nullptr;
    }
    CNextTex* e = NewEntry(path);
    if (!e) {
        // No entry owns the texture yet, so it must be released here.
        tex->Release();
        return nullptr;
    }
    e->Adopt(tex);
    return e;
}

INextTex* CNextTexManager::LoadFromMemory(const void* image, size_t size, const char* name, bool share) {
    auto* bytes = static_cast<const uint8_t*>(image);
    if (share && name) {
        if (CNextTex* e = Lookup(name)) {
            // A placeholder is filled in place, so those who already hold it get the texture too.
            // Unlike a normal shared hit, this adds no reference. If the image fails, the entry
            // stays a placeholder and a later load can try again.
            if (!e->IsPlaceholder()) return e->AddRef(), e;
            gfx::Texture* tex = MakeTexture(bytes, size, true);
            if (!tex) {
                if (device_) SayNotLoaded(name);
                return nullptr;
            }
            e->Adopt(tex);
            e->flags_ &= ~CNextTex::kPlaceholder;
            return e;
        }
    }
    gfx::Texture* tex = MakeTexture(bytes, size, true);
    if (!tex) {
        if (device_) SayNotLoaded(name);
        return nullptr;
    }
    CNextTex* e = NewEntry(name);
    if (!e) {
        tex->Release();
        return nullptr;
    }
    e->Adopt(tex);
    return e;
}

INextTex* CNextTexManager::Create(uint32_t width, uint32_t height, uint32_t levels, gfx::Format format, uint32_t usage,
                                  const char* name) {
    if (name) {
        // A known name wins over the other arguments: the entry found may have another size,
        // format or usage than asked for.
        if (CNextTex* e = Lookup(name)) return e->AddRef(), e;
    }
    if (!device_) return nullptr;
    gfx::TextureDesc d;
    d.width = width;
    d.height = height;
    d.levels = levels ? levels : 1;
    d.format = format;
    d.renderTarget = (usage & kNextTexUsageRenderTarget) != 0;
    gfx::Texture* tex = device_->CreateTexture(d);
    if (!tex) return nullptr;
    CNextTex* e = NewEntry(name);
    if (!e) {
        tex->Release();
        return nullptr;
    }
    e->Adopt(tex);
    return e;
}

// The entry has no texture until a sharing LoadFromMemory with the same name fills it.
INextTex* CNextTexManager::CreatePlaceholder(const char* name) {
    CNextTex* e = NewEntry(name);
    if (e) e->flags_ |= CNextTex::kPlaceholder;
    return e;
}

// Without the placeholder flag, a sharing load returns this entry as it is and does not fill it.
INextTex* CNextTexManager::CreateNamed(const char* name) { return NewEntry(name); }

INextTexArray* CNextTexManager::LoadArray(void* pack, size_t size, const char* name, bool share) {
    if (share && name) {
        if (CNextTex* first = LookupArray(name)) {
            CNextTexArray* a = first->array_;
            for (CNextTex* m : a->members_) m->AddRef();
            ++a->refCount_;
            return a;
        }
    }
    NextBlob::View view = NextBlob::Relocate(pack, size);
    if (!view || view.Count() == 0) return nullptr;
    auto* a = new (std::nothrow) CNextTexArray;
    if (!a) return nullptr;
    for (uint32_t i = 0; i < view.Count(); ++i) {
        NextBlobEntry sub = view.Entry(i);
        // Members are always new entries: an unrelated entry of the same name
        // must never stand in for one.
        auto* m = sub ? static_cast<CNextTex*>(LoadFromMemory(sub.data, sub.size, name, false)) : nullptr;
        if (!m) {
            // Each release deletes its member, which nulls a slot in this vector but does not
            // change its size, so the loop stays valid.
            for (CNextTex* done : a->members_) done->Release();
            a->members_.clear();
            delete a;
            return nullptr;
        }
        m->flags_ |= CNextTex::kArrayMember;
        m->array_ = a;
        a->members_.push_back(m);
    }
    CNextTex* first = a->members_[0];
    // Set only when all members are in place, since LookupArray finds an array by this flag.
    first->flags_ |= CNextTex::kArrayFirst;
    first->arrayCount_ = view.Count();
    return a;
}

/*
 * Loads a menu layout pack and answers which texture and texel rectangle a picture index means.
 * Load queues the read, and Parse is then called until it returns 1, splitting the pack into its
 * tables and textures and dropping the file buffer. Indexes count the textures first and then the
 * composed rectangles, each of which names a texture. Release returns the object to its unloaded
 * state.
 */
#include "frontend/menu/MenuSpriteData.h"

#include "engine/NextBlob.h"
#include "engine/NextGraphic.h"
#include "engine/NextPath.h"
#include "engine/NextTex.h"

CMenuSpriteData::~CMenuSpriteData() { Release(); }

int CMenuSpriteData::Load(const char* path) {
    if (loadRequested_ || !path) return 1;
    NextPathParts parts;
    NextPath::SplitInto(path, &parts);
    // The order matters: the read uses the bare file name, so the directory is set before it and
    // reset after it. file_ must stay in place until the read is done.
    NextFile::RequestSetDirectory(parts.driveDirectory);
    NextFile::RequestRead(parts.nameExtension, &file_);
    NextFile::RequestResetDirectory();
    loadRequested_ = 1;
    return 1;
}

int CMenuSpriteData::Parse(CNextGraphic* graphic) {
    if (parsed_) return 1;
    // Data not there yet and a pack that fails both give 0.
    if (!file_.data || file_.size <= 0) return 0;
    const NextBlob::View pack = NextBlob::Relocate(file_.data, static_cast<size_t>(file_.size));
    if (!pack || pack.Count() != kMembers) return 0;
    NextBlobEntry e = pack.Entry(0);
    if (items_.Load(e.data, e.size, true) != 0) return 0;
    e = pack.Entry(1);
    if (anims_.Load(e.data, e.size, true) != 0) return 0;
    // A repeated call after a later table failed keeps the textures it already has. Missing
    // textures are not a failure; PictureCount is then 0.
    if (!textures_) {
        INextTexManager* textures = graphic ? graphic->TexManager() : nullptr;
        e = pack.Entry(2);
        if (textures && e && e.size > 0) textures_ = textures->LoadArray(pack.MutableData(2), e.size, nullptr, false);
    }
    e = pack.Entry(3);
    if (effects_.Load(e.data, e.size, true) != 0) return 0;
    e = pack.Entry(4);
    if (compose_.Load(e.data, e.size, true) != 0) return 0;
    // The tables must not point into the buffer from here on.
    NextBuffer::Free(&file_);
    parsed_ = 1;
    return 1;
}

void CMenuSpriteData::Release() {
    NextBuffer::Free(&file_);
    items_.Release();
    anims_.Release();
    effects_.Release();
    compose_.Release();
    if (textures_) textures_->Release();
    textures_ = nullptr;
    // Clearing both flags lets Load and Parse run again.
    loadRequested_ = parsed_ = 0;
}

uint32_t CMenuSpriteData::PictureCount() const { return textures_ ? textures_->GetCount() : 0; }

INextTex* CMenuSpriteData::GetItemSprite(int32_t index) const {
    if (index < 0) return nullptr;
    const uint32_t pictures = PictureCount(), n = static_cast<uint32_t>(index);
    if (n < pictures) return textures_->Get(n);
    // With 10 textures, index 12 is composed rectangle 2, and its picture field selects the
    // texture.
    if (n - pictures >= compose_.Count()) return nullptr;
    const uint32_t source = compose_.Rect(n - pictures).picture;
    return source < pictures ? textures_->Get(source) : nullptr;
}

bool CMenuSpriteData::GetItemRect(int32_t index, int32_t* x, int32_t* y, int32_t* w, int32_t* h) const {
    int32_t r[4] = {0, 0, 0, 0};
    INextTex* sprite = GetItemSprite(index);
    if (sprite) {
        const uint32_t pictures = PictureCount(), n = static_cast<uint32_t>(index);
        if (n < pictures) {
            uint32_t tw = 0, th = 0;
            sprite->GetInfo(&tw, &th, nullptr);
            r[2] = static_cast<int32_t>(tw), r[3] = static_cast<int32_t>(th);
        } else {
            // In range, because GetItemSprite has already checked the index.
            const MenuComposeRect c = compose_.Rect(n - pictures);
            r[0] = static_cast<int32_t>(c.x), r[1] = static_cast<int32_t>(c.y);
            r[2] = static_cast<int32_t>(c.width), r[3] = static_cast<int32_t>(c.height);
        }
    }
    // Without a sprite the outputs are zeroed, not left alone.
    if (x) *x = r[0];
    if (y) *y = r[1];
    if (w) *w = r[2];
    if (h) *h = r[3];
    return sprite != nullptr;
}

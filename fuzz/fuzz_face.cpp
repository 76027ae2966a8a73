// A fighter's face files on any bytes (face.bin, facevmap.bin and the face
// table): the record's face is built on the null device as the player
// manager builds it, the table's body lies inside its file, a texture is
// made exactly when its image reads, and the record releases cleanly.
// Bytes 0 and 1 give the lengths of the first two files, the rest is the
// table; when byte 2's top bit is set each texture is a small image made by
// the content kit with the file's bytes laid (XOR) over it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "actor/PlayerResource.h"
#include "engine/NextDds.h"
#include "engine/NextTex.h"
#include "tools/kit/DdsWriter.h"

namespace {

kit::Bytes KitFace(bool uv) {
    kit::DdsDesc d{.format = uv ? gfx::Format::A8R8G8B8 : gfx::Format::DXT1, .width = 8, .height = 8, .levels = 2};
    std::vector<uint8_t> texels(kit::DdsDataSize(d));
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 13 + (uv ? 5 : 1));
    return kit::WriteDds(d, texels.data(), texels.size());
}

// A file as the loader hands it over: malloc'd, freed by the record.
NextBuffer Loaded(const std::vector<uint8_t>& bytes) {
    NextBuffer b;
    if (bytes.empty()) return b;
    b.data = static_cast<uint8_t*>(std::malloc(bytes.size()));
    if (!b.data) std::abort();
    std::memcpy(b.data, bytes.data(), bytes.size());
    b.size = static_cast<int32_t>(bytes.size());
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool overKit = data[2] & 0x80;
    size_t at = 3;
    std::vector<uint8_t> files[3];
    for (int f = 0; f < 2; ++f) {
        const size_t n = std::min<size_t>(data[f] * 4u, size - at);
        files[f].assign(data + at, data + at + n);
        at += n;
        if (overKit) {
            kit::Bytes base = KitFace(f == 1);
            for (size_t i = 0; i < files[f].size() && i < base.size(); ++i) base[i] ^= files[f][i];
            files[f] = std::move(base);
        }
    }
    files[2].assign(data + at, data + size);

    std::unique_ptr<gfx::Device> device = gfx::CreateNullDevice(4, 4);
    INextTexManager* textures = CNextTexManager::Create(device.get());
    {
        PlayerResource resource;
        PlayerModelRecord& r = resource.models[0];
        r.faceTextureFile = Loaded(files[0]);
        r.faceUvFile = Loaded(files[1]);
        r.faceTableFile = Loaded(files[2]);
        BuildFaceRecord(r, textures);
        BuildFaceRecord(r, textures);  // a second build keeps what the first made
        if (files[2].size() >= 16) {
            if (r.faceTable != r.faceTableFile.data + 16 || r.faceTableSize != files[2].size() - 16) std::abort();
        } else if (r.faceTable || r.faceTableSize) {
            std::abort();
        }
        for (int f = 0; f < 2; ++f) {
            NextDds::Image image;
            const bool reads = !files[f].empty() && NextDds::Parse(files[f].data(), files[f].size(), &image);
            if (reads != ((f == 0 ? r.faceTexture : r.faceUvTexture) != nullptr)) std::abort();
        }
        // Headless: no textures, the table still read.
        PlayerModelRecord& bare = resource.models[1];
        bare.faceTableFile = Loaded(files[2]);
        bare.faceTextureFile = Loaded(files[0]);
        BuildFaceRecord(bare, nullptr);
        if (bare.faceTexture || bare.faceUvTexture || (files[2].size() >= 16) != (bare.faceTable != nullptr))
            std::abort();
    }
    textures->Release();
    return 0;
}

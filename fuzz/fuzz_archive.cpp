// libFuzzer harness for the archive reader: the member lookup and the
// checked inflation that the loader thread runs for every read.
//
// Input: byte 0 picks the mode, the chunk size and the compression level;
// byte 1 the member count (0-7); then 8 bytes per member; the rest is the
// payload. Raw mode: the payload is the archive file and the 8 bytes give
// offset (2), packed size (3) and unpacked size (3) of each member. Built
// mode: the payload is cut into members that are really compressed, and the
// 8 bytes damage them (a flipped byte, size errors, truncation), so the deep
// paths of the inflater are reached as well as the early checks.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/NextFile.h"
#include "engine/NextFile_local.h"
#include "tools/kit/ArchiveWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

class MemorySource final : public NextFileDetail::MemberSource {
public:
    explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
    int64_t ReadAt(uint64_t offset, void* dst, size_t size) const override {
        if (offset >= bytes_.size()) return 0;
        size_t n = static_cast<size_t>(std::min<uint64_t>(size, bytes_.size() - offset));
        std::memcpy(dst, bytes_.data() + offset, n);
        return static_cast<int64_t>(n);
    }
    uint64_t Size() const override { return bytes_.size(); }

private:
    const Bytes& bytes_;
};

uint32_t Le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

constexpr const char* kNames[] = {"data/m0", "data/m1", "data/m2", "data/m3",
                                  "data/m4", "data/m5", "data/m6", "data/m7"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    const bool built = mode & 1;
    const uint32_t chunk = (mode & 2) ? NextFileDetail::kChunkSize : 1u + ((mode >> 2) & 63u);
    const size_t count = data[1] % 8;
    const size_t headerSize = 2 + 8 * count;
    if (size < headerSize) return 0;
    const uint8_t* header = data + 2;
    const uint8_t* payload = data + headerSize;
    const size_t payloadSize = size - headerSize;

    Bytes archive;
    std::vector<NextArchiveEntry> entries(count);
    std::vector<Bytes> originals(count);
    std::vector<bool> intact(count, false);
    if (!built) {
        archive.assign(payload, payload + payloadSize);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* h = header + 8 * i;
            entries[i] = {Le(h, 2), Le(h + 2, 3), Le(h + 5, 3), kNames[i]};
        }
    } else {
        const int level = (mode >> 2) % 10;
        const size_t piece = count ? payloadSize / count : 0;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* h = header + 8 * i;
            originals[i].assign(payload + piece * i, payload + piece * (i + 1));
            Bytes stream = kit::Deflate(originals[i].data(), originals[i].size(), level);
            archive.resize((archive.size() + 63) / 64 * 64, 0);
            uint32_t offset = static_cast<uint32_t>(archive.size());
            archive.insert(archive.end(), stream.begin(), stream.end());
            NextArchiveEntry e{offset, static_cast<uint32_t>(stream.size()),
                               static_cast<uint32_t>(originals[i].size()), kNames[i]};
            const uint8_t damage = h[0];
            if ((damage & 1) && !stream.empty()) archive[offset + Le(h + 1, 2) % stream.size()] ^= h[3] | 1;
            if (damage & 2) e.unpackedSize += static_cast<int8_t>(h[4]);
            if (damage & 4) e.packedSize += static_cast<int8_t>(h[5]);
            if (damage & 8) e.offset += static_cast<int8_t>(h[6]);
            intact[i] = (damage & 15) == 0;
            entries[i] = e;
        }
        if (count && (header[7] & 0x80)) archive.resize(archive.size() - header[7] % 32 % (archive.size() + 1));
    }

    const NextArchive index{"file00.bin", static_cast<uint32_t>(count), count ? entries.data() : nullptr};
    MemorySource source(archive);
    for (size_t i = 0; i < count; ++i) {
        // The lookup the thread makes, with the name folded from a request path.
        char name[NextFileDetail::kMemberNameSize];
        std::string request = std::string("DATA\\M") + static_cast<char>('0' + i);
        if (!NextFileDetail::NormaliseMemberName(request.c_str(), name)) std::abort();
        const NextArchiveEntry* e = NextFileDetail::FindMember(index, name);
        if (e != &entries[i]) std::abort();

        uint8_t* out = nullptr;
        int32_t outSize = 0;
        bool ok = NextFileDetail::ReadMember(source, *e, &out, &outSize, chunk);
        if (ok) {
            if (!out || static_cast<uint32_t>(outSize) != e->unpackedSize) std::abort();
            if (built && intact[i] && (outSize != static_cast<int32_t>(originals[i].size()) ||
                                       (!originals[i].empty() &&
                                        std::memcmp(out, originals[i].data(), originals[i].size()) != 0)))
                std::abort();
            std::free(out);
        } else {
            if (out || outSize) std::abort();
            // An undamaged member that lies wholly inside the file must read.
            if (built && intact[i] && uint64_t(e->offset) + e->packedSize <= archive.size()) std::abort();
        }
    }
    // A name from the input itself.
    if (payloadSize) {
        std::string key(reinterpret_cast<const char*>(payload), std::min<size_t>(payloadSize, 300));
        char name[NextFileDetail::kMemberNameSize];
        if (NextFileDetail::NormaliseMemberName(key.c_str(), name)) NextFileDetail::FindMember(index, name);
    }
    return 0;
}

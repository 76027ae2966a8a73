// Member lookup and inflation for the data archives.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "engine/NextDebug.h"
#include "engine/NextFile_local.h"

namespace NextFileDetail {

namespace {

// Deflate cannot expand data by more than about 1032:1, so an index that
// claims more is wrong, and refusing it spares an absurd allocation.
constexpr uint64_t kMaxInflateRatio = 1032;

// Pairs with Allocate: memory from malloc has to go back through free, not through the delete that
// unique_ptr uses by default.
struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using MallocBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

// Asks for at least one byte because malloc(0) may return null, which the callers would take for a
// failed allocation.
uint8_t* Allocate(size_t size) { return static_cast<uint8_t*>(std::malloc(std::max<size_t>(size, 1))); }

// Ties the zlib state to a scope so that the early returns of InflateMember still end it. Copying
// is disabled because two copies would end the same state twice, and inflateEnd runs only after a
// successful init.
class Inflater {
public:
    Inflater() { ok_ = inflateInit(&zs_) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&zs_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool ok() const { return ok_; }
    z_stream& stream() { return zs_; }

private:
    z_stream zs_{};
    bool ok_ = false;
};

// A short read and the error value -1 both fail. The comparison is 64 bits wide, so -1 cannot pass
// for a size of 0xFFFFFFFF.
bool ReadExactly(const MemberSource& source, uint64_t offset, uint8_t* dst, uint32_t size) {
    return source.ReadAt(offset, dst, size) == static_cast<int64_t>(size);
}

// Inflates packed bytes of the member into out; true when the stream ends
// exactly at the end of out.
bool InflateMember(const MemberSource& source, const NextArchiveEntry& entry, uint8_t* out,
                   uint32_t chunkSize) {
    Inflater inflater;
    if (!inflater.ok()) return false;
    z_stream& zs = inflater.stream();
    zs.next_out = out;
    zs.avail_out = entry.unpackedSize;

    MallocBuffer input(Allocate(std::min(entry.packedSize, chunkSize)));
    if (!input) return false;

    int ret;
    // A packed size equal to chunkSize already takes the loop. With the default chunk, 2500000
    // packed bytes arrive as reads of 1048576, 1048576 and 402848.
    if (entry.packedSize < chunkSize) {
        if (!ReadExactly(source, entry.offset, input.get(), entry.packedSize)) return false;
        zs.next_in = input.get();
        zs.avail_in = entry.packedSize;
        ret = inflate(&zs, Z_FINISH);
    } else {
        uint64_t position = entry.offset;
        uint32_t remaining = entry.packedSize;
        for (;;) {
            // Refills only once zlib has used up the previous piece, since the new one overwrites
            // the same buffer.
            if (zs.avail_in == 0 && remaining > 0) {
                uint32_t n = std::min(remaining, chunkSize);
                if (!ReadExactly(source, position, input.get(), n)) return false;
                position += n;
                remaining -= n;
                zs.next_in = input.get();
                zs.avail_in = n;
            }
            // Every Z_OK means progress; a stream that cannot go on (short,
            // corrupt, or longer than the output) ends the loop with an error.
            ret = inflate(&zs, remaining == 0 ? Z_FINISH : Z_NO_FLUSH);
            if (ret != Z_OK) break;
        }
    }
    // Reaching the stream's end is not enough: a stream that ends early would leave the tail of
    // out unwritten, so the byte count must match too.
    return ret == Z_STREAM_END && zs.total_out == entry.unpackedSize;
}

}  // namespace

// Keeps the size found at opening for ReadMember's bounds check. When the size cannot be read the
// file is closed again, so IsOpen is false and ServeRead skips this archive.
bool ArchiveFile::Open(const char* path) {
    size_ = 0;
    if (!file_.Open(path, plat::File::Mode::ReadExisting)) return false;
    int64_t size = file_.Size();
    if (size < 0) {
        file_.Close();
        return false;
    }
    size_ = static_cast<uint64_t>(size);
    return true;
}

void ArchiveFile::Close() {
    file_.Close();
    size_ = 0;
}

int64_t ArchiveFile::ReadAt(uint64_t offset, void* dst, size_t size) const {
    return file_.ReadAt(offset, dst, size);
}

bool NormaliseMemberName(const char* path, char (&out)[kMemberNameSize]) {
    size_t n = 0;
    for (const char* p = path; *p && *p != '\r' && *p != '\n'; ++p) {
        // Keeps one byte for the terminator: 259 characters fit, a 260th fails and leaves out
        // empty.
        if (n + 1 >= kMemberNameSize) {
            out[0] = '\0';
            return false;
        }
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (c == '\\') c = '/';
        out[n++] = c;
    }
    out[n] = '\0';
    return true;
}

const NextArchiveEntry* FindMember(const NextArchive& archive, const char* name) {
    if (!archive.entries || archive.count == 0 || !name) return nullptr;
    // Signed 64-bit indexes let high drop to -1 when the name sorts before the first entry, and
    // hold any 32-bit count.
    int64_t low = 0;
    int64_t high = static_cast<int64_t>(archive.count) - 1;
    int64_t middle = high / 2;
    while (low <= high) {
        const NextArchiveEntry& e = archive.entries[middle];
        int c = std::strcmp(e.name ? e.name : "", name);  // compares as unsigned char
        if (c == 0) return &e;
        // A negative result means the entry sorts before the name, so the search goes on above it.
        // With 5 entries it starts at 2 and moves to 3. This relies on byte-order sorting and an
        // already normalised name.
        if (c < 0) low = middle + 1;
        else high = middle - 1;
        middle = low + (high - low) / 2;
    }
    return nullptr;
}

bool ReadMember(const MemberSource& source, const NextArchiveEntry& entry, uint8_t** data,
                int32_t* size, uint32_t chunkSize) {
    const char* name = entry.name ? entry.name : "";
    if (chunkSize == 0) chunkSize = kChunkSize;
    // Widened before adding: offset 4294901760 plus 65536 packed bytes would wrap to 0 in 32 bits
    // and pass the check.
    const uint64_t end = static_cast<uint64_t>(entry.offset) + entry.packedSize;
    if (end > source.Size()) {
        NextDebug::Printf("NextFile: %s lies beyond the end of its archive\n", name);
        return false;
    }
    // The size is handed out as int32_t, hence the first limit. By the second, 10 packed bytes may
    // claim at most 10320 unpacked.
    if (entry.unpackedSize > static_cast<uint32_t>(INT32_MAX) ||
        entry.unpackedSize > static_cast<uint64_t>(entry.packedSize) * kMaxInflateRatio) {
        NextDebug::Printf("NextFile: %s has an impossible unpacked size %u\n", name,
                          entry.unpackedSize);
        return false;
    }
    // Held by a local owner until inflation succeeds, so a failure frees it and leaves the
    // caller's outputs alone.
    MallocBuffer out(Allocate(entry.unpackedSize));
    if (!out) {
        NextDebug::Printf("NextFile: no memory for %s (%u bytes)\n", name, entry.unpackedSize);
        return false;
    }
    if (!InflateMember(source, entry, out.get(), chunkSize)) {
        NextDebug::Printf("NextFile: %s is corrupt or short\n", name);
        return false;
    }
    *data = out.release();
    *size = static_cast<int32_t>(entry.unpackedSize);
    return true;
}

}  // namespace NextFileDetail

/*
 * Collects sub-files in memory and lays them out as one pack on request. Build only reads the
 * list, so more sub-files can be added and the pack built again.
 */
#include "tools/kit/BlobWriter.h"

#include <stdexcept>
#include <utility>

namespace kit {

BlobWriter::BlobWriter(uint32_t alignment) : alignment_(alignment ? alignment : 1) {}

uint32_t BlobWriter::Add(Bytes subFile) {
    files_.push_back(std::move(subFile));
    return Count() - 1;
}

Bytes BlobWriter::Build() const {
    Bytes out;
    PutU32(out, 0);
    PutU32(out, Count());
    const size_t tableAt = out.size();
    out.resize(out.size() + files_.size() * 8, 0);
    // The table is reserved before the data, and each entry is patched once its padded offset is
    // known. With alignment 16, two sub-files give a table at bytes 8 to 23 and first data at 32.
    for (size_t i = 0; i < files_.size(); ++i) {
        PadTo(out, alignment_);
        const uint64_t offset = out.size();
        const uint64_t size = files_[i].size();
        if (offset + size > 0xFFFFFFFFu) throw std::length_error("pack exceeds 32-bit offsets");
        SetU32(out, tableAt + i * 8, static_cast<uint32_t>(offset));
        SetU32(out, tableAt + i * 8 + 4, static_cast<uint32_t>(size));
        PutBytes(out, files_[i].data(), files_[i].size());
    }
    return out;
}

Bytes MakeBlob(const std::vector<Bytes>& subFiles, uint32_t alignment) {
    BlobWriter writer(alignment);
    for (const Bytes& f : subFiles) writer.Add(f);
    return writer.Build();
}

}  // namespace kit

// Writer of relocatable packs (see engine/NextBlob.h): marker 0, count, the
// {offset, size} table, then the sub-files in order. Each sub-file starts at a
// multiple of the alignment (16 by default, so that float and matrix records
// inside sub-files stay aligned when the pack itself is); the gaps are zero.
// The pack ends with the last sub-file, without padding.
#pragma once

#include "tools/kit/Kit.h"

#include <cstdint>
#include <vector>

namespace kit {

class BlobWriter {
public:
    static constexpr uint32_t kDefaultAlignment = 16;

    // An alignment of 0 is taken as 1 (packed).
    explicit BlobWriter(uint32_t alignment = kDefaultAlignment);

    // Returns the index of the new sub-file.
    uint32_t Add(Bytes subFile);
    uint32_t Count() const { return static_cast<uint32_t>(files_.size()); }

    // Throws std::length_error when the pack would not fit 32-bit offsets.
    Bytes Build() const;

private:
    uint32_t alignment_;
    std::vector<Bytes> files_;
};

Bytes MakeBlob(const std::vector<Bytes>& subFiles, uint32_t alignment = BlobWriter::kDefaultAlignment);

}  // namespace kit

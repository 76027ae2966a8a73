// Save images of any content: loading must never read or write outside the
// records, and what is loaded must store and load back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "records/SaveImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small inputs are spread over the whole image, so every block is reached.
    std::vector<uint8_t> image(SaveLayout::kSize, 0);
    if (size > 0)
        for (size_t i = 0; i < image.size(); ++i) image[i] = data[(i * 7919u) % size];
    image[4] = 2;  // version 258, so the blocks are read
    image[5] = 1;
    image[6] = 0;
    image[7] = 0;
    if (size >= SaveLayout::kSize) std::memcpy(image.data(), data, SaveLayout::kSize);
    if (!AcceptSaveImage(image.data(), image.size())) return 0;

    GetSaveImage().Pack();
    const std::vector<uint8_t> once(GetSaveImage().Data(), GetSaveImage().Data() + SaveLayout::kSize);
    if (!AcceptSaveImage(once.data(), once.size())) std::abort();
    GetSaveImage().Pack();
    if (std::memcmp(once.data(), GetSaveImage().Data(), SaveLayout::kSize) != 0) std::abort();
    return 0;
}

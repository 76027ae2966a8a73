// The state hash is FNV-1a over the bytes in memory order, whatever path a
// word takes: zero and small words, words of every width, floats, and byte
// runs with a tail shorter than a word.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "battle/BattleHash.h"

namespace {

uint64_t PlainFnv(const std::vector<uint8_t>& bytes) {
    uint64_t v = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) v = (v ^ b) * 0x100000001b3ull;
    return v;
}

void Append(std::vector<uint8_t>& out, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

TEST(StateHash, EqualsByteWiseFnv1aOnEveryWordShape) {
    const uint32_t words[] = {0u,          1u,          0xffu,       0x100u,     0x1234u,     0xffffu,
                              0x10000u,    0x123456u,   0xffffffu,   0x1000000u, 0x80000000u, 0xffffffffu,
                              0x00ff00ffu, 0xff000000u, 0x0000ff00u, 0xdeadbeefu};
    battlehash::StateHash h;
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) {
        h.U32(w);
        Append(bytes, &w, sizeof w);
        EXPECT_EQ(PlainFnv(bytes), h.Value()) << std::hex << "after word " << w;
    }
    for (int32_t w : {-1, -256, 255, 65535, 0}) {
        h.I32(w);
        Append(bytes, &w, sizeof w);
        EXPECT_EQ(PlainFnv(bytes), h.Value()) << "after int " << w;
    }
    for (float f : {0.0f, -0.0f, 1.0f, 0.5f, -3.25f, 1e-40f, 123456.789f}) {
        h.F32(f);
        Append(bytes, &f, sizeof f);
        EXPECT_EQ(PlainFnv(bytes), h.Value()) << "after float " << f;
    }
}

TEST(StateHash, BytesOfAnyLengthAndAlignment) {
    uint8_t block[23];
    for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(i % 5 == 0 ? 0 : i * 37 + 1);
    for (size_t offset = 0; offset < 4; ++offset)
        for (size_t size = 0; size + offset <= sizeof block; ++size) {
            battlehash::StateHash h;
            h.U32(7);  // a state carried in from before
            h.Bytes(block + offset, size);
            std::vector<uint8_t> bytes = {7, 0, 0, 0};
            Append(bytes, block + offset, size);
            EXPECT_EQ(PlainFnv(bytes), h.Value()) << "offset " << offset << " size " << size;
        }
}

}  // namespace

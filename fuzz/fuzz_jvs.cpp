// The arcade board as the game reads it, on any bytes: a board whose answers
// and 512-byte switch buffer come from the input drives the game's input
// update frame by frame (no read outside the buffer, opposite directions
// never held together, pressed only what is held), the client size follows
// its option switch, and the scripted test-switch board takes the text after
// the first zero byte: its switch is what the last change due says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/AppInit.h"
#include "input/GameInput.h"
#include "board/Jvs.h"
#include "board/ScriptedBoard.h"

namespace {

// Each frame takes a control byte and eight switch bytes (two a slot); the
// rest of the buffer holds what the input began with.
class FuzzBoard final : public CJVS_NULL {
public:
    explicit FuzzBoard(std::string_view bytes) : bytes_(bytes), switches_(kSwitchBufferSize) {
        for (size_t i = 0; i < switches_.size() && !bytes.empty(); ++i) switches_[i] = bytes[i % bytes.size()];
    }
    bool NextFrame() {
        if (bytes_.size() < 9) return false;
        control_ = static_cast<uint8_t>(bytes_[0]);
        std::memcpy(switches_.data() + kSwitchSlotOffset, bytes_.data() + 1, 8);
        bytes_.remove_prefix(9);
        return true;
    }
    int32_t Poll() override { return control_ & 1 ? 1 : static_cast<int8_t>(control_) >> 1; }
    int32_t GetLayout() override { return control_ & 2 ? 1 : control_ >> 4; }
    const uint8_t* GetSwitchData(int32_t, int32_t) override { return switches_.data(); }
    int32_t TestOption(int32_t n) override { return (control_ >> (n & 7)) & 1; }

private:
    std::string_view bytes_;
    std::vector<uint8_t> switches_;
    uint8_t control_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t zero = all.find('\0');
    const std::string_view frames = all.substr(0, zero);
    const std::string_view script = zero == std::string_view::npos ? std::string_view() : all.substr(zero + 1);

    GameInputs& inputs = GetGameInputs();
    inputs.Reset();
    for (CGameInput& r : inputs.records) r.Clear();
    FuzzBoard board(frames);
    while (board.NextFrame()) {
        inputs.UpdateAll(nullptr, &board);
        for (const CGameInput& r : inputs.records) {
            const uint32_t held = r.raw.held;
            if ((held & InputBit(InputBits::Up)) && (held & InputBit(InputBits::Down))) std::abort();
            if ((held & InputBit(InputBits::Left)) && (held & InputBit(InputBits::Right))) std::abort();
            if (r.raw.pressed & ~held) std::abort();
        }
        const ClientSize s = ChooseClientSize(true, true, &board, 0);
        if (s.width != (board.TestOption(2) ? 1280 : 853)) std::abort();
    }

    CJVS_Scripted scripted;
    scripted.UseOwnFrames();
    scripted.Load(script);
    const std::vector<CJVS_Scripted::Change>& changes = scripted.Changes();
    for (size_t i = 1; i < changes.size(); ++i)
        if (changes[i - 1].frame > changes[i].frame) std::abort();
    const uint32_t last = changes.empty() ? 4 : std::min<uint32_t>(changes.back().frame + 2, 64);
    for (uint32_t frame = 0; frame <= last; ++frame) {
        if (scripted.Poll() != 1) std::abort();
        bool on = false;
        for (const CJVS_Scripted::Change& c : changes)
            if (c.frame <= frame) on = c.on;
        if ((scripted.IsTestSwitchOn() != 0) != on) std::abort();
    }
    return 0;
}

// An input back end whose keys and pads the test sets directly.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/XDInput.h"
#include "platform/input.h"

namespace inputtest {

// Puts a test in control of the input hardware: the test writes keys, pads and read results into a
// FakeDevices, and the back end hands them to CXDInput when the device asks. Both sides share that
// one struct through a pointer, so a change shows at the next read. MakeInput joins them.
struct FakeDevices {
    bool keyboard = true;
    bool mouse = false;
    std::array<uint8_t, 256> keys{};
    plat::MouseState mouseState;
    std::vector<plat::PadState> pads;
    std::vector<bool> padOk;        // false: the read fails
    std::vector<bool> reacquireOk;  // answer of a re-acquire
    int reacquires = 0;

    // 0x80 marks a key as down. The code indexes the table without a check, so it must stay below
    // 256.
    void Key(uint32_t code, bool down) { keys[code] = down ? 0x80 : 0; }
    void AddPad() {
        // The three lists grow together because ReadPad and ReacquirePad use one pad number for
        // them.
        pads.emplace_back();
        padOk.push_back(true);
        reacquireOk.push_back(false);
    }
};

class FakeInputBackend final : public plat::InputBackend {
public:
    explicit FakeInputBackend(FakeDevices* d) : d_(d) {}
    void Pump() override {}
    bool HasKeyboard() const override { return d_->keyboard; }
    bool HasMouse() const override { return d_->mouse; }
    int PadCount() const override { return static_cast<int>(d_->pads.size()); }
    bool ReadKeyboard(uint8_t* state) override {
        std::memcpy(state, d_->keys.data(), 256);
        return true;
    }
    bool ReadMouse(plat::MouseState& out) override {
        out = d_->mouseState;
        return d_->mouse;
    }
    bool ReadPad(int pad, plat::PadState& out) override {
        // Cleared first, so a failed read leaves a default state instead of an old one.
        out = plat::PadState{};
        if (!d_->padOk[pad]) return false;
        out = d_->pads[pad];
        return true;
    }
    bool ReacquirePad(int pad) override {
        ++d_->reacquires;
        return d_->reacquireOk[pad];
    }

private:
    // Not owned: the FakeDevices must outlive the device built on it.
    FakeDevices* d_;
};

// An initialised device over the fake devices.
inline std::unique_ptr<CXDInput> MakeInput(FakeDevices& d, uint32_t flags = CXDInput::kUseKeyboard |
                                                                             CXDInput::kUseControllers) {
    auto input = std::make_unique<CXDInput>(std::make_unique<FakeInputBackend>(&d));
    input->Init(nullptr, flags);
    return input;
}

}  // namespace inputtest

// libFuzzer harness for the headless driver's input script and frame list:
// any text parses or is refused, and what parses is sorted, names real keys
// and re-parses from its own printed form to the same events.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<plat::ScriptedKey> keys;
    std::string error;
    if (plat::ParseInputScript(text, keys, &error)) {
        std::string printed;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].code == 0 || keys[i].code > 255) std::abort();
            if (i > 0 && keys[i].frame < keys[i - 1].frame) std::abort();
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(keys[i].code));
            printed += std::to_string(keys[i].frame) + " " + code + (keys[i].down ? " down\n" : " up\n");
        }
        std::vector<plat::ScriptedKey> again;
        if (!plat::ParseInputScript(printed, again, nullptr) || again.size() != keys.size()) std::abort();
        for (size_t i = 0; i < keys.size(); ++i)
            if (again[i].frame != keys[i].frame || again[i].code != keys[i].code || again[i].down != keys[i].down)
                std::abort();
    } else if (!keys.empty()) {
        std::abort();
    }
    std::vector<uint32_t> frames;
    if (!plat::ParseFrameList(text, frames) && !frames.empty()) std::abort();
    return 0;
}

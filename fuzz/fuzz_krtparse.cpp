// The action-script scanner and parser on arbitrary preprocessed text: no
// crash, no undefined behaviour; whatever compiles is a well-formed object
// that the disassembler reads back. The same bytes taken as a compiled
// object exercise the disassembler's checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scriptc/KrtParser.h"
#include "tools/krtc/KroDisasm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    krt::Reporter rep;
    rep.compile = [](const char*) {};
    rep.preprocess = rep.compile;
    std::vector<uint8_t> object;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (krt::CompileText(text, object, rep)) {
        std::string out, error;
        if (!krtc::Disassemble(object, out, error)) __builtin_trap();
    }
    std::vector<uint8_t> image(data, data + size);
    std::string out, error;
    (void)krtc::Disassemble(image, out, error);
    return 0;
}

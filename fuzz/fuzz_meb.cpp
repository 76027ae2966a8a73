// Feeds arbitrary bytes to the motion-event loader (binary and text forms)
// and looks up whatever was accepted. The first byte picks whether the rest
// is taken as it is or laid (XOR) over a valid file made by the content kit,
// binary or text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "actor/MotionEvent.h"
#include "tools/kit/MebWriter.h"

namespace {

volatile int64_t g_sink;

std::vector<kit::MebRecord> BaseRecords() {
    std::vector<kit::MebRecord> r(3);
    r[0].value1 = kit::PackName8("normal");
    r[1].frame = 10;
    r[1].value1 = kit::PackName8("angry");
    r[1].value2 = -5;
    r[2].frame = 20;
    r[2].value4 = 1ll << 40;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> buffer(data + 1, data + size);
    if (data[0] & 0x80) {
        std::vector<uint8_t> base;
        if (data[0] & 0x40) {
            const std::string text = kit::WriteMebText(BaseRecords());
            base.assign(text.begin(), text.end());
        } else {
            base = kit::WriteMeb(BaseRecords());
        }
        for (size_t i = 0; i < buffer.size() && i < base.size(); ++i) base[i] ^= buffer[i];
        buffer = std::move(base);
    }
    CMotionEvent events;
    events.Load(buffer.data(), buffer.size());
    events.Load(buffer.data(), buffer.size());
    for (uint32_t f : {0u, 5u, 10u, 15u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const MotionEventRecord* r = events.FindAtFrame(0, f);
        // Summed unsigned: the values are the file's, and may be anything.
        if (r)
            g_sink = static_cast<int64_t>(static_cast<uint64_t>(r->value1) + static_cast<uint64_t>(r->value2) +
                                          static_cast<uint64_t>(r->value3) + static_cast<uint64_t>(r->value4));
    }
    for (size_t i = 0; i < events.Count(); ++i) g_sink = events.Record(i)->frame;
    return 0;
}

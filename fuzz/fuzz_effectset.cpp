// Effect sets from arbitrary bytes: the first byte picks which of the three
// files of a small kit-made set the rest replaces (or overwrites from an
// offset, so the record checks meet most inputs); whatever builds gives
// instances for every member of every entry.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "effects/EffectSetFile.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/kit/SmfWriter.h"

namespace {

const kit::EffectSetFiles& Base() {
    static const kit::EffectSetFiles files = [] {
        kit::EffectSetBuilder b;
        b.AddPlain2D("a", 30, 16, 16);
        b.AddPlain3D("m", 20, 2.0f);
        b.AddEntry(0);
        b.SharePart(2, 0);
        const int32_t c = b.AddPlain2D("c", 10, 8, 8);
        b.Entry(c).flags |= EffectEntryFlag::UseColor;
        // A model with an attack and a body sphere set.
        b.AddProjectile3D("p", 20, 1.0f, 1.0f, 1.2f);
        kit::SmfDesc m;
        m.Key(SmfTrack::Trans, 0, 0).Key(SmfTrack::Trans, 9, 1);
        b.Source(0).motions.push_back(kit::WriteSmf(m));
        b.Source(1).motions.push_back(kit::WriteSmf(m));
        kit::EffectSetFiles f;
        kit::WriteEffectSet(b, &f, nullptr);
        return f;
    }();
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const kit::EffectSetFiles& base = Base();
    kit::Bytes files[3] = {base.base, base.colours[0], base.script};
    const int which = data[0] % 3;
    const bool overwrite = data[0] & 0x80;
    const size_t at = data[1] * 8u;
    data += 2, size -= 2;
    kit::Bytes& f = files[which];
    if (overwrite && at < f.size()) {
        std::memcpy(f.data() + at, data, std::min(size, f.size() - at));
    } else {
        f.assign(data, data + size);
    }
    EffectSetFile::Images in{files[0].data(), files[0].size(), files[1].data(), files[1].size(), files[2].data(),
                             files[2].size()};
    auto set = EffectSetFile::Read(in, nullptr, nullptr);
    if (!set) return 0;
    EffectResource r;
    r.Bind(set);
    for (int32_t n = 0; n < r.GetEntryCount(); ++n) {
        const EffectEntry* e = r.GetEntry(n);
        for (int32_t m = 0; m < e->PartCount(); ++m) {
            if (e->kind == 1) {
                std::unique_ptr<EffectModelInstance> i(r.CreateModelInstance(n, m, nullptr));
                (void)i->GetKeyframeMotion(0);
            } else {
                std::unique_ptr<EffectSpriteInstance> i(r.CreateSpriteInstance(n, m, nullptr));
                (void)i->GetLength();
                (void)i->GetSteadyLength();
                for (int32_t s = 0; s < i->GetStepCount(); ++s) (void)i->GetTexture(i->GetStep(s)->texture);
            }
        }
    }
    return 0;
}

// Feeds arbitrary bytes to the model-file reader on the null device, then
// poses, culls, draws, copies and releases whatever it accepts. The first
// byte picks a fixture of the content kit (cube, skinned bar, land plane) and
// whether the rest is taken as it is or laid (XOR) over that fixture, so the
// checks past the header are reached at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "engine/NextGraphic.h"
#include "engine/NextMesh.h"
#include "engine/NextModel.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"

namespace {

struct Context {
    CNextGraphic graphic;
    bool ok = false;
    Context() {
        NextGraphicInit init;
        init.renderWidth = init.renderHeight = 64;
        init.shadowSize = 16;
        ok = graphic.InitOnDevice(gfx::CreateNullDevice(64, 64), init) && NextShader::InitSystem(graphic.Device(), false) &&
             CNextAffMesh::CreateShared(&graphic);
        CNextView& v = graphic.Views()->views[0];
        v.eye = {0, 1, -5};
        v.target = {0, 1, 0};
        v.Apply(true);
    }
};

Context& Ctx() {
    static Context c;
    return c;
}

void Exercise(CNextAffModelManager& m, CNextGraphic* g) {
    static kit::Bytes motion = kit::BendMotion();
    if (CNextKineticData* d = m.Kinetic().GetData()) {
        if (d->GetMotionCount() == 0) d->AddMotion(motion.data(), motion.size(), true);
        m.Kinetic().SelectMotion(0);
    }
    for (int32_t i = 0; i < m.MeshCount(); ++i) m.Mesh(i)->culling = 1;
    for (float f : {0.0f, 15.0f, 30.0f}) {
        m.UpdatePose(nullptr, f, nullptr, 0, false, nullptr);
        m.Update(g);
        m.Draw(g);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Context& c = Ctx();
    if (!c.ok) std::abort();
    const int kind = data[0] % 3;
    std::vector<uint8_t> buffer(data + 1, data + size);
    if (data[0] & 0x80) {
        std::vector<uint8_t> base = kind == 0 ? kit::TexturedCube() : kind == 1 ? kit::SkinnedBar() : kit::LandPlane();
        for (size_t i = 0; i < buffer.size() && i < base.size(); ++i) base[i] ^= buffer[i];
        buffer = std::move(base);
    }
    const uint32_t textures = c.graphic.TexManager()->Count();
    {
        auto model = std::make_unique<CNextAffModelManager>();
        if (model->CreateFromNxb(&c.graphic, 0, buffer.data(), buffer.size()) != 0) {
            if (model->MeshCount() != 0 || model->State() != CNextAffModelManager::kEmpty) std::abort();
        } else {
            buffer.assign(buffer.size(), 0xA5);  // the model keeps nothing of the image
            Exercise(*model, &c.graphic);
            CNextAffModelManager copy;
            if (model->CopyFrom(&copy) != 1) std::abort();
            model.reset();
            Exercise(copy, &c.graphic);
        }
    }
    if (c.graphic.TexManager()->Count() != textures) std::abort();
    c.graphic.Device()->ClearRecordedCalls();  // the null device keeps a record of every call
    return 0;
}

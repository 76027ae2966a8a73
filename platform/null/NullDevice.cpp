// The null graphics device: keeps every state, stores texture data in memory
// and records each call as a line of text, so engine code can be tested
// without GL.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx.h"

namespace gfx {
namespace {

// A surface here is only its description: size, format, multisample value and kind, with no pixel
// storage behind it. The device tells a colour target from a depth one by the kind alone.
class NullSurface final : public Surface {
public:
    NullSurface(uint32_t w, uint32_t h, Format f, uint32_t ms, SurfaceKind k)
        : w_(w), h_(h), f_(f), ms_(ms), kind_(k) {}
    uint32_t Width() const override { return w_; }
    uint32_t Height() const override { return h_; }
    Format GetFormat() const override { return f_; }
    uint32_t Multisample() const override { return ms_; }
    SurfaceKind Kind() const override { return kind_; }

private:
    uint32_t w_, h_;
    Format f_;
    uint32_t ms_;
    SurfaceKind kind_;
};

// Texture contents live in one byte vector per level. A vector that is still empty marks a level
// that was never uploaded, which ReadLevel depends on.
class NullTexture final : public Texture {
public:
    explicit NullTexture(const TextureDesc& d) : desc_(d), levels_(d.levels) {}
    const TextureDesc& Desc() const override { return desc_; }
    Surface* GetSurfaceLevel(uint32_t level) override {
        // Only level 0 of a render-target texture has a surface; any other request gets null.
        if (!desc_.renderTarget || level != 0) return nullptr;
        // Made on the first request and shared by later ones. The texture keeps the creation
        // reference and each caller gets one more, so after two calls the count is three and both
        // callers must release theirs.
        if (!surface_) surface_ = new NullSurface(desc_.width, desc_.height, desc_.format, 0, SurfaceKind::Color);
        surface_->AddRef();
        return surface_;
    }
    ~NullTexture() override {
        // Drops only the texture's own reference, so a surface that a caller still holds outlives
        // the texture.
        if (surface_) surface_->Release();
    }
    std::vector<std::vector<uint8_t>>& Levels() { return levels_; }

private:
    TextureDesc desc_;
    std::vector<std::vector<uint8_t>> levels_;
    NullSurface* surface_ = nullptr;
};

class NullDecl final : public VertexDecl {
public:
    explicit NullDecl(std::vector<VertexElement> e) : e_(std::move(e)) {}
    const std::vector<VertexElement>& Elements() const override { return e_; }

private:
    std::vector<VertexElement> e_;
};

// The bytes are public because the device copies straight into them. The vector starts zeroed, so
// a buffer made without data holds zeros.
class NullBuffer final : public Buffer {
public:
    explicit NullBuffer(size_t size) : data_(size) {}
    size_t Size() const override { return data_.size(); }
    std::vector<uint8_t> data_;
};

class NullProgram final : public Program {};

// Byte size of one mip level, with each dimension halved per level and held at 1 or more. A 64 x
// 16 x 4 volume at level 3 is 8 x 2 x 1, as 4 >> 3 gives 0 and is raised to 1. Depth counts only
// for volume textures. The level must stay below 32 for the shifts to be defined, so callers check
// it first.
size_t VolumeLevelSize(const TextureDesc& d, uint32_t level) {
    uint32_t w = std::max(1u, d.width >> level), h = std::max(1u, d.height >> level);
    uint32_t z = d.type == TextureType::Volume ? std::max(1u, d.depth >> level) : 1;
    return LevelSize(d.format, w, h) * z;
}

}  // namespace

// Setters validate their arguments, keep the value for the matching getter and usually add a line
// through Log. Uploads, readbacks, buffer creation and updates, and transforms leave no line, so a
// test checks those by reading the data back. Nothing is ever drawn: draw calls only raise a
// counter and add a line.
class NullDevice final : public Device {
public:
    NullDevice(uint32_t w, uint32_t h) {
        back_ = new NullSurface(w, h, Format::X8R8G8B8, 0, SurfaceKind::Color);
        rt_[0] = back_;
        // The back buffer is held twice, once by back_ and once by slot 0, and the destructor
        // releases both. That lets it survive while another target is bound in slot 0.
        back_->AddRef();
        // States begin at the shared defaults, so setting one to its default on a fresh device
        // does not count as a change.
        for (uint32_t i = 0; i < static_cast<uint32_t>(RS::Count); ++i) rs_[i] = DefaultRenderState(static_cast<RS>(i));
        for (auto& stage : ss_)
            for (uint32_t i = 0; i < static_cast<uint32_t>(SS::Count); ++i) stage[i] = DefaultSamplerState(static_cast<SS>(i));
        vp_.width = static_cast<int32_t>(w);
        vp_.height = static_cast<int32_t>(h);
        // Transforms read as all zeros, not identity, until they are set.
        std::memset(transforms_, 0, sizeof transforms_);
    }
    ~NullDevice() override {
        // The hooks run first, while the device still holds its targets and depth surface.
        RunDeviceReleaseHooks(this);
        for (auto*& s : rt_)
            if (s) s->Release();
        if (depth_) depth_->Release();
        back_->Release();
    }

    const char* BackendName() const override { return "null"; }
    DeviceCaps Caps() const override { return {}; }
    // Log returns nothing, so the comma operator supplies the result: the call is recorded and
    // then reports success.
    bool BeginScene() override { return Log("BeginScene"), true; }
    bool EndScene() override { return Log("EndScene"), true; }
    bool Present() override { return Log("Present"), true; }

    Surface* CreateRenderTarget(uint32_t w, uint32_t h, Format f, uint32_t ms) override {
        // Logged before the checks, so a refused request shows up in the record too.
        Log("CreateRenderTarget %u %u %u %u", w, h, static_cast<uint32_t>(f), ms);
        if (w == 0 || h == 0 || FormatBytes(f) == 0 || IsDepthFormat(f)) return nullptr;
        return new NullSurface(w, h, f, ms, SurfaceKind::Color);
    }
    Surface* CreateDepthStencil(uint32_t w, uint32_t h, Format f, uint32_t ms) override {
        Log("CreateDepthStencil %u %u %u %u", w, h, static_cast<uint32_t>(f), ms);
        if (w == 0 || h == 0 || !IsDepthFormat(f)) return nullptr;
        return new NullSurface(w, h, f, ms, SurfaceKind::Depth);
    }
    Surface* GetBackBuffer() override { return back_->AddRef(), back_; }
    // Slots 0 and 1 exist. The surface comes back with a reference added for the caller to
    // release; an unbound slot gives null.
    Surface* GetRenderTarget(int i) override {
        if (i < 0 || i > 1 || !rt_[i]) return nullptr;
        rt_[i]->AddRef();
        return rt_[i];
    }
    bool SetRenderTarget(int i, Surface* s) override {
        Log("SetRenderTarget %d %ux%u", i, s ? s->Width() : 0, s ? s->Height() : 0);
        // Slot 0 must always have a surface, while slot 1 may be cleared with null. Depth surfaces
        // are refused in both.
        if (i < 0 || i > 1 || (i == 0 && !s) || (s && s->Kind() != SurfaceKind::Color)) return false;
        // The new surface gains its reference before the old one loses its own. If both are the
        // same surface and the slot holds the last reference, the other order would destroy it in
        // between.
        if (s) s->AddRef();
        if (rt_[i]) rt_[i]->Release();
        rt_[i] = s;
        // Binding slot 0 resets the viewport to the whole target with depth range 0 to 1, so a
        // custom viewport must be set after the target. Slot 1 leaves it alone.
        if (i == 0) vp_ = Viewport{0, 0, static_cast<int32_t>(s->Width()), static_cast<int32_t>(s->Height()), 0, 1};
        return true;
    }
    Surface* GetDepthStencil() override {
        if (depth_) depth_->AddRef();
        return depth_;
    }
    // Null unbinds the depth surface. References are swapped in the same order as for render
    // targets, and the viewport is not touched.
    bool SetDepthStencil(Surface* s) override {
        Log("SetDepthStencil %ux%u", s ? s->Width() : 0, s ? s->Height() : 0);
        if (s && s->Kind() != SurfaceKind::Depth) return false;
        if (s) s->AddRef();
        if (depth_) depth_->Release();
        depth_ = s;
        return true;
    }
    bool StretchRect(Surface* src, const Rect* sr, Surface* dst, const Rect* dr, Filter f) override {
        // A missing rectangle stands for the whole surface, and a missing surface is logged as 0 0
        // 0 0. No pixels are copied; the result says only whether both surfaces were given.
        Rect a = sr ? *sr : Rect{0, 0, src ? static_cast<int32_t>(src->Width()) : 0, src ? static_cast<int32_t>(src->Height()) : 0};
        Rect b = dr ? *dr : Rect{0, 0, dst ? static_cast<int32_t>(dst->Width()) : 0, dst ? static_cast<int32_t>(dst->Height()) : 0};
        Log("StretchRect %d %d %d %d -> %d %d %d %d filter %u", a.left, a.top, a.right, a.bottom, b.left, b.top,
            b.right, b.bottom, static_cast<uint32_t>(f));
        return src && dst;
    }
    void Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override {
        Log("Clear %u %08X %g %u", flags, color, static_cast<double>(z), stencil);
    }
    void SetViewport(const Viewport& vp) override {
        Log("SetViewport %d %d %d %d %g %g", vp.x, vp.y, vp.width, vp.height, static_cast<double>(vp.minZ),
            static_cast<double>(vp.maxZ));
        vp_ = vp;
    }
    Viewport GetViewport() const override { return vp_; }
    bool ReadPixels(Surface* s, std::vector<uint8_t>& bgra) override {
        if (!s || s->Kind() != SurfaceKind::Color) return false;
        // There are no pixels to read, so the answer is a zeroed image of four bytes per pixel
        // whatever the format: 1280 x 768 gives 3,932,160 bytes.
        bgra.assign(static_cast<size_t>(s->Width()) * s->Height() * 4, 0);
        return true;
    }

    void SetRenderState(RS st, uint32_t v) override {
        // An out-of-range state is dropped without a line in the record.
        if (st >= RS::Count) return;
        Log("SetRenderState %u %u", static_cast<uint32_t>(st), v);
        // Each accepted call is logged, but only a different value counts as a change. Setting a
        // state to the same new value twice adds two lines and one change.
        if (rs_[static_cast<uint32_t>(st)] != v) ++stateChanges_;
        rs_[static_cast<uint32_t>(st)] = v;
    }
    uint32_t GetRenderState(RS st) const override { return st < RS::Count ? rs_[static_cast<uint32_t>(st)] : 0; }
    void SetSamplerState(int stage, SS st, uint32_t v) override {
        if (stage < 0 || stage >= kMaxStages || st >= SS::Count) return;
        Log("SetSamplerState %d %u %u", stage, static_cast<uint32_t>(st), v);
        if (ss_[stage][static_cast<uint32_t>(st)] != v) ++stateChanges_;
        ss_[stage][static_cast<uint32_t>(st)] = v;
    }
    uint32_t GetSamplerState(int stage, SS st) const override {
        if (stage < 0 || stage >= kMaxStages || st >= SS::Count) return 0;
        return ss_[stage][static_cast<uint32_t>(st)];
    }
    void SetTexture(int stage, Texture* t) override {
        if (stage < 0 || stage >= kMaxStages) return;
        Log("SetTexture %d %s", stage, t ? "tex" : "null");
        // Changes are judged by pointer, so two textures with equal contents still count as
        // different.
        if (tex_[stage] != t) ++stateChanges_;
        tex_[stage] = t;
    }
    Texture* GetTexture(int stage) const override {
        return stage >= 0 && stage < kMaxStages ? tex_[stage] : nullptr;
    }
    void SetTransform(Transform w, const float m[16]) override {
        // The remainder keeps the index within the three stored matrices; 64 bytes are the 16
        // floats of one.
        std::memcpy(transforms_[static_cast<uint32_t>(w) % 3], m, 64);
    }
    void GetTransform(Transform w, float m[16]) const override {
        std::memcpy(m, transforms_[static_cast<uint32_t>(w) % 3], 64);
    }

    Texture* CreateTexture(const TextureDesc& d) override {
        Log("CreateTexture %u %u %u %u %u", d.width, d.height, d.depth, d.levels, static_cast<uint32_t>(d.format));
        // Allows 1 to 16 levels and needs every dimension, depth included, to be at least 1, so a
        // flat texture passes a depth of 1. Depth and index formats are refused.
        if (d.width == 0 || d.height == 0 || d.depth == 0 || d.levels == 0 || d.levels > 16 || FormatBytes(d.format) == 0 ||
            IsDepthFormat(d.format) || d.format == Format::Index16)
            return nullptr;
        return new NullTexture(d);
    }
    bool UploadLevel(Texture* t, uint32_t level, const void* data, size_t size) override {
        auto* nt = static_cast<NullTexture*>(t);
        // A level is replaced whole, so the size must match exactly. The level test comes before
        // the size is computed, which keeps the shifts in VolumeLevelSize within range.
        if (!nt || level >= nt->Desc().levels || size != VolumeLevelSize(nt->Desc(), level)) return false;
        auto* p = static_cast<const uint8_t*>(data);
        nt->Levels()[level].assign(p, p + size);
        return true;
    }
    bool ReadLevel(Texture* t, uint32_t level, std::vector<uint8_t>& out) override {
        auto* nt = static_cast<NullTexture*>(t);
        if (!nt || level >= nt->Desc().levels) return false;
        out = nt->Levels()[level];
        // A level that was never uploaded reads as zeros of its full size, not as an empty result.
        if (out.empty()) out.assign(VolumeLevelSize(nt->Desc(), level), 0);
        return true;
    }

    VertexDecl* CreateVertexDecl(const VertexElement* e) override {
        std::vector<VertexElement> v;
        // Copies elements up to and including the end marker, so two elements and the marker store
        // three entries. A null list, or one with no marker in its first 64 entries, gives null.
        for (int i = 0; e && i < 64; ++i) {
            v.push_back(e[i]);
            if (IsDeclEnd(e[i])) return new NullDecl(std::move(v));
        }
        return nullptr;
    }
    void SetVertexDecl(VertexDecl* d) override { Log("SetVertexDecl %s", d ? "decl" : "null"); }
    Buffer* CreateVertexBuffer(size_t size, const void* data) override { return MakeBuffer(size, data); }
    Buffer* CreateIndexBuffer(size_t size, const void* data) override { return MakeBuffer(size, data); }
    bool UpdateBuffer(Buffer* b, size_t offset, const void* data, size_t size) override {
        auto* nb = static_cast<NullBuffer*>(b);
        // The offset is tested first so that the subtraction cannot wrap, and no sum is formed
        // that could overflow. With a 16-byte buffer and offset 12, a size of 8 exceeds the 4
        // bytes left and is refused.
        if (!nb || offset > nb->data_.size() || size > nb->data_.size() - offset) return false;
        std::memcpy(nb->data_.data() + offset, data, size);
        return true;
    }
    void SetStreamSource(Buffer*, uint32_t stride) override { Log("SetStreamSource %u", stride); }
    void SetIndices(Buffer*) override { Log("SetIndices"); }
    void DrawPrimitive(Primitive t, uint32_t start, uint32_t n) override {
        ++draws_;
        Log("DrawPrimitive %u %u %u", static_cast<uint32_t>(t), start, n);
    }
    // The unnamed third argument is not part of the recorded line, so a test cannot see it there.
    void DrawIndexedPrimitive(Primitive t, int32_t base, uint32_t, uint32_t nv, uint32_t start, uint32_t n) override {
        ++draws_;
        Log("DrawIndexedPrimitive %u %d %u %u %u", static_cast<uint32_t>(t), base, nv, start, n);
    }
    void DrawPrimitiveUP(Primitive t, uint32_t n, const void*, uint32_t stride) override {
        ++draws_;
        Log("DrawPrimitiveUP %u %u %u", static_cast<uint32_t>(t), n, stride);
    }

    // The sources are never looked at, so creation succeeds for any text and the error string
    // stays untouched.
    Program* CreateProgram(const char*, const char*, std::string*) override { return new NullProgram; }
    void SetProgram(Program* p) override {
        Log("SetProgram %s", p ? "program" : "null");
        if (program_ != p) ++stateChanges_;
        program_ = p;
    }
    // Every uniform is reported as not found, and SetUniform ignores what it is given.
    int GetUniformLocation(Program*, const char*) override { return -1; }
    void SetUniform(int, UniformType, const void*, uint32_t) override {}
    uint32_t DrawCallCount() const override { return draws_; }
    uint32_t StateChangeCount() const override { return stateChanges_; }
    // Points at the live record, which later calls extend and sometimes trim, so a line's index
    // does not stay fixed over a long run.
    const std::vector<std::string>* RecordedCalls() const override { return &calls_; }
    // Empties the record but keeps the line buffers for reuse. The draw and state-change counters
    // run on, so tests compare them before and after.
    void ClearRecordedCalls() override {
        for (std::string& c : calls_) Recycle(std::move(c));
        calls_.clear();
    }

private:
    // The record keeps the latest kKeptCalls lines at least and twice as many
    // at most; the lines dropped from its front lend their buffers to the
    // next ones, so a long run neither grows it nor allocates for it.
    static constexpr size_t kKeptCalls = size_t{1} << 16;

    // The format attribute counts the hidden this pointer as argument 1, hence 2 and 3. Lines
    // longer than 255 characters are cut.
    void Log(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char line[256];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(line, sizeof line, fmt, args);
        va_end(args);
        // Trims at 131072 lines: the newer 65536 are swapped to the front in order, and the older
        // ones, now in the back half, go to the spares. The new line then becomes number 65537.
        // Swapping, unlike moving, keeps the old strings' buffers intact for recycling.
        if (calls_.size() >= 2 * kKeptCalls) {
            for (size_t i = 0; i < kKeptCalls; ++i) std::swap(calls_[i], calls_[i + kKeptCalls]);
            for (size_t i = kKeptCalls; i < calls_.size(); ++i) Recycle(std::move(calls_[i]));
            calls_.resize(kKeptCalls);
        }
        if (spare_.empty()) {
            calls_.emplace_back(line);
        } else {
            calls_.push_back(std::move(spare_.back()));
            spare_.pop_back();
            // Assigning into a recycled string reuses its buffer when the text fits.
            calls_.back().assign(line);
        }
    }
    void Recycle(std::string&& line) {
        // With the spare list full, the string is left as it was and the caller's clear or resize
        // frees it.
        if (spare_.size() < 2 * kKeptCalls) spare_.push_back(std::move(line));
    }
    // Shared by vertex and index buffers. Size 0 gives null, and without initial data the contents
    // stay zero.
    Buffer* MakeBuffer(size_t size, const void* data) {
        if (size == 0) return nullptr;
        auto* b = new NullBuffer(size);
        if (data) std::memcpy(b->data_.data(), data, size);
        return b;
    }

    NullSurface* back_;
    Surface* rt_[2] = {nullptr, nullptr};
    Surface* depth_ = nullptr;
    Viewport vp_;
    uint32_t rs_[static_cast<uint32_t>(RS::Count)];
    uint32_t ss_[kMaxStages][static_cast<uint32_t>(SS::Count)];
    Texture* tex_[kMaxStages] = {};
    float transforms_[3][16];
    uint32_t draws_ = 0;
    uint32_t stateChanges_ = 0;
    Program* program_ = nullptr;  // compared only, never dereferenced
    std::vector<std::string> calls_;
    std::vector<std::string> spare_;  // emptied lines that keep their buffers
};

std::unique_ptr<Device> CreateNullDevice(uint32_t w, uint32_t h) { return std::make_unique<NullDevice>(w, h); }

}  // namespace gfx

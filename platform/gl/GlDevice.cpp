// The OpenGL 3.3 core back end of the graphics device.
//
// Clip control (upper-left origin, depth 0..1) keeps row 0 of every surface
// the top row. Targets are attached to one drawing framebuffer lazily before
// a draw or clear; StretchRect and read-back use two scratch framebuffers.
// The back buffer is a renderbuffer of the window's size that Present flips
// into the window.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/gfx.h"

namespace gfx {
namespace {

// How one Format is stored in GL, how client memory is laid out for uploads, and which stored
// channel each shader channel reads. The default swizzle passes the four channels straight
// through.
struct GlFormat {
    GLenum internal = 0, format = 0, type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool compressed = false;
};

// False means the format has no GL counterpart here; g is then left at its defaults. Callers that
// pass the format of an existing surface or texture ignore the result, since creation has already
// looked it up.
bool LookupFormat(Format f, GlFormat& g) {
    g = GlFormat{};
    switch (f) {
    case Format::A8R8G8B8:
        // BGRA with the reversed packed type reads each pixel as one 32-bit word 0xAARRGGBB, with
        // blue in the lowest byte.
        g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
        return true;
    case Format::X8R8G8B8:
        // Stored like A8R8G8B8, but the swizzle makes texture reads return an alpha of one
        // whatever the X byte holds.
        g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
        return true;
    case Format::R5G6B5:
        g = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        return true;
    case Format::A1R5G5B5:
        g = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        return true;
    case Format::A4R4G4B4:
        g = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        return true;
    case Format::L8:
        // One stored channel is repeated into red, green and blue, so a shader samples grey with
        // full alpha.
        g = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}};
        return true;
    case Format::A8:
        // The single stored channel is delivered as alpha with black colour.
        g = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}};
        return true;
    case Format::A8L8:
        // The first byte of a pixel is the luminance, copied to the three colour channels, and the
        // second is the alpha.
        g = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}};
        return true;
    case Format::R32F:
        g = {GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}};
        return true;
    case Format::DXT1:
        // The braces fill the whole struct from its defaults, so the compressed flag has to be set
        // after them. Format and type stay 0 because compressed uploads take only the internal
        // format.
        g = {0x83F1 /* COMPRESSED_RGBA_S3TC_DXT1 */, 0, 0};
        g.compressed = true;
        return true;
    case Format::DXT3:
        g = {0x83F2, 0, 0};
        g.compressed = true;
        return true;
    case Format::DXT5:
        g = {0x83F3, 0, 0};
        g.compressed = true;
        return true;
    case Format::D24S8:
        g = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
        return true;
    default: return false;
    }
}

GLenum BlendFactorGl(uint32_t v) {
    switch (static_cast<Blend>(v)) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case Blend::BlendFactor: return GL_CONSTANT_COLOR;
    case Blend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    // Reached for a number outside the enum, as render states are stored without a check.
    return GL_ONE;
}

GLenum BlendOpGl(uint32_t v) {
    switch (static_cast<BlendOp>(v)) {
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Used for the depth and stencil tests. The alpha test does not come through here: its raw number
// goes to kd_Pass in the shader.
GLenum CmpGl(uint32_t v) {
    switch (static_cast<Cmp>(v)) {
    case Cmp::Never: return GL_NEVER;
    case Cmp::Less: return GL_LESS;
    case Cmp::Equal: return GL_EQUAL;
    case Cmp::LessEqual: return GL_LEQUAL;
    case Cmp::Greater: return GL_GREATER;
    case Cmp::NotEqual: return GL_NOTEQUAL;
    case Cmp::GreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum StencilOpGl(uint32_t v) {
    switch (static_cast<StencilOp>(v)) {
    case StencilOp::Zero: return GL_ZERO;
    case StencilOp::Replace: return GL_REPLACE;
    // The Sat operations stop at 0 or 255, while the plain ones below wrap round.
    case StencilOp::IncrSat: return GL_INCR;
    case StencilOp::DecrSat: return GL_DECR;
    case StencilOp::Invert: return GL_INVERT;
    case StencilOp::Incr: return GL_INCR_WRAP;
    case StencilOp::Decr: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum AddressGl(uint32_t v) {
    switch (static_cast<Address>(v)) {
    case Address::Mirror: return GL_MIRRORED_REPEAT;
    case Address::Clamp: return GL_CLAMP_TO_EDGE;
    case Address::Border: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLenum PrimitiveGl(Primitive p) {
    switch (p) {
    case Primitive::PointList: return GL_POINTS;
    case Primitive::LineList: return GL_LINES;
    case Primitive::LineStrip: return GL_LINE_STRIP;
    case Primitive::TriangleList: return GL_TRIANGLES;
    case Primitive::TriangleStrip: return GL_TRIANGLE_STRIP;
    case Primitive::TriangleFan: return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

class GlTexture;

// A drawable image backed either by its own renderbuffer or by level 0 of a texture. It also keeps
// a bounding box of what was written since it was last cleared whole, which DrawnArea reports.
class GlSurface final : public Surface {
public:
    GlSurface(uint32_t w, uint32_t h, Format f, uint32_t ms, SurfaceKind k) : w_(w), h_(h), f_(f), ms_(ms), kind_(k) {}
    ~GlSurface() override;
    uint32_t Width() const override { return w_; }
    uint32_t Height() const override { return h_; }
    Format GetFormat() const override { return f_; }
    uint32_t Multisample() const override { return ms_; }
    SurfaceKind Kind() const override { return kind_; }

    // Exactly one of renderbuffer and texture is set after creation; AttachAt and CopyImage test
    // this one first and fall back to the texture.
    GLuint renderbuffer = 0;
    GLuint texture = 0;       // when it is level 0 of a texture
    // The surface holds a counted reference to its texture, while the texture's pointer back is
    // not counted. Counting both ways would make a cycle that keeps the two alive for good.
    GlTexture* owner = nullptr;
    // What came after the last whole clear (see Device::DrawnArea).
    bool drawnKnown = false;
    Rect drawn{};
    uint32_t clearColor = 0;

    // An empty box with drawnKnown set means the surface still shows nothing but clearColor.
    void ClearedWhole(uint32_t color) {
        drawnKnown = true;
        drawn = Rect{};
        clearColor = color;
    }
    // The part of r on the surface was written.
    void Touch(const Rect& r) {
        // Without a known clear there is no base to measure from, so the box stays unknown until
        // ClearedWhole.
        if (!drawnKnown) return;
        // Clipping comes first, so a viewport that hangs over the edge cannot grow the box past
        // the surface.
        const Rect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, static_cast<int32_t>(w_)),
                     std::min(r.bottom, static_cast<int32_t>(h_))};
        if (c.right <= c.left || c.bottom <= c.top) return;
        if (drawn.right <= drawn.left || drawn.bottom <= drawn.top) {
            drawn = c;
        } else {
            // The box is a union and may hold pixels that were not written: (0,0,10,10) joined
            // with (20,5,30,8) gives (0,0,30,10).
            drawn = {std::min(drawn.left, c.left), std::min(drawn.top, c.top), std::max(drawn.right, c.right),
                     std::max(drawn.bottom, c.bottom)};
        }
    }
    // A rectangle larger than the surface counts too; a clear through such a viewport still
    // reaches every pixel.
    bool Covers(const Rect& r) const {
        return r.left <= 0 && r.top <= 0 && r.right >= static_cast<int32_t>(w_) && r.bottom >= static_cast<int32_t>(h_);
    }

private:
    uint32_t w_, h_;
    Format f_;
    uint32_t ms_;
    SurfaceKind kind_;
};

// Owns a GL texture name, deleted with the object. The target, 2D or 3D, is kept because each bind
// and upload has to name it.
class GlTexture final : public Texture {
public:
    GlTexture(const TextureDesc& d, GLuint name, GLenum target) : desc_(d), name_(name), target_(target) {}
    ~GlTexture() override { glDeleteTextures(1, &name_); }
    const TextureDesc& Desc() const override { return desc_; }
    Surface* GetSurfaceLevel(uint32_t level) override;
    GLuint Name() const { return name_; }
    GLenum Target() const { return target_; }
    GlSurface* surface = nullptr;  // cached; the surface holds a reference to us

private:
    TextureDesc desc_;
    GLuint name_;
    GLenum target_;
};

// Framebuffer objects by their attachments, each made once when a set of
// targets is first used and kept: attaching surfaces again on every target
// switch makes the driver build and free its own records of them. A
// surface that goes takes its framebuffers with it.
class FramebufferCache {
public:
    // Puts the new cache at the head of the live list; next_ takes the old head before the body
    // overwrites it.
    FramebufferCache() : next_(live_) { live_ = this; }
    FramebufferCache(const FramebufferCache&) = delete;
    FramebufferCache& operator=(const FramebufferCache&) = delete;
    ~FramebufferCache() {
        Release();
        // Walks the links themselves rather than the nodes, so removing the head and removing a
        // later cache are the same assignment.
        for (FramebufferCache** at = &live_; *at; at = &(*at)->next_)
            if (*at == this) {
                *at = next_;
                break;
            }
    }

    // The framebuffer with these attachments (colour 0 and 1, depth and
    // stencil); a new one is left bound to both framebuffer targets.
    GLuint Get(const GlSurface* c0, const GlSurface* c1, const GlSurface* depth);
    // The framebuffer with one surface attached where its kind goes.
    GLuint Single(const GlSurface* s);
    // Every framebuffer that has s attached is deleted.
    static void ForgetEverywhere(const GlSurface* s) {
        // A surface does not know which device's cache refers to it, so every live cache is
        // searched.
        for (FramebufferCache* c = live_; c; c = c->next_) c->Forget(s);
    }
    // Needs a current context. It leaves the list empty, so the later call from the destructor
    // makes no GL call.
    void Release() {
        for (const Entry& e : entries_) glDeleteFramebuffers(1, &e.name);
        entries_.clear();
    }

private:
    struct Entry {
        // Surfaces are compared by address and not referenced. The entry has to go before the
        // surface does, or a new surface at the same address would find the old framebuffer.
        const GlSurface *c0, *c1, *depth;
        GLuint name;
    };
    // The caches alive, newest first: a plain list, so that devices going
    // at exit, after every static object, still find it.
    static inline FramebufferCache* live_ = nullptr;
    FramebufferCache* next_;
    void Forget(const GlSurface* s) {
        auto gone = [s](const Entry& e) { return e.c0 == s || e.c1 == s || e.depth == s; };
        // The GL objects are deleted in a first pass, because remove_if may overwrite the entries
        // it drops and lose their names.
        for (const Entry& e : entries_)
            if (gone(e)) glDeleteFramebuffers(1, &e.name);
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), gone), entries_.end());
    }
    std::vector<Entry> entries_;
};

// Attaches whichever storage the surface has at the given point; a null surface detaches what was
// there.
void AttachAt(GLenum fbo, GLenum point, const GlSurface* s) {
    if (!s)
        glFramebufferRenderbuffer(fbo, point, GL_RENDERBUFFER, 0);
    else if (s->renderbuffer)
        glFramebufferRenderbuffer(fbo, point, GL_RENDERBUFFER, s->renderbuffer);
    else
        glFramebufferTexture2D(fbo, point, GL_TEXTURE_2D, s->texture, 0);
}

// A linear search by the three attachments, null included, so the same colour target with and
// without a depth surface makes two entries.
GLuint FramebufferCache::Get(const GlSurface* c0, const GlSurface* c1, const GlSurface* depth) {
    for (const Entry& e : entries_)
        if (e.c0 == c0 && e.c1 == c1 && e.depth == depth) return e.name;
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    if (c0) AttachAt(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, c0);
    if (c1) AttachAt(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, c1);
    if (depth) AttachAt(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, depth);
    // Draw buffers are stored in the framebuffer object, so setting them once at creation is
    // enough. A missing colour target is given GL_NONE so that shader output for it is dropped.
    const GLenum bufs[2] = {c0 ? GLenum{GL_COLOR_ATTACHMENT0} : GLenum{GL_NONE},
                            c1 ? GLenum{GL_COLOR_ATTACHMENT1} : GLenum{GL_NONE}};
    glDrawBuffers(2, bufs);
    // With no colour attachment the read buffer must be none too, or a depth-only framebuffer
    // would count as incomplete in GL 3.3.
    glReadBuffer(c0 ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    entries_.push_back({c0, c1, depth, name});
    return name;
}

GLuint FramebufferCache::Single(const GlSurface* s) {
    return s->Kind() == SurfaceKind::Depth ? Get(nullptr, nullptr, s) : Get(s, nullptr, nullptr);
}

// The framebuffers go first, while this address still names the surface. Releasing the owner comes
// last because that may delete the texture; its cached pointer is cleared before that.
GlSurface::~GlSurface() {
    FramebufferCache::ForgetEverywhere(this);
    if (renderbuffer) glDeleteRenderbuffers(1, &renderbuffer);
    if (owner) {
        owner->surface = nullptr;
        owner->Release();
    }
}

// Only level 0 of a 2D render target has a surface. Calls share one object while it lives, each
// adding a reference for the caller.
Surface* GlTexture::GetSurfaceLevel(uint32_t level) {
    if (!desc_.renderTarget || level != 0 || desc_.type != TextureType::Tex2D) return nullptr;
    if (surface) {
        surface->AddRef();
        return surface;
    }
    surface = new GlSurface(desc_.width, desc_.height, desc_.format, 0, SurfaceKind::Color);
    surface->texture = name_;
    surface->owner = this;
    // The new surface keeps this texture alive; ~GlSurface gives the reference back.
    AddRef();
    return surface;
}

// An immutable copy of a vertex layout, end marker included. BindAttributes walks it when
// attributes are set up for a draw.
class GlDecl final : public VertexDecl {
public:
    explicit GlDecl(std::vector<VertexElement> e) : e_(std::move(e)) {}
    const std::vector<VertexElement>& Elements() const override { return e_; }

private:
    std::vector<VertexElement> e_;
};

// Owns a GL buffer of fixed size; the size is kept here so UpdateBuffer can check ranges without
// asking the driver.
class GlBuffer final : public Buffer {
public:
    GlBuffer(GLuint name, size_t size) : name_(name), size_(size) {}
    ~GlBuffer() override { glDeleteBuffers(1, &name_); }
    size_t Size() const override { return size_; }
    GLuint Name() const { return name_; }

private:
    GLuint name_;
    size_t size_;
};

class GlProgram final : public Program {
public:
    explicit GlProgram(GLuint name) : name_(name) {}
    ~GlProgram() override { glDeleteProgram(name_); }
    GLuint Name() const { return name_; }

private:
    GLuint name_;
};

// The fixed-function block and helpers every program sees.
const char* const kPreamble = R"(#version 330 core
layout(std140) uniform KdFixed {
    vec4 kd_Fog;       // enable, start, end
    vec4 kd_FogColor;
    vec4 kd_Alpha;     // enable, function, reference (0..255)
    vec4 kd_Viewport;  // x, y, width, height in pixels
};
// Pre-transformed screen vertex (x, y, z, rhw), pixel centres on integers.
vec4 KD_PRETRANSFORMED(vec4 p) {
    float w = p.w != 0.0 ? 1.0 / p.w : 1.0;
    vec2 ndc = vec2((p.x + 0.5 - kd_Viewport.x) / kd_Viewport.z * 2.0 - 1.0,
                    1.0 - (p.y + 0.5 - kd_Viewport.y) / kd_Viewport.w * 2.0);
    return vec4(ndc * w, p.z * w, w);
}
#ifdef KD_FRAGMENT
bool kd_Pass(int f, float a, float r) {
    if (f == 1) return false;
    if (f == 2) return a < r;
    if (f == 3) return a == r;
    if (f == 4) return a <= r;
    if (f == 5) return a > r;
    if (f == 6) return a != r;
    if (f == 7) return a >= r;
    return true;
}
// Alpha test and linear fog, after the shader's own colour.
vec4 KD_EPILOGUE(vec4 c) {
    if (kd_Alpha.x > 0.5 && !kd_Pass(int(kd_Alpha.y), floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5), kd_Alpha.z))
        discard;
    if (kd_Fog.x > 0.5) {
        float d = 1.0 / gl_FragCoord.w;
        float range = kd_Fog.z - kd_Fog.y;
        float f = range != 0.0 ? clamp((kd_Fog.z - d) / range, 0.0, 1.0) : (d < kd_Fog.z ? 1.0 : 0.0);
        c.rgb = mix(kd_FogColor.rgb, c.rgb, f);
    }
    return c;
}
#endif
)";

// Copied byte for byte into the KdFixed block, so the order must match the shader's. Four-float
// members are laid out as std140 lays out vec4, giving 64 bytes without padding.
struct FixedBlock {
    float fog[4];
    float fogColor[4];
    float alpha[4];
    float viewport[4];
};

constexpr size_t kRsCount = static_cast<size_t>(RS::Count);
constexpr size_t kSsCount = static_cast<size_t>(SS::Count);

// Clip control is core in 4.5 and an extension before.
bool HasClipControl() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Version 4.5 or 5.0 passes here; 4.2 goes on to the extension list.
    if (major > 4 || (major == 4 && minor >= 5)) return true;
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        // Core profiles have no single extension string, so the names are fetched one by one by
        // index.
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, "GL_ARB_clip_control") == 0) return true;
    }
    return false;
}

// S3TC is an extension at any core version, so there is no version shortcut here. The result
// decides whether CreateTexture accepts the DXT formats.
bool HasS3tc() {
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, "GL_EXT_texture_compression_s3tc") == 0) return true;
    }
    return false;
}

// Image copies are core in 4.3.
bool HasCopyImage() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // When neither the version nor the extension offers image copies, CopyImage declines and
    // StretchRect blits instead.
    if (major > 4 || (major == 4 && minor >= 3)) return true;
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, "GL_ARB_copy_image") == 0) return true;
    }
    return false;
}

}  // namespace

// Decides in StreamRing::Init between a buffer that stays mapped and one written with sub-data.
// Buffer storage is core from 4.4.
bool HasBufferStorage() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major > 4 || (major == 4 && minor >= 4)) return true;
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, "GL_ARB_buffer_storage") == 0) return true;
    }
    return false;
}

// Vertices drawn from client memory, and each new fixed-function uniform
// block, go one after another into one buffer that stays mapped, so a draw
// costs a copy and no buffer of the driver's.
// The buffer is two halves; leaving a half sets a fence, and writing into
// a half again first waits for the fence set when it was left (the draws
// that read it were issued a whole half earlier). Without buffer storage
// the ring writes with sub-data and orphans the buffer only when it wraps.
class StreamRing {
public:
    // 8 MiB, so a half is 4 MiB or 4194304 bytes. A single write larger than a half bypasses the
    // ring.
    static constexpr size_t kSize = size_t{8} << 20;
    static constexpr size_t kHalf = kSize / 2;
    static constexpr size_t kAlign = 16;

    void Init() {
        glGenBuffers(1, &name_);
        glBindBuffer(GL_ARRAY_BUFFER, name_);
        if (HasBufferStorage()) {
            // Persistent lets the buffer be drawn from while mapped; coherent makes the writes
            // visible to later draws without an explicit flush.
            const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
            glBufferStorage(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kSize), nullptr, flags);
            mapped_ = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(kSize), flags));
            // Storage made by glBufferStorage is immutable and cannot be given again by
            // glBufferData, so a failed map needs a new buffer name for the fallback below.
            if (!mapped_) {
                glDeleteBuffers(1, &name_);
                glGenBuffers(1, &name_);
                glBindBuffer(GL_ARRAY_BUFFER, name_);
            }
        }
        if (!mapped_) glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kSize), nullptr, GL_STREAM_DRAW);
    }
    // Needs the context to be current. Each handle is zeroed after it is freed, so a second call
    // finds nothing to delete.
    void Release() {
        for (GLsync& f : fences_) {
            if (f) glDeleteSync(f);
            f = nullptr;
        }
        if (name_ && mapped_) {
            glBindBuffer(GL_ARRAY_BUFFER, name_);
            glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        mapped_ = nullptr;
        if (name_) glDeleteBuffers(1, &name_);
        name_ = 0;
        if (large_) glDeleteBuffers(1, &large_);
        large_ = 0;
    }
    GLuint Name() const { return name_; }
    bool Persistent() const { return mapped_ != nullptr; }
    // Whether bytes written next with an alignment of 1 start at end of
    // buffer, in the half being written (so a draw that reads up to end can
    // read them too).
    bool Follows(GLuint buffer, size_t end, size_t bytes) const {
        // If head_ has moved past end, something else was written in between and the vertices
        // could not be read as one run. A run may fill the current half exactly but not cross it,
        // because the next half is guarded by another fence.
        return buffer == name_ && bytes <= kHalf && head_ == end && end + bytes <= (half_ + 1) * kHalf;
    }

    // Copies bytes into the ring (bound to GL_ARRAY_BUFFER afterwards) and
    // gives the buffer and the offset to draw them from.
    void Write(const void* data, size_t bytes, GLuint* buffer, size_t* offset, size_t align = kAlign) {
        if (bytes > kHalf) {
            // Larger than a half: a buffer of its own, orphaned every time.
            if (!large_) glGenBuffers(1, &large_);
            glBindBuffer(GL_ARRAY_BUFFER, large_);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STREAM_DRAW);
            *buffer = large_;
            *offset = 0;
            return;
        }
        // Rounds up to the alignment: head 100 with 16 gives 112, and with 1 it stays 100, which
        // is what lets vertices join.
        size_t at = (head_ + align - 1) / align * align;
        const size_t end = (half_ + 1) * kHalf;
        // A write never straddles the halves. The unused tail is skipped, and the size check above
        // ensures that the data fits at the start of the next half.
        if (at + bytes > end) at = NextHalf();
        glBindBuffer(GL_ARRAY_BUFFER, name_);
        if (mapped_)
            std::memcpy(mapped_ + at, data, bytes);
        else
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), data);
        head_ = at + bytes;
        *buffer = name_;
        *offset = at;
    }

private:
    // Moves to the other half and returns its start offset, 0 or 4194304.
    size_t NextHalf() {
        const size_t next = half_ ^ 1;
        if (mapped_) {
            if (fences_[half_]) glDeleteSync(fences_[half_]);
            // The fence follows the commands issued so far, so once it signals the GPU is done
            // with their reads of the half being left.
            fences_[half_] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            if (GLsync& f = fences_[next]) {
                // The timeout is in nanoseconds, one second here. The flush bit makes sure the
                // fence has been sent to the GPU, as otherwise it might not signal during the
                // wait.
                glClientWaitSync(f, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64{1000000000});
                glDeleteSync(f);
                f = nullptr;
            }
        } else if (next == 0) {
            glBindBuffer(GL_ARRAY_BUFFER, name_);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kSize), nullptr, GL_STREAM_DRAW);
        }
        half_ = next;
        return next * kHalf;
    }

    GLuint name_ = 0, large_ = 0;
    uint8_t* mapped_ = nullptr;
    // head_ is a byte offset from the start of the whole buffer, not of the half; half_ is 0 or 1.
    size_t head_ = 0, half_ = 0;
    // One per half, set when that half is left and cleared when it is entered again.
    GLsync fences_[2] = {};
};

// The last small values given to each program's uniforms (a program keeps
// its values while others are in use): a value given again is not sent, so
// the same pass begun twice changes nothing in the driver. Programs live as
// long as the device's cache, so a pointer names one.
class UniformValues {
public:
    // Whether these are the values loc has; if not, they are noted as its
    // values from now on (the caller sends them).
    bool Same(const void* program, int loc, UniformType type, const void* data, uint32_t count) {
        // Count is a number of array elements: three Vec4 take 48 bytes and are remembered, while
        // two Mat4 take 128 and are not.
        const size_t bytes = static_cast<size_t>(count) * Size(type);
        Entry* found = nullptr;
        for (Entry& e : entries_)
            if (e.program == program && e.loc == loc) {
                found = &e;
                break;
            }
        if (bytes > kBytes) {
            // The large value is about to replace what the program holds, so the remembered small
            // one is dropped; it would otherwise match later and wrongly suppress a send.
            if (found) found->program = nullptr;
            return false;
        }
        // Type and count are compared before the bytes, so memcmp reads only as much as the entry
        // was filled with.
        if (found && found->type == type && found->count == count && std::memcmp(found->data, data, bytes) == 0)
            return true;
        if (!found) {
            // Slots are reused in turn. Losing an old entry costs one repeated send the next time
            // that uniform is set, not a wrong value.
            found = &entries_[next_];
            next_ = (next_ + 1) % kEntries;
        }
        found->program = program;
        found->loc = loc;
        found->type = type;
        found->count = count;
        std::memcpy(found->data, data, bytes);
        return false;
    }

private:
    // 64 bytes hold one Mat4 or four Vec4, and 64 entries are shared by the uniforms of all
    // programs.
    static constexpr size_t kEntries = 64, kBytes = 64;
    static size_t Size(UniformType t) {
        switch (t) {
        case UniformType::Vec2: return 8;
        case UniformType::Vec3: return 12;
        case UniformType::Vec4: return 16;
        case UniformType::Mat4: return 64;
        case UniformType::Mat4x3: return 48;
        // Float, Int and Sampler, four bytes each.
        default: return 4;
        }
    }
    struct Entry {
        const void* program = nullptr;
        int loc = -1;
        UniformType type = UniformType::Float;
        uint32_t count = 0;
        alignas(16) unsigned char data[kBytes] = {};
    };
    Entry entries_[kEntries];
    size_t next_ = 0;
};

// Setters mostly record what is wanted, and PrepareDraw sends the differences to GL just before a
// draw. Operations that disturb GL state on the way, such as clears, blits and read-back, mark
// what they touched as dirty. Those that could affect a waiting client-memory draw call
// FlushPending first.
class GlDevice final : public Device {
public:
    GlDevice(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}

    // The context must be current. On failure the half-built device is left to the destructor,
    // which copes with members that are still null or zero.
    bool Init(std::string* error) {
        if (!HasClipControl()) {
            if (error) *error = "clip control is not available";
            return false;
        }
        // Set before anything is drawn or cleared, as the viewport, culling and blit code count on
        // row 0 being the top.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        s3tc_ = HasS3tc();
        copyImage_ = HasCopyImage();
        // Rows are tightly packed in client memory. With GL's default of 4, an L8 image 5 pixels
        // wide would be read as 8 bytes a row.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glGenVertexArrays(1, &vao_);
        // Core GL refuses to draw without a vertex array object; this one stays bound for the
        // device's life and BindAttributes rewrites it.
        glBindVertexArray(vao_);
        stream_.Init();
        glGenBuffers(1, &ubo_);
        glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(FixedBlock), nullptr, GL_DYNAMIC_DRAW);
        // Binding point 0 is the one LinkProgram assigns to KdFixed. UpdateFixedBlock later points
        // it at places in the stream ring.
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo_);
        GLint uboAlign = 0;
        glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &uboAlign);
        // Offsets given to glBindBufferRange must be multiples of the driver's value: 256 stays
        // 256, while 4 is raised to the ring's own 16.
        uboAlign_ = std::max<size_t>(StreamRing::kAlign, static_cast<size_t>(std::max(uboAlign, 1)));
        glGenSamplers(kMaxStages, samplers_);
        for (int s = 0; s < kMaxStages; ++s) {
            // A sampler object overrides the filter and wrap settings stored in a texture, so
            // states stay with the stage when textures change. Each is bound to its unit once,
            // here.
            glBindSampler(static_cast<GLuint>(s), samplers_[s]);
            for (size_t i = 0; i < kSsCount; ++i) ss_[s][i] = DefaultSamplerState(static_cast<SS>(i));
            samplerDirty_[s] = true;
        }
        for (size_t i = 0; i < kRsCount; ++i) rs_[i] = DefaultRenderState(static_cast<RS>(i));
        ForceAllStates();

        // The drawable size is in pixels and may differ from the window size on high-density
        // displays.
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        if (w <= 0 || h <= 0) {
            if (error) *error = "window has no drawable size";
            return false;
        }
        back_ = static_cast<GlSurface*>(CreateRenderTarget(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                           Format::X8R8G8B8, 0));
        if (!back_) {
            if (error) *error = "no back buffer";
            return false;
        }
        rt_[0] = back_;
        // The surface now has two references, one for back_ and one for the target slot, so
        // replacing target 0 does not free the back buffer.
        back_->AddRef();
        vp_ = Viewport{0, 0, w, h, 0.0f, 1.0f};
        targetsDirty_ = true;
        std::memset(transforms_, 0, sizeof transforms_);
        return true;
    }

    // Everything that makes GL calls has to finish before the context is deleted at the end. The
    // waiting draw goes first, since the hooks may release what it uses.
    ~GlDevice() override {
        FlushPending();
        RunDeviceReleaseHooks(this);
        // After the hooks: their owners have let go of their programs.
        for (auto& entry : programs_) entry.second->Release();
        programs_.clear();
        for (auto*& t : tex_) Hold(t, static_cast<GlTexture*>(nullptr));
        Hold(decl_, static_cast<GlDecl*>(nullptr));
        Hold(vb_, static_cast<GlBuffer*>(nullptr));
        Hold(ib_, static_cast<GlBuffer*>(nullptr));
        Hold(program_, static_cast<GlProgram*>(nullptr));
        for (auto*& s : rt_)
            if (s) s->Release();
        if (depth_) depth_->Release();
        if (back_) back_->Release();
        // Surfaces go before the framebuffer cache is emptied, since each one's destructor removes
        // its own framebuffers while the context is there.
        if (resolve_) resolve_->Release();
        glDeleteSamplers(kMaxStages, samplers_);
        stream_.Release();
        glDeleteBuffers(1, &ubo_);
        // Emptied by hand because the member's destructor runs after this body, when the context
        // is gone; by then it has no names left to delete.
        fbos_.Release();
        glDeleteVertexArrays(1, &vao_);
        SDL_GL_DeleteContext(context_);
    }

    const char* BackendName() const override { return "gl"; }
    DeviceCaps Caps() const override {
        DeviceCaps c;
        c.compressedTextures = s3tc_;
        GLint max = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
        c.maxTextureSize = static_cast<uint32_t>(max);
        return c;
    }
    bool BeginScene() override { return true; }
    bool EndScene() override { return true; }

    bool Present() override {
        FlushPending();
        // Looking up the framebuffer may create it and leave it bound for drawing as well, so the
        // window's framebuffer 0 is bound after this.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbos_.Single(back_));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // A blit is limited by the scissor box, which a clear may have left enabled.
        glDisable(GL_SCISSOR_TEST);
        GLint w = static_cast<GLint>(back_->Width()), h = static_cast<GLint>(back_->Height());
        // The window's row 0 is its bottom row.
        glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window_);
        // Makes the next draw or clear fetch its framebuffer again, which in turn reapplies the
        // viewport and the fixed block.
        targetsDirty_ = true;
        scissorDirty_ = true;
        return true;
    }

    // -- surfaces ------------------------------------------------------------

    Surface* CreateRenderTarget(uint32_t w, uint32_t h, Format f, uint32_t ms) override {
        GlFormat g;
        // Compressed formats cannot be rendered to, and depth formats belong to
        // CreateDepthStencil.
        if (w == 0 || h == 0 || !LookupFormat(f, g) || g.compressed || IsDepthFormat(f)) return nullptr;
        FlushPending();
        return MakeRenderbuffer(w, h, f, ms, SurfaceKind::Color, g.internal);
    }
    Surface* CreateDepthStencil(uint32_t w, uint32_t h, Format f, uint32_t ms) override {
        if (w == 0 || h == 0 || !IsDepthFormat(f)) return nullptr;
        FlushPending();
        return MakeRenderbuffer(w, h, f, ms, SurfaceKind::Depth, GL_DEPTH24_STENCIL8);
    }
    // The caller gets a reference of its own and has to release it; the same holds for
    // GetRenderTarget and GetDepthStencil.
    Surface* GetBackBuffer() override { return back_->AddRef(), back_; }
    Surface* GetRenderTarget(int i) override {
        if (i < 0 || i > 1 || !rt_[i]) return nullptr;
        rt_[i]->AddRef();
        return rt_[i];
    }
    bool SetRenderTarget(int i, Surface* s) override {
        // Target 0 cannot be removed, but target 1 can be set to null. Depth surfaces are refused
        // in both slots.
        if (i < 0 || i > 1 || (i == 0 && !s) || (s && s->Kind() != SurfaceKind::Color)) return false;
        FlushPending();
        // Adding before releasing matters when the same surface is set again: its last reference
        // might otherwise go in between.
        if (s) s->AddRef();
        if (rt_[i]) rt_[i]->Release();
        rt_[i] = static_cast<GlSurface*>(s);
        // A new target 0 resets the viewport to the whole target.
        if (i == 0) SetViewport(Viewport{0, 0, static_cast<int32_t>(s->Width()), static_cast<int32_t>(s->Height()), 0, 1});
        targetsDirty_ = true;
        return true;
    }
    Surface* GetDepthStencil() override {
        if (depth_) depth_->AddRef();
        return depth_;
    }
    bool SetDepthStencil(Surface* s) override {
        // Null is accepted and draws then run without a depth buffer.
        if (s && s->Kind() != SurfaceKind::Depth) return false;
        FlushPending();
        if (s) s->AddRef();
        if (depth_) depth_->Release();
        depth_ = static_cast<GlSurface*>(s);
        targetsDirty_ = true;
        return true;
    }

    bool StretchRect(Surface* srcS, const Rect* sr, Surface* dstS, const Rect* dr, Filter filter) override {
        auto* src = static_cast<GlSurface*>(srcS);
        auto* dst = static_cast<GlSurface*>(dstS);
        if (!src || !dst || src->Kind() != dst->Kind()) return false;
        FlushPending();
        // A null rectangle stands for the whole surface.
        Rect a = sr ? *sr : Rect{0, 0, static_cast<int32_t>(src->Width()), static_cast<int32_t>(src->Height())};
        Rect b = dr ? *dr : Rect{0, 0, static_cast<int32_t>(dst->Width()), static_cast<int32_t>(dst->Height())};
        // Empty and reversed rectangles are refused, so mirrored copies cannot be made this way.
        if (a.right <= a.left || a.bottom <= a.top || b.right <= b.left || b.bottom <= b.top) return false;
        GLbitfield mask = src->Kind() == SurfaceKind::Depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT;
        bool sameSize = a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
        // Unscaled, a linear filter reads each texel at its centre: the
        // nearest one gives the same pixels and lets the driver copy memory.
        GLenum glFilter = filter == Filter::Linear && mask == GL_COLOR_BUFFER_BIT && !sameSize ? GL_LINEAR : GL_NEAREST;
        // A multisampled blit cannot scale and wants matching formats. With equal sizes and
        // formats and a single-sampled destination, the blit below resolves directly.
        if (src->Multisample() > 1 && (!sameSize || dst->Multisample() > 1 || src->GetFormat() != dst->GetFormat())) {
            // A multisampled source is resolved at its own size first.
            GlSurface* tmp = Resolve(src);
            if (!tmp) return false;
            src = tmp;
        }
        // The cheaper memory copy is tried first; if it declines or GL reports an error, the blit
        // does the work. CopyImage has already updated the drawn area when it succeeds.
        if (sameSize && CopyImage(src, a, dst, b)) return true;
        glDisable(GL_SCISSOR_TEST);
        scissorDirty_ = true;
        // Both are looked up before either is bound, because creating a missing framebuffer
        // rebinds the read and draw targets.
        const GLuint read = fbos_.Single(src), draw = fbos_.Single(dst);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        glBlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom, mask, glFilter);
        dst->Touch(b);
        targetsDirty_ = true;
        return glGetError() == GL_NO_ERROR;
    }

    void Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override {
        FlushPending();
        BindTargets();
        // glClearBuffer ignores the viewport but obeys the scissor box, so the box is what keeps
        // the clear inside the viewport.
        ApplyScissorForClear();
        if (flags & kClearTarget) {
            // Write masks apply to clears as well, so a colour mask left by a draw would leave
            // channels uncleared.
            glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            // The colour is packed as 0xAARRGGBB: 0xFF336699 gives red 0.2, green 0.4, blue 0.6
            // and alpha 1.
            float c[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                          (color >> 24) / 255.0f};
            glClearBufferfv(GL_COLOR, 0, c);
            if (rt_[1]) glClearBufferfv(GL_COLOR, 1, c);
            // Marks GL's mask as unknown so the next draw sends the wanted one. If the wanted
            // value is itself ~0u, Changed skips it, which is right because the full mask is
            // already set.
            applied_[static_cast<size_t>(RS::ColorWriteEnable)] = ~0u;
            // A clear over the whole surface restarts its drawn area; a smaller viewport counts as
            // ordinary writing of clearColor's own or another colour.
            const Rect box = ViewportRect();
            for (GlSurface* s : rt_) {
                if (!s) continue;
                if (s->Covers(box))
                    s->ClearedWhole(color);
                else
                    s->Touch(box);
            }
        }
        if (depth_ && (flags & (kClearZ | kClearStencil))) {
            // Masks are opened for the same reason as the colour mask above. The stencil has 8
            // bits, so 0xFF opens all of it.
            glDepthMask(GL_TRUE);
            glStencilMask(0xFF);
            applied_[static_cast<size_t>(RS::ZWriteEnable)] = ~0u;
            applied_[static_cast<size_t>(RS::StencilWriteMask)] = ~0u;
            // Depth and stencil share one packed image, so clearing them in a single call can be
            // cheaper than two partial clears.
            if ((flags & kClearZ) && (flags & kClearStencil))
                glClearBufferfi(GL_DEPTH_STENCIL, 0, z, static_cast<GLint>(stencil));
            else if (flags & kClearZ)
                glClearBufferfv(GL_DEPTH, 0, &z);
            else {
                GLint s = static_cast<GLint>(stencil);
                glClearBufferiv(GL_STENCIL, 0, &s);
            }
        }
        // The scissor test is still enabled here; the next PrepareDraw switches it off.
        scissorDirty_ = true;
    }

    void SetViewport(const Viewport& vp) override {
        // The waiting draw was set up under the old viewport and must be made before a later
        // BindTargets changes it.
        FlushPending();
        vp_ = vp;
        viewportDirty_ = true;
    }
    Viewport GetViewport() const override { return vp_; }

    // Gives a bounding box of what was written after the last whole clear, and that clear's
    // colour. False means no such clear is known; an empty box means nothing was written since.
    // Waiting draws are included, as PrepareDraw notes the area before they are held back.
    bool DrawnArea(Surface* surface, Rect* area, uint32_t* clearColor) const override {
        const auto* s = static_cast<const GlSurface*>(surface);
        if (!s || s->Kind() != SurfaceKind::Color || !s->drawnKnown) return false;
        if (area) *area = s->drawn;
        if (clearColor) *clearColor = s->clearColor;
        return true;
    }

    // Fills bgra with four bytes a pixel, top row first and without padding: 1280x720 takes
    // 3686400 bytes.
    bool ReadPixels(Surface* s, std::vector<uint8_t>& bgra) override {
        auto* src = static_cast<GlSurface*>(s);
        if (!src || src->Kind() != SurfaceKind::Color) return false;
        FlushPending();
        // glReadPixels cannot read a multisampled framebuffer, so such a surface is resolved first
        // and src then points at the device's own copy.
        if (src->Multisample() > 1 && !(src = Resolve(src))) return false;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbos_.Single(src));
        bgra.resize(static_cast<size_t>(src->Width()) * src->Height() * 4);
        glReadPixels(0, 0, static_cast<GLsizei>(src->Width()), static_cast<GLsizei>(src->Height()), GL_BGRA,
                     GL_UNSIGNED_BYTE, bgra.data());
        targetsDirty_ = true;
        return glGetError() == GL_NO_ERROR;
    }

    // -- states ----------------------------------------------------------------

    void SetRenderState(RS st, uint32_t v) override {
        if (st >= RS::Count) return;
        // The waiting draw is made only when the value really changes, so setting a state again
        // does not break a run of joined draws. After the flush, the next draw goes through
        // PrepareDraw and picks the new value up.
        if (rs_[static_cast<size_t>(st)] != v) FlushPending(), ++stateChanges_;
        rs_[static_cast<size_t>(st)] = v;
    }
    uint32_t GetRenderState(RS st) const override { return st < RS::Count ? rs_[static_cast<size_t>(st)] : 0; }
    void SetSamplerState(int stage, SS st, uint32_t v) override {
        if (stage < 0 || stage >= kMaxStages || st >= SS::Count) return;
        // The dirty mark makes ApplySamplers send the whole group of settings for this stage at
        // the next draw.
        if (ss_[stage][static_cast<size_t>(st)] != v) FlushPending(), samplerDirty_[stage] = true, ++stateChanges_;
        ss_[stage][static_cast<size_t>(st)] = v;
    }
    uint32_t GetSamplerState(int stage, SS st) const override {
        if (stage < 0 || stage >= kMaxStages || st >= SS::Count) return 0;
        return ss_[stage][static_cast<size_t>(st)];
    }
    void SetTexture(int stage, Texture* t) override {
        if (stage < 0 || stage >= kMaxStages) return;
        if (tex_[stage] != t) FlushPending(), ++stateChanges_;
        // The slot takes a reference, so the caller may release its own while the texture stays
        // set.
        Hold(tex_[stage], static_cast<GlTexture*>(t));
    }
    Texture* GetTexture(int stage) const override {
        // Unlike GetRenderTarget, this adds no reference; the pointer is good while the texture
        // stays set.
        return stage >= 0 && stage < kMaxStages ? tex_[stage] : nullptr;
    }
    void SetTransform(Transform w, const float m[16]) override {
        // The remainder keeps the index inside the three matrices. Nothing is flushed, as drawing
        // here does not read them.
        std::memcpy(transforms_[static_cast<uint32_t>(w) % 3], m, 64);
    }
    void GetTransform(Transform w, float m[16]) const override {
        std::memcpy(m, transforms_[static_cast<uint32_t>(w) % 3], 64);
    }

    // -- textures --------------------------------------------------------------

    Texture* CreateTexture(const TextureDesc& d) override {
        GlFormat g;
        if (!LookupFormat(d.format, g) || IsDepthFormat(d.format) || (g.compressed && !s3tc_)) return nullptr;
        bool volume = d.type == TextureType::Volume;
        if (d.width == 0 || d.height == 0 || d.depth == 0 || d.levels == 0 || d.levels > 16) return nullptr;
        // Volume textures cannot be targets, and the upload path below has no compressed 3D case.
        if (volume && (d.renderTarget || g.compressed)) return nullptr;
        FlushPending();
        GLenum target = volume ? GL_TEXTURE_3D : GL_TEXTURE_2D;
        GLuint name = 0;
        glGenTextures(1, &name);
        // One unit past the stages is used for creating and uploading, so the bindings of the
        // stages are left alone.
        glActiveTexture(GL_TEXTURE0 + kMaxStages);
        glBindTexture(target, name);
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        // GL's default highest level is 1000; without this a texture with fewer levels than a full
        // chain would be incomplete and sample as black.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(d.levels - 1));
        if (!g.compressed) glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
        // Drains older errors so that the check after the loop speaks only for this texture.
        while (glGetError() != GL_NO_ERROR) {
        }
        for (uint32_t l = 0; l < d.levels; ++l) {
            // Each side halves per level but stops at 1: level 7 of a 256x64 texture is 2x1.
            GLsizei w = static_cast<GLsizei>(std::max(1u, d.width >> l));
            GLsizei h = static_cast<GLsizei>(std::max(1u, d.height >> l));
            GLsizei z = static_cast<GLsizei>(std::max(1u, d.depth >> l));
            if (volume)
                glTexImage3D(target, static_cast<GLint>(l), static_cast<GLint>(g.internal), w, h, z, 0, g.format, g.type, nullptr);
            else if (g.compressed)
                glCompressedTexImage2D(target, static_cast<GLint>(l), g.internal, w, h, 0,
                                       static_cast<GLsizei>(LevelSize(d.format, static_cast<uint32_t>(w), static_cast<uint32_t>(h))), nullptr);
            else
                glTexImage2D(target, static_cast<GLint>(l), static_cast<GLint>(g.internal), w, h, 0, g.format, g.type, nullptr);
        }
        glBindTexture(target, 0);
        // Checked once for all levels, with out of memory among the possible causes; the name is
        // then deleted.
        if (glGetError() != GL_NO_ERROR) {
            glDeleteTextures(1, &name);
            return nullptr;
        }
        auto* tex = new GlTexture(d, name, target);
        if (d.renderTarget) {
            // New targets are cleared: GL leaves their contents undefined.
            Surface* s = tex->GetSurfaceLevel(0);
            ClearSurface(static_cast<GlSurface*>(s));
            // The surface goes again here and returns its reference, leaving the new texture with
            // the caller's one.
            s->Release();
        }
        return tex;
    }

    bool UploadLevel(Texture* t, uint32_t level, const void* data, size_t size) override {
        auto* tex = static_cast<GlTexture*>(t);
        if (!tex || !data) return false;
        const TextureDesc& d = tex->Desc();
        if (level >= d.levels) return false;
        GlFormat g;
        LookupFormat(d.format, g);
        uint32_t w = std::max(1u, d.width >> level), h = std::max(1u, d.height >> level);
        uint32_t z = d.type == TextureType::Volume ? std::max(1u, d.depth >> level) : 1;
        // The data must match the level exactly: level 1 of an 8x8x4 A8R8G8B8 volume is 4 x 4 x 4
        // bytes x 2 slices, 128 bytes.
        if (size != LevelSize(d.format, w, h) * z) return false;
        // The waiting draw may sample this texture and has to see the old contents.
        FlushPending();
        while (glGetError() != GL_NO_ERROR) {
        }
        glActiveTexture(GL_TEXTURE0 + kMaxStages);
        glBindTexture(tex->Target(), tex->Name());
        // The upload bypasses Touch, so what was drawn since the last clear can no longer be told.
        if (tex->surface && level == 0) tex->surface->drawnKnown = false;
        if (tex->Target() == GL_TEXTURE_3D)
            glTexSubImage3D(GL_TEXTURE_3D, static_cast<GLint>(level), 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                            static_cast<GLsizei>(z), g.format, g.type, data);
        else if (g.compressed)
            glCompressedTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w),
                                      static_cast<GLsizei>(h), g.internal, static_cast<GLsizei>(size), data);
        else
            glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                            g.format, g.type, data);
        glBindTexture(tex->Target(), 0);
        return glGetError() == GL_NO_ERROR;
    }

    // Returns the level in the layout UploadLevel takes, so its output can be given back
    // unchanged. Compressed levels come out as blocks.
    bool ReadLevel(Texture* t, uint32_t level, std::vector<uint8_t>& out) override {
        auto* tex = static_cast<GlTexture*>(t);
        if (!tex || level >= tex->Desc().levels) return false;
        const TextureDesc& d = tex->Desc();
        GlFormat g;
        LookupFormat(d.format, g);
        uint32_t w = std::max(1u, d.width >> level), h = std::max(1u, d.height >> level);
        uint32_t z = d.type == TextureType::Volume ? std::max(1u, d.depth >> level) : 1;
        // Sized before the GL call, which writes straight into the vector and does no bounds check
        // of its own.
        out.resize(LevelSize(d.format, w, h) * z);
        FlushPending();
        while (glGetError() != GL_NO_ERROR) {
        }
        glActiveTexture(GL_TEXTURE0 + kMaxStages);
        glBindTexture(tex->Target(), tex->Name());
        if (g.compressed)
            glGetCompressedTexImage(tex->Target(), static_cast<GLint>(level), out.data());
        else
            glGetTexImage(tex->Target(), static_cast<GLint>(level), g.format, g.type, out.data());
        glBindTexture(tex->Target(), 0);
        return glGetError() == GL_NO_ERROR;
    }

    // -- geometry ----------------------------------------------------------------

    VertexDecl* CreateVertexDecl(const VertexElement* e) override {
        std::vector<VertexElement> v;
        // At most 64 elements are read, end marker included, so an array without a marker is
        // refused instead of being read on. A null array is refused too.
        for (int i = 0; e && i < 64; ++i) {
            v.push_back(e[i]);
            if (IsDeclEnd(e[i])) return new GlDecl(std::move(v));
            if (AttributeLocation(static_cast<DeclUsage>(e[i].usage), e[i].usageIndex) < 0 ||
                e[i].type >= static_cast<uint8_t>(DeclType::Unused))
                return nullptr;
        }
        return nullptr;
    }
    void SetVertexDecl(VertexDecl* d) override {
        if (d != decl_) FlushPending();
        Hold(decl_, static_cast<GlDecl*>(d));
    }
    Buffer* CreateVertexBuffer(size_t size, const void* data) override { return MakeBuffer(GL_ARRAY_BUFFER, size, data); }
    Buffer* CreateIndexBuffer(size_t size, const void* data) override {
        return MakeBuffer(GL_ELEMENT_ARRAY_BUFFER, size, data);
    }
    bool UpdateBuffer(Buffer* b, size_t offset, const void* data, size_t size) override {
        auto* gb = static_cast<GlBuffer*>(b);
        // Written as a subtraction so that a huge size cannot overflow: in a buffer of 100 bytes,
        // 20 bytes at offset 90 are refused as more than the 10 left.
        if (!gb || !data || offset > gb->Size() || size > gb->Size() - offset) return false;
        FlushPending();
        // The copy target is used because binding an index buffer to its usual target would change
        // the vertex array object.
        glBindBuffer(GL_COPY_WRITE_BUFFER, gb->Name());
        glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
        return true;
    }
    void SetStreamSource(Buffer* vb, uint32_t stride) override {
        // No flush is needed: a waiting draw already has its attributes pointing into the stream
        // ring and does not use vb_.
        Hold(vb_, static_cast<GlBuffer*>(vb));
        stride_ = stride;
    }
    void SetIndices(Buffer* ib) override { Hold(ib_, static_cast<GlBuffer*>(ib)); }

    void DrawPrimitive(Primitive type, uint32_t start, uint32_t n) override {
        if (!vb_ || !decl_ || n == 0) return;
        FlushPending();
        if (!PrepareDraw()) return;
        // The start vertex is folded into the attribute offset, so the draw itself begins at 0:
        // start 10 with a stride of 24 is byte 240.
        BindAttributes(vb_->Name(), static_cast<size_t>(start) * stride_, stride_);
        glDrawArrays(PrimitiveGl(type), 0, static_cast<GLsizei>(VertexCountFor(type, n)));
        ++draws_;
    }
    // The two unnamed numbers are accepted for the interface but not used; the draw needs only the
    // index range and the base.
    void DrawIndexedPrimitive(Primitive type, int32_t base, uint32_t, uint32_t, uint32_t start, uint32_t n) override {
        if (!vb_ || !ib_ || !decl_ || n == 0) return;
        FlushPending();
        if (!PrepareDraw()) return;
        BindAttributes(vb_->Name(), 0, stride_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib_->Name());
        // Indices are 16 bits, so the start is doubled into a byte offset: index 6 is byte 12. The
        // base is added to each index after it is read and may be negative.
        glDrawElementsBaseVertex(PrimitiveGl(type), static_cast<GLsizei>(VertexCountFor(type, n)), GL_UNSIGNED_SHORT,
                                 reinterpret_cast<void*>(static_cast<uintptr_t>(start) * 2), base);
        ++draws_;
    }
    // A list drawn from client memory right after another with the same
    // states, layout and stride joins it: its vertices follow the other's in
    // the stream ring and one call draws both, in the same order. The joined
    // call is made before anything else reaches the driver (see
    // FlushPending): the driver's cost of a draw call is paid once a run.
    void DrawPrimitiveUP(Primitive type, uint32_t n, const void* vertices, uint32_t stride) override {
        if (!decl_ || n == 0 || !vertices || stride == 0) return;
        const GLenum mode = PrimitiveGl(type);
        const auto count = static_cast<GLsizei>(VertexCountFor(type, n));
        // The size comes from the primitive count: two list triangles with a stride of 24 are 6
        // vertices and 144 bytes.
        const size_t bytes = static_cast<size_t>(count) * stride;
        // With 6 vertices of 24 bytes waiting at offset 4096, the ring must be at 4240 for the
        // next ones to join; otherwise the waiting draw is made first.
        if (pending_.count > 0 &&
            (mode != pending_.mode || stride != pending_.stride ||
             !stream_.Follows(pending_.buffer, pending_.offset + static_cast<size_t>(pending_.count) * stride, bytes)))
            FlushPending();
        GLuint buffer = 0;
        size_t offset = 0;
        if (pending_.count > 0) {
            // An alignment of 1 leaves no gap, so the new vertices continue the run that the
            // attributes already describe.
            stream_.Write(vertices, bytes, &buffer, &offset, 1);
            pending_.count += count;
        } else {
            // Comes before the vertices are written because it may put a fixed block into the same
            // ring; a block after them would move the head and prevent joining.
            if (!PrepareDraw()) return;
            stream_.Write(vertices, bytes, &buffer, &offset);
            BindAttributes(buffer, offset, stride);
            // Only lists can be joined: their primitives stand alone, while appending one strip or
            // fan to another would add primitives between them.
            if (mode == GL_TRIANGLES || mode == GL_LINES || mode == GL_POINTS)
                pending_ = Pending{mode, buffer, offset, stride, count};
            else
                glDrawArrays(mode, 0, count);
        }
        // Drawing from client memory unbinds stream 0.
        SetStreamSource(nullptr, 0);
        // Counts calls by the program, so joined draws are counted one by one although GL sees a
        // single call.
        ++draws_;
    }

    // -- programs --------------------------------------------------------------

    // Identical sources give one program: the cache keeps a reference of its
    // own to each, dropped as the device goes, right after its release hooks.
    Program* CreateProgram(const char* vs, const char* fs, std::string* log) override {
        if (!vs || !fs) return nullptr;
        FlushPending();
        // The zero byte keeps the two sources apart; without it the pairs "ab", "c" and "a", "bc"
        // would give one key.
        std::string key = std::string(vs).append(1, '\0').append(fs);
        auto it = programs_.find(key);
        if (it == programs_.end()) {
            GlProgram* made = LinkProgram(vs, fs, log);
            if (!made) return nullptr;
            it = programs_.emplace(std::move(key), made).first;
        }
        // This reference is the caller's, beside the one the cache keeps from creation.
        it->second->AddRef();
        return it->second;
    }
    // Compiles both stages and links them. Both are compiled even if the first fails, so the log
    // can hold the messages of each.
    GlProgram* LinkProgram(const char* vs, const char* fs, std::string* log) {
        GLuint v = Compile(GL_VERTEX_SHADER, "#define KD_VERTEX 1\n", vs, log);
        GLuint f = Compile(GL_FRAGMENT_SHADER, "#define KD_FRAGMENT 1\n", fs, log);
        if (!v || !f) {
            if (v) glDeleteShader(v);
            if (f) glDeleteShader(f);
            return nullptr;
        }
        // No attribute locations are bound here, so shaders have to declare the numbers that
        // AttributeLocation gives.
        GLuint p = glCreateProgram();
        glAttachShader(p, v);
        glAttachShader(p, f);
        glLinkProgram(p);
        // Shaders still attached are only marked here and go with the program, so nothing has to
        // remember them.
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            if (log) {
                char buf[2048];
                glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
                *log += buf;
            }
            glDeleteProgram(p);
            return nullptr;
        }
        GLuint block = glGetUniformBlockIndex(p, "KdFixed");
        // GLSL 3.30 has no way to state the binding in the shader, so it is set after linking. The
        // index is invalid when neither shader uses the block.
        if (block != GL_INVALID_INDEX) glUniformBlockBinding(p, block, 0);
        return new GlProgram(p);
    }
    void SetProgram(Program* p) override {
        // Setting the current program again neither ends a run of joined draws nor counts as a
        // change.
        if (program_ == p) return;
        FlushPending();
        ++stateChanges_;
        Hold(program_, static_cast<GlProgram*>(p));
        glUseProgram(program_ ? program_->Name() : 0);
    }
    int GetUniformLocation(Program* p, const char* name) override {
        auto* gp = static_cast<GlProgram*>(p);
        // A name the linker dropped gives -1, which SetUniform ignores, so callers need not check.
        return gp && name ? glGetUniformLocation(gp->Name(), name) : -1;
    }
    void SetUniform(int loc, UniformType type, const void* data, uint32_t count) override {
        if (loc < 0 || !program_ || !data || count == 0) return;
        // Applies to the program in use. A repeated value returns before the flush, so it does not
        // stop draws from joining.
        if (uniforms_.Same(program_, loc, type, data, count)) return;
        FlushPending();
        // The same memory is seen as floats or as integers; the type chooses which view is read.
        auto* f = static_cast<const float*>(data);
        auto* i = static_cast<const GLint*>(data);
        GLsizei n = static_cast<GLsizei>(count);
        switch (type) {
        case UniformType::Float: glUniform1fv(loc, n, f); break;
        case UniformType::Vec2: glUniform2fv(loc, n, f); break;
        case UniformType::Vec3: glUniform3fv(loc, n, f); break;
        case UniformType::Vec4: glUniform4fv(loc, n, f); break;
        // Row-major storage read as rows: GLSL's v * M is the row-vector product.
        case UniformType::Mat4: glUniformMatrix4fv(loc, n, GL_TRUE, f); break;
        // Twelve floats as four rows of three. GLSL's mat3x4 has three columns of four, so a vec4
        // times it gives a vec3.
        case UniformType::Mat4x3: glUniformMatrix3x4fv(loc, n, GL_TRUE, f); break;
        case UniformType::Int:
        case UniformType::Sampler: glUniform1iv(loc, n, i); break;
        }
    }
    uint32_t DrawCallCount() const override { return draws_; }
    uint32_t StateChangeCount() const override { return stateChanges_; }

private:
    // The draw from client memory waiting for others to join it (see
    // DrawPrimitiveUP): made now, before any other call reaches the driver.
    void FlushPending() {
        // The draw depends on the GL state and attributes set when it was first prepared, so
        // whatever would change them has to call this beforehand. With nothing waiting it costs
        // one test.
        if (pending_.count == 0) return;
        glDrawArrays(pending_.mode, 0, pending_.count);
        pending_.count = 0;
    }

    // Bound objects are held by reference, so a caller may release them early.
    template <class T>
    static void Hold(T*& slot, T* obj) {
        // The new object is referenced before the old is released, so putting the same object into
        // its own slot cannot free it.
        if (obj) obj->AddRef();
        if (slot) slot->Release();
        slot = obj;
    }

    // Creates the storage, checks that GL accepted it and returns a cleared surface with one
    // reference, or null. The clear changes bindings and masks, so callers flush the waiting draw
    // first.
    GlSurface* MakeRenderbuffer(uint32_t w, uint32_t h, Format f, uint32_t ms, SurfaceKind kind, GLenum internal) {
        GLuint rb = 0;
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        while (glGetError() != GL_NO_ERROR) {
        }
        // Sample counts 0 and 1 both mean plain storage, and the surface records 0 for them.
        GLsizei samples = ms > 1 ? static_cast<GLsizei>(ms) : 0;
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        if (glGetError() != GL_NO_ERROR) {
            glDeleteRenderbuffers(1, &rb);
            return nullptr;
        }
        auto* s = new GlSurface(w, h, f, ms > 1 ? ms : 0, kind);
        s->renderbuffer = rb;
        ClearSurface(s);
        return s;
    }

    void BindTargets() {
        if (targetsDirty_) {
            // The framebuffer is looked up only after a target changed; until then the stored name
            // is reused.
            drawFbo_ = fbos_.Get(rt_[0], rt_[1], depth_);
            targetsDirty_ = false;
            // New targets force the viewport to be sent again, and that in turn marks the fixed
            // block and the scissor as stale.
            viewportDirty_ = true;
        }
        // Bound on each call even when clean, because creating surfaces, blits and presenting bind
        // other framebuffers.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
        if (viewportDirty_) {
            glViewport(vp_.x, vp_.y, vp_.width, vp_.height);
            glDepthRangef(vp_.minZ, vp_.maxZ);
            viewportDirty_ = false;
            // The block carries the viewport that KD_PRETRANSFORMED divides by, so the two have to
            // change together.
            fixedDirty_ = true;
            scissorDirty_ = true;
        }
    }

    void ApplyScissorForClear() {
        glEnable(GL_SCISSOR_TEST);
        glScissor(vp_.x, vp_.y, vp_.width, vp_.height);
    }

    void ClearSurface(GlSurface* s) {
        // Clears the surface through a framebuffer of its own, so the device's current targets
        // need not be changed.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbos_.Single(s));
        glDisable(GL_SCISSOR_TEST);
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        if (s->Kind() == SurfaceKind::Color) {
            float zero[4] = {0, 0, 0, 0};
            glClearBufferfv(GL_COLOR, 0, zero);
            s->ClearedWhole(0);
        } else {
            // Depth 1 is the farthest value, so the first draw with a less-or-equal test passes.
            glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
        }
        // Records that the masks in GL no longer match what draws asked for; see Clear for why ~0u
        // works even when it is the wanted value.
        applied_[static_cast<size_t>(RS::ColorWriteEnable)] = ~0u;
        applied_[static_cast<size_t>(RS::ZWriteEnable)] = ~0u;
        applied_[static_cast<size_t>(RS::StencilWriteMask)] = ~0u;
        scissorDirty_ = true;
        targetsDirty_ = true;
    }

    GlSurface* Resolve(GlSurface* src) {
        // One resolve surface is kept and replaced when the size or format differs, so repeated
        // reads of the same target allocate nothing. It belongs to the device: callers get no
        // reference, and its contents last until the next Resolve.
        if (!resolve_ || resolve_->Width() != src->Width() || resolve_->Height() != src->Height() ||
            resolve_->GetFormat() != src->GetFormat()) {
            if (resolve_) resolve_->Release();
            GlFormat g;
            LookupFormat(src->GetFormat(), g);
            resolve_ = MakeRenderbuffer(src->Width(), src->Height(), src->GetFormat(), 0, SurfaceKind::Color, g.internal);
            // resolve_ is null after a failure, so the next call tries again.
            if (!resolve_) return nullptr;
        }
        glDisable(GL_SCISSOR_TEST);
        scissorDirty_ = true;
        const GLuint read = fbos_.Single(src), draw = fbos_.Single(resolve_);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        GLint w = static_cast<GLint>(src->Width()), h = static_cast<GLint>(src->Height());
        // A blit from a multisampled framebuffer to a plain one of the same size averages the
        // samples for ordinary colour formats.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        resolve_->drawnKnown = false;
        targetsDirty_ = true;
        return resolve_;
    }

    GlBuffer* MakeBuffer(GLenum target, size_t size, const void* data) {
        if (size == 0) return nullptr;
        GLuint b = 0;
        glGenBuffers(1, &b);
        // The index buffer binding is part of the vertex array object, so index data is loaded
        // through the copy target and the current binding stays as it is.
        glBindBuffer(target == GL_ELEMENT_ARRAY_BUFFER ? GL_COPY_WRITE_BUFFER : target, b);
        // Null data allocates the storage and leaves its contents undefined until UpdateBuffer
        // fills it.
        glBufferData(target == GL_ELEMENT_ARRAY_BUFFER ? GL_COPY_WRITE_BUFFER : target, static_cast<GLsizeiptr>(size), data,
                     GL_STATIC_DRAW);
        return new GlBuffer(b, size);
    }

    GLuint Compile(GLenum kind, const char* define, const char* body, std::string* log) {
        GLuint s = glCreateShader(kind);
        // The preamble's #version must come first, so the define follows it.
        std::string pre = kPreamble;
        // The result is the #version line, then the define, the rest of the preamble and the
        // caller's source. The define picks the stage, as the alpha test and fog helpers exist
        // only with KD_FRAGMENT.
        std::string all = pre.substr(0, pre.find('\n') + 1) + define + pre.substr(pre.find('\n') + 1) + body;
        const char* src = all.c_str();
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            // Messages are appended, so text already in the log is kept; at most 2047 characters
            // of this one are added.
            if (log) {
                char buf[2048];
                glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
                *log += buf;
            }
            glDeleteShader(s);
            return 0;
        }
        return s;
    }

    // An unscaled copy between two single-sampled colour surfaces stored
    // alike, both rectangles inside their surfaces: the driver copies the
    // memory, without the draw (and the views of both surfaces) a blit makes.
    bool CopyImage(GlSurface* src, const Rect& a, GlSurface* dst, const Rect& b) {
        GlFormat fs, fd;
        // Formats are compared as GL stores them: A8R8G8B8 and X8R8G8B8 are both GL_RGBA8 and may
        // be copied into each other. Copies within one surface are left to the blit.
        if (!copyImage_ || src == dst || src->Kind() != SurfaceKind::Color || src->Multisample() > 1 ||
            dst->Multisample() > 1 || !LookupFormat(src->GetFormat(), fs) || !LookupFormat(dst->GetFormat(), fd) ||
            fs.internal != fd.internal)
            return false;
        const auto inside = [](const Rect& r, const GlSurface* s) {
            return r.left >= 0 && r.top >= 0 && r.right <= static_cast<int32_t>(s->Width()) &&
                   r.bottom <= static_cast<int32_t>(s->Height());
        };
        // An image copy raises an error for a range outside the image where a blit would clip it,
        // so such rectangles go to the blit.
        if (!inside(a, src) || !inside(b, dst)) return false;
        const auto name = [](const GlSurface* s) { return s->renderbuffer ? s->renderbuffer : s->texture; };
        const auto target = [](const GlSurface* s) { return s->renderbuffer ? GLenum{GL_RENDERBUFFER} : GLenum{GL_TEXTURE_2D}; };
        while (glGetError() != GL_NO_ERROR) {
        }
        // Both zeros after the names and targets are level 0, and a depth of 1 copies one layer.
        glCopyImageSubData(name(src), target(src), 0, a.left, a.top, 0, name(dst), target(dst), 0, b.left, b.top, 0,
                           a.right - a.left, a.bottom - a.top, 1);
        // On an error the destination's drawn area is left alone and StretchRect falls back to the
        // blit.
        if (glGetError() != GL_NO_ERROR) return false;
        dst->Touch(b);
        return true;
    }

    // The viewport as a rectangle: where a draw or a clear can write.
    Rect ViewportRect() const { return Rect{vp_.x, vp_.y, vp_.x + vp_.width, vp_.y + vp_.height}; }

    bool PrepareDraw() {
        // Has to come first: it may mark the fixed block and the scissor dirty, and the steps
        // below act on those marks.
        BindTargets();
        // Where the vertices will land is not known here, so the whole viewport counts as written.
        for (GlSurface* s : rt_)
            if (s) s->Touch(ViewportRect());
        ApplyStates();
        ApplySamplers();
        UpdateFixedBlock();
        // Only clears use the scissor box.
        if (scissorDirty_) {
            glDisable(GL_SCISSOR_TEST);
            scissorDirty_ = false;
        }
        return true;
    }

    // Tells whether GL still has an older value and notes the new one as sent, so a caller that
    // gets true must pass it on in the same step.
    bool Changed(RS st) {
        size_t i = static_cast<size_t>(st);
        if (applied_[i] == rs_[i]) return false;
        applied_[i] = rs_[i];
        return true;
    }
    uint32_t R(RS st) const { return rs_[static_cast<size_t>(st)]; }

    void ForceAllStates() {
        for (auto& a : applied_) a = ~0u;
        fixedDirty_ = true;
    }

    void ApplyStates() {
        // Both are asked before they are combined. With the calls inside the ||, the second would
        // be skipped when the first is true and be sent again later.
        bool z = Changed(RS::ZEnable), zf = Changed(RS::ZFunc);
        if (z || zf) {
            if (R(RS::ZEnable)) {
                glEnable(GL_DEPTH_TEST);
                // A compare function changed while testing is off is noted but not sent; switching
                // the test on later comes through here and sends both.
                glDepthFunc(CmpGl(R(RS::ZFunc)));
            } else {
                glDisable(GL_DEPTH_TEST);
            }
        }
        if (Changed(RS::ZWriteEnable)) glDepthMask(R(RS::ZWriteEnable) ? GL_TRUE : GL_FALSE);
        if (Changed(RS::CullMode)) {
            // Clip control keeps clip-space winding, so a clockwise triangle on
            // screen (y down) is clockwise here too.
            switch (static_cast<Cull>(R(RS::CullMode))) {
            case Cull::Clockwise:
                glEnable(GL_CULL_FACE);
                // Front is counter-clockwise in both cases, and the culled side alone differs:
                // back removes clockwise triangles, front removes counter-clockwise ones.
                glFrontFace(GL_CCW);
                glCullFace(GL_BACK);
                break;
            case Cull::CounterClockwise:
                glEnable(GL_CULL_FACE);
                glFrontFace(GL_CCW);
                glCullFace(GL_FRONT);
                break;
            default: glDisable(GL_CULL_FACE); break;
            }
        }
        if (Changed(RS::AlphaBlendEnable)) {
            if (R(RS::AlphaBlendEnable))
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
        }
        bool src = Changed(RS::SrcBlend), dst = Changed(RS::DestBlend);
        // The same factors for colour and alpha: separate alpha blending is
        // never switched on.
        if (src || dst) glBlendFunc(BlendFactorGl(R(RS::SrcBlend)), BlendFactorGl(R(RS::DestBlend)));
        if (Changed(RS::BlendOp)) glBlendEquation(BlendOpGl(R(RS::BlendOp)));
        if (Changed(RS::BlendFactor)) {
            uint32_t c = R(RS::BlendFactor);
            glBlendColor(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f);
        }
        bool se = Changed(RS::StencilEnable), sf = Changed(RS::StencilFunc), sr = Changed(RS::StencilRef),
             sm = Changed(RS::StencilMask);
        if (se) {
            if (R(RS::StencilEnable))
                glEnable(GL_STENCIL_TEST);
            else
                glDisable(GL_STENCIL_TEST);
        }
        // GL takes function, reference and mask in one call, so a change to one sends the three
        // together.
        if (sf || sr || sm) glStencilFunc(CmpGl(R(RS::StencilFunc)), static_cast<GLint>(R(RS::StencilRef)), R(RS::StencilMask));
        if (Changed(RS::StencilWriteMask)) glStencilMask(R(RS::StencilWriteMask));
        bool o1 = Changed(RS::StencilFail), o2 = Changed(RS::StencilZFail), o3 = Changed(RS::StencilPass);
        if (o1 || o2 || o3)
            glStencilOp(StencilOpGl(R(RS::StencilFail)), StencilOpGl(R(RS::StencilZFail)), StencilOpGl(R(RS::StencilPass)));
        if (Changed(RS::ColorWriteEnable)) {
            uint32_t m = R(RS::ColorWriteEnable);
            // Bits 0 to 3 are red, green, blue and alpha: 0xF writes everything and 0x7 keeps the
            // target's alpha.
            glColorMaski(0, m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
        }
        if (Changed(RS::MultisampleAntialias)) {
            if (R(RS::MultisampleAntialias))
                glEnable(GL_MULTISAMPLE);
            else
                glDisable(GL_MULTISAMPLE);
        }
        // Core GL has no alpha test or fixed fog, so these reach the shader through the fixed
        // block. The loop does not stop at the first change, so that each one is noted as applied.
        for (RS st : {RS::AlphaTestEnable, RS::AlphaRef, RS::AlphaFunc, RS::FogEnable, RS::FogStart, RS::FogEnd,
                      RS::FogColor, RS::FogTableMode})
            if (Changed(st)) fixedDirty_ = true;
    }

    void UpdateFixedBlock() {
        if (!fixedDirty_) return;
        FixedBlock b{};
        // Table fog applies only in linear mode here, which is the one mode used.
        b.fog[0] = R(RS::FogEnable) && R(RS::FogTableMode) == kFogLinear ? 1.0f : 0.0f;
        // The distances are float bits held in integer states. With start 10 and end 50, a pixel
        // at 20 gives (50 - 20) / 40, so it keeps 75% of its own colour.
        b.fog[1] = BitsFloat(R(RS::FogStart));
        b.fog[2] = BitsFloat(R(RS::FogEnd));
        uint32_t c = R(RS::FogColor);
        b.fogColor[0] = ((c >> 16) & 0xFF) / 255.0f;
        b.fogColor[1] = ((c >> 8) & 0xFF) / 255.0f;
        b.fogColor[2] = (c & 0xFF) / 255.0f;
        b.fogColor[3] = (c >> 24) / 255.0f;
        b.alpha[0] = R(RS::AlphaTestEnable) ? 1.0f : 0.0f;
        // The raw number is compared in kd_Pass, so the values of Cmp must stay in step with the
        // cases there.
        b.alpha[1] = static_cast<float>(R(RS::AlphaFunc));
        // The reference stays in 0..255, and the shader scales its alpha to match: 0.5 becomes
        // 128, so a reference of 128 passes greater-or-equal and fails greater.
        b.alpha[2] = static_cast<float>(R(RS::AlphaRef) & 0xFF);
        b.viewport[0] = static_cast<float>(vp_.x);
        b.viewport[1] = static_cast<float>(vp_.y);
        // KD_PRETRANSFORMED divides by the width and height, so an empty viewport is given as 1 to
        // avoid dividing by zero.
        b.viewport[2] = static_cast<float>(std::max(1, vp_.width));
        b.viewport[3] = static_cast<float>(std::max(1, vp_.height));
        // Each change goes to a new place in the stream ring: rewriting the
        // one block while draws still read it would make the driver copy it.
        GLuint buffer = 0;
        size_t offset = 0;
        stream_.Write(&b, sizeof b, &buffer, &offset, uboAlign_);
        glBindBufferRange(GL_UNIFORM_BUFFER, 0, buffer, static_cast<GLintptr>(offset), sizeof b);
        fixedDirty_ = false;
    }

    void ApplySamplers() {
        for (int s = 0; s < kMaxStages; ++s) {
            GlTexture* t = tex_[s];
            GLuint name = t ? t->Name() : 0;
            GLenum target = t ? t->Target() : GL_TEXTURE_2D;
            if (boundName_[s] != name || boundTarget_[s] != target) {
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(s));
                if (boundTarget_[s] && boundTarget_[s] != target) glBindTexture(boundTarget_[s], 0);
                glBindTexture(target, name);
                boundName_[s] = name;
                boundTarget_[s] = target;
            }
            // Sampler objects keep their settings, so a stage whose states did not change sends
            // none of them.
            if (!samplerDirty_[s]) continue;
            samplerDirty_[s] = false;
            GLuint so = samplers_[s];
            uint32_t mn = ss_[s][static_cast<size_t>(SS::MinFilter)], mg = ss_[s][static_cast<size_t>(SS::MagFilter)],
                     mp = ss_[s][static_cast<size_t>(SS::MipFilter)];
            // GL packs the minifying and mip filters into one value. Linear with a mip filter of
            // Point gives GL_LINEAR_MIPMAP_NEAREST, and with None it reads level 0 alone. Filters
            // other than Linear count as nearest.
            bool lin = mn == static_cast<uint32_t>(Filter::Linear);
            GLenum minF = lin ? GL_LINEAR : GL_NEAREST;
            if (mp == static_cast<uint32_t>(Filter::Point)) minF = lin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            if (mp == static_cast<uint32_t>(Filter::Linear)) minF = lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(so, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minF));
            glSamplerParameteri(so, GL_TEXTURE_MAG_FILTER, mg == static_cast<uint32_t>(Filter::Linear) ? GL_LINEAR : GL_NEAREST);
            glSamplerParameteri(so, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressGl(ss_[s][static_cast<size_t>(SS::AddressU)])));
            glSamplerParameteri(so, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressGl(ss_[s][static_cast<size_t>(SS::AddressV)])));
            glSamplerParameteri(so, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressGl(ss_[s][static_cast<size_t>(SS::AddressW)])));
        }
    }

    // Points the vertex array at one interleaved buffer, with base as the byte offset of the first
    // vertex. Locations the layout does not fill are switched off and given a constant.
    void BindAttributes(GLuint buffer, size_t base, uint32_t stride) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        bool used[kMaxAttributes] = {};
        for (const VertexElement& e : decl_->Elements()) {
            if (IsDeclEnd(e)) break;
            int loc = AttributeLocation(static_cast<DeclUsage>(e.usage), e.usageIndex);
            if (loc < 0) continue;
            used[loc] = true;
            // With a buffer bound, GL takes this pointer as a byte offset into it.
            const void* off = reinterpret_cast<const void*>(base + e.offset);
            GLuint l = static_cast<GLuint>(loc);
            GLsizei st = static_cast<GLsizei>(stride);
            switch (static_cast<DeclType>(e.type)) {
            case DeclType::Float1:
            case DeclType::Float2:
            case DeclType::Float3:
            // The component count comes from the enum value, so Float1 to Float4 have to be
            // numbered 0 to 3.
            case DeclType::Float4: glVertexAttribPointer(l, e.type + 1, GL_FLOAT, GL_FALSE, st, off); break;
            // The bytes in memory are blue, green, red, alpha; GL_BGRA puts them in order and
            // normalising maps 255 to 1.0.
            case DeclType::Color: glVertexAttribPointer(l, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, st, off); break;
            case DeclType::UByte4: glVertexAttribPointer(l, 4, GL_UNSIGNED_BYTE, GL_FALSE, st, off); break;
            case DeclType::Short2: glVertexAttribPointer(l, 2, GL_SHORT, GL_FALSE, st, off); break;
            case DeclType::Short4: glVertexAttribPointer(l, 4, GL_SHORT, GL_FALSE, st, off); break;
            case DeclType::UByte4N: glVertexAttribPointer(l, 4, GL_UNSIGNED_BYTE, GL_TRUE, st, off); break;
            case DeclType::Short2N: glVertexAttribPointer(l, 2, GL_SHORT, GL_TRUE, st, off); break;
            case DeclType::Short4N: glVertexAttribPointer(l, 4, GL_SHORT, GL_TRUE, st, off); break;
            case DeclType::UShort2N: glVertexAttribPointer(l, 2, GL_UNSIGNED_SHORT, GL_TRUE, st, off); break;
            case DeclType::UShort4N: glVertexAttribPointer(l, 4, GL_UNSIGNED_SHORT, GL_TRUE, st, off); break;
            // Packed 10-bit fields have to be declared with four components; the two top bits
            // arrive as the fourth.
            case DeclType::UDec3: glVertexAttribPointer(l, 4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, st, off); break;
            case DeclType::Dec3N: glVertexAttribPointer(l, 4, GL_INT_2_10_10_10_REV, GL_TRUE, st, off); break;
            case DeclType::Float16x2: glVertexAttribPointer(l, 2, GL_HALF_FLOAT, GL_FALSE, st, off); break;
            case DeclType::Float16x4: glVertexAttribPointer(l, 4, GL_HALF_FLOAT, GL_FALSE, st, off); break;
            // An unsupported type is treated as if the input were missing, and the continue skips
            // enabling it.
            default: used[loc] = false; continue;
            }
            glEnableVertexAttribArray(l);
        }
        for (int i = 0; i < kMaxAttributes; ++i) {
            if (used[i]) continue;
            // The arrays are switched off because the vertex array object remembers those of the
            // previous layout, which may point past the end of this buffer.
            glDisableVertexAttribArray(static_cast<GLuint>(i));
            // A missing diffuse colour reads as white, any other input as (0, 0, 0, 1).
            float v = i == 4 ? 1.0f : 0.0f;
            glVertexAttrib4f(static_cast<GLuint>(i), v, v, v, 1.0f);
        }
    }

    // Not owned: the window has to outlive the device, which still swaps its buffers.
    SDL_Window* window_;
    SDL_GLContext context_;
    bool s3tc_ = false, copyImage_ = false;
    GLuint vao_ = 0, drawFbo_ = 0, ubo_ = 0;
    FramebufferCache fbos_;
    StreamRing stream_;
    // The larger of the ring's own alignment and the driver's for uniform blocks.
    size_t uboAlign_ = StreamRing::kAlign;
    GLuint samplers_[kMaxStages] = {};
    GlSurface* back_ = nullptr;
    // Single-sampled copy made by Resolve, kept between calls.
    GlSurface* resolve_ = nullptr;
    GlSurface* rt_[2] = {nullptr, nullptr};
    GlSurface* depth_ = nullptr;
    // Marks for work put off until the next draw or clear. BindTargets passes them on: targets to
    // viewport, and viewport to fixed block and scissor.
    bool targetsDirty_ = true, viewportDirty_ = true, fixedDirty_ = true, scissorDirty_ = true;
    Viewport vp_;
    // What callers asked for, as opposed to applied_, which is what GL was last given. Getters
    // answer from this one, so no query goes to the driver.
    uint32_t rs_[kRsCount];
    uint32_t applied_[kRsCount];
    uint32_t ss_[kMaxStages][kSsCount];
    bool samplerDirty_[kMaxStages] = {};
    GlTexture* tex_[kMaxStages] = {};
    GLuint boundName_[kMaxStages] = {};
    GLenum boundTarget_[kMaxStages] = {};
    GlDecl* decl_ = nullptr;
    GlBuffer* vb_ = nullptr;
    GlBuffer* ib_ = nullptr;
    uint32_t stride_ = 0;
    GlProgram* program_ = nullptr;
    // While count is not 0, the attributes, program and states in GL are still those of this draw.
    struct Pending {
        GLenum mode = GL_TRIANGLES;
        GLuint buffer = 0;
        size_t offset = 0;  // of the first vertex, where the attributes point
        uint32_t stride = 0;
        GLsizei count = 0;  // vertices; none waiting when 0
    } pending_;
    UniformValues uniforms_;
    std::map<std::string, GlProgram*> programs_;  // by vertex and fragment source
    float transforms_[3][16];
    // Both counters run from the device's creation and are not reset by Present.
    uint32_t draws_ = 0;
    uint32_t stateChanges_ = 0;
};

// Returns null with a message on failure, if error is given. The window's native handle is taken
// to be an SDL window.
std::unique_ptr<Device> CreateGlDevice(Window* window, std::string* error) {
    if (!window) {
        if (error) *error = "no window";
        return nullptr;
    }
    auto* sdl = static_cast<SDL_Window*>(window->NativeHandle());
    SDL_GLContext ctx = SDL_GL_CreateContext(sdl);
    if (!ctx) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    // Init makes GL calls, so the context has to be current before the device is set up.
    SDL_GL_MakeCurrent(sdl, ctx);
    // An interval of 0 asks for swaps that do not wait for the display's refresh, so Present does
    // not pace frames.
    SDL_GL_SetSwapInterval(0);
    // From here the device owns the context; if Init fails, leaving this function destroys the
    // device and the context with it.
    auto dev = std::make_unique<GlDevice>(sdl, ctx);
    if (!dev->Init(error)) return nullptr;
    return dev;
}

}  // namespace gfx

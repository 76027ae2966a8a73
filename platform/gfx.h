// Graphics device: the window, the device with its render-state shadow,
// surfaces, textures, vertex declarations, buffers and shader programs.
//
// Conventions the engine's code is written against:
// - row vectors and row-major matrices; shader programs see a matrix uploaded
//   as stored and multiply `v * M`;
// - clip-space depth 0..1 and a top-left origin: row 0 of every surface is
//   the top row, so viewports, rectangles and texture coordinates need no
//   flipping; only Present flips into the window;
// - colours are 32-bit ARGB words (bytes B, G, R, A in memory);
// - alpha test and fog are applied after the fragment shader by a common
//   epilogue (KD_EPILOGUE in the program preamble), fed from the shadow.
// The numeric values of formats, states and vertex-element fields are the
// ones stored in the engine's data files and settings, so they stay fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx {

// ---------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------

enum class Format : uint32_t {
    Unknown = 0,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    A8 = 28,
    L8 = 50,
    A8L8 = 51,
    D24S8 = 75,
    Index16 = 101,
    R32F = 114,
    DXT1 = 0x31545844u,  // "DXT1"
    DXT3 = 0x33545844u,
    DXT5 = 0x35545844u,
};

bool IsCompressed(Format f);
bool IsDepthFormat(Format f);
// Bytes per pixel of an uncompressed format, or per 4x4 block of a
// compressed one; 0 for an unknown format.
uint32_t FormatBytes(Format f);
// Bytes of one level (or one slice of a volume level) of w x h.
size_t LevelSize(Format f, uint32_t w, uint32_t h);

enum class Blend : uint32_t {
    Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
    DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10, SrcAlphaSat = 11,
    BlendFactor = 14, InvBlendFactor = 15,
};
enum class BlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
enum class Cmp : uint32_t {
    Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8,
};
// Which screen-space winding is culled (screen y runs down).
enum class Cull : uint32_t { None = 1, Clockwise = 2, CounterClockwise = 3 };
enum class StencilOp : uint32_t {
    Keep = 1, Zero = 2, Replace = 3, IncrSat = 4, DecrSat = 5, Invert = 6, Incr = 7, Decr = 8,
};
enum class Filter : uint32_t { None = 0, Point = 1, Linear = 2 };
enum class Address : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };
enum class Primitive : uint32_t {
    PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5, TriangleFan = 6,
};

// Render states held by the shadow. Floats (fog start and end) are stored as
// their bit patterns.
enum class RS : uint32_t {
    ZEnable, ZWriteEnable, ZFunc, CullMode,
    AlphaBlendEnable, SrcBlend, DestBlend, BlendOp, BlendFactor,
    AlphaTestEnable, AlphaRef, AlphaFunc,
    StencilEnable, StencilFunc, StencilRef, StencilMask, StencilWriteMask,
    StencilFail, StencilZFail, StencilPass,
    FogEnable, FogStart, FogEnd, FogColor, FogTableMode,
    Lighting, MultisampleAntialias, ColorWriteEnable,
    Count
};
constexpr uint32_t kFogLinear = 3;

enum class SS : uint32_t { MinFilter, MagFilter, MipFilter, AddressU, AddressV, AddressW, Count };
constexpr int kMaxStages = 16;

uint32_t FloatBits(float f);
float BitsFloat(uint32_t u);

// The default value of each render state (what a new device starts with).
uint32_t DefaultRenderState(RS state);
uint32_t DefaultSamplerState(SS state);

enum ClearFlags : uint32_t { kClearTarget = 1, kClearZ = 2, kClearStencil = 4 };

// ---------------------------------------------------------------------------
// Vertex elements: 8-byte records, the layout model files store.
// ---------------------------------------------------------------------------

enum class DeclType : uint8_t {
    Float1 = 0, Float2, Float3, Float4, Color, UByte4, Short2, Short4, UByte4N, Short2N, Short4N,
    UShort2N, UShort4N, UDec3, Dec3N, Float16x2, Float16x4, Unused,
};
enum class DeclUsage : uint8_t {
    Position = 0, BlendWeight, BlendIndices, Normal, PSize, TexCoord, Tangent, Binormal,
    TessFactor, PositionT, Color, Fog, Depth, Sample,
};

struct VertexElement {
    uint16_t stream;
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
};
static_assert(sizeof(VertexElement) == 8);
// One element of stream 0 with the default method.
constexpr VertexElement StreamElement(uint16_t offset, DeclType type, DeclUsage usage, uint8_t usageIndex = 0) {
    return VertexElement{0, offset, static_cast<uint8_t>(type), 0, static_cast<uint8_t>(usage), usageIndex};
}
constexpr VertexElement kDeclEnd = {0xFF, 0, static_cast<uint8_t>(DeclType::Unused), 0, 0, 0};
inline bool IsDeclEnd(const VertexElement& e) { return e.stream == 0xFF; }

// Reads little-endian element records up to and including the end marker.
// False when the marker is missing within the bytes, or an element is out of
// range (type, usage, or usage index beyond the attribute map).
bool ParseVertexElements(const uint8_t* bytes, size_t size, std::vector<VertexElement>& out);

// Flexible vertex formats: the fixed layouts that some passes draw with,
// made into element records (texture coordinate sets are two floats each).
enum FvfBits : uint32_t {
    kFvfXyz = 0x002,
    kFvfXyzRhw = 0x004,
    kFvfNormal = 0x010,
    kFvfDiffuse = 0x040,
    kFvfSpecular = 0x080,
    kFvfTexCountShift = 8,  // bits 8..11: number of texture coordinate sets
};
// False for bits it does not know; *stride gets the vertex size.
bool ElementsFromFvf(uint32_t fvf, std::vector<VertexElement>& out, uint32_t* stride);

// Attribute location of a usage in every program; -1 for usages with none:
// position and pre-transformed position 0, blend weight 1, blend indices 2,
// normal 3, colours 4 and 5, texture coordinates 0..7 at 6..13, tangent 14,
// binormal 15. A missing colour 0 reads as white.
int AttributeLocation(DeclUsage usage, uint8_t usageIndex);
constexpr int kMaxAttributes = 16;

// ---------------------------------------------------------------------------
// Resources (reference-counted, released on the thread that owns the device)
// ---------------------------------------------------------------------------

class Resource {
public:
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    uint32_t AddRef() { return ++refs_; }
    uint32_t Release() {
        uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    uint32_t RefCount() const { return refs_; }

protected:
    Resource() = default;
    virtual ~Resource() = default;

private:
    uint32_t refs_ = 1;
};

enum class SurfaceKind : uint32_t { Color, Depth };

class Surface : public Resource {
public:
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    virtual Format GetFormat() const = 0;
    virtual uint32_t Multisample() const = 0;
    virtual SurfaceKind Kind() const = 0;
};

enum class TextureType : uint32_t { Tex2D, Volume };

struct TextureDesc {
    TextureType type = TextureType::Tex2D;
    uint32_t width = 0, height = 0, depth = 1, levels = 1;
    Format format = Format::Unknown;
    bool renderTarget = false;
};

class Texture : public Resource {
public:
    virtual const TextureDesc& Desc() const = 0;
    // Level 0 of a render-target texture as a surface (a new reference);
    // null for other textures or levels.
    virtual Surface* GetSurfaceLevel(uint32_t level) = 0;
};

class VertexDecl : public Resource {
public:
    virtual const std::vector<VertexElement>& Elements() const = 0;
};

class Buffer : public Resource {
public:
    virtual size_t Size() const = 0;
};

class Program : public Resource {};

// Mat4 is 16 floats and Mat4x3 12 (four rows of three), both row-major;
// programs declare them mat4 and mat3x4 and multiply v * M.
enum class UniformType : uint32_t { Float, Vec2, Vec3, Vec4, Mat4, Mat4x3, Int, Sampler };

struct Viewport {
    int32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

enum class Transform : uint32_t { View, Projection, World };

struct DeviceCaps {
    bool powerOfTwoOnly = false;
    bool compressedTextures = true;
    uint32_t maxTextureSize = 4096;
};

// ---------------------------------------------------------------------------
// The device
// ---------------------------------------------------------------------------

class Device {
public:
    virtual ~Device() = default;

    virtual const char* BackendName() const = 0;
    virtual DeviceCaps Caps() const = 0;

    // Frame.
    virtual bool BeginScene() = 0;
    virtual bool EndScene() = 0;
    // Shows the back buffer in the window (no-op for a device without one).
    virtual bool Present() = 0;

    // Surfaces and targets. Get* return a new reference (or null).
    virtual Surface* CreateRenderTarget(uint32_t w, uint32_t h, Format f, uint32_t multisample) = 0;
    virtual Surface* CreateDepthStencil(uint32_t w, uint32_t h, Format f, uint32_t multisample) = 0;
    virtual Surface* GetBackBuffer() = 0;
    virtual Surface* GetRenderTarget(int index) = 0;
    virtual bool SetRenderTarget(int index, Surface* surface) = 0;
    virtual Surface* GetDepthStencil() = 0;
    virtual bool SetDepthStencil(Surface* surface) = 0;
    // Null rectangles mean the whole surface. A filter of Point or Linear.
    virtual bool StretchRect(Surface* src, const Rect* srcRect, Surface* dst, const Rect* dstRect,
                             Filter filter) = 0;
    // Clears the current viewport of the bound targets.
    virtual void Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
    virtual void SetViewport(const Viewport& vp) = 0;
    virtual Viewport GetViewport() const = 0;
    // Reads a colour surface as B, G, R, A bytes, top row first.
    virtual bool ReadPixels(Surface* surface, std::vector<uint8_t>& bgra) = 0;
    // The bounds of everything drawn, cleared or copied into a colour
    // surface since it was last cleared whole, and the colour of that clear
    // (the surface holds it everywhere outside the bounds; empty bounds when
    // nothing came after it). False when the device does not keep track or
    // does not know since when: anything may differ anywhere.
    virtual bool DrawnArea(Surface* surface, Rect* area, uint32_t* clearColor) const {
        (void)surface, (void)area, (void)clearColor;
        return false;
    }

    // State shadow: values are kept at once and applied before the next draw.
    virtual void SetRenderState(RS state, uint32_t value) = 0;
    virtual uint32_t GetRenderState(RS state) const = 0;
    virtual void SetSamplerState(int stage, SS state, uint32_t value) = 0;
    virtual uint32_t GetSamplerState(int stage, SS state) const = 0;
    virtual void SetTexture(int stage, Texture* texture) = 0;
    virtual Texture* GetTexture(int stage) const = 0;  // no reference taken
    // Fixed-function transforms: stored for readers, never drawn with.
    virtual void SetTransform(Transform which, const float m[16]) = 0;
    virtual void GetTransform(Transform which, float m[16]) const = 0;

    // Textures. Data of a level is laid out as in the file: rows top first,
    // blocks of 4x4 for compressed formats, slices one after another.
    virtual Texture* CreateTexture(const TextureDesc& desc) = 0;
    virtual bool UploadLevel(Texture* tex, uint32_t level, const void* data, size_t size) = 0;
    virtual bool ReadLevel(Texture* tex, uint32_t level, std::vector<uint8_t>& out) = 0;

    // Geometry.
    virtual VertexDecl* CreateVertexDecl(const VertexElement* elements) = 0;
    virtual void SetVertexDecl(VertexDecl* decl) = 0;
    virtual Buffer* CreateVertexBuffer(size_t size, const void* data) = 0;
    virtual Buffer* CreateIndexBuffer(size_t size, const void* data) = 0;  // 16-bit indices
    virtual bool UpdateBuffer(Buffer* buffer, size_t offset, const void* data, size_t size) = 0;
    virtual void SetStreamSource(Buffer* vb, uint32_t stride) = 0;
    virtual void SetIndices(Buffer* ib) = 0;
    virtual void DrawPrimitive(Primitive type, uint32_t startVertex, uint32_t count) = 0;
    virtual void DrawIndexedPrimitive(Primitive type, int32_t baseVertex, uint32_t minIndex,
                                      uint32_t numVertices, uint32_t startIndex, uint32_t count) = 0;
    // From client memory, through the one streaming buffer.
    virtual void DrawPrimitiveUP(Primitive type, uint32_t count, const void* vertices, uint32_t stride) = 0;

    // Programs: GLSL 330 bodies; the device prepends the version line and the
    // common preamble: vec4 KD_PRETRANSFORMED(vec4 xyzrhw) maps a screen
    // vertex (pixel centres on integers) to clip space through the current
    // viewport, and vec4 KD_EPILOGUE(vec4 colour) applies the alpha test and
    // fog of the render states; every fragment shader ends with it.
    virtual Program* CreateProgram(const char* vertexSource, const char* fragmentSource,
                                   std::string* log) = 0;
    virtual void SetProgram(Program* program) = 0;
    // -1 when the program has no such active uniform.
    virtual int GetUniformLocation(Program* program, const char* name) = 0;
    // On the current program; count is the array length.
    virtual void SetUniform(int location, UniformType type, const void* data, uint32_t count) = 0;

    // Counts (for tests and benchmarks).
    virtual uint32_t DrawCallCount() const = 0;
    // Calls that changed a render or sampler state, a texture or the program.
    virtual uint32_t StateChangeCount() const = 0;
    // The null device's record of calls ("SetRenderState 4 1", ...); null on
    // other back ends.
    virtual const std::vector<std::string>* RecordedCalls() const { return nullptr; }
    virtual void ClearRecordedCalls() {}
};

// Services that keep objects made by a device (effects, buffers, textures,
// or only the device's address) add a hook: every device calls the hooks,
// newest first, as the first step of its destruction, while what it made can
// still be released; an owner of the device (the graphics context) may call
// them earlier, while its own parts are still there, so a hook may run more
// than once for a device. A hook drops whatever belongs to the device it is
// given (and nothing of another), so no stale object outlives it and a later
// device at the same address starts clean. Main thread; adding a hook twice
// adds it once.
using DeviceReleaseHook = void (*)(Device* device);
void AddDeviceReleaseHook(DeviceReleaseHook hook);
// Called by the back ends' destructors (and the device's owner).
void RunDeviceReleaseHooks(Device* device);

// Writes a colour surface as a PNG file (top row first); false on failure.
bool SaveScreenshot(Device* device, Surface* surface, const std::string& path);
// The PNG file of an RGB picture (3 bytes a pixel, rows top first, no
// padding); false for an empty or oversized picture.
bool EncodePng(uint32_t width, uint32_t height, const uint8_t* rgb, std::vector<uint8_t>& png);

// Primitive counts to vertex/index counts.
uint32_t VertexCountFor(Primitive type, uint32_t primitives);

// ---------------------------------------------------------------------------
// Window and back ends
// ---------------------------------------------------------------------------

struct WindowDesc {
    int clientWidth = 640;
    int clientHeight = 480;
    bool fullScreen = false;  // a borderless window over the desktop
    std::string title;
};

class Window {
public:
    virtual ~Window() = default;
    virtual void Show(bool show) = 0;
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    // Pumps window events; false once the window was asked to close.
    virtual bool PumpEvents() = 0;
    virtual void* NativeHandle() const = 0;
    // Desktop size; 0 x 0 when the video driver knows none.
    static bool DesktopSize(int* w, int* h);
};

// Creates an SDL window ready for an OpenGL 3.3 core context; null on failure
// (with the reason in *error when given).
std::unique_ptr<Window> CreateWindow(const WindowDesc& desc, std::string* error = nullptr);

// The OpenGL device on the window's context; its back buffer has the window's
// client size. Null when no 3.3 core context with clip control can be had.
std::unique_ptr<Device> CreateGlDevice(Window* window, std::string* error = nullptr);

// A device that keeps every state and records its calls, for tests without
// GL. Its back buffer has the given size; pixels read back as zero.
class NullDevice;
std::unique_ptr<Device> CreateNullDevice(uint32_t backWidth, uint32_t backHeight);

}  // namespace gfx

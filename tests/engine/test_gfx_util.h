// Shared helpers of the graphics tests: a headless window and GL device, a
// program for pre-transformed coloured vertices, and pixel checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx.h"

namespace gfxtest {

struct ColorVertex {
    float x, y, z, rhw;
    uint32_t color;
};

inline const gfx::VertexElement kColorDecl[] = {
    {0, 0, static_cast<uint8_t>(gfx::DeclType::Float4), 0, static_cast<uint8_t>(gfx::DeclUsage::PositionT), 0},
    {0, 16, static_cast<uint8_t>(gfx::DeclType::Color), 0, static_cast<uint8_t>(gfx::DeclUsage::Color), 0},
    gfx::kDeclEnd,
};

inline const char* kColorVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
out vec4 vColor;
void main() { gl_Position = KD_PRETRANSFORMED(aPos); vColor = aColor; }
)";

inline const char* kColorFS = R"(
in vec4 vColor;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(vColor); }
)";

struct TexVertex {
    float x, y, z, rhw;
    float u, v;
};

inline const gfx::VertexElement kTexDecl[] = {
    {0, 0, static_cast<uint8_t>(gfx::DeclType::Float4), 0, static_cast<uint8_t>(gfx::DeclUsage::PositionT), 0},
    {0, 16, static_cast<uint8_t>(gfx::DeclType::Float2), 0, static_cast<uint8_t>(gfx::DeclUsage::TexCoord), 0},
    gfx::kDeclEnd,
};

inline const char* kTexVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 6) in vec2 aUV;
out vec2 vUV;
void main() { gl_Position = KD_PRETRANSFORMED(aPos); vUV = aUV; }
)";

inline const char* kTexFS = R"(
uniform sampler2D tex0;
in vec2 vUV;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(texture(tex0, vUV)); }
)";

// A window and GL device under the headless video driver.
struct GlContext {
    std::unique_ptr<gfx::Window> window;
    std::unique_ptr<gfx::Device> device;
    std::string error;

    bool Open(int w, int h) {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        gfx::WindowDesc d;
        d.clientWidth = w;
        d.clientHeight = h;
        d.title = "test";
        window = gfx::CreateWindow(d, &error);
        if (!window) return false;
        device = gfx::CreateGlDevice(window.get(), &error);
        return device != nullptr;
    }
    ~GlContext() {
        device.reset();
        window.reset();
    }
};

// Pixel (x, y) of a B, G, R, A read-back as 0xAARRGGBB.
inline uint32_t PixelAt(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t x, uint32_t y) {
    const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
    return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Colours equal within a tolerance per channel (llvmpipe rounding); alpha
// compared only when checkAlpha.
inline bool Near(uint32_t a, uint32_t b, int tol = 2, bool checkAlpha = false) {
    for (int s = 0; s < (checkAlpha ? 32 : 24); s += 8) {
        int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
        if (d > tol || d < -tol) return false;
    }
    return true;
}

inline std::string Hex(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", c);
    return buf;
}

// Two triangles covering (x0, y0)-(x1, y1) in pixels, -0.5 shifted.
inline std::vector<ColorVertex> Quad(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.0f,
                                     float rhw = 1.0f) {
    x0 -= 0.5f; y0 -= 0.5f; x1 -= 0.5f; y1 -= 0.5f;
    return {{x0, y0, z, rhw, color}, {x1, y0, z, rhw, color}, {x0, y1, z, rhw, color},
            {x1, y0, z, rhw, color}, {x1, y1, z, rhw, color}, {x0, y1, z, rhw, color}};
}

}  // namespace gfxtest

// A screenshot read back from its PNG file, and the measures the picture
// tests take of it.
#pragma once

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace kdtest {

// A screenshot as 8-bit RGB rows, top row first.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    bool Load(const std::string& path) {
        int n = 0;
        uint8_t* data = stbi_load(path.c_str(), &w, &h, &n, 3);
        if (!data) return false;
        rgb.assign(data, data + static_cast<size_t>(w) * h * 3);
        stbi_image_free(data);
        return true;
    }
    const uint8_t* Pixel(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
    // Each channel within tolerance of the colour (0xRRGGBB).
    bool Near(int x, int y, uint32_t colour, int tolerance) const {
        const uint8_t* p = Pixel(x, y);
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(p[c]) - int((colour >> (16 - 8 * c)) & 0xFF)) > tolerance) return false;
        return true;
    }
    int Luma(int x, int y) const {
        const uint8_t* p = Pixel(x, y);
        return (p[0] + p[1] + p[2]) / 3;
    }
    // Pixels of [x0, x1) x [y0, y1) brighter than the threshold.
    int Count(int x0, int y0, int x1, int y1, int above) const { return BrightIn(x0, y0, x1, y1, above).count; }
    // Pixels of [x0, x1) x [y0, y1) whose RGB the predicate accepts.
    template <class Accept>
    int Count(int x0, int y0, int x1, int y1, Accept accept) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(y1, h); ++y)
            for (int x = std::max(0, x0); x < std::min(x1, w); ++x) n += accept(Pixel(x, y)) ? 1 : 0;
        return n;
    }
    // Pixels of [x0, x1) x [y0, y1) brighter than the threshold: how many,
    // and their box {x0, y0, x1, y1} (x0 = -1 when there are none).
    struct Bright {
        int count = 0;
        std::array<int, 4> box{-1, -1, -1, -1};
    };
    Bright BrightIn(int x0, int y0, int x1, int y1, int threshold) const {
        Bright b;
        for (int y = std::max(0, y0); y < std::min(y1, h); ++y)
            for (int x = std::max(0, x0); x < std::min(x1, w); ++x)
                if (Luma(x, y) > threshold) {
                    if (b.count++ == 0) b.box = {x, y, x, y};
                    b.box[0] = std::min(b.box[0], x), b.box[1] = std::min(b.box[1], y);
                    b.box[2] = std::max(b.box[2], x), b.box[3] = std::max(b.box[3], y);
                }
        return b;
    }
    // The key caps in [x0, x1) x [y0, y1), left to right: where each cap's
    // top rim (the first row of at least 20 pixels of the caps' light edge
    // colour overlapping no cap found above) starts, and its length.
    std::vector<std::pair<int, int>> KeyCapRims(int x0, int y0, int x1, int y1) const {
        std::vector<std::pair<int, int>> caps;
        for (int y = std::max(0, y0); y < std::min(y1, h); ++y)
            for (int x = std::max(0, x0), run = 0, end = std::min(x1, w); x <= end; ++x) {
                if (x < end && Near(x, y, 0xD8D8E0, 40)) {
                    ++run;
                    continue;
                }
                const int first = x - run;
                if (run >= 20 && std::none_of(caps.begin(), caps.end(), [&](const auto& c) {
                        return first < c.first + c.second && c.first < x;
                    }))
                    caps.emplace_back(first, run);
                run = 0;
            }
        std::sort(caps.begin(), caps.end());
        return caps;
    }
    // The box of the whole picture's pixels brighter than the threshold.
    std::array<int, 4> BrightBox(int threshold) const { return BrightIn(0, 0, w, h, threshold).box; }
    // Rows of [x0, x1) x [y0, y1) that cross text: at least `edges` changes
    // between darker and lighter than the threshold along the row, as the
    // strokes of a line of letters make (and a plain field or a single bar
    // does not).
    int TextRows(int x0, int y0, int x1, int y1, int threshold, int edges = 8) const {
        return EdgeRows(x0, y0, x1, y1, edges, [&](int x, int y) { return Luma(x, y) > threshold; });
    }
    // The same for dark letters on a light ground: darker than `below`.
    int DarkTextRows(int x0, int y0, int x1, int y1, int below, int edges = 6) const {
        return EdgeRows(x0, y0, x1, y1, edges, [&](int x, int y) { return Luma(x, y) < below; });
    }

private:
    template <class Ink>
    int EdgeRows(int x0, int y0, int x1, int y1, int edges, Ink ink) const {
        int rows = 0;
        for (int y = std::max(0, y0); y < std::min(y1, h); ++y) {
            int changes = 0;
            bool inked = ink(std::max(0, x0), y);
            for (int x = std::max(0, x0) + 1; x < std::min(x1, w); ++x) {
                const bool now = ink(x, y);
                changes += now != inked;
                inked = now;
            }
            rows += changes >= edges;
        }
        return rows;
    }
};

}  // namespace kdtest

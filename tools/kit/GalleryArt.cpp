/*
 * Paints the pictures of the gallery and the endings and builds the menu layouts that show them. A
 * row number is the gallery's key: it gives the folder, file name and size, and the name in turn
 * gives the scene's kind and seed, so a thumbnail and its full picture come from the same
 * description. Each layout has four lists, pictures, items, anims and effects, which refer to one
 * another by index alone, so the order in which entries are pushed is part of the result. The
 * texts may be null; the English words are then drawn.
 */
#include "tools/kit/GalleryArt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/kit/ArcadeArt.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/ScenePainter.h"

namespace kit {

namespace {

// The order is the numbering: entry k names row k as an ending_ file and row 12 + k as a story_
// file.
const char* const kEndingWords[12] = {"yusya", "hero",    "hime",   "assassin", "souryo", "wizard",
                                      "dancer", "captain", "gunner", "dwarf",   "dnight", "odile"};
const char* const kStoryCg[12] = {"cg_00", "cg_02", "cg_03", "cg_04", "cg_10", "cg_11",
                                  "cg_12", "cg_13", "cg_14", "cg_15", "cg_16", "cg_17"};

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    auto c = [](uint32_t v) { return std::min<uint32_t>(v, 255); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Adding 127 before the division rounds to the nearest step: red 128 becomes (3968 + 127) / 255 =
// 16, which From565 brings back as 131.
uint16_t To565(uint32_t c) {
    const uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return static_cast<uint16_t>((r * 31 + 127) / 255 << 11 | (g * 63 + 127) / 255 << 5 | (b * 31 + 127) / 255);
}

void From565(uint16_t v, int rgb[3]) {
    rgb[0] = ((v >> 11) & 31) * 255 / 31, rgb[1] = ((v >> 5) & 63) * 255 / 63, rgb[2] = (v & 31) * 255 / 31;
}

Picture Flat(uint32_t w, uint32_t h, uint32_t colour) { return Picture(w, h, colour); }

// Text with a dark shadow, centred.
void Caption(Picture& p, const TypeFace& face, const std::string& text, int cx, int cy, uint32_t ink) {
    p.DrawTextCentered(face, text, cx + 3, cy + 3, 0xC0000000u);
    p.DrawTextCentered(face, text, cx, cy, ink);
}

// The row's picture at a quarter of its size, shrunk to the thumbnail
// inside a white frame.
Picture Thumbnail(int row) {
    uint32_t w = 0, h = 0;
    GalleryRowSize(row, &w, &h);
    const std::string name = GalleryRowFile(row);
    // A row of 1280 x 768 is painted at 320 x 192, a sixteenth of the texels, and then shrunk;
    // kind and seed are those of the full picture.
    return GalleryThumbnailOf(PaintScene(SceneKindOf(name), w / 4, h / 4, SceneSeed(name)));
}

// The extras' tiles show what they play as pictures (the help line names
// each in the game's language): film for the movie, a scroll for the arcade
// roll, an open book for the story's. The tile's middle stays plain ground.
enum class TileKind { Movie, ArcadeRoll, StoryRoll };
Picture Tile(TileKind kind, uint32_t ground) {
    Picture p(160, 96, ground);
    p.FillRect(0, 0, 160, 3, 0xFFE8C060u), p.FillRect(0, 93, 160, 3, 0xFFE8C060u);
    p.FillRect(0, 0, 3, 96, 0xFFE8C060u), p.FillRect(157, 0, 3, 96, 0xFFE8C060u);
    constexpr uint32_t kInk = 0xFFF0F0F0u, kDark = 0xFF141418u;
    switch (kind) {
    case TileKind::Movie:
        // Two strips of film with their sprocket holes, above and below.
        for (int y : {12, 68}) {
            p.FillRect(24, y, 112, 16, kDark);
            for (int x = 28; x < 132; x += 14) p.FillRect(x, y + 4, 8, 8, kInk);
        }
        break;
    case TileKind::ArcadeRoll:
        // The scroll's two rods and the lines of names on its paper.
        p.FillRect(40, 12, 80, 8, kInk), p.FillRect(40, 76, 80, 8, kInk);
        for (int y : {28, 36, 60, 68}) p.FillRect(54, y, 52, 3, kInk);
        break;
    case TileKind::StoryRoll:
        // An open book: two pages' outlines either side of the spine's gap,
        // lines on each page.
        for (int x : {36, 84}) {
            p.FillRect(x, 16, 40, 2, kInk), p.FillRect(x, 78, 40, 2, kInk);
            p.FillRect(x, 16, 2, 64, kInk), p.FillRect(x + 38, 16, 2, 64, kInk);
            for (int y : {28, 36, 60, 68}) p.FillRect(x + 6, y, 28, 2, kInk);
        }
        break;
    }
    return p;
}

Picture Locked() {
    Picture p(160, 96, 0xFF30343Cu);
    p.FillRect(0, 0, 160, 3, 0xFF80868Fu), p.FillRect(0, 93, 160, 3, 0xFF80868Fu);
    p.FillRect(0, 0, 3, 96, 0xFF80868Fu), p.FillRect(157, 0, 3, 96, 0xFF80868Fu);
    // A padlock: shackle and body.
    for (int y = 14; y < 40; ++y)
        for (int x = 62; x < 98; ++x) {
            // Above row 34 the half ring between radius 11 and 16 forms the bow; below it two
            // straight legs of the same thickness run down to the body at row 40.
            const float dx = static_cast<float>(x) - 79.5f, dy = static_cast<float>(y) - 34.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (y < 34 && r > 11 && r < 16) p.argb[static_cast<size_t>(y) * 160 + static_cast<size_t>(x)] = 0xFFB0B6C0u;
            if (y >= 34 && (std::fabs(dx) > 11 && std::fabs(dx) < 16))
                p.argb[static_cast<size_t>(y) * 160 + static_cast<size_t>(x)] = 0xFFB0B6C0u;
        }
    p.FillRect(58, 40, 44, 28, 0xFFD0B050u);
    // Its keyhole: the lock alone says what the tile means in every language.
    for (int y = 45; y < 52; ++y)
        for (int x = 76; x < 84; ++x)
            if ((x - 79.5f) * (x - 79.5f) + (y - 48.5f) * (y - 48.5f) <= 12.5f)
                p.argb[static_cast<size_t>(y) * 160 + static_cast<size_t>(x)] = 0xFF30343Cu;
    p.FillRect(78, 50, 4, 12, 0xFF30343Cu);
    return p;
}

// The glint across the cursor bar: frame k of 6 (frame 0 plain).
Picture Glint(int k) {
    Picture p(300, 44, 0);
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 300; ++x) {
            // ex and ey reach 1 at 8 pixels from the sides and 4 from top and bottom, which gives
            // the bar soft edges.
            const float ex = std::min(x, 299 - x) / 8.0f, ey = std::min(y, 43 - y) / 4.0f;
            float a = std::clamp(std::min(ex, ey), 0.0f, 1.0f) * 0.55f;
            uint32_t r = 200, g = 140, b = 40;
            if (k > 0) {
                // The band's middle moves 72 pixels a frame: 42, 114, 186, 258 and 330 for k = 1
                // to 5, so the last frame shows only its tail at the right end. Adding half of y
                // slants it.
                const float centre = -30.0f + 72.0f * static_cast<float>(k);
                const float d = std::fabs(static_cast<float>(x) + static_cast<float>(y) * 0.5f - centre);
                const float s = std::clamp(1.0f - d / 22.0f, 0.0f, 1.0f);
                // Taking the maximum lets the band only raise the bar's alpha, from 0.55 up to
                // 0.9; outside the band each frame equals frame 0.
                a = std::max(a, s * 0.9f * std::clamp(std::min(ex, ey), 0.0f, 1.0f));
                r = 200 + static_cast<uint32_t>(55 * s), g = 140 + static_cast<uint32_t>(110 * s), b = 40 + static_cast<uint32_t>(200 * s);
            }
            p.argb[static_cast<size_t>(y) * 300 + static_cast<size_t>(x)] = Argb(static_cast<uint32_t>(a * 255), r, g, b);
        }
    return p;
}

Picture Plate(uint32_t w, uint32_t h, uint32_t ground, uint32_t rule) {
    Picture p(w, h, ground);
    p.FillRect(0, 0, static_cast<int>(w), 2, rule);
    p.FillRect(0, static_cast<int>(h) - 2, static_cast<int>(w), 2, rule);
    return p;
}

Picture FramePicture() {
    // The frame stands 8 pixels out on each side of a 160 x 96 tile. Its five rings fade inward,
    // with alpha 255, 215, 175, 135 and 95, and three clear pixels remain before the tile.
    Picture p(176, 112, 0);
    for (int t = 0; t < 5; ++t) {
        const uint32_t c = Argb(255 - t * 40, 255, 220, 120);
        p.FillRect(t, t, 176 - 2 * t, 1, c), p.FillRect(t, 111 - t, 176 - 2 * t, 1, c);
        p.FillRect(t, t, 1, 112 - 2 * t, c), p.FillRect(175 - t, t, 1, 112 - 2 * t, c);
    }
    return p;
}

Picture Gradient() {
    Picture p(64, 64, 0);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) p.argb[y * 64 + x] = Argb(255, 16 + y / 4, 20 + y / 3, 44 + y / 2);
    return p;
}

// The size asked for is a ceiling: it falls a step at a time, with a new face each time, until the
// text and 16 pixels of margin fit the width. It stops at 10 however long the text is.
Picture TitlePlate(const std::string& text, uint32_t w, uint32_t h, int size) {
    Picture p = Plate(w, h, Argb(210, 16, 28, 64), Argb(255, 200, 160, 60));
    // A longer word than the plate's own language's takes a smaller size.
    const std::u32string letters = DecodeUtf8(text);
    while (size > 10 && TypeFace(FontStyle::Bold, size).Measure(letters) + 16 > static_cast<int>(w)) --size;
    const TypeFace face(FontStyle::Bold, size);
    Caption(p, face, text, static_cast<int>(w) / 2, static_cast<int>(h) / 2, 0xFFFFFFFFu);
    return p;
}

std::string PlateText(const ArcadeTexts* texts, const std::string& key, const std::string& english) {
    return texts ? texts->Get(key, english) : english;
}

// A higher priority lies in front: the arcade ending's backdrop has 1005 to stay under its picture
// at 1010.
MenuSpriteItem At(float x, float y, int32_t picture, int32_t priority) {
    MenuSpriteItem item = DefaultMenuItem();
    item.x = x, item.y = y;
    item.picture = picture;
    item.priority = priority;
    return item;
}

MenuLayoutAnim Color(std::vector<MenuAnimKey4> keys) {
    MenuLayoutAnim a;
    a.color = std::move(keys);
    return a;
}

MenuSpriteStep StepOf(uint32_t anim, int32_t delay, uint32_t hide = 0, uint32_t loop = 0) {
    return MenuSpriteStep{anim, delay, hide, 1.0f, loop};
}

}  // namespace

// There is no range check: a negative row gets the first folder and one past the end the last.
// GalleryRowFile gives an empty name for both, so the name is what tells a bad row.
std::string GalleryRowFolder(int row) {
    if (row < 24) return "data/menu/ending_eng/";
    if (row < 36) return "data/story/cg_eng/";
    return "data/menu/cg_eng/";
}

std::string GalleryRowFile(int row) {
    if (row < 0 || row >= kGalleryRows) return "";
    if (row < 12) return std::string("ending_") + kEndingWords[row] + ".dds";
    if (row < 24) return std::string("story_") + kEndingWords[row - 12] + ".dds";
    if (row < 36) return std::string(kStoryCg[row - 24]) + ".dds";
    char name[16];
    // Rows 36 to 88 become etc_00 to etc_52; ten characters and the closing zero fit the 16 bytes.
    std::snprintf(name, sizeof name, "etc_%02d.dds", row - 36);
    return name;
}

void GalleryRowSize(int row, uint32_t* w, uint32_t* h) {
    *w = 1280;
    *h = row == 87 ? 748 : row == 88 ? 720 : 768;
}

Picture GalleryRowPicture(int row) {
    uint32_t w = 0, h = 0;
    GalleryRowSize(row, &w, &h);
    const std::string name = GalleryRowFile(row);
    return PaintScene(SceneKindOf(name), w, h, SceneSeed(name));
}

Picture GalleryThumbnailOf(const Picture& picture) {
    // The frame is painted after the shrinking, so it stays three pixels wide. Its figures are
    // those of a 160 x 96 picture and must change with the two thumbnail constants.
    Picture p = ShrinkPicture(picture, kGalleryThumbWidth, kGalleryThumbHeight);
    p.FillRect(0, 0, 160, 3, 0xFFFFFFFFu), p.FillRect(0, 93, 160, 3, 0xFFFFFFFFu);
    p.FillRect(0, 0, 3, 96, 0xFFFFFFFFu), p.FillRect(157, 0, 3, 96, 0xFFFFFFFFu);
    return p;
}

Picture GalleryThumbnailPicture(int row) { return Thumbnail(row); }

Bytes ToDxt1Dds(const Picture& p) {
    // Blocks of 4 x 4 texels, rounded up, take 8 bytes each: 160 x 96 gives 40 * 24 * 8 = 7680
    // bytes, against 61440 as four-byte texels.
    const uint32_t bw = (p.width + 3) / 4, bh = (p.height + 3) / 4;
    Bytes data;
    data.reserve(static_cast<size_t>(bw) * bh * 8);
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            uint32_t px[16];
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int i = 0; i < 16; ++i) {
                // A block that runs past the right or bottom edge repeats the last column or row,
                // so the filler brings no new colour into its range.
                const uint32_t x = std::min(bx * 4 + static_cast<uint32_t>(i % 4), p.width - 1);
                const uint32_t y = std::min(by * 4 + static_cast<uint32_t>(i / 4), p.height - 1);
                px[i] = p.At(x, y);
                for (int c = 0; c < 3; ++c) {
                    const int v = static_cast<int>((px[i] >> (16 - 8 * c)) & 255);
                    lo[c] = std::min(lo[c], v), hi[c] = std::max(hi[c], v);
                }
            }
            // The end colours are the highest and lowest value of each channel on its own, so
            // neither need occur in the block. Alpha is dropped and the result is opaque.
            uint16_t c0 = To565(Argb(255, hi[0], hi[1], hi[2])), c1 = To565(Argb(255, lo[0], lo[1], lo[2]));
            uint32_t indices = 0;
            // A block whose ends round to one 565 value keeps all indices 0, meaning c0. Equal
            // ends put a decoder in its three-colour mode, where index 3 would be transparent.
            if (c0 != c1) {
                // The larger value must come first: that order selects the four-colour mode, whose
                // two blends are built below.
                if (c0 < c1) std::swap(c0, c1);
                int pal[4][3];
                From565(c0, pal[0]);
                From565(c1, pal[1]);
                for (int c = 0; c < 3; ++c) {
                    pal[2][c] = (2 * pal[0][c] + pal[1][c]) / 3;
                    pal[3][c] = (pal[0][c] + 2 * pal[1][c]) / 3;
                }
                // Each texel takes the palette entry at the smallest squared distance, the lower
                // index on a tie, packed two bits a texel from the lowest bits up, row by row.
                for (int i = 0; i < 16; ++i) {
                    int best = 0, bestD = 1 << 30;
                    for (int k = 0; k < 4; ++k) {
                        int d = 0;
                        for (int c = 0; c < 3; ++c) {
                            const int v = static_cast<int>((px[i] >> (16 - 8 * c)) & 255) - pal[k][c];
                            d += v * v;
                        }
                        if (d < bestD) bestD = d, best = k;
                    }
                    indices |= static_cast<uint32_t>(best) << (2 * i);
                }
            }
            PutU16(data, c0);
            PutU16(data, c1);
            PutU32(data, indices);
        }
    DdsDesc desc;
    desc.format = gfx::Format::DXT1;
    desc.width = p.width, desc.height = p.height;
    return WriteDds(desc, data.data(), data.size());
}

// Items: 0 backdrop, 1 title, 2 cursor, 3-5 categories, 6 side panel, 8-96
// thumbnails, 97 viewer backdrop, 98 the picture, 99-101 extras, 102 the
// selection frame, 103 the grid's panel. Pictures: 0-88 thumbnails, 89
// backdrop, 90 title, 91 panel, 92 black, 93 movie tile, 94 arcade roll
// tile, 95 locked, 96 story roll tile, 97-102 cursor glint, 103 category
// plate, 104 frame, 105 grid panel.
MenuLayout MakeGalleryLayout(const ArcadeTexts* texts) {
    MenuLayout layout;
    std::vector<Bytes>& pics = layout.pictures;
    // Pushing the thumbnails first makes a row's picture number the row itself. The rest starts at
    // 89, so a picture added or removed here moves all later numbers, which the items and
    // SetGalleryTitle rely on.
    for (int r = 0; r < kGalleryRows; ++r) pics.push_back(ToDxt1Dds(Thumbnail(r)));
    pics.push_back(Gradient().ToDds());
    // The empty entry keeps number 90 taken until SetGalleryTitle fills it at the end.
    pics.push_back(Bytes());  // the title, below
    pics.push_back(Flat(8, 8, 0xFF0A0E1Cu).ToDds());
    pics.push_back(Flat(8, 8, 0xFF000000u).ToDds());
    pics.push_back(Tile(TileKind::Movie, 0xFF283C78u).ToDds());
    pics.push_back(Tile(TileKind::ArcadeRoll, 0xFF6A2C30u).ToDds());
    pics.push_back(Locked().ToDds());
    pics.push_back(Tile(TileKind::StoryRoll, 0xFF2C5A34u).ToDds());
    for (int k = 0; k < 6; ++k) pics.push_back(Glint(k).ToDds());
    pics.push_back(Plate(300, 44, Argb(170, 12, 22, 56), Argb(255, 90, 130, 220)).ToDds());
    pics.push_back(FramePicture().ToDds());
    pics.push_back(Flat(8, 8, 0xFF1C2440u).ToDds());

    std::vector<MenuSpriteItem>& items = layout.items;
    MenuSpriteItem hidden = DefaultMenuItem();
    items.assign(104, hidden);
    items[0] = At(640, 384, 89, 1001);
    // The 64 pixel gradient becomes 1280 x 768 here; the 8 pixel flats below need 160 x 96 for the
    // same area.
    items[0].scaleX = 20, items[0].scaleY = 12;
    items[1] = At(165, 80, 90, 1620);
    // The cursor's priority puts its glint in front of the side panel at 1500 and behind the
    // category plates at 1600, whose ground is partly clear.
    items[2] = At(0, 0, 97, 1550);
    items[2].type = 2;
    for (int k = 0; k < 3; ++k) {
        items[static_cast<size_t>(3 + k)] = At(165, 300 + 70.0f * static_cast<float>(k), 103, 1600);
        items[static_cast<size_t>(3 + k)].label[0] = 1.5f;
    }
    items[6] = At(165, 384, 91, 1500);
    items[6].scaleX = 41, items[6].scaleY = 96, items[6].alpha = 0.85f;
    for (int r = 0; r < kGalleryRows; ++r)
        items[static_cast<size_t>(8 + r)] =
            At(420 + 185.0f * static_cast<float>(r % 6), 250 + 121.0f * static_cast<float>(r / 6), r, 1100);
    items[97] = At(640, 384, 92, 1900);
    items[97].scaleX = 160, items[97].scaleY = 96;
    items[98] = At(640, 384, 92, 1950);
    items[98].type = 98;
    // The extras use the places and the priority of the first three thumbnails, so the two sets
    // would cover each other if shown together. Picture 95 is skipped because it is the locked
    // tile.
    for (int k = 0; k < 3; ++k)
        items[static_cast<size_t>(99 + k)] = At(420 + 185.0f * static_cast<float>(k), 250, k == 0 ? 93 : k == 1 ? 94 : 96, 1100);
    items[102] = At(420, 250, 104, 1300);
    items[103] = At(850, 440, 105, 1010);
    items[103].scaleX = 100, items[103].scaleY = 60, items[103].alpha = 0.5f;

    // 0 fade in, 1 fade out, 2 cursor pulse, 3 frame pop, 4 slide in.
    layout.anims.resize(5);
    layout.anims[0] = Color({{0, 1, 1, 1, 0, 0}, {16, 1, 1, 1, 1, 0}});
    layout.anims[1] = Color({{0, 1, 1, 1, 1, 0}, {20, 1, 1, 1, 0, 0}});
    layout.anims[2] = Color({{0, 1, 1, 1, 0.6f, 0}, {30, 1, 1, 1, 1.0f, 2}, {60, 1, 1, 1, 0.6f, 2}});
    layout.anims[3].pairs[0] = {{0, 1.15f, 1.15f, 0}, {8, 1.0f, 1.0f, 7}};
    layout.anims[4].position = {{0, -120, 0, 0, 0}, {14, 0, 0, 0, 7}};
    layout.anims[4].color = {{0, 1, 1, 1, 0, 0}, {14, 1, 1, 1, 1, 0}};

    layout.effects.resize(3);
    layout.effects[0].push_back({102, {StepOf(3, 0)}});
    for (uint32_t i : {0u, 1u, 3u, 4u, 5u, 6u, 102u, 103u}) layout.effects[1].push_back({i, {StepOf(1, 0)}});
    // Each plate starts 4 later than the one above it, at 0, 4 and 8; with a slide of 14 the last
    // comes to rest at 22.
    for (uint32_t k = 0; k < 3; ++k) layout.effects[2].push_back({3 + k, {StepOf(4, static_cast<int32_t>(4 * k), 1)}});
    layout.effects[2].push_back({1, {StepOf(0, 0)}});
    SetGalleryTitle(layout, texts);
    return layout;
}

void SetGalleryTitle(MenuLayout& gallery, const ArcadeTexts* texts) {
    constexpr size_t kTitlePicture = kGalleryRows + 1;
    // A layout too short to have picture 90 is left as it is. Only the picture is replaced and its
    // number stays, so the title can be redrawn from other texts without rebuilding the layout.
    if (gallery.pictures.size() > kTitlePicture)
        gallery.pictures[kTitlePicture] = TitlePlate(PlateText(texts, "gallery.title", "GALLERY"), 300, 64, 36).ToDds();
}

// Items: 0 the ending picture, 1 a veil, 2 the title (top-left anchor), 3
// "THE END", 4 a small emblem in the corner right of the names. Effects: 0
// stop, 1 set-up, 2 the opening title, 3 the last plate, 4 the veil lifting,
// 5 a pause after the names.
MenuLayout MakeStoryEndingLayout(const ArcadeTexts* texts) {
    MenuLayout layout;
    layout.pictures.push_back(Flat(8, 8, 0xFF000000u).ToDds());
    layout.pictures.push_back(TitlePlate("KARVELUND", 640, 120, 72).ToDds());
    layout.pictures.push_back(TitlePlate(PlateText(texts, "ending.end", "THE END"), 480, 100, 60).ToDds());
    layout.pictures.push_back(TitlePlate(PlateText(texts, "ending.title", "STAFF"), 120, 36, 22).ToDds());
    std::vector<MenuSpriteItem>& items = layout.items;
    items.push_back(At(640, 384, -1, 1010));
    items.push_back(At(640, 384, 0, 1020));
    items[1].scaleX = 160, items[1].scaleY = 96, items[1].alpha = 0.45f;
    // The second label word anchors a plate at its top-left corner: each
    // stands at the screen's centre less half its size.
    items.push_back(At(640 - 320, 384 - 60, 1, 1030));
    items[2].label[1] = 1;
    items.push_back(At(640 - 240, 384 - 50, 2, 1030));
    items[3].label[1] = 1;
    // Right of the names, which end at x 1140, and above the story's bottom
    // bar (rows 744 on), which would cut it.
    items.push_back(At(1210, 712, 3, 1030));
    layout.anims.resize(5);
    layout.anims[0] = Color({{0, 1, 1, 1, 0, 0}, {30, 1, 1, 1, 1, 0}, {90, 1, 1, 1, 1, 0}, {120, 1, 1, 1, 0, 0}});
    layout.anims[1] = Color({{0, 1, 1, 1, 0, 0}, {40, 1, 1, 1, 1, 0}, {150, 1, 1, 1, 1, 0}});
    layout.anims[2] = Color({{0, 1, 1, 1, 1, 0}, {20, 1, 1, 1, 0, 0}});
    layout.anims[3] = Color({{0, 1, 1, 1, 0, 0}, {1, 1, 1, 1, 0, 0}});
    layout.anims[4] = Color({{0, 1, 1, 1, 0, 0}, {30, 1, 1, 1, 1, 0}});
    layout.effects.resize(6);
    for (uint32_t i : {1u, 2u, 3u, 4u}) layout.effects[0].push_back({i, {StepOf(2, 0)}});
    // The set-up runs the curve that stays at alpha 0, so the veil, the plates and the emblem are
    // out of sight until another effect gives them a curve.
    for (uint32_t i : {1u, 2u, 3u, 4u}) layout.effects[1].push_back({i, {StepOf(3, 0, 0, 1)}});
    layout.effects[2].push_back({1, {StepOf(4, 0)}});
    layout.effects[2].push_back({4, {StepOf(4, 0)}});
    layout.effects[2].push_back({2, {StepOf(0, 0)}});
    layout.effects[3].push_back({3, {StepOf(1, 0)}});
    // Item 2 is left out, since its own curve in effect 2 already ends at alpha 0.
    for (uint32_t i : {1u, 3u, 4u}) layout.effects[4].push_back({i, {StepOf(2, 20)}});
    layout.effects[5].push_back({4, {StepOf(1, 0)}});
    return layout;
}

// Items: 0 the ending picture, 1 a veil, 2-9 plates of the roll rising up
// the screen, 10 the closing plate (top-left anchors, placed so that they
// stand centred), 11 the backdrop under the ending picture, which is what
// the gallery shows, having no picture. Effects: 0 stop, 1 set-up, 2 the
// closing plate fading out, 3 the closing plate, 4 the rising roll.
MenuLayout MakeArcadeEndingLayout(const ArcadeTexts* texts) {
    MenuLayout layout;
    layout.pictures.push_back(Flat(8, 8, 0xFF000000u).ToDds());
    // Each role by its heading in the staff roll's texts (-1: the studios'
    // line, names only).
    const struct {
        int head;
        const char* role;
        const char* name;
    } lines[8] = {{0, "DIRECTOR", nullptr},   {1, "GAME DESIGN", nullptr},
                  {2, "PROGRAMMING", nullptr}, {3, "CHARACTER DESIGN", nullptr},
                  {7, "MUSIC", nullptr},       {6, "SOUND", nullptr},
                  {10, "SPECIAL THANKS", nullptr}, {-1, "OSTREL INTERACTIVE", "PELLWICK STUDIO"}};
    // These become pictures 1 to 8, while the items that show them are 2 to 9: item 2 + k takes
    // picture 1 + k. A plate added to the table shifts the closing plate and the backdrop in both
    // lists.
    for (const auto& l : lines) {
        Picture p(520, 110, 0);
        const TypeFace role(FontStyle::Bold, 30), name(FontStyle::Regular, 40);
        const std::string heading =
            l.head < 0 ? l.role : PlateText(texts, "ending.head." + std::to_string(l.head), l.role);
        Caption(p, role, heading, 260, 30, 0xFFE8C060u);
        // A team's plate names its first member, as the ending's roll lists them.
        const std::string who = l.name ? std::string(l.name) : StaffNameText(StaffHeadingFirstPerson(l.head));
        // For heading 2 the person is number 1 + 10 = 11. The line with head -1 has a name of its
        // own and so never looks one up.
        Caption(p, name, who, 260, 78, 0xFFFFFFFFu);
        layout.pictures.push_back(p.ToDds());
    }
    const std::string thanks = PlateText(texts, "ending.thanks", "THANK YOU FOR PLAYING");
    layout.pictures.push_back(TitlePlate(thanks, 720, 110, 48).ToDds());
    {  // 10: the backdrop, 320 x 192 drawn four times as large
        Picture back(320, 192, 0);
        // The channels fall from (24, 40, 80) at the top to (9, 17, 33) at row 191, staying above
        // 0, so the unsigned subtraction cannot wrap.
        for (uint32_t y = 0; y < 192; ++y)
            for (uint32_t x = 0; x < 320; ++x) back.argb[y * 320 + x] = Argb(255, 24 - y / 12, 40 - y / 8, 80 - y / 4);
        back.FillRect(20, 14, 280, 1, Argb(255, 200, 160, 60));
        back.FillRect(20, 177, 280, 1, Argb(255, 200, 160, 60));
        layout.pictures.push_back(back.ToDds());
    }
    std::vector<MenuSpriteItem>& items = layout.items;
    items.push_back(At(640, 384, -1, 1010));
    items.push_back(At(640, 384, 0, 1020));
    items[1].scaleX = 160, items[1].scaleY = 96, items[1].alpha = 0.45f;
    for (int k = 0; k < 8; ++k) {
        items.push_back(At(640 - 260, 384 - 55, 1 + k, 1030));
        items.back().label[1] = 1;
    }
    items.push_back(At(640 - 360, 384 - 55, 9, 1040));
    items.back().label[1] = 1;
    items.push_back(At(640, 384, 10, 1005));
    items.back().scaleX = 4, items.back().scaleY = 4;
    layout.anims.resize(5);
    layout.anims[4] = Color({{0, 1, 1, 1, 0, 0}, {30, 1, 1, 1, 1, 0}});
    // A plate travels 920 pixels in 300, fading over the first and last 40. Effect 4 starts the
    // plates 70 apart, which at an even pace keeps them about 215 pixels apart, more than their
    // height of 110. The last starts at 490 and ends at 790.
    layout.anims[0].position = {{0, 0, 460, 0, 0}, {300, 0, -460, 0, 0}};
    layout.anims[0].color = {{0, 1, 1, 1, 0, 0}, {40, 1, 1, 1, 1, 0}, {260, 1, 1, 1, 1, 0}, {300, 1, 1, 1, 0, 0}};
    layout.anims[1] = Color({{0, 1, 1, 1, 0, 0}, {40, 1, 1, 1, 1, 0}, {120, 1, 1, 1, 1, 0}});
    layout.anims[2] = Color({{0, 1, 1, 1, 1, 0}, {30, 1, 1, 1, 0, 0}});
    layout.anims[3] = Color({{0, 1, 1, 1, 0, 0}, {1, 1, 1, 1, 0, 0}});
    layout.effects.resize(5);
    for (uint32_t i = 1; i <= 11; ++i) layout.effects[0].push_back({i, {StepOf(2, 0)}});
    for (uint32_t i = 1; i <= 10; ++i) layout.effects[1].push_back({i, {StepOf(3, 0, 0, 1)}});
    // The backdrop is the one item that the set-up fades in instead of blanking, so it is there
    // before the roll starts.
    layout.effects[1].push_back({11, {StepOf(4, 0)}});
    layout.effects[2].push_back({10, {StepOf(2, 0)}});
    layout.effects[2].push_back({1, {StepOf(2, 0)}});
    layout.effects[2].push_back({11, {StepOf(2, 0)}});
    layout.effects[3].push_back({10, {StepOf(1, 0)}});
    layout.effects[4].push_back({1, {StepOf(4, 0)}});
    for (uint32_t k = 0; k < 8; ++k)
        layout.effects[4].push_back({2 + k, {StepOf(0, static_cast<int32_t>(70 * k), 1)}});
    return layout;
}

int StaffHeadingNames(int heading) {
    if (heading < 0 || heading >= kStaffHeadings) return 0;
    // One director; programming and animation are the larger teams.
    return heading == 0 ? 1 : heading == 2 || heading == 5 ? 16 : 10;
}

int StaffHeadingFirstPerson(int heading) {
    int person = 0;
    // Adds up the teams before this one: heading 3 starts at 1 + 10 + 16 = 27. A negative heading
    // gives 0, and one past the end gives the total.
    for (int h = 0; h < heading && h < kStaffHeadings; ++h) person += StaffHeadingNames(h);
    return person;
}

std::string StaffNameText(int n) {
    static const char* const kFirst[20] = {"Mira", "Tomas", "Ilse", "Jun", "Dario", "Petra", "Colm",
                                           "Anouk", "Rafael", "Sanna", "Kenji", "Lucia", "Oskar", "Yuna",
                                           "Emeric", "Tilda", "Marco", "Hana", "Bertil", "Noor"};
    static const char* const kLast[20] = {"Solberg", "Arvik", "Marren", "Okabe", "Fenn", "Lund", "Reyes",
                                          "Vos", "Quintana", "Aalto", "Morimoto", "Ferri", "Brandt", "Seo",
                                          "Duval", "Holm", "Conti", "Ishida", "Strand", "Haddad"};
    static const char* const kStudios[10] = {"Lindqvist Language Works", "Haus Wortwerk", "Atelier Verbe",
                                             "Studio Parola", "Casa Palabra", "Hangeul Bridge",
                                             "Ostrel Interactive", "Pellwick Studio", "Karvelund Team",
                                             "Northlight QA"};
    // 7 shares no factor with 20, so twenty numbers in a row use each last name once, and n / 20
    // shifts the next twenty by one. Number 0 pairs entries 0 and 0, number 20 pairs 0 and (140 +
    // 1) % 20 = 1; no pair comes twice below 300.
    if (n >= 0 && n < 300) return std::string(kFirst[n % 20]) + " " + kLast[(n * 7 + n / 20) % 20];
    if (n >= 300 && n < 400) {
        // Numbers 300 to 399 repeat the names of 0 to 99 in small letters and brackets. The call
        // goes only one level deep, since n - 300 is below 100.
        std::string s = StaffNameText(n - 300);
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return "(" + s + ")";
    }
    // Ten entries, 400 to 409; a number outside all three ranges, negative ones included, gives an
    // empty string.
    if (n >= 400 && n < 410) return kStudios[n - 400];
    return "";
}

}  // namespace kit

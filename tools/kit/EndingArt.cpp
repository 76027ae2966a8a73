#include "tools/kit/EndingArt.h"

#include <algorithm>
#include <string>

#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/GalleryArt.h"

namespace kit {

namespace {

constexpr float kLayoutX = 40.0f;
constexpr int kItems = 172, kFirstLine = 4, kLastLine = 169;
// Lines are cut from two atlases of three columns.
constexpr int kLineHeight = 32, kColumnWidth = 340, kColumns = 3, kAtlasLines = 32 * kColumns;

// The credits, one entry a line: a heading, a name, or a gap.
struct CreditLine {
    enum Kind { kGap, kHeading, kName } kind;
    std::string text;
};

std::vector<CreditLine> Credits(const ArcadeTexts& t) {
    static const char* const kHeadings[] = {"DIRECTOR",      "GAME DESIGN", "PROGRAMMING",   "CHARACTER DESIGN",
                                            "BACKGROUNDS",   "ANIMATION",   "SOUND",         "MUSIC",
                                            "LOCALISATION",  "QUALITY ASSURANCE", "SPECIAL THANKS"};
    std::vector<CreditLine> lines;
    lines.push_back({CreditLine::kHeading, t.Get("ending.title", "STAFF")});
    lines.push_back({CreditLine::kGap, ""});
    int person = 0;
    for (size_t h = 0; h < sizeof kHeadings / sizeof kHeadings[0]; ++h) {
        lines.push_back({CreditLine::kHeading, kHeadings[h]});
        const int names = h == 2 || h == 5 ? 16 : 10;
        for (int k = 0; k < names; ++k) lines.push_back({CreditLine::kName, StaffNameText(person++)});
        lines.push_back({CreditLine::kGap, ""});
    }
    while (static_cast<int>(lines.size()) < kLastLine - kFirstLine) lines.push_back({CreditLine::kName, StaffNameText(person++)});
    lines.resize(static_cast<size_t>(kLastLine - kFirstLine));
    lines.push_back({CreditLine::kHeading, t.Get("ending.end", "THE END")});
    return lines;
}

MenuLayoutAnim FadeIn(uint32_t n) {
    MenuLayoutAnim a;
    a.color = {{0, 1, 1, 1, 0, 0}, {n, 1, 1, 1, 1, 0}};
    return a;
}
MenuLayoutAnim Banner(uint32_t n) {
    MenuLayoutAnim a;
    a.position = {{0, 0, -60, 0, 0}, {n / 2, 0, 0, 0, 9}, {n, 0, 0, 0, 0}};
    a.color = {{0, 1, 1, 1, 0, 0}, {n / 2, 1, 1, 1, 1, 0}, {n, 1, 1, 1, 1, 0}};
    return a;
}
MenuLayoutAnim Clear(uint32_t n) {
    MenuLayoutAnim a;
    a.color = {{0, 1, 1, 1, 0, 0}, {n, 1, 1, 1, 0, 0}};
    return a;
}

uint16_t To565(uint32_t argb) {
    const uint32_t r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

Bytes ToR5G6B5Dds(const Picture& p) {
    Bytes data(static_cast<size_t>(p.width) * p.height * 2);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint16_t v = To565(p.At(x, y));
            const size_t at = (static_cast<size_t>(y) * p.width + x) * 2;
            data[at] = static_cast<uint8_t>(v & 255);
            data[at + 1] = static_cast<uint8_t>(v >> 8);
        }
    DdsDesc desc;
    desc.format = gfx::Format::R5G6B5;
    desc.width = p.width;
    desc.height = p.height;
    return WriteDds(desc, data.data(), data.size());
}

const uint32_t kComicSizes[19][2] = {{1280, 768}, {536, 388}, {472, 388}, {728, 378}, {283, 380},
                                     {1280, 768}, {539, 580}, {363, 567}, {437, 565}, {1280, 484},
                                     {621, 677},  {580, 427}, {581, 700}, {1280, 533}, {757, 753},
                                     {271, 640},  {1362, 770}, {1280, 768}, {16, 16}};

}  // namespace

float EndingLastLinePosition() { return static_cast<float>(kLastLine - kFirstLine) * kEndingLineStep; }

MenuLayout MakeEndingLayout(const ArcadeTexts& t) {
    MenuLayout layout;
    const std::vector<CreditLine> lines = Credits(t);
    // Picture 0: item 0's own until the ending picture takes its place.
    // 1 and 2: the credit lines, 96 a picture; 3 unused; 4: the banners.
    Picture ground(64, 64, 0xFF000000u);
    std::vector<Picture> atlases(2, Picture(1024, 1024, 0x00000000u));
    Picture banners(1024, 256, 0x00000000u);
    const TypeFace heading(FontStyle::Bold, 26), name(FontStyle::Regular, 24);
    std::vector<int> lineRect(lines.size(), -1);
    int slot = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == CreditLine::kGap) continue;
        Picture& atlas = atlases[static_cast<size_t>(slot / kAtlasLines)];
        const int inAtlas = slot % kAtlasLines;
        const int x = (inAtlas % kColumns) * kColumnWidth, y = (inAtlas / kColumns) * kLineHeight;
        const bool head = lines[i].kind == CreditLine::kHeading;
        const int cx = x + kColumnWidth / 2;
        // A dark rim keeps the letters readable over any ending picture.
        for (int d = -2; d <= 2; d += 2)
            atlas.DrawTextCentered(head ? heading : name, lines[i].text, cx + d, y + kLineHeight / 2 + 2, 0xC0000000u);
        atlas.DrawTextCentered(head ? heading : name, lines[i].text, cx, y + kLineHeight / 2,
                               head ? 0xFFFFD860u : 0xFFFFFFFFu);
        layout.compose.push_back(MenuComposeRect{static_cast<uint32_t>(1 + slot / kAtlasLines), static_cast<uint32_t>(x),
                                                 static_cast<uint32_t>(y), kColumnWidth, kLineHeight});
        lineRect[i] = 5 + static_cast<int>(layout.compose.size()) - 1;
        ++slot;
    }
    banners.FillRect(0, 0, 1024, 100, 0xB0101830u);
    banners.FillRect(0, 96, 1024, 4, 0xFFC89B3Cu);
    banners.DrawTextCentered(TypeFace(FontStyle::Bold, 56), t.Get("ending.banner", "CONGRATULATIONS"), 512, 48,
                             0xFFFFD860u);
    banners.FillRect(0, 128, 1024, 100, 0xB0101830u);
    banners.DrawTextCentered(TypeFace(FontStyle::Bold, 48), t.Get("ending.thanks", "THANK YOU FOR PLAYING"), 512,
                             178, 0xFFFFFFFFu);
    layout.pictures = {ground.ToDds(), atlases[0].ToDds(), atlases[1].ToDds(), Picture(4, 4, 0).ToDds(), banners.ToDds()};
    const int bannerTop = 5 + static_cast<int>(layout.compose.size());
    layout.compose.push_back(MenuComposeRect{4, 0, 0, 1024, 100});
    const int bannerThanks = bannerTop + 1;
    layout.compose.push_back(MenuComposeRect{4, 0, 128, 1024, 100});

    auto item = [&](float x, float y, int picture, int priority) -> MenuSpriteItem& {
        MenuSpriteItem it = DefaultMenuItem();
        it.x = x + kLayoutX;
        it.y = y;
        it.picture = picture;
        it.priority = priority;
        layout.items.push_back(it);
        return layout.items.back();
    };
    item(640, 384, 0, 0);                  // 0 the ending picture
    item(640, 60, bannerTop, 40);          // 1 the banner
    item(640, 384, bannerThanks, 40);      // 2 the thanks, shown after the credits
    item(640, 0, -1, 20);                  // 3 the credits' parent
    for (size_t i = 0; i < lines.size(); ++i) {
        MenuSpriteItem& it = item(640, 0, lineRect[i], 30);
        it.parent = 3;
        it.label[0] = 1.0f;  // anchored at the top centre
        it.label[3] = static_cast<float>(i) * kEndingLineStep;
    }
    while (static_cast<int>(layout.items.size()) < kItems) {
        MenuSpriteItem& it = item(640, 384, -1, 0);
        it.visible = 0;
    }
    layout.anims = {FadeIn(60), Banner(120), Clear(1), FadeIn(40)};
    layout.effects.resize(2);
    layout.effects[0].push_back(MenuLayoutEffectItem{2, {MenuSpriteStep{3, 0, 0, 1.0f, 0}}});
    layout.effects[1].push_back(MenuLayoutEffectItem{0, {MenuSpriteStep{0, 0, 0, 1.0f, 0}}});
    layout.effects[1].push_back(MenuLayoutEffectItem{1, {MenuSpriteStep{1, 30, 1, 1.0f, 0}}});
    layout.effects[1].push_back(MenuLayoutEffectItem{2, {MenuSpriteStep{2, 0, 0, 1.0f, 0}}});
    return layout;
}

void EndingComicSize(int panel, uint32_t* w, uint32_t* h) {
    const int p = std::clamp(panel, 0, 18);
    *w = kComicSizes[p][0], *h = kComicSizes[p][1];
}

Bytes MakeEndingComicMember(int panel) {
    uint32_t w = 0, h = 0;
    EndingComicSize(panel, &w, &h);
    static const uint32_t kGrounds[6] = {0xFF3A4A8Au, 0xFF8A3A4Au, 0xFF3A8A5Au, 0xFF8A7A3Au, 0xFF6A3A8Au, 0xFF3A7A8Au};
    Picture p(w, h, kGrounds[panel % 6]);
    const int thick = std::max(1, static_cast<int>(std::min(w, h) / 40));
    p.FillRect(0, 0, static_cast<int>(w), thick, 0xFFF4E9C8u);
    p.FillRect(0, static_cast<int>(h) - thick, static_cast<int>(w), thick, 0xFFF4E9C8u);
    p.FillRect(0, 0, thick, static_cast<int>(h), 0xFFF4E9C8u);
    p.FillRect(static_cast<int>(w) - thick, 0, thick, static_cast<int>(h), 0xFFF4E9C8u);
    const std::string label = std::to_string(panel);
    if (w >= 64 && h >= 64) {
        const int size = static_cast<int>(std::min(h * 2 / 3, w * 2 / 3 / static_cast<uint32_t>(label.size())));
        p.DrawTextCentered(TypeFace(FontStyle::Bold, size), label, static_cast<int>(w / 2), static_cast<int>(h / 2),
                           0xFFFFFFFFu);
        p.DrawTextCentered(TypeFace(FontStyle::Regular, 28), "PANEL " + label, static_cast<int>(w / 2),
                           static_cast<int>(h) - 40, 0xFFFFFFFFu);
    } else {
        p = Picture(w, h, 0xFFFFFFFFu);  // the flash
    }
    return w % 4 == 0 && h % 4 == 0 ? ToDxt1Dds(p) : ToR5G6B5Dds(p);
}

Bytes MakeEndingComicPack(int members) {
    BlobWriter blob;
    for (int i = 0; i < members; ++i) blob.Add(MakeEndingComicMember(i));
    return blob.Build();
}

}  // namespace kit

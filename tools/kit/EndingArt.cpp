/*
 * Draws the ending's art in memory: the staff credits as a menu layout and the comic as a pack of
 * textures. The layout side builds a list of credit lines, paints them into two atlases, then adds
 * a rectangle and an item for them, tied together by position. The comic side paints a panel in
 * layers (scene, effect, figures, words, border) and encodes it according to its size. Sizes,
 * scenes and words come from tables that share the panel number as index, so they must be changed
 * together.
 */
#include "tools/kit/EndingArt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/FighterPortrait.h"
#include "tools/kit/GalleryArt.h"
#include "tools/kit/ScenePainter.h"

namespace kit {

namespace {

constexpr float kLayoutX = 40.0f;
// Items 0 to 3 are fixed, the 166 credit lines take items 4 to 169, and two hidden items fill up
// to 172.
constexpr int kItems = 172, kFirstLine = 4, kLastLine = 169;
// Lines are cut from two atlases of three columns.
constexpr int kLineHeight = 32, kColumnWidth = 340, kColumns = 3, kAtlasLines = 32 * kColumns;

// The credits, one entry a line: a heading, a name, or a gap.
struct CreditLine {
    enum Kind { kGap, kHeading, kName } kind;
    std::string text;
};

// Answers exactly 166 lines whatever the staff list holds: 165 filled up or cut to length, then
// the closing heading.
std::vector<CreditLine> Credits(const ArcadeTexts& t) {
    static const char* const kHeadings[] = {"DIRECTOR",      "GAME DESIGN", "PROGRAMMING",   "CHARACTER DESIGN",
                                            "BACKGROUNDS",   "ANIMATION",   "SOUND",         "MUSIC",
                                            "LOCALISATION",  "QUALITY ASSURANCE", "SPECIAL THANKS"};
    std::vector<CreditLine> lines;
    lines.push_back({CreditLine::kHeading, t.Get("ending.title", "STAFF")});
    lines.push_back({CreditLine::kGap, ""});
    // Counts on across the headings and the filling below, so a name number is not used twice.
    int person = 0;
    // The loop indexes kHeadings up to kStaffHeadings; this stops the build when the two disagree.
    static_assert(sizeof kHeadings / sizeof kHeadings[0] == kStaffHeadings);
    for (int h = 0; h < kStaffHeadings; ++h) {
        lines.push_back({CreditLine::kHeading, t.Get("ending.head." + std::to_string(h), kHeadings[h])});
        const int names = StaffHeadingNames(h);
        for (int k = 0; k < names; ++k) lines.push_back({CreditLine::kName, StaffNameText(person++)});
        lines.push_back({CreditLine::kGap, ""});
    }
    while (static_cast<int>(lines.size()) < kLastLine - kFirstLine) lines.push_back({CreditLine::kName, StaffNameText(person++)});
    // The loop above only lengthens the list, so this cuts one that is too long. The closing line
    // then lands at index 165, which is item 169, or kLastLine.
    lines.resize(static_cast<size_t>(kLastLine - kFirstLine));
    lines.push_back({CreditLine::kHeading, t.Get("ending.end", "THE END")});
    return lines;
}

// The colour stays white while alpha goes from 0 to 1 over n frames.
MenuLayoutAnim FadeIn(uint32_t n) {
    MenuLayoutAnim a;
    a.color = {{0, 1, 1, 1, 0, 0}, {n, 1, 1, 1, 1, 0}};
    return a;
}
// For n = 120 the keys lie at 0, 60 and 120: the item moves from -60 to its place and fades in
// during the first half, then holds.
MenuLayoutAnim Banner(uint32_t n) {
    MenuLayoutAnim a;
    a.position = {{0, 0, -60, 0, 0}, {n / 2, 0, 0, 0, 9}, {n, 0, 0, 0, 0}};
    a.color = {{0, 1, 1, 1, 0, 0}, {n / 2, 1, 1, 1, 1, 0}, {n, 1, 1, 1, 1, 0}};
    return a;
}
// Keeps alpha at 0 from the first key to the last, so the item stays unseen.
MenuLayoutAnim Clear(uint32_t n) {
    MenuLayoutAnim a;
    a.color = {{0, 1, 1, 1, 0, 0}, {n, 1, 1, 1, 0, 0}};
    return a;
}

// Drops alpha and the low bits of the channels: 0xFFFFD860 gives 31, 54 and 12, packed as 0xFECC.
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
            // Low byte first, two bytes a pixel, with no padding between rows.
            data[at] = static_cast<uint8_t>(v & 255);
            data[at + 1] = static_cast<uint8_t>(v >> 8);
        }
    DdsDesc desc;
    desc.format = gfx::Format::R5G6B5;
    desc.width = p.width;
    desc.height = p.height;
    return WriteDds(desc, data.data(), data.size());
}

// Width and height by panel number. The first 18 rows go with kComic; the last is the flash.
const uint32_t kComicSizes[19][2] = {{1280, 768}, {536, 388}, {472, 388}, {728, 378}, {283, 380},
                                     {1280, 768}, {539, 580}, {363, 567}, {437, 565}, {1280, 484},
                                     {621, 677},  {580, 427}, {581, 700}, {1280, 533}, {757, 753},
                                     {271, 640},  {1362, 770}, {1280, 768}, {16, 16}};

}  // namespace

// The offset of the closing line, index 165. It must agree with the offsets MakeEndingLayout gives
// the lines.
float EndingLastLinePosition() { return static_cast<float>(kLastLine - kFirstLine) * kEndingLineStep; }

MenuLayout MakeEndingLayout(const ArcadeTexts& t) {
    MenuLayout layout;
    const std::vector<CreditLine> lines = Credits(t);
    // Picture 0: item 0's own until the ending picture takes its place.
    // 1 and 2: the credit lines, 96 a picture; 3 unused; 4: the banners.
    Picture ground(64, 64, 0xFF000000u);
    // Two atlases of 96 cells hold 192 lines with text, enough for the 166 there are. More than
    // 192 would index past this vector.
    std::vector<Picture> atlases(2, Picture(1024, 1024, 0x00000000u));
    Picture banners(1024, 256, 0x00000000u);
    const TypeFace heading(FontStyle::Bold, 26), name(FontStyle::Regular, 24);
    // The sprite number of a line's rectangle; a gap keeps -1 and shows nothing.
    std::vector<int> lineRect(lines.size(), -1);
    // Advances only for lines with text, so gaps use up no cell.
    int slot = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == CreditLine::kGap) continue;
        Picture& atlas = atlases[static_cast<size_t>(slot / kAtlasLines)];
        const int inAtlas = slot % kAtlasLines;
        // Slot 100 is cell 4 of the second atlas: column 1, row 1, so x = 340 and y = 32.
        const int x = (inAtlas % kColumns) * kColumnWidth, y = (inAtlas / kColumns) * kLineHeight;
        const bool head = lines[i].kind == CreditLine::kHeading;
        const int cx = x + kColumnWidth / 2;
        // A dark rim keeps the letters readable over any ending picture.
        for (int d = -2; d <= 2; d += 2)
            atlas.DrawTextCentered(head ? heading : name, lines[i].text, cx + d, y + kLineHeight / 2 + 2, 0xC0000000u);
        // Drawn after the dark copies so that it lies on top of them.
        atlas.DrawTextCentered(head ? heading : name, lines[i].text, cx, y + kLineHeight / 2,
                               head ? 0xFFFFD860u : 0xFFFFFFFFu);
        layout.compose.push_back(MenuComposeRect{static_cast<uint32_t>(1 + slot / kAtlasLines), static_cast<uint32_t>(x),
                                                 static_cast<uint32_t>(y), kColumnWidth, kLineHeight});
        // Sprite numbers count the five pictures first and then the rectangles, so the first line
        // gets 5. Adding a picture means changing the 5 here and at bannerTop.
        lineRect[i] = 5 + static_cast<int>(layout.compose.size()) - 1;
        ++slot;
    }
    // Two strips of 100 rows, at y = 0 and y = 128; the banner rectangles further down cut out
    // exactly these.
    banners.FillRect(0, 0, 1024, 100, 0xB0101830u);
    banners.FillRect(0, 96, 1024, 4, 0xFFC89B3Cu);
    banners.DrawTextCentered(TypeFace(FontStyle::Bold, 56), t.Get("ending.banner", "CONGRATULATIONS"), 512, 48,
                             0xFFFFD860u);
    banners.FillRect(0, 128, 1024, 100, 0xB0101830u);
    banners.DrawTextCentered(TypeFace(FontStyle::Bold, 48), t.Get("ending.thanks", "THANK YOU FOR PLAYING"), 512,
                             178, 0xFFFFFFFFu);
    layout.pictures = {ground.ToDds(), atlases[0].ToDds(), atlases[1].ToDds(), Picture(4, 4, 0).ToDds(), banners.ToDds()};
    // Read before its rectangle is pushed, so the size is the index that rectangle will get.
    const int bannerTop = 5 + static_cast<int>(layout.compose.size());
    layout.compose.push_back(MenuComposeRect{4, 0, 0, 1024, 100});
    const int bannerThanks = bannerTop + 1;
    layout.compose.push_back(MenuComposeRect{4, 0, 128, 1024, 100});

    // Adds an item shifted right by kLayoutX and answers a reference to it. The next call may move
    // the vector's storage, so finish with the reference before adding another item.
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
    item(640, 88, bannerTop, 40);          // 1 the banner, below the cockpit's line of text
    item(640, 384, bannerThanks, 40);      // 2 the thanks, shown after the credits
    item(640, 0, -1, 20);                  // 3 the credits' parent
    for (size_t i = 0; i < lines.size(); ++i) {
        MenuSpriteItem& it = item(640, 0, lineRect[i], 30);
        // The lines hang from item 3, so moving that one item moves the credits as a whole.
        it.parent = 3;
        it.label[0] = 1.0f;  // anchored at the top centre
        // The line's distance down from the parent. Gaps count in i too, which is what makes them
        // show as blank space.
        it.label[3] = static_cast<float>(i) * kEndingLineStep;
    }
    while (static_cast<int>(layout.items.size()) < kItems) {
        MenuSpriteItem& it = item(640, 384, -1, 0);
        it.visible = 0;
    }
    // The steps below name these by position: 0 for the ending picture, 1 for the banner, 2 to
    // hide the thanks, 3 to bring them in.
    layout.anims = {FadeIn(60), Banner(120), Clear(1), FadeIn(40)};
    layout.effects.resize(2);
    // The first effect fades in the thanks, which the second effect holds clear while the picture
    // and banner appear.
    layout.effects[0].push_back(MenuLayoutEffectItem{2, {MenuSpriteStep{3, 0, 0, 1.0f, 0}}});
    layout.effects[1].push_back(MenuLayoutEffectItem{0, {MenuSpriteStep{0, 0, 0, 1.0f, 0}}});
    layout.effects[1].push_back(MenuLayoutEffectItem{1, {MenuSpriteStep{1, 30, 1, 1.0f, 0}}});
    layout.effects[1].push_back(MenuLayoutEffectItem{2, {MenuSpriteStep{2, 0, 0, 1.0f, 0}}});
    return layout;
}

void EndingComicSize(int panel, uint32_t* w, uint32_t* h) {
    // Numbers from 18 up give the 16 x 16 flash, negative ones the size of panel 0.
    const int p = std::clamp(panel, 0, 18);
    *w = kComicSizes[p][0], *h = kComicSizes[p][1];
}

namespace {

// The comic: the hero's last battle against the Dark Lord and his road
// home. Each panel is a drawn scene with the people in it and its words,
// a caption or a speech balloon, from the texts ("comic.<panel>").
constexpr int kHero = 0, kHeroColour = 5, kPrincess = 1, kDarkLord = 14;

// A negative chara marks an unused slot. x is scaled by the panel's width, y and size by its
// height, so the box stays square in panels of any shape.
struct Figure {
    int chara;
    float x, y, size;  // the bust's box: centre across, top, side (fractions of the panel's height)
    bool smile;
};
struct ComicPanel {
    SceneKind scene;
    const char* words;  // the English words; the texts may replace them
    bool speech;        // a balloon (true) or a caption box along the top
    Figure figures[2];
    int effect;  // 0 none, 1 a burst of lines, 2 a stroke of light
};

// The index is also the number in the text keys and the row in kComicSizes. Panel 7 has the burst
// and panel 9 the stroke of light.
const ComicPanel kComic[18] = {
    {SceneKind::Castle, "The road ended at the Dark Lord's castle, at dusk.", false, {{-1, 0, 0, 0, false}, {-1, 0, 0, 0, false}}, 0},
    {SceneKind::Town, "Yusya had crossed every land to reach its gate.", false, {{kHero, 0.5f, 0.3f, 0.75f, false}, {-1, 0, 0, 0, false}}, 0},
    {SceneKind::Forest, "Hime: \"Go on, Yusya. We hold the road behind you!\"", false, {{kPrincess, 0.5f, 0.32f, 0.7f, false}, {-1, 0, 0, 0, false}}, 0},
    {SceneKind::Interior, "The Dark Lord waited on his throne.", false, {{kDarkLord, 0.72f, 0.25f, 0.8f, false}, {kHero, 0.2f, 0.45f, 0.55f, false}}, 0},
    {SceneKind::Interior, "So the boy with the sword came after all.", true, {{kDarkLord, 0.5f, 0.35f, 0.7f, true}, {-1, 0, 0, 0, false}}, 0},
    {SceneKind::NightSky, "Steel met shadow under a starless sky.", false, {{kHero, 0.28f, 0.35f, 0.6f, false}, {kDarkLord, 0.72f, 0.3f, 0.65f, false}}, 0},
    {SceneKind::NightSky, "This ends tonight!", true, {{kHero, 0.5f, 0.38f, 0.6f, false}, {-1, 0, 0, 0, false}}, 0},
    {SceneKind::NightSky, "CLASH!", false, {{-1, 0, 0, 0, false}, {-1, 0, 0, 0, false}}, 1},
    {SceneKind::NightSky, "Impossible...!", true, {{kDarkLord, 0.5f, 0.4f, 0.55f, false}, {-1, 0, 0, 0, false}}, 0},
    {SceneKind::NightSky, "One stroke of light split the night.", false, {{kHero, 0.2f, 0.35f, 0.65f, false}, {-1, 0, 0, 0, false}}, 2},
    {SceneKind::Castle, "It is over.", true, {{kHero, 0.5f, 0.4f, 0.55f, false}, {-1, 0, 0, 0, false}}, 0},
    {SceneKind::Castle, "The castle of shadows fell silent.", false, {{-1, 0, 0, 0, false}, {-1, 0, 0, 0, false}}, 0},
    {SceneKind::Forest, "Yusya! You came back!", true, {{kPrincess, 0.5f, 0.35f, 0.55f, true}, {-1, 0, 0, 0, false}}, 0},
    {SceneKind::Sea, "Dawn came back to the kingdom.", false, {{-1, 0, 0, 0, false}, {-1, 0, 0, 0, false}}, 0},
    {SceneKind::Town, "The people cheered the hero's return.", false, {{kHero, 0.35f, 0.4f, 0.5f, true}, {kPrincess, 0.68f, 0.42f, 0.48f, true}}, 0},
    {SceneKind::Town, "I only did what I had to.", true, {{kHero, 0.5f, 0.45f, 0.4f, true}, {-1, 0, 0, 0, false}}, 0},
    {SceneKind::Sea, "And the road went on, as roads do.", false, {{kHero, 0.4f, 0.45f, 0.5f, true}, {kPrincess, 0.6f, 0.47f, 0.47f, true}}, 0},
    {SceneKind::Castle, "", false, {{kHero, 0.5f, 0.3f, 0.7f, true}, {-1, 0, 0, 0, false}}, 0},
};

// Tries sizes in steps of 2 until the text fits. The size it stops at when none fits, 12 or 11,
// has not been measured, so very long text can still run over.
int FitSize(const std::string& text, int width, int size) {
    for (; size > 12; size -= 2)
        if (TypeFace(FontStyle::Bold, size).Measure(DecodeUtf8(text)) <= width) break;
    return size;
}

// A panel's words from the texts, else its own.
std::string ComicWords(const ArcadeTexts* t, int panel) {
    const std::string own = kComic[panel].words;
    return t ? t->Get("comic." + std::to_string(panel), own) : own;
}

// Mixes channel by channel and answers an opaque colour: 0 and 255 at a = 0.5 give 128. a must lie
// in 0..1, or a channel would spill into its neighbour.
uint32_t Blend(uint32_t under, uint32_t over, float a) {
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        const float u = static_cast<float>((under >> s) & 255), o = static_cast<float>((over >> s) & 255);
        out |= static_cast<uint32_t>(u + (o - u) * a + 0.5f) << s;
    }
    return out;
}

// Breaks the words into lines no wider than `width` in that face.
std::vector<std::string> Wrap(const TypeFace& face, const std::string& words, int width) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < words.size()) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(at, end - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        // The test for an empty line lets a single word wider than the box stand alone instead of
        // pushing an empty line before it. Such a word is not split and runs over.
        if (!line.empty() && face.Measure(DecodeUtf8(longer)) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        at = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The words in a cream caption box along the panel's foot (the screen's
// banner stands over the top of the page), or in a white balloon near the
// top with a tail towards the speaker below it.
void ComicWordsBox(Picture& p, const std::string& words, bool speech, float speakerX) {
    if (words.empty()) return;
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    // Starts at a fourteenth of the panel's height within 18 to 40: a height of 768 gives 54, cut
    // to 40.
    int size = std::clamp(h / 14, 18, 40);
    const int boxW = speech ? w * 4 / 5 : w - 2 * std::max(8, w / 30);
    std::vector<std::string> lines;
    for (;; size -= 2) {
        lines = Wrap(TypeFace(FontStyle::Bold, size), words, boxW - size);
        // Leaving here skips the loop's decrement, so size is still the one the lines were wrapped
        // with. At 14 or less, more than three lines are accepted and the box grows taller.
        if (lines.size() <= 3 || size <= 14) break;
    }
    const TypeFace face(FontStyle::Bold, size);
    // One letter size is left over as padding, half above and half below: three lines at size 40
    // take 3 * 50 + 40 = 190.
    const int lineH = size * 5 / 4, boxH = static_cast<int>(lines.size()) * lineH + size;
    const int margin = std::max(8, h / 30);
    const int bx = (w - boxW) / 2, by = speech ? margin : h - margin - boxH;
    if (speech) {
        const float cx = static_cast<float>(bx) + static_cast<float>(boxW) / 2.0f, cy = static_cast<float>(by) + static_cast<float>(boxH) / 2.0f;
        // The ellipse reaches a little past the text box, since its curve would otherwise cut
        // closer to the corners.
        const float rx = static_cast<float>(boxW) / 2.0f + 6.0f, ry = static_cast<float>(boxH) / 2.0f + 8.0f;
        const float tipX = static_cast<float>(w) * speakerX, tipY = cy + ry + static_cast<float>(h) / 10.0f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
                const float dx = (fx - cx) / rx, dy = (fy - cy) / ry;
                // The squared distance scaled by the radii: below 1 is inside the balloon, and 1
                // to 1.08 is its dark rim.
                const float d = dx * dx + dy * dy;
                // The tail: a wedge from the balloon's foot to the speaker.
                bool tail = false;
                if (fy > cy && fy < tipY) {
                    const float t = (fy - cy) / (tipY - cy);
                    // The wedge starts at the balloon's centre, so it joins without a seam, leans
                    // towards the speaker and narrows to nothing at the tip.
                    const float mid = cx + (tipX - cx) * t, half = 0.18f * rx * (1.0f - t);
                    tail = std::fabs(fx - mid) < half;
                }
                // The tail is tested before the rim, so the outline is open where the tail leaves
                // the balloon.
                if (d < 1.0f || tail) p.argb[static_cast<size_t>(y) * p.width + static_cast<size_t>(x)] = 0xFFFFFFFFu;
                else if (d < 1.08f) p.argb[static_cast<size_t>(y) * p.width + static_cast<size_t>(x)] = 0xFF101010u;
            }
    } else {
        // The dark box is 3 pixels larger on each side; the cream one painted over it leaves a
        // frame.
        p.FillRect(bx - 3, by - 3, boxW + 6, boxH + 6, 0xFF1A1410u);
        p.FillRect(bx, by, boxW, boxH, 0xFFF4E9C8u);
    }
    for (size_t i = 0; i < lines.size(); ++i)
        p.DrawTextCentered(face, lines[i], bx + boxW / 2, by + size / 2 + static_cast<int>(i) * lineH + lineH / 2,
                           0xFF181010u);
}

// Runs over the painted scene before the figures are drawn, so they stand in front of it.
void ComicEffect(Picture& p, int effect) {
    const float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            uint32_t& c = p.argb[static_cast<size_t>(y) * p.width + x];
            const float fx = static_cast<float>(x) - w / 2.0f, fy = static_cast<float>(y) - h / 2.0f;
            if (effect == 1) {
                // A burst: rays of yellow and orange from a white heart.
                const float r = std::sqrt(fx * fx + fy * fy) / std::min(w, h);
                // Splits the circle into 48 rays of 7.5 degrees. The even number keeps the two
                // colours alternating across the seam where the angle wraps round.
                const int ray = static_cast<int>((std::atan2(fy, fx) + 3.14159265f) * 24.0f / 3.14159265f);
                c = r < 0.18f ? 0xFFFFFFFFu : ((ray & 1) ? 0xFFFFD030u : 0xFFE86020u);
            } else if (effect == 2) {
                // A stroke of light from the top right down to the left.
                const float d = std::fabs((static_cast<float>(x) - w) * 0.35f + static_cast<float>(y) * 1.0f - 0.15f * h) /
                                std::sqrt(1.0f + 0.35f * 0.35f);
                // Strongest on the line itself, fading to nothing at 8% of the panel's height to
                // either side; in a panel 484 high that is about 39 pixels.
                const float a = std::clamp(1.0f - d / (h * 0.08f), 0.0f, 1.0f);
                if (a > 0.0f) c = Blend(c, 0xFFFFFFE0u, a);
            }
        }
}

}  // namespace

Bytes MakeEndingComicMember(int panel, const ArcadeTexts* texts) {
    uint32_t w = 0, h = 0;
    EndingComicSize(panel, &w, &h);
    // Numbers outside the 18 panels give a plain white picture, which keeps kComic from being
    // indexed out of range.
    if (panel < 0 || panel >= 18) return (w % 4 == 0 && h % 4 == 0) ? ToDxt1Dds(Picture(w, h, 0xFFFFFFFFu))
                                                                     : ToR5G6B5Dds(Picture(w, h, 0xFFFFFFFFu));  // the flash
    const ComicPanel& c = kComic[panel];
    // The seed comes from a fixed string with the panel number in it, so panels sharing a scene
    // kind have their own seeds.
    Picture p = PaintScene(c.scene, w, h, SceneSeed("ending_comic_" + std::to_string(panel)));
    if (c.effect) ComicEffect(p, c.effect);
    const int fh = static_cast<int>(h);
    float speakerX = 0.5f;
    for (const Figure& f : c.figures) {
        if (f.chara < 0) continue;
        // In panel 3, 728 x 378, the first figure gets side 302, left edge 524 - 151 = 373 and top
        // 94.
        const int side = static_cast<int>(f.size * static_cast<float>(fh));
        const int fx = static_cast<int>(f.x * static_cast<float>(w)) - side / 2, fy = static_cast<int>(f.y * static_cast<float>(fh));
        // The bust runs on to the panel's foot.
        PaintFighterPortrait(p, fx, fy, side, std::max(side, fh - fy), f.chara, f.chara == kHero ? kHeroColour : 0, false,
                             f.smile);
        // The balloon's tail points at the first figure; a second one does not move it.
        if (f.chara == c.figures[0].chara) speakerX = f.x;
    }
    // The burst panel has its words large across the middle, with a dark copy 4 pixels off as a
    // shadow, and gets no box.
    if (c.effect == 1) {
        const std::string words = ComicWords(texts, panel);
        const TypeFace big(FontStyle::Bold, FitSize(words, static_cast<int>(w) * 7 / 8, static_cast<int>(h / 6)));
        p.DrawTextCentered(big, words, static_cast<int>(w / 2) + 4, static_cast<int>(h / 2) + 4, 0xFF400808u);
        p.DrawTextCentered(big, words, static_cast<int>(w / 2), static_cast<int>(h / 2), 0xFFD02010u);
    } else {
        ComicWordsBox(p, ComicWords(texts, panel), c.speech, speakerX);
    }
    // The panel's border.
    const int thick = std::max(2, static_cast<int>(std::min(w, h) / 80));
    p.FillRect(0, 0, static_cast<int>(w), thick, 0xFF101010u);
    p.FillRect(0, static_cast<int>(h) - thick, static_cast<int>(w), thick, 0xFF101010u);
    p.FillRect(0, 0, thick, static_cast<int>(h), 0xFF101010u);
    p.FillRect(static_cast<int>(w) - thick, 0, thick, static_cast<int>(h), 0xFF101010u);
    // DXT1 stores blocks of 4 x 4 pixels, so a panel such as 363 x 567 goes out as 16-bit pixels
    // instead.
    return w % 4 == 0 && h % 4 == 0 ? ToDxt1Dds(p) : ToR5G6B5Dds(p);
}

// Member i is panel i, so asking for 19 members gives the 18 panels and then the flash.
Bytes MakeEndingComicPack(int members, const ArcadeTexts* texts) {
    BlobWriter blob;
    for (int i = 0; i < members; ++i) blob.Add(MakeEndingComicMember(i, texts));
    return blob.Build();
}

}  // namespace kit

// The kit's drawn pictures: the scenes of the story, gallery and ending
// pictures (the same name gives the same pixels, each kind its own look, a
// scene and not a card), the training key icons (arrows that point their
// way, overlays that light only their own button), the after-image ribbons'
// texture pack and a fighter's face files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/NextBlob.h"
#include "tools/kit/AfterImageArt.h"
#include "tools/kit/FaceArt.h"
#include "tools/kit/GalleryArt.h"
#include "tools/kit/MebWriter.h"
#include "tools/kit/ScenePainter.h"
#include "tools/kit/TrainingKeyArt.h"

namespace {

using kit::Picture;
using kit::SceneKind;

// A plain mean of red, green and blue, rounded down; alpha is ignored, so a transparent pixel
// still has the luma of its colour bits. Pixels are 0xAARRGGBB.
int Luma(uint32_t c) { return static_cast<int>(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3; }
uint32_t Alpha(uint32_t c) { return c >> 24; }

// The mean luma of rows [y0, y1).
double MeanLuma(const Picture& p, uint32_t y0, uint32_t y1) {
    double sum = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = 0; x < p.width; ++x) sum += Luma(p.At(x, y));
    // Needs y1 > y0 and a width above zero: an empty band would divide 0 by 0, and y1 < y0 would
    // wrap the unsigned difference.
    return sum / (static_cast<double>(y1 - y0) * p.width);
}

// Each kind is painted and checked alone first, then kept in `kinds` so that the last loops can
// compare it with the others.
TEST(ScenePictures, EachKindIsADeterministicSceneOfItsOwn) {
    std::vector<Picture> kinds;
    for (int k = 0; k < kit::kSceneKinds; ++k) {
        const SceneKind kind = static_cast<SceneKind>(k);
        const Picture p = kit::PaintScene(kind, 320, 192, 1234u);
        SCOPED_TRACE(kit::SceneKindName(kind));
        // These size checks stop the test on failure, which the pair loops below rely on: they
        // index two pictures with one `i`.
        ASSERT_EQ(320u, p.width);
        ASSERT_EQ(192u, p.height);
        EXPECT_EQ(p.argb, kit::PaintScene(kind, 320, 192, 1234u).argb) << "the same seed, the same picture";
        EXPECT_NE(p.argb, kit::PaintScene(kind, 320, 192, 99u).argb) << "another seed varies it";
        std::set<uint32_t> colours;
        size_t unpainted = 0;
        for (uint32_t c : p.argb) {
            EXPECT_EQ(255u, Alpha(c));
            colours.insert(c);
            // Luma rounds down, so below 2 means the three channels add up to at most 5:
            // 0xFF010203 adds up to 6 and counts as painted.
            unpainted += Luma(c) < 2;
        }
        // 320 x 192 is 61440 pixels, and a two-hundredth of that is 307, so up to 306 near-black
        // pixels pass. A dark scene must keep its shadows above luma 1.
        EXPECT_LT(unpainted, p.argb.size() / 200) << "black gaps the scene leaves unpainted";
        EXPECT_GT(colours.size(), 800u) << "gradients and shapes, not a flat card";
        // Sky, horizon and ground (or ceiling, wall and floor): bands of
        // rows that differ in brightness.
        double darkest = 255, brightest = 0;
        // 24 bands of 8 rows. Averaging over the full width hides small details, so only a change
        // of brightness down the picture can open the gap of 25 asked for below.
        for (uint32_t y = 0; y < 192; y += 8) {
            const double m = MeanLuma(p, y, y + 8);
            darkest = std::min(darkest, m), brightest = std::max(brightest, m);
        }
        EXPECT_GT(brightest - darkest, 25.0);
        kinds.push_back(p);
    }
    for (size_t a = 0; a < kinds.size(); ++a)
        for (size_t b = a + 1; b < kinds.size(); ++b) {
            // Two kinds count as different when more than 15360 of the 61440 pixels, a quarter,
            // are at least 25 luma steps apart. A change of hue at equal brightness does not
            // count.
            size_t differ = 0;
            for (size_t i = 0; i < kinds[a].argb.size(); ++i)
                differ += std::abs(Luma(kinds[a].argb[i]) - Luma(kinds[b].argb[i])) > 24;
            EXPECT_GT(differ, kinds[a].argb.size() / 4) << a << " and " << b << " look alike";
        }
}

// The cases cover a bare file name, one with directories in front and one without an extension. In
// "night_harbour" the night decides the kind.
TEST(ScenePictures, APicturesNameChoosesItsKind) {
    const struct {
        const char* name;
        SceneKind kind;
    } cases[] = {
        {"cg_00.dds", SceneKind::Town},         {"data/story/cg_eng/cg_03.dds", SceneKind::NightSky},
        {"etc_05.dds", SceneKind::Interior},     {"story_yusya.dds", SceneKind::Castle},
        {"ending_captain.dds", SceneKind::Sea}, {"night_harbour.dds", SceneKind::NightSky},
        {"forest_gate", SceneKind::Forest},
    };
    for (const auto& c : cases) EXPECT_EQ(c.kind, kit::SceneKindOf(c.name)) << c.name;
    // A name with no hint pins no particular kind here, only that asking twice gives the same
    // answer.
    EXPECT_EQ(kit::SceneKindOf("untitled.dds"), kit::SceneKindOf("untitled.dds"));
}

TEST(ScenePictures, TheGalleryRowsShowEveryKindAtTheirSizes) {
    // The set drops repeats, so its size reaches kSceneKinds only if the rows together use that
    // many different kinds.
    std::set<SceneKind> kinds;
    for (int r = 0; r < kit::kGalleryRows; ++r) kinds.insert(kit::SceneKindOf(kit::GalleryRowFile(r)));
    EXPECT_EQ(static_cast<size_t>(kit::kSceneKinds), kinds.size());
    for (int r : {0, 24, 88}) {
        uint32_t w = 0, h = 0;
        kit::GalleryRowSize(r, &w, &h);
        const Picture p = kit::GalleryRowPicture(r);
        EXPECT_EQ(w, p.width) << r;
        EXPECT_EQ(h, p.height) << r;
    }
    // A thumbnail is its picture shrunk, in a white frame.
    const Picture thumb = kit::GalleryThumbnailPicture(24);
    ASSERT_EQ(kit::kGalleryThumbWidth, thumb.width);
    EXPECT_EQ(0xFFFFFFFFu, thumb.At(1, 1));
    // Builds the expected thumbnail independently: the scene is painted from cg_00's own seed and
    // shrunk to the full thumbnail size. The framed one cannot match it exactly, hence the
    // tolerance below.
    const Picture small = kit::ShrinkPicture(kit::PaintScene(SceneKind::Town, 320, 192, kit::SceneSeed("cg_00.dds")),
                                             kit::kGalleryThumbWidth, kit::kGalleryThumbHeight);
    // Samples 10 rows by 14 columns, 140 points starting 10 pixels in from the top left. More than
    // 112 of them, 80%, must lie within 19 luma steps.
    int near = 0;
    for (uint32_t y = 10; y < 90; y += 8)
        for (uint32_t x = 10; x < 150; x += 10) near += std::abs(Luma(small.At(x, y)) - Luma(thumb.At(x, y))) < 20;
    EXPECT_GT(near, 10 * 14 * 8 / 10) << "the thumbnail shows cg_00's town";
}

TEST(ScenePictures, ShrinkingAveragesTheCoveredPixels) {
    // Shrinking 4x2 to 2x1 makes each result pixel the mean of a 2x2 block. The left block gives
    // 255 / 4 = 63.75, which must round up to 64 (0x40); the right gives 128 / 4 = 32 (0x20).
    Picture p(4, 2, 0xFF000000u);
    p.argb[1] = 0xFFFFFFFFu;  // (1, 0)
    p.argb[2] = 0xFF808080u;  // (2, 0)
    const Picture s = kit::ShrinkPicture(p, 2, 1);
    EXPECT_EQ(0xFF404040u, s.At(0, 0)) << "white in one of four";
    EXPECT_EQ(0xFF202020u, s.At(1, 0)) << "grey in one of four";
}

// The centre of the ink (alpha-weighted) of a cell, from the cell's middle.
void InkCentre(const Picture& p, int cell, double* dx, double* dy, double* ink) {
    // Cells are 64 pixels square, eight to a row: cell 9 starts at (64, 64).
    const uint32_t x0 = static_cast<uint32_t>(cell % 8) * 64, y0 = static_cast<uint32_t>(cell / 8) * 64;
    double sx = 0, sy = 0, sum = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const double a = Alpha(p.At(x0 + x, y0 + y)) / 255.0;
            // The half pixel measures from pixel centres, so ink spread evenly over the cell
            // averages to exactly 32 and the offset comes out as 0. An empty cell has no centre
            // and reports 0 too.
            sx += a * (x + 0.5), sy += a * (y + 0.5), sum += a;
        }
    *ink = sum;
    *dx = sum > 0 ? sx / sum - 32 : 0;
    *dy = sum > 0 ? sy / sum - 32 : 0;
}

TEST(TrainingKeyIcons, ArrowsPointTheirWayAndEachOverlayLightsItsOwnButton) {
    const Picture p = kit::TrainingKeyPicture();
    ASSERT_EQ(kit::kTrainingKeyWidth, p.width);
    ASSERT_EQ(kit::kTrainingKeyHeight, p.height);
    // Cells 0-7: up, down, left, right, up-left, up-right, down-left, down-right.
    const int dirs[8][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int cell = 0; cell < 8; ++cell) {
        double dx, dy, ink;
        InkCentre(p, cell, &dx, &dy, &ink);
        EXPECT_GT(ink, 300.0) << cell;
        // The dot product of the ink's offset with the wanted direction; y grows downwards. An up
        // arrow whose ink sits 3 pixels above the middle gives -3 * -1 = 3. A diagonal adds both
        // its axes.
        EXPECT_GT(dx * dirs[cell][0] + dy * dirs[cell][1], 1.0) << "cell " << cell << " points its way";
        // A straight arrow must also be centred across its own axis, within half a pixel.
        // Diagonals have no zero component and skip both checks.
        if (dirs[cell][0] == 0) {
            EXPECT_LT(std::fabs(dx), 0.5) << cell;
        }
        if (dirs[cell][1] == 0) {
            EXPECT_LT(std::fabs(dy), 0.5) << cell;
        }
    }
    // Cells 9-13: the lit button with its white letter, and nothing else.
    for (int k = 0; k < 5; ++k) {
        // The spot's x and y are relative to the cell's corner, not to the sheet, so one position
        // serves for any cell. Button k is lit in cell 9 + k, which puts all five in the second
        // row.
        const kit::TrainingKeySpot s = kit::TrainingKeyButton(k);
        const uint32_t x0 = static_cast<uint32_t>((9 + k) % 8) * 64, y0 = static_cast<uint32_t>((9 + k) / 8) * 64;
        int outside = 0, letter = 0;
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                const uint32_t c = p.At(x0 + x, y0 + y);
                const double d = std::hypot(x + 0.5 - s.x, y + 0.5 - s.y);
                // Any ink counts, however faint, but the 3 pixels beyond the radius leave room for
                // a soft rim.
                if (Alpha(c) > 0 && d > s.radius + 3) ++outside;
                // Only fully opaque, nearly white pixels inside the rim count as the letter, so
                // the button's edge cannot pass for one.
                letter += Alpha(c) == 255 && Luma(c) > 230 && d < s.radius - 1;
            }
        EXPECT_EQ(0, outside) << "overlay " << s.letter << " stays on its button";
        EXPECT_GT(letter, 8) << "overlay " << s.letter << "'s letter";
    }
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b) {
            // Circles may touch but not cross: the centres lie at least the two radii apart.
            const kit::TrainingKeySpot sa = kit::TrainingKeyButton(a), sb = kit::TrainingKeyButton(b);
            EXPECT_GE(std::hypot(sa.x - sb.x, sa.y - sb.y), sa.radius + sb.radius) << "buttons overlap";
        }
}

TEST(AfterImageTextures, RibbonsGrowAlongTheirLengthAndFadeAtBothEdges) {
    kit::Bytes pack = kit::AfterImageTexturePack();
    const NextBlob::View view = NextBlob::Relocate(pack.data(), pack.size());
    ASSERT_TRUE(view);
    ASSERT_EQ(static_cast<uint32_t>(kit::kAfterImageTextures), view.Count());
    for (uint32_t i = 0; i < view.Count(); ++i) {
        const NextBlobEntry e = view.Entry(i);
        ASSERT_TRUE(e);
        // Only the first four bytes of the packed entry are compared; the pixel checks below read
        // the picture drawn for the same index.
        EXPECT_EQ(0, std::memcmp(e.data, "DDS ", 4)) << i;
        const Picture p = kit::AfterImagePicture(static_cast<int>(i));
        const uint32_t w = p.width, h = p.height;
        // x runs along the ribbon from its oldest end at 0 to the limb at the right, and y runs
        // across it from the leading to the trailing edge.
        EXPECT_LT(Alpha(p.At(w - 1, 0)), 40u) << "leading edge";
        EXPECT_LT(Alpha(p.At(w - 1, h - 1)), 10u) << "trailing edge";
        EXPECT_LT(Alpha(p.At(0, h / 3)), 5u) << "the oldest end";
        uint32_t last = 0;
        // Follows one row a third of the way down in steps of 8. Alpha may stay level but must not
        // drop. `last` ends at the final sampled column, which for a width of 64 would be 56, not
        // 63.
        for (uint32_t x = 0; x < w; x += 8) {
            const uint32_t a = Alpha(p.At(x, h / 3));
            EXPECT_GE(a, last) << "member " << i << " grows along u at " << x;
            last = a;
        }
        EXPECT_GT(last, 200u) << "full at the limb";
    }
    EXPECT_NE(kit::AfterImagePicture(0).argb, kit::AfterImagePicture(1).argb);
}

TEST(FaceFiles, TheTableNamesTheExpressionsAndTheTextureShowsThem) {
    const kit::Bytes table = kit::FaceTable();
    // A 16-byte header, then 16 bytes for each expression. This must hold before the copies below,
    // which read at fixed offsets.
    ASSERT_EQ(16u + 16u * kit::kFaceExpressions, table.size());
    EXPECT_EQ(0, std::memcmp(table.data(), "FCT ", 4));
    int32_t count = 0;
    std::memcpy(&count, table.data() + 4, 4);
    EXPECT_EQ(kit::kFaceExpressions, count) << "the header's second word";
    int32_t grid[2] = {};
    std::memcpy(grid, table.data() + 8, 8);
    EXPECT_EQ(kit::kFaceColumns, grid[0]) << "the texture's columns of cells";
    EXPECT_EQ(kit::kFaceRows, grid[1]) << "and rows";
    EXPECT_GE(grid[0] * grid[1], kit::kFaceExpressions);
    for (int e = 0; e < kit::kFaceExpressions; ++e) {
        int64_t key = 0;
        int32_t value = -1;
        // Entry e starts at 16 + 16 * e with its 8-byte key, and the 4-byte value follows: for e =
        // 2, the key is at 48 and the value at 56.
        std::memcpy(&key, table.data() + 16 + 16 * e, 8);
        std::memcpy(&value, table.data() + 24 + 16 * e, 4);
        EXPECT_EQ(kit::PackName8(kit::FaceExpressionName(e)), key) << e;
        EXPECT_EQ(e, value);
    }
    // The value stored is the expression's index, so these fixed positions matter: reordering the
    // names would change what each key maps to.
    EXPECT_EQ(kit::PackName8("normal"), kit::PackName8(kit::FaceExpressionName(0)));
    EXPECT_EQ(kit::PackName8("angry"), kit::PackName8(kit::FaceExpressionName(1)));
    // The heat-up faces under the keys the Dancer and Souryo answer.
    EXPECT_EQ(kit::PackName8("normal07"), kit::PackName8(kit::FaceExpressionName(4)));
    EXPECT_EQ(kit::PackName8("hot4"), kit::PackName8(kit::FaceExpressionName(5)));
    // A cell for each expression, each its own; characters differ in colour.
    const Picture face = kit::FacePicture(0, 0);
    ASSERT_EQ(64u * kit::kFaceColumns, face.width);
    ASSERT_EQ(64u * kit::kFaceRows, face.height);
    auto cell = [&](int e) {
        // Cells fill the texture row by row, so the index splits into column and row by
        // kFaceColumns. The size checks above keep these reads inside the picture.
        const uint32_t x0 = static_cast<uint32_t>(e % kit::kFaceColumns) * 64,
                       y0 = static_cast<uint32_t>(e / kit::kFaceColumns) * 64;
        std::vector<uint32_t> px;
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) px.push_back(face.At(x0 + x, y0 + y));
        return px;
    };
    for (int a = 0; a < kit::kFaceExpressions; ++a)
        for (int b = a + 1; b < kit::kFaceExpressions; ++b) EXPECT_NE(cell(a), cell(b)) << a << " " << b;
    EXPECT_NE(kit::FacePicture(0, 0).argb, kit::FacePicture(3, 0).argb);
    // The finished file must be repeatable byte for byte, not just its pixels.
    EXPECT_EQ(kit::FaceTextureDds(5, 2), kit::FaceTextureDds(5, 2));
}

}  // namespace

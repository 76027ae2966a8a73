// A fighter's face table and face texture cells: the kit's table read into a
// model record answers each expression's cell (the heat-up faces under the
// keys their fighters answer), and a face word chooses its cell of the
// texture's grid.
#include <gtest/gtest.h>

#include <cstring>

#include "actor/CollisionSet.h"
#include "actor/MotionEvent.h"
#include "actor/PlayerModel.h"
#include "actor/PlayerResource.h"
#include "engine/NextModel.h"
#include "tools/kit/FaceArt.h"
#include "tools/kit/MebWriter.h"

namespace {

// A record built from the kit's face table (no textures: no device).
struct KitFaceRecord {
    kit::Bytes table = kit::FaceTable();
    PlayerModelRecord r;
    KitFaceRecord() {
        r.faceTableFile.data = table.data();
        r.faceTableFile.size = static_cast<int32_t>(table.size());
        BuildFaceRecord(r, nullptr);
    }
    ~KitFaceRecord() { r.faceTableFile = NextBuffer{}; }
};

TEST(FaceTable, TheKitTableAnswersEveryExpressionAndNothingElse) {
    KitFaceRecord k;
    EXPECT_EQ(kit::kFaceColumns, k.r.faceColumns);
    EXPECT_EQ(kit::kFaceRows, k.r.faceRows);
    for (int e = 0; e < kit::kFaceExpressions; ++e) {
        int32_t cell = -1;
        EXPECT_TRUE(k.r.FaceValue(kit::PackName8(kit::FaceExpressionName(e)), &cell)) << e;
        EXPECT_EQ(e, cell);
    }
    int32_t cell = -1;
    EXPECT_TRUE(k.r.FaceValue(kit::PackName8("normal07"), &cell)) << "the Dancer's heat-up face";
    EXPECT_TRUE(k.r.FaceValue(kit::PackName8("hot4"), &cell)) << "Souryo's heat-up face";
    cell = -1;
    EXPECT_FALSE(k.r.FaceValue(kit::PackName8("normal0"), &cell));
    EXPECT_FALSE(k.r.FaceValue(0, &cell));
    EXPECT_EQ(-1, cell) << "a key not found leaves the value";

    // A header count beyond the file's entries reads only what is there.
    kit::Bytes cut(k.table.begin(), k.table.begin() + 16 + 16 * 2);
    PlayerModelRecord r;
    r.faceTableFile.data = cut.data();
    r.faceTableFile.size = static_cast<int32_t>(cut.size());
    BuildFaceRecord(r, nullptr);
    EXPECT_TRUE(r.FaceValue(kit::PackName8(kit::FaceExpressionName(1)), &cell));
    EXPECT_FALSE(r.FaceValue(kit::PackName8(kit::FaceExpressionName(2)), &cell));
    r.faceTableFile = NextBuffer{};
}

TEST(FaceTable, TheFaceWordChoosesItsCellOfTheGrid) {
    PlayerModelRecord r;
    r.faceColumns = 3;
    r.faceRows = 2;
    struct Case {
        int32_t face;
        float rect[4];
    };
    const Case cases[] = {
        {0, {0.0f, 0.0f, 1.0f / 3, 0.5f}},     {2, {2.0f / 3, 0.0f, 1.0f / 3, 0.5f}},
        {4, {1.0f / 3, 0.5f, 1.0f / 3, 0.5f}}, {5, {2.0f / 3, 0.5f, 1.0f / 3, 0.5f}},
        {6, {0.0f, 0.0f, 1.0f, 1.0f}},         {-1, {0.0f, 0.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        float rect[4] = {9, 9, 9, 9};
        PlayerModel::FaceCell(r, c.face, rect);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c.rect[i], rect[i]) << "face " << c.face << " word " << i;
    }
    // A table without a grid: the whole texture is the face.
    PlayerModelRecord plain;
    float rect[4] = {9, 9, 9, 9};
    PlayerModel::FaceCell(plain, 1, rect);
    EXPECT_FLOAT_EQ(1.0f, rect[2]);
    EXPECT_FLOAT_EQ(0.0f, rect[0]);
}

}  // namespace

// The info text box: its queue limits, typing, line placement and scrolling.
#include <gtest/gtest.h>

#include <string>

#include "text/CockpitFont.h"
#include "app/InfoText.h"
#include "text/MessageData.h"
#include "engine/NextScene.h"
#include "engine/NextTask.h"
#include "tools/kit/FontWriter.h"

namespace {

class InfoText : public ::testing::Test {
protected:
    void SetUp() override {
        // Fonts of 16 x 20 cells, so a line is 20 pixels high.
        std::vector<kit::CockpitFontMetrics> metrics(9, kit::CockpitFontMetrics{16, 20, 16, 0});
        kit::CockpitGlyphRecord r;
        r.index.fill(-1);
        const kit::Bytes dat = kit::WriteCockpitFontDat(metrics);
        const kit::Bytes chars = kit::WriteCockpitCharPack(std::vector<kit::CockpitGlyphRecord>(9, r));
        ASSERT_TRUE(GetCockpitFonts().Build(nullptr, 0, dat.data(), dat.size(), chars.data(), chars.size(), nullptr));
        tasks_ = CNextTaskManager::Create(nullptr, "BattleTM");
        box_ = CInfoFontTask::Create(100, 200, 7, tasks_, &list_, 0);
        ASSERT_NE(nullptr, box_);
    }
    void TearDown() override {
        tasks_->Release();
        ReleaseCockpitFonts();
    }
    CNextSceneManager list_;
    CNextTaskManager* tasks_ = nullptr;
    CInfoFontTask* box_ = nullptr;
};

TEST_F(InfoText, QueueRefusesAnEleventhAndLongTextsThatWouldWait) {
    EXPECT_EQ(7, box_->GetThirdWord());
    const std::string longText(40, 'L');
    EXPECT_EQ(1, box_->Push(longText.c_str(), 0, 0)) << "nothing waits: taken, cut to a line";
    for (int i = 1; i < 10; ++i) EXPECT_EQ(1, box_->Push("short", i, 0)) << i;
    EXPECT_EQ(0, box_->Push("eleventh", 0, 0));
    EXPECT_EQ(10, box_->QueuedTexts());
    tasks_->Run();
    EXPECT_EQ(0, box_->Push(longText.c_str(), 0, 0)) << "a long text that would wait is refused";
    EXPECT_EQ(32, box_->NewestLine().length);
}

TEST_F(InfoText, LinesTypeOutOneUnderAnotherAndScrollWhenIdle) {
    box_->Push("abc", 0, 0);
    box_->Push("de", 0, 0);
    tasks_->Run();  // the first line starts
    EXPECT_EQ(1, box_->ShownLines());
    // One character a frame; the frame that shows the last one starts the
    // next text under it.
    for (int i = 0; i < 3; ++i) tasks_->Run();
    EXPECT_EQ(2, box_->ShownLines());
    EXPECT_EQ(0, box_->QueuedTexts());
    EXPECT_EQ(220, box_->NewestLine().y);
    EXPECT_EQ(100, box_->NewestLine().x);
    tasks_->Run();
    EXPECT_EQ(1, box_->NewestLine().shown);

    int frames = 0;
    while (box_->ShownLines() == 2 && frames < 200) {
        tasks_->Run();
        ++frames;
    }
    EXPECT_EQ(CInfoFontTask::kIdleFrames, frames) << "the frame that ends the typing is the first idle one";
    EXPECT_NE(0u, box_->NewestLine().stages & CInfoFontTask::kShown);
    EXPECT_NE(0u, box_->NewestLine().stages & CInfoFontTask::kMoving);
    for (int i = 0; i < 15; ++i) tasks_->Run();
    EXPECT_EQ(200, box_->NewestLine().y) << "moved up one line";

    box_->ClearAll();
    EXPECT_EQ(0, box_->ShownLines());
    EXPECT_EQ(0, box_->QueuedTexts());
}

// A Japanese line is UTF-8: the box holds, counts and types whole
// characters, never the bytes of half a one.
TEST_F(InfoText, AUtf8LineHoldsAndTypesWholeCharacters) {
    kdcs::GetAsciiMessageData().SetUtf8(true);
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "\xE3\x81\x82";  // one three-byte character
    EXPECT_EQ(1, box_->Push(longText.c_str(), 0, 0));
    tasks_->Run();
    const CInfoFontTask::Line& line = box_->NewestLine();
    EXPECT_EQ(32, line.length) << "a line holds 32 characters";
    EXPECT_EQ(longText.substr(0, 96), line.text);
    for (int i = 0; i < 4; ++i) tasks_->Run();
    EXPECT_GE(line.shown, 2);
    EXPECT_LT(line.shown, 32) << "still typing";
    kdcs::GetAsciiMessageData().SetUtf8(false);
}

}  // namespace

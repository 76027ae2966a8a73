// The ranking show on the null device from the kit's layout: every page
// stays its effect's length, a page whose effect has no length stays one
// frame, the rows of each page, the match-up grid, and the two ways out.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "text/CockpitFont.h"
#include "app/GameOptions.h"
#include "app/GameState.h"
#include "app/GameServices.h"
#include "app/SaveImage.h"
#include "app/SequenceFactory.h"
#include "arcade/ranking/MenuRanking.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextSequence.h"
#include "engine/NextShader.h"
#include "engine/NextTask.h"
#include "tests/support/ServedArchive.h"
#include "tools/kit/RankingArt.h"

namespace {

class Marker final : public CNextSequence {
public:
    void Run() override {}
};
int32_t g_next = -1;
template <int N>
CNextSequence* MakeMarker(void*) {
    if (g_next < 0) g_next = N;
    return new Marker;
}

class BusyCockpit final : public ICockpitManager {
public:
    ICockpitTask* GetTask(int) override { return nullptr; }
    void ResetTasks() override {}
    void SetVisible(int, int) override {}
    void SetWaitMessage(int) override {}
    int IsAnyBusy() override { return busy; }
    void SetMode(int mode) override { modes.push_back(mode); }
    int busy = 0;
    std::vector<int> modes;
};

class RankingShow : public ::testing::Test {
protected:
    void SetUp() override {
        CNextSequence::DeleteAll();
        NextGraphicInit init;
        init.renderWidth = 1280, init.renderHeight = 768, init.shadowSize = 64;
        ASSERT_TRUE(graphic_.InitOnDevice(gfx::CreateNullDevice(64, 64), init));
        CMenuResourceManager::SetGraphic(&graphic_);
        for (int id : {SequenceId::Title, SequenceId::CorpLogo}) saved_.emplace_back(id, GetSequenceCreator(id));
        RegisterSequenceCreator(SequenceId::Title, MakeMarker<SequenceId::Title>);
        RegisterSequenceCreator(SequenceId::CorpLogo, MakeMarker<SequenceId::CorpLogo>);
        g_next = -1;
        GetGameState().Reset();
        GetGameState().cockpit = &cockpit_;
        options_ = GetGameOptions();
    }
    void TearDown() override {
        CNextSequence::DeleteAll();
        for (auto& [id, creator] : saved_) RegisterSequenceCreator(id, creator);
        CMenuResourceManager::SetGraphic(nullptr);
        GetGameState().cockpit = nullptr;
        GetGameState().Reset();
        GetGameOptions() = options_;
        graphic_.Release();
        NextShader::ReleasePool();
        NextFile::SetRetryDelay(1000);
    }
    void Serve(const kit::MenuLayout& layout) {
        archive_.Add("data/menu/menu_eng/ranking.bin", kit::WriteMenuLayoutPack(layout));
        NextFile::SetRetryDelay(0);
        ASSERT_TRUE(archive_.Start());
    }
    // Runs the show until it hands over; the page's start frames and the
    // frame count of the main state.
    struct Run {
        std::vector<uint32_t> pageStarts;
        uint32_t frames = 0;
        int32_t next = -1;
    };
    Run Play(const std::function<void(CMenuRanking*, uint32_t)>& each = nullptr, uint32_t limit = 3000) {
        auto* show = static_cast<CMenuRanking*>(CMenuRanking::Create());
        CNextSequenceTop::Current()->InsertAfter(show);
        Run run;
        int32_t page = -1;
        uint32_t main = 0;
        for (uint32_t f = 0; f < limit && g_next < 0; ++f) {
            CNextSequenceTop::Static().RunAll();
            if (g_next >= 0) break;
            if (show->GetState() < 2) {
                NextFile::WaitIdle();
                continue;
            }
            ++main;
            if (show->Page() != page) page = show->Page(), run.pageStarts.push_back(main);
            if (each) each(show, main);
        }
        run.frames = main;
        run.next = g_next;
        return run;
    }
    CNextGraphic graphic_;
    kdtest::ServedArchive archive_{"ranking"};
    std::vector<std::pair<int32_t, SequenceCreator>> saved_;
    BusyCockpit cockpit_;
    GameOptions options_;
};

TEST_F(RankingShow, EveryPageStaysItsEffectsLengthThenTheLogosFollow) {
    Serve(kit::MakeRankingLayout(kit::ArcadeTexts{}));
    const Run run = Play();
    EXPECT_EQ(SequenceId::CorpLogo, run.next);
    ASSERT_EQ(6u, run.pageStarts.size()) << "pages 0 to 5";
    // Page 0 is set up on the first main frame and counts from the fade-in's end.
    for (size_t p = 1; p + 1 < run.pageStarts.size(); ++p)
        EXPECT_EQ(static_cast<uint32_t>(kit::kRankingPageFrames), run.pageStarts[p + 1] - run.pageStarts[p])
            << "page " << p;
    EXPECT_EQ((std::vector<int>{1, 8}), cockpit_.modes) << "the cockpit shows the ranking";
}

TEST_F(RankingShow, APageWithoutLengthStaysOneFrame) {
    kit::MenuLayout layout = kit::MakeRankingLayout(kit::ArcadeTexts{});
    layout.effects[5].clear();  // page 1's effect
    layout.effects[3].clear();  // page 2's
    Serve(layout);
    const Run run = Play();
    EXPECT_EQ(SequenceId::CorpLogo, run.next) << "the show still ends";
    ASSERT_EQ(6u, run.pageStarts.size());
    EXPECT_EQ(1u, run.pageStarts[2] - run.pageStarts[1]) << "page 1";
    EXPECT_EQ(1u, run.pageStarts[3] - run.pageStarts[2]) << "page 2";
}

TEST_F(RankingShow, AStartPressOnAnyPageLeavesForTheTitle) {
    Serve(kit::MakeRankingLayout(kit::ArcadeTexts{}));
    for (int32_t page : {0, 2, 4}) {
        g_next = -1;
        cockpit_.busy = 0;
        const Run run = Play([&](CMenuRanking* show, uint32_t) {
            if (show->Page() == page) cockpit_.busy = 1;
        });
        EXPECT_EQ(SequenceId::Title, run.next) << "page " << page;
        CNextSequence::DeleteAll();
    }
}

TEST_F(RankingShow, TheRowsOfEachPage) {
    // The built-in score rows, from a fresh save image.
    GetSaveImage().Reset();
    GetSaveImage().Unpack();
    Serve(kit::MakeRankingLayout(kit::ArcadeTexts{}));
    std::array<bool, 6> checked{};
    int32_t page = -1;
    uint32_t since = 0;
    Play([&](CMenuRanking* show, uint32_t) {
        if (show->Page() != page) page = show->Page(), since = 0;
        // Past the rows' staggered entrance.
        if (++since != 60 || checked[static_cast<size_t>(page)]) return;
        checked[static_cast<size_t>(page)] = true;
        auto label = [&](int32_t item) { return std::string(show->Item(item)->GetLabelText()); };
        auto shown = [&](int32_t item) { return show->Item(item)->IsVisible(); };
        switch (page) {
        case 0:
            for (int32_t i = 3; i <= 22; ++i) {
                EXPECT_TRUE(shown(i)) << i;
                EXPECT_NE(std::string::npos, label(i).find(" PTS")) << label(i);
            }
            EXPECT_FALSE(shown(167)) << "the usage rows wait for their page";
            break;
        case 1:
            for (int32_t i = 167; i <= 178; ++i) EXPECT_EQ(" :  0%      ", label(i)) << "no uses: 0 % for every row";
            EXPECT_FALSE(shown(3));
            break;
        case 2:
            for (int32_t i = 3; i <= 14; ++i) EXPECT_NE(std::string::npos, label(i).find(" WINS")) << label(i);
            for (int32_t i = 15; i <= 22; ++i) EXPECT_FALSE(shown(i)) << "only 12 survival rows, item " << i;
            break;
        case 3:
            // Minutes, seconds and hundredths parted by their marks.
            for (int32_t i = 3; i <= 22; ++i) {
                EXPECT_NE(std::string::npos, label(i).find_first_of('\'')) << label(i);
                EXPECT_NE(std::string::npos, label(i).find('"')) << label(i);
                EXPECT_EQ(std::string::npos, label(i).find_first_of("ab")) << label(i);
            }
            break;
        default: break;
        }
    });
    for (int p = 0; p < 5; ++p) EXPECT_TRUE(checked[static_cast<size_t>(p)]) << "page " << p;
}

TEST_F(RankingShow, TheMatchUpGridShowsDashesOnItsDiagonalAndSumsWithoutThem) {
    Serve(kit::MakeRankingLayout(kit::ArcadeTexts{}));
    std::vector<std::string> cells;
    Play([&](CMenuRanking* show, uint32_t) {
        if (show->Page() != 4 || !cells.empty() || !show->GridText()) return;
        const CockpitFont* text = show->GridText();
        if (text->QueuedCount() < 12 * 13) return;
        for (int i = 0; i < text->QueuedCount(); ++i) cells.push_back(text->GetLine(i)->text);
    });
    ASSERT_EQ(size_t{12 * 13}, cells.size()) << "twelve rows of twelve cells and a sum";
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c <= 12; ++c) {
            const std::string& cell = cells[static_cast<size_t>(r * 13 + c)];
            if (c == 12) EXPECT_EQ(" 55", cell) << "row " << r << ": eleven ratings of 5";
            else EXPECT_EQ(c == r ? "-" : "5", cell) << "row " << r << " column " << c;
        }
}

}  // namespace

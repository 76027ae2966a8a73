// The ranking show on the null device from the kit's layout: every page
// stays its effect's length, a page whose effect has no length stays one
// frame, the rows of each page, the match-up grid, and the two ways out.
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "text/CockpitFont.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "app/GameServices.h"
#include "records/ModeInfo.h"
#include "records/SaveImage.h"
#include "app/SequenceFactory.h"
#include "arcade/ranking/MenuRanking.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextSequence.h"
#include "engine/NextShader.h"
#include "engine/NextTask.h"
#include "tests/support/ServedArchive.h"
#include "text/MessageData.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/MessageWriter.h"
#include "tools/kit/RankingArt.h"

namespace {

class Marker final : public CNextSequence {
public:
    void Run() override {}
};
// The first sequence the show hands over to, or -1. Play runs only while it is -1, so a test with
// several shows must reset it.
int32_t g_next = -1;
// A creator receives only a void pointer, not the id it was registered for, so each id gets its
// own function through N.
template <int N>
CNextSequence* MakeMarker(void*) {
    if (g_next < 0) g_next = N;
    return new Marker;
}

// Lets a test report a start press through busy and keeps the modes the show asks for, in order;
// the remaining calls have no effect.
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
        kdcs::GetKDCSInfo().language = 1;
    }
    void TearDown() override {
        // The show goes first, before the graphic is released and the pointer to the fixture's
        // cockpit is cleared.
        CNextSequence::DeleteAll();
        for (auto& [id, creator] : saved_) RegisterSequenceCreator(id, creator);
        CMenuResourceManager::SetGraphic(nullptr);
        GetGameState().cockpit = nullptr;
        GetGameState().Reset();
        GetGameOptions() = options_;
        kdcs::GetKDCSInfo().language = 1;
        graphic_.Release();
        NextShader::ReleasePool();
        NextFile::SetRetryDelay(1000);
    }
    // The layout is packed here, so changes to it have to be made before the call. Only the given
    // folder is served: a show that asks for another language's pack finds none.
    void Serve(const kit::MenuLayout& layout, const std::string& folder = "data/menu/menu_eng") {
        archive_.Add(folder + "/ranking.bin", kit::WriteMenuLayoutPack(layout));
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
    // Runs a fresh show frame by frame until it hands over or the limit is reached. Loading frames
    // wait for the file reader and are not counted. Main frames count from 1, and `each` is called
    // after every one of them that does not hand over, with the show and that number. A run that
    // hits the limit returns next as -1.
    Run Play(const std::function<void(CMenuRanking*, uint32_t)>& each = nullptr, uint32_t limit = 3000) {
        auto* show = static_cast<CMenuRanking*>(CMenuRanking::Create());
        CNextSequenceTop::Current()->InsertAfter(show);
        Run run;
        int32_t page = -1;
        uint32_t main = 0;
        for (uint32_t f = 0; f < limit && g_next < 0; ++f) {
            CNextSequenceTop::Static().RunAll();
            // The show has handed over by now, so its pointer must not be used any more.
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
    // A page's length is the distance between two starts, so the loop below covers pages 1 to 4:
    // page 5 has no later start to measure against.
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
    // An empty effect counts as finished at once: the page is still set up and seen for one frame,
    // and it does not block the show.
    EXPECT_EQ(1u, run.pageStarts[2] - run.pageStarts[1]) << "page 1";
    EXPECT_EQ(1u, run.pageStarts[3] - run.pageStarts[2]) << "page 2";
}

TEST_F(RankingShow, AStartPressOnAnyPageLeavesForTheTitle) {
    Serve(kit::MakeRankingLayout(kit::ArcadeTexts{}));
    for (int32_t page : {0, 2, 4}) {
        // The archive is served once and three shows run on it, so the result and the press left
        // by the previous show have to be cleared.
        g_next = -1;
        cockpit_.busy = 0;
        const Run run = Play([&](CMenuRanking* show, uint32_t) {
            // The press is set after the show's own frame, so the show sees it in the next one.
            if (show->Page() == page) cockpit_.busy = 1;
        });
        EXPECT_EQ(SequenceId::Title, run.next) << "page " << page;
        CNextSequence::DeleteAll();
    }
}

TEST_F(RankingShow, TheRowsOfEachPage) {
    // The built-in score rows, from a fresh save image.
    GetSaveImage().Reset();
    // Unpack fills the records from the fresh image, so it has to come before the single win is
    // written below, which it would otherwise overwrite.
    GetSaveImage().Unpack();
    // One survival row of a single win, which reads singular.
    kdcs::sr::GetSrInfo().rankings.tables[12][0].score = 1;
    Serve(kit::MakeRankingLayout(kit::ArcadeTexts{}));
    std::array<bool, 6> checked{};
    int singular = 0;
    int32_t page = -1;
    uint32_t since = 0;
    Play([&](CMenuRanking* show, uint32_t) {
        // The counter is set to 0 and raised in the same call, so a page's first frame is 1 and
        // its rows are read once, in frame 60. A page turned before that would skip its checks,
        // which the loop over `checked` at the end catches.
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
                EXPECT_TRUE(std::regex_match(label(i), std::regex(R"( *[A-Z0-9]+: +\d+ +)"))) << "a score, no stray mark: " << label(i);
            }
            EXPECT_FALSE(shown(167)) << "the usage rows wait for their page";
            break;
        case 1:
            // The usage rows have twelve items of their own, 167 to 178, while item 3, a score row
            // on page 0, has to be hidden.
            for (int32_t i = 167; i <= 178; ++i) EXPECT_EQ(" :  0%      ", label(i)) << "no uses: 0 % for every row";
            EXPECT_FALSE(shown(3));
            break;
        case 2:
            for (int32_t i = 3; i <= 14; ++i) {
                std::smatch m;
                const std::string text = label(i);
                ASSERT_TRUE(std::regex_search(text, m, std::regex(R"( (\d+) (WINS?)$)"))) << text;
                // The word must agree with the number: 1 takes WIN, every other count, 0 included,
                // takes WINS.
                EXPECT_EQ(m[1] == "1" ? "WIN" : "WINS", m[2].str()) << text;
                singular += m[1] == "1";
            }
            // These items carried scores on page 0 and would show old rows here if they were not
            // hidden.
            for (int32_t i = 15; i <= 22; ++i) EXPECT_FALSE(shown(i)) << "only 12 survival rows, item " << i;
            break;
        // A time of 1 minute, 23 seconds and 45 hundredths reads 1|23}45 at the end of its row.
        case 3:
            // Minutes, seconds and hundredths between the label font's marks.
            for (int32_t i = 3; i <= 22; ++i)
                EXPECT_TRUE(std::regex_search(label(i), std::regex(R"(: +\d+\|\d\d\}\d\d$)"))) << label(i);
            break;
        default: break;
        }
    });
    for (int p = 0; p < 5; ++p) EXPECT_TRUE(checked[static_cast<size_t>(p)]) << "page " << p;
    EXPECT_EQ(1, singular) << "the row of one win";
    // The planted win sits in global records, so the tables are reset for the tests that follow.
    kdcs::sr::GetSrInfo().rankings.ResetTable(-1);
}

TEST_F(RankingShow, TheMatchUpGridShowsDashesOnItsDiagonalAndSumsWithoutThem) {
    Serve(kit::MakeRankingLayout(kit::ArcadeTexts{}));
    std::vector<std::string> cells;
    Play([&](CMenuRanking* show, uint32_t) {
        // Waits for the first full grid on page 4: frames with fewer than 12 * 13 = 156 queued
        // texts are passed over, and once cells is filled the later frames return here. The texts
        // are copied into strings because they are checked after the show has ended.
        if (show->Page() != 4 || !cells.empty() || !show->GridText()) return;
        const CockpitFont* text = show->GridText();
        if (text->QueuedCount() < 12 * 13) return;
        for (int i = 0; i < text->QueuedCount(); ++i) cells.push_back(text->GetLine(i)->text);
    });
    ASSERT_EQ(size_t{12 * 13}, cells.size()) << "twelve rows of twelve cells and a sum";
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c <= 12; ++c) {
            // Each row takes 13 places, so row 2, column 2 is entry 2 * 13 + 2 = 28. The sum
            // leaves the diagonal out: 11 * 5 = 55, set right in three places.
            const std::string& cell = cells[static_cast<size_t>(r * 13 + c)];
            if (c == 12) EXPECT_EQ(" 55", cell) << "row " << r << ": eleven ratings of 5";
            else EXPECT_EQ(c == r ? "-" : "5", cell) << "row " << r << " column " << c;
        }
}

// The show's texts in a language: the English file, then the language's
// own over it, as the kit draws them.
kit::ArcadeTexts LanguageTexts(int language) {
    // Reading the language's file over the English one leaves a text it lacks in English. A failed
    // read is reported but does not stop the function, so the caller still gets whatever was read.
    kit::ArcadeTexts texts;
    std::string error;
    EXPECT_TRUE(texts.Read(KD_SOURCE_DIR "/data/arcade/screens.txt", &error)) << error;
    const std::string code = kit::kMessageLanguageCodes[language];
    if (code != "eng") {
        EXPECT_TRUE(texts.Read(KD_SOURCE_DIR "/data/arcade/screens_" + code + ".txt", &error)) << error;
    }
    return texts;
}

// Picture 1 of the pack (the titles' sheet) as its pixels.
struct Sheet {
    uint32_t width = 0, height = 0;
    const uint8_t* argb = nullptr;
    // The pixels stay null unless the file is exactly 128 header bytes plus four bytes a pixel: a
    // 64 by 64 sheet needs 128 + 16384 = 16512. A compressed sheet is refused that way. The
    // pointer looks into dds, which must outlive the sheet.
    explicit Sheet(const kit::Bytes& dds) {
        if (dds.size() < 128) return;
        auto word = [&](size_t at) { return uint32_t(dds[at]) | uint32_t(dds[at + 1]) << 8 | uint32_t(dds[at + 2]) << 16 | uint32_t(dds[at + 3]) << 24; };
        height = word(12), width = word(16);
        if (dds.size() == 128 + size_t(width) * height * 4) argb = dds.data() + 128;
    }
    // Gives one pixel with its alpha in the top byte. Neither the null pointer nor the range of x
    // and y is checked, so callers have to do both.
    uint32_t At(uint32_t x, uint32_t y) const {
        const uint8_t* p = argb + (size_t(y) * width + x) * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
};

// Each language's pack spells the page titles in that language over the
// pictures the screen lays side by side for them: every piece lies in the
// sheet's letter band clear of the others, a title fits across the screen,
// draws ink, and differs from the English one.
TEST_F(RankingShow, EachLanguageSpellsThePageTitlesInItsOwnLetterPictures) {
    const kit::MenuLayout english = kit::MakeRankingLayout(LanguageTexts(1));
    const Sheet englishSheet(english.pictures.at(1));
    ASSERT_NE(nullptr, englishSheet.argb);
    for (int language = 0; language < kit::kMessageLanguages; ++language) {
        const kit::MenuLayout layout = kit::MakeRankingLayout(LanguageTexts(language));
        const Sheet sheet(layout.pictures.at(1));
        ASSERT_NE(nullptr, sheet.argb) << language;
        // Kept across all five titles of a language, so two titles may not share a piece either.
        std::vector<MenuComposeRect> placed;
        for (int32_t title = 0; title < 5; ++title) {
            const std::string what = std::string(kit::kMessageLanguageCodes[language]) + " title " + std::to_string(title);
            int32_t count = 0;
            const int32_t* letters = CMenuRanking::TitleLetters(title, &count);
            uint32_t width = 0, ink = 0, differing = 0;
            for (int32_t k = 0; k < count; ++k) {
                // Numbers 0 to 4 are whole pictures and the cut-outs start at 5, so letter picture
                // 14 is compose entry 9.
                const MenuComposeRect r = layout.compose.at(size_t(letters[k] - 5));
                const MenuComposeRect e = english.compose.at(size_t(letters[k] - 5));
                EXPECT_EQ(1u, r.picture) << what;
                EXPECT_LE(r.x + r.width, sheet.width) << what;
                EXPECT_LE(r.y + r.height, 400u) << what << ": above the panels";
                // Two rectangles are clear of each other as soon as one lies wholly to one side.
                // Touching edges pass, because the pixel at x + width is already outside.
                for (const MenuComposeRect& o : placed)
                    EXPECT_TRUE(r.x + r.width <= o.x || o.x + o.width <= r.x || r.y + r.height <= o.y || o.y + o.height <= r.y)
                        << what << " piece " << k << " overlaps another";
                placed.push_back(r);
                width += r.width;
                // The sheet's sides bound the loops as well: a piece that fails the checks above
                // does not stop the test and could otherwise be read past the pixels.
                for (uint32_t y = r.y; y < r.y + r.height && y < sheet.height; ++y)
                    for (uint32_t x = r.x; x < r.x + r.width && x < sheet.width; ++x) {
                        ink += (sheet.At(x, y) >> 24) > 128;
                        // Pixels are compared at the same offset within both pieces. One that
                        // falls outside the English piece counts as different, and the short
                        // circuit keeps it from being looked up.
                        const uint32_t ex = e.x + (x - r.x), ey = e.y + (y - r.y);
                        differing += ex >= e.x + e.width || ey >= e.y + e.height || englishSheet.At(ex, ey) != sheet.At(x, y);
                    }
            }
            EXPECT_LE(width, 1200u) << what << ": wider than the screen";
            EXPECT_GT(ink, 500u) << what << ": draws its word";
            if (language != 1) {
                EXPECT_GT(differing, 500u) << what << ": the English letters";
            }
        }
    }
}

// In French the show reads the French folder's pack (the English one is not
// there) and lays its first title's pieces side by side, centred; the
// survival rows count in the 8-bit table's word for wins.
TEST_F(RankingShow, TheChosenLanguageLoadsItsOwnPackAndWords) {
    kdcs::GetKDCSInfo().language = 3;
    GetSaveImage().Reset();
    GetSaveImage().Unpack();
    std::vector<std::string> texts(435, "-");
    texts[434] = "VICTOIRES";
    const kit::Bytes table = kit::WriteMessageTable(texts);
    kdcs::GetAsciiMessageData().SetMessageFile(table.data(), table.size());
    ASSERT_EQ(texts.size(), kdcs::GetAsciiMessageData().Build(nullptr));
    std::string survivalRow;
    const kit::MenuLayout layout = kit::MakeRankingLayout(LanguageTexts(3));
    Serve(layout, "data/menu/menu_fra");
    std::vector<float> xs;
    float centre = 0.0f;
    int32_t count = 0;
    const int32_t* letters = CMenuRanking::TitleLetters(0, &count);
    const Run run = Play([&](CMenuRanking* show, uint32_t frame) {
        if (show->Page() == 2 && survivalRow.empty()) survivalRow = show->Item(3)->GetLabelText();
        // The places are taken once, from frame 30 on, and a filled xs keeps later frames from
        // adding to them.
        if (show->Page() != 0 || frame < 30 || !xs.empty()) return;
        for (int32_t k = 0; k < count; ++k) {
            const CMenuSpriteTask* item = show->Item(CMenuRanking::kTitleFirstItem + k);
            ASSERT_NE(nullptr, item);
            EXPECT_TRUE(item->IsVisible()) << k;
            xs.push_back(item->WorldX());
        }
        // A title item the first title leaves where the layout put it.
        centre = show->Item(CMenuRanking::kTitleFirstItem + 9)->WorldX();
    });
    // Cleared before the checks, since a failed ASSERT would return with the global table still
    // set from this test's local bytes.
    kdcs::GetAsciiMessageData().Clear();
    EXPECT_EQ(SequenceId::CorpLogo, run.next);
    ASSERT_EQ(size_t(count), xs.size()) << "page 0 drew its title";
    auto width = [&](int32_t k) { return float(layout.compose.at(size_t(letters[k] - 5)).width); };
    float total = 0.0f;
    for (int32_t k = 0; k < count; ++k) total += width(k);
    // Neighbouring centres lie half of each width apart: pieces 40 and 60 wide have centres 50
    // apart.
    for (int32_t k = 1; k < count; ++k) EXPECT_FLOAT_EQ(xs[size_t(k - 1)] + (width(k - 1) + width(k)) / 2.0f, xs[size_t(k)]) << k;
    // The centre comes from the tenth title item, which a title of five pieces does not move.
    // Pieces 40 and 60 wide around 640 would span 590 to 690, so the first centre would be 640 -
    // 50 + 20 = 610.
    EXPECT_FLOAT_EQ(centre - total / 2.0f + width(0) / 2.0f, xs[0]) << "centred";
    EXPECT_NE(std::string::npos, survivalRow.find(" VICTOIRES")) << survivalRow;
}

}  // namespace

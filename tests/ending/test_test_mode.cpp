// The operator test mode driven through its held input bits on the null
// device: decide is ignored on the main menu's first five frames, a held
// direction repeats, free play hides the coin items, and the continue fee
// follows the coins per credit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "arcade/testmode/ConfigMenu.h"
#include "engine/NextFile.h"
#include "engine/NextSequence.h"
#include "tests/support/ServedArchive.h"

namespace {

// Steps the menu through whole frames by writing a button mask that the menu reads through the
// pointer it was given. SetUp saves the global game options, resets them, creates the menu and
// runs empty frames until the main page is current. The tests then press buttons with Frame, Tap
// or Open and check page, cursor and item texts. TearDown deletes the sequences first and then
// puts the saved options back, so changed settings do not reach other tests.
class TestMode : public ::testing::Test {
protected:
    void SetUp() override {
        CNextSequence::DeleteAll();
        // The menu waits for an idle loader before its main menu.
        archive_.Add("data/none.bin", kit::Bytes{1, 2, 3, 4});
        ASSERT_TRUE(archive_.Start());
        options_ = GetGameOptions();
        GetGameOptions().SetDefaults();
        const SystemConfig& s = GetGameOptions().system;
        // Selection 1 takes the second layout row and other values take the first, so the decide
        // bits follow the default options instead of fixed numbers.
        const KeyMap& row = s.layouts[0][s.layoutSelection[0] == 1 ? 1 : 0];
        decideA_ = row.slot[0], decideB_ = row.slot[1];
        // The first test alternates the two bits to make a fresh press each frame; equal bits
        // would look like one held button.
        ASSERT_NE(decideA_, decideB_);
        menu_ = static_cast<CConfigMenuSequence*>(CConfigMenuSequence::Create());
        CNextSequenceTop::Current()->InsertAfter(menu_);
        menu_->SetHeldForTest(&held_);
        for (int f = 0; f < 10 && menu_->CurrentPage() != CConfigMenuSequence::kMain; ++f) Frame(0);
        ASSERT_EQ(CConfigMenuSequence::kMain, menu_->CurrentPage());
    }
    void TearDown() override {
        CNextSequence::DeleteAll();
        GetGameOptions() = options_;
    }
    void Frame(uint32_t held) {
        held_ = held;
        CNextSequenceTop::Static().RunAll();
    }
    // The empty second frame releases the button, so the next Tap counts as a new press and not as
    // a repeat.
    void Tap(int bit) {
        Frame(1u << bit);
        Frame(0);
    }
    void Open(int entry) {
        Frame(0);
        // Together with the frame above this makes seven idle frames, more than the five on which
        // decide is ignored.
        for (int i = 0; i < 6; ++i) Frame(0);  // past the first frames
        for (int i = 0; i < entry; ++i) Tap(InputBits::Down);
        Tap(decideA_);
    }
    kdtest::ServedArchive archive_{"testmode"};
    GameOptions options_;
    CConfigMenuSequence* menu_ = nullptr;
    uint32_t held_ = 0;
    int decideA_ = 0, decideB_ = 0;
};

TEST_F(TestMode, DecideOnTheMainMenusFirstFiveFramesIsIgnoredAndOnTheSixthOpens) {
    // Two decide buttons in turn: each frame is a fresh press.
    for (int k = 1; k <= 5; ++k) {
        // Odd frames press A and even ones B, ending with A on frame 5, so B on the sixth is a new
        // press too.
        Frame(1u << (k % 2 ? decideA_ : decideB_));
        EXPECT_EQ(CConfigMenuSequence::kMain, menu_->CurrentPage()) << "main-menu frame " << k;
    }
    Frame(1u << decideB_);
    EXPECT_EQ(CConfigMenuSequence::kScreen, menu_->CurrentPage()) << "the sixth frame opens SCREEN ADJUSTMENT";
    Frame(0);
    EXPECT_TRUE(menu_->GridShown());
}

TEST_F(TestMode, AHeldDirectionMovesOnThePressThe34thFrameAndEveryFourth) {
    // Frame 42 is the very frame of the fourth move, so a repeat that came one frame late would
    // leave the cursor at 3.
    for (int k = 1; k <= 42; ++k) Frame(1u << InputBits::Down);
    EXPECT_EQ(4, menu_->Cursor()) << "moves at frames 1, 34, 38 and 42";
    EXPECT_EQ("[ TEST MODE ]", menu_->Title());
}

TEST_F(TestMode, FreePlayShowsFourItemsAndDownFromCoinSettingLandsOnContinuePlay) {
    Open(3);
    ASSERT_EQ(CConfigMenuSequence::kSystem, menu_->CurrentPage());
    EXPECT_EQ(7u, menu_->ShownItems().size());
    Tap(InputBits::Right);
    Tap(InputBits::Right);
    EXPECT_EQ("FREE PLAY", menu_->ValueText(0));
    const std::vector<std::string> shown = menu_->ShownItems();
    EXPECT_EQ((std::vector<std::string>{"COIN SETTING", "CONTINUE PLAY", "ATTRACT SOUND", "RETURN"}), shown);
    Tap(InputBits::Down);
    // The cursor keeps its index in the full list of seven, so stepping over the three hidden
    // items goes from 0 straight to 4.
    EXPECT_EQ(4, menu_->Cursor()) << "CONTINUE PLAY";
    Tap(InputBits::Up);
    EXPECT_EQ(0, menu_->Cursor()) << "back on COIN SETTING";
    EXPECT_EQ(0, GetGameOptions().system.operationMode) << "only a working copy until saved";
}

TEST_F(TestMode, TwoCoinsOfferTheFeesZeroAndOneAndOneCoinPutsItBackToZero) {
    Open(3);
    Tap(InputBits::Down);
    Tap(InputBits::Right);
    EXPECT_EQ("2COINS", menu_->ValueText(1));
    Tap(InputBits::Down);
    Tap(InputBits::Down);
    EXPECT_EQ("SAME AS PLAY FEE", menu_->ValueText(3));
    Tap(InputBits::Right);
    EXPECT_EQ("1COIN", menu_->ValueText(3));
    Tap(InputBits::Right);
    EXPECT_EQ("SAME AS PLAY FEE", menu_->ValueText(3)) << "wraps after the one fee below the play fee";
    // Sets the fee to 1COIN again, so that the reset checked at the end is a visible change.
    Tap(InputBits::Right);
    Tap(InputBits::Up);
    Tap(InputBits::Up);
    Tap(InputBits::Left);
    EXPECT_EQ("1COIN", menu_->ValueText(1));
    EXPECT_EQ("SAME AS PLAY FEE", menu_->ValueText(3)) << "changing COIN resets the fee";
}

TEST_F(TestMode, LeavingTheGameConfigurationWithTestKeepsTheRules) {
    Open(4);
    ASSERT_EQ(CConfigMenuSequence::kGame, menu_->CurrentPage());
    Tap(InputBits::Right);
    EXPECT_EQ("HARD", menu_->ValueText(0));
    Tap(16);  // TEST
    EXPECT_EQ(CConfigMenuSequence::kMain, menu_->CurrentPage());
    // HARD is stored as 2, and it reaches the global options with no separate save press.
    EXPECT_EQ(2, GetGameOptions().rules.difficulty);
}

}  // namespace

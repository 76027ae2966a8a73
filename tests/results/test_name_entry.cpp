// The name entry on no device, driven through the game's menu input
// records: the time limit, the end and delete marks, the sounds and the
// refused names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/results/NameEntry.h"
#include "tests/widgets/WidgetHarness.h"

namespace {

using kdcs::result::NameEntryTask;
using wtest::Bit;

// Bit numbers in the menu input record; Tap turns one into a held mask with Bit.
constexpr int kUp = 0, kDown = 1, kConfirm = 6;

// Gives the tests a running entry on device 0 with room for four letters, a limit of 60 seconds
// and two refused words.
class NameEntry : public ::testing::Test {
protected:
    // The settings go in before Start. The one frame run afterwards brings the entry to kTyping,
    // and the time-limit test counts its frames from there.
    void SetUp() override {
        entry = NameEntryTask::Create(harness.Manager(), &harness.head, 10, 7);
        ASSERT_NE(nullptr, entry);
        entry->SetDevice(0);
        entry->SetMaxLength(4);
        entry->SetTimeLimit(60);
        entry->AddRefusedWord("AAAA");
        entry->AddRefusedWord("KKKK");
        entry->Start();
        harness.Frame();
        ASSERT_EQ(NameEntryTask::kTyping, entry->GetState());
    }
    // One frame with the button held, then one with nothing held, so that a second tap of the same
    // button is a new press. A tap therefore uses up two frames of the time limit.
    void Tap(int bit) {
        harness.Frame(Bit(bit));
        harness.Frame();
    }
    // Steps down (or up) to the character and confirms it.
    void Type(char c) {
        // The character must be in the set, as strchr gives null otherwise and the loop has no
        // limit. The target is its index: for 'K', 10, so from 'A' ten taps down and the confirm
        // take 22 frames.
        const int target = static_cast<int>(std::strchr(NameEntryTask::kCharacterSet, c) - NameEntryTask::kCharacterSet);
        while (entry->CandidateIndex() != target) Tap(target > entry->CandidateIndex() ? kDown : kUp);
        Tap(kConfirm);
    }
    std::string Name() {
        char name[8] = {};
        entry->GetName(name, sizeof name);
        return name;
    }
    // A decided entry still runs for some frames before it is finished, so the tests wait here
    // before they read the name.
    void Finish() { harness.Until([&] { return entry->GetState() == NameEntryTask::kFinished; }, 200); }

    wtest::Harness harness;
    NameEntryTask* entry = nullptr;
};

TEST_F(NameEntry, WithNoInputTheEntryEndsAfterSixtySecondsAndOneFrameWithTheDefaultName) {
    // The start frame ran; 3600 typing frames later the entry still runs.
    for (int f = 0; f < 60 * 60; ++f) harness.Frame();
    EXPECT_EQ(NameEntryTask::kTyping, entry->GetState()) << "3600 frames are within the limit";
    harness.Frame();
    EXPECT_EQ(NameEntryTask::kDecided, entry->GetState()) << "frame 3601 ends it";
    Finish();
    // Nothing was typed, so the time-out has no letters to keep and the default name takes their
    // place.
    EXPECT_EQ(NameEntryTask::kDefaultName, Name());
    EXPECT_EQ(3u, std::strlen(NameEntryTask::kDefaultName));
    for (const char* c = NameEntryTask::kDefaultName; *c; ++c) EXPECT_TRUE(*c >= 'A' && *c <= 'Z');
}

TEST_F(NameEntry, ATimeOutKeepsTheLettersTyped) {
    Type('K');
    Type('D');
    // 3700 leaves room beyond the 3601 frames after which the entry ends by itself. No end mark is
    // confirmed here.
    harness.Until([&] { return entry->GetState() != NameEntryTask::kTyping; }, 3700);
    Finish();
    EXPECT_EQ("KD", Name());
}

TEST_F(NameEntry, TheFourthLetterMakesTheCandidateTheEndMarkAndOneMoreConfirmEnds) {
    for (char c : std::string("ABCD")) Type(c);
    EXPECT_EQ(4, entry->Length());
    EXPECT_EQ('$', entry->Candidate());
    // At full length up and down only toggle the two marks.
    Tap(kUp);
    EXPECT_EQ('#', entry->Candidate());
    Tap(kDown);
    EXPECT_EQ('$', entry->Candidate());
    // Drops the sounds of the typing and of the two steps, so that the list compared below holds
    // what the last confirm played.
    wtest::Sounds().clear();
    Tap(kConfirm);
    EXPECT_EQ(NameEntryTask::kDecided, entry->GetState());
    Finish();
    EXPECT_EQ("ABCD", Name());
    EXPECT_EQ((std::vector<int32_t>{9}), wtest::Sounds()) << "ending plays no cursor sound, the decision 9";
}

TEST_F(NameEntry, DeleteAtLengthZeroChangesNothingButStillSounds) {
    // '#' is one step up from 'A'.
    Tap(kUp);
    ASSERT_EQ('#', entry->Candidate());
    wtest::Sounds().clear();
    Tap(kConfirm);
    EXPECT_EQ(0, entry->Length());
    EXPECT_EQ('#', entry->Candidate());
    EXPECT_EQ((std::vector<int32_t>{5}), wtest::Sounds());
}

// Deleting takes the length from 3 to 2 and offers the removed character again, so the candidate
// goes back from '#' to '.'.
TEST_F(NameEntry, DeleteAfterABDotMakesTheDotTheCandidateAndKeepsAB) {
    for (char c : std::string("AB.")) Type(c);
    Type('#');
    EXPECT_EQ(2, entry->Length());
    EXPECT_EQ('.', entry->Candidate());
    EXPECT_EQ(std::string("AB"), entry->Name());
    EXPECT_GE(entry->BlinkCounter(), NameEntryTask::kShownBlink) << "the candidate is hidden a while after a delete";
    Type('$');
    Finish();
    EXPECT_EQ("AB", Name());
}

TEST_F(NameEntry, RefusedNamesBecomeTheDefaultNameAndShorterOnesStay) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    for (const Case& c : {Case{"AAAA", NameEntryTask::kDefaultName}, Case{"KKKK", NameEntryTask::kDefaultName},
                          Case{"AAA", "AAA"}, Case{"KKK", "KKK"}}) {
        SCOPED_TRACE(c.typed);
        // The same entry is started again for each case; the refused words added in SetUp stay in
        // force.
        entry->Start();
        harness.Frame();
        for (const char* p = c.typed; *p; ++p) Type(*p);
        // After four letters the candidate is already the end mark, so a bare confirm ends the
        // entry. "AAA" has to step to '$' first, and is kept because just the full "AAAA" is
        // refused.
        if (entry->Length() < 4) Type('$');
        else Tap(kConfirm);
        Finish();
        EXPECT_EQ(c.stored, Name());
    }
    entry->AddRefusedWord("AAAA");
    EXPECT_EQ(2u, entry->RefusedWordCount()) << "a listed word is not added twice";
}

TEST_F(NameEntry, ThePlaceLineTakesItsMessageByPlace) {
    struct Case {
        int place;
        const char* line;
    };
    for (const Case& c : {Case{1, "1st"}, Case{2, "2nd"}, Case{3, "3rd"}, Case{5, "5th"}, Case{20, "20th"}}) {
        entry->SetPlace(c.place);
        harness.Frame();
        ASSERT_EQ(1, entry->PlaceFont()->QueuedCount()) << c.place;
        EXPECT_STREQ(c.line, entry->PlaceFont()->GetLine(0)->text) << c.place;
    }
    // A place of -1 takes away the line that the loop's last case, 20, had queued.
    entry->SetPlace(-1);
    harness.Frame();
    EXPECT_EQ(0, entry->PlaceFont()->QueuedCount()) << "no place, no line";
}

TEST_F(NameEntry, GetNameCopiesTheTerminatorAndNoMore) {
    for (char c : std::string("XY")) Type(c);
    Type('$');
    Finish();
    char name[8];
    // The filler shows which bytes GetName writes: with a maximum length of 4 it fills five, "XY"
    // and three zeros, and leaves the sixth at 0x55 although the buffer has room for eight.
    std::memset(name, 0x55, sizeof name);
    entry->GetName(name, sizeof name);
    EXPECT_EQ(0, std::memcmp("XY\0\0\0", name, 5));
    EXPECT_EQ(0x55, static_cast<uint8_t>(name[5])) << "maximum length + 1 bytes";
}

}  // namespace

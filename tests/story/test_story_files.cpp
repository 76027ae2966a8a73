// The story's file names by character, language and scene, and a scene's
// resources read through the loader.
#include <gtest/gtest.h>

#include "story/StoryResources.h"
#include "tests/support/ServedArchive.h"
#include "tools/kit/MessageWriter.h"
#include "tools/kit/StoryPackWriter.h"

using namespace kdcs::event;

namespace {

TEST(StoryFiles, NamesByLanguageCharacterAndScene) {
    // Language 3 takes the "eng" name window, while its messages and fonts are the "fra" ones.
    EXPECT_STREQ("namewindow_eng.evt", NameWindowFile(3));
    EXPECT_STREQ("namewindow.evt", NameWindowFile(0));
    EXPECT_EQ("yu_message_fra.bin", StoryMessageFile(0, 3));
    EXPECT_EQ("font_fra.dds", StoryFontPicture(3));
    EXPECT_EQ("font_fra.abc", StoryFontGlyphs(3));
    EXPECT_EQ("hr_message_kor.bin", StoryMessageFile(13, 6));
    // Character 1 gives "hi", kind 1 "s", number 10 is written 99 and letter 2 gives "l".
    EXPECT_EQ("hi\\s99l.bin", VoiceBankName(1, 1, 10, 2));
    EXPECT_EQ("yu\\m03b.bin", VoiceBankName(0, 0, 3, 1));
    EXPECT_STREQ("dnight.lua", StoryScriptName(10));
    EXPECT_STREQ("yusya.lua", StoryScriptName(99)) << "an index outside the table reads as 0";
    EXPECT_EQ("boss.bin", PortraitPictureName(13));
    // 30 still has a portrait and 31 gives an empty name. Script names behave differently and fall
    // back to entry 0.
    EXPECT_EQ("assassin.bin", PortraitPictureName(30));
    EXPECT_EQ("", PortraitPictureName(31));
    EXPECT_EQ("cg_07.dds", PictureName(7));
    EXPECT_EQ("", PictureName(19));
}

TEST(StoryFiles, TheLoadStepReadsTheWindowsAndScriptsAndADamagedWindowStaysEmpty) {
    kdtest::ServedArchive archive("storyfiles");
    for (const kit::StoryCommonFile& f : kit::MakeStoryWindowFiles()) {
        kit::Bytes bytes = f.bytes;
        // The comma joins both changes into one statement, so both apply to frameup.evt alone.
        if (f.name == "frameup.evt") bytes[bytes.size() / 2] ^= 0xFF, bytes[40] = 0xEE;  // damaged
        ASSERT_TRUE(archive.Add("data/story/common/" + f.name, bytes));
    }
    const std::string script = "function Main00A() end";
    ASSERT_TRUE(archive.Add("data/story/script/hime.lua", kit::Bytes(script.begin(), script.end())));
    ASSERT_TRUE(archive.Add("data/story/font/hi_message_fra.bin",
                            kit::WriteUnicodeMessageTable({u"Bonjour", u"Au revoir"})));
    ASSERT_TRUE(archive.Start());
    StoryResourceSet set;
    set.Attach(1, 3);
    int steps = 0;
    // LoadStep answers true once all is settled and is called again until then, with WaitIdle
    // letting the pending reads finish in between. The limit of 10000 turns a load that never
    // settles into a failed check and not a hang.
    while (!set.LoadStep() && steps < 10000) {
        NextFile::WaitIdle();
        ++steps;
    }
    ASSERT_TRUE(set.IsLoaded()) << "a missing script library does not hold the load up";
    EXPECT_EQ(static_cast<int32_t>(script.size()), set.File(StoryResourceSet::kScriptSlot).size);
    // No script library was added to the archive, so its slot stays empty although the set counts
    // as loaded.
    EXPECT_EQ(nullptr, set.File(StoryResourceSet::kLibrarySlot).data);
    // Build answers false here, yet the windows that could be read are ready afterwards. A caller
    // cannot take false to mean that nothing was built.
    EXPECT_FALSE(set.Build(nullptr));
    EXPECT_TRUE(set.Window(StoryResourceSet::kMainWindow).IsLoaded());
    EXPECT_TRUE(set.Window(StoryResourceSet::kNameWindow).IsLoaded()) << "namewindow_eng.evt for language 3";
    EXPECT_TRUE(set.Window(StoryResourceSet::kFrameDown).IsLoaded()) << "the files after a damaged one are built";
    EXPECT_FALSE(set.Window(StoryResourceSet::kFrameUp).IsLoaded());
    EXPECT_EQ(nullptr, set.File(StoryResourceSet::kMainWindow).data) << "parsed files give their buffers back";
    ASSERT_EQ(2u, set.Messages().GetCount()) << "hi_message_fra.bin for character 1 in language 3";
    // Messages count from 0, so 1 is "Au revoir".
    EXPECT_EQ(u'A', set.Messages().GetMessage(1)[0]);
}

}  // namespace

// Fighter resource paths, and the sample fighter's files where they say.
#include <string>

#include <gtest/gtest.h>

#include "actor/CharaResource.h"
#include "tools/mkfighter/SampleFighter.h"

namespace {

// Checks the functions that build fighter data paths, then holds them against the list of files
// the sample-fighter generator reports, so the two cannot drift apart unnoticed. The functions
// take a fighter index with a variant, a bank or flags; folders end in a slash, so a file name is
// joined by plain concatenation. The bad indexes and variants tried here give an empty string, not
// an error. The last test builds the model and the motion pack in memory and reads them with the
// engine's own loaders.
TEST(CharaPath, Folders) {
    // Fighters 10 and 14 share the folder dnight, yet variant 3 is p4 for one and boss for the
    // other. The dog paths exist for 11, while asking 0 for one gives an empty string.
    struct Case {
        std::string got, expected;
    } cases[] = {
        {CharaPath::Folder(0, false), "data/chara/yusya/"},
        {CharaPath::Folder(11, true), "data/chara/necro/dog/"},
        {CharaPath::Folder(0, true), ""},
        {CharaPath::Folder(15, false), ""},
        {CharaPath::Folder(-1, false), ""},
        {CharaPath::ModelFile(14, false), "boss.nxb"},
        {CharaPath::ModelFile(11, true), "dog.nxb"},
        {CharaPath::VariantFolder(14, 3, false), "data/chara/dnight/model/boss/"},
        {CharaPath::VariantFolder(10, 3, false), "data/chara/dnight/model/p4/"},
        {CharaPath::VariantFolder(0, 7, false), ""},
        {CharaPath::VariantFolder(0, -1, false), ""},
        {CharaPath::FaceFolder(11, 0, true), "data/chara/necro/dog/model/p1/face/"},
        {CharaPath::MotionFolder(1, false), "data/chara/hime/motion/"},
        {CharaPath::ScriptFolder(11, true), "data/chara/necro/dog/script/"},
        {CharaPath::SeFolder(5), "data/chara/gunner/se/"},
        {CharaPath::ScriptFile(0, false, false, false), "yusya.kro"},
        {CharaPath::ScriptFile(11, true, false, true), "dog.krt"},
        {CharaPath::ScriptFile(3, false, false, true), ""},
        {CharaPath::SeFile(0, 2), "02.bin"},
        {CharaPath::SeFile(0, 123), "123.bin"},
        {CharaPath::AppendFolder("data/x/", "y"), "data/x/y/"},
        {CharaPath::AppendFolder("", "y"), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.got);
}

// With the third argument set, ScriptFile gives a whole path instead of a bare name. Its front
// depends on where the tests are started, so only the tail is compared.
TEST(CharaPath, ScriptFileWithStartDirectory) {
    const std::string path = CharaPath::ScriptFile(0, false, true, false);
    const std::string tail = "data/chara/yusya/script/yusya.kro";
    // This must be an ASSERT: for a shorter path the subtraction below would wrap around and
    // substr would throw.
    ASSERT_GE(path.size(), tail.size());
    EXPECT_EQ(tail, path.substr(path.size() - tail.size()));
}

TEST(CharaPath, PathsStayValid) {
    // Each call gives its own string: earlier results are never overwritten.
    const std::string a = CharaPath::Folder(1, false);
    const std::string b = CharaPath::Folder(2, false);
    const std::string c = CharaPath::Folder(3, false);
    EXPECT_EQ("data/chara/hime/", a);
    EXPECT_EQ("data/chara/souryo/", b);
    EXPECT_EQ("data/chara/wizard/", c);
    // A long folder is extended without limit.
    const std::string deep = CharaPath::AppendFolder(std::string(1000, 'd'), "e");
    // 1000 characters, 1 for the name and 1 for the closing slash; no slash is put between folder
    // and name.
    EXPECT_EQ(1002u, deep.size());
}

TEST(SampleFighter, FilesLieWhereTheLoaderLooks) {
    std::vector<std::string> expected;
    for (int v = 0; v < CharaPath::kVariantCount; ++v)
        expected.push_back(CharaPath::VariantFolder(0, v, false) + CharaPath::ModelFile(0, false));
    expected.push_back(CharaPath::MotionFolder(0, false) + CharaPath::MotionFileName());
    // The banks lie in the script folder, not in the one SeFolder names; SeFile gives only the
    // names 00.bin to 03.bin.
    for (int bank = 0; bank < 4; ++bank) expected.push_back(CharaPath::ScriptFolder(0, false) + CharaPath::SeFile(0, bank));
    std::vector<std::string> got;
    for (const fighter::OutputFile& f : fighter::Files()) got.push_back(f.path);
    // Vectors compare element by element, so the order counts too: models by variant, the motion
    // file, then the banks.
    EXPECT_EQ(expected, got);
}

}  // namespace

#include "engine/NextBlob.h"
#include "engine/NextModel.h"

namespace {

TEST(SampleFighter, ModelAndMotionPackRead) {
    const kit::Bytes model = fighter::ModelFile();
    CNextAffModelManager m;
    ASSERT_EQ(0, m.CreateFromNxb(nullptr, 0, model.data(), model.size()));
    EXPECT_EQ(static_cast<int32_t>(fighter::kHand), m.Kinetic().FindBone("hand"));
    EXPECT_EQ(static_cast<uint32_t>(fighter::kBoneCount), m.Kinetic().GetBoneCount());

    kit::Bytes pack = fighter::MotionPack();
    const NextBlob::View view = NextBlob::Relocate(pack.data(), pack.size());
    ASSERT_TRUE(view);
    // PosedFighter depends on this layout: it divides the count by 4 and reads the sets of motion
    // m at n + m, 2n + m and 3n + m.
    EXPECT_EQ(4 * fighter::Motions().size(), view.Count()) << "motions, attack sets, body sets, events";
}

}  // namespace

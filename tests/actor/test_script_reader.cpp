// The compiled-script reader: binding, validation of untrusted images, the
// section search and the cursors.
#include <cstring>

#include "ActorTestUtil.h"

using namespace actortest;

namespace {

// The sections are written as B, A, AB although the image's table has to be sorted, so lookups
// work only if compiling puts them in order. "A" is also a prefix of "AB", which catches a search
// that compares only part of the key. Only A has loop commands.
const char* kThreeActions =
    "Action \"B\" {\nin {\n_SetAttackID(2);\n}\n}\n"
    "Action \"A\" {\nin {\n_SetAttackID(1);\n}\nloop {\nSECommon(1);\nSECommon(2);\n}\n}\n"
    "Action \"AB\" {\nin {\n_SetAttackID(3);\n}\n}\n";

class ScriptReader : public ActorTest {
protected:
    void SetUp() override {
        ActorTest::SetUp();
        // Validation results live in a registry shared by the whole process. Without this reset, a
        // buffer allocated at an address used by an earlier test could meet that test's entry.
        ForgetValidatedKroImages();
    }
};

TEST_F(ScriptReader, FindsEverySectionAndKeepsCursorsOnAMiss) {
    Script s(kThreeActions);
    ASSERT_NE(nullptr, s.script);
    EXPECT_EQ(kNotEntryKey, s.script->GetCurrentName()) << "nothing selected after Create";
    for (const char* name : {"A", "B", "AB"}) {
        EXPECT_TRUE(s.script->Has(name)) << name;
        ASSERT_EQ(0, s.script->Select(name)) << name;
        EXPECT_EQ(ActionKey(name), s.script->GetCurrentName());
    }
    // Copied by value because GetLoopCursor returns a pointer to the script's own cursor;
    // comparing through that pointer after the miss would compare the cursor with itself.
    const ScriptCursor loop = *s.script->GetLoopCursor();
    EXPECT_FALSE(s.script->Has("C"));
    EXPECT_EQ(-1, s.script->Select("C"));
    EXPECT_EQ(kNotEntryKey, s.script->GetCurrentName());
    EXPECT_EQ(loop.begin, s.script->GetLoopCursor()->begin) << "a missing key keeps the old lists";
}

TEST_F(ScriptReader, BindsOnceAndSharesTheLists) {
    Bytes image = Compile(kThreeActions);
    ASSERT_EQ(0, std::memcmp(image.data(), "KRO ", 4));
    CKDScript* first = CKDScript::Create(image.data(), image.size());
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0, std::memcmp(image.data(), "kro ", 4)) << "the image carries the bound mark";
    // Taken after the first bind so that it already holds the lower-case mark; the later
    // comparison then shows that a second bind writes nothing at all.
    const Bytes marked = image;
    const size_t registered = GetValidatedKroImageCount();
    CKDScript* second = CKDScript::Create(image.data(), image.size());
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(registered, GetValidatedKroImageCount()) << "the second bind reuses the validation";
    EXPECT_EQ(marked, image) << "binding never rewrites offsets";
    // Equal begin pointers show that both scripts walk the same bytes inside the image, so the
    // buffer has to outlive every script bound to it.
    first->Select("A");
    second->Select("A");
    EXPECT_EQ(first->GetLoopCursor()->begin, second->GetLoopCursor()->begin);
    delete first;
    delete second;
}

// The sound half matters to the second half: since the mark alone is accepted, the null result
// further down must come from the bad opcode.
TEST_F(ScriptReader, ImageThatArrivesMarkedIsValidatedLikeAnyOther) {
    Bytes good = Compile(kThreeActions);
    std::memcpy(good.data(), "kro ", 4);
    CKDScript* s = CKDScript::Create(good.data(), good.size());
    EXPECT_NE(nullptr, s) << "a sound image with the lower-case magic binds";
    delete s;

    Bytes bad = Compile(kThreeActions);
    std::memcpy(bad.data(), "kro ", 4);
    kro::WriteU32(bad.data() + 16, 200);  // the Initialize list's opcode
    EXPECT_EQ(nullptr, CKDScript::Create(bad.data(), bad.size())) << "the mark is no proof";
}

TEST_F(ScriptReader, ChangedBytesAtAValidatedAddressAreCheckedAgain) {
    Bytes image = Compile(kThreeActions);
    delete CKDScript::Create(image.data(), image.size());
    // Address and size stay the same and the image already carries the mark, so only a check that
    // depends on the contents can notice this edit.
    kro::WriteU32(image.data() + 20, 3);  // the Initialize Terminate's count
    EXPECT_EQ(nullptr, CKDScript::Create(image.data(), image.size()));
}

struct Corruption {
    const char* label;
    KroError expected;
    void (*apply)(Bytes&);
};

uint32_t TableAt(const Bytes& b) { return kro::ReadU32(b.data() + 8); }
// Table entries are 32 bytes, with list offsets starting at byte 8. Section 2, list 2 is therefore
// read at table + 64 + 8 + 8 = table + 80. The entry must still be inside the buffer, so call this
// before shrinking the image.
uint32_t SectionList(const Bytes& b, int section, int list) {
    return kro::ReadU32(b.data() + TableAt(b) + 32 * section + 8 + 4 * list);
}

// Each row damages a fresh image and names the first error expected from it. The overflowing count
// is chosen for its product: 0x80000000 entries of 32 bytes make 2^36, which wraps to 0 in 32 bits
// and would seem to fit.
const Corruption kCorruptions[] = {
    {"shorter than the header", KroError::TooSmall, [](Bytes& b) { b.resize(15); }},
    {"wrong magic", KroError::Magic, [](Bytes& b) { b[0] = 'X'; }},
    {"wrong version", KroError::Version, [](Bytes& b) { kro::WriteU32(b.data() + 4, 0x101); }},
    {"table past the end", KroError::TableOutside, [](Bytes& b) { kro::WriteU32(b.data() + 8, uint32_t(b.size())); }},
    {"table inside the header", KroError::TableOutside, [](Bytes& b) { kro::WriteU32(b.data() + 8, 8); }},
    {"count overflowing the table", KroError::TableOutside, [](Bytes& b) { kro::WriteU32(b.data() + 12, 0x80000000u); }},
    {"table out of order", KroError::TableUnsorted,
     [](Bytes& b) {
         // Whole entries are swapped, so each key keeps its own valid list offsets and the order
         // is the only thing wrong.
         uint8_t* t = b.data() + TableAt(b);
         uint8_t tmp[32];
         std::memcpy(tmp, t, 32);
         std::memcpy(t, t + 32, 32);
         std::memcpy(t + 32, tmp, 32);
     }},
    {"list offset past the end", KroError::ListOutside,
     [](Bytes& b) { kro::WriteU32(b.data() + TableAt(b) + 8, uint32_t(b.size()) + 64); }},
    {"list offset misaligned", KroError::ListOutside,
     [](Bytes& b) { kro::WriteU32(b.data() + TableAt(b) + 8, SectionList(b, 0, 0) + 2); }},
    {"list offset in the header", KroError::ListOutside, [](Bytes& b) { kro::WriteU32(b.data() + TableAt(b) + 16, 4); }},
    {"opcode out of range", KroError::BadOpcode,
     [](Bytes& b) { kro::WriteU32(b.data() + SectionList(b, 0, 0), 77); }},
    {"count unlike its opcode's", KroError::BadSize,
     [](Bytes& b) { kro::WriteU32(b.data() + SectionList(b, 0, 0) + 4, 8); }},
    {"last list cut short", KroError::ListOutside, [](Bytes& b) { b.resize(SectionList(b, 2, 2) + 4); }},
    {"list cut after its first instruction", KroError::NoTerminator,
     [](Bytes& b) { b.resize(SectionList(b, 0, 2) + 12); }},
    {"Terminate turned into a wait", KroError::NoTerminator,
     [](Bytes& b) {
         // The last list's Terminate becomes a zero-length WaitMotion: the
         // walk runs to the end of the image.
         const uint32_t last = SectionList(b, 2, 2);
         // Eight bytes keep the opcode and count words. Only the opcode is then replaced, so the
         // old count stays and the walk steps to last + 8, exactly the end, without meeting a
         // Terminate.
         b.resize(last + 8);
         kro::WriteU32(b.data() + last, 12);
     }},
};

TEST_F(ScriptReader, BadImagesGiveNoScript) {
    for (const Corruption& c : kCorruptions) {
        Bytes image = Compile(kThreeActions);
        c.apply(image);
        const KroError got = ValidateKroImage(image.data(), image.size());
        // Comparing texts makes a failure readable, and the std::string on one side forces a
        // comparison of characters instead of pointers.
        EXPECT_EQ(KroErrorText(c.expected), std::string(KroErrorText(got))) << c.label;
        EXPECT_EQ(nullptr, CKDScript::Create(image.data(), image.size())) << c.label;
    }
    EXPECT_EQ(nullptr, CKDScript::Create(nullptr, 0));
    EXPECT_EQ(KroError::Null, ValidateKroImage(nullptr, 0));
}

TEST_F(ScriptReader, ScriptWithoutActionsFindsNothing) {
    Script s("");
    ASSERT_NE(nullptr, s.script);
    EXPECT_EQ(0u, s.script->Data().count);
    EXPECT_EQ(-1, s.script->Select("Stand0"));
    // Calls the search directly with a count of 0, which must give a miss without relying on any
    // entry being present at the table offset.
    EXPECT_EQ(-1, FindScriptEntry(s.image.data() + s.script->Data().table, 0, "Stand0"));
}

TEST_F(ScriptReader, SavedLoopCursorComesBackWithItsIndex) {
    Script s(kThreeActions);
    ASSERT_EQ(0, s.script->Select("A"));
    ScriptCursor* loop = s.script->GetLoopCursor();
    s.script->SaveLoopCursor();
    // The expected values are copied out because loop points at the live cursor. Both fields are
    // then changed, so a restore that brought back only the position would leave index at 5 and
    // fail.
    const ScriptCursor saved = *loop;
    loop->current += 12;
    loop->index = 5;
    s.script->RestoreLoopCursor();
    EXPECT_EQ(saved.current, loop->current);
    EXPECT_EQ(saved.index, loop->index);
}

}  // namespace

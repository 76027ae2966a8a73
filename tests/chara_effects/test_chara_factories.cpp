// The character effect factories: the switch's classes and stored indexes,
// each key table row giving its class (or, until the class is built, the
// plain effect and one "not built" line), the member rule, and keys no
// table lists.
#include <gtest/gtest.h>

#include <set>
#include <typeinfo>
#include <string>
#include <vector>

#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/DnightEffects.h"
#include "chara_effects/WizardEffects.h"
#include "effects/EffectSetFile.h"
#include "effects/EffectTaskGroup.h"
#include "effects/EffectScene.h"
#include "engine/NextDebug.h"
#include "tests/effects/EffectTestUtil.h"

using namespace fxtest;

namespace {

// Checks which class a character index and key lead to, by two routes: debug lines that name a
// class not built, and casts of the effect that was made. While a Lines object lives, its hook
// copies each debug text into this vector, and ClassesMade reads the class names out of it after
// making a one-entry set's effect. The tables behind CharaKeyChain2D and CharaKeyChain3D are
// shared between tests, so a binding changed in one test must be taken out again before it ends.
std::vector<std::string> g_lines;
// The hook is a plain function pointer and can carry no state, which is why the lines go to a
// global.
int Capture(const char* text) {
    g_lines.emplace_back(text);
    return 0;
}

// Scoped capture: the constructor empties the vector first, so it holds only lines logged since.
// The destructor takes the hook out even when a failed ASSERT leaves the test early. The captured
// lines stay readable until the next Lines is made.
struct Lines {
    Lines() {
        g_lines.clear();
        NextDebug::SetHook(&Capture);
        NextDebug::SetEnabled(true);
    }
    ~Lines() {
        NextDebug::SetEnabled(false);
        NextDebug::RestoreHook();
    }
    // The class a "not built" line names, or "".
    static std::string Named(const std::string& l) {
        const size_t at = l.find("class "), end = l.find(" of key");
        // All three marks must be present, so other debug output yields an empty name and is
        // skipped by ClassesMade.
        if (at == std::string::npos || end == std::string::npos || l.find("not built") == std::string::npos) return "";
        // The 6 is the length of "class " with its space; the name runs from there up to " of
        // key".
        return l.substr(at + 6, end - at - 6);
    }
};

// One entry keyed `key` of the kind, with `members` members.
std::shared_ptr<const EffectSetDesc> KeyedSet(const char* key, int32_t kind, int32_t members = 1) {
    EffectSetBuilder b;
    const int32_t n = b.AddEntry(kind);
    // Every member carries the same key, so any difference in class between members comes from
    // their position in the entry.
    for (int32_t m = 0; m < members; ++m) {
        if (kind == 1) {
            EffectModelDef& d = b.AddModel(n, key);
            d.length = 10;
            d.endMode = EffectEndMode::Stop;
        } else {
            EffectSpriteDef& d = b.AddSprite(n, key);
            d.length = 10;
            // A sprite member is given one step to play, while a model member needs only its
            // length and end mode.
            d.steps.push_back(EffectSetBuilder::Step(10, 8, 8));
        }
    }
    return b.Build();
}

// The classes the "not built" lines name, member by member.
std::vector<std::string> ClassesMade(int32_t chara, const char* key, int32_t kind, int32_t members = 1) {
    // The scene is built before the capture starts, so only lines from Make are collected.
    // Destruction runs the other way round, which removes the hook before the scene is torn down.
    Fx fx(KeyedSet(key, kind, members), chara);
    Lines lines;
    // An effect is expected for every key, listed or not; a key without a class of its own still
    // has to give the plain effect.
    EXPECT_NE(nullptr, fx.Make(0)) << chara << " " << key;
    std::vector<std::string> named;
    for (const std::string& l : g_lines)
        if (std::string n = Lines::Named(l); !n.empty()) named.push_back(n);
    return named;
}

}  // namespace

TEST(CharaEffectFactories, TheSwitchMakesEachClassWithItsIndex) {
    RegisterCharaEffectModules();
    // Listed by the index passed in. DarkKnightEffectFactory stands at 10 and again at 14, and in
    // both cases the factory stores 10.
    const char* const classes[15] = {"YusyaEffectFactory",    "HimeEffectFactory",       "SouryoEffectFactory",
                                     "WizardEffectFactory",   "AssassinEffectFactory",   "GunnerEffectFactory",
                                     "DancerEffectFactory",   "CaptainEffectFactory",    "NinjaEffectFactory",
                                     "DwarfEffectFactory",    "DarkKnightEffectFactory", "NecromancerEffectFactory",
                                     "OdileEffectFactory",    "HeroEffectFactory",       "DarkKnightEffectFactory"};
    for (int32_t i = 0; i < 15; ++i) {
        EffectFactory* f = EffectFactory::CreateForChara(i, nullptr, nullptr, 4);
        auto* c = dynamic_cast<CharaEffectFactory*>(f);
        ASSERT_NE(nullptr, c) << i;
        EXPECT_STREQ(classes[i], c->ClassName()) << i;
        EXPECT_EQ(i == 14 ? 10 : i, f->GetCharaIndex()) << i;
        EXPECT_EQ(4, f->GetColourVariant());
        // The factory is handed to the caller with a reference, so each pass has to release its
        // own.
        f->Release();
    }
    EXPECT_STREQ("dnight", EffectSetFile::Folder(DarkKnightEffectFactory().GetCharaIndex()));
    EXPECT_EQ(0, YusyaEffectFactory().GetColourVariant()) << "colour 0 until the switch stores the caller's";
}

TEST(CharaEffectFactories, EveryListedKeyNamesItsClassAndOthersArePlain) {
    RegisterCharaEffectModules();
    std::set<std::string> unbuilt;
    // Stops at 13; index 14 is covered by the boss keys in the next test.
    for (int32_t chara = 0; chara < 14; ++chara) {
        for (int32_t kind = 0; kind < 2; ++kind) {
            const EffectKeyChain& chain = kind == 0 ? *CharaKeyChain2D(chara) : *CharaKeyChain3D(chara);
            // An empty table would let the loop below pass without checking anything.
            ASSERT_FALSE(chain.Rows().empty()) << chara;
            for (const EffectKeyRow& row : chain.Rows()) {
                const std::string key(row.key.Text());
                // A row counts as built once a creator of the matching kind is bound to it. Then
                // no line may appear; otherwise exactly one line with the row's class name must.
                const bool bound = kind == 0 ? row.create2D != nullptr : row.create3D != nullptr;
                const std::vector<std::string> expect = bound ? std::vector<std::string>{}
                                                              : std::vector<std::string>{row.className};
                EXPECT_EQ(expect, ClassesMade(chara, key.c_str(), kind)) << "chara " << chara << " key " << key;
                if (!bound) unbuilt.insert(row.className);
                // A row can name a second class for the members after the first. It is listed as
                // unbuilt if that name is given without a creator, even when the row's own class
                // is bound.
                if (row.otherMembers && *row.otherMembers && !row.otherCreate3D) unbuilt.insert(row.otherMembers);
            }
            // A key no table lists: the plain effect, silently.
            EXPECT_EQ(std::vector<std::string>{}, ClassesMade(chara, "99", kind)) << chara;
        }
    }
    // The classes still to build; each class's work shortens the list.
    const std::set<std::string> expected = {};
    // With an empty expected set, any row or member class that loses its creator fails here by
    // name.
    EXPECT_EQ(expected, unbuilt);
}

TEST(CharaEffectFactories, KeysCompareWholeAndMembersChooseTheirClass) {
    RegisterCharaEffectModules();
    EXPECT_EQ(std::vector<std::string>{}, ClassesMade(1, "12", 0)) << "the poppy is built";
    EXPECT_EQ(std::vector<std::string>{}, ClassesMade(4, "12", 0)) << "the swan is built";
    EXPECT_EQ(std::vector<std::string>{}, ClassesMade(4, "1", 0)) << "the claw mark is built";
    {
        // "10" is a class already built: made, with no line.
        Fx fx(KeyedSet("10", 0), 4);
        Lines lines;
        IEffect* e = fx.Make(0);
        EXPECT_NE(nullptr, dynamic_cast<ChargeFeatherSpreadEffect*>(e));
        // The temporary Fx lives until the end of the full expression, so the effect is still
        // there while it is cast. Key "1" must not be taken for "10", which begins with it.
        EXPECT_EQ(nullptr, dynamic_cast<ChargeFeatherSpreadEffect*>(Fx(KeyedSet("1", 0), 4).Make(0)));
        EXPECT_TRUE(g_lines.empty());
    }
    struct Case {
        int32_t chara;
        const char* key;
        std::vector<std::string> members;
    };
    const Case cases[] = {
        {3, "3", {}},                               // built: its members are checked below
        {5, "21", {}},                              // built: the line and plain members, silently
        {9, "4", {}},                               // not in the Dwarf's model table
    };
    // Each case asks for a model entry of three members, and none of them may log a line.
    for (const Case& c : cases) EXPECT_EQ(c.members, ClassesMade(c.chara, c.key, 1, 3)) << c.chara << " " << c.key;
    // The wizard's member rule: the first member its class, the others theirs
    // (the trap father's others plain).
    struct Members {
        // The lambdas below capture nothing and so convert to these plain function pointers.
        const char* key;
        bool (*first)(IEffect*);
        bool (*other)(IEffect*);
    };
    const Members wizard[] = {
        {"3", [](IEffect* e) { return dynamic_cast<WiStarDust3DEffect*>(e) != nullptr; },
         [](IEffect* e) { return dynamic_cast<WiStarDustPart3DEffect*>(e) != nullptr; }},
        {"27", [](IEffect* e) { return dynamic_cast<WiMeteorEffect*>(e) != nullptr; },
         [](IEffect* e) { return dynamic_cast<WiStarDustPart3DEffect*>(e) != nullptr; }},
        {"8", [](IEffect* e) { return dynamic_cast<WiTrapFatherEffect*>(e) != nullptr; },
         [](IEffect* e) { return typeid(*e) == typeid(Effect3DTask); }},
    };
    // For key "8" the other members are compared by typeid, since a dynamic_cast to Effect3DTask
    // would also accept classes derived from it.
    for (const Members& m : wizard) {
        Fx fx(KeyedSet(m.key, 1, 3), 3);
        // An entry with several members comes back as a group. Part 0 takes the row's own class
        // and parts 1 and 2 the member class.
        auto* g = dynamic_cast<EffectTaskGroup*>(fx.Make(0));
        ASSERT_NE(nullptr, g) << m.key;
        ASSERT_EQ(3, g->GetPartCount()) << m.key;
        EXPECT_TRUE(m.first(g->GetPart(0))) << m.key;
        for (int32_t i = 1; i < 3; ++i) EXPECT_TRUE(m.other(g->GetPart(i))) << m.key << " member " << i;
    }
    // The Dwarf's caption (2D "4") is built: made with no line.
    EXPECT_EQ(std::vector<std::string>{}, ClassesMade(9, "4", 0));
    // The boss keys of character 14 are the dark knight's.
    EXPECT_NE(nullptr, dynamic_cast<DnightBossHSPFirePillarEffect*>(Fx(KeyedSet("26", 1), 14).Make(0)));
    // Key "27" is looked up as a sprite, its two neighbours as models.
    EXPECT_NE(nullptr, dynamic_cast<DnightBossHSPBGEffect*>(Fx(KeyedSet("27", 0), 14).Make(0)));
    EXPECT_NE(nullptr, dynamic_cast<DnightBossSwordEffect*>(Fx(KeyedSet("28", 1), 14).Make(0)));
}

TEST(CharaEffectFactories, ACreatorsNullIsTheAnswerAndItsInstanceIsFreed) {
    RegisterCharaEffectModules();
    // Two lambdas are needed because the creator types differ in what they return, EffectTask for
    // sprites and Effect3DTask for models.
    auto none2D = [](INextTaskManager*, CNextScene*, uint32_t) -> EffectTask* { return nullptr; };
    auto none3D = [](INextTaskManager*, CNextScene*, uint32_t) -> Effect3DTask* { return nullptr; };
    ASSERT_TRUE(CharaKeyChain2D(0)->Bind2D(ActionKey{"6"}, none2D));
    ASSERT_TRUE(CharaKeyChain3D(0)->Bind3D(ActionKey{"5"}, none3D));
    // A null from a bound creator must reach the caller as null, with no plain effect put in its
    // place.
    EXPECT_EQ(nullptr, Fx(KeyedSet("6", 0), 0).Make(0));
    EXPECT_EQ(nullptr, Fx(KeyedSet("5", 1), 0).Make(0));
    // The chain is reached by character index and not through an Fx, so the test's creators would
    // stay bound after it. Binding null takes them out.
    CharaKeyChain2D(0)->Bind2D(ActionKey{"6"}, nullptr);
    CharaKeyChain3D(0)->Bind3D(ActionKey{"5"}, nullptr);
}

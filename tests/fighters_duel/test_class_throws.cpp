// Each class's own throws entered by input on a standing opponent in
// mid-stage: the catch takes no life, the throw takes it, the thrown fighter
// lies down his own way, gets up and acts again, and the thrower stands.
#include <string>

#include "actor/PlayerTask.h"
#include "tests/fighters/ClassDuel.h"

namespace {

class ClassThrows : public classduel::ClassDuel {};

TEST_F(ClassThrows, EachOwnThrowByInputTakesLifeAndBothActAgain) {
    constexpr int32_t kYusya = 0, kHime = 1, kSouryo = 2, kAssassin = 4, kOdile = 12;
    struct Case {
        int32_t thrower, held;
        const char* dirs;
        const char* button;  // X is the D button
        const char* throwAction;  // the thrower's once the opponent is caught
        const char* reaction;     // the held fighter's last reaction of the throw
        const char* down;         // how the held fighter lies down
    };
    const Case cases[] = {
        {kAssassin, kYusya, "63214", "A", "ASsp12A", "thrdmgas", "downf"},
        {kAssassin, kYusya, "63214", "B", "ASsp74", "sdmgas71", "downf"},
        {kAssassin, kHime, "63214", "B", "ASsp74", "sdmgas71", "downb"},
        {kAssassin, kOdile, "63214", "X", "ASsp74", "sdmgas71", "downb"},
        {kHime, kYusya, "63214", "A", "HIsp8Tr", "thrdmghi", "downf"},
        {kSouryo, kYusya, "23623", "B", "SOhsp23", "hdmgso2", "downf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.throwAction) + " on " + std::to_string(c.held));
        script.Clear();
        Start(c.thrower, c.held);
        Run(2);
        F(0).facing = 1;
        F(1).facing = 0;
        F(0).position[0] = -2.0f;
        F(1).position[0] = 2.0f;
        Run(2);
        Forget();
        const int32_t full = F(1).life;
        ASSERT_EQ(full, F(1).lifeMax);
        Motion(0, c.dirs, c.button);
        const int limit = 900;
        int n = 0, lifeAtThrow = -1;
        for (; n < limit; ++n) {
            Run(1);
            if (lifeAtThrow < 0 && F(0).actionKey == ActionKey(c.throwAction)) lifeAtThrow = F(1).life;
            if (lifeAtThrow >= 0 && F(0).actionKey == ActionKey("Stand0") && F(1).actionKey == ActionKey("Stand0"))
                break;
        }
        ASSERT_GE(lifeAtThrow, 0) << "never caught: " << Trace(0) << "| " << Trace(1);
        ASSERT_LT(n, limit) << Trace(0) << "| " << Trace(1);
        EXPECT_TRUE(Visited(1, c.reaction)) << Trace(1);
        EXPECT_TRUE(Visited(1, c.down)) << Trace(1);
        EXPECT_LT(F(1).life, lifeAtThrow) << "the throw takes life";
        EXPECT_GT(F(1).life, 0);
        const int32_t afterThrow = F(1).life;
        // Back on his feet, the thrown fighter attacks again.
        Forget();
        Press(1, 0, "A");
        Press(1, 3, "-");
        Run(6);
        EXPECT_NE("Stand0", classduel::Name(F(1).actionKey)) << Trace(1);
        EXPECT_TRUE(F(1).actionFlag.Test(FighterBit::AttackActive) || classduel::Name(F(1).actionKey).rfind("At", 0) == 0)
            << Trace(1);
        EXPECT_EQ(afterThrow, F(1).life) << "one throw, one loss";
    }
}

}  // namespace

// Every class's supers raise its caption: in a duel, the super entered by
// its command (gauge full) puts the caption class, made from the caption
// key's entry of the class's own effect set, in the fighter's effects.
#include <gtest/gtest.h>

#include <string>

#include "actor/CharaServices.h"
#include "effects/common/Telop.h"
#include "tests/fighters/ClassDuel.h"

namespace {

struct SuperCase {
    int32_t chara;
    const char* motion;
    const char* button;
    const char* action;   // the super's first action
    int32_t caption;      // the class's caption key
};

constexpr SuperCase kSupers[] = {
    {0, "23623", "A", "YUhsp11", 6},   {1, "23623", "A", "HIhsp11", 21},  {2, "23623", "A", "SOhsp1", 19},
    {3, "23623", "A", "WIhsp01", 31},  {4, "23623", "A", "AShsp11", 13},  {5, "23623", "A", "GUhsp1", 1},
    {6, "23623", "A", "DAhsp11", 5},   {7, "23623", "A", "CAhsp1", 13},   {8, "23623", "C", "NIhsp1", 21},
    {9, "23623", "B", "DWhsp11", 4},   {10, "23623", "A", "DNhsp1", 17},  {12, "21421", "A", "ODhsp21", 16},
    {13, "23623", "A", "HRhsp1", 3},
};

class ClassCaptions : public classduel::ClassDuel {};

TEST_F(ClassCaptions, EachClassesSuperRaisesItsCaption) {
    for (const SuperCase& c : kSupers) {
        SCOPED_TRACE(c.action);
        Start(c.chara, 0);
        if (HasFatalFailure()) return;
        Run(20);
        ASSERT_EQ(nullptr, GetEffectServices().FindAttached(F(0).effects, c.caption, -1, 1)) << "none before";
        Motion(0, c.motion, c.button);
        bool raised = false;
        for (int i = 0; i < 40 && !raised; ++i) {
            Run(1);
            CharaTask* t = GetEffectServices().FindAttached(F(0).effects, c.caption, -1, 1);
            raised = dynamic_cast<TelopEffect*>(t) != nullptr;
        }
        EXPECT_TRUE(Visited(0, c.action)) << Trace(0);
        EXPECT_TRUE(raised) << "the caption " << c.caption << " as the caption class";
        Forget();
    }
}

}  // namespace

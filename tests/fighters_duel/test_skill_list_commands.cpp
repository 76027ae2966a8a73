// The move-list pages against the fighters: every command a character's
// page draws, entered by the stick and buttons from a stand, starts the
// action the page names it for, so that the pages and the game cannot
// drift apart.
#include <string>
#include <vector>

#include "actor/PlayerTask.h"
#include "tests/fighters/ClassDuel.h"
#include "tools/kit/FighterNames.h"
#include "tools/kit/SkillListArt.h"

namespace {

// A page command split into what the hands do: a direction held first
// ("[4] 6 + A"), the stick motion by numpad digits, and the buttons (in the
// harness's letters, D written X).
struct Entry {
    char charge = 0;
    std::string motion, buttons;
};

Entry Parse(const std::string& input) {
    Entry e;
    size_t i = 0;
    if (input.size() > 3 && input[0] == '[') e.charge = input[1], i = 3;
    bool afterPlus = false;
    for (; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '+') afterPlus = true;
        else if (c >= '1' && c <= '9' && !afterPlus) e.motion += c;
        else if (c >= 'A' && c <= 'D') e.buttons += c == 'D' ? 'X' : c;
    }
    return e;
}

class SkillListCommands : public classduel::ClassDuel, public ::testing::WithParamInterface<int> {
protected:
    // The stick letters of a numpad digit for side 0 facing right.
    static std::string Stick(char d) {
        switch (d) {
            case '1': return "DL";
            case '2': return "D";
            case '3': return "DR";
            case '4': return "L";
            case '6': return "R";
            case '7': return "UL";
            case '8': return "U";
            case '9': return "UR";
            default: return "";
        }
    }
    // Enters the command from now; returns the frames it takes.
    int Enter(const Entry& e) {
        int t = 0;
        auto press = [&](const std::string& m) { Press(0, t, m.empty() ? "-" : m.c_str()); };
        if (e.charge) {
            press(Stick(e.charge));
            t += 60;
        }
        for (size_t k = 0; k < e.motion.size(); ++k) {
            // A repeated direction (a dash) is let go in between.
            if (k > 0 && e.motion[k] == e.motion[k - 1]) {
                press("");
                t += 2;
            }
            press(Stick(e.motion[k]));
            t += 2;
        }
        if (!e.buttons.empty()) {
            press((e.motion.empty() ? "" : Stick(e.motion.back())) + e.buttons);
            t += 3;
        }
        press("");
        return t;
    }
};

TEST_P(SkillListCommands, EveryCommandOnThePageStartsItsMove) {
    const int c = GetParam();
    const int opponent = c == 11 ? 0 : 11;
    Start(c, opponent);
    const std::vector<kit::SkillListMove> moves = kit::SkillListMoves(c);
    ASSERT_FALSE(moves.empty());
    for (const kit::SkillListMove& m : moves) {
        SCOPED_TRACE(std::string(kit::FighterName(c)) + " " + m.input + " -> " + m.action);
        script.Clear();
        F(0).ChangeAction("Stand0");
        F(1).ChangeAction("Stand0");
        F(0).facing = 1, F(1).facing = 0;
        F(0).position[0] = -2.0f, F(1).position[0] = 2.0f;
        F(0).magic = 5000;
        Run(4);
        Forget();
        const int frames = Enter(Parse(m.input));
        Run(frames + 8);
        EXPECT_TRUE(Visited(0, m.action)) << Trace(0);
        Run(120);
    }
}

std::string PageName(const ::testing::TestParamInfo<int>& info) {
    std::string n;
    for (char ch : std::string(kit::FighterName(info.param)))
        if (ch != ' ') n += ch;
    return n;
}

INSTANTIATE_TEST_SUITE_P(Pages, SkillListCommands, ::testing::Range(0, kit::kSkillListPages), PageName);

}  // namespace

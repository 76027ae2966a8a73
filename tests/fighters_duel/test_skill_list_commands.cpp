// The move-list pages against the fighters: every command a character's
// page draws, entered by the stick and buttons from a stand (from a jump
// for an air move, in heat-up where the page marks it so: Yusya's dragon
// moves once the heat-up has brought the dragon out; after an appeal where
// the page marks it so), starts the action the page names it for, so that
// the pages and the game cannot drift apart. A move marked for heat-up or
// an appeal does not start without it: its command starts the page's plain
// move of that command instead. A dash or a back step the fighter has is on
// his page.
#include <string>
#include <utility>
#include <vector>

#include "actor/PlayerTask.h"
#include "tests/fighters/ClassDuel.h"
#include "tools/kit/FighterNames.h"
#include "tools/kit/SkillListArt.h"

namespace {

// A page command split into what the hands do: a jump first ("j. 2 1 4 +
// B" is entered in the air), a direction held first ("[4] 6 + A"), full
// turns of the stick ("O + A"), the stick motion by numpad digits, and the
// buttons (in the harness's letters, D written X). A command of two parts
// ("2 1 4 + A, 2 1 4 + A") is entered part after part: after a move on the
// ground once it is over, after an air part ("j. 8, A") in the same jump;
// a follow-up ("2 3 6 + A > 6 2 3 + A") comes while the move before it runs.
struct Entry {
    bool air = false;
    char charge = 0;
    int turns = 0;
    std::string motion, buttons;
    bool followUp = false;
};

Entry ParsePart(const std::string& input) {
    Entry e;
    size_t i = 0;
    if (input.rfind("j.", 0) == 0) e.air = true, i = 2;
    while (i < input.size() && input[i] == ' ') ++i;
    if (input.size() > i + 3 && input[i] == '[') e.charge = input[i + 1], i += 3;
    bool afterPlus = false;
    for (; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '+') afterPlus = true;
        else if (c == 'O' && !afterPlus) ++e.turns;
        else if (c >= '1' && c <= '9' && !afterPlus) e.motion += c;
        else if (c >= 'A' && c <= 'D') e.buttons += c == 'D' ? 'X' : c;
    }
    return e;
}

// "2 3 6 + A/C" is entered once with either button.
std::vector<std::string> Alternatives(const std::string& input) {
    const size_t slash = input.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= input.size()) return {input};
    std::string first = input, second = input;
    first.erase(slash, 2);
    second.erase(slash - 1, 2);
    return {first, second};
}

std::vector<Entry> Parse(const std::string& input) {
    std::vector<Entry> parts;
    bool followUp = false;
    size_t from = 0;
    for (size_t at; (at = input.find_first_of(",>", from)) != std::string::npos; from = at + 2) {
        parts.push_back(ParsePart(input.substr(from, at - from)));
        parts.back().followUp = followUp;
        followUp = input[at] == '>';
    }
    parts.push_back(ParsePart(input.substr(from)));
    parts.back().followUp = followUp;
    return parts;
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
    bool Grounded() { return F(0).position[1] <= 0.0f && !F(0).actionFlag.Test(FighterBit::Airborne); }
    // A+C together, as the heat-up button does; the move is entered once
    // the heat-up has begun.
    void HeatUp() {
        Press(0, 0, "AC");
        Press(0, 3, "-");
        Run(12);
    }
    // The appeal button, then back on his feet once the appeal is over.
    void Appeal() {
        Press(0, 0, "P");
        Press(0, 3, "-");
        Run(6);
        for (int i = 0; i < 120 && classduel::Name(F(0).actionKey) != "Stand0"; ++i) Run(1);
    }
    // A straight jump; the air command is entered once the fighter is high
    // enough for the air checks (some want him above a height) or falls.
    void JumpToHeight() {
        Press(0, 0, "U");
        Press(0, 3, "-");
        for (int i = 0; i < 60; ++i) {
            Run(1);
            if (F(0).position[1] > kAirHeight || (F(0).position[1] > 0.0f && F(0).velocity[1] < 0.0f)) return;
        }
    }
    // One turn on a stand passes up last, while the jump is still on the
    // ground; two turns pass up midway, so they are turned in a jump's
    // fall, a direction a frame, ending as the fighter lands, and the
    // button comes on the landing.
    void TurnsIntoLanding(const std::string& turns, const std::string& buttons) {
        Press(0, 0, "U");
        Press(0, 3, "-");
        std::vector<float> rise;  // the height by frame from the take-off
        for (int i = 0; i < 60 && (rise.empty() || F(0).velocity[1] > 0.0f); ++i) {
            Run(1);
            if (F(0).position[1] > 0.0f) rise.push_back(F(0).position[1]);
        }
        // The fall from a height takes as long as the rise to it.
        const size_t frames = turns.size() + 2;
        const float from = rise.size() > frames ? rise[frames] : 0.0f;
        for (int i = 0; i < 60 && F(0).position[1] > from; ++i) Run(1);
        for (size_t k = 0; k < turns.size(); ++k) Press(0, static_cast<int>(k), Stick(turns[k]).c_str());
        Run(static_cast<int>(turns.size()));
        for (int i = 0; i < 30 && !Grounded(); ++i) Run(1);
        Press(0, 0, (Stick(turns.back()) + buttons).c_str());
        Press(0, 3, "-");
    }
    // Enters one part of a command from now; returns the frames it takes.
    int Enter(const Entry& e) {
        if (e.turns >= 2) {
            std::string turns;
            for (int k = 0; k < e.turns; ++k) turns += kTurn;
            turns.pop_back();  // he lands holding back, not up
            TurnsIntoLanding(turns, e.buttons);
            return 3;
        }
        if (e.air) JumpToHeight();
        int t = 0;
        auto press = [&](const std::string& m) { Press(0, t, m.empty() ? "-" : m.c_str()); };
        if (e.charge) {
            press(Stick(e.charge));
            t += 60;
        }
        const std::string motion = e.motion + (e.turns == 1 ? kStandingTurn : "");
        for (size_t k = 0; k < motion.size(); ++k) {
            // A repeated direction (a dash) is let go in between.
            if (k > 0 && motion[k] == motion[k - 1]) {
                press("");
                t += 2;
            }
            press(Stick(motion[k]));
            t += 2;
        }
        if (!e.buttons.empty()) {
            press((motion.empty() ? "" : Stick(motion.back())) + e.buttons);
            t += 3;
        }
        press("");
        return t;
    }
    // A battle of its own, out of heat-up, both on the ground, facing.
    void Fresh(int c) {
        Start(c, c == 11 ? 0 : 11);
        script.Clear();
        F(0).ChangeAction("Stand0");
        F(1).ChangeAction("Stand0");
        F(0).facing = 1, F(1).facing = 0;
        F(0).position[0] = -2.0f, F(1).position[0] = 2.0f;
        F(0).magic = 5000;
        Run(4);
        Forget();
    }
    static constexpr float kAirHeight = 8.0f;
    // A turn from back through down and forward to up.
    static constexpr const char* kStandingTurn = "4123698";
    // A turn from up through forward, down and back.
    static constexpr const char* kTurn = "89632147";
};

TEST_P(SkillListCommands, EveryCommandOnThePageStartsItsMove) {
    const int c = GetParam();
    const std::vector<kit::SkillListMove> moves = kit::SkillListMoves(c);
    ASSERT_FALSE(moves.empty());
    // Each line once for each of its buttons where it has a choice.
    std::vector<std::pair<kit::SkillListMove, std::string>> lines;
    for (const kit::SkillListMove& m : moves)
        for (const std::string& input : Alternatives(m.input)) lines.emplace_back(m, input);
    for (const auto& [m, input] : lines)
        for (const bool ready : {false, true}) {
            const bool needs = m.heatUp || m.afterAppeal;
            if (ready && !needs) continue;  // a heat-up or appeal line is tried without it first
            SCOPED_TRACE(std::string(kit::FighterName(c)) + " " + input + " -> " + m.action +
                         (ready ? (m.heatUp ? " in heat-up" : " after the appeal") : ""));
            Fresh(c);
            if (ready && m.heatUp) {
                HeatUp();
                ASSERT_TRUE(F(0).actionFlag.Test(FighterBit::HeatUp)) << Trace(0);
            }
            if (ready && m.afterAppeal) {
                Appeal();
                ASSERT_TRUE(Visited(0, "Appl1")) << Trace(0);
            }
            const std::vector<Entry> parts = Parse(input);
            for (size_t p = 0; p < parts.size(); ++p) {
                const int frames = Enter(parts[p]);
                Run(frames + 8);
                // The next part once the move of this one is over.
                const bool waitForStand = p + 1 < parts.size() && !parts[p].air && !parts[p + 1].followUp;
                for (int i = 0; waitForStand && i < 150 && classduel::Name(F(0).actionKey) != "Stand0"; ++i) Run(1);
            }
            EXPECT_EQ(ready == needs, Visited(0, m.action)) << Trace(0);
            if (ready || !needs) continue;
            for (const kit::SkillListMove& plain : moves)
                if (plain.input == input && !plain.heatUp && !plain.afterAppeal) {
                    EXPECT_TRUE(Visited(0, plain.action)) << "the plain " << plain.action << ": " << Trace(0);
                }
        }
}

// The steps are listed the same way on every page: a fighter who dashes
// or steps back on a double tap has the line, one who walks has none.
TEST_P(SkillListCommands, ThePageListsTheStepsTheFighterHas) {
    const int c = GetParam();
    const std::vector<kit::SkillListMove> moves = kit::SkillListMoves(c);
    for (const auto& [input, action] : {std::pair{"6 6", "FStep"}, std::pair{"4 4", "BStep"}}) {
        SCOPED_TRACE(std::string(kit::FighterName(c)) + " " + input);
        Fresh(c);
        Run(Enter(ParsePart(input)) + 8);
        bool listed = false;
        for (const kit::SkillListMove& m : moves)
            listed = listed || (m.input == std::string(input) && m.action == std::string(action));
        EXPECT_EQ(Visited(0, action), listed) << Trace(0);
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

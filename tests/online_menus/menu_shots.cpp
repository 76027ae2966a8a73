// Checks one game's screenshots of the online menus:
//   online_menu_shots LOG DIR
// LOG is the game's debug output, DIR its screenshots ("frame_<n>.png").
// For every "frame <n>: online menu <name> opens" line the first shot at
// least 20 frames later (once the window has opened) and before its window
// starts to close ("... closes") and 15 before the next menu or sequence
// must show the screen's
// title in letters, a window frame and a highlighted row of text; the first
// shot of the battle's fight (both life bars showing) must show both
// players' name plates with letters; the ranked result's values once shown, and the score board's
// rows once they came. Prints a line per check and exits 1 when one fails.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/Picture.h"

namespace {

using kdtest::Picture;

bool Gold(const unsigned char* c) { return c[0] > 140 && c[1] > 90 && c[2] < 150 && c[0] > c[2] + 50; }
// The highlighted row is drawn brighter than the others (about 200 against 130).
bool White(const unsigned char* c) { return c[0] > 170 && c[1] > 170 && c[2] > 170; }
// The life bars' colour.
bool Cyan(const unsigned char* c) { return c[0] < 140 && c[1] > 170 && c[2] > 170; }

int failures = 0;
void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: online_menu_shots LOG DIR\n");
        return 2;
    }
    std::map<long, std::string> shots;
    for (const auto& e : std::filesystem::directory_iterator(argv[2])) {
        const std::string name = e.path().filename().string();
        if (name.rfind("frame_", 0) == 0 && name.size() > 10 && name.substr(name.size() - 4) == ".png")
            shots[std::strtol(name.c_str() + 6, nullptr, 10)] = e.path().string();
    }
    auto after = [&](long frame) -> std::pair<long, std::string> {
        auto it = shots.lower_bound(frame);
        if (it == shots.end()) return std::pair<long, std::string>{-1, {}};
        return std::pair<long, std::string>{it->first, it->second};
    };
    // The log's menu openings and sequence starts, in order: a menu is
    // checked only in a shot before the next of them.
    struct Event {
        long frame;
        std::string menu;  // empty: a sequence starts
        bool battle;
        long closes = -1;  // the frame its window starts to close
    };
    std::vector<Event> events;
    long rankShown = -1, boardShown = -1;
    int boardRows = 0;
    std::ifstream log(argv[1]);
    std::string line;
    while (std::getline(log, line)) {
        long frame = -1;
        int step = -1, board = -1;
        char name[80] = {};
        if (std::sscanf(line.c_str(), "kd10: frame %ld: the ranked result goes to step %d", &frame, &step) == 2) {
            if (step == 5 && rankShown < 0) rankShown = frame;
        } else if (std::sscanf(line.c_str(), "kd10: frame %ld: the score board shows %d rows of board %d", &frame,
                               &boardRows, &board) == 3) {
            if (boardShown < 0) boardShown = frame;
        } else if (std::sscanf(line.c_str(), "kd10: frame %ld: online menu %79s opens", &frame, name) == 2) {
            events.push_back({frame, name, false, -1});
        } else if (std::sscanf(line.c_str(), "kd10: frame %ld: online menu %79s closes", &frame, name) == 2) {
            // The latest opening of that menu closes here: how soon depends
            // on the peer, whose answer may already be waiting.
            for (auto e = events.rbegin(); e != events.rend(); ++e)
                if (e->menu == name) {
                    if (e->closes < 0) e->closes = frame;
                    break;
                }
        }
        else if (line.find(" ms: sequence ") != std::string::npos && std::sscanf(line.c_str(), "kd10: frame %ld at", &frame) == 1)
            events.push_back({frame, {}, line.find("sequence 11 (battle)") != std::string::npos, -1});
    }
    int menus = 0;
    bool plates = false;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        const long next = i + 1 < events.size() ? events[i + 1].frame : 1L << 40;
        // The ranked result is a frameless list, waiting text first: its
        // values are checked below.
        if (e.menu == "MatchingRankMatchResultMenu") continue;
        if (!e.menu.empty()) {
            const auto [at, path] = after(e.frame + 20);
            if (at < 0 || at + 15 >= next || (e.closes >= 0 && at >= e.closes))
                continue;  // the menu closed (or was closing) before a shot
            Picture p;
            if (!p.Load(path)) {
                Check(false, e.menu + ": no picture at frame " + std::to_string(at));
                continue;
            }
            ++menus;
            const std::string where = e.menu + " at frame " + std::to_string(at);
            Check(p.TextRows(380, 50, 900, 90, 160, 12) >= 8, where + ": the title in letters");
            Check(p.Count(300, 150, 980, 520, Gold) >= 1500, where + ": the window frame");
            Check(p.Count(300, 150, 980, 520, White) >= 30 && p.TextRows(300, 150, 980, 520, 170, 6) >= 4,
                  where + ": a highlighted row of letters");
        } else if (e.battle && !plates) {
            // The plates show with the fight's gauges; how soon the fight
            // follows the battle's start depends on the peers' exchange, so
            // the first shot that shows both life bars is the one.
            for (long from = e.frame + 300; !plates;) {
                const auto [at, path] = after(from);
                Picture p;
                if (at < 0 || at >= e.frame + 1500 || !p.Load(path)) break;
                from = at + 1;
                if (p.Count(160, 60, 560, 78, Cyan) < 2000 || p.Count(720, 60, 1120, 78, Cyan) < 2000) continue;
                plates = true;
                const std::string where = "the name plates at frame " + std::to_string(at);
                // Light letters on each dark plate, centred 435 pixels in from each side.
                Check(p.Count(385, 135, 485, 152, White) >= 6, where + ": the host's name");
                Check(p.Count(795, 135, 895, 152, White) >= 6, where + ": the client's name");
            }
        }
    }
    if (rankShown >= 0) {
        // Both players' rank, wins and battles beside their labels.
        const auto [at, path] = after(rankShown + 20);
        Picture p;
        const std::string where = "the ranked result's values at frame " + std::to_string(at);
        if (at < 0 || !p.Load(path)) {
            Check(false, where + ": no picture");
        } else {
            Check(p.TextRows(380, 50, 900, 90, 160, 12) >= 8, where + ": the title in letters");
            Check(p.TextRows(535, 374, 615, 424, 150, 4) >= 15, where + ": three labels");
            Check(p.TextRows(690, 374, 712, 424, 150, 2) >= 15, where + ": the own column");
            Check(p.TextRows(714, 374, 745, 424, 150, 2) >= 15, where + ": the opponent's column");
        }
    }
    if (boardShown >= 0) {
        // The header and a line per received row (ten shown): the rank, the
        // name and the numbers in their columns.
        const auto [at, path] = after(boardShown + 20);
        Picture p;
        const int shown = boardRows < 10 ? boardRows : 10;
        const std::string where = "the score board's " + std::to_string(boardRows) + " rows at frame " + std::to_string(at);
        if (at < 0 || !p.Load(path)) {
            Check(false, where + ": no picture");
        } else {
            Check(shown > 0, where + ": rows came");
            Check(p.Count(127, 239, 1153, 529, Gold) >= 20000, where + ": the board's frame");
            Check(p.TextRows(230, 280, 1030, 296, 150, 8) >= 6, where + ": the column titles");
            Check(p.TextRows(175, 312, 215, 476, 150, 2) >= 7 * shown, where + ": the ranks");
            Check(p.TextRows(330, 312, 500, 476, 150, 6) >= 7 * shown, where + ": the names");
            Check(p.TextRows(690, 312, 930, 476, 150, 2) >= 7 * shown, where + ": the wins and battles");
        }
    }
    Check(menus > 0 || rankShown >= 0 || boardShown >= 0, std::to_string(menus) + " menus checked");
    if (const char* want = std::getenv("KD_EXPECT_PLATES"); want && *want) Check(plates, "a shot of the battle's name plates");
    return failures ? 1 : 0;
}

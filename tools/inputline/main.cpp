// inputline [--facing 0|1] [--target 0|1|2] [--follow] [--no-macros] [--device] [steps...]
//
// Runs a timeline of stick positions and buttons ("5x5 2x2 3x2 6A") through
// a player's input record and a standing fighter, and prints each frame with
// the predicates that fire on it. With --device the buttons are held as keys
// of the engine's keyboard and reach the record through its per-frame
// update, so the device's own key repeat shows too. Without steps on the
// command line the timeline is read from standard input.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "input/GameInputTimeline.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: inputline [--facing 0|1] [--target 0|1|2] [--follow] [--no-macros] [--device] [steps...]\n"
                 "  a step is <numpad stick><buttons A B C D G P T H S K>[x<frames>], e.g. 2x3 3x4 6Ax2\n");
    return 2;
}

bool ReadSide(const char* text, int max, int* out) {
    if (!text || std::strlen(text) != 1 || text[0] < '0' || text[0] > '0' + max) return false;
    *out = text[0] - '0';
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int facing = 1, target = 1;
    bool follow = false, macros = true, device = false;
    std::string text;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--facing") {
            if (!ReadSide(i + 1 < argc ? argv[++i] : nullptr, 1, &facing)) return Usage();
        } else if (arg == "--target") {
            if (!ReadSide(i + 1 < argc ? argv[++i] : nullptr, 2, &target)) return Usage();
        } else if (arg == "--follow") {
            follow = true;
        } else if (arg == "--no-macros") {
            macros = false;
        } else if (arg == "--device") {
            device = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            text += arg + " ";
        }
    }
    if (text.empty()) text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());

    std::vector<uint32_t> masks;
    std::string error;
    if (!ParseTimeline(text, &masks, &error)) {
        std::fprintf(stderr, "inputline: %s\n", error.c_str());
        return 1;
    }
    TimelineFighter fighter(facing, target, follow);
    const auto run = device ? RunTimelineThroughDevice(masks, fighter, macros) : RunTimeline(masks, fighter, macros);
    std::fputs(FormatTimeline(run).c_str(), stdout);
    return 0;
}

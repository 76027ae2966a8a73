// A finished run of the game program: its result and its log, with the
// frame numbers of its debug lines ("kd10: frame N: <what>").
#pragma once

#include <cstdlib>
#include <string>

#include "platform/Process.h"

namespace kdtest {

struct GameRun {
    plat::ProcessResult result;
    std::string log;
    // The frame of the n-th (from 0) line "kd10: frame N: <what>"; -1 if none.
    long FrameOfLine(const std::string& what, int nth = 0) const {
        size_t at = std::string::npos;
        for (int k = 0; k <= nth; ++k) {
            at = log.find(": " + what, at == std::string::npos ? 0 : at + 1);
            if (at == std::string::npos) return -1;
        }
        return FrameAt(at);
    }
    // The frame at which the sequence with that number was first (last)
    // created; -1 if never.
    long FrameOf(int id) const { return FrameAt(log.find(SequenceLine(id))); }
    long LastFrameOf(int id) const { return FrameAt(log.rfind(SequenceLine(id))); }
    bool Has(const std::string& text) const { return log.find(text) != std::string::npos; }

private:
    static std::string SequenceLine(int id) { return ": sequence " + std::to_string(id) + " ("; }
    // The frame of the line holding log position `at`.
    long FrameAt(size_t at) const {
        if (at == std::string::npos) return -1;
        const size_t line = log.rfind("kd10: frame ", at);
        return line == std::string::npos ? -1 : std::strtol(log.c_str() + line + 12, nullptr, 10);
    }
};

}  // namespace kdtest

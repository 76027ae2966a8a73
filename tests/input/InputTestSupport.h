// Helpers of the input tests: frame lists written as text ("9-18 20").
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace inputtest {

// Converts frame lists between numbers and short text, so that a test can compare a run of frames
// as one string. Frames expands "9-18 20" to eleven numbers; FramesText does the reverse.
inline std::vector<int> Frames(const std::string& text) {
    std::vector<int> frames;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const size_t dash = item.find('-');
        const int first = std::stoi(item.substr(0, dash));
        const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        for (int f = first; f <= last; ++f) frames.push_back(f);
    }
    return frames;
}

// Joins runs of consecutive numbers: 2, 38, 39 give "2 38-39". An empty list gives an empty
// string.
inline std::string FramesText(const std::vector<int>& frames) {
    std::string out;
    for (size_t i = 0; i < frames.size();) {
        size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
        if (!out.empty()) out += ' ';
        out += std::to_string(frames[i]);
        if (j > i) out += '-' + std::to_string(frames[j]);
        i = j + 1;
    }
    return out;
}

}  // namespace inputtest

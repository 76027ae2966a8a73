// Content kit: the story's script library ("script_lib.bin", a pack of Lua
// source chunks loaded in member order) and the common window files.
#pragma once

#include <string>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

Bytes MakeScriptLibrary(const std::vector<std::string>& chunks);

struct StoryCommonFile {
    std::string name;  // under data/story/common/
    Bytes bytes;
};
// mainwindow.evt, namewindow.evt, namewindow_eng.evt, frameup.evt, framebtm.evt.
std::vector<StoryCommonFile> MakeStoryWindowFiles();

// A bank of short tones (one per frequency), as the story's sound-effect and
// voice banks are written.
Bytes MakeToneBank(const std::vector<double>& hz, double seconds);

}  // namespace kit

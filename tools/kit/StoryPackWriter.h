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

}  // namespace kit

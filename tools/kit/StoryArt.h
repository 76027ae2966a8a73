// Content kit: the sample story's pictures and texts. The window files of
// the dialogue (main window of three pieces, a name plate whose patterns
// name the speakers, the two letterbox frames), the portrait of the hero (a
// comic pack with two expressions) and the scene's lines in seven languages.
#pragma once

#include <string>
#include <vector>

#include "tools/kit/Kit.h"
#include "tools/kit/KomaPackWriter.h"

namespace kit {

// The speakers' names on the plate: speaker s shows pattern s + 3 (speaker
// 29 the plate of speaker 20, speaker 30 pattern 32).
const std::vector<std::string>& StorySpeakerNames();

Bytes MakeStoryMainWindow();
Bytes MakeStoryNamePlate();
Bytes MakeStoryFrame(bool bottom);

// The page icon beside a finished message: a cream arrow.
KomaPack MakeStoryPageIconPack();
// The map icon: a small map with the chapter's places, one animation each.
KomaPack MakeStoryMapIconPack();

// The hero's bust: animation 0 "normal", 1 "smile".
KomaPack MakeStoryPortraitPack();

// The message table of the hero's story in one language ("jpn" .. "kor").
std::vector<std::u16string> StoryLines(const std::string& language);
// The name of the common game-over scene for a language table.
const char* CommonGameOverName(const std::string& language);

}  // namespace kit

// Content kit: the layout packs of the arcade run's screens (character and
// stage introductions, intermission, win comment, continue, game over, new
// challenger) and the notice picture, drawn from the texts of
// data/arcade/screens.txt. Every picture number a screen addresses exists
// and shows what it stands for.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/TypeFace.h"

namespace kit {

// "<key> = <text>" lines; '#' starts a comment.
class ArcadeTexts {
public:
    bool Parse(const std::string& text, std::string* error);
    bool Read(const std::string& path, std::string* error);
    // The text, or fallback when the source has none.
    std::string Get(const std::string& key, const std::string& fallback = "") const;
    void Set(const std::string& key, const std::string& text) { texts_[key] = text; }
    // Every key the source gave, in order.
    std::vector<std::string> Keys() const;

private:
    std::map<std::string, std::string> texts_;
};

// The folder of the language's arcade screens with words in their
// pictures (kinds 0..6 and 8): "data/menu/menu_" and the language's code
// ("menu_eng" for English).
std::string ArcadeLayoutFolder(int language);
// The file name of an arcade layout kind ("stage_intro.bin"); empty for a
// kind the kit does not draw (0, 7, 9, 10).
std::string ArcadeLayoutFile(int kind);
// The pack of kind 1..6 or 8, shaped as its screen addresses it.
MenuLayout MakeArcadeLayout(int kind, const ArcadeTexts& texts);
Picture MakeNoticePicture(const ArcadeTexts& texts);
// A character's name from the texts ("chara.<n>") and its kit colour.
std::string KitCharaName(const ArcadeTexts& texts, int character);
uint32_t KitCharaHue(int character);

}  // namespace kit

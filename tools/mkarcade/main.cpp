// mkarcade: writes the arcade run's screens under a staging root, from the
// texts of data/arcade/screens.txt:
//   data/menu/menu_<lang>/<screen>.bin the layout packs of the character
//       select, the character and stage introductions, intermission, win
//       comment, continue, game over, new challenger, the ending's staff
//       roll, the ranking show and the survival and time-attack results, in
//       each language (jpn eng ger fra ita spa kor; arcade/screens_<lang>.txt
//       over the English texts)
//   data/common/bg_select/bg_select.bin (English) and bg_select_<lang>.bin
//       the stage select's pictures
//   data/menu/ending/ending_comic.bin (English) and ending_comic_<lang>.bin
//       the ending comic's panels
//   data/menu/notice/notice.dds (English) and notice_<lang>.dds the notice
//       after the boot
//
//   mkarcade <staging root> <data folder>
#include <cstdio>
#include <string>

#include "tools/kit/ArcadeArt.h"
#include "tools/kit/CharaSelectArt.h"
#include "tools/kit/EndingArt.h"
#include "tools/kit/GalleryArt.h"
#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/RankingArt.h"
#include "tools/kit/ResultArt.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkarcade <staging root> <data folder>\n");
        return 2;
    }
    const std::string root = argv[1], data = argv[2];
    kit::ArcadeTexts texts;
    std::string error;
    if (!texts.Read(data + "/arcade/screens.txt", &error)) {
        std::fprintf(stderr, "mkarcade: %s\n", error.c_str());
        return 1;
    }
    if (!kit::TypeFace(kit::FontStyle::Regular, 16).IsOpen()) {
        std::fprintf(stderr, "mkarcade: no font to draw with\n");
        return 1;
    }
    // The gallery's thumbnails are painted once; each language redraws its title.
    kit::MenuLayout gallery = kit::MakeGalleryLayout(&texts);
    for (int language = 0; language < kit::kMessageLanguages; ++language) {
        kit::ArcadeTexts own = texts;
        const std::string code = kit::kMessageLanguageCodes[language];
        if (code != "eng" && !own.Read(data + "/arcade/screens_" + code + ".txt", &error)) {
            std::fprintf(stderr, "mkarcade: %s\n", error.c_str());
            return 1;
        }
        for (int kind : {1, 2, 3, 4, 5, 6, 8}) {
            const std::string name = kit::ArcadeLayoutFolder(language) + "/" + kit::ArcadeLayoutFile(kind);
            if (!kit::WriteFile(root + "/" + name, kit::WriteMenuLayoutPack(kit::MakeArcadeLayout(kind, own)))) {
                std::fprintf(stderr, "mkarcade: could not write %s\n", name.c_str());
                return 1;
            }
        }
        const std::string stages =
            "data/common/bg_select/" + (code == "eng" ? std::string("bg_select.bin") : "bg_select_" + code + ".bin");
        if (!kit::WriteFile(root + "/" + stages, kit::MakeBgSelectPack(own))) {
            std::fprintf(stderr, "mkarcade: could not write %s\n", stages.c_str());
            return 1;
        }
        // The ending's staff roll, its comic and the notice after the boot.
        const std::string ending = kit::ArcadeLayoutFolder(language) + "/ending.bin";
        const std::string suffix = code == "eng" ? std::string() : "_" + code;
        const std::string comic = "data/menu/ending/ending_comic" + suffix + ".bin";
        const std::string notice = "data/menu/notice/notice" + suffix + ".dds";
        if (!kit::WriteFile(root + "/" + ending, kit::WriteMenuLayoutPack(kit::MakeEndingLayout(own))) ||
            !kit::WriteFile(root + "/" + comic, kit::MakeEndingComicPack(19, &own)) ||
            !kit::WriteFile(root + "/" + notice, kit::MakeNoticePicture(own).ToDds())) {
            std::fprintf(stderr, "mkarcade: could not write the ending or the notice of %s\n", code.c_str());
            return 1;
        }
        // The gallery and the staff rolls it plays.
        kit::SetGalleryTitle(gallery, &own);
        const std::string menus = kit::ArcadeLayoutFolder(language) + "/";
        if (!kit::WriteFile(root + "/" + menus + "gallery.bin", kit::WriteMenuLayoutPack(gallery)) ||
            !kit::WriteFile(root + "/" + menus + "story_ending.bin",
                            kit::WriteMenuLayoutPack(kit::MakeStoryEndingLayout(&own))) ||
            !kit::WriteFile(root + "/" + menus + "arcade_ending.bin",
                            kit::WriteMenuLayoutPack(kit::MakeArcadeEndingLayout(&own)))) {
            std::fprintf(stderr, "mkarcade: could not write the gallery or its rolls of %s\n", code.c_str());
            return 1;
        }
        const std::string select = kit::ArcadeLayoutFolder(language) + "/chara_select.bin";
        const std::string ranking = kit::ArcadeLayoutFolder(language) + "/ranking.bin";
        if (!kit::WriteFile(root + "/" + select, kit::WriteMenuLayoutPack(kit::MakeCharaSelectLayout(own))) ||
            !kit::WriteFile(root + "/" + ranking, kit::WriteMenuLayoutPack(kit::MakeRankingLayout(own))) ||
            !kit::WriteFile(root + "/" + menus + "result.bin", kit::WriteMenuLayoutPack(kit::MakeResultLayout(&own)))) {
            std::fprintf(stderr, "mkarcade: could not write the character select, the ranking or the results of %s\n", code.c_str());
            return 1;
        }
    }
    return 0;
}

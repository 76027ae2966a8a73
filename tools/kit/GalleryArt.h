// Content kit: the gallery's sample data. The layout packs of the gallery
// (gallery.bin: categories, 89 thumbnails of the pictures, the extras, the
// locked picture, the cursor glint) and of the two staff rolls
// (story_ending.bin, arcade_ending.bin); the 89 gallery pictures as DXT1
// files (drawn scenes, the kind chosen by the file's name: see
// ScenePainter.h); the staff names of the rolls' own message tables.
#pragma once

#include <string>
#include <vector>

#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/TypeFace.h"

namespace kit {

constexpr int kGalleryRows = 89;

// The folder ("data/menu/ending_eng/", "data/story/cg_eng/",
// "data/menu/cg_eng/") and file of a gallery row, and its picture size
// (1280 x 768; row 87 1280 x 748, row 88 1280 x 720).
std::string GalleryRowFolder(int row);
std::string GalleryRowFile(int row);
void GalleryRowSize(int row, uint32_t* w, uint32_t* h);
// The full picture: the scene its file's name chooses, at the row's size.
Picture GalleryRowPicture(int row);
// A thumbnail (160 x 96 in a 3-pixel white frame) of a picture, and the
// row's own (painted at a quarter of the picture's size, then shrunk).
constexpr uint32_t kGalleryThumbWidth = 160, kGalleryThumbHeight = 96;
Picture GalleryThumbnailOf(const Picture& picture);
Picture GalleryThumbnailPicture(int row);

// A one-level DXT1 DDS of the picture (opaque), as the kit writes large
// flat pictures.
Bytes ToDxt1Dds(const Picture& p);

class ArcadeTexts;

// The words on their plates in the language of the texts (the keys
// "gallery.title", "ending.title", "ending.end", "ending.thanks" and
// "ending.head.N" of the arcade screens' texts), English without them.
MenuLayout MakeGalleryLayout(const ArcadeTexts* texts = nullptr);
// A gallery layout's title plate redrawn in another language (the rest of
// the pack, its 89 thumbnails, has no words).
void SetGalleryTitle(MenuLayout& gallery, const ArcadeTexts* texts);
MenuLayout MakeStoryEndingLayout(const ArcadeTexts* texts = nullptr);
MenuLayout MakeArcadeEndingLayout(const ArcadeTexts* texts = nullptr);

// The texts of the rolls' name table: 0-299 people, 300-399 the reading of
// person n - 300, 400-409 studios.
constexpr int kStaffNameTexts = 410;
std::string StaffNameText(int n);
// The arcade staff roll's teams: the headings' count, how many people each
// heading lists and the first of them (a person number of StaffNameText).
constexpr int kStaffHeadings = 11;
int StaffHeadingNames(int heading);
int StaffHeadingFirstPerson(int heading);

}  // namespace kit

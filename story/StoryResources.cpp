/*
 * Supplies the files of a story scene: it builds their names, queues the reads, and turns the
 * bytes that arrive into windows, messages, pictures and sounds. A resource set is loaded by
 * calling LoadStep until it answers true and then Build, which consumes the window and voice files
 * but leaves the script and library bytes in their slots. Pictures and voice banks can be
 * requested separately, each with its own loader request to wait for. The sound-effect bank is
 * apart from this, as one process-wide object.
 */
#include "story/StoryResources.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "records/StoryInfo.h"
#include "engine/NextTex.h"

namespace kdcs::event {

namespace {

struct CharacterFiles {
    const char* script;
    const char* voice;
};

constexpr CharacterFiles kCharacters[14] = {
    {"yusya.lua", "yu"},   {"hime.lua", "hi"},   {"souryo.lua", "so"},  {"wizard.lua", "wi"},
    {"assassin.lua", "as"}, {"gunner.lua", "gu"}, {"dancer.lua", "da"},  {"captain.lua", "ca"},
    {"ninja.lua", "ni"},   {"dwarf.lua", "dw"},  {"dnight.lua", "dn"},  {"necro.lua", "ne"},
    {"odile.lua", "od"},   {"hero.lua", "hr"},
};

constexpr const char* kLanguages[7] = {"jpn", "eng", "ger", "fra", "ita", "spa", "kor"};

// A language outside 0..6 falls back to entry 1, "eng".
const char* Language(int32_t language) { return kLanguages[language >= 0 && language < 7 ? language : 1]; }
// Out-of-range characters become 0 rather than the nearest valid one: 14 reads as 0, not 13.
int32_t Clamp(int32_t c) { return c >= 0 && c < 14 ? c : 0; }

// These numbers match the character table only up to 10: portrait 11 is "odile", whereas character
// 11 is "necro". Entries 4 and 30 name the same file.
constexpr const char* kPortraits[31] = {
    "yusya",   "hime",    "souryo",  "wizard",  "assassin", "gunner",  "dancer",  "captain",
    "ninja",   "dwarf",   "dnight",  "odile",   "hero",     "boss",    "king",    "queen",
    "elder",   "merchant", "guard",  "sister",  "scholar",  "smith",   "bard",    "hermit",
    "captive", "rival",   "mystic",  "envoy",   "child",    "yusyahensin", "assassin",
};

}  // namespace

const char* StoryScriptName(int32_t c) { return kCharacters[Clamp(c)].script; }
const char* StoryVoiceFolder(int32_t c) { return kCharacters[Clamp(c)].voice; }
const char* NameWindowFile(int32_t language) { return language == 0 ? "namewindow.evt" : "namewindow_eng.evt"; }

std::string StoryMessageFile(int32_t c, int32_t language) {
    return std::string(StoryVoiceFolder(c)) + "_message_" + Language(language) + ".bin";
}
std::string StoryFontPicture(int32_t language) { return std::string("font_") + Language(language) + ".dds"; }
std::string StoryFontGlyphs(int32_t language) { return std::string("font_") + Language(language) + ".abc"; }

std::string PortraitPictureName(int32_t picture) {
    if (picture < 0 || picture > 30) return {};
    return std::string(kPortraits[picture]) + ".bin";
}

std::string PictureName(int32_t picture) {
    if (picture < 0 || picture > 18) return {};
    char text[16];
    std::snprintf(text, sizeof text, "cg_%02d.dds", static_cast<int>(picture));
    return text;
}

std::string VoiceBankName(int32_t c, int32_t kind, int32_t number, int32_t letter) {
    static const char kLetters[3] = {'a', 'b', 'l'};
    char text[32];
    // Character 1, kind 1, a name number of 7 and letter 2 give "hi\s07l.bin". A kind other than 1
    // counts as main, and a letter outside 0..2 as 'a'.
    std::snprintf(text, sizeof text, "%s\\%c%02d%c.bin", StoryVoiceFolder(c), kind == 1 ? 's' : 'm',
                  static_cast<int>(StoryNumberForName(number)), kLetters[letter >= 0 && letter <= 2 ? letter : 0]);
    return text;
}

bool StoryResourceSet::LoadStep() {
    if (loaded_) return true;
    if (loadStep_ == 0) {
        NextFile::RequestSetDirectory("data/story/common");
        NextFile::RequestRead("mainwindow.evt", &files_[kMainWindow]);
        NextFile::RequestRead(NameWindowFile(language_), &files_[kNameWindow]);
        NextFile::RequestRead("frameup.evt", &files_[kFrameUp]);
        NextFile::RequestRead("framebtm.evt", &files_[kFrameDown]);
        NextFile::RequestResetDirectory();
        // Only these four slots are marked for parsing by Build; the script and library stay as
        // raw bytes.
        for (int slot : {kMainWindow, kNameWindow, kFrameUp, kFrameDown}) pending_[slot] = 1;
        messages_.RequestFiles("data/story/font", StoryMessageFile(storyCharacter_, language_).c_str(),
                               StoryFontPicture(language_).c_str(), StoryFontGlyphs(language_).c_str());
        NextFile::RequestSetDirectory("data/story/script");
        NextFile::RequestRead(StoryScriptName(storyCharacter_), &files_[kScriptSlot]);
        NextFile::RequestRead("script_lib.bin", &files_[kLibrarySlot]);
        // The directory reset is queued behind all the reads, so its handle serves as the end mark
        // for the whole batch.
        lastRequest_ = NextFile::RequestResetDirectory();
        loadStep_ = 1;
        return false;
    }
    // A missing file arrives empty: the load is done all the same.
    if (loadStep_ == 1 && !NextFile::IsRequestBusy(lastRequest_)) {
        loadStep_ = 2;
        loaded_ = 1;
    }
    return loaded_ != 0;
}

bool StoryResourceSet::Build(INextTexManager* textures, CNextSound* sound, CNextGraphic* graphic) {
    bool all = true;
    for (int slot = 0; slot < kWindowSlots; ++slot) {
        if (!pending_[slot] || windows_[slot].IsLoaded()) continue;
        NextBuffer& f = files_[slot];
        // An empty file is no failure here: the answer turns false only when bytes arrived and
        // could not be parsed.
        if (f.data != nullptr && f.size > 0 && !windows_[slot].Load(textures, f.data, static_cast<size_t>(f.size)))
            all = false;
        // The bytes are dropped whether or not parsing worked, so a damaged file is not tried
        // again.
        FreeFile(slot);
        pending_[slot] = 0;
    }
    messages_.Build(graphic);
    // The story's lines stand a little apart, for the reading.
    messages_.Font().SetLineSpacing(8.0f);
    // The result is ignored, since a scene may have no voice file; it does not affect what Build
    // answers.
    MakeVoiceBank(sound);
    return all;
}

int32_t StoryResourceSet::RequestPicture(int32_t picture, NextRequestHandle* request) {
    const std::string name = PictureName(picture);
    if (name.empty()) return -1;
    for (int32_t k = 0; k < kPictureSlots; ++k) {
        // A slot counts as taken from the request on, before the file or texture exists, so two
        // requests in a row cannot share one. Slots come free again only through ReleasePictures.
        if (pictureTaken_[k]) continue;
        pictureTaken_[k] = 1;
        NextFile::RequestSetDirectory("data/story/cg_eng");
        NextFile::RequestRead(name.c_str(), &files_[kPictureFileBase + k]);
        const NextRequestHandle last = NextFile::RequestResetDirectory();
        if (request) *request = last;
        return k;
    }
    return -1;
}

// Call this only after the picture's read has finished, because the file buffer is freed on every
// call that passes the slot check. The texture is made once, and later calls return the same
// pointer.
INextTex* StoryResourceSet::MakePictureTexture(INextTexManager* textures, int32_t slot) {
    if (slot < 0 || slot >= kPictureSlots || !pictureTaken_[slot]) return nullptr;
    NextBuffer& f = files_[kPictureFileBase + slot];
    if (pictures_[slot] == nullptr && textures && f.data && f.size > 0)
        pictures_[slot] = textures->LoadFromMemory(f.data, static_cast<size_t>(f.size), nullptr, false);
    FreeFile(kPictureFileBase + slot);
    return pictures_[slot];
}

void StoryResourceSet::ReleasePictures() {
    for (int32_t k = 0; k < kPictureSlots; ++k) {
        if (pictures_[k]) pictures_[k]->Release();
        pictures_[k] = nullptr;
        pictureTaken_[k] = 0;
        FreeFile(kPictureFileBase + k);
    }
}

bool StoryResourceSet::MakeVoiceBank(CNextSound* sound) {
    NextBuffer& f = files_[kVoiceSlot];
    if (f.data == nullptr || f.size <= 0) return false;
    // Create answers 0 on success. Freeing the file afterwards empties the slot for the next
    // scene's voice request.
    const bool made = voiceBank_.Create(sound, 1, f.data, static_cast<size_t>(f.size), 32) == 0;
    FreeFile(kVoiceSlot);
    return made;
}

bool StoryResourceSet::AnyVoicePlaying() const {
    for (int i = 0; i < voiceBank_.GetSoundCount(); ++i)
        if (voiceBank_.IsPlaying(i)) return true;
    return false;
}

namespace {
struct StorySe {
    CNextSoundBank bank;
    NextBuffer file;
};
// Built on first use, so it does not depend on the order in which other static objects are
// constructed.
StorySe& Se() {
    static StorySe se;
    return se;
}
}  // namespace

// Blocks until the loader is idle. Answers -1 when the file is missing or empty, otherwise the
// result of creating the bank, where 0 is success.
int LoadStorySoundTable(CNextSound* sound) {
    ReleaseStorySoundTable();
    StorySe& se = Se();
    NextFile::RequestSetDirectory("data/story/se");
    NextFile::RequestRead("story_se.bin", &se.file);
    NextFile::RequestResetDirectory();
    NextFile::WaitIdle();
    if (se.file.data == nullptr || se.file.size <= 0) return -1;
    return se.bank.Create(sound, 2, se.file.data, static_cast<size_t>(se.file.size), 32);
}

int CreateStorySoundTable(CNextSound* sound, const uint8_t* data, size_t size) {
    ReleaseStorySoundTable();
    // NextBuffer holds its size as a signed 32-bit number, so larger input is refused. The old
    // table is already released by now, so data must not point into it.
    if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX)) return -1;
    StorySe& se = Se();
    se.file.data = static_cast<uint8_t*>(std::malloc(size));
    if (!se.file.data) return -1;
    std::memcpy(se.file.data, data, size);
    se.file.size = static_cast<int32_t>(size);
    return se.bank.Create(sound, 2, se.file.data, size, 32);
}

void ReleaseStorySoundTable() {
    // The bank goes first because it is bound to the bytes in the file buffer, which therefore
    // stay allocated as long as the bank is in use.
    Se().bank.Release();
    NextBuffer::Free(&Se().file);
}

CNextSoundBank& StorySoundBank() { return Se().bank; }

NextRequestHandle StoryResourceSet::RequestVoiceBank(int32_t kind, int32_t number, int32_t letter) {
    // A voice file that has not yet been made into a bank blocks the request, so it is not
    // overwritten.
    if (files_[kVoiceSlot].data != nullptr) return 0;
    NextFile::RequestSetDirectory("data/story/voice");
    NextFile::RequestRead(VoiceBankName(storyCharacter_, kind, number, letter).c_str(), &files_[kVoiceSlot]);
    return NextFile::RequestResetDirectory();
}

void StoryResourceSet::ReleaseAll() {
    // The loader must not write into buffers about to be freed.
    if (NextFile::IsBusy()) NextFile::WaitIdle();
    ReleasePictures();
    voiceBank_.Release();
    messages_.Clear();
    for (auto& w : windows_) w.Release();
    NextBuffer::FreeArray(files_, kFileSlots);
    for (auto& p : pending_) p = 0;
    // Both counters return to zero, so the next LoadStep queues all the reads afresh.
    loaded_ = loadStep_ = 0;
}

}  // namespace kdcs::event

// What a story scene loads: the window files, the character's script and the
// script library, the message table and the voice bank, by the story's file
// names under "data/story/".
#pragma once

#include <cstdint>
#include <string>

#include "text/MessageData.h"
#include "engine/NextFile.h"
#include "engine/NextSoundBank.h"
#include "story/EventResource.h"

class CNextGraphic;
class INextTexManager;

namespace kdcs::event {

// File names of the story (exposed for the kit and the tests).
const char* StoryScriptName(int32_t storyCharacter);
const char* StoryVoiceFolder(int32_t storyCharacter);
const char* NameWindowFile(int32_t language);
// The message table, font picture and glyph file of a story and language.
std::string StoryMessageFile(int32_t storyCharacter, int32_t language);
std::string StoryFontPicture(int32_t language);
std::string StoryFontGlyphs(int32_t language);
// Portrait pictures 0..30, pictures 0..18; empty outside.
std::string PortraitPictureName(int32_t picture);
std::string PictureName(int32_t picture);
// "yu\\m03b.bin" for Main03B of character 0.
std::string VoiceBankName(int32_t storyCharacter, int32_t kind, int32_t number, int32_t letter);

// The story's sound-effect bank, shared by every scene: loaded at game start
// from "data/story/se/story_se.bin".
int LoadStorySoundTable(CNextSound* sound);
// The same from bytes the caller read (copied, bound in the copy).
int CreateStorySoundTable(CNextSound* sound, const uint8_t* data, size_t size);
void ReleaseStorySoundTable();
CNextSoundBank& StorySoundBank();

class StoryResourceSet {
public:
    static constexpr int kWindowSlots = 27;
    static constexpr int kFileSlots = 31;
    static constexpr int kMainWindow = 20, kNameWindow = 22, kFrameUp = 25, kFrameDown = 26;
    static constexpr int kPictureSlots = 8, kPictureFileBase = 12;
    static constexpr int kScriptSlot = 28, kLibrarySlot = 29, kVoiceSlot = 30;

    StoryResourceSet() = default;
    StoryResourceSet(const StoryResourceSet&) = delete;
    StoryResourceSet& operator=(const StoryResourceSet&) = delete;
    ~StoryResourceSet() { ReleaseAll(); }

    void Attach(int32_t storyCharacter, int32_t language) {
        storyCharacter_ = storyCharacter;
        language_ = language;
    }
    // Step 0 queues the reads; step 1 waits for them. True once loaded.
    bool LoadStep();
    bool IsLoaded() const { return loaded_ != 0; }
    // Parses every window file that arrived. A damaged one stays empty (its
    // windows bind nothing) and the rest is built all the same; answers
    // whether every file parsed.
    bool Build(INextTexManager* textures, CNextSound* sound = nullptr, CNextGraphic* graphic = nullptr);
    // The story's message table and font.
    CUnicodeMessageData& Messages() { return messages_; }
    // Queues the scene's voice bank into its slot when free; 0 when not.
    NextRequestHandle RequestVoiceBank(int32_t kind, int32_t number, int32_t letter);

    // Queues picture 0..18 into a free picture slot k (file slot 12 + k):
    // the slot, and the loader request that ends the read; -1 when every slot
    // is taken or the number is out of range.
    int32_t RequestPicture(int32_t picture, NextRequestHandle* request);
    // The texture of picture slot k once its file has arrived.
    INextTex* MakePictureTexture(INextTexManager* textures, int32_t slot);
    INextTex* PictureTexture(int32_t slot) const { return slot >= 0 && slot < kPictureSlots ? pictures_[slot] : nullptr; }
    void ReleasePictures();

    // Makes the voice bank from its file when one arrived (also by Build).
    bool MakeVoiceBank(CNextSound* sound);
    CNextSoundBank& VoiceBank() { return voiceBank_; }
    bool AnyVoicePlaying() const;

    const EventResource& Window(int slot) const { return windows_[slot >= 0 && slot < kWindowSlots ? slot : 0]; }
    NextBuffer& File(int slot) { return files_[slot]; }
    void FreeFile(int slot) { NextBuffer::Free(&files_[slot]); }
    void ReleaseAll();
    int32_t StoryCharacter() const { return storyCharacter_; }

private:
    int32_t loaded_ = 0;
    int32_t loadStep_ = 0;
    int32_t pending_[kWindowSlots] = {};
    NextBuffer files_[kFileSlots] = {};
    EventResource windows_[kWindowSlots];
    CNextSoundBank voiceBank_;
    CUnicodeMessageData messages_;
    INextTex* pictures_[kPictureSlots] = {};
    int32_t pictureTaken_[kPictureSlots] = {};
    NextRequestHandle lastRequest_ = 0;
    int32_t storyCharacter_ = 0;
    int32_t language_ = 1;
};

}  // namespace kdcs::event

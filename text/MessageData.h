// Numbered message tables. A message file is {u32 unused, u32 count, u32
// offset of the string-offset table}, then count u32 string offsets, all from
// the file's start; strings end in a zero character (8-bit or UTF-16). The
// file is validated once when the table is built: every offset lies inside
// the file and every string is terminated inside it. Offsets stay offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "text/BitmapFont.h"
#include "engine/NextFile.h"

class CNextGraphic;
class INextTex;

namespace kdcs {

// The checked view of a message file image, shared by both character types.
// Build results: the count, or 0 when there is no file or it is rejected.
template <class Char>
class CManageMessageData {
public:
    CManageMessageData() = default;
    virtual ~CManageMessageData() { FreeMessageFile(); }
    CManageMessageData(const CManageMessageData&) = delete;
    CManageMessageData& operator=(const CManageMessageData&) = delete;

    // Validates the loaded message file and makes the table; a second call
    // on a built table answers its count and changes nothing.
    uint32_t Relocate();
    // Takes a copy of an image (instead of a loader read).
    void SetMessageFile(const uint8_t* data, size_t size);

    // Null when index is not below the count or nothing is built.
    const Char* GetMessage(uint32_t index) const;
    uint32_t GetCount() const { return built_ ? count_ : 0; }
    bool IsBuilt() const { return built_; }
    NextBuffer* MessageBuffer() { return &file_; }

protected:
    void FreeMessageFile();

    NextBuffer file_;
    std::vector<uint32_t> offsets_;
    // UTF-16 strings at odd offsets, copied once at build to aligned storage.
    std::vector<std::unique_ptr<Char[]>> aligned_;
    std::vector<const Char*> strings_;
    uint32_t count_ = 0;
    bool built_ = false;
};

class CAsciiMessageData : public CManageMessageData<char> {
public:
    // Queues: set folder, read file, reset folder.
    void RequestFile(const char* folder, const char* file);
    uint32_t Build(CNextGraphic*) { return Relocate(); }
    void Clear();
    // Japanese and Korean tables hold UTF-8; the others Latin-1.
    void SetUtf8(bool on) { utf8_ = on; }
    bool IsUtf8() const { return utf8_; }

private:
    bool utf8_ = false;
};

class CUnicodeMessageData : public CManageMessageData<char16_t> {
public:
    ~CUnicodeMessageData() override { Clear(); }
    void RequestFiles(const char* folder, const char* messageFile, const char* fontTexture, const char* glyphFile);
    // Table, font texture (from the texture file, which is then freed) and
    // glyph table. Answers the count.
    uint32_t Build(CNextGraphic* graphic);
    void Clear();
    BitmapFont& Font() { return font_; }
    const BitmapFont& Font() const { return font_; }
    NextBuffer* TextureBuffer() { return &textureFile_; }
    NextBuffer* GlyphBuffer() { return &glyphFile_; }

private:
    NextBuffer textureFile_;
    NextBuffer glyphFile_;
    INextTex* texture_ = nullptr;
    BitmapFont font_;
};

// Japanese (0) and Korean (6): their 8-bit table is UTF-8.
inline bool IsMultibyteLanguage(int language) { return language == 0 || language == 6; }

// Language index 0..6 -> "jpn", "eng", "ger", "fra", "ita", "spa", "kor";
// null outside.
const char* LanguageSuffix(int language);

// The two global tables of the configured language.
void RequestMessageTables(int language);  // nothing for a language outside 0..6
void BuildMessageTables(CNextGraphic* graphic);
void ReleaseMessageTables();
CUnicodeMessageData& GetUnicodeMessageData();
CAsciiMessageData& GetAsciiMessageData();
const char16_t* GetUnicodeMessage(int32_t index);
uint32_t GetUnicodeMessageCount();
BitmapFont& GetMessageFont();

}  // namespace kdcs

// Null when out of range or no table is built (indexes compared unsigned).
const char* GetAsciiMessage(int32_t index);
// Callers that show a text take null as empty.
inline const char* AsciiOrEmpty(const char* text) { return text ? text : ""; }
inline const char16_t* UnicodeOrEmpty(const char16_t* text) { return text ? text : u""; }

// The application's message data: the win-message table and font of one
// language, from "/data/common/win_message/".
class CMessageData {
public:
    // Requests the language's three files; false for a language outside 0..6.
    bool Load(int language);
    uint32_t Build(CNextGraphic* graphic) { return data_.Build(graphic); }
    const char16_t* GetLine(uint32_t n) const { return data_.GetMessage(n); }
    void Clear() { data_.Clear(); }
    kdcs::CUnicodeMessageData& Data() { return data_; }
    BitmapFont& Font() { return data_.Font(); }

private:
    kdcs::CUnicodeMessageData data_;
};

inline bool LoadWinMessage(CMessageData& data, int language) { return data.Load(language); }

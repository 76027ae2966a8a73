/*
 * Loads message texts from files and looks them up by number. The request calls only queue reads
 * into buffers; once the loader has finished, Relocate checks the file image and makes one pointer
 * per string, and until then lookups give null. Two shared tables serve one language at a time:
 * 16-bit text with its own bitmap font, and 8-bit text that also carries the UTF-8 flag. Most
 * strings point straight into the loaded image, so they are valid only until the table is cleared
 * or requested again.
 */
#include "text/MessageData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/NextBytes.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"

namespace kdcs {

namespace {

constexpr size_t kHeaderSize = 12;

// Length in characters of the string at offset, or -1 when no terminator
// lies inside the image.
template <class Char>
int64_t TerminatedLength(const uint8_t* data, size_t size, size_t offset);

template <>
int64_t TerminatedLength<char>(const uint8_t* data, size_t size, size_t offset) {
    // The offset must lie inside the image, which Relocate checks before it calls.
    const void* end = std::memchr(data + offset, 0, size - offset);
    return end ? static_cast<const uint8_t*>(end) - (data + offset) : -1;
}

template <>
int64_t TerminatedLength<char16_t>(const uint8_t* data, size_t size, size_t offset) {
    // Steps by whole characters from the offset, so a zero pair straddling two of them does not
    // end the text: 41 00 00 42 00 00 has length 2. Reading single bytes lets the offset be odd.
    for (size_t p = offset; p + 1 < size; p += 2)
        if (data[p] == 0 && data[p + 1] == 0) return static_cast<int64_t>((p - offset) / 2);
    return -1;
}

}  // namespace

// Ends the life of every pointer GetMessage has handed out, since the image and the aligned copies
// both go.
template <class Char>
void CManageMessageData<Char>::FreeMessageFile() {
    NextBuffer::Free(&file_);
    offsets_.clear();
    aligned_.clear();
    strings_.clear();
    count_ = 0;
    built_ = false;
}

// Takes a copy, so the caller keeps its own data. Relocate must still run before lookups work, and
// bad input or lack of memory leaves the table empty.
template <class Char>
void CManageMessageData<Char>::SetMessageFile(const uint8_t* data, size_t size) {
    FreeMessageFile();
    // The upper limit is there because the buffer keeps its size as a signed 32-bit number.
    if (!data || size == 0 || size > 0x7FFFFFFF) return;
    file_.data = static_cast<uint8_t*>(std::malloc(size));
    if (!file_.data) return;
    std::memcpy(file_.data, data, size);
    file_.size = static_cast<int32_t>(size);
}

// Runs once per loaded file and afterwards just returns the count. Results are gathered in locals,
// so one bad offset or unterminated string rejects the whole file and leaves the table unbuilt.
template <class Char>
uint32_t CManageMessageData<Char>::Relocate() {
    if (built_) return count_;
    const uint8_t* data = file_.data;
    if (!data || file_.size < static_cast<int32_t>(kHeaderSize)) return 0;
    const size_t size = static_cast<size_t>(file_.size);
    const uint32_t count = NextBytes::ReadU32(data + 4);
    const uint32_t table = NextBytes::ReadU32(data + 8);
    // Testing the table offset first keeps the subtraction from wrapping, and dividing avoids an
    // overflow of 4 * count. An image of 100 bytes with its table at 12 can hold at most 22
    // entries. This also bounds the vectors allocated next.
    if (table > size || count > (size - table) / 4) return 0;
    std::vector<uint32_t> offsets(count);
    std::vector<const Char*> strings(count, nullptr);
    std::vector<std::unique_ptr<Char[]>> aligned;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = NextBytes::ReadU32(data + table + 4 * static_cast<size_t>(i));
        if (offset >= size) return 0;
        int64_t length = TerminatedLength<Char>(data, size, offset);
        if (length < 0) return 0;
        offsets[i] = offset;
        const uint8_t* at = data + offset;
        if (reinterpret_cast<uintptr_t>(at) % alignof(Char) == 0) {
            strings[i] = reinterpret_cast<const Char*>(at);
        } else {
            // Text at an odd address is copied once, so no lookup reads a
            // misaligned character.
            std::unique_ptr<Char[]> copy(new (std::nothrow) Char[static_cast<size_t>(length) + 1]);
            if (!copy) return 0;
            // The extra character is the terminator, which was found inside the image.
            std::memcpy(copy.get(), at, (static_cast<size_t>(length) + 1) * sizeof(Char));
            strings[i] = copy.get();
            aligned.push_back(std::move(copy));
        }
    }
    offsets_ = std::move(offsets);
    strings_ = std::move(strings);
    // Moving the vector keeps the copies at their addresses, so the pointers in strings_ stay
    // valid.
    aligned_ = std::move(aligned);
    count_ = count;
    built_ = true;
    return count_;
}

template <class Char>
const Char* CManageMessageData<Char>::GetMessage(uint32_t index) const {
    if (!built_ || index >= count_) return nullptr;
    return strings_[index];
}

template class CManageMessageData<char>;
template class CManageMessageData<char16_t>;

void CAsciiMessageData::RequestFile(const char* folder, const char* file) {
    Clear();
    NextFile::RequestSetDirectory(folder);
    NextFile::RequestRead(file, &file_);
    NextFile::RequestResetDirectory();
}

void CAsciiMessageData::Clear() { FreeMessageFile(); }

void CUnicodeMessageData::RequestFiles(const char* folder, const char* messageFile, const char* fontTexture,
                                       const char* glyphFile) {
    Clear();
    NextFile::RequestSetDirectory(folder);
    NextFile::RequestRead(messageFile, &file_);
    NextFile::RequestResetDirectory();
    NextFile::RequestSetDirectory(folder);
    NextFile::RequestRead(fontTexture, &textureFile_);
    NextFile::RequestRead(glyphFile, &glyphFile_);
    NextFile::RequestResetDirectory();
}

// Call it after the requested reads have finished. The texture is made first because the font
// takes it when it loads.
uint32_t CUnicodeMessageData::Build(CNextGraphic* graphic) {
    uint32_t count = Relocate();
    if (!texture_ && textureFile_.data && graphic && graphic->TexManager()) {
        texture_ = graphic->TexManager()->LoadFromMemory(textureFile_.data, static_cast<size_t>(textureFile_.size),
                                                          nullptr, true);
    }
    if (!font_.IsLoaded() && glyphFile_.data) {
        font_.Load(texture_, glyphFile_.data, static_cast<size_t>(glyphFile_.size));
    }
    // The glyph file's bytes stay until Clear, but the texture's go now, so a later call has
    // nothing to make a texture from until the files are requested again.
    NextBuffer::Free(&textureFile_);
    return count;
}

// Empties the pointer after the release, so clearing twice does not release the texture twice.
void CUnicodeMessageData::Clear() {
    NextBuffer::Free(&textureFile_);
    NextBuffer::Free(&glyphFile_);
    if (texture_) texture_->Release();
    texture_ = nullptr;
    font_.Clear();
    FreeMessageFile();
}

// The position in the list is the language number, so the order must not change. Numbers outside
// 0..6 give null.
const char* LanguageSuffix(int language) {
    static const char* const kSuffixes[7] = {"jpn", "eng", "ger", "fra", "ita", "spa", "kor"};
    return language >= 0 && language < 7 ? kSuffixes[language] : nullptr;
}

namespace {

struct FileNames {
    char message[32];
    char texture[32];
    char glyphs[32];
};

// Language 1 gives message_eng.bin, font_eng.dds and font_eng.abc. For an unknown language the
// names are left unset and must not be used.
bool NamesFor(int language, FileNames& out) {
    const char* s = LanguageSuffix(language);
    if (!s) return false;
    std::snprintf(out.message, sizeof out.message, "message_%s.bin", s);
    std::snprintf(out.texture, sizeof out.texture, "font_%s.dds", s);
    std::snprintf(out.glyphs, sizeof out.glyphs, "font_%s.abc", s);
    return true;
}

CUnicodeMessageData& UnicodeTable() {
    static CUnicodeMessageData table;
    return table;
}
CAsciiMessageData& AsciiTable() {
    static CAsciiMessageData table;
    return table;
}

}  // namespace

// An unknown language leaves both tables as they were. Otherwise the old texts are gone at once,
// and lookups give null until BuildMessageTables has run on the finished reads.
void RequestMessageTables(int language) {
    FileNames names;
    if (!NamesFor(language, names)) return;
    UnicodeTable().RequestFiles("/data/common/message_loc/", names.message, names.texture, names.glyphs);
    AsciiTable().RequestFile("/data/cockpit/message_loc/", names.message);
    AsciiTable().SetUtf8(IsMultibyteLanguage(language));
}

void BuildMessageTables(CNextGraphic* graphic) {
    UnicodeTable().Build(graphic);
    AsciiTable().Build(graphic);
}

void ReleaseMessageTables() {
    UnicodeTable().Clear();
    AsciiTable().Clear();
}

CUnicodeMessageData& GetUnicodeMessageData() { return UnicodeTable(); }
CAsciiMessageData& GetAsciiMessageData() { return AsciiTable(); }
// A negative index turns into a very large unsigned one, fails the range check and gives null.
const char16_t* GetUnicodeMessage(int32_t index) { return UnicodeTable().GetMessage(static_cast<uint32_t>(index)); }
uint32_t GetUnicodeMessageCount() { return UnicodeTable().GetCount(); }
BitmapFont& GetMessageFont() { return UnicodeTable().Font(); }

}  // namespace kdcs

const char* GetAsciiMessage(int32_t index) {
    return kdcs::GetAsciiMessageData().GetMessage(static_cast<uint32_t>(index));
}

// Fills this object's own table, apart from the two shared ones. True means only that the reads
// were requested, not that the texts are ready.
bool CMessageData::Load(int language) {
    kdcs::FileNames names;
    if (!kdcs::NamesFor(language, names)) return false;
    data_.RequestFiles("/data/common/win_message/", names.message, names.texture, names.glyphs);
    return true;
}

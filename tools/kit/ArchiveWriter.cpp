#include "tools/kit/ArchiveWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include <zlib.h>

#include "platform/os.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kArchiveLimit = 0x100000000ull;  // offsets and sizes are 32-bit
constexpr std::string_view kStoryPrefix = "data/story/";
const char* const kFileNames[NextFile::kArchiveCount] = {"file00.bin", "file01.bin"};

uint64_t AlignUp(uint64_t v) { return (v + kArchiveAlignment - 1) / kArchiveAlignment * kArchiveAlignment; }

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// A C string literal for any bytes; octal escapes always take three digits,
// so a following digit cannot join them.
std::string Literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || c == '?') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
    }
    return out + "\"";
}

}  // namespace

std::string FoldMemberName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (c == '\\') c = '/';
    }
    return out;
}

bool IsStoryMember(std::string_view foldedName) { return StartsWith(foldedName, kStoryPrefix); }

Bytes Deflate(const uint8_t* data, size_t size, int level) {
    z_stream zs{};
    if (deflateInit(&zs, level) != Z_OK) return {};
    Bytes out(deflateBound(&zs, static_cast<uLong>(size)) + 16);
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int ret = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (ret != Z_STREAM_END) return {};
    return out;
}

bool ArchiveWriter::Fail(std::string message) {
    error_ = std::move(message);
    return false;
}

bool ArchiveWriter::Add(std::string_view name, const uint8_t* data, size_t size, int level) {
    if (level < 0) level = level_;
    const std::string folded = FoldMemberName(name);
    if (folded.empty()) return Fail("empty member name");
    if (folded.size() >= kMemberNameLimit)
        return Fail("member name of " + std::to_string(folded.size()) + " bytes: " + folded);
    if (folded.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos)
        return Fail("member name holds NUL, CR or LF: " + folded);
    if (level > 9) return Fail("compression level " + std::to_string(level));
    // The loader hands members out with a signed 32-bit size.
    if (size > 0x7FFFFFFFull) return Fail("member too large: " + folded);
    for (const Member& m : members_)
        if (m.name == folded) return Fail("duplicate member name: " + folded);
    Bytes packed = Deflate(data, size, level);
    if (packed.empty()) return Fail("cannot compress " + folded);
    members_.push_back({folded, std::move(packed), static_cast<uint32_t>(size)});
    return true;
}

bool ArchiveWriter::Write(const std::string& dir, size_t* rewritten) {
    if (rewritten) *rewritten = 0;
    std::vector<const Member*> sorted;
    for (const Member& m : members_) sorted.push_back(&m);
    // Byte order: std::string compares as unsigned char, like the loader.
    std::sort(sorted.begin(), sorted.end(), [](const Member* a, const Member* b) { return a->name < b->name; });

    for (int a = 0; a < NextFile::kArchiveCount; ++a) {
        PackedArchive& archive = archives_[a];
        archive.fileName = kFileNames[a];
        archive.members.clear();
        Bytes bytes;
        for (const Member* m : sorted) {
            if (IsStoryMember(m->name) != (a == 1)) continue;
            const uint64_t offset = AlignUp(bytes.size());
            if (offset + m->packed.size() > kArchiveLimit)
                return Fail(archive.fileName + " would pass 4 GiB at " + m->name);
            bytes.resize(offset, 0);
            PutBytes(bytes, m->packed.data(), m->packed.size());
            archive.members.push_back({m->name, static_cast<uint32_t>(offset),
                                       static_cast<uint32_t>(m->packed.size()), m->unpackedSize});
        }
        const std::string path = dir + "/" + archive.fileName;
        bool written = false;
        if (!WriteFileIfChanged(path, bytes, &written)) return Fail("cannot write " + path);
        if (written && rewritten) ++*rewritten;
    }
    return true;
}

LoaderTable::LoaderTable(const PackedArchive* archives) {
    for (int a = 0; a < NextFile::kArchiveCount; ++a) {
        fileNames_[a] = archives[a].fileName.empty() ? kFileNames[a] : archives[a].fileName.c_str();
        for (const PackedMember& m : archives[a].members)
            entries_[a].push_back({m.offset, m.packedSize, m.unpackedSize, m.name.c_str()});
    }
    Refresh();
}

void LoaderTable::Refresh() {
    for (int a = 0; a < NextFile::kArchiveCount; ++a)
        table_[a] = {fileNames_[a], static_cast<uint32_t>(entries_[a].size()),
                     entries_[a].empty() ? nullptr : entries_[a].data()};
}

std::string IndexSource(const PackedArchive* archives) {
    std::string out =
        "// Generated by nextpack: the member indexes of the data archives. Do not edit.\n"
        "#include \"engine/NextFile.h\"\n\n";
    std::string arrays[NextFile::kArchiveCount];
    bool any = false;
    for (int a = 0; a < NextFile::kArchiveCount; ++a) {
        if (archives[a].members.empty()) continue;
        arrays[a] = "kArchive" + std::to_string(a) + "Entries";
        if (!any) out += "namespace {\n\n";
        any = true;
        out += "const NextArchiveEntry " + arrays[a] + "[] = {\n";
        char line[64];
        for (const PackedMember& m : archives[a].members) {
            std::snprintf(line, sizeof line, "    {0x%08Xu, %uu, %uu, ", m.offset, m.packedSize, m.unpackedSize);
            out += line + Literal(m.name) + "},\n";
        }
        out += "};\n\n";
    }
    if (any) out += "}  // namespace\n\n";
    out += "extern const NextArchive g_CompiledArchives[NextFile::kArchiveCount];\n";
    out += "const NextArchive g_CompiledArchives[NextFile::kArchiveCount] = {\n";
    for (int a = 0; a < NextFile::kArchiveCount; ++a) {
        const std::string& name = archives[a].fileName.empty() ? std::string(kFileNames[a]) : archives[a].fileName;
        out += "    {" + Literal(name) + ", " + std::to_string(archives[a].members.size()) + "u, " +
               (arrays[a].empty() ? std::string("nullptr") : arrays[a]) + "},\n";
    }
    out += "};\n";
    return out;
}

bool WriteFileIfChanged(const std::string& path, const Bytes& bytes, bool* written) {
    if (written) *written = false;
    Bytes old;
    if (plat::ReadWholeFile(path, old) && old == bytes) return true;
    if (!WriteFile(path, bytes)) return false;
    if (written) *written = true;
    return true;
}

bool IsDiskFile(std::string_view foldedName) {
    return foldedName == "bgm.bin" || foldedName == "data/nostart.dds" || StartsWith(foldedName, "data/movie/");
}

namespace {

bool IsHidden(const fs::path& relative) {
    for (const fs::path& part : relative)
        if (!part.empty() && part.native()[0] == '.') return true;
    return false;
}

bool WriteCounted(const std::string& path, const Bytes& bytes, TreePackResult& result) {
    bool written = false;
    if (!WriteFileIfChanged(path, bytes, &written)) {
        result.error = "cannot write " + path;
        return false;
    }
    if (written) ++result.rewritten;
    return true;
}

}  // namespace

bool PackTree(const std::string& input, const std::string& output, const std::string& indexSource,
              int level, TreePackResult& result) {
    result = {};
    std::error_code ec;
    if (!fs::is_directory(input, ec)) {
        result.error = "input is not a folder: " + input;
        return false;
    }
    // Sorted so that the copies and the messages come in a stable order.
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(input, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path relative = fs::relative(it->path(), input);
        if (IsHidden(relative)) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files.push_back(relative);
    }
    if (ec) {
        result.error = "cannot walk " + input + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());

    ArchiveWriter writer(level);
    std::set<std::string> diskNames;
    for (const fs::path& relative : files) {
        const std::string name = FoldMemberName(relative.generic_string());
        Bytes bytes;
        const std::string source = (fs::path(input) / relative).string();
        if (!plat::ReadWholeFile(source, bytes)) {
            result.error = "cannot read " + source;
            return false;
        }
        if (IsDiskFile(name)) {
            if (!diskNames.insert(name).second) {
                result.error = "duplicate file name: " + name;
                return false;
            }
            if (!WriteCounted(output + "/" + name, bytes, result)) return false;
            ++result.copied;
        } else if (!writer.Add(name, bytes)) {
            result.error = writer.Error();
            return false;
        }
    }
    if (!plat::MakeDirectories(output)) {
        result.error = "cannot create " + output;
        return false;
    }
    size_t archivesWritten = 0;
    if (!writer.Write(output, &archivesWritten)) {
        result.error = writer.Error();
        return false;
    }
    result.rewritten += archivesWritten;
    result.packed = writer.MemberCount();
    const std::string index = IndexSource(writer.Archives());
    return WriteCounted(indexSource, Bytes(index.begin(), index.end()), result);
}

}  // namespace kit

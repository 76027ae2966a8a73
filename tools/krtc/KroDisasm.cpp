/*
 * Turns a compiled action script back into source text. Disassemble checks the header and section
 * table and gathers the start of each list in a sorted set, then prints the Initialize list and
 * the three lists of each section. List takes its limit from that set and checks each
 * instruction's size before Instruction turns it into a call. A failure at any depth returns false
 * with a message in error, and text may then hold the parts already printed.
 */
#include "tools/krtc/KroDisasm.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

#include "scriptc/KroFormat.h"

namespace krtc {

// Tries the shortest digits that name the float and keeps them only if they survive being read
// back. NaN and the infinities are written as divisions, in parentheses so that they stay one
// operand.
std::string FormatFloat(float value) {
    if (std::isnan(value)) return "(0.0/0)";
    if (std::isinf(value)) return value > 0 ? "(1.0/0)" : "(-1.0/0)";
    // The sign bit also catches negative zero, which a comparison with 0 would miss: it prints as
    // "-0.0".
    if (std::signbit(value)) return "-" + FormatFloat(-value);
    char buf[128];
    // A whole value comes out of to_chars without a point, so 3 becomes "3.0".
    auto withPoint = [](std::string s) {
        if (s.find('.') == std::string::npos) s += ".0";
        return s;
    };
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s = withPoint(std::string(buf, r.ptr));
    double back = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), back, std::chars_format::fixed);
    float f = kro::ToF32(back);
    // Compares the bits of the float read back with those of the original, so a difference in the
    // last place is enough to reject the short text.
    if (std::memcmp(&f, &value, sizeof f) == 0) return s;
    // Shortest for the float, read as a double, may round twice: print the
    // exact double instead.
    r = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::fixed);
    return withPoint(std::string(buf, r.ptr));
}

namespace {

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Shows the word as signed: 0xFFFFFFFF gives "-1", while 0x80000000 stays in hex.
std::string Int(uint32_t u) {
    int32_t v = static_cast<int32_t>(u);
    if (v == INT32_MIN) return Hex(u);  // 2147483648 is no 32-bit decimal
    return std::to_string(v);
}

// Quotes a key of up to eight characters, zero-padded; a full eight need no terminator. On false,
// out holds an unfinished string.
bool KeyText(const uint8_t* p, std::string& out) {
    out = "\"";
    size_t n = 0;
    while (n < 8 && p[n] != 0) ++n;
    // The text stops at the first zero, so a nonzero byte after it would vanish from the output.
    for (size_t i = n; i < 8; ++i)
        if (p[i] != 0) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = char(p[i]);
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!ok) return false;
        out += c;
    }
    out += '"';
    return true;
}

struct Image {
    const std::vector<uint8_t>& bytes;
    std::set<uint64_t> bounds;  // starts of blocks, and the end of the file

    // The end is the first bound strictly after start, since start is itself in the set. With
    // bounds 96, 128 and 160, a list at 96 ends at 128 and one at 160 runs to the end of the file.
    uint64_t RegionEnd(uint64_t start) const {
        auto it = bounds.upper_bound(start);
        return it == bounds.end() ? bytes.size() : *it;
    }
};

// Reads the fields without checking bounds, so the caller must first have checked the opcode and
// the parameter size, as List does.
bool Instruction(const Image& im, uint64_t at, std::string& line, std::string& error) {
    const uint8_t* p = im.bytes.data() + at;
    const uint32_t op = kro::ReadU32(p), n = kro::ReadU32(p + 4);
    const kro::KeywordSpec& spec = kro::OpcodeSpec(op);
    std::vector<std::string> args(spec.argCount);
    uint32_t off = 8;
    for (size_t f = 0; f < spec.fieldCount; ++f) {
        const kro::FieldSpec& fs = spec.fields[f];
        const uint8_t* q = p + off;
        off += kro::FieldBytes(fs.type);
        std::string s;
        switch (fs.type) {
        case kro::Field::I32: s = Int(kro::ReadU32(q)); break;
        case kro::Field::U32: {
            uint32_t u = kro::ReadU32(q);
            // Values above 0x7FFFFFFF exceed the signed decimal range and go out in hex.
            s = u <= 0x7FFFFFFFu ? std::to_string(u) : Hex(u);
            break;
        }
        case kro::Field::F32: s = FormatFloat(kro::ReadF32(q)); break;
        case kro::Field::Flags: s = Hex(kro::ReadU32(q)); break;
        case kro::Field::Key:
            if (!KeyText(q, s)) {
                // off has already moved past the eight key bytes, so 8 is taken off to report
                // where the key begins.
                error = "key that no source can name at offset " + std::to_string(at + off - 8);
                return false;
            }
            break;
        case kro::Field::Bool: {
            uint32_t u = kro::ReadU32(q);
            if (u > 1) {
                error = "boolean field holds " + std::to_string(u);
                return false;
            }
            s = std::to_string(u);
            break;
        }
        case kro::Field::Reserved:
        case kro::Field::ColorByte:
            // Neither kind produces text, and only a nonzero Reserved field is an error.
            if (kro::ReadU32(q) != 0 && fs.type == kro::Field::Reserved) {
                error = "reserved field not zero at offset " + std::to_string(at + off - 4);
                return false;
            }
            break;
        }
        // Fields come in file order but arguments in source order; arg counts from 1, and 0 marks
        // a field that is checked but not printed as an argument.
        if (fs.arg) args[fs.arg - 1] = s;
    }
    (void)n;
    line = spec.keyword;
    line += '(';
    for (size_t a = 0; a < args.size(); ++a) line += (a ? ", " : "") + args[a];
    line += ");";
    return true;
}

// One list: its instructions up to the Terminate that only zero padding
// follows inside the list's block.
bool List(const Image& im, uint64_t start, const char* indent, std::string& text, std::string& error) {
    const uint64_t end = im.RegionEnd(start);
    uint64_t at = start;
    std::vector<std::string> lines;
    for (;;) {
        if (at + 8 > end) {
            error = "list at " + std::to_string(start) + " has no Terminate";
            return false;
        }
        const uint32_t op = kro::ReadU32(&im.bytes[at]), n = kro::ReadU32(&im.bytes[at + 4]);
        // The opcode test must come first, because it guards the index into kParamBytes. The last
        // test keeps the parameters inside this list's region.
        if (op >= kro::kOpcodeCount || n != kro::kParamBytes[op] || at + 8 + n > end) {
            error = "bad instruction at offset " + std::to_string(at);
            return false;
        }
        std::string line;
        if (!Instruction(im, at, line, error)) return false;
        at += 8 + n;
        // A Terminate with other data after it, or with kAlign or more zero bytes, is printed like
        // any instruction and decoding goes on. The closing one is left out of the text.
        if (op == kro::OpTerminate) {
            bool rest = true;
            for (uint64_t i = at; i < end && rest; ++i) rest = im.bytes[i] == 0;
            if (rest && end - at < kro::kAlign) break;
        }
        lines.push_back(line);
    }
    // Lines are added only once the whole list has decoded, so a failed list leaves no partial
    // lines.
    for (const std::string& l : lines) text += std::string(indent) + l + "\n";
    return true;
}

}  // namespace

bool Disassemble(const std::vector<uint8_t>& bytes, std::string& text, std::string& error) {
    text.clear();
    error.clear();
    const uint64_t size = bytes.size();
    if (size < kro::kHeaderSize) {
        error = "shorter than the header";
        return false;
    }
    if (std::memcmp(bytes.data(), kro::kMagic, 4) != 0 && std::memcmp(bytes.data(), kro::kBoundMagic, 4) != 0) {
        error = "not a compiled action script";
        return false;
    }
    const uint32_t version = kro::ReadU32(&bytes[kro::kHdrVersion]);
    const uint64_t table = kro::ReadU32(&bytes[kro::kHdrTableOffset]);
    const uint64_t count = kro::ReadU32(&bytes[kro::kHdrCount]);
    if (version != kro::kVersion) {
        error = "version " + Hex(version);
        return false;
    }
    // The sum is done in 64 bits, so a huge count cannot wrap round and pass the size test below.
    const uint64_t tableEnd = table + kro::kSectionSize * count;
    if (table < kro::kInitOffset + kro::kInstHeader || table % kro::kAlign != 0 || tableEnd > size) {
        error = "section table outside the file";
        return false;
    }
    Image im{bytes, {}};
    // The table bounds the Initialize list, which lies before it. All bounds must be in the set
    // before the first List call, since each list ends where the next bound begins; hence the two
    // passes over the sections.
    im.bounds.insert(table);
    for (uint64_t s = 0; s < count; ++s) {
        const uint8_t* rec = &bytes[table + kro::kSectionSize * s];
        for (uint32_t field : {kro::kSecIn, kro::kSecOut, kro::kSecLoop}) {
            uint64_t o = kro::ReadU32(rec + field);
            // Lists lie after the table, on a multiple of 4, with room for at least one
            // instruction header.
            if (o < tableEnd || o % 4 != 0 || o + kro::kInstHeader > size) {
                error = "list offset outside the file in section " + std::to_string(s);
                return false;
            }
            im.bounds.insert(o);
        }
        // Only a descending pair is refused; equal neighbouring keys pass.
        if (s > 0 && kro::ActionKey::FromBytes(rec) < kro::ActionKey::FromBytes(rec - kro::kSectionSize)) {
            error = "section table not in key order";
            return false;
        }
    }

    text += "Initialize {\n";
    if (!List(im, kro::kInitOffset, "\t", text, error)) return false;
    text += "}\n";
    for (uint64_t s = 0; s < count; ++s) {
        const uint8_t* rec = &bytes[table + kro::kSectionSize * s];
        std::string name;
        if (!KeyText(rec, name)) {
            error = "section " + std::to_string(s) + " has a name that no source can hold";
            return false;
        }
        text += "\nAction " + name + " {\n";
        const char* blocks[3] = {"in", "out", "loop"};
        const uint32_t fields[3] = {kro::kSecIn, kro::kSecOut, kro::kSecLoop};
        for (int b = 0; b < 3; ++b) {
            text += std::string("\t") + blocks[b] + " {\n";
            // Sections may share a list offset; the list is then decoded and printed again in each
            // place.
            if (!List(im, kro::ReadU32(rec + fields[b]), "\t\t", text, error)) return false;
            text += "\t}\n";
        }
        text += "}\n";
    }
    return true;
}

}  // namespace krtc
